#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz/fuzz_*.cpp) with clang and AddressSanitizer into
# build-fuzz/ and runs each for a while, starting from tests/fuzz/seeds/<name>/.
#   scripts/fuzz.sh [seconds per target, default 60] [target ...]
# New inputs go to build-fuzz/fuzz/corpus/<target>/, crashes to build-fuzz/fuzz/artifacts/;
# FUZZ_BUILD_DIR names another build folder, FUZZ_JOBS the ninja jobs (default 4). Only the
# targets and what they link are built: no program, test or benchmark.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
shift || true
dir="${FUZZ_BUILD_DIR:-build-fuzz}"
# Pixel arithmetic is left out of the coverage (tests/fuzz/coverage_ignore.txt says why).
flags="-fsanitize=address,fuzzer-no-link -fno-omit-frame-pointer -fsanitize-coverage-ignorelist=$PWD/tests/fuzz/coverage_ignore.txt"
# A compiler cache must tell the list's versions apart.
export CCACHE_EXTRAFILES="$PWD/tests/fuzz/coverage_ignore.txt"
# Line tables are all a stack trace needs; full debug information only slows the build.
optimised="-O2 -gline-tables-only -DNDEBUG"
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVEXEL_BUILD_FUZZ=ON -DVEXEL_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$optimised" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimised" >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
ninja -C "$dir" -j"${FUZZ_JOBS:-4}" "${targets[@]}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
# LibRaw's and ImageMagick's OpenMP teams would spin between their loops on every input.
export OMP_NUM_THREADS="${OMP_NUM_THREADS:-1}"
status=0
for t in "${targets[@]}"; do
  name="${t#fuzz_}"
  seeds="tests/fuzz/seeds/$name"
  corpus="$dir/fuzz/corpus/$t"
  artifacts="$dir/fuzz/artifacts"
  mkdir -p "$corpus" "$artifacts" "$seeds"
  # The RAW targets mutate with the TIFF and DNG tokens.
  dict=()
  case "$name" in raw_open | road) dict=(-dict=tests/fuzz/dng_tiff.dict) ;; esac
  echo "== $t: $seconds s from $seeds"
  if "$dir/fuzz/$t" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "${dict[@]}" \
       -artifact_prefix="$artifacts/$t-" "$corpus" "$seeds" 2>"$dir/fuzz/$t.log"; then
    echo "   ok: $(grep -E 'stat::number_of_executed_units' "$dir/fuzz/$t.log" | awk '{print $2}') runs," \
         "corpus $(ls "$corpus" | wc -l) files"
  else
    echo "   FAILED: see $dir/fuzz/$t.log and $artifacts/"
    tail -30 "$dir/fuzz/$t.log"
    status=1
  fi
done
exit $status
