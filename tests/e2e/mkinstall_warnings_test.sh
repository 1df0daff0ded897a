#!/usr/bin/env bash
# mkinstall's warnings about scripts: each one shown by check and by build as
# SCRIPT:LINE: warning: TEXT, the exit statuses with and without --strict, what build writes with a
# warning, and an installer checked where it lies.
source "$(dirname "$0")/install_common.sh"

cd "$WORK"
mkdir sub
printf 'plain text\n' >plain.txt
cp plain.txt sub/copy.txt
packed plain.txt packed.lzw

# One script per warning: NAME, the line warned about, a piece of the text, then the script lines.
# Every one builds without --strict, and neither builds nor checks with it.
warns() {
  local name=$1 line=$2 text=$3
  shift 3
  crlf "$name.ini" "$@"
  warned "$name" "$line" "$text"
}
# warned NAME LINE TEXT: the same for the script NAME.ini as it lies.
warned() {
  local name=$1 line=$2 text=$3
  local want="$name.ini:$line: warning: "
  if run_expect 0 "$want" "$MKINSTALL" check "$name.ini"; then
    check "check $name: $text" 'grep -qF -- "$want" "$WORK/stderr"' \
      'grep -F -- "$want" "$WORK/stderr" | grep -qF -- "$text"' \
      'grep -q "^end$" "$WORK/stdout"'
  fi
  run_expect 1 "$want" "$MKINSTALL" check --strict "$name.ini" && ok "check --strict $name: exit 1"
  if run_expect 0 "$want" "$MKINSTALL" build -o "$name.out" "$name.ini"; then
    check "build $name: the warning, then the summary, and an installer" \
      'grep -F -- "$want" "$WORK/stderr" | grep -qF -- "$text"' \
      '[[ $(tail -n 1 "$WORK/stderr") == "mkinstall: $name.out: "* ]]' '[[ -x $name.out ]]'
  fi
  run_expect 1 "$want" "$MKINSTALL" build --strict -o "$name.strict" "$name.ini" &&
    check "build --strict $name: nothing written" '[[ ! -e $name.strict ]]' \
      'grep -qF -- "and --strict: no installer written" "$WORK/stderr"' \
      '[[ -z $(ls -A | grep "^\.mkinstall") ]]'
}

warns lzw 5 "./plain.txt is marked lzw without R:" \
  "<cf>" "!dst" "dst" "!files" "plain.txt | lzw" "<end>"
warns missing 5 "no file ./gone.txt: a file line without R: is read from disk" \
  "<cf>" "!dst" "dst" "!files" "gone.txt" "<end>"
warns lower 5 "r:plain: entry names are stored and looked up in upper case" \
  "<cf>" "!dst" "dst" "!files" "plain.txt | r:plain" "<end>"
warns unnamed 5 "R: without a name" \
  "<cf>" "!dst" "dst" "!files" "plain.txt | R:" "<end>"
warns shortcut 7 "no file line so far installs the shortcut file app.exe" \
  "<cf>" "!dst" "dst" "!files" "plain.txt | R:P" "!ico" "y|app.exe" "<end>"
warns shortcut_case 7 "the shortcut file Plain.txt differs only in case" \
  "<cf>" "!dst" "dst" "!files" "plain.txt | R:P" "!ico" "y|Plain.txt" "<end>"
warns start 9 "the start program dst\\app is no file that a copy block before it installs" \
  "<cf>" "!dst" "dst" "!files" "plain.txt | R:P" "<end>" "<start>" "!start" "y|dst\\app" "<end>"
warns repeat 7 "\"<edn>\" is no block line: Next repeats the <cf> block above" \
  "<cf>" "!dst" "dst" "!files" "plain.txt | R:P" "<end>" "<edn>"
warns first 2 "\"<CF>\" is no block line, and no block comes before it" \
  "# capitals" "<CF>" "!dst" "dst" "!files" "plain.txt | R:P" "<end>"
# The script's bytes: LF line ends (the whole script is one line to the installer), UTF-8 text,
# and a script in which the installer finds no block.
printf '<cf>\n!dst\ndst\n!files\nplain.txt | R:P\n<end>\n' >unix.ini
warned unix 1 "this line holds 6 line ends of LF alone, but the installer ends a line only at CR LF"
run_expect 1 "nothing to install" ./unix.out --silent --dir="$WORK/unix_dst" &&
  check "LF line ends: the installer built without --strict installs nothing" '[[ ! -e unix_dst ]]'
printf '%s\r\n' "<cf>" "!info" "Установка программы" "!dst" "dst" "!files" "plain.txt | R:P" \
  "<end>" >utf8.ini
warned utf8 3 'the script is saved as UTF-8 (this line reads "Установка программы"), but the installer reads it in code page 1251, as "РЈСЃС‚Р°РЅРѕРІРєР° РїСЂРѕРіСЂР°РјРјС‹"; save the script in code page 1251'
crlf empty.ini "# nothing but comments" "" "#<cf>"
warned empty 1 "the installer finds no block in this script that it can reach, so it installs nothing"

# One entry for two lines: no word when the two files hold the same bytes (a file and its copy,
# packed once); a warning when they differ, even only in the last of 2 MB, and build refuses them.
crlf shared.ini "<cf>" "!dst" "dst" "!files" "plain.txt | R:P" "sub\\copy.txt | \\sub\\ | R:P" "<end>"
run_expect 0 "" "$MKINSTALL" build --strict --quiet -o shared.out shared.ini &&
  check "one entry for two files with the same bytes: no warning, both installed" \
    '[[ ! -s $WORK/stderr ]]' './shared.out --silent --dir="$WORK/shared_dst"' \
    'cmp plain.txt "$WORK/shared_dst/plain.txt"' 'cmp plain.txt "$WORK/shared_dst/sub/copy.txt"'
seeded_bytes 2200000 5 >big1 && cp big1 sub/big2
printf '\1' | dd of=sub/big2 bs=1 seek=2199999 conv=notrunc status=none
crlf twice.ini "<cf>" "!dst" "dst" "!files" "big1 | R:P" "sub\\big2 | \\sub\\ | R:P" "<end>"
run_expect 0 "twice.ini:6: warning: R:P names ./sub/big2 here and ./big1 on line 5, which differ" \
  "$MKINSTALL" check twice.ini && ok "one entry for two files that differ: a warning"
run_expect 1 "mkinstall: entry P named twice with different content: ./big1 and ./sub/big2" \
  "$MKINSTALL" build -o twice.out twice.ini &&
  check "one entry for two files that differ: build refuses them" '[[ ! -e twice.out ]]'

# A colon in a file name: a warning (Windows would read it otherwise), and on Linux the file is
# installed under its own name, with no folder made for the part before the colon.
printf 'at half past ten\n' >"notes 10:30.txt"
warns colon 5 'the installed name "\d\notes 10:30.txt" has a ":", which the two hosts read differently' \
  "<cf>" "!dst" "dst" "!files" "notes 10:30.txt | \\d\\ | R:N" "<end>"
check "a colon in a name: the file installed as named, no extra folder" \
  './colon.out --silent --dir="$WORK/colon_dst"' 'cmp "notes 10:30.txt" "$WORK/colon_dst/d/notes 10:30.txt"' \
  '[[ $(ls -A "$WORK/colon_dst/d") == "notes 10:30.txt" ]]'

# The installer built with a warning works: here it installs entry PLAIN, which build stored.
check "an installer built with a warning installs" './lower.out --silent --dir="$WORK/lower_dst"' \
  'cmp "$WORK/lower_dst/plain.txt" plain.txt'
# --quiet drops the summary, not the warnings.
run_expect 0 "lower.ini:5: warning: r:plain" "$MKINSTALL" build --quiet -o lower.quiet lower.ini &&
  check "--quiet keeps the warnings" '[[ $(wc -l <"$WORK/stderr") == 1 ]]'

# A clean script: a packed file from disk, a shortcut and a start program installed in a
# sub-folder. No word on stderr from check (with --strict too) or a quiet build.
crlf clean.ini "<cf>" "!dst" "dst" "!files" "plain.txt | \\bin\\ | R:P" "packed.lzw | lzw" \
  "!ico" "y|bin\\plain.txt" "<end>" "<start>" "!start" "n|dst\\bin\\plain.txt" "<end>"
for args in "check clean.ini" "check --strict clean.ini" "build --quiet --strict -o clean clean.ini"; do
  # shellcheck disable=SC2086
  run_expect 0 "" "$MKINSTALL" $args &&
    check "$args: nothing on stderr" '[[ ! -s $WORK/stderr ]]'
done

# Checking an installer: an entry its package lacks, and files from disk looked for beside it.
crlf two.ini "<cf>" "!dst" "dst" "!files" "plain.txt | R:A" "sub\\copy.txt | R:B" \
  "plain.txt | \\disk\\" "<end>"
if run_expect 0 "" "$MKINSTALL" build --quiet -o two two.ini; then
  check "the built installer gives no warning" '"$MKINSTALL" check two 2>&1 >/dev/null | cmp -s - /dev/null'
  $PKGTOOL drop two B dropped
  run_expect 0 "dropped:6: warning: the package has no entry B" "$MKINSTALL" check dropped &&
    ok "check of an installer that lacks an entry"
  run_expect 1 "dropped:6: warning:" "$MKINSTALL" check --strict dropped &&
    ok "check --strict of an installer that lacks an entry: exit 1"
  mkdir elsewhere && cp two elsewhere/
  run_expect 0 "elsewhere/two:7: warning: no file elsewhere/plain.txt" "$MKINSTALL" check \
    elsewhere/two && ok "check of an installer: files from disk looked for beside it"
fi

# Bad command lines stay bad.
run_expect 2 "usage" "$MKINSTALL" check --strict && ok "check --strict without a script"
run_expect 2 "usage" "$MKINSTALL" check --strict --strict clean.ini && ok "check --strict twice"

finish
