#!/usr/bin/env bash
# What `mkinstall build` says: nothing on standard output ever (scripts read the other commands'
# output); on standard error one summary line with the true counts, and, only when standard error
# is a terminal, a progress line redrawn in place; --quiet silences both.
source "$(dirname "$0")/install_common.sh"

P=$WORK/p
mkdir -p "$P/data"
# Large enough that packing takes well over the 0.1 s before the first progress line anywhere.
seeded_bytes 40000000 13 >"$P/data/big.bin"
seq 1 20000 >"$P/data/small.txt"
printf 'plain' >"$P/data/plain.txt"
crlf "$P/s.ini" "<cf>" "!src" "data\\" "!dst" "$WORK/dst" "!files" "big.bin | R:BIG | lzw" \
  "small.txt | R:SMALL | lzw" "plain.txt | R:PLAIN" "<end>"

# The counts the summary must give: entries (RULES included), bytes read (the script included),
# bytes stored (the entries' sizes as `list` gives them).
bytes_in=$(($(stat -c %s "$P/data/big.bin" "$P/data/small.txt" "$P/data/plain.txt" "$P/s.ini" |
  paste -sd+)))
summary_ok() {  # summary_ok FILE INSTALLER: FILE holds exactly the summary line for INSTALLER
  local stored
  stored=$("$MKINSTALL" list "$2" | awk -F'\t' '{ s += $4 } END { print s }')
  if grep -qxE "mkinstall: $2: 4 entries, $bytes_in bytes in, $stored bytes packed \([0-9]+\.[0-9]%\), [0-9]+\.[0-9]{2} s" "$1" &&
    [[ $(wc -l <"$1") == 1 ]]; then
    return 0
  fi
  fail "summary for $2: $(od -c "$1" | head -5) (expected $bytes_in in, $stored packed)"
  return 1
}

# --- not a terminal: the summary only ------------------------------------------------------------
if run_expect 0 "" "$MKINSTALL" build -o "$WORK/setup1" "$P/s.ini"; then
  [[ ! -s $WORK/stdout ]] && ok "nothing on standard output" || fail "stdout: $(cat "$WORK/stdout")"
  summary_ok "$WORK/stderr" "$WORK/setup1" &&
    check "one summary line, no progress, when standard error is a file" \
      "! grep -q \$'\\r' \"\$WORK/stderr\""
fi
run_expect 0 "" "$MKINSTALL" build --quiet -o "$WORK/setup2" "$P/s.ini" &&
  [[ ! -s $WORK/stderr && ! -s $WORK/stdout ]] && ok "--quiet: nothing at all" ||
  fail "--quiet wrote: $(cat "$WORK/stdout" "$WORK/stderr")"
cmp -s "$WORK/setup1" "$WORK/setup2" && ok "the same installer either way" || fail "installers differ"

# --- a terminal: progress redrawn in place, then the summary on a clean line --------------------
# script(1) runs the build with a pseudo-terminal for its standard streams (which turns "\n" into
# "\r\n"); standard output is then the terminal too, so only "\r" not before "\n" is a redraw.
tty_build() {  # tty_build OUT LOG ARGS...: the build under a terminal, everything it wrote in LOG
  local out=$1 log=$2
  shift 2
  script -qec "$(printf '%q ' "$MKINSTALL" build "$@" -o "$out" "$P/s.ini")" /dev/null >"$log"
}
if tty_build "$WORK/setup3" "$WORK/tty.log"; then
  tr -d '\n' <"$WORK/tty.log" | tr '\r' '\n' | sed '/^ *$/d' >"$WORK/tty.lines"
  payload_mb=$(stat -c %s "$P/data/big.bin" "$P/data/small.txt" "$P/data/plain.txt" |
    awk '{ s += $1 } END { printf "%.1f", s / 1e6 }')
  grep -qE "^[0-9]+/3 files, [0-9.]+/${payload_mb//./\\.} MB, [0-9.]+ MB/s *\$" "$WORK/tty.lines" &&
    ok "progress: files and bytes done of all, and the rate" ||
    fail "no progress line: $(head -c 400 "$WORK/tty.log" | od -c | head -8)"
  tail -1 "$WORK/tty.lines" >"$WORK/tty.summary"
  summary_ok "$WORK/tty.summary" "$WORK/setup3" &&
    grep -qE $'\r {20,}\rmkinstall: ' "$WORK/tty.log" && ok "progress cleared before the summary" ||
    fail "summary not on a cleared line: $(tail -c 300 "$WORK/tty.log" | od -c | tail -8)"
else
  fail "build on a terminal failed: $(tail -c 300 "$WORK/tty.log")"
fi
tty_build "$WORK/setup4" "$WORK/tty_quiet.log" --quiet &&
  [[ ! -s $WORK/tty_quiet.log ]] && ok "--quiet on a terminal: nothing at all" ||
  fail "--quiet on a terminal wrote: $(od -c "$WORK/tty_quiet.log" | head -5)"

# --- a failed build: its error, no summary ------------------------------------------------------
mv "$P/data/plain.txt" "$P/data/gone.txt"
run_expect 1 "plain.txt" "$MKINSTALL" build -o "$WORK/setup5" "$P/s.ini" &&
  check "a failed build gives its error and no summary" '! grep -q entries "$WORK/stderr"'

finish
