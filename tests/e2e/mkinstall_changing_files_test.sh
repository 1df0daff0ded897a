#!/usr/bin/env bash
# Payload files that change while mkinstall reads them: a file that holds more bytes than its size
# said (a /proc file: size 0, yet bytes) and a large file cut short again and again by a racing
# process. mkinstall script and build stop with "file changed while it was read" naming the file,
# exit 1, and leave nothing behind; they are never killed by a signal (a mapping cut short faults).
source "$(dirname "$0")/install_common.sh"

cd "$WORK"
[[ $(head -c 1 /proc/self/cmdline | wc -c) == 1 && $(stat -c %s /proc/self/cmdline) == 0 ]] ||
  { echo "SKIP: /proc/self/cmdline is not a file of size 0 with bytes"; exit 77; }

# More bytes than the size: refused by script and by build.
mkdir S && printf 'x\n' >S/x.txt && ln -s /proc/self/cmdline S/cmd
run_expect 1 "mkinstall: S/cmd: cannot read the file: file changed while it was read" \
  "$MKINSTALL" script S && check "script: nothing on stdout" '[[ ! -s $WORK/stdout ]]'
crlf grows.ini "<cf>" "!src" "/proc/self" "!dst" "d" "!files" "cmdline | R:CMD" "<end>"
run_expect 1 "mkinstall: cannot read payload file /proc/self/cmdline: file changed while it was read" \
  "$MKINSTALL" build -o grows grows.ini &&
  check "build: nothing written, no temporary" '[[ ! -e grows ]]' '[[ -z $(ls -A | grep "^\.mkinstall") ]]'

# Cut short while read: a 200 MB file (sparse, so quick to make) that a helper empties and fills
# again in a loop, while build packs it. Each run either builds or stops with the message.
truncate -s 200M big
crlf big.ini "<cf>" "!dst" "d" "!files" "big | R:BIG" "<end>"
( while :; do truncate -s 0 big; truncate -s 200M big; done ) &
racer=$!
trap 'kill $racer 2>/dev/null || true; chmod -R u+w "$WORK" 2>/dev/null || true; rm -rf "$WORK"' EXIT
changed=0
for run in 1 2 3 4 5 6; do
  code=0
  "$MKINSTALL" build --quiet -o big.out big.ini 2>"$WORK/stderr" || code=$?
  if ((code == 1)) && grep -qF "mkinstall: cannot read payload file ./big: file changed while it was read" "$WORK/stderr"; then
    changed=$((changed + 1))
    [[ ! -e big.out ]] || fail "run $run: an installer written though the file changed"
  elif ((code != 0)); then
    fail "run $run: exit status $code: $(cat "$WORK/stderr")"
  fi
  rm -f big.out
done
kill $racer 2>/dev/null
wait $racer 2>/dev/null || true
check "a file cut short while read: never a crash, no temporary left ($changed of 6 runs saw it change)" \
  '[[ -z $(ls -A | grep "^\.mkinstall") ]]'

# Stopped by a signal while it writes: build ends by the signal and leaves no temporary.
seeded_bytes 200000000 7 >huge
crlf huge.ini "<cf>" "!dst" "d" "!files" "huge | R:HUGE | lzw" "<end>"
for sig in TERM INT HUP; do
  env --default-signal=INT,TERM,HUP "$MKINSTALL" build --quiet -o huge.out huge.ini 2>/dev/null &
  pid=$!
  for _ in $(seq 1 1000); do  # up to 10 s for its temporary
    compgen -G ".mkinstall.*" >/dev/null && break
    sleep 0.01
  done
  kill -s "$sig" "$pid"
  code=0
  wait "$pid" || code=$?
  check "build stopped by SIG$sig: ended by it, no temporary, no installer" \
    "((code == 128 + $(kill -l "$sig")))" '[[ -z $(ls -A | grep "^\.mkinstall") ]]' '[[ ! -e huge.out ]]'
done
finish
