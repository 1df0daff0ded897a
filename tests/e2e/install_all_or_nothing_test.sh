#!/usr/bin/env bash
# An upgrade that cannot finish leaves the destination exactly as it was (every path, type, mode
# and byte): a small file system that lacks the room (said before anything is written), a file
# made immutable after the checks (as root), SIGTERM at several points of a block; a run killed by
# SIGKILL leaves only what its journal names, and the next run puts the folder right before it
# installs.
source "$(dirname "$0")/install_common.sh"

P=$WORK/product
mkdir -p "$P/payload/sub"
for i in 1 2 3 4 5 6; do seeded_bytes 6000000 "$i" >"$P/payload/sub/big$i.bin"; done
printf 'new a\n' >"$P/payload/a.txt"
printf 'new m\n' >"$P/payload/m.txt"
DST=$WORK/dst

installer() {  # installer OUT DST FILE-LINE...
  local out=$1 dst=$2
  shift 2
  crlf "$P/$(basename "$out").ini" "<cf>" "!src" "payload\\" "!dst" "$dst" "!files" "$@" "<end>"
  "$MKINSTALL" build --quiet -o "$out" "$P/$(basename "$out").ini" 2>/dev/null
}
LINES=("a.txt" "\\sub\\big1.bin | \\sub\\ | R:B1" "\\sub\\big2.bin | \\sub\\ | R:B2"
  "\\sub\\big3.bin | \\sub\\ | R:B3" "m.txt | \\new\\ | R:M" "\\sub\\big4.bin | \\sub\\ | R:B4"
  "\\sub\\big5.bin | \\sub\\ | R:B5" "\\sub\\big6.bin | \\sub\\ | R:B6")
cd "$P"
installer "$WORK/setup" "$DST" "${LINES[@]}"

# old_version: the destination as an older install left it (one file read-only, one executable).
old_version() {
  chattr -i "$DST/m.txt" 2>/dev/null || true
  rm -rf "$DST" && mkdir -p "$DST/sub"
  echo "old a" >"$DST/a.txt"
  [[ $(id -u) != 0 ]] || chmod 0444 "$DST/a.txt"  # root replaces a read-only file
  echo "old m" >"$DST/m.txt"
  echo "old 1" >"$DST/sub/big1.bin" && chmod 0755 "$DST/sub/big1.bin"
  snapshot "$DST" >"$WORK/before"
}
unchanged() {  # unchanged WHAT
  snapshot "$DST" >"$WORK/after"
  if diff "$WORK/before" "$WORK/after" >"$WORK/diff"; then ok "$1"; else
    fail "$1: destination changed: $(head -20 "$WORK/diff")"
  fi
}
# as_it_was_or_whole WHAT: the destination as it was, or (the signal came while the block went in
# place, which signals wait for) the whole new version with nothing of the block's own left.
as_it_was_or_whole() {
  snapshot "$DST" >"$WORK/after"
  if diff -q "$WORK/before" "$WORK/after" >/dev/null; then
    ok "$1: the destination as it was"
  elif cmp -s "$DST/sub/big6.bin" "$P/payload/sub/big6.bin" && cmp -s "$DST/a.txt" "$P/payload/a.txt" &&
    [[ -z $(find "$DST" -name ".install-*") ]]; then
    ok "$1: the block in place whole"
  else
    fail "$1: neither the old version nor the new one: $(diff "$WORK/before" "$WORK/after" | head -20)"
  fi
}
# wait_for_temporaries [PID]: until the running block has written a temporary (at most 20 s, or
# until PID has ended).
wait_for_temporaries() {
  local i
  for i in $(seq 1 2000); do
    compgen -G "$DST/sub/.install-*.new" >/dev/null && return 0
    [[ -z ${1:-} ]] || kill -0 "$1" 2>/dev/null || return 1
    sleep 0.01
  done
  return 1
}

# --- signals at several points of a block ------------------------------------------------------
# (A background job of a script has SIGINT ignored, and an ignored signal stays so: TERM and HUP.)
for sig in TERM HUP; do
  interrupted=0
  for delay in 0 0 0.02 0.1; do
    old_version
    "$WORK/setup" --silent 2>"$WORK/stderr" &
    pid=$!
    wait_for_temporaries "$pid" || true
    sleep "$delay"
    kill -s "$sig" "$pid" 2>/dev/null || true
    code=0
    wait "$pid" || code=$?
    # Exit 0: the block had gone in place before the signal came.
    check "SIG$sig after $delay s: ended by the signal" "((code == 0 || code == 128 + $(kill -l "$sig")))"
    as_it_was_or_whole "SIG$sig after $delay s"
    snapshot "$DST" | diff -q "$WORK/before" - >/dev/null && interrupted=$((interrupted + 1))
  done
  check "SIG$sig: at least one run cut short while its files were written" '((interrupted > 0))'
done

# --- SIGKILL, then the next run ------------------------------------------------------------------
old_version
"$WORK/setup" --silent 2>/dev/null &
pid=$!
wait_for_temporaries "$pid" || fail "SIGKILL: no temporary appeared"
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
check "SIGKILL leaves its journal and temporaries, named as such, and the old files" \
  '[[ -f $DST/.install-journal ]]' '[[ $(cat "$DST/a.txt") == "old a" ]]' \
  '[[ -z $(find "$DST" -name ".*" ! -name ".install-*" ! -name ".") ]]'
# The next run of an installer that cannot install (a file it lacks) still puts the folder right.
installer "$WORK/broken" "$DST" "a.txt | R:A" "gone.txt"
run_expect 1 "Не удалось прочитать файл payload/gone.txt" "$WORK/broken" --silent
unchanged "SIGKILL then a failing run: the destination as it was, leftovers gone"
run_expect 0 "" "$WORK/setup" --silent
check "SIGKILL then a good run: the new version, nothing else" \
  'cmp -s "$DST/sub/big3.bin" "$P/payload/sub/big3.bin"' 'cmp -s "$DST/new/m.txt" "$P/payload/m.txt"' \
  '[[ -z $(find "$DST" -name ".install-*") ]]'

# --- a block of many folders under a low open-file limit ------------------------------------------
# The block holds only a few folders open at a time: 600 one-file folders install under a limit of
# 64 descriptors.
mkdir -p "$P/payload/many"
lines=()
for i in $(seq 1 600); do
  echo "$i" >"$P/payload/many/f$i.txt"
  lines+=("\\many\\f$i.txt | \\d$i\\ | R:F$i")
done
installer "$WORK/many" "$WORK/many-dst" "${lines[@]}"
run_expect 0 "" bash -c "ulimit -n 64; exec '$WORK/many' --silent" &&
  check "600 folders under ulimit -n 64" '[[ $(find "$WORK/many-dst" -name "f*.txt" | wc -l) == 600 ]]' \
    '[[ $(cat "$WORK/many-dst/d600/f600.txt") == 600 ]]'

# --- root only: a file made immutable after the checks; a small file system ------------------------
if [[ $(id -u) != 0 ]]; then
  skip "immutable file and small file system (need root)"
  finish
fi

old_version
if chattr +i "$DST/m.txt" 2>/dev/null; then
  chattr -i "$DST/m.txt"
  # Immutable before the run: found by the checks.
  old_version
  chattr +i "$DST/m.txt"
  snapshot "$DST" >"$WORK/before"
  installer "$WORK/setup_m" "$DST" "${LINES[@]}" "m.txt | R:M2"
  run_expect 1 "Не удалось записать файл $DST/m.txt: Operation not permitted" "$WORK/setup_m" --silent
  unchanged "immutable before the run: refused before anything is written"
  # Made immutable while the block is written: refused when it would go in place, and undone.
  chattr -i "$DST/m.txt"
  old_version
  "$WORK/setup_m" --silent 2>"$WORK/stderr" &
  pid=$!
  wait_for_temporaries "$pid" || fail "immutable: no temporary appeared"
  chattr +i "$DST/m.txt"  # the attribute is not part of the snapshot
  code=0
  wait "$pid" || code=$?
  check "made immutable after the checks: exit 1, the file named" '((code == 1))' \
    'grep -qF "Не удалось записать файл $DST/m.txt: Operation not permitted" "$WORK/stderr"'
  unchanged "made immutable after the checks: the destination as it was"
  chattr -i "$DST/m.txt"
else
  skip "immutable file: chattr +i is not supported on $(df --output=fstype "$DST" | tail -1)"
fi

SMALL=$WORK/small
mkdir -p "$SMALL"
if mount -t tmpfs -o size=20m tmpfs "$SMALL" 2>/dev/null; then
  trap 'umount "$SMALL" 2>/dev/null || true; chmod -R u+w "$WORK" || true; rm -rf "$WORK"' EXIT
  DST=$SMALL/app
  installer "$WORK/setup_small" "$DST" "a.txt" "\\sub\\big1.bin | \\sub\\ | R:B1" \
    "m.txt | \\new\\ | R:M" "\\sub\\big2.bin | \\sub\\ | R:B2"
  old_version
  head -c 10000000 /dev/zero >"$SMALL/filler"
  snapshot "$DST" >"$WORK/before"
  run_expect 1 "Недостаточно места на диске $SMALL; освободите ещё" "$WORK/setup_small" --silent
  unchanged "a small file system: the room asked for before anything is written"
  # Room for the bytes but not for every name (a file system out of inodes): the check passes
  # and the disk fills up while the block is written.
  umount "$SMALL"
  mount -t tmpfs -o size=20m,nr_inodes=10 tmpfs "$SMALL"
  old_version
  code=0
  "$WORK/setup_small" --silent 2>"$WORK/stderr" || code=$?
  check "a disk that fills up while the block is written: exit 1, the file named" '((code == 1))' \
    'grep -qF "No space left on device" "$WORK/stderr"' 'grep -qF "Не удалось записать файл $DST/" "$WORK/stderr"'
  unchanged "a disk that fills up while the block is written: the destination as it was"
else
  skip "small file system: tmpfs cannot be mounted here"
fi

finish
