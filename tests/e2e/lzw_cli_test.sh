#!/usr/bin/env bash
# mkinstall lzw pack/unpack end to end: round trips, a damaged stream (partial output, one line on
# stderr, exit 1), bad arguments and unreadable input (exit 2), an unwritable output (exit 1).
set -u
build=$1
mkinstall=$build/src/mkinstall
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
WORK=$work
source "$(dirname "$0")/checks.sh"

expect_rc() {  # expected-rc description command...
  local want=$1 what=$2
  shift 2
  "$@" 2> "$work/stderr"
  local rc=$?
  [ "$rc" -eq "$want" ] || fail "$what: exit $rc, wanted $want ($(cat "$work/stderr"))"
}

# Round trips: empty, one byte, text, a long run, random bytes.
: > "$work/empty"
printf 'x' > "$work/one"
for i in $(seq 1 3000); do echo "line $i of the install script"; done > "$work/text"
head -c 200000 /dev/zero > "$work/zeros"
seeded_bytes 300000 6 > "$work/random"
for f in empty one text zeros random; do
  expect_rc 0 "pack $f" "$mkinstall" lzw pack "$work/$f" "$work/$f.lzw"
  expect_rc 0 "unpack $f" "$mkinstall" lzw unpack "$work/$f.lzw" "$work/$f.out"
  cmp -s "$work/$f" "$work/$f.out" || fail "round trip of $f"
done
[ "$(od -An -tx1 "$work/empty.lzw" | tr -d ' \n')" = "03000302" ] || fail "empty stream bytes"
[ "$(head -c1 "$work/text.lzw" | od -An -tu1 | tr -d ' ')" = "255" ] || fail "first length byte"

# A stream cut short: what was decoded is written, one line names the damage, exit 1.
size=$(stat -c %s "$work/text.lzw")
head -c $((size / 2)) "$work/text.lzw" > "$work/cut.lzw"
expect_rc 1 "unpack a cut stream" "$mkinstall" lzw unpack "$work/cut.lzw" "$work/cut.out"
[ "$(wc -l < "$work/stderr")" -eq 1 ] || fail "damage report is not one line"
grep -q truncated "$work/stderr" || fail "damage report does not say truncated"
[ -s "$work/cut.out" ] || fail "nothing written for a cut stream"
cmp -s "$work/cut.out" <(head -c "$(stat -c %s "$work/cut.out")" "$work/text") ||
  fail "partial output is not a prefix of the data"

# Bad arguments and unreadable input: usage, exit 2.
expect_rc 2 "no arguments" "$mkinstall" lzw
expect_rc 2 "unknown verb" "$mkinstall" lzw squeeze "$work/text" "$work/x"
expect_rc 2 "missing output" "$mkinstall" lzw pack "$work/text"
expect_rc 2 "missing input" "$mkinstall" lzw unpack "$work/nope.lzw" "$work/x"
grep -q usage "$work/stderr" || fail "no usage text for a missing input"

# An output that cannot be written: a message naming it, exit 1.
mkdir "$work/dir"
expect_rc 1 "pack into a folder" "$mkinstall" lzw pack "$work/text" "$work/dir"
grep -q "$work/dir" "$work/stderr" || fail "message does not name the output"
expect_rc 1 "unpack into a folder" "$mkinstall" lzw unpack "$work/text.lzw" "$work/dir"
if [ -w /dev/full ]; then
  expect_rc 1 "unpack onto a full disk" "$mkinstall" lzw unpack "$work/text.lzw" /dev/full
fi

finish
