#!/usr/bin/env bash
# Builds everything and runs every test: the native build (unit, native and end-to-end tests),
# the unit and native tests again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# Windows build's unit tests under Wine, and a short run of each fuzz target.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/deps.sh

jobs=$(nproc)
step() { printf '\n==== %s\n' "$*"; }

step "native build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DINSTALL_BENCH=ON >/dev/null
ninja -C build -j"$jobs"

step "native tests"
ctest --test-dir build --output-on-failure -j"$jobs"

step "sanitizer build and tests"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINSTALL_SANITIZE=ON >/dev/null
ninja -C build-asan -j"$jobs" unit_tests $(ninja -C build-asan -t targets all | grep -q '^native_tests:' && echo native_tests)
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 build-asan/tests/unit_tests --gtest_brief=1
if [ -x build-asan/tests/native_tests ]; then
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 build-asan/tests/native_tests --gtest_brief=1
fi

step "Windows build, unit tests under Wine"
cmake -S . -B build-mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
ninja -C build-mingw -j"$jobs"
prefix=$(mktemp -d /tmp/install-wine.XXXXXX)
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true; rm -rf "$prefix"' EXIT
WINEPREFIX="$prefix" WINEDEBUG=-all wine build-mingw/tests/unit_tests.exe --gtest_brief=1
WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true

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
