#!/usr/bin/env bash
# Installs and builds at scale: packages of many small files (1-4 KB each, half of them LZW-packed,
# executable-like and text-like data, 100 and 500 files to a folder (FILES_PER_FOLDER="100 500"
# by default: a list of layouts, each measured on its own) at each count given, by default
# 10,000 and 100,000. For each count: `mkinstall build` of the package, and a silent install against
# its peers in the same run, `tar -xf` of an uncompressed tar of the installed tree (goal: at most
# 1.5 times) and `tar -xf` followed by `sync -f` (goal: at most 1.5 times; the installer gets each
# file's data to the disk before its name, a batch of files at a time, so this peer pays for the
# same durability: each block's files are flushed with one syncfs before they go in place). Then the
# growth from the smallest to the largest count for build and install (goal: at most 12 times for
# ten times the files). Medians of RUNS runs; wall time and CPU time (user + system).
# usage: bench/install_scale.sh [BUILD_FOLDER] [RUNS] [COUNT...]
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
RUNS=${2:-3}
shift $(($# > 2 ? 2 : $#))
COUNTS=("$@")
((${#COUNTS[@]} > 0)) || COUNTS=(10000 100000)
read -r -a LAYOUTS <<<"${FILES_PER_FOLDER:-100 500}"
source "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"
bench_start install_scale

# make_package N DIR PER_FOLDER: DIR/data/dK/fI.bin and the script DIR/setup.ini installing them
# below DIR/dst. Sizes, kinds and packing are drawn with a fixed seed, so a count always gives the
# same package.
make_package() {
  /usr/bin/python3 - "$1" "$2" "$3" <<'PY'
import os, random, sys
count, top, per_folder = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
rng = random.Random(11)
exe = b""
for folder in ("/usr/bin", "/usr/lib/x86_64-linux-gnu"):
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path) and not os.path.islink(path) and len(exe) < 8_000_000:
            with open(path, "rb") as f:
                exe += f.read(2_000_000)
words = [b"lorem", b"ipsum", b"dolor", b"sit", b"amet", b"value", b"index", b"alpha", b"beta"]
text = b"".join(b"%08d %s %s=%d;\r\n" % (i, rng.choice(words), rng.choice(words),
                                           rng.randrange(10**6)) for i in range(200_000))
lines = []
for i in range(count):
    folder = "d%d" % (i // per_folder)
    os.makedirs(os.path.join(top, "data", folder), exist_ok=True)
    size = rng.randrange(1024, 4097)
    pool = exe if i % 4 < 2 else text
    at = rng.randrange(len(pool) - size)
    with open(os.path.join(top, "data", folder, "f%d.bin" % i), "wb") as f:
        f.write(pool[at:at + size])
    lines.append("\\%s\\f%d.bin | \\%s\\ | R:F%d%s" % (folder, i, folder, i, " | lzw" if i % 2 else ""))
script = "<cf>\r\n!src\r\ndata\\\r\n!dst\r\n%s\r\n!files\r\n%s\r\n<end>\r\n" % (
    os.path.join(top, "dst"), "\r\n".join(lines))
with open(os.path.join(top, "setup.ini"), "wb") as f:
    f.write(script.encode("ascii"))
PY
}

for per in "${LAYOUTS[@]}"; do
for n in "${COUNTS[@]}"; do
  dir=$WORK/p$per/n$n
  mkdir -p "$dir"
  make_package "$n" "$dir" "$per"
  : >"$dir/build.t" && : >"$dir/inst.t" && : >"$dir/tar.t" && : >"$dir/synced.t"
  for r in $(seq 1 "$RUNS"); do
    rm -f "$dir/setup"
    timed "$dir/build.t" "$MKINSTALL" build --quiet -o "$dir/setup" "$dir/setup.ini"
  done
  # The peer: the installed tree as an uncompressed tar.
  "$dir/setup" --silent
  (cd "$dir/dst" && tar -cf "$dir/peer.tar" .)
  payload=$(du -sb "$dir/dst" | cut -f1)
  for r in $(seq 1 "$RUNS"); do
    rm -rf "$dir/dst" "$dir/tar" "$dir/synced" && mkdir "$dir/tar" "$dir/synced" && sync
    timed "$dir/inst.t" "$dir/setup" --silent
    timed "$dir/tar.t" tar -xf "$dir/peer.tar" -C "$dir/tar"
    timed "$dir/synced.t" sh -c 'tar -xf "$1" -C "$2" && sync -f "$2"' sh "$dir/peer.tar" "$dir/synced"
  done
  diff -r "$dir/dst" "$dir/tar" >/dev/null || { echo "installed tree differs from the tar" >&2; exit 1; }
  echo "$n files, $per to a folder: payload $((payload / 1000)) kB, installer $(($(stat -c %s "$dir/setup") / 1000)) kB (medians of $RUNS)"
  for col in 1 2; do
    what=$([[ $col == 1 ]] && echo "wall" || echo "cpu ")
    inst=$(figure "$dir/inst.t" $col)
    tar=$(figure "$dir/tar.t" $col)
    synced=$(figure "$dir/synced.t" $col)
    printf '  %s  build %.3f s; install --silent %.3f s, tar -xf %.3f s: ratio %.2f; tar -xf + sync -f %.3f s: ratio %.2f (goals <= 1.5)\n' \
      "$what" "$(figure "$dir/build.t" $col)" "$inst" "$tar" "$(ratio "$inst" "$tar")" "$synced" \
      "$(ratio "$inst" "$synced")"
  done
  # Only the figures stay: the next count needs the disk.
  rm -rf "$dir/data" "$dir/dst" "$dir/tar" "$dir/synced" "$dir/peer.tar" "$dir/setup"
done
done

# Growth from the first count to the last, for ten times the files at most 12 times the time.
if ((${#COUNTS[@]} > 1)); then
  first=$WORK/p${LAYOUTS[0]}/n${COUNTS[0]}
  last=$WORK/p${LAYOUTS[0]}/n${COUNTS[-1]}
  for col in 1 2; do
    what=$([[ $col == 1 ]] && echo "wall" || echo "cpu ")
    printf '%s  %s files / %s files (%s to a folder): build %.2f, install %.2f (goal <= %d)\n' "$what" \
      "${COUNTS[-1]}" "${COUNTS[0]}" "${LAYOUTS[0]}" \
      "$(ratio "$(figure "$last/build.t" $col)" "$(figure "$first/build.t" $col)")" \
      "$(ratio "$(figure "$last/inst.t" $col)" "$(figure "$first/inst.t" $col)")" \
      $((12 * COUNTS[-1] / COUNTS[0] / 10))
  done
fi
