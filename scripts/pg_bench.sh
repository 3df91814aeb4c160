#!/usr/bin/env bash
# Benchmarks the PostgreSQL extension on a private temporary server (see pg_test.sh):
# 1,000,000 orders, QTY * PRICE * (1 - DISCOUNT) as plain SQL and as
# kexla_float('QTY * PRICE * (1 - DISCOUNT)', o) over the whole row, serial and with four
# parallel workers; each query runs five times and the median counts. Prices and
# discounts are numeric, as money usually is, and again double precision.
#   scripts/pg_bench.sh [ROWS]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" != --inside ]; then
  exec ./scripts/pg_test.sh --run bash "$PWD/scripts/pg_bench.sh" --inside "${1:-1000000}"
fi
rows=$2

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

serial="SET max_parallel_workers_per_gather = 0"
parallel="SET max_parallel_workers_per_gather = 4; SET parallel_setup_cost = 0; SET parallel_tuple_cost = 0"
formula="QTY * PRICE * (1 - DISCOUNT)"
printf '%-8s %-8s %12s %12s %8s\n' table plan "sql ms" "kexla ms" ratio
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
    printf '%-8s %-8s %12s %12s %8s\n' "${table#orders_}" "$plan" "$plain" "$kexla" \
      "$(awk -v a="$kexla" -v b="$plain" 'BEGIN { printf "%.2fx", a / b }')"
  done
done
json=$(median_ms "$serial" "SELECT sum(kexla_float('$formula', jsonb_build_object('qty', qty, 'price', price, 'discount', discount))) FROM orders_float")
echo "jsonb form, serial: $json ms"
awk -v s="$orders_serial" -v p="$orders_parallel" -v n="$rows" \
  'BEGIN { printf "kexla row form: %.0f ns per row serial, parallel %.2fx faster than serial\n", s * 1e6 / n, s / p }'
