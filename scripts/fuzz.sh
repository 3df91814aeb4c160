#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each from its corpus for a bounded time.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4  # as scripts/test.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_FUZZ=ON \
  -DKX_BUILD_TESTS=OFF \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_formula fuzz_calls fuzz_text fuzz_differential fuzz_columns
for target in formula calls text differential columns; do
  corpus=$target
  [ "$target" = differential ] && corpus=formula  # formulas, compared both ways
  work=build-fuzz/corpus-$target
  mkdir -p "$work"
  echo "== fuzz_$target for ${seconds}s"
  rc=0
  ASAN_OPTIONS=detect_leaks=1 ./build-fuzz/fuzz/fuzz_$target -max_total_time="$seconds" \
    -timeout=10 -rss_limit_mb=2048 -dict=fuzz/formula.dict -print_final_stats=1 \
    -artifact_prefix=build-fuzz/crash-$target- "$work" fuzz/corpus/$corpus \
    >build-fuzz/log-$target.txt 2>&1 || rc=$?
  grep -E '^(Done [0-9]+ runs|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)' \
    build-fuzz/log-$target.txt || true
  if [ "$rc" -ne 0 ]; then tail -n 60 build-fuzz/log-$target.txt; exit "$rc"; fi
done
