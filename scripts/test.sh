#!/usr/bin/env bash
# Installs what the tests need (scripts/setup.sh), then builds and runs the whole test
# suite the ways users build: with g++ and with clang, warnings failing the library and the
# tools; under AddressSanitizer and UndefinedBehaviorSanitizer (clang, leaks detected); and
# the tests of concurrent use (label "threads") under ThreadSanitizer; the PostgreSQL
# extension's tests on a temporary cluster.
# Usage: scripts/test.sh [stage...]   stages: gcc clang sanitize tsan pg (default all)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
# The CPU count can exceed the cores this process may really use; more jobs only thrash.
[ "$jobs" -gt 4 ] && jobs=4
stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=(gcc clang sanitize tsan pg)

./scripts/setup.sh

# Configures and builds one build directory: compiler, directory, then CMake options.
build() {
  local cc=$1 cxx=$2 dir=$3
  shift 3
  CC=$cc CXX=$cxx cmake -S . -B "$dir" -DKX_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}

# ctest, leaving out the lines of tests starting and passing: failures, skips, summary.
run_ctest() {
  ctest --output-on-failure -j"$jobs" "$@" |
    LC_ALL=C grep -avE '^ *(Start +[0-9]+: |[0-9]+/[0-9]+ Test +#[0-9]+: .* Passed +[0-9.]+ sec$)'
}

times=()
for stage in "${stages[@]}"; do
  start=$SECONDS
  echo "== $stage"
  case $stage in
    gcc)  # the benchmark too, so changes of the interface cannot break it unseen
      build gcc g++ build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_BENCH=ON
      run_ctest --test-dir build ;;
    clang)
      build clang clang++ build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo
      run_ctest --test-dir build-clang ;;
    sanitize)
      build clang clang++ build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON
      ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        run_ctest --test-dir build-sanitize ;;
    tsan)  # GNU C++ (see the top CMakeLists.txt)
      build gcc g++ build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_TSAN=ON
      TSAN_OPTIONS=second_deadlock_stack=1 \
        run_ctest --test-dir build-tsan -L threads --no-tests=ignore
      if ctest --test-dir build-tsan -N -L threads | grep -q '^Total Tests: 0$'; then
        echo "no tests are labelled threads"
      fi ;;
    pg) KX_BUILD_DIR=build ./scripts/pg_test.sh ;;
    *) echo "unknown stage $stage (gcc, clang, sanitize, tsan, pg)" >&2; exit 2 ;;
  esac
  times+=("$stage $((SECONDS - start))s")
done
echo "== passed: ${times[*]}"
