#!/usr/bin/env bash
# Install throughput: a silent install of a ~50 MB package (packed and plain files, executable-
# like and text-like data, several sizes) against its peer, `tar -xf` of an uncompressed tar of
# the same installed files, in the same run. Prints the median of several runs of each and the
# ratio install / tar (goal: at most 1.5).
# usage: bench/install_throughput.sh [BUILD_FOLDER] [RUNS]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
RUNS=${2:-5}
MKINSTALL=$BUILD/src/mkinstall
WORK=$(mktemp -d "${TMPDIR:-/tmp}/install_bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export HOME=$WORK/home
mkdir -p "$HOME/Desktop" "$WORK/p/data"
unset DISPLAY WAYLAND_DISPLAY

# Executable-like data: the system's own programs and libraries, concatenated and cut to size.
exe_like() {  # exe_like BYTES OUT
  find /usr/bin /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -size +100k 2>/dev/null | sort |
    xargs cat 2>/dev/null | head -c "$1" >"$2" || true
}
# Text-like data: numbered lines of words.
text_like() {  # text_like BYTES OUT
  awk 'BEGIN { srand(7); for (i = 0; ; i++) printf "%08d %s value=%d;\r\n", i,
       (i % 3 ? "lorem ipsum dolor sit amet" : "consectetur adipiscing elit"), int(rand() * 1e6) }' |
    head -c "$1" >"$2" || true
}

lines=()
n=0
add() {  # add KIND BYTES PACK
  n=$((n + 1))
  local name=f$n.${1}
  if [[ $1 == exe ]]; then exe_like "$2" "$WORK/p/data/$name"; else text_like "$2" "$WORK/p/data/$name"; fi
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
"$MKINSTALL" build -o "$WORK/setup" "$WORK/p/setup.ini"

# The peer: the installed tree as an uncompressed tar.
"$WORK/setup" --silent
(cd "$WORK/dst" && tar -cf "$WORK/peer.tar" .)
payload=$(du -sb "$WORK/dst" | cut -f1)
echo "payload: $((payload / 1000000)) MB in $n files; installer $(( $(stat -c %s "$WORK/setup") / 1000000 )) MB"

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
install_times=()
tar_times=()
for r in $(seq 1 "$RUNS"); do
  rm -rf "$WORK/dst" "$WORK/tar" && sync
  t0=$(now); "$WORK/setup" --silent; t1=$(now)
  mkdir "$WORK/tar" && sync
  t2=$(now); tar -xf "$WORK/peer.tar" -C "$WORK/tar"; t3=$(now)
  install_times+=("$(echo "$t1 - $t0" | bc)")
  tar_times+=("$(echo "$t3 - $t2" | bc)")
done
diff -r "$WORK/dst" "$WORK/tar" >/dev/null || { echo "installed tree differs from the tar" >&2; exit 1; }
inst=$(printf '%s\n' "${install_times[@]}" | median)
peer=$(printf '%s\n' "${tar_times[@]}" | median)
printf 'install --silent: %.3f s (median of %d)\n' "$inst" "$RUNS"
printf 'tar -xf:          %.3f s (median of %d)\n' "$peer" "$RUNS"
printf 'ratio install/tar: %.2f (goal <= 1.5)\n' "$(echo "$inst / $peer" | bc -l)"
