#!/usr/bin/env bash
# Benchmarks the PostgreSQL extension on a private temporary server (see pg_test.sh):
# 1,000,000 orders, QTY * PRICE * (1 - DISCOUNT) as plain SQL and as
# kexla_float('QTY * PRICE * (1 - DISCOUNT)', o) over the whole row, serial and with four
# parallel workers; each query runs five times and the median counts. Prices and
# discounts are numeric, as money usually is, and again double precision.
# With --callgrind it also counts the instructions per row of the serial queries, which a
# busy machine does not disturb: a single-user server under callgrind runs each query
# over the first 200,000 rows.
#   scripts/pg_bench.sh [--callgrind] [ROWS]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" != --inside ]; then
  callgrind=0
  if [ "${1:-}" = --callgrind ]; then
    callgrind=1
    shift
  fi
  exec ./scripts/pg_test.sh --run bash "$PWD/scripts/pg_bench.sh" --inside "${1:-1000000}" "$callgrind"
fi
rows=$2
callgrind=$3

sql() { psql -X -q -v ON_ERROR_STOP=1 "$@"; }
sql -c "CREATE EXTENSION kexla" \
    -c "CREATE TABLE orders (id bigint, qty integer, price numeric(12, 2), discount numeric(4, 3))" \
    -c "INSERT INTO orders SELECT g, 1 + g % 20, (g % 1000) / 10.0 + 0.99, (g % 30) / 100.0
        FROM generate_series(1, $rows) AS g" \
    -c "CREATE TABLE orders_float AS
        SELECT id, qty, price::float8 AS price, discount::float8 AS discount FROM orders" \
    -c "VACUUM ANALYZE orders" -c "VACUUM ANALYZE orders_float"

# The median of five runs of one query, in milliseconds.
median_ms() {
  local settings=$1 query=$2
  for _ in 1 2 3 4 5; do
    sql -c "SET jit = off" -c "$settings" -c '\timing on' -c "$query" |
      sed -n 's/^Time: \([0-9.]*\) ms.*/\1/p'
  done | sort -n | sed -n 3p
}

# One line of a table: the columns' type, the plan, plain SQL's figure, kexla's, the ratio.
line() {
  printf '%-8s %-8s %12s %12s %8s\n' "$1" "$2" "$3" "$4" \
    "$( [ "$3" = "${3#[0-9]}" ] || awk -v a="$4" -v b="$3" 'BEGIN { printf "%.2fx", a / b }')"
}

serial="SET max_parallel_workers_per_gather = 0"
parallel="SET max_parallel_workers_per_gather = 4; SET parallel_setup_cost = 0; SET parallel_tuple_cost = 0; SET min_parallel_table_scan_size = 0"
formula="QTY * PRICE * (1 - DISCOUNT)"
line columns plan "sql ms" "kexla ms"
for table in orders orders_float; do
  for plan in serial parallel; do
    settings=${!plan}
    if [ "$plan" = parallel ]; then
      sql -c "$settings" -c "EXPLAIN (COSTS OFF) SELECT sum(kexla_float('$formula', o)) FROM $table o" |
        grep -q 'Parallel Seq Scan' || { echo "pg_bench: no parallel plan" >&2; exit 1; }
    fi
    plain=$(median_ms "$settings" "SELECT sum(qty * price * (1 - discount)) FROM $table o")
    kexla=$(median_ms "$settings" "SELECT sum(kexla_float('$formula', o)) FROM $table o")
    eval "${table}_${plan}=$kexla"
    label=numeric
    [ "$table" = orders ] || label=float8
    line "$label" "$plan" "$plain" "$kexla"
  done
done
json=$(median_ms "$serial" "SELECT sum(kexla_float('$formula', jsonb_build_object('qty', qty, 'price', price, 'discount', discount))) FROM orders_float")
echo "jsonb form, serial: $json ms"
awk -v s="$orders_serial" -v p="$orders_parallel" -v n="$rows" \
  'BEGIN { printf "kexla row form: %.0f ns per row serial, parallel %.2fx faster than serial\n", s * 1e6 / n, s / p }'
[ "$callgrind" = 1 ] || exit 0

# Instructions per row: a query's count less that of a run without it, over the rows.
counted=200000
sql -c "CREATE TABLE sample AS SELECT * FROM orders WHERE id <= $counted" \
    -c "CREATE TABLE sample_float AS SELECT * FROM orders_float WHERE id <= $counted"
"$KX_PG_BIN/pg_ctl" -D "$KX_PG_DATA" -w -s stop
instructions() {
  printf 'SET max_parallel_workers_per_gather = 0;\nSET jit = off;\nSELECT kexla_eval($$1$$);\n%s\n' "$1" |
    valgrind --tool=callgrind --callgrind-out-file=/dev/null \
      "$KX_PG_BIN/postgres" --single -D "$KX_PG_DATA" postgres 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
base=$(instructions "SELECT 1;")
line columns plan "sql instr" "kexla instr"
for table in sample sample_float; do
  label=numeric
  [ "$table" = sample ] || label=float8
  plain=$(( ($(instructions "SELECT sum(qty * price * (1 - discount)) FROM $table o;") - base) / counted ))
  kexla=$(( ($(instructions "SELECT sum(kexla_float('$formula', o)) FROM $table o;") - base) / counted ))
  line "$label" serial "$plain" "$kexla"
done
