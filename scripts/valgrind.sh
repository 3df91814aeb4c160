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
command -v valgrind >/dev/null || {
  echo "valgrind is not installed (scripts/setup.sh installs it)" >&2; exit 2; }

jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4  # as scripts/test.sh

cmake -S . -B build-valgrind -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-valgrind -j"$jobs"
# The gtest executables of the API tests and those of concurrent use, each with the locale CTest
# gives it.
mapfile -t runs < <(ctest --test-dir build-valgrind -L '^(api|threads)$' --show-only=json-v1 |
  python3 -c '
import json, os, sys
build = os.path.realpath("build-valgrind") + os.sep
seen = {}
for test in json.load(sys.stdin)["tests"]:
    environment = next((p["value"] for p in test.get("properties", [])
                        if p["name"] == "ENVIRONMENT"), [])
    locale = next((e[7:] for e in environment if e.startswith("LC_ALL=")), "C")
    # Scripted tests (the CLI'"'"'s, run by an interpreter) carry these labels too: only
    # executables built here are gtest programs.
    if not test["command"][0].startswith(build): continue
    seen.setdefault(test["command"][0], locale)
for executable, locale in seen.items():
    print(locale, executable)
')
[ ${#runs[@]} -gt 0 ] || { echo "no API tests found" >&2; exit 2; }

memory=()
assertions=()
for run in "${runs[@]}"; do
  locale=${run%% *}
  executable=${run#* }
  target=$(basename "$executable")
  echo "== $target"
  rc=0
  LC_ALL=$locale valgrind --quiet --error-exitcode=99 --leak-check=full \
    --errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect \
    --track-origins=yes "$executable" --gtest_brief=1 --gtest_filter="$filter" || rc=$?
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
