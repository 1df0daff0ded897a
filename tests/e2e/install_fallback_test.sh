#!/usr/bin/env bash
# The installer stub without a package: the script file "install.rules.cfg.ini" in the current
# folder (not the executable's folder) drives the install, with every file taken from disk.
source "$(dirname "$0")/install_common.sh"

mkdir -p "$WORK/bin" "$WORK/cwd/src/sub" "$WORK/elsewhere"
cp "$STUB" "$WORK/bin/install"
seeded_bytes 1500000 3 >"$WORK/cwd/src/sub/data.bin"
seq 1 20000 >"$WORK/text.txt"
packed "$WORK/text.txt" "$WORK/cwd/src/text.lzw"
DST=$WORK/dst
crlf "$WORK/cwd/install.rules.cfg.ini" "<cf>" "!src" "src" "!dst" "$DST" "!files" \
  "sub\\data.bin | \\Data\\" "text.lzw | lzw" "<end>"

cd "$WORK/cwd"
run_expect 0 "" "$WORK/bin/install" --silent &&
  check "script file in the current folder installs from disk" \
    'cmp "$WORK/cwd/src/sub/data.bin" "$DST/data/data.bin"' 'cmp "$WORK/text.txt" "$DST/text.lzw"'

# The same file beside the executable but not in the current folder is not looked at.
cp "$WORK/cwd/install.rules.cfg.ini" "$WORK/bin/"
cd "$WORK/elsewhere"
run_expect 1 "отсутствуют необходимые для установки файлы" "$WORK/bin/install" --silent &&
  ok "script file beside the executable is not used"

# A folder of that name is no script file.
mkdir "$WORK/elsewhere/install.rules.cfg.ini"
run_expect 1 "отсутствуют необходимые для установки файлы" "$WORK/bin/install" --silent &&
  ok "a folder named like the script file is not used"

# Without a package a file line naming an entry cannot be installed.
mkdir -p "$WORK/res" && cd "$WORK/res"
crlf install.rules.cfg.ini "<cf>" "!dst" "$DST/res" "!files" "x.dat | R:X" "<end>"
run_expect 1 "Не найден файл пакета: X" "$WORK/bin/install" --silent &&
  check "entry named by a script file without a package" '[[ ! -e $DST/res/x.dat ]]'

finish
