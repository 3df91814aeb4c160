#!/usr/bin/env bash
# kexla --csv on a generated file of 1,000,000 rows and four columns, one formula, beside
# awk and Miller (Debian: miller) computing the same product; hyperfine when installed
# (ten runs each, the table also in build-bench/bench_csv.md), else the shell's time.
# Usage: scripts/bench_csv.sh [rows]
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-1000000}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKX_BENCH=ON -DKX_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j2 --target kexla
file=build-bench/orders-$rows.csv
if [ ! -s "$file" ]; then
  awk -v rows="$rows" 'BEGIN {
    srand(19); print "QTY,PRICE,DISCOUNT,NAME"
    for (i = 0; i < rows; i++)
      printf "%d,%.2f,%s,item%d\n", 1 + int(rand() * 100), 1 + rand() * 499,
             substr("0   0.050.1 0.25", 1 + 4 * int(rand() * 4), 4) + 0, i % 977
  }' >"$file"
fi
formula='QTY * PRICE * (1 - DISCOUNT)'
kexla=(env LC_ALL=C build-bench/tools/kexla/kexla --csv "$file" "$formula")
awk_=(awk -F, 'NR == 1 { print "product"; next } { print $1 * $2 * (1 - $3) }' "$file")
mlr_=(mlr --icsv --ocsv put -q 'print $QTY * $PRICE * (1 - $DISCOUNT)' "$file")
if command -v hyperfine >/dev/null; then
  hyperfine --warmup 1 --runs 10 --output=null -N --export-markdown build-bench/bench_csv.md \
    -n kexla "$(printf '%q ' "${kexla[@]}")" -n awk "$(printf '%q ' "${awk_[@]}")" \
    -n "$(command -v mlr >/dev/null && echo mlr || echo 'true (no mlr)')" \
    "$(command -v mlr >/dev/null && printf '%q ' "${mlr_[@]}" || echo true)"
else
  for command in kexla awk_ mlr_; do
    declare -n run=$command
    echo "== ${command%_}"; time "${run[@]}" >/dev/null
  done
fi
