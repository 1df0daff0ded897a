#!/usr/bin/env bash
# Windows installs that must fail, under Wine: each gives its message on stderr and exit code 1,
# and the destination is left as it was (compared with a snapshot taken before the run).
source "$(dirname "$0")/install_common.sh"
source "$(dirname "$0")/wine_common.sh"
wine_test_start

P=$WORK/product
mkdir -p "$P/payload"
seeded_bytes 400000 12 >"$P/payload/b.bin"
seq 1 30000 >"$P/payload/a.txt"
DST=$WINE_C/failures
fresh_dst() {
  rm -rf "$DST" && mkdir -p "$DST"
  for f in a.txt b.bin; do echo "old $f" >"$DST/$f"; done
  snapshot "$DST" >"$WORK/before"
}
unchanged() {
  snapshot "$DST" >"$WORK/after"
  if diff "$WORK/before" "$WORK/after" >"$WORK/diff"; then ok "$1"; else
    fail "$1: destination changed: $(head -20 "$WORK/diff")"
  fi
}
# expect_failure WHAT CODE TEXT EXE [ARGS...]: runs EXE in $P under Wine.
expect_failure() {
  local what=$1 want=$2 text=$3 code=0
  shift 3
  (cd "$P" && wine_run "$@") >"$WORK/stdout" 2>"$WORK/stderr" || code=$?
  if [[ $code != "$want" ]]; then
    fail "$what: exit $code, expected $want; stderr: $(head -5 "$WORK/stderr")"
  elif [[ -n $text ]] && ! grep -qF -- "$text" "$WORK/stderr"; then
    fail "$what: stderr lacks '$text': $(head -5 "$WORK/stderr")"
  else
    ok "$what: exit $code"
  fi
}

DAMAGED="Файл установки повреждён. Загрузите его заново."
crlf "$P/s.ini" "<cf>" "!src" "payload\\" "!dst" 'c:\failures' "!files" "a.txt | R:A | lzw" \
  "b.bin | R:B" "<end>"
"$MKINSTALL" build --target windows -o "$P/setup.exe" "$P/s.ini"

# --- a flipped byte inside a payload entry: the checksum no longer holds -----------------------
at=$(/usr/bin/python3 - "$P/setup.exe" "$P/payload/b.bin" <<'PY'
import sys
exe = open(sys.argv[1], 'rb').read()
b = open(sys.argv[2], 'rb').read()
print(exe.find(b[:4096]) + 200000)
PY
)
cp "$P/setup.exe" "$P/flipped.exe"
printf '\x5a' | dd of="$P/flipped.exe" bs=1 seek="$at" conv=notrunc status=none
cmp -s "$P/setup.exe" "$P/flipped.exe" && fail "the byte was not changed"
fresh_dst
expect_failure "a flipped payload byte" 1 "$DAMAGED" flipped.exe /S
unchanged "a flipped payload byte installs nothing"

# --- cut installers: inside the package and inside the stub --------------------------------------
size=$(stat -c %s "$P/setup.exe")
for cut in 1 4096 200000 $((size - 300000)); do
  head -c $((size - cut)) "$P/setup.exe" >"$P/cut.exe"
  fresh_dst
  code=0
  (cd "$P" && wine_run cut.exe /S) >"$WORK/stdout" 2>"$WORK/stderr" || code=$?
  # The system's loader refuses an image cut inside the sections it maps before the installer
  # runs; a cut it lets through is the installer's to find. Either way nothing is installed and
  # the exit code says so.
  if [[ $code == 0 ]]; then
    fail "cut by $cut bytes: exit 0"
  elif grep -qF "failed to start" "$WORK/stderr"; then
    ok "cut by $cut bytes: refused by the system's loader (exit $code)"
  elif [[ $code == 1 ]] && ! grep -qF "$DAMAGED" "$WORK/stderr"; then
    fail "cut by $cut bytes: stderr lacks the damaged-package message: $(head -3 "$WORK/stderr")"
  else
    ok "cut by $cut bytes: exit $code"
  fi
  unchanged "cut by $cut bytes installs nothing"
done

# --- an entry the package lacks (the stub alone, with the script beside it) -----------------------
cp "$WINSTUB" "$P/bare.exe"
crlf "$P/install.rules.cfg.ini" "<cf>" "!dst" 'c:\failures' "!files" "x | R:GONE" "<end>"
fresh_dst
expect_failure "a missing entry" 1 "Не найден файл пакета: GONE" bare.exe /S
unchanged "a missing entry installs nothing"
rm "$P/install.rules.cfg.ini"

# --- a destination that cannot be written: a file where a folder must be ------------------------
rm -rf "$DST" && echo "a file" >"$DST"
expect_failure "a file in the way of the destination" 1 "Не удалось создать папку c:\\failures" setup.exe /S
[[ -f $DST && $(cat "$DST") == "a file" ]] && ok "the file in the way is untouched" ||
  fail "the file in the way changed"
rm -f "$DST"

# --- bad arguments ---------------------------------------------------------------------------
expect_failure "an unknown argument" 2 "unknown argument" setup.exe /X

finish
