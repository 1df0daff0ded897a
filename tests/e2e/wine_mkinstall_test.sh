#!/usr/bin/env bash
# mkinstall.exe under Wine, as a Windows user has it: in a folder with install.exe (and a Linux
# stub) beside it, given Windows paths with Cyrillic names. Its installers, listings, extracted
# entries, script readings and LZW streams must be byte for byte those of the Linux mkinstall on
# the same input; the installer it builds installs with /S; its errors exit 1 or 2 and leave no
# output behind.
source "$(dirname "$0")/install_common.sh"
source "$(dirname "$0")/wine_common.sh"
wine_test_start
MKEXE=$BUILD/windows/src/mkinstall.exe
[[ -f $MKEXE ]] || { echo "FAIL: $MKEXE not built" >&2; exit 1; }

# A console program that needs nothing but the system's own libraries.
LC_ALL=C x86_64-w64-mingw32-objdump -p "$MKEXE" >"$WORK/headers"
grep -q 'Subsystem.*(Windows CUI)' "$WORK/headers" && ok "mkinstall.exe is a console program" ||
  fail "mkinstall.exe: $(grep Subsystem "$WORK/headers")"
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' "$WORK/headers" | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
others=$(for dll in $imports; do
  [[ " kernel32.dll msvcrt.dll shell32.dll user32.dll advapi32.dll ole32.dll " == *" $dll "* ]] || echo "$dll"
done)
[[ -n $imports && -z $others ]] && ok "mkinstall.exe imports system libraries only: $imports" ||
  fail "mkinstall.exe imports $imports"

# The packer's own folder: mkinstall.exe, install.exe beside it, and a Linux stub copied there.
TOOLS=$WORK/Инструменты
mkdir -p "$TOOLS"
cp "$MKEXE" "$WINSTUB" "$TOOLS/"
cp "$STUB" "$TOOLS/install"

# wmk CODE TEXT ARGS...: mkinstall.exe under Wine in the current folder, which must exit CODE
# with TEXT (fixed string; empty: anything) on stderr; its stdout in $WORK/stdout.
wmk() {
  local want=$1 text=$2
  shift 2
  run_expect "$want" "$text" wine_run "$TOOLS/mkinstall.exe" "$@"
}
# lmk ARGS...: the Linux mkinstall, which must succeed; its stdout in $WORK/linux_stdout.
lmk() {
  "$MKINSTALL" "$@" >"$WORK/linux_stdout" 2>"$WORK/linux_stderr" ||
    fail "Linux mkinstall $*: $(cat "$WORK/linux_stderr")"
}
same_stdout() {  # same_stdout WHAT: the two programs' last outputs are the same bytes
  if cmp -s "$WORK/stdout" "$WORK/linux_stdout"; then ok "$1: the same output as on Linux"; else
    fail "$1: Windows gives $(head -c 300 "$WORK/stdout" | od -c | head -5), Linux $(head -c 300 "$WORK/linux_stdout")"
  fi
}
no_temporaries() {  # no_temporaries DIR WHAT
  [[ -z $(find "$1" -name '.mkinstall*') ]] && ok "$2: no temporary files left" ||
    fail "$2: temporaries left: $(find "$1" -name '.mkinstall*')"
}

# The product: the fixture payload with larger files, in a folder with a Cyrillic name; the
# installer's disk files lie below its current folder, one of them packed by mkinstall.exe.
PRODUCT=$WORK/Продукт
mkdir -p "$PRODUCT" && cp -r "$FIXTURES/payload" "$PRODUCT/payload"
seeded_bytes 3000000 10 >"$PRODUCT/payload/exe.bin"
seq 1 200000 | sed 's/$/ line of text/' >"$PRODUCT/payload/big.bin"
seq 1 5000 >"$WORK/disk_unpacked.txt"
cp "$WORK/disk_unpacked.txt" "$PRODUCT/несжатый.txt"
cd "$PRODUCT"
wmk 0 "" lzw pack несжатый.txt 'payload\disk_packed.lzw' && ok "lzw pack with Cyrillic and backslash paths"
lmk lzw pack "$PRODUCT/несжатый.txt" "$WORK/linux_packed.lzw"
cmp -s payload/disk_packed.lzw "$WORK/linux_packed.lzw" && ok "lzw pack: the same stream as on Linux" ||
  fail "lzw pack: the streams differ"

DST='c:\mkinstall-тест\Пакет'
INSTALLED=$WINE_C/mkinstall-тест/Пакет
make_script() {  # make_script DST START OUT: DST and START in UTF-8, the script in CP1251
  local text dst start
  text=$(cat "$FIXTURES/basic.rules.cfg.ini")
  dst=$(printf '%s' "$1" | iconv -f UTF-8 -t CP1251)
  start=$(printf '%s' "$2" | iconv -f UTF-8 -t CP1251)
  text=${text//@DST@/$dst}
  printf '%s\n' "${text//@START@/$start}" >"$3"
}
make_script "$DST" 'c:\нет\программы.exe' "$PRODUCT/установка.ini"

# --- build: the default stub (install.exe beside mkinstall.exe) and output (./setup.exe) --------
if wmk 0 "" build установка.ini; then
  [[ -f setup.exe && ! -e setup ]] && ok "build without --target: ./setup.exe" || fail "no ./setup.exe"
fi
lmk build --stub "$WINSTUB" -o "$WORK/linux_setup.exe" "$PRODUCT/установка.ini"
cmp -s setup.exe "$WORK/linux_setup.exe" && ok "the Windows installer is the Linux mkinstall's, byte for byte" ||
  fail "the Windows installers differ: $(cmp setup.exe "$WORK/linux_setup.exe" 2>&1)"
no_temporaries "$PRODUCT" "build"

# The same from another folder through absolute Windows paths, into a folder nested beyond
# MAX_PATH (260 characters).
DEEP=$WORK/$(printf 'глубоко%.0s/' {1..40})
mkdir -p "$DEEP"
cd "$WORK"
if wmk 0 "" build --target windows -o "$(win_path "$DEEP")\\setup.exe" "$(win_path "$PRODUCT/установка.ini")"; then
  length=$(printf '%s' "$(win_path "$DEEP")" | LC_ALL=C.UTF-8 wc -m)
  ((length > 260)) || fail "the deep folder is only $length characters long"
  cmp -s "$DEEP/setup.exe" "$WORK/linux_setup.exe" && ok "build with absolute paths, output beyond MAX_PATH" ||
    fail "the installer built with absolute paths differs"
fi

# A second script: an absolute source folder with a drive letter and doubled separators, a
# Cyrillic file name, one entry named twice for the same bytes (stored once).
cp "$WORK/disk_unpacked.txt" "$PRODUCT/payload/Данные.txt"
crlf "$PRODUCT/второй.ini" "<cf>" "!src" "z:\\${PRODUCT//\//\\}\\\\payload\\\\" "!dst" 'c:\x' \
  "!files" "Данные.txt | R:ДАННЫЕ | lzw" "docs\\\\readme.txt | R:ДВАЖДЫ" "docs\\readme.txt | \\y\\ | R:ДВАЖДЫ" \
  "<end>"
cd "$PRODUCT"
wmk 0 "" build -o второй.exe второй.ini
lmk build --target windows -o "$WORK/linux_второй.exe" "$PRODUCT/второй.ini"
cmp -s второй.exe "$WORK/linux_второй.exe" && ok "drive letter and doubled separators: the same installer" ||
  fail "second script: the installers differ"

# An installer rebuilt over itself, as its own stub: the package replaced whole (the stub's file is
# let go before the new one is moved over it, which Windows refuses while the file is mapped).
cp setup.exe again.exe && cp setup.exe "$WORK/linux_again.exe"
wmk 0 "" build --stub again.exe -o again.exe второй.ini
lmk build --stub "$WORK/linux_again.exe" -o "$WORK/linux_again.exe" "$PRODUCT/второй.ini"
cmp -s again.exe "$WORK/linux_again.exe" && ok "an installer rebuilt over itself" ||
  fail "the installers rebuilt over themselves differ"

# --- list, check, verify, extract: the same output as the Linux mkinstall ------------------------
for c in "list setup.exe" "check setup.exe" "check установка.ini" "verify setup.exe" "list второй.exe"; do
  # shellcheck disable=SC2086
  wmk 0 "" $c && lmk $c && same_stdout "$c"
done
mkdir -p "$WORK/извлечено" "$WORK/linux_extracted"
if wmk 0 "" extract setup.exe "$(win_path "$WORK/извлечено")"; then
  lmk extract setup.exe "$WORK/linux_extracted"
  diff -r "$WORK/извлечено" "$WORK/linux_extracted" >/dev/null && ok "extract: the same entries as on Linux" ||
    fail "extracted entries differ: $(ls "$WORK/извлечено")"
  cmp -s "$WORK/извлечено/RULES" установка.ini && ok "extract: RULES is the script" || fail "RULES differs"
fi

# --- the installer mkinstall.exe built installs with /S -----------------------------------------
expected=$WORK/expected
mkdir -p "$expected/docs" "$expected/packed" "$expected/bin" "$expected/disk"
cp payload/docs/readme.txt payload/docs/Справка.txt "$expected/docs/"
cp payload/docs/readme.txt "$expected/packed/"
cp payload/bin/tool.sh payload/exe.bin "$expected/bin/"
cp payload/big.bin payload/disk_plain.txt "$expected/"
cp "$WORK/disk_unpacked.txt" "$expected/disk/disk_packed.lzw"
if run_expect 0 "" wine_run setup.exe /S; then
  diff -r "$expected" "$INSTALLED" >"$WORK/diff" && ok "installed tree equals the payload" ||
    fail "installed tree differs: $(head -20 "$WORK/diff")"
fi
rm -rf "$WINE_C/mkinstall-тест" "$WINE_DESKTOP/tool.lnk"

# --- a Linux installer made on Windows: install beside mkinstall.exe, no permission bits ---------
if wmk 0 "" build --target linux -o setup_linux установка.ini; then
  wmk 0 "" verify setup_linux && [[ $(cat "$WORK/stdout") == "Linux installer: package CRC-32 valid" ]] &&
    ok "verify of the Linux installer" || fail "verify says $(cat "$WORK/stdout")"
  lmk build --target linux -o "$WORK/linux_setup" "$PRODUCT/установка.ini"
  for c in "list setup_linux" "check setup_linux"; do
    # shellcheck disable=SC2086
    wmk 0 "" $c && lmk $c && same_stdout "$c"
  done
  # The package stores the files' permission bits; Windows has none to give (0: the installer's
  # default 0644), so the two installers differ there and only there.
  stored_modes() {
    python3 - "$1" <<'EOF'
import struct, sys
d = open(sys.argv[1], "rb").read()
size, index, _, _ = struct.unpack_from("<QQQI", d, len(d) - 40)
base = len(d) - size
at, (count,) = base + index + 4, struct.unpack_from("<I", d, base + index)
for _ in range(count):
    _, _, mode, _, t, n, _ = struct.unpack_from("<QQIHHHH", d, at)
    at += 28
    print(d[at + t:at + t + n].decode("cp1251"), oct(mode))
    at += t + n
EOF
  }
  [[ -z $(stored_modes setup_linux | awk '$2 != "0o0"') ]] && ok "no permission bits stored on Windows" ||
    fail "modes stored: $(stored_modes setup_linux)"
  [[ $(stored_modes "$WORK/linux_setup" | awk '$1 == "TOOL" {print $2}') == 0o755 ]] ||
    fail "the Linux mkinstall did not store tool.sh's mode"
  make_script "$WORK/linux_dst" "" linux.ini
  sed -i '/^<start>/,$d' linux.ini
  wmk 0 "" build --target linux -o setup_linux2 linux.ini
  chmod +x setup_linux2  # Windows has no executable bit to give it either
  if (./setup_linux2 --silent) 2>"$WORK/stderr"; then
    diff -r "$expected" "$WORK/linux_dst" >"$WORK/diff" && ok "the Linux installer made on Windows installs" ||
      fail "Linux install differs: $(head "$WORK/diff")"
    [[ $(stat -c %a "$WORK/linux_dst/bin/tool.sh") == 644 ]] || fail "tool.sh installed with a mode"
  else
    fail "Linux installer made on Windows: $(cat "$WORK/stderr")"
  fi
  rm -f "$WINE_DESKTOP/tool.lnk"
fi

# --- lzw unpack; a cut stream ----------------------------------------------------------------
wmk 0 "" lzw unpack "$(win_path "$WORK/linux_packed.lzw")" распакованный.txt &&
  check "lzw unpack of the Linux stream" 'cmp -s распакованный.txt "$WORK/disk_unpacked.txt"'
size=$(stat -c %s "$WORK/linux_packed.lzw")
head -c $((size / 2)) "$WORK/linux_packed.lzw" >cut.lzw
if wmk 1 "truncated" lzw unpack cut.lzw cut.out; then
  [[ -s cut.out ]] && cmp -s cut.out <(head -c "$(stat -c %s cut.out)" "$WORK/disk_unpacked.txt") &&
    ok "lzw unpack of a cut stream: what was decoded, and the damage named" ||
    fail "partial output is not a prefix of the data"
fi
mkdir -p папка
wmk 1 "папка" lzw pack несжатый.txt папка && ok "lzw pack into a folder"

# --- errors: exit 1 with the reason, or 2 with the usage; no output left behind ------------------
cp setup.exe before.exe
crlf missing.ini "<cf>" "!src" "payload" "!files" "disk_plain.txt | R:A" "nope.bin | R:N | lzw" "<end>"
wmk 1 "nope.bin" build -o setup.exe missing.ini &&
  check "missing payload file: named, the old output untouched" 'cmp -s setup.exe before.exe'
wmk 1 "stub" build --stub нет.exe -o refused.exe второй.ini &&
  check "missing stub" '[[ ! -e refused.exe ]]'
wmk 1 "not one for --target linux" build --target linux --stub "$(win_path "$WINSTUB")" -o refused второй.ini &&
  check "a Windows stub for --target linux" '[[ ! -e refused ]]'
# Outputs that are no regular file are refused before anything is written: a folder, a device
# (moving over it would fail only at the end), and on Linux a FIFO (renaming would replace it).
wmk 1 "" build -o "$(win_path "$PRODUCT/payload")" второй.ini &&
  check "a folder as output" '[[ -d payload/docs ]]'
wmk 1 "not a regular file" build -o NUL второй.ini && ok "a device as output"
mkfifo "$WORK/fifo"
run_expect 1 "not a regular file" "$MKINSTALL" build -o "$WORK/fifo" второй.ini &&
  check "Linux mkinstall: a FIFO as output stays as it was" '[[ -p $WORK/fifo ]]'
no_temporaries "$PRODUCT" "failed builds"
cp setup.exe flipped.exe
printf '\x5A' | dd of=flipped.exe bs=1 seek=$(($(stat -c %s flipped.exe) - 700)) conv=notrunc status=none
wmk 1 "damaged" verify flipped.exe && wmk 1 "damaged" extract flipped.exe папка && ok "a damaged installer"

while IFS='|' read -r what text args; do
  # shellcheck disable=SC2086
  wmk 2 "$text" $args && ok "bad arguments, exit 2: $what"
done <<'TABLE'
no command|usage|
unknown command|usage|pack setup.exe
build without a script|usage|build -o x.exe
unknown target|usage|build --target macos второй.ini
unreadable script|нет.ini|build нет.ini
check with two arguments|usage|check a b
lzw with an unknown verb|usage|lzw squeeze несжатый.txt x
lzw with no output|usage|lzw pack несжатый.txt
lzw with a missing input|нет.lzw|lzw unpack нет.lzw x
TABLE

# Entry names that are no plain file name on Windows are refused (a Linux package can carry them).
mkdir -p "$WORK/refused"
for name in "CON" "nul.txt" "a\\b" "c:x" "x:stream" "trailing." "a*b"; do
  $PKGTOOL rename setup_linux TOOL "$name" evil
  wmk 1 "refusing" extract evil "$(win_path "$WORK/refused")" && ok "extract refuses entry name $name"
done
# The entries before the refused one are written, and nothing else.
[[ $(ls -A "$WORK/refused" | tr '\n' ' ') == "README READMEZ " ]] ||
  fail "extract wrote $(ls -A "$WORK/refused")"

finish
