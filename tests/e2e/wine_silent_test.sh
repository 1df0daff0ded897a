#!/usr/bin/env bash
# Windows installers end to end under Wine: mkinstall builds install.exe-based installers from the
# fixture script; run with /S they must give the payload tree byte for byte, the desktop shortcut
# and the start block's program, waited for; under code page 1252 as under 1251 the same names.
source "$(dirname "$0")/install_common.sh"
source "$(dirname "$0")/wine_common.sh"
wine_test_start
RECORDER=$BUILD/windows-tests/tests/record_start.exe
[[ -f $RECORDER ]] || { echo "FAIL: $RECORDER not built" >&2; exit 1; }

# The product: the fixture payload plus larger binary files, in a folder of its own.
PRODUCT=$WORK/product
mkdir -p "$PRODUCT" && cp -r "$FIXTURES/payload" "$PRODUCT/payload"
seeded_bytes 3000000 11 >"$PRODUCT/payload/exe.bin"
seq 1 200000 | sed 's/$/ line of text/' >"$PRODUCT/payload/big.bin"
seq 1 5000 >"$WORK/disk_unpacked.txt"
packed "$WORK/disk_unpacked.txt" "$PRODUCT/payload/disk_packed.lzw"

# The start block's program records its folder and command line after a delay, so the record is
# there when the installer returns only if the installer waited.
mkdir -p "$WORK/starter"
cp "$RECORDER" "$WORK/starter/record_start.exe"
export RECORD_START_DELAY_MS=1000
RECORD=$WORK/record
export RECORD_START_FILE
RECORD_START_FILE=$(win_path "$RECORD")

make_script() {  # make_script DST START OUT: DST and START in UTF-8, the script in CP1251
  local text dst start
  text=$(cat "$FIXTURES/basic.rules.cfg.ini")
  dst=$(printf '%s' "$1" | iconv -f UTF-8 -t CP1251)
  start=$(printf '%s' "$2" | iconv -f UTF-8 -t CP1251)
  text=${text//@DST@/$dst}
  text=${text//@START@/$start}
  printf '%s\n' "$text" >"$3"
}

expected_tree() {  # the tree a complete install gives
  local e=$WORK/expected
  rm -rf "$e" && mkdir -p "$e/docs" "$e/packed" "$e/bin" "$e/disk"
  cp "$PRODUCT/payload/docs/readme.txt" "$PRODUCT/payload/docs/Справка.txt" "$e/docs/"
  cp "$PRODUCT/payload/docs/readme.txt" "$e/packed/"
  cp "$PRODUCT/payload/bin/tool.sh" "$PRODUCT/payload/exe.bin" "$e/bin/"
  cp "$PRODUCT/payload/big.bin" "$PRODUCT/payload/disk_plain.txt" "$e/"
  cp "$WORK/disk_unpacked.txt" "$e/disk/disk_packed.lzw"
  echo "$e"
}

# run_setup CODE TEXT ARGS...: runs the installer under Wine in $PRODUCT (the disk files lie below
# its current folder), expecting exit CODE and TEXT (fixed string; empty: anything) on stderr.
run_setup() { (cd "$PRODUCT" && run_expect "$1" "$2" wine_run "${@:3}"); }

# lnk_target FILE: the shortcut's local path as lnkinfo reads it (ANSI strings in code page 1251).
lnk_target() { lnkinfo -c windows-1251 "$1" 2>/dev/null | sed -n 's/^[[:space:]]*Local path[[:space:]]*: //p'; }

START='Z:'$(printf '%s' "$WORK/starter/record_start.exe" | tr / '\\')

# --- the script's own destination, the shortcut, the start block ------------------------------
make_script 'c:\Программы\Тест' "$START" "$PRODUCT/setup.rules.cfg.ini"
run_expect 0 "" "$MKINSTALL" build --target windows -o "$PRODUCT/setup.exe" "$PRODUCT/setup.rules.cfg.ini" &&
  ok "mkinstall build --target windows"
INSTALLED=$WINE_C/Программы/Тест
if run_setup 0 "" setup.exe /S; then
  diff -r "$(expected_tree)" "$INSTALLED" >"$WORK/diff" && ok "installed tree equals the payload" ||
    fail "installed tree differs: $(head -20 "$WORK/diff")"
  if [[ -f $RECORD ]]; then
    [[ $(sed -n 1p "$RECORD") == "$(win_path "$WORK/starter")" ]] ||
      fail "started in $(sed -n 1p "$RECORD" | od -c | head -3)"
    ok "start block ran its program in its folder and waited"
  else
    fail "the installer returned before its started program had finished"
  fi
  LNK=$WINE_DESKTOP/tool.lnk
  if [[ -f $LNK ]]; then
    [[ $(lnk_target "$LNK") == 'c:\Программы\Тест\bin\tool.sh' ]] && ok "shortcut names the installed file" ||
      fail "shortcut target: $(lnk_target "$LNK")"
  else
    fail "no shortcut $LNK"
  fi
  [[ -z $(find "$INSTALLED" -name '.install-*') ]] || fail "temporary files left in the destination"
fi

# --- /D= and --dir=; a second run replaces the files in place; code page 1252 -------------------
rm -f "$RECORD" "$WINE_DESKTOP/tool.lnk"
for args in "/S /D=c:\\chosen" "--silent --dir=c:\\chosen"; do
  # shellcheck disable=SC2086
  if run_setup 0 "" setup.exe $args; then
    diff -r "$(expected_tree)" "$WINE_C/chosen" >"$WORK/diff" && ok "install with $args" ||
      fail "$args: tree differs: $(head "$WORK/diff")"
  fi
done
[[ $(lnk_target "$WINE_DESKTOP/tool.lnk") == 'c:\chosen\bin\tool.sh' ]] || fail "shortcut does not follow /D="
rm -rf "$WINE_C/Программы"
(
  wine_ansi_1252
  run_setup 0 "" setup.exe /S
) || fail "code page 1252: the install did not end as expected"
diff -r "$(expected_tree)" "$INSTALLED" >"$WORK/diff" &&
  ok "code page 1252: the same Cyrillic names" || fail "code page 1252: tree differs: $(head "$WORK/diff")"

# --- a Cyrillic destination on the command line -----------------------------------------------
if run_setup 0 "" setup.exe /S '/D=c:\Куда\Папка'; then
  diff -r "$(expected_tree)" "$WINE_C/Куда/Папка" >/dev/null && ok "Cyrillic destination" ||
    fail "Cyrillic destination tree differs"
fi

# --- a missing start program is passed over; a start block with the flag n runs nothing --------
rm -f "$RECORD"
make_script 'c:\nostart' 'c:\no\such\program.exe' "$PRODUCT/nostart.ini"
"$MKINSTALL" build --target windows -o "$PRODUCT/nostart.exe" "$PRODUCT/nostart.ini"
run_setup 0 "" nostart.exe /S &&
  check "a missing program is passed over" '[[ -f $WINE_C/nostart/big.bin ]]'
make_script 'c:\noflags' "$START" "$WORK/n.tmp"
sed -e 's/^y|bin/n|bin/' -e 's/^y|\\/n|\\/' -e 's/^y|Z/n|Z/' "$WORK/n.tmp" >"$PRODUCT/n.ini"
"$MKINSTALL" build --target windows -o "$PRODUCT/setup_n.exe" "$PRODUCT/n.ini"
rm -f "$WINE_DESKTOP/tool.lnk"
if run_setup 0 "" setup_n.exe /S; then
  [[ ! -e $WINE_DESKTOP/tool.lnk ]] && ok "no shortcut when the flag is n" || fail "shortcut made"
  [[ ! -e $RECORD ]] && ok "no program started when the flag is n" || fail "program started"
fi

# --- signed afterwards with Authenticode: still verifies and installs ----------------------------
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$WORK/key.pem" -out "$WORK/cert.pem" -days 2 \
  -subj "/CN=install test" >/dev/null 2>&1
if osslsigncode sign -certs "$WORK/cert.pem" -key "$WORK/key.pem" -n "install test" \
  -in "$PRODUCT/setup.exe" -out "$PRODUCT/signed.exe" >"$WORK/sign.log" 2>&1; then
  rm -f "$RECORD"
  if run_setup 0 "" signed.exe /S '/D=c:\signed'; then
    diff -r "$(expected_tree)" "$WINE_C/signed" >/dev/null && ok "a signed installer installs" ||
      fail "signed installer: tree differs"
  fi
else
  fail "osslsigncode sign: $(cat "$WORK/sign.log")"
fi

# --- the same package as the Linux installer gives the same tree -----------------------------
make_script "$WORK/linux" "" "$PRODUCT/linux.ini"
sed -i '/^<start>/,$d' "$PRODUCT/linux.ini"
"$MKINSTALL" build --target linux -o "$WORK/setup_linux" "$PRODUCT/linux.ini"
(cd "$PRODUCT" && "$WORK/setup_linux" --silent) 2>"$WORK/stderr" || fail "Linux installer: $(cat "$WORK/stderr")"
diff -r "$WORK/linux" "$INSTALLED" >"$WORK/diff" && ok "the Linux installer gives the same tree" ||
  fail "Linux and Windows trees differ: $(head "$WORK/diff")"

finish
