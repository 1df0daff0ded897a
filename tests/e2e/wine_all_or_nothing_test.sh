#!/usr/bin/env bash
# Windows installs all or nothing, under Wine: an upgrade over an installed program puts every file
# in place or none. A file that a running program holds stops the install before anything is
# written, naming the file, the reason and what to do; a file that cannot be read at the end of the
# block leaves the destination as it was; a disk without room is refused before the first write;
# an install killed in the middle of its block leaves every file old or new, and the next run
# cleans up after it. No run leaves a temporary, a backup or a journal behind.
source "$(dirname "$0")/install_common.sh"
source "$(dirname "$0")/wine_common.sh"
wine_test_start
HOLDER=$BUILD/windows-tests/tests/hold_file.exe
[[ -f $HOLDER ]] || { echo "FAIL: $HOLDER not built" >&2; exit 1; }

DST=$WINE_C/aon
# product VERSION: payload/ of that version of a 50-file program (lua.exe, its library, a start
# script, 47 documents: some packed), and its script, into $WORK/vVERSION.
product() {
  local v=$1 p=$WORK/v$1 i
  mkdir -p "$p/payload/bin" "$p/payload/docs"
  seeded_bytes 300000 "$v" >"$p/payload/bin/lua.exe"
  seeded_bytes 500000 $((v + 10)) >"$p/payload/bin/lua54.dll"
  printf '@echo version %s\r\n' "$v" >"$p/payload/first-run.cmd"
  local lines=("<cf>" "!src" "payload\\" "!dst" 'c:\aon' "!files"
    "first-run.cmd | R:FIRST"
    "bin\\lua.exe | \\bin\\ | R:LUA"
    "bin\\lua54.dll | \\bin\\ | R:LUADLL | lzw")
  for i in $(seq -w 1 47); do
    seq 1 $((200 * 10#$i)) | sed "s/\$/ version $v, document $i/" >"$p/payload/docs/d$i.txt"
    if ((10#$i % 2)); then
      lines+=("docs\\d$i.txt | \\docs\\ | R:D$i | lzw")
    else
      lines+=("docs\\d$i.txt | \\docs\\ | R:D$i")
    fi
  done
  crlf "$p/s.ini" "${lines[@]}" "<end>"
  "$MKINSTALL" build --target windows -o "$p/setup.exe" "$p/s.ini" >/dev/null
}
product 1
product 2

# installed VERSION: the destination holds exactly that version's files (and the user's own).
installed() {
  diff -r "$WORK/v$1/payload" "$DST" -x user-notes.txt >"$WORK/diff" 2>&1
}
# leftovers: names the installer's blocks use, anywhere below the destination.
leftovers() { find "$DST" -name '.install-*'; }
unchanged() {
  snapshot "$DST" >"$WORK/after"
  if diff "$WORK/before" "$WORK/after" >"$WORK/diff"; then ok "$1"; else
    fail "$1: destination changed: $(head -20 "$WORK/diff")"
  fi
}
setup() { (cd "$WORK/v$1" && run_expect "$2" "$3" wine_run "${@:4}"); }

# --- a fresh install, then an upgrade over it ------------------------------------------------
rm -rf "$DST"
setup 1 0 "" setup.exe /S && installed 1 && ok "version 1 installs" || fail "version 1: $(head "$WORK/diff")"
echo "mine" >"$DST/user-notes.txt"
setup 2 0 "" setup.exe /S && installed 2 && ok "version 2 installs over version 1" ||
  fail "the upgrade: $(head "$WORK/diff")"
check "the user's own file is kept" '[[ $(cat "$DST/user-notes.txt") == mine ]]'
check "no temporary, backup or journal is left" '[[ -z $(leftovers) ]]'

# --- lua.exe held open by a running program: nothing is written, the program is named ----------
rm -rf "$DST"
setup 1 0 "" setup.exe /S
snapshot "$DST" >"$WORK/before"
READY=$WORK/holder.ready RELEASE=$WORK/holder.release
rm -f "$READY" "$RELEASE"
wine_run "$HOLDER" "$(win_path "$DST/bin/lua.exe")" "$(win_path "$READY")" "$(win_path "$RELEASE")" &
holder=$!
for _ in $(seq 1 300); do [[ -f $READY ]] && break; sleep 0.1; done
if [[ -f $READY ]]; then
  setup 2 1 'c:\aon\bin\lua.exe' setup.exe /S &&
    check "the message says the file is in use and what to do" \
      'grep -qF "Конфликт совместного доступа" "$WORK/stderr"' \
      'grep -qF "закройте её и повторите установку" "$WORK/stderr"'
  unchanged "a file in use: nothing is written"
  touch "$RELEASE"
  wait "$holder" || true
  setup 2 0 "" setup.exe /S && installed 2 && ok "once the program has ended, the install goes through" ||
    fail "the install after the program ended: $(head "$WORK/diff")"
else
  kill "$holder" 2>/dev/null || true
  fail "hold_file.exe did not get hold of lua.exe"
fi
check "no temporary, backup or journal is left" '[[ -z $(leftovers) ]]'

# --- the block's last file cannot be read: what the block wrote is taken back ------------------
rm -rf "$DST"
setup 1 0 "" setup.exe /S
snapshot "$DST" >"$WORK/before"
cp "$WORK/v2/s.ini" "$WORK/v2/late.ini"
sed -i 's/^<end>\r$/zz-missing.txt | \\docs\\\r\n<end>\r/' "$WORK/v2/late.ini"
"$MKINSTALL" build --target windows -o "$WORK/v2/late.exe" "$WORK/v2/late.ini" >/dev/null 2>&1
setup 2 1 'zz-missing.txt' late.exe /S && ok "the last file's failure is named" ||
  fail "the last file's failure is not named"
unchanged "the last file failing: the destination as it was"

# --- a disk without room for the block: refused before the first write --------------------------
SMALL=$WORK/small
mkdir -p "$SMALL"
if mount -t tmpfs -o size=1m tmpfs "$SMALL" 2>/dev/null; then
  # Unmounted at the end, after Wine has let go of it.
  trap 'wine_cleanup; umount "$SMALL" 2>/dev/null; chmod -R u+w "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT
  mkdir -p "$SMALL/aon" && echo "old" >"$SMALL/aon/first-run.cmd"
  snapshot "$SMALL" >"$WORK/before.small"
  setup 2 1 "" setup.exe /S "/D=$(win_path "$SMALL/aon")" &&
    check "the message names the volume" 'grep -qF "Z:\\" "$WORK/stderr"'
  snapshot "$SMALL" >"$WORK/after.small"
  diff "$WORK/before.small" "$WORK/after.small" >/dev/null && ok "a full disk: nothing is written" ||
    fail "a full disk: the destination changed: $(diff "$WORK/before.small" "$WORK/after.small" | head)"
else
  echo "skipped: a small file system cannot be mounted here (not root)"
fi

# --- killed in the middle of its block: each file old or new, the next run cleans up ------------
# A bigger version 3, so that its block lasts long enough to be killed in.
cp -r "$WORK/v2" "$WORK/v3"
for i in 1 2 3 4 5 6; do seeded_bytes 20000000 $((30 + i)) >"$WORK/v3/payload/docs/big$i.bin"; done
cp "$WORK/v3/s.ini" "$WORK/v3/big.ini"
sed -i 's/^<end>\r$/docs\\big1.bin | \\docs\\ | R:BIG1\r\ndocs\\big2.bin | \\docs\\ | R:BIG2\r\ndocs\\big3.bin | \\docs\\ | R:BIG3\r\ndocs\\big4.bin | \\docs\\ | R:BIG4\r\ndocs\\big5.bin | \\docs\\ | R:BIG5\r\ndocs\\big6.bin | \\docs\\ | R:BIG6\r\n<end>\r/' \
  "$WORK/v3/big.ini"
"$MKINSTALL" build --target windows -o "$WORK/v3/aon-killed.exe" "$WORK/v3/big.ini" >/dev/null
rm -rf "$DST"
setup 1 0 "" setup.exe /S
(cd "$WORK/v3" && wine_run aon-killed.exe /S >/dev/null 2>&1) &
for _ in $(seq 1 1000); do [[ -f $DST/.install-journal ]] && break; sleep 0.01; done
# The installer's own process (its file name is this test's own), killed at once.
pids=$(pgrep -f 'aon-killed\.exe' || true)
if [[ -n $pids && -f $DST/.install-journal ]]; then
  # shellcheck disable=SC2086
  kill -9 $pids
  wait || true
  mixed=""
  for f in $(cd "$WORK/v1/payload" && find . -type f); do
    cmp -s "$DST/$f" "$WORK/v1/payload/$f" || cmp -s "$DST/$f" "$WORK/v3/payload/$f" || mixed+=" $f"
  done
  [[ -z $mixed ]] && ok "killed: every file is the old one or the new one" || fail "killed: mixed files:$mixed"
  [[ -n $(leftovers) ]] && ok "killed: its leftovers carry the block's names" ||
    fail "killed: nothing left to clean up (the block had ended before the kill)"
  setup 2 0 "" setup.exe /S && installed 2 && ok "the next run cleans up and installs" ||
    fail "the run after the kill: $(head "$WORK/diff")"
  check "no temporary, backup or journal is left after the next run" '[[ -z $(leftovers) ]]'
else
  wait || true
  fail "the killed run: its block was not seen in time (journal $(ls "$DST"/.install-journal 2>&1))"
fi

finish
