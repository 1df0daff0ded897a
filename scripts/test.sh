#!/usr/bin/env bash
# Builds everything and runs every test: the native build with the Windows programs (unit, native
# and end-to-end tests; the Windows ones under Wine), the unit and native tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of each fuzz target.
# With CI=true (as .ci/run sets it: CI has every tool and runs as root) a skipped test fails the
# run: a test ctest reports as skipped, or a case a GoogleTest program skipped (INSTALL_NO_SKIPS=1
# makes such a program fail, inside ctest and outside it).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/deps.sh

jobs=$(nproc)
step() { printf '\n==== %s\n' "$*"; }
no_skips=
if [[ ${CI:-} == true ]]; then
  no_skips=1
  export INSTALL_NO_SKIPS=1
fi

step "native build (and the Windows programs through MinGW-w64)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DINSTALL_BENCH=ON >/dev/null
ninja -C build -j"$jobs"

step "tests (the Windows ones under Wine)"
ctest_log=$(mktemp)
trap 'rm -f "$ctest_log"' EXIT
ctest --test-dir build --output-on-failure -j"$jobs" | tee "$ctest_log"
# ctest lists each skipped test as "  N - NAME (Skipped)" after "The following tests did not run:".
if [[ -n $no_skips ]] && grep -qE '^[[:space:]]*[0-9]+ - .* \((Skipped|Not Run|Disabled)\)$' "$ctest_log"; then
  echo "CI runs every test, yet these did not run:" >&2
  grep -E '^[[:space:]]*[0-9]+ - .* \((Skipped|Not Run|Disabled)\)$' "$ctest_log" >&2
  exit 1
fi

step "benchmark smoke run (each benchmark briefly and at a small scale: that it runs, not its figures)"
for bench in build/bench/*_bench; do
  "$bench" --benchmark_min_time=0.01 >/dev/null
done
bash bench/install_throughput.sh build 1 100
bash bench/install_scale.sh build 1 50 500
if command -v heaptrack >/dev/null || command -v valgrind >/dev/null; then
  bash bench/install_memory.sh build 2
fi

step "sanitizer build and tests"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINSTALL_SANITIZE=ON >/dev/null
ninja -C build-asan -j"$jobs" unit_tests $(ninja -C build-asan -t targets all | grep -q '^native_tests:' && echo native_tests)
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 build-asan/tests/unit_tests --gtest_brief=1
if [ -x build-asan/tests/native_tests ]; then
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 build-asan/tests/native_tests --gtest_brief=1
fi

if [ -f fuzz/CMakeLists.txt ]; then
  step "fuzz smoke run"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DINSTALL_FUZZ=ON -DINSTALL_TESTS=OFF >/dev/null
  ninja -C build-fuzz -j"$jobs"
  for target in build-fuzz/fuzz/*_fuzz; do
    name=$(basename "$target" _fuzz)
    work=$(mktemp -d)
    [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$work/"
    if ! "$target" -max_total_time=20 -print_final_stats=1 "$work" >"$work.log" 2>&1; then
      tail -40 "$work.log"
      echo "fuzz target $name found a failure" >&2
      exit 1
    fi
    grep -E 'stat::number_of_executed_units' "$work.log" || true
    rm -rf "$work" "$work.log"
  done
fi

step "all tests passed"
