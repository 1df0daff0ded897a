#!/usr/bin/env bash
# mkinstall script: a generated tree → script → build → silent install gives the same tree byte for
# byte; the script's form (CP1251, CR LF, lzw only where it pays, stable bytes, -o's !src); the
# shortcut and start blocks; and a table of names and kinds that are refused with nothing written.
source "$(dirname "$0")/install_common.sh"

cd "$WORK"
A=app
mkdir -p "$A/bin" "$A/data/deep/er" "$A/docs/empty/inner" "$A/Кириллица"
printf 'alpha\n' >"$A/readme.txt"
: >"$A/data/empty.dat"
: >"$A/data/deep/er/also-empty"
printf 'x\n' >"$A/#x"
printf 'y\n' >"$A/!y"
printf 'данные\n' >"$A/Кириллица/Файл данных.txt"
seq 1 50000 >"$A/data/packable.txt"
seeded_bytes 200000 7 >"$A/bin/noise.bin"
printf '#!/bin/sh\necho hi\n' >"$A/bin/run.sh"
chmod 755 "$A/bin/run.sh"
ln -s ../readme.txt "$A/bin/readme-link"
# The tree as it installs: the link as the file it names, folders lower-cased, no empty folders.
mkdir expected
cp -rL "$A/." expected/
rm -r expected/docs
mv expected/Кириллица expected/кириллица

# Without --lower-folders the capital folder is refused; with it, a note names it.
run_expect 1 "app/Кириллица: would install as \"кириллица\"" "$MKINSTALL" script "$A" &&
  check "capital folder refused, nothing on stdout" '[[ ! -s $WORK/stdout ]]'
if run_expect 0 "mkinstall: note: app/Кириллица installs as кириллица" \
  "$MKINSTALL" script --lower-folders "$A"; then
  cp "$WORK/stdout" app.rules
  check "empty folder noted once, at its top" 'grep -qF "note: app/docs is an empty folder, left out" "$WORK/stderr"' \
    '[[ $(grep -c "empty folder" "$WORK/stderr") == 1 ]]'
fi
check "every line ends with CR LF, the last too" \
  '[[ $(tr -cd "\n" <app.rules | wc -c) == $(grep -c $'"'"'\r$'"'"' app.rules) ]]' \
  '[[ $(tail -c 2 app.rules | od -An -tx1 | tr -d " ") == 0d0a ]]'
check "CP1251: the Cyrillic name as its bytes" \
  'iconv -f CP1251 -t UTF-8 app.rules | grep -qF "Кириллица\\Файл данных.txt | \\кириллица\\ | R:ILLITSA_FAYL_DANNYKH_TXT"'
check "lzw on the packable file only" \
  'grep -qF "data\\packable.txt | \\data\\ | R:DATA_PACKABLE_TXT | lzw" app.rules' \
  'grep -F "noise.bin" app.rules | grep -qv lzw' \
  'grep -F "empty.dat" app.rules | grep -qv lzw'
check "first fields that would be a comment or a key begin with .\\" \
  'grep -qF ".\\#x | R:X" app.rules' 'grep -qF ".\\!y | R:Y" app.rules'
# Depth first; in each folder its files by the bytes of their names, then its sub-folders.
printf '%s\n' '.\!y' '.\#x' 'readme.txt' 'bin\noise.bin' 'bin\readme-link' 'bin\run.sh' \
  'data\empty.dat' 'data\packable.txt' 'data\deep\er\also-empty' 'Кириллица\Файл данных.txt' \
  >order.want
check "files in order" \
  'iconv -f CP1251 -t UTF-8 app.rules | sed -n "/^!files/,/^</p" | sed "1d;\$d" | cut -d"|" -f1 | sed "s/ *$//" | diff order.want -'
check "the same bytes on a second run" '"$MKINSTALL" script --lower-folders "$A" 2>/dev/null | cmp -s - app.rules'

# build → install → the same tree, executable bits kept.
if run_expect 0 "" "$MKINSTALL" build --quiet -o setup app.rules; then
  check "installs the same tree" './setup --silent --dir="$WORK/D"' 'diff -r expected "$WORK/D"'
  check "executable bit kept" '[[ -x $WORK/D/bin/run.sh && ! -x $WORK/D/readme.txt ]]'
fi

# Files with the same bytes and permission bits share one entry: copies, links to files inside the
# folder and outside it; a different mode, or bytes that differ in the last of 2 MB (past the first
# piece a comparison reads), keep their own. The installed tree is the same as the folder's, modes
# too, and check --strict has no word on the shared entries.
mkdir -p S/sub outside
printf 'same\n' >S/a.txt
cp S/a.txt S/sub/copy.txt
ln -s ../a.txt S/sub/link.txt
printf 'from outside\n' >outside/o.txt
ln -s ../outside/o.txt S/o1.txt
ln -s "$WORK/outside/o.txt" S/sub/o2.txt
printf '#!/bin/sh\n' >S/x.sh && cp S/x.sh S/y.sh && chmod 755 S/x.sh && chmod 644 S/y.sh
seeded_bytes 2200000 3 >S/big1 && cp S/big1 S/sub/big2 && cp S/big1 S/sub/big3
printf '\1' | dd of=S/sub/big3 bs=1 seek=2199999 conv=notrunc status=none
if run_expect 0 "" "$MKINSTALL" script -o shared.rules S; then
  check "shared entries: each copy or link names the first file's entry" \
    'grep -qF "sub\\copy.txt | \\sub\\ | R:A_TXT" shared.rules' \
    'grep -qF "sub\\link.txt | \\sub\\ | R:A_TXT" shared.rules' \
    'grep -qF "sub\\o2.txt | \\sub\\ | R:O1_TXT" shared.rules' \
    'grep -qF "sub\\big2 | \\sub\\ | R:BIG1" shared.rules' \
    'grep -qF "sub\\big3 | \\sub\\ | R:SUB_BIG3" shared.rules' \
    'grep -qF "y.sh | R:Y_SH" shared.rules'
  run_expect 0 "" "$MKINSTALL" check --strict shared.rules &&
    check "shared entries: check --strict has no warning" '[[ ! -s $WORK/stderr ]]'
  if run_expect 0 "" "$MKINSTALL" build --strict --quiet -o shared shared.rules; then
    # RULES, a.txt, o1.txt, x.sh, y.sh, big1, big3
    check "shared entries: one entry per distinct file" '[[ $("$MKINSTALL" list shared | wc -l) == 7 ]]'
    mkdir shared_expected && cp -rL S/. shared_expected/
    check "shared entries: the same tree installed, modes too" \
      './shared --silent --dir="$WORK/SD"' 'diff -r shared_expected "$WORK/SD"' \
      'diff <(cd shared_expected && find . -printf "%m %p\n" | sort) <(cd "$WORK/SD" && find . -printf "%m %p\n" | sort)'
  fi
fi

# -o: the same script but !src, which is taken from the script's folder.
mkdir -p out/deeper
if run_expect 0 "" "$MKINSTALL" script --lower-folders -o out/deeper/s.rules "$A"; then
  check "-o: !src relative to the script's folder, the rest the same" \
    'diff <(sed "s/^\\.\\.\\\\\\.\\.\\\\app\\\\\r$/app\\\\\r/" out/deeper/s.rules) app.rules' \
    'grep -qxF $'"'"'..\\..\\app\\\r'"'"' out/deeper/s.rules' \
    '[[ $(stat -c %a out/deeper/s.rules) == 644 ]]'
  (cd / && "$MKINSTALL" build --quiet -o "$WORK/out/setup" "$WORK/out/deeper/s.rules") &&
    check "-o: builds from another folder" './out/setup --silent --dir="$WORK/D2"' \
      'diff -r expected "$WORK/D2"' || fail "build of the -o script"
fi
check "no temporary left beside -o's output" '[[ -z $(ls -A out/deeper | grep -v "^s.rules$") ]]'

# --shortcut and --start: the blocks as check reads them.
if run_expect 0 "" "$MKINSTALL" script --lower-folders --dst /opt/app --shortcut 'bin\run.sh' \
  --start bin/run.sh -o blocks.rules "$A"; then
  run_expect 0 "" "$MKINSTALL" check blocks.rules
  check "shortcut and start blocks" 'grep -qxF "ico	y	bin\\run.sh" "$WORK/stdout"' \
    'grep -qxF "start	y	/opt/app\\bin\\run.sh" "$WORK/stdout"' \
    'grep -qxF "dst	/opt/app\\" "$WORK/stdout"' 'grep -qF "block <start>" "$WORK/stdout"'
fi
# --name: the program's name in !dst and in both screens' texts, whatever the folder is called.
if run_expect 0 "" "$MKINSTALL" script --lower-folders --name "Моя программа" --start bin/run.sh \
  -o named.rules "$A"; then
  run_expect 0 "" "$MKINSTALL" check named.rules
  check "--name: !dst and both texts" \
    'grep -qxF "dst	c:\\Program Files\\Моя программа\\" "$WORK/stdout"' \
    'grep -qF "info	Установка программы \"Моя программа\"." "$WORK/stdout"' \
    'grep -qxF "info	Файлы программы \"Моя программа\" скопированы.\nТеперь программу можно запустить." "$WORK/stdout"' \
    'grep -qxF "start	y	c:\Program Files\Моя программа\bin\run.sh" "$WORK/stdout"' \
    '! grep -qF "\"app\"" "$WORK/stdout"' '! grep -qF "Files\\app" "$WORK/stdout"'
fi
run_expect 1 '--name "日本" has characters that code page 1251 cannot hold' "$MKINSTALL" script \
  --lower-folders --name 日本 "$A" && check "--name CP1251 cannot hold: refused" '[[ ! -s $WORK/stdout ]]'
run_expect 2 "usage" "$MKINSTALL" script --name "" "$A" && ok "--name empty: a bad command line"
run_expect 1 "--info line \"#2 ok? no\"" "$MKINSTALL" script --lower-folders \
  --info $'Первая\n\n#2 ok? no' -o x.rules "$A" && check "refused --info leaves no file" '[[ ! -e x.rules ]]'
run_expect 2 "--start nope: no such file below the folder" "$MKINSTALL" script --lower-folders \
  --start nope "$A" && check "--start naming no file: nothing on stdout" '[[ ! -s $WORK/stdout ]]'

# Refusals: each a tiny tree; exit 1, the name and reason on stderr, nothing on stdout or -o.
refuse() {
  local what=$1 make=$2 text=$3
  shift 3
  rm -rf r && mkdir r && printf 'fine\n' >r/fine.txt
  (cd r && eval "$make")
  if run_expect 1 "$text" "$MKINSTALL" script "$@" r; then
    run_expect 1 "$text" "$MKINSTALL" script -o r.rules "$@" r
    check "refused: $what" '[[ ! -s $WORK/stdout && ! -e r.rules ]]'
  fi
}
refuse "|" ': >"a|b"' "r/a|b: has a \"|\""
refuse "leading blank" ': >" lead"' "r/ lead: begins or ends with a blank"
refuse "trailing blank" ': >"trail "' "r/trail : begins or ends with a blank"
refuse "outside CP1251" ': >"日本.txt"' "r/日本.txt: has characters that code page 1251 cannot hold"
refuse "control character" ': >"$(printf "a\tb")"' "r/a	b: has a control character"
refuse "backslash" ': >"a\\b"' "r/a\\b: has a \"\\\", which the script reads as a folder separator"
refuse "colon" ': >c:d' "r/c:d: has a \":\""
refuse "capital folder" 'mkdir Data && : >Data/x' "r/Data: would install as \"data\""
refuse "folders that meet once lower-cased" 'mkdir Data data && : >Data/x && : >data/x' \
  "r/data/x: installs to the same file as Data/x" --lower-folders
refuse "link to a folder" 'mkdir sub && : >sub/x && ln -s sub loop' "r/loop: a link to a folder"
refuse "fifo" 'mkfifo pipe' "r/pipe: neither a file nor a folder"
refuse "every problem listed" ': >"a|b" && : >" c"' "r/ c: begins or ends with a blank"
[[ $(grep -c "^mkinstall: r/" "$WORK/stderr") == 2 ]] && ok "two problems, two lines" ||
  fail "not one line per problem: $(cat "$WORK/stderr")"

# FOLDER itself: a "\" would be a separator in !src; a leading "c:" would be read as the root.
mkdir -p 'x\y' c:d && : >'x\y/f' && : >c:d/f
run_expect 1 'mkinstall: x\y: has a "\"' "$MKINSTALL" script 'x\y' &&
  check "folder with a backslash refused" '[[ ! -s $WORK/stdout ]]'
run_expect 1 "begins like a drive letter" "$MKINSTALL" script --dst /opt/x c:d &&
  run_expect 0 "" "$MKINSTALL" script --dst /opt/x ./c:d &&
  check "./c:d is taken" 'grep -qxF $'"'"'.\\c:d\\\r'"'"' "$WORK/stdout"'

# --lower-folders installs a capital folder lower-cased.
rm -rf r && mkdir -p r/Data && printf 'x\n' >r/Data/x
if run_expect 0 "mkinstall: note: r/Data installs as data" "$MKINSTALL" script --lower-folders -o r.rules r &&
  run_expect 0 "" "$MKINSTALL" build --quiet -o rsetup r.rules; then
  check "--lower-folders installs lower-case" './rsetup --silent --dir="$WORK/D3"' \
    'cmp r/Data/x "$WORK/D3/data/x"'
fi
# An empty folder: a note, exit 0.
rm -rf r && mkdir -p r/empty && printf 'x\n' >r/x
run_expect 0 "mkinstall: note: r/empty is an empty folder, left out" "$MKINSTALL" script r &&
  check "empty folder: the script still written" 'grep -qF "x | R:X" "$WORK/stdout"'

# A write error on stdout is a failure, not a success.
if [[ -w /dev/full ]]; then
  code=0
  "$MKINSTALL" script r >/dev/full 2>"$WORK/stderr" || code=$?
  check "full stdout: exit 1" '[[ $code == 1 ]]' 'grep -qF "standard output" "$WORK/stderr"'
fi
finish
