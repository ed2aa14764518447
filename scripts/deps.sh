#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need, when missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config python3
  qtbase5-dev qttools5-dev-tools qttools5-dev qtwebengine5-dev libqt5svg5-dev
  libraw-dev libmagick++-dev imagemagick libheif1 liblcms2-dev libexiv2-dev
  libswscale-dev libavutil-dev libtbb-dev libboost-all-dev
  libdlib-dev libdlib-data libspdlog-dev libpugixml-dev libtinyxml2-dev
  liblensfun-data-v1
  libcurl4-openssl-dev libssl-dev pkexec ocl-icd-opencl-dev opencl-headers pocl-opencl-icd clinfo
  libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth python3-aiosmtpd openssl libnss3-tools p7zip-full
  openbox xdotool x11-utils fonts-noto-cjk qttranslations5-l10n
  clang libclang-rt-14-dev
  libraw-bin rawtherapee
  libjpeg62-turbo-dev
  python3-skimage
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
