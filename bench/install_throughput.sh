#!/usr/bin/env bash
# Install throughput: a silent install of a ~50 MB package (packed and plain files, executable-
# like and text-like data, several sizes) against its peer, `tar -xf` of an uncompressed tar of
# the same installed files, in the same run. Prints the median of several runs of each and the
# ratio install / tar (goal: at most 1.5). The installer gets each file's data to the disk before
# it renames it into place (a batch of files at a time), which tar does not: a second peer, `tar
# -xf` followed by `sync -f` of its file system, shows the same durability's price.
# Many small files are bench/install_scale.sh's concern.
# usage: bench/install_throughput.sh [BUILD_FOLDER] [RUNS] [DIVISOR]
# (DIVISOR: every file that many times smaller, for a quick run that only shows the script works)
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
RUNS=${2:-5}
DIVISOR=${3:-1}
source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"
bench_start install_bench
mkdir -p "$WORK/p/data"

# Executable-like data: the system's own programs and libraries, concatenated; text-like data:
# numbered lines of words. Each made once, as much as the largest file needs; files are prefixes.
largest=$((12000000 / DIVISOR))
find /usr/bin /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -size +100k 2>/dev/null | sort |
  xargs cat 2>/dev/null | head -c "$largest" >"$WORK/exe.pool" || true
awk 'BEGIN { srand(7); for (i = 0; ; i++) printf "%08d %s value=%d;\r\n", i,
     (i % 3 ? "lorem ipsum dolor sit amet" : "consectetur adipiscing elit"), int(rand() * 1e6) }' |
  head -c "$largest" >"$WORK/txt.pool" || true

lines=()
n=0
add() {  # add KIND BYTES PACK
  n=$((n + 1))
  local name=f$n.${1} bytes=$(($2 / DIVISOR))
  head -c "$bytes" "$WORK/$1.pool" >"$WORK/p/data/$name"
  lines+=("$name | \\sub$((n % 3))\\ | R:F$n${3:+ | lzw}")
}
add exe 12000000 lzw
add exe 6000000 lzw
add txt 10000000 lzw
add txt 4000000 lzw
add exe 8000000 ""
add txt 3000000 ""
for i in $(seq 1 40); do add txt 50000 lzw; done
for i in $(seq 1 40); do add exe 60000 ""; done
for i in $(seq 1 20); do add exe 150000 lzw; done

{ printf '<cf>\r\n!src\r\ndata\\\r\n!dst\r\n%s\r\n!files\r\n' "$WORK/dst"
  printf '%s\r\n' "${lines[@]}"
  printf '<end>\r\n'; } >"$WORK/p/setup.ini"
"$MKINSTALL" build --quiet -o "$WORK/setup" "$WORK/p/setup.ini"

# The peer: the installed tree as an uncompressed tar.
"$WORK/setup" --silent
(cd "$WORK/dst" && tar -cf "$WORK/peer.tar" .)
payload=$(du -sb "$WORK/dst" | cut -f1)
echo "payload: $((payload / 1000)) kB in $n files; installer $(( $(stat -c %s "$WORK/setup") / 1000 )) kB"

: >"$WORK/inst.t"
: >"$WORK/tar.t"
: >"$WORK/synced.t"
for r in $(seq 1 "$RUNS"); do
  rm -rf "$WORK/dst" "$WORK/tar" "$WORK/synced" && mkdir "$WORK/tar" "$WORK/synced" && sync
  timed "$WORK/inst.t" "$WORK/setup" --silent
  timed "$WORK/tar.t" tar -xf "$WORK/peer.tar" -C "$WORK/tar"
  timed "$WORK/synced.t" sh -c 'tar -xf "$1" -C "$2" && sync -f "$2"' sh "$WORK/peer.tar" "$WORK/synced"
done
diff -r "$WORK/dst" "$WORK/tar" >/dev/null || { echo "installed tree differs from the tar" >&2; exit 1; }
# Wall time is what the user waits; CPU time (user + system) is steadier on a busy machine.
for col in 1 2; do
  inst=$(figure "$WORK/inst.t" $col)
  peer=$(figure "$WORK/tar.t" $col)
  synced=$(figure "$WORK/synced.t" $col)
  what=$([[ $col == 1 ]] && echo "wall" || echo "cpu ")
  printf '%s  install --silent %.3f s, tar -xf %.3f s (medians of %d): ratio %.2f (goal <= 1.5)\n' \
    "$what" "$inst" "$peer" "$RUNS" "$(ratio "$inst" "$peer")"
  printf '%s  install --silent %.3f s, tar -xf + sync -f %.3f s: ratio %.2f (goal <= 1.5)\n' \
    "$what" "$inst" "$synced" "$(ratio "$inst" "$synced")"
done
