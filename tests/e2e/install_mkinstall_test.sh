#!/usr/bin/env bash
# mkinstall build, list and extract: what goes into the package, errors that name the file and
# leave no output behind, stubs that already carry a package, and entry names that are unsafe.
source "$(dirname "$0")/install_common.sh"

P=$WORK/p
mkdir -p "$P/data/sub" "$WORK/out"
printf 'alpha\n' >"$P/data/a.txt"
head -c 70000 /dev/urandom >"$P/data/sub/b.bin"
printf 'not embedded\n' >"$P/data/c.txt"
cp "$P/data/a.txt" "$P/data/a_copy.txt"
crlf "$P/s.ini" "<cf>" "!src" "data" "!files" "a.txt | r:alpha" "sub\\b.bin | \\x\\ | R:B | lzw" \
  "c.txt" "<end>" "<cf>" "!src" "c:\\${P//\//\\}\\\\data\\\\" "!files" "a_copy.txt | R:ALPHA" "<end>"

# build from another folder: payload paths are taken from the script's folder (the second block
# uses an absolute path with a drive letter and doubled separators); the same entry named twice
# with the same bytes is stored once.
cd "$WORK/out"
if run_expect 0 "" "$MKINSTALL" build "$P/s.ini"; then
  [[ -x setup ]] && ok "default output ./setup, executable" || fail "no executable ./setup"
  run_expect 0 "" "$MKINSTALL" list setup
  printf 'RT_RCDATA\tALPHA\t1049\t6\nRT_RCDATA\tB\t1049\t%s\nRT_RCDATA\tRULES\t1049\t%s\n' \
    "$(awk -F'\t' '$2=="B"{print $4}' "$WORK/stdout")" "$(stat -c %s "$P/s.ini")" >"$WORK/want"
  diff "$WORK/want" "$WORK/stdout" && ok "list" || fail "list: $(cat "$WORK/stdout")"
  mkdir x && run_expect 0 "" "$MKINSTALL" extract setup x
  cmp x/RULES "$P/s.ini" && cmp x/ALPHA "$P/data/a.txt" && ok "extract gives the stored bytes" ||
    fail "extracted entries differ"
  [[ $(head -c 1 x/B | od -An -tu1 | tr -d ' ') == 255 ]] && ok "packed entry starts with 255" ||
    fail "packed entry does not start with a full sub-block"
  # The stored stream unpacks to the file (through a script file that names it on disk).
  mkdir -p u/src && cp x/B u/src/b.lzw && cp "$STUB" u/install
  crlf u/install.rules.cfg.ini "<cf>" "!src" "src" "!dst" "$WORK/out/u/dst" "!files" "b.lzw | lzw" "<end>"
  (cd u && ./install --silent) && cmp u/dst/b.lzw "$P/data/sub/b.bin" && ok "stored stream unpacks" ||
    fail "stored stream does not unpack to the file"
fi

# --target linux is the default stub; check and verify read a Linux installer too.
if run_expect 0 "" "$MKINSTALL" build --target linux -o "$WORK/out/linux" "$P/s.ini"; then
  cmp -s "$WORK/out/linux" "$WORK/out/setup" && ok "--target linux is the default" ||
    fail "--target linux gives another installer"
  run_expect 0 "" "$MKINSTALL" check "$WORK/out/linux" && cp "$WORK/stdout" "$WORK/check_installer"
  run_expect 0 "" "$MKINSTALL" check "$P/s.ini" && cmp -s "$WORK/stdout" "$WORK/check_installer" &&
    ok "check reads the installer's RULES" || fail "check of the installer differs from the script's"
  run_expect 0 "" "$MKINSTALL" verify "$WORK/out/linux" &&
    [[ $(cat "$WORK/stdout") == "Linux installer: package CRC-32 valid" ]] && ok "verify" ||
    fail "verify says $(cat "$WORK/stdout")"
  run_expect 0 "" "$MKINSTALL" verify "$STUB" &&
    [[ $(cat "$WORK/stdout") == "Linux installer: no package" ]] && ok "verify of the bare stub"
  run_expect 1 "no RULES entry" "$MKINSTALL" check "$STUB" && ok "check of an installer without a script"
fi

# A stub that carries a package: only the bytes before it are taken.
crlf "$P/t.ini" "<cf>" "!src" "data" "!files" "c.txt | R:C" "<end>"
if run_expect 0 "" "$MKINSTALL" build --stub setup -o "$WORK/out/restub" "$P/t.ini"; then
  run_expect 0 "" "$MKINSTALL" list restub
  [[ $(cut -f2 "$WORK/stdout" | tr '\n' ' ') == "C RULES " ]] && ok "old package stripped" ||
    fail "restub lists $(cat "$WORK/stdout")"
  STUB_SIZE=$(stat -c %s "$STUB")
  cmp -n "$STUB_SIZE" restub "$STUB" && ok "stub bytes kept" || fail "stub bytes differ"
fi

# Errors: each names the file, exits 1 and leaves no output (nor a temporary) behind.
cp setup before
crlf "$P/missing.ini" "<cf>" "!src" "data" "!files" "a.txt | R:A" "nope.bin | R:N | lzw" "<end>"
run_expect 1 "data/nope.bin" "$MKINSTALL" build -o setup "$P/missing.ini" &&
  cmp -s setup before && ok "missing payload file: old output untouched"
crlf "$P/clash.ini" "<cf>" "!src" "data" "!files" "a.txt | R:A" "c.txt | R:A" "<end>"
run_expect 1 "c.txt" "$MKINSTALL" build -o clash "$P/clash.ini" && [[ ! -e clash ]] &&
  ok "one entry named for two different files"
crlf "$P/clash2.ini" "<cf>" "!src" "data" "!files" "a.txt | R:A" "a.txt | R:A | lzw" "<end>"
run_expect 1 "a.txt" "$MKINSTALL" build -o clash "$P/clash2.ini" && [[ ! -e clash ]] &&
  ok "one entry stored packed and plain"
run_expect 1 "stub" "$MKINSTALL" build --stub "$P/data/nothing" -o nostub "$P/t.ini" &&
  [[ ! -e nostub ]] && ok "missing stub"
run_expect 1 "neither" "$MKINSTALL" build --stub "$P/data/a.txt" -o nostub "$P/t.ini" &&
  [[ ! -e nostub ]] && ok "a stub that is no program"
[[ -z $(ls -A | grep '^\.mkinstall') ]] && ok "no temporary files" || fail "temporaries left: $(ls -A)"
run_expect 2 "usage" "$MKINSTALL" build && ok "build without a script"
run_expect 2 "" "$MKINSTALL" build -o x "$P/none.ini" && ok "unreadable script"

# list and extract refuse damaged packages and unsafe names.
head -c -5 setup >cut
run_expect 1 "damaged" "$MKINSTALL" list cut && ok "list of a cut package"
run_expect 1 "damaged" "$MKINSTALL" extract cut x && ok "extract of a cut package"
for name in "../evil" "a/b" ".."; do
  $PKGTOOL rename setup ALPHA "$name" evil
  mkdir -p "$WORK/ex" && rm -rf "$WORK/ex"/*
  run_expect 1 "refusing" "$MKINSTALL" extract evil "$WORK/ex" && [[ ! -e $WORK/evil ]] &&
    ok "extract refuses entry name $name"
done

finish
