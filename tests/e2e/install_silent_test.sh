#!/usr/bin/env bash
# Silent installs end to end: mkinstall builds an installer from the fixture script and payload;
# the installer, run with --silent, must produce the payload tree byte for byte, the desktop
# shortcut, and run the start block's program and wait for it.
source "$(dirname "$0")/install_common.sh"

# The product: the fixture payload plus larger binary files made here, in a folder of its own.
PRODUCT=$WORK/product
mkdir -p "$PRODUCT" && cp -r "$FIXTURES/payload" "$PRODUCT/payload"
seeded_bytes 3000000 5 >"$PRODUCT/payload/exe.bin"
seq 1 200000 | sed 's/$/ line of text/' >"$PRODUCT/payload/big.bin"
seq 1 5000 >"$WORK/disk_unpacked.txt"
packed "$WORK/disk_unpacked.txt" "$PRODUCT/payload/disk_packed.lzw"

# The start block's program: records its folder, its arguments and the mask of the signals it
# starts with ignored (SigIgn, hex, bit N - 1 for signal N). While $SLOW exists (for the first
# install only: the one proof of the wait) it records after a second, so the record exists when
# the installer returns only if the installer waited. Later installs rely on that wait: a program
# they should not start would have left its record by the time they return.
RECORD=$WORK/record
SLOW=$WORK/starter/slow
mkdir -p "$WORK/starter"
cat >"$WORK/starter/run.sh" <<SH
#!/bin/sh
[ -e "$SLOW" ] && sleep 1
pwd >"$RECORD.tmp"
echo "\$#:\$*" >>"$RECORD.tmp"
sed -n 's/^SigIgn:[[:space:]]*//p' /proc/\$\$/status >>"$RECORD.tmp"
mv "$RECORD.tmp" "$RECORD"
SH
chmod +x "$WORK/starter/run.sh"

make_script() {  # make_script DST START OUT (CP1251 bytes pass through bash unchanged)
  local text
  text=$(cat "$FIXTURES/basic.rules.cfg.ini")
  text=${text//@DST@/$1}
  text=${text//@START@/$2}
  printf '%s\n' "$text" >"$3"
}
# The program as the script names it: with backslashes, so that its folder part (up to the last
# backslash) becomes its working folder.
START_PATH=$(printf '%s' "$WORK/starter/run.sh" | tr / '\\')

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

# --- the default destination from the script ----------------------------------------------------
DST1=$WORK/dest/default
make_script "$DST1" "$START_PATH" "$PRODUCT/setup.rules.cfg.ini"
run_expect 0 "" "$MKINSTALL" build -o "$WORK/setup" "$PRODUCT/setup.rules.cfg.ini" &&
  ok "mkinstall build"
[[ $(stat -c %a "$WORK/setup") == 755 ]] || fail "installer mode $(stat -c %a "$WORK/setup")"

cd "$PRODUCT"  # the disk files lie below the installer's current folder
touch "$SLOW"
if run_expect 0 "" "$WORK/setup" --silent; then
  diff -r "$(expected_tree)" "$DST1" >"$WORK/diff" && ok "installed tree equals the payload" ||
    fail "installed tree differs: $(head -20 "$WORK/diff")"
  [[ $(stat -c %a "$DST1/bin/tool.sh") == 755 ]] || fail "tool.sh lost its execute bits"
  [[ $(stat -c %a "$DST1/docs/readme.txt") == 644 ]] || fail "readme.txt mode"
  # The start block ran run.sh in its own folder, without arguments, and was waited for.
  if [[ -f $RECORD ]]; then
    [[ $(sed -n 1p "$RECORD") == "$WORK/starter" ]] || fail "started in $(sed -n 1p "$RECORD")"
    [[ $(sed -n 2p "$RECORD") == "0:" ]] || fail "started with arguments $(sed -n 2p "$RECORD")"
    # The installer ignores SIGPIPE (13) and SIGXFSZ (25) for itself only.
    check "the started program has SIGPIPE and SIGXFSZ at their defaults" \
      '[[ $(sed -n 3p "$RECORD") =~ ^[0-9a-f]{16}$ ]]' \
      '(( (0x$(sed -n 3p "$RECORD") >> 12 & 1) == 0 && (0x$(sed -n 3p "$RECORD") >> 24 & 1) == 0 ))'
    ok "start block ran its program and waited"
  else
    fail "the installer returned before its started program had finished"
  fi
  # The shortcut: Desktop/tool.desktop, a valid desktop entry that starts the installed tool.sh.
  LNK=$HOME/Desktop/tool.desktop
  if [[ -f $LNK ]]; then
    check "shortcut: a valid, executable desktop entry that starts the installed file" \
      'desktop-file-validate "$LNK"' '[[ -x $LNK ]]' 'grep -qxF "Exec=\"$DST1/bin/tool.sh\"" "$LNK"' \
      'grep -qxF "Path=$DST1/bin" "$LNK"' '[[ -z $(ls "$HOME/Desktop" | grep -v "^tool.desktop$") ]]'
  else
    fail "no shortcut $LNK"
  fi
  # The installer writes each file as .install-XXXXXX beside it and renames it into place.
  check "no temporary left in the destination" '[[ -z $(find "$DST1" -name ".install-*") ]]'
fi
rm -f "$SLOW"
[[ -z $(ls -A "$WORK" | grep '^\.mkinstall') ]] || fail "mkinstall left a temporary file"

# --- --dir and the /S /D= spelling; a second run replaces the files in place -------------------
rm -f "$RECORD" "$HOME/Desktop/tool.desktop"
for args in "--silent --dir=$WORK/dest/chosen" "/S /D=$WORK/dest/chosen" "--dir $WORK/dest/chosen --silent"; do
  # shellcheck disable=SC2086
  if run_expect 0 "" "$WORK/setup" $args; then
    diff -r "$(expected_tree)" "$WORK/dest/chosen" >"$WORK/diff" && ok "install with $args" ||
      fail "$args: tree differs: $(head "$WORK/diff")"
  fi
done
grep -qF "$WORK/dest/chosen/bin/tool.sh" "$HOME/Desktop/tool.desktop" ||
  fail "shortcut does not follow --dir"

# --- a destination with Cyrillic letters (UTF-8 on the command line, CP1251 inside) -----------
if run_expect 0 "" "$WORK/setup" --silent "--dir=$WORK/dest/Программа"; then
  diff -r "$(expected_tree)" "$WORK/dest/Программа" >/dev/null && ok "Cyrillic destination" ||
    fail "Cyrillic destination tree differs"
fi

# --- flags set to "n": no shortcut, no program started ------------------------------------------
rm -f "$RECORD" "$HOME/Desktop/tool.desktop"
make_script "$WORK/dest/noflags" "$START_PATH" "$WORK/n.tmp"
sed -e 's/^y|bin/n|bin/' -e 's/^y|\\/n|\\/' "$WORK/n.tmp" >"$PRODUCT/n.ini"
"$MKINSTALL" build -o "$WORK/setup_n" "$PRODUCT/n.ini"
if run_expect 0 "" "$WORK/setup_n" --silent; then
  check "no shortcut when the flag is n" '[[ -z $(ls -A "$HOME/Desktop") ]]'
  check "no program started when the flag is n" '[[ ! -e $RECORD ]]'
fi

# --- an unrecognised line after a block repeats that block's action, as pressing Next would -------
cat >"$WORK/starter/count.sh" <<SH
#!/bin/sh
echo run >>"$WORK/count"
SH
chmod +x "$WORK/starter/count.sh"
crlf "$WORK/repeat.ini" "<start>" "!start" "y|$(printf '%s' "$WORK/starter/count.sh" | tr / '\\')" \
  "<end>" "junk line" "<stat>" ""
"$MKINSTALL" build -o "$WORK/setup_repeat" "$WORK/repeat.ini"
run_expect 0 "" "$WORK/setup_repeat" --silent &&
  check "two unrecognised lines repeat the start block twice" '[[ $(wc -l <"$WORK/count") == 3 ]]'

# --- a script with no block at all finishes at once ---------------------------------------------
crlf "$WORK/empty.ini" "# nothing here" ""
"$MKINSTALL" build -o "$WORK/setup_empty" "$WORK/empty.ini"
run_expect 0 "" "$WORK/setup_empty" --silent && ok "script without blocks"


# --- failures the installation goes on after: one warning line each, exit 0 ----------------------
# No desktop folder: the shortcut cannot be written, and the start block still runs. The warning
# names the shortcut in the host's form, the desktop folder and the name joined to it alike.
rm -f "$RECORD"
rm -rf "$HOME/Desktop"
if run_expect 0 "warning: Не удалось создать ярлык $HOME/Desktop/tool.desktop: " \
  "$WORK/setup" --silent "--dir=$WORK/dest/nodesk"; then
  [[ $(grep -c . "$WORK/stderr") == 1 ]] || fail "more than the warning: $(cat "$WORK/stderr")"
  [[ -f $RECORD ]] && ok "a shortcut that cannot be written is a warning; the start block ran" ||
    fail "the start block did not run after the shortcut warning"
  diff -r "$(expected_tree)" "$WORK/dest/nodesk" >/dev/null || fail "nodesk tree differs"
fi
mkdir -p "$HOME/Desktop"

# A start program that cannot be started is named in one warning line, in the host's form though
# the script spells it with "\"; the next block still runs.
crlf "$WORK/nostart.ini" "<start>" "!start" "y|$(printf '%s' "$WORK/starter/missing.sh" | tr / '\\')" "<end>" \
  "<start>" "!start" "y|$(printf '%s' "$WORK/starter/count.sh" | tr / '\\')" "<end>" ""
rm -f "$WORK/count"
"$MKINSTALL" build -o "$WORK/setup_nostart" "$WORK/nostart.ini"
if run_expect 0 "install: warning: Не удалось запустить программу $WORK/starter/missing.sh: " \
  "$WORK/setup_nostart" --silent; then
  [[ $(grep -c . "$WORK/stderr") == 1 ]] || fail "more than one line: $(cat "$WORK/stderr")"
  [[ $(wc -l <"$WORK/count") == 1 ]] && ok "a start program that cannot start is a warning" ||
    fail "the following start block did not run"
fi

# --- a file line of blanks installs nothing and stops nothing ----------------------------------
mkdir -p "$WORK/blanks/src"
echo one >"$WORK/blanks/src/one.txt"
echo two >"$WORK/blanks/src/two.txt"
crlf "$WORK/blanks/b.ini" "<cf>" "!src" "src\\" "!dst" "$WORK/dest/blanks" "!files" "one.txt" \
  "   " "two.txt" "<end>" ""
(cd "$WORK/blanks" && "$MKINSTALL" build -o "$WORK/setup_blanks" b.ini) >/dev/null
if (cd "$WORK/blanks" && run_expect 0 "" "$WORK/setup_blanks" --silent); then
  [[ $(ls "$WORK/dest/blanks" | tr '\n' ' ') == "one.txt two.txt " ]] &&
    ok "a file line of blanks is passed over" || fail "blanks: $(ls -A "$WORK/dest/blanks")"
  [[ ! -s $WORK/stderr ]] || fail "blanks said: $(cat "$WORK/stderr")"
fi

# --- an installer that cannot read its own file says so, not that it is damaged ----------------
# Execute-only for a user other than root: the kernel runs it, but it cannot open its own file.
if [[ $(id -u) == 0 ]] && id nobody >/dev/null 2>&1; then
  mkdir -p "$WORK/pub" && chmod 711 "$WORK" && chmod 755 "$WORK/pub"
  cp "$WORK/setup" "$WORK/pub/setup" && chmod 711 "$WORK/pub/setup"
  if (cd / && run_expect 1 "install: Не удалось прочитать файл установки: Permission denied" \
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$WORK/pub/setup" --silent); then
    grep -qF "повреждён" "$WORK/stderr" && fail "unreadable called damaged: $(cat "$WORK/stderr")" ||
      ok "an installer that cannot read itself says so"
  fi
  chmod 700 "$WORK"
else
  skip "an installer that cannot read itself: needs root and a user nobody"
fi

finish
