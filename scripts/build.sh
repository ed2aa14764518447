#!/usr/bin/env bash
# Configures and builds into build/ (or build-<variant>/ for "asan").
#   scripts/build.sh [release|asan] [extra ninja targets...]
set -euo pipefail
cd "$(dirname "$0")/.."
variant="${1:-release}"; shift || true
case "$variant" in
  release) dir=build;      args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)    dir=build-asan; args=(-DCMAKE_BUILD_TYPE=Debug -DVEXEL_SANITIZE=ON) ;;
  *) echo "unknown variant $variant" >&2; exit 2 ;;
esac
cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
cmake --build "$dir" -j"$(nproc)" "$@"
