#!/usr/bin/env bash
# Builds the benchmark in Release and runs it; prints the ratio tables of the run, then
# the callgrind instruction counts (when valgrind is there). ExprTk and tinyexpr join
# when EXPRTK_DIR (the folder of exprtk.hpp) and TINYEXPR_DIR (of tinyexpr.c) name their
# sources; they are not packaged, and their sources never enter this tree.
# Every benchmark runs in ten short repetitions, interleaved, and counts with its fastest:
# on a shared machine the slower ones only measure the neighbours. Extra arguments go to
# the benchmark (--benchmark_filter=eval/, say).
set -euo pipefail
cd "$(dirname "$0")/.."
missing=$(./scripts/setup.sh --missing | grep -xE 'libbenchmark-dev|libmuparser-dev' || true)
if [ -n "$missing" ]; then
  echo "the benchmark needs: $(echo $missing) (scripts/setup.sh installs them)" >&2
  exit 2
fi
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKX_BENCH=ON -DKX_BUILD_TESTS=OFF \
  -DKX_BENCH_EXPRTK_DIR="${EXPRTK_DIR:-}" -DKX_BENCH_TINYEXPR_DIR="${TINYEXPR_DIR:-}" >/dev/null
cmake --build build-bench -j2 --target kexla_bench kexla_instructions
./build-bench/bench/kexla_bench --benchmark_min_time=0.05 --benchmark_repetitions=10 \
  --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true \
  --benchmark_out=build-bench/results.json --benchmark_out_format=json "$@"
python3 bench/ratios.py build-bench/results.json
if command -v valgrind >/dev/null; then
  echo
  ./bench/instructions.sh
fi
