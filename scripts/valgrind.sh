#!/usr/bin/env bash
# Runs the API test executables under valgrind memcheck: any memory error or leak fails.
# Usage: scripts/valgrind.sh [gtest filter, default all tests]
#
# valgrind computes x87 arithmetic in 64 bits, raises no floating-point exception flags and
# brings its own heap, so tests that pin extended-precision digits, overflow and division
# statuses or resident memory can fail under it alone. Those failures are listed, not
# judged: the plain and sanitizer runs judge the assertions, this one judges memory. To tell
# the two apart memcheck exits 99, never the 1 of a failing test.
set -euo pipefail
cd "$(dirname "$0")/.."
filter=${1:-*}
command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 2; }

cmake -S . -B build-valgrind -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
mapfile -t targets < <(sed -n 's/^kx_api_test(\(kx_[a-z_]*\) .*/\1/p' tests/api/CMakeLists.txt)
targets+=(kx_locale_api_tests)
cmake --build build-valgrind -j2 --target "${targets[@]}"

memory=()
assertions=()
for target in "${targets[@]}"; do
  locale=C
  [ "$target" = kx_locale_api_tests ] && locale=de_DE.UTF-8  # as CTest runs it
  echo "== $target"
  rc=0
  LC_ALL=$locale valgrind --quiet --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
    --track-origins=yes "./build-valgrind/tests/api/$target" --gtest_brief=1 \
    --gtest_filter="$filter" || rc=$?
  case $rc in
    0) ;;
    1) assertions+=("$target") ;;
    *) memory+=("$target (exit $rc)") ;;  # 99, or killed by a signal
  esac
done
if [ ${#assertions[@]} -gt 0 ]; then
  printf 'tests that failed under valgrind (see above): %s\n' "${assertions[@]}"
fi
if [ ${#memory[@]} -gt 0 ]; then
  printf 'memory errors or a crash: %s\n' "${memory[@]}" >&2
  exit 1
fi
echo "memcheck clean"
