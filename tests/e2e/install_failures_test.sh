#!/usr/bin/env bash
# Installs that must fail: each gives its message and exit code 1 (2 for bad arguments), and no
# destination file is changed or left half-written (the destination tree is compared with a
# snapshot taken before the run; old files are present to be clobbered).
source "$(dirname "$0")/install_common.sh"

P=$WORK/product
mkdir -p "$P/payload"
seeded_bytes 400000 1 >"$P/payload/b.bin"
printf 'text a\n' >"$P/payload/a.txt"
printf 'plain on disk\n' >"$P/payload/disk.txt"
seq 1 30000 >"$WORK/unpacked.txt"
packed "$WORK/unpacked.txt" "$P/payload/disk.lzw"
DST=$WORK/dst

# fresh_dst: the destination with old versions of every file an install would write.
fresh_dst() {
  rm -rf "$DST" && mkdir -p "$DST"
  for f in a.txt b.bin disk.txt disk.lzw big.bin; do echo "old $f" >"$DST/$f"; done
  snapshot "$DST" >"$WORK/before"
}
unchanged() {  # unchanged WHAT
  snapshot "$DST" >"$WORK/after"
  if diff "$WORK/before" "$WORK/after" >"$WORK/diff"; then ok "$1"; else
    fail "$1: destination changed: $(head -20 "$WORK/diff")"
  fi
}
installer() {  # installer OUT FILE-LINE...: one copy block into $DST
  local out=$1
  shift
  crlf "$P/$(basename "$out").ini" "<cf>" "!src" "payload\\" "!dst" "$DST" "!files" "$@" "<end>"
  "$MKINSTALL" build -o "$out" "$P/$(basename "$out").ini"
}

DAMAGED="Файл установки повреждён. Загрузите его заново."
CANNOT_READ="Не удалось прочитать файл"
CANNOT_WRITE="Не удалось записать файл"
cd "$P"

# --- package entries --------------------------------------------------------------------------
installer "$WORK/good" "b.bin | R:B | lzw" "a.txt | R:A"
$PKGTOOL drop "$WORK/good" B "$WORK/no_entry"
chmod +x "$WORK/no_entry"
fresh_dst
run_expect 1 "Не найден файл пакета: B" "$WORK/no_entry" --silent && unchanged "missing entry"

$PKGTOOL cut "$WORK/good" B 1000 "$WORK/cut_stream"
chmod +x "$WORK/cut_stream"
fresh_dst
run_expect 1 "повреждён" "$WORK/cut_stream" --silent && unchanged "damaged packed entry"

# A failure after a first file: the block goes in place whole or not at all, so the first file
# keeps its old contents too.
installer "$WORK/second" "a.txt | R:A" "b.bin | R:B | lzw"
$PKGTOOL cut "$WORK/second" B 1000 "$WORK/second_cut"
chmod +x "$WORK/second_cut"
fresh_dst
run_expect 1 "повреждён" "$WORK/second_cut" --silent && unchanged "failure after a first file"

# --- files on disk ------------------------------------------------------------------------------
installer "$WORK/plain_missing" "gone.txt" "a.txt"
fresh_dst
run_expect 1 "$CANNOT_READ" "$WORK/plain_missing" --silent && unchanged "missing plain source"
installer "$WORK/packed_missing" "gone.lzw | lzw" "a.txt"
fresh_dst
run_expect 1 "$CANNOT_READ" "$WORK/packed_missing" --silent && unchanged "missing packed source"
installer "$WORK/packed_damaged" "disk.lzw | lzw"
head -c 700 "$P/payload/disk.lzw" >"$WORK/disk.lzw.good" && mv "$P/payload/disk.lzw" "$WORK/keep.lzw"
mv "$WORK/disk.lzw.good" "$P/payload/disk.lzw"
fresh_dst
run_expect 1 "повреждён" "$WORK/packed_damaged" --silent && unchanged "damaged packed file on disk"
mv "$WORK/keep.lzw" "$P/payload/disk.lzw"

# --- the package itself: cut at several offsets, one byte flipped -------------------------------
STUB_SIZE=$(stat -c %s "$STUB")
SIZE=$(stat -c %s "$WORK/good")
for cut in $((STUB_SIZE + 1)) $((STUB_SIZE + 5000)) $((SIZE - 200)) $((SIZE - 40)) $((SIZE - 12)) $((SIZE - 1)); do
  head -c "$cut" "$WORK/good" >"$WORK/cut" && chmod +x "$WORK/cut"
  fresh_dst
  run_expect 1 "$DAMAGED" "$WORK/cut" --silent && unchanged "package cut at $cut of $SIZE"
done
# Cut inside the stub, after its loaded segments: the program still runs, but its own ELF header
# says where it ends. Such a cut is a damaged installer, never "no package" (which would take the
# script file of the current folder instead: one lies here, ready to install into $DST).
LOAD_END=$(python3 - "$STUB" <<'PY'
import struct, sys
f = open(sys.argv[1], "rb").read()
phoff, = struct.unpack_from("<Q", f, 32)
phentsize, phnum = struct.unpack_from("<HH", f, 54)
ends = [struct.unpack_from("<Q", f, phoff + i * phentsize + 8)[0] +
        struct.unpack_from("<Q", f, phoff + i * phentsize + 32)[0]
        for i in range(phnum) if struct.unpack_from("<I", f, phoff + i * phentsize)[0] == 1]
print(max(ends))
PY
)
crlf "$P/install.rules.cfg.ini" "<cf>" "!src" "payload\\" "!dst" "$DST" "!files" "a.txt" "<end>"
TAIL=$((STUB_SIZE - LOAD_END))
for i in $(seq 0 15); do
  cut=$((LOAD_END + i * (TAIL - 1) / 15))  # the last one is a single byte short of the stub
  head -c "$cut" "$WORK/good" >"$WORK/cut" && chmod +x "$WORK/cut"
  fresh_dst
  run_expect 1 "$DAMAGED" "$WORK/cut" --silent && unchanged "stub cut at $cut ($LOAD_END..$STUB_SIZE)"
done
rm "$P/install.rules.cfg.ini"
for at in $((STUB_SIZE + 10)) $((SIZE - 100)) $((SIZE - 30)) $((SIZE - 3)); do
  cp "$WORK/good" "$WORK/flipped"
  printf '\xA5' | dd of="$WORK/flipped" bs=1 seek="$at" conv=notrunc status=none
  fresh_dst
  run_expect 1 "$DAMAGED" "$WORK/flipped" --silent && unchanged "byte flipped at $at"
done

# --- destinations that cannot be written --------------------------------------------------------
installer "$WORK/two" "a.txt | R:A" "b.bin | R:B | lzw"
echo "a regular file" >"$WORK/regular"
run_expect 1 "Не удалось создать папку $WORK/regular/sub/: Not a directory; выберите другую папку" \
  "$WORK/two" --silent "--dir=$WORK/regular/sub" &&
  check "destination below a regular file" '[[ $(cat "$WORK/regular") == "a regular file" ]]'

seeded_bytes 3000000 2 >"$P/payload/big.bin"
installer "$WORK/big" "a.txt | R:A" "a.txt | \\new\\ | R:A" "big.bin | R:BIG" "disk.txt"
fresh_dst
# A file size limit of 1 MB (ulimit -f counts 1024-byte blocks in bash) stands for a disk that
# fills up while the block is written: the files written before it, the folder made for one of
# them and the file replaced are all put back.
run_expect 1 "$CANNOT_WRITE $DST/big.bin: File too large" \
  bash -c "ulimit -f 1024; exec '$WORK/big' --silent" &&
  unchanged "file size limit (full disk) after other files of the block"

# --- scripts that cannot go on, no script, bad arguments -----------------------------------------
crlf "$P/odd.ini" "<cff>" "!dst" "$DST" "<end>"
"$MKINSTALL" build -o "$WORK/odd" "$P/odd.ini"
fresh_dst
run_expect 1 "neither <cf> nor <start>" "$WORK/odd" --silent && unchanged "unrecognised first block line"

mkdir -p "$WORK/empty_folder" && cp "$STUB" "$WORK/empty_folder/install"
run_expect 1 "отсутствуют необходимые для установки файлы" \
  env -C "$WORK/empty_folder" ./install --silent && ok "no package and no script file"

for bad in "--bogus" "--dir=$DST" "--silent --dir=" "--silent --silent" "--silent --dir"; do
  # shellcheck disable=SC2086
  run_expect 2 "usage" "$WORK/good" $bad && ok "bad arguments: $bad"
done
fresh_dst
run_expect 2 "--silent" "$WORK/good" && unchanged "no display: the window cannot open"

finish
