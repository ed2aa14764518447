#!/usr/bin/env bash
# Installs what is missing, builds, and starts Lumaris.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
./scripts/build.sh release
exec ./build/bin/Lumaris "$@"
