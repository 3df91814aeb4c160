#!/usr/bin/env bash
# Runs the API test executables under valgrind memcheck; any memory error or leak fails,
# and so does any failing test, except where valgrind itself changes the outcome (below).
# Usage: scripts/valgrind.sh [gtest filter, default all tests]
set -euo pipefail
cd "$(dirname "$0")/.."
filter=${1:-*}
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }

# valgrind computes x87 arithmetic in 64 bits and raises no floating-point exception
# flags, and its own heap makes resident memory grow: these tests assert exactly that,
# so their assertions are not judged here (their memory errors still are).
emulated='*MathCases.*:*FinanceCases.*:VariableMemory.*'

cmake -S . -B build-valgrind -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
mapfile -t targets < <(sed -n 's/^kx_api_test(\(kx_[a-z_]*\) .*/\1/p' tests/api/CMakeLists.txt)
targets+=(kx_locale_api_tests)
cmake --build build-valgrind -j2 --target "${targets[@]}"

memcheck() {  # exit code, gtest filter, test executable
  local code=$1 tests=$2 target=$3 locale=C
  [ "$target" = kx_locale_api_tests ] && locale=de_DE.UTF-8  # as CTest runs it
  LC_ALL=$locale valgrind --quiet --error-exitcode="$code" --leak-check=full \
    --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
    --track-origins=yes "./build-valgrind/tests/api/$target" --gtest_brief=1 \
    --gtest_filter="$tests"
}

failed=()
for target in "${targets[@]}"; do
  echo "== $target"
  rc=0
  memcheck 1 "$filter-$emulated" "$target" || rc=$?
  [ "$rc" -eq 0 ] || failed+=("$target (exit $rc)")
  # The emulated tests: only a memory error (exit 99) counts, not a failed assertion.
  if "./build-valgrind/tests/api/$target" --gtest_list_tests --gtest_filter="$filter" |
      grep -qE '^(.*/)?(MathCases|FinanceCases|VariableMemory)\.'; then
    rc=0
    memcheck 99 "$emulated" "$target" >/dev/null || rc=$?
    [ "$rc" -ne 99 ] || failed+=("$target, emulated tests (memory errors)")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  printf 'failed under memcheck: %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "memcheck clean"
