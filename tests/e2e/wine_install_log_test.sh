#!/usr/bin/env bash
# The install log of a Windows installer under Wine: setup.exe /S /LOG=FILE appends one UTF-8 line
# per action with Windows paths (no long-path prefix), and a failing install logs its error.
source "$(dirname "$0")/install_common.sh"
source "$(dirname "$0")/wine_common.sh"
wine_test_start

P=$WORK/p
mkdir -p "$P/data"
printf 'alpha\n' >"$P/data/a.txt"
seeded_bytes 20000 11 >"$P/data/b.bin"
crlf "$P/s.ini" "<cf>" "!src" "data" "!dst" "c:\\unused" "!files" "a.txt | R:A" \
  "b.bin | \\Sub\\ | R:B | lzw" "!ico" "y|a.txt" "<end>" "<start>" "!start" "y|missing.exe" "<end>"
"$MKINSTALL" build --target windows -o "$P/setup.exe" "$P/s.ini"
LOG=$WORK/install.log

stamped() {  # the log's lines without their time stamps
  sed -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} //' "$1"
}

rm -rf "$WINE_C/logtest"
for run in 1 2; do
  (cd "$P" && wine_run setup.exe /S '/D=C:\logtest' "/LOG=$(win_path "$LOG")") \
    >/dev/null 2>"$WORK/stderr" || fail "run $run exited $?: $(cat "$WORK/stderr")"
done
DESKTOP=$(stamped "$LOG" | sed -n 's/^shortcut written: \(.*\)\\a\.lnk -> .*/\1/p' | head -n 1)
# The system's reason for the missing program, in Wine's words.
REASON=$(stamped "$LOG" | sed -n 's/^program not run: missing\.exe: //p' | head -n 1)
{
  for run in 1 2; do
    echo "started: \"$(win_path "$P/setup.exe")\" /S /D=C:\\logtest /LOG=$(win_path "$LOG") (in $(win_path "$P"))"
    if [[ $run == 1 ]]; then echo 'folder made: C:\logtest'; fi
    if [[ $run == 1 ]]; then echo 'folder made: C:\logtest\sub'; fi
    echo 'going in place: 2 files below C:\logtest\'
    echo 'file written: C:\logtest\a.txt (6 bytes)'
    echo 'file written: C:\logtest\sub\b.bin (20000 bytes)'
    echo 'in place: 2 files'
    echo "shortcut written: $DESKTOP\\a.lnk -> C:\\logtest\\a.txt"
    echo 'starting program: missing.exe'
    echo "program not run: missing.exe: $REASON"
    echo "warning: Не удалось запустить программу missing.exe: $REASON"
    echo 'finished: exit status 0'
  done
} >"$WORK/want"
check "two runs with /LOG= append one line per action each" \
  '[[ -n $DESKTOP && -n $REASON ]]' 'diff "$WORK/want" <(stamped "$LOG")' \
  '[[ $(grep -cE "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} " "$LOG") == $(wc -l <"$LOG") ]]'

# A failing install: its error, then its exit status.
crlf "$P/f.ini" "<cf>" "!dst" "c:\\logfail" "!files" "gone.txt" "<end>"
cp "$P/data/a.txt" "$P/a.txt"
"$MKINSTALL" build --target windows -o "$P/fsetup.exe" "$P/f.ini"
code=0
(cd "$P" && wine_run fsetup.exe /S "/LOG=$(win_path "$WORK/failed.log")") >/dev/null 2>&1 || code=$?
check "a failed install logs its error" '[[ $code == 1 ]]' \
  '[[ $(stamped "$WORK/failed.log" | tail -n 2 | head -n 1) == "error: Не удалось прочитать файл gone.txt: "* ]]' \
  '[[ $(stamped "$WORK/failed.log" | tail -n 1) == "finished: exit status 1" ]]'

# A start program the script spells with "/" is named in the host's form, in the warning and in
# the log; control bytes of the command line are logged as \xHH, so no argument forges a line.
crlf "$P/w.ini" "<start>" "!start" "y|C:/nowhere//sub/missing.exe" "<end>"
"$MKINSTALL" build --target windows -o "$P/wsetup.exe" "$P/w.ini"
code=0
(cd "$P" && wine_run wsetup.exe /S $'/D=C:\\inj\n2099-01-01 00:00:00 finished: exit status 0\e[2J' \
  "/LOG=$(win_path "$WORK/w.log")") >/dev/null 2>"$WORK/stderr" || code=$?
check "a start program is named in the host's form" '[[ $code == 0 ]]' \
  'grep -qF "install: warning: Не удалось запустить программу C:\\nowhere\\sub\\missing.exe: " "$WORK/stderr"' \
  'stamped "$WORK/w.log" | grep -qF "warning: Не удалось запустить программу C:\\nowhere\\sub\\missing.exe: "' \
  'stamped "$WORK/w.log" | grep -qxF "starting program: C:\\nowhere\\sub\\missing.exe"'
check "control bytes of the command line are logged as \\xHH" \
  '[[ $(grep -cE "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} " "$WORK/w.log") == $(wc -l <"$WORK/w.log") ]]' \
  '[[ $(stamped "$WORK/w.log" | grep -c "^finished: ") == 1 ]]' \
  'stamped "$WORK/w.log" | head -n 1 | grep -qF "C:\\inj\\x0A2099-01-01 00:00:00 finished: exit status 0\\x1B[2J"'

# Nothing but a regular file is a log: a folder or a device is a usage error, exit 2, before
# anything is installed.
mkdir -p "$WORK/logdir"
rm -rf "$WINE_C/lognever"
for what in "a folder|$(win_path "$WORK/logdir")" "a device|NUL"; do
  IFS='|' read -r name path <<<"$what"
  code=0
  (cd "$P" && wine_run setup.exe /S '/D=C:\lognever' "/LOG=$path") >/dev/null 2>"$WORK/stderr" || code=$?
  check "$name as the log: refused before installing" '[[ $code == 2 ]]' \
    'grep -qF "install: cannot open the log $path: not a regular file" "$WORK/stderr"' \
    '[[ ! -e $WINE_C/lognever ]]'
done

finish
