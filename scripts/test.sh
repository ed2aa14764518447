#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test through ctest.
#   scripts/test.sh          release build in build/
#   scripts/test.sh asan     AddressSanitizer + UBSan build in build-asan/
set -euo pipefail
cd "$(dirname "$0")/.."
variant="${1:-release}"
./scripts/deps.sh
start=$SECONDS
./scripts/build.sh "$variant"
echo "build: $((SECONDS - start)) s"
dir=build; [ "$variant" = asan ] && dir=build-asan

# A real X server for the window tests; unit tests of widgets use the offscreen platform.
xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if command -v Xvfb >/dev/null; then
  for n in $(seq 90 140); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
      [ -S "/tmp/.X11-unix/X$n" ] && break
      kill -0 "$xvfb_pid" 2>/dev/null || break
      sleep 0.2
    done
    if [ -S "/tmp/.X11-unix/X$n" ]; then export DISPLAY=":$n"; break; fi
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=""
  done
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/tests/support/lsan.supp}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export QTWEBENGINE_DISABLE_SANDBOX=1
# The build leaves gigabytes of unwritten pages; written out now, their flush cannot hold up
# the program tests' exports, which wait on whole files.
sync
jobs="$(nproc)"
start=$SECONDS
status=0
ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 600 || status=$?
echo "tests: $((SECONDS - start)) s"
exit $status
