#!/usr/bin/env bash
# Instructions per evaluation under callgrind, for `a*b+c` and `a < b`: the whole loop of
# each engine (a new row of a, b, c every evaluation, as in the benchmark), and for Kexla
# also what runs inside the exported call; kexla_ptr_hostmodes is the pointer path while
# the host rounds upward (the floating-point environment is switched on every call); then
# the benchmark's other formulas for Kexla's pointer path, muparser and ExprTk. Needs
# valgrind and a benchmark build
# (scripts/bench.sh makes build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build-bench/bench/kexla_instructions
cmake --build build-bench -j2 --target kexla_instructions >/dev/null
n=100000
count() {  # ENGINE FORMULA FUNCTION-PATTERN
  local out
  out=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null --toggle-collect="$3" \
        "$bin" "$1" "$2" "$n" 2>&1 >/dev/null) || { echo "-"; return; }
  echo "$out" | awk -v n="$n" '/Collected :/ { printf "%.0f", $4 / n }'
}
echo "| formula | engine | instructions per evaluation (loop) | inside the exported call |"
echo "|---|---|---:|---:|"
for formula in "a*b+c" "a < b"; do
  if [ "$formula" = "a < b" ]; then reader=KXGETBOOLEANRESULT; else reader=KXGETFLOATRESULT; fi
  for engine in native kexla_ptr kexla_ptr_hostmodes kexla_name muparser exprtk tinyexpr; do
    loop=$(count "$engine" "$formula" '*Loop*')
    inside="-"
    case "$engine" in kexla_ptr*) inside=$(count "$engine" "$formula" "$reader") ;; esac
    [ -z "$loop" ] && loop="-"
    echo "| \`$formula\` | $engine | $loop | $inside |"
  done
done
echo
echo "| formula | kexla_ptr (loop) | kexla_ptr inside the exported call | muparser (loop) | exprtk (loop) |"
echo "|---|---:|---:|---:|---:|"
for formula in "(a+b)*(a-b)/(c+1)" "1+a*(2+a*(3+a*(4+a*5)))" "a/b + b/c + c/a + a*b*c" \
               "max(a,b)+min(b,c)" "sin(a)*cos(b)+sqrt(c)"; do
  row="| \`$formula\`"
  row="$row | $(count kexla_ptr "$formula" '*Loop*') | $(count kexla_ptr "$formula" KXGETFLOATRESULT)"
  for engine in muparser exprtk; do
    loop=$(count "$engine" "$formula" '*Loop*')
    row="$row | ${loop:--}"
  done
  echo "$row |"
done
