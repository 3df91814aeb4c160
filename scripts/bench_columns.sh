#!/usr/bin/env bash
# Builds and runs the column benchmarks: the C column call against one call per row (with
# a peer parser in the same run when EXPRTK_DIR names the directory of exprtk.hpp), then
# the Python column call against NumPy (and numexpr where installed).
# Usage: [EXPRTK_DIR=/path] scripts/bench_columns.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKX_BENCH=ON -DKX_BUILD_TESTS=OFF \
  -DKX_BENCH_EXPRTK_DIR="${EXPRTK_DIR:-}" >/dev/null
cmake --build build-bench -j2 --target kexla_columns_bench kxeval
./build-bench/bench/kexla_columns_bench --benchmark_min_time=0.05 --benchmark_repetitions=10 \
  --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true \
  --benchmark_out=build-bench/columns.json --benchmark_out_format=json >/dev/null
python3 bench/columns_ratios.py build-bench/columns.json
KEXLA_LIBRARY=build-bench/libkxeval.so PYTHONPATH=bindings/python \
  /usr/bin/python3 bench/columns_python.py
