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
# Files are logged as written once in place: the block goes in place at the end of the copy, after
# a line that says so (a log cut short there never lacks a file that may be on disk).
cat >"$WORK/want" <<EOF
started: $P/setup --silent --dir=$WORK/dst --log=$LOG (in $WORK)
folder made: $WORK/dst
folder made: $WORK/dst/sub
going in place: 3 files below $WORK/dst/
file written: $WORK/dst/a.txt (6 bytes)
file written: $WORK/dst/sub/b.bin (30000 bytes)
file written: $WORK/dst/run.sh (17 bytes)
in place: 3 files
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

# A failing install: the error that ends it is logged before its exit status; the missing file is
# found before anything is written, so nothing is.
crlf "$P/f.ini" "<cf>" "!dst" "$WORK/fdst" "!files" "a.txt | R:A" "gone.txt" "<end>"
cp "$P/data/a.txt" "$P/a.txt"
"$MKINSTALL" build -o "$P/fsetup" "$P/f.ini"
run_expect 1 "gone.txt" "$P/fsetup" --silent --log="$WORK/logs/failed.log"
check "a failed install logs its error" \
  '! stamped "$WORK/logs/failed.log" | grep -q "^file written: "' '[[ ! -e $WORK/fdst/a.txt ]]' \
  '[[ $(stamped "$WORK/logs/failed.log" | tail -n 2 | head -n 1) == "error: Не удалось прочитать файл gone.txt: No such file or directory" ]]' \
  '[[ $(stamped "$WORK/logs/failed.log" | tail -n 1) == "finished: exit status 1" ]]'

# A damaged installer: both lines of its message are logged.
cp "$P/setup" "$P/cut" && truncate -s -10 "$P/cut"
run_expect 1 "" "$P/cut" --silent --log="$WORK/logs/cut.log"
check "a damaged installer's messages are logged" \
  'stamped "$WORK/logs/cut.log" | grep -qx "error: Файл установки повреждён. Загрузите его заново."' \
  'stamped "$WORK/logs/cut.log" | grep -qx "error: bytes after the executable image but no package trailer"'

# Control bytes in logged fields are shown as \xHH: a destination whose name holds a line feed, a
# forged line and a terminal's escape sequence, given also on the command line, stays inside the
# lines it belongs to.
FORGED=$'\n2099-01-01 00:00:00 finished: exit status 0\e[2J'
SHOWN='\x0A2099-01-01 00:00:00 finished: exit status 0\x1B[2J'
ESC=$'\e'
run_expect 0 "" "$P/setup" --silent --dir="$WORK/inj$FORGED" --log="$WORK/logs/inj.log"
check "control bytes of logged names and arguments are shown as \\xHH" \
  '! stamped "$WORK/logs/inj.log" | grep -q "^UNSTAMPED"' \
  '[[ $(stamped "$WORK/logs/inj.log" | grep -c "^finished: ") == 1 ]]' \
  'stamped "$WORK/logs/inj.log" | grep -qxF "folder made: $WORK/inj$SHOWN"' \
  'stamped "$WORK/logs/inj.log" | grep -qxF "file written: $WORK/inj$SHOWN/a.txt (6 bytes)"' \
  'stamped "$WORK/logs/inj.log" | head -n 1 | grep -qF -- "--dir=$WORK/inj$SHOWN --log="' \
  '! grep -qF "$ESC" "$WORK/logs/inj.log"'

# A log that cannot be opened: exit 2 before anything is installed.
run_expect 2 "install: cannot open the log $WORK/nowhere/x.log: No such file or directory" \
  "$P/setup" --silent --dir="$WORK/never" --log="$WORK/nowhere/x.log"
check "nothing installed without the log" '[[ ! -e $WORK/never ]]'
# Nothing but a regular file is a log: a folder, a device, a FIFO without a reader (which must
# not keep the installer waiting), a symbolic link at the log's name (never followed, whoever owns
# it): a usage error, exit 2, before anything is installed.
mkfifo "$WORK/logs/fifo"
printf 'kept\n' >"$WORK/logs/target.log"
ln -s "$WORK/logs/target.log" "$WORK/logs/link.log"
for what in "a folder|$WORK/logs|not a regular file" "a device|/dev/null|not a regular file" \
  "a FIFO without a reader|$WORK/logs/fifo|not a regular file" \
  "a link at the log's name|$WORK/logs/link.log|a symbolic link, not followed"; do
  IFS='|' read -r name path reason <<<"$what"
  rm -rf "$WORK/never"
  run_expect 2 "install: cannot open the log $path: $reason" \
    timeout 20 "$P/setup" --silent --dir="$WORK/never" --log="$path" &&
    check "$name as the log: refused before installing" '[[ ! -e $WORK/never ]]' \
      '[[ $(cat "$WORK/logs/target.log") == kept ]]'
done
# As root: another user's link on the way to the log, or at its name, is refused as a destination's
# would be; the root-only file it points to is not touched.
if [[ $(id -u) == 0 ]] && id nobody >/dev/null 2>&1; then
  mkdir -p "$WORK/pub" "$WORK/rootonly"
  chmod 1777 "$WORK/pub"
  chmod 0700 "$WORK/rootonly"
  printf 'secret\n' >"$WORK/rootonly/file"
  ln -s "$WORK/rootonly" "$WORK/pub/way" && chown -h nobody "$WORK/pub/way"
  ln -s "$WORK/rootonly/file" "$WORK/pub/install.log" && chown -h nobody "$WORK/pub/install.log"
  ln -s "$WORK/pub/way" "$WORK/mine"  # root's own link, into nobody's
  for what in "on the way to the log|$WORK/pub/way/install.log|$WORK/pub/way: Permission denied" \
    "reached through root's own|$WORK/mine/install.log|$WORK/pub/way: Permission denied" \
    "at the log's name|$WORK/pub/install.log|a symbolic link, not followed"; do
    IFS='|' read -r name path reason <<<"$what"
    rm -rf "$WORK/never"
    run_expect 2 "install: cannot open the log $path: $reason" \
      "$P/setup" --silent --dir="$WORK/never" --log="$path" &&
      check "another user's link, $name: refused" '[[ ! -e $WORK/never ]]' \
        '[[ $(ls "$WORK/rootonly") == file && $(cat "$WORK/rootonly/file") == secret ]]'
  done
else
  skip "another user's links to the log: needs root and a user nobody"
fi
# A log that opens but cannot be written to (a file size limit it is already past): the install
# goes on, and a warning says so.
crlf "$P/small.ini" "<cf>" "!src" "data" "!dst" "$WORK/full" "!files" "a.txt | R:A" "<end>"
"$MKINSTALL" build -o "$P/small" "$P/small.ini"
head -c 4096 /dev/zero >"$WORK/logs/big.log"
(
  ulimit -f 2
  run_expect 0 "install: warning: cannot write the log $WORK/logs/big.log: File too large" \
    "$P/small" --silent --log="$WORK/logs/big.log"
) && check "installed though the log could not be written" 'cmp "$WORK/full/a.txt" "$P/data/a.txt"'
for args in "--log=$LOG" "--silent --log=" "--silent --log" "--silent --log=a /LOG=b"; do
  # shellcheck disable=SC2086
  run_expect 2 "usage: install" "$P/setup" $args && ok "install $args: usage, exit 2"
done

finish
