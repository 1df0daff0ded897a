#!/usr/bin/env bash
# Heap of building and installing one large file: `mkinstall build` of a package holding one
# 300 MB file stored LZW-packed must keep its heap under 64 MB (the file is mapped and packed as it
# is read, the package written as it is packed), and a silent install of it under 16 MB (the
# package is mapped, not read; the unpacked bytes stream to the destination). Measured with
# heaptrack (or valgrind's massif when heaptrack is missing); prints each peak and the peer figure,
# the file's own size.
# usage: bench/install_memory.sh [BUILD_FOLDER] [MEGABYTES]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
MB=${2:-300}
source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"
bench_start install_memory
mkdir -p "$WORK/p"

# peak_heap NAME CMD...: runs CMD under the heap profiler and prints its peak heap in bytes.
peak_heap() {
  local name=$1
  shift
  if command -v heaptrack >/dev/null && command -v heaptrack_print >/dev/null; then
    heaptrack -o "$WORK/$name.heap" "$@" >"$WORK/$name.log" 2>&1
    local report line peak
    report=$(ls "$WORK/$name".heap* 2>/dev/null | grep -v '\.log$' | head -1 || true)
    heaptrack_print -f "$report" >"$WORK/$name.txt" 2>/dev/null || true
    line=$(grep -i "peak heap memory consumption" "$WORK/$name.txt") || {
      echo "no peak heap in heaptrack's report ${report:-(none)} for $name: $(tail -3 "$WORK/$name.log")" >&2
      exit 1
    }
    echo "heaptrack ($name): $line; $(grep -i "peak RSS" "$WORK/$name.txt" || true)" >&2
    peak=$(echo "$line" | grep -oE '[0-9.]+[KMG]?B?' | head -1)
    echo "$peak" | awk '{ v = $1 + 0; u = $1; gsub(/[0-9.]/, "", u);
      m = (u ~ /^K/) ? 1e3 : (u ~ /^M/) ? 1e6 : (u ~ /^G/) ? 1e9 : 1; printf "%d", v * m }'
  else
    valgrind --tool=massif --pages-as-heap=no --massif-out-file="$WORK/$name.massif" "$@" \
      2>"$WORK/$name.log"
    grep -E '^mem_heap_B=' "$WORK/$name.massif" | cut -d= -f2 | sort -n | tail -1 | grep . || {
      echo "no peak heap in massif's report for $name: $(tail -3 "$WORK/$name.log")" >&2
      exit 1
    }
  fi
}
verdict() {  # verdict WHAT BYTES LIMIT_MB
  awk -v what="$1" -v b="$2" -v limit="$3" -v mb="$MB" 'BEGIN {
    printf "%s: peak heap %.1f MB (limit %d MB; the file itself: %d MB) -> %s\n", what,
      b / 1048576, limit, mb, (b < limit * 1048576) ? "ok" : "OVER" }'
}

# Text-like data with some randomness, so the packed stream is neither tiny nor larger.
awk 'BEGIN { srand(3); for (i = 0; ; i++) printf "%09d %s %d\n", i, (i % 7 ? "alpha beta" : "gamma"), int(rand() * 1e9) }' |
  head -c $((MB * 1000000)) >"$WORK/p/big.dat" || true
printf '<cf>\r\n!dst\r\n%s\r\n!files\r\nbig.dat | R:BIG | lzw\r\n<end>\r\n' "$WORK/dst" >"$WORK/p/s.ini"

build_heap=$(peak_heap build "$MKINSTALL" build -o "$WORK/setup" "$WORK/p/s.ini")
echo "file: $MB MB unpacked, installer $(( $(stat -c %s "$WORK/setup") / 1000000 )) MB"
install_heap=$(peak_heap install "$WORK/setup" --silent)
cmp -s "$WORK/dst/big.dat" "$WORK/p/big.dat" || { echo "installed file differs" >&2; exit 1; }
verdict "mkinstall build" "$build_heap" 64
verdict "install --silent" "$install_heap" 16
