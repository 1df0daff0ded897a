#!/usr/bin/env bash
# mkinstall build, list and extract: what goes into the package, errors that name the file and
# leave no output behind, stubs that already carry a package, and entry names that are unsafe.
source "$(dirname "$0")/install_common.sh"

P=$WORK/p
mkdir -p "$P/data/sub" "$WORK/out"
printf 'alpha\n' >"$P/data/a.txt"
seeded_bytes 70000 4 >"$P/data/sub/b.bin"
printf 'not embedded\n' >"$P/data/c.txt"
cp "$P/data/a.txt" "$P/data/a_copy.txt"
crlf "$P/s.ini" "<cf>" "!src" "data" "!files" "a.txt | r:alpha" "sub\\b.bin | \\x\\ | R:B | lzw" \
  "c.txt" "<end>" "<cf>" "!src" "c:\\${P//\//\\}\\\\data\\\\" "!files" "a_copy.txt | R:ALPHA" "<end>"

# build from another folder: payload paths are taken from the script's folder (the second block
# uses an absolute path with a drive letter and doubled separators); the same entry named twice
# with the same bytes is stored once.
cd "$WORK/out"
if run_expect 0 "" "$MKINSTALL" build "$P/s.ini"; then
  check "default output ./setup, executable" '[[ -x setup ]]'
  run_expect 0 "" "$MKINSTALL" list setup
  printf 'RT_RCDATA\tALPHA\t1049\t6\ta.txt\ta_copy.txt\nRT_RCDATA\tB\t1049\t%s\tx/b.bin\nRT_RCDATA\tRULES\t1049\t%s\n' \
    "$(awk -F'\t' '$2=="B"{print $4}' "$WORK/stdout")" "$(stat -c %s "$P/s.ini")" >"$WORK/want"
  check "list" 'diff "$WORK/want" "$WORK/stdout"'
  mkdir x && run_expect 0 "" "$MKINSTALL" extract setup x
  check "extract gives the stored bytes" 'cmp x/RULES "$P/s.ini"' 'cmp x/ALPHA "$P/data/a.txt"'
  check "packed entry starts with a full sub-block (255)" \
    '[[ $(head -c 1 x/B | od -An -tu1 | tr -d " ") == 255 ]]'
  # The stored stream unpacks to the file (through a script file that names it on disk).
  mkdir -p u/src && cp x/B u/src/b.lzw && cp "$STUB" u/install
  crlf u/install.rules.cfg.ini "<cf>" "!src" "src" "!dst" "$WORK/out/u/dst" "!files" "b.lzw | lzw" "<end>"
  check "stored stream unpacks to the file" '(cd u && ./install --silent)' \
    'cmp u/dst/b.lzw "$P/data/sub/b.bin"'
fi

# Without !src a payload file is taken from the script's folder, also when its name begins with a
# separator, as the installer takes a file it reads from disk from its current folder (not from the
# root).
crlf "$P/nosrc.ini" "<cf>" "!dst" "$WORK/out/nosrc" "!files" "\\data\\a.txt | R:A" "<end>"
if run_expect 0 "" "$MKINSTALL" build -o "$WORK/out/nosrc.setup" "$P/nosrc.ini"; then
  check "a payload named from the script's folder" \
    '(cd "$WORK" && "$WORK/out/nosrc.setup" --silent)' 'cmp "$WORK/out/nosrc/a.txt" "$P/data/a.txt"'
fi

# --target linux is the default stub; check and verify read a Linux installer too.
if run_expect 0 "" "$MKINSTALL" build --target linux -o "$WORK/out/linux" "$P/s.ini"; then
  check "--target linux is the default" 'cmp -s "$WORK/out/linux" "$WORK/out/setup"'
  run_expect 0 "" "$MKINSTALL" check "$WORK/out/linux" && cp "$WORK/stdout" "$WORK/check_installer"
  run_expect 0 "" "$MKINSTALL" check "$P/s.ini" &&
    check "check reads the installer's RULES" 'cmp -s "$WORK/stdout" "$WORK/check_installer"'
  run_expect 0 "" "$MKINSTALL" verify "$WORK/out/linux" &&
    check "verify" '[[ $(cat "$WORK/stdout") == "Linux installer: package CRC-32 valid" ]]'
  run_expect 0 "" "$MKINSTALL" verify "$STUB" &&
    check "verify of the bare stub" '[[ $(cat "$WORK/stdout") == "Linux installer: no package" ]]'
  run_expect 1 "no RULES entry" "$MKINSTALL" check "$STUB" && ok "check of an installer without a script"
fi

# A stub that carries a package: only the bytes before it are taken.
crlf "$P/t.ini" "<cf>" "!src" "data" "!files" "c.txt | R:C" "<end>"
if run_expect 0 "" "$MKINSTALL" build --stub setup -o "$WORK/out/restub" "$P/t.ini"; then
  run_expect 0 "" "$MKINSTALL" list restub
  check "old package stripped" '[[ $(cut -f2 "$WORK/stdout" | tr "\n" " ") == "C RULES " ]]'
  STUB_SIZE=$(stat -c %s "$STUB")
  check "stub bytes kept" 'cmp -n "$STUB_SIZE" restub "$STUB"'
fi

# Errors: each names the file, exits 1 and leaves no output (nor a temporary) behind.
cp setup before
crlf "$P/missing.ini" "<cf>" "!src" "data" "!files" "a.txt | R:A" "nope.bin | R:N | lzw" "<end>"
run_expect 1 "data/nope.bin" "$MKINSTALL" build -o setup "$P/missing.ini" &&
  check "missing payload file: old output untouched" 'cmp -s setup before'
crlf "$P/clash.ini" "<cf>" "!src" "data" "!files" "a.txt | R:A" "c.txt | R:A" "<end>"
run_expect 1 "c.txt" "$MKINSTALL" build -o clash "$P/clash.ini" &&
  check "one entry named for two different files" '[[ ! -e clash ]]'
crlf "$P/clash2.ini" "<cf>" "!src" "data" "!files" "a.txt | R:A" "a.txt | R:A | lzw" "<end>"
run_expect 1 "a.txt" "$MKINSTALL" build -o clash "$P/clash2.ini" &&
  check "one entry stored packed and plain" '[[ ! -e clash ]]'
run_expect 1 "stub" "$MKINSTALL" build --stub "$P/data/nothing" -o nostub "$P/t.ini" &&
  check "missing stub" '[[ ! -e nostub ]]'
run_expect 1 "neither" "$MKINSTALL" build --stub "$P/data/a.txt" -o nostub "$P/t.ini" &&
  check "a stub that is no program" '[[ ! -e nostub ]]'
check "no temporary files" '[[ -z $(ls -A | grep "^\.mkinstall") ]]'
run_expect 2 "usage" "$MKINSTALL" build && ok "build without a script"
run_expect 2 "" "$MKINSTALL" build -o x "$P/none.ini" && ok "unreadable script"

# list and extract refuse damaged packages and unsafe names.
head -c -5 setup >cut
run_expect 1 "damaged" "$MKINSTALL" list cut && ok "list of a cut package"
run_expect 1 "damaged" "$MKINSTALL" extract cut x && ok "extract of a cut package"
for name in "../evil" "a/b" ".."; do
  $PKGTOOL rename setup ALPHA "$name" evil
  mkdir -p "$WORK/ex" && rm -rf "$WORK/ex"/*
  run_expect 1 "refusing" "$MKINSTALL" extract evil "$WORK/ex" &&
    check "extract refuses entry name $name" '[[ ! -e $WORK/evil ]]'
done

finish
