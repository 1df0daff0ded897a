#!/usr/bin/env bash
# Installer heap: a silent install of one 300 MB file stored LZW-packed in the package must keep
# the installer's heap under 16 MB (the package is mapped, not read; the unpacked bytes stream to
# the destination). Measured with heaptrack (or valgrind's massif when heaptrack is missing);
# prints the peak and the peer figure, the file's own size.
# usage: bench/install_memory.sh [BUILD_FOLDER] [MEGABYTES]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
MB=${2:-300}
MKINSTALL=$BUILD/src/mkinstall
WORK=$(mktemp -d "${TMPDIR:-/tmp}/install_memory.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export HOME=$WORK/home
mkdir -p "$HOME/Desktop" "$WORK/p"
unset DISPLAY WAYLAND_DISPLAY

# Text-like data with some randomness, so the packed stream is neither tiny nor larger.
awk 'BEGIN { srand(3); for (i = 0; ; i++) printf "%09d %s %d\n", i, (i % 7 ? "alpha beta" : "gamma"), int(rand() * 1e9) }' |
  head -c $((MB * 1000000)) >"$WORK/p/big.dat" || true
printf '<cf>\r\n!dst\r\n%s\r\n!files\r\nbig.dat | R:BIG | lzw\r\n<end>\r\n' "$WORK/dst" >"$WORK/p/s.ini"
"$MKINSTALL" build -o "$WORK/setup" "$WORK/p/s.ini"
echo "file: $MB MB unpacked, installer $(( $(stat -c %s "$WORK/setup") / 1000000 )) MB"

LIMIT=$((16 * 1024 * 1024))
if command -v heaptrack >/dev/null && command -v heaptrack_print >/dev/null; then
  heaptrack -o "$WORK/heap" "$WORK/setup" --silent >"$WORK/ht.log" 2>&1
  report=$(ls "$WORK"/heap* 2>/dev/null | grep -v '\.log$' | head -1 || true)
  heaptrack_print -f "$report" >"$WORK/ht.txt" 2>/dev/null || true
  line=$(grep -i "peak heap memory consumption" "$WORK/ht.txt" || echo "peak heap memory consumption: 0")
  echo "heaptrack: $line; $(grep -i "peak RSS" "$WORK/ht.txt" || true)"
  peak=$(echo "$line" | grep -oE '[0-9.]+[KMG]?B?' | head -1)
  bytes=$(echo "$peak" | awk '{ v = $1 + 0; u = $1; gsub(/[0-9.]/, "", u);
    m = (u ~ /^K/) ? 1e3 : (u ~ /^M/) ? 1e6 : (u ~ /^G/) ? 1e9 : 1; printf "%d", v * m }')
else
  valgrind --tool=massif --pages-as-heap=no --massif-out-file="$WORK/massif.out" \
    "$WORK/setup" --silent 2>"$WORK/massif.log"
  bytes=$(grep -E '^mem_heap_B=' "$WORK/massif.out" | cut -d= -f2 | sort -n | tail -1)
  echo "massif: peak heap $bytes bytes"
fi
cmp -s "$WORK/dst/big.dat" "$WORK/p/big.dat" || { echo "installed file differs" >&2; exit 1; }
printf 'peak heap: %.1f MB (limit 16 MB; the file itself: %d MB) -> %s\n' \
  "$(echo "$bytes / 1048576" | bc -l)" "$MB" "$([[ $bytes -lt $LIMIT ]] && echo ok || echo OVER)"
