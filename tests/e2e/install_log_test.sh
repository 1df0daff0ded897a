#!/usr/bin/env bash
# The install log (--log=FILE, /LOG=FILE): one time-stamped UTF-8 line per action of a silent
# install, appended run after run; the error that ends an install and each warning are in it; a
# log that cannot be opened stops the installer before it installs anything.
source "$(dirname "$0")/install_common.sh"

P=$WORK/p
mkdir -p "$P/data" "$WORK/logs"
printf 'alpha\n' >"$P/data/a.txt"
seeded_bytes 30000 7 >"$P/data/b.bin"
printf '#!/bin/sh\nexit 3\n' >"$P/data/run.sh"
chmod 755 "$P/data/run.sh"
crlf "$P/s.ini" "<cf>" "!src" "data" "!dst" "c:\\unused" "!files" "a.txt | R:A" \
  "b.bin | \\Sub\\ | R:B | lzw" "run.sh | R:RUN" "!ico" "y|a.txt" "<end>" \
  "<start>" "!start" "y|$WORK/dst/run.sh" "<end>" "<start>" "!start" "y|missing.sh" "<end>"
"$MKINSTALL" build -o "$P/setup" "$P/s.ini"
LOG=$WORK/logs/install.log

# stamped FILE: the log's lines without their time stamps; fails on a line without one.
stamped() {
  local line
  while IFS= read -r line; do
    [[ $line =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}\ [0-9]{2}:[0-9]{2}:[0-9]{2}\ (.*)$ ]] ||
      { echo "UNSTAMPED: $line"; continue; }
    echo "${BASH_REMATCH[1]}"
  done <"$1"
}

cd "$WORK"
run_expect 0 "warning: " "$P/setup" --silent --dir="$WORK/dst" --log="$LOG"
# Files are logged as written once in place, which on Linux is a batch at a time: here all three
# at the end of the copy, after the folders made for them.
cat >"$WORK/want" <<EOF
started: $P/setup --silent --dir=$WORK/dst --log=$LOG (in $WORK)
folder made: $WORK/dst
folder made: $WORK/dst/sub
file written: $WORK/dst/a.txt (6 bytes)
file written: $WORK/dst/sub/b.bin (30000 bytes)
file written: $WORK/dst/run.sh (17 bytes)
shortcut written: $HOME/Desktop/a.desktop -> $WORK/dst/a.txt
starting program: $WORK/dst/run.sh
program ended with exit code 3: $WORK/dst/run.sh
starting program: missing.sh
program not run: missing.sh: No such file or directory
warning: Не удалось запустить программу missing.sh: No such file or directory
finished: exit status 0
EOF
check "the log of a silent install: one line per action" 'diff "$WORK/want" <(stamped "$LOG")'
check "the log is UTF-8" 'iconv -f UTF-8 -t UTF-8 "$LOG" >/dev/null'

# A second run, spelled /LOG=, appends: the first run's lines stay, the folders exist already.
run_expect 0 "" "$P/setup" /S "/D=$WORK/dst" "/LOG=$LOG"
check "a second run appends to the log" \
  'diff "$WORK/want" <(stamped "$LOG" | head -n "$(wc -l <"$WORK/want")")' \
  '[[ $(stamped "$LOG" | sed -n "$(($(wc -l <"$WORK/want") + 1)),\$p" | grep -c "^folder made: ") == 0 ]]' \
  '[[ $(stamped "$LOG" | grep -c "^finished: exit status 0$") == 2 ]]'

# Host names outside CP1251 are logged as the host has them.
NAMED=$WORK/dst-josé-日本
run_expect 0 "" "$P/setup" --silent --dir="$NAMED" --log="$WORK/logs/named.log"
check "a folder named outside CP1251 is logged by its name" \
  'stamped "$WORK/logs/named.log" | grep -qxF "folder made: $NAMED"' \
  'stamped "$WORK/logs/named.log" | grep -qxF "file written: $NAMED/sub/b.bin (30000 bytes)"'

# A failing install: the error that ends it is logged before its exit status.
crlf "$P/f.ini" "<cf>" "!dst" "$WORK/fdst" "!files" "a.txt | R:A" "gone.txt" "<end>"
cp "$P/data/a.txt" "$P/a.txt"
"$MKINSTALL" build -o "$P/fsetup" "$P/f.ini"
run_expect 1 "gone.txt" "$P/fsetup" --silent --log="$WORK/logs/failed.log"
check "a failed install logs its error" \
  '[[ $(stamped "$WORK/logs/failed.log" | tail -n 3 | head -n 1) == "file written: $WORK/fdst/a.txt (6 bytes)" ]]' \
  '[[ $(stamped "$WORK/logs/failed.log" | tail -n 2 | head -n 1) == "error: Не удалось прочитать файл gone.txt: No such file or directory" ]]' \
  '[[ $(stamped "$WORK/logs/failed.log" | tail -n 1) == "finished: exit status 1" ]]'

# A damaged installer: both lines of its message are logged.
cp "$P/setup" "$P/cut" && truncate -s -10 "$P/cut"
run_expect 1 "" "$P/cut" --silent --log="$WORK/logs/cut.log"
check "a damaged installer's messages are logged" \
  'stamped "$WORK/logs/cut.log" | grep -qx "error: Файл установки повреждён. Загрузите его заново."' \
  'stamped "$WORK/logs/cut.log" | grep -qx "error: bytes after the executable image but no package trailer"'

# A log that cannot be opened: exit 2 before anything is installed.
run_expect 2 "install: cannot open the log $WORK/nowhere/x.log: No such file or directory" \
  "$P/setup" --silent --dir="$WORK/never" --log="$WORK/nowhere/x.log"
check "nothing installed without the log" '[[ ! -e $WORK/never ]]'
# A log that opens but cannot be written to: the install goes on, and a warning says so.
run_expect 0 "install: warning: cannot write the log /dev/full: No space left on device" \
  "$P/setup" --silent --dir="$WORK/full" --log=/dev/full &&
  check "installed though the log could not be written" 'cmp "$WORK/full/a.txt" "$P/data/a.txt"'
for args in "--log=$LOG" "--silent --log=" "--silent --log" "--silent --log=a /LOG=b"; do
  # shellcheck disable=SC2086
  run_expect 2 "usage: install" "$P/setup" $args && ok "install $args: usage, exit 2"
done

finish
