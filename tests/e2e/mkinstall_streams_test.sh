#!/usr/bin/env bash
# mkinstall reading its inputs in place: `lzw pack` and `unpack` of a file (mapped), of a pipe, and
# of a file that is also the output; `build` packing files large and small, in pieces, exactly as
# `lzw pack` packs each one whole.
source "$(dirname "$0")/install_common.sh"

seq 1 300000 | sed 's/$/ line of text/' >"$WORK/text"
seeded_bytes 5000000 14 >"$WORK/random"   # more than one 4 MiB piece
: >"$WORK/empty"

# --- lzw: a file, a pipe, a file that is its own output ------------------------------------------
for f in text random empty; do
  run_expect 0 "" "$MKINSTALL" lzw pack "$WORK/$f" "$WORK/$f.lzw" &&
    run_expect 0 "" "$MKINSTALL" lzw unpack "$WORK/$f.lzw" "$WORK/$f.back" &&
    cmp -s "$WORK/$f" "$WORK/$f.back" && ok "$f: round trip through files" ||
    fail "$f: round trip through files"
  run_expect 0 "" sh -c 'cat "$1" | "$2" lzw pack /dev/stdin "$3"' sh "$WORK/$f" "$MKINSTALL" \
    "$WORK/$f.piped.lzw" && cmp -s "$WORK/$f.lzw" "$WORK/$f.piped.lzw" &&
    run_expect 0 "" sh -c 'cat "$1" | "$2" lzw unpack /dev/stdin "$3"' sh "$WORK/$f.lzw" \
      "$MKINSTALL" "$WORK/$f.piped" && cmp -s "$WORK/$f" "$WORK/$f.piped" &&
    ok "$f: the same streams through pipes" || fail "$f: pipes give other bytes"
  # The output is the input: it must be read whole before the output empties it.
  cp "$WORK/$f.lzw" "$WORK/$f.same"
  run_expect 0 "" "$MKINSTALL" lzw unpack "$WORK/$f.same" "$WORK/$f.same" &&
    cmp -s "$WORK/$f" "$WORK/$f.same" && ok "$f: unpacked over itself" ||
    fail "$f: unpacked over itself ($(stat -c %s "$WORK/$f.same") bytes)"
  ln -s "$f.same" "$WORK/$f.link"
  run_expect 0 "" "$MKINSTALL" lzw pack "$WORK/$f.link" "$WORK/$f.same" &&
    cmp -s "$WORK/$f.lzw" "$WORK/$f.same" && ok "$f: packed over itself through a link" ||
    fail "$f: packed over itself through a link"
done

# --- build: each packed entry is the file's one stream, each plain one the file -----------------
P=$WORK/p
mkdir -p "$P/data"
cp "$WORK/text" "$WORK/random" "$WORK/empty" "$P/data/"
lines=("text | R:TEXT | lzw" "random | R:RANDOM | lzw" "empty | R:EMPTY | lzw"
       "random | R:RANDOMPLAIN" "text | R:TEXTPLAIN")
for i in $(seq 1 40); do
  # Small files of every kind, so that a packer used for many files starts each one afresh.
  kind=random pack=" | lzw"
  ((i % 2)) || kind=text
  ((i % 3)) || pack=""
  head -c $((i * 997)) "$WORK/$kind" >"$P/data/s$i"
  lines+=("s$i | \\small\\ | R:S$i$pack")
done
crlf "$P/s.ini" "<cf>" "!src" "data\\" "!dst" "$WORK/dst" "!files" "${lines[@]}" "<end>"
if run_expect 0 "" "$MKINSTALL" build --quiet -o "$WORK/setup" "$P/s.ini"; then
  mkdir "$WORK/x"
  "$MKINSTALL" extract "$WORK/setup" "$WORK/x"
  bad=()
  for line in "${lines[@]}"; do
    IFS='|' read -r file _ <<<"$line"
    file=${file%% *}
    entry=$(grep -oE 'R:[A-Z0-9]+' <<<"$line" | cut -c3-)
    if [[ $line == *lzw ]]; then
      "$MKINSTALL" lzw pack "$P/data/$file" "$WORK/expected"
    else
      cp "$P/data/$file" "$WORK/expected"
    fi
    cmp -s "$WORK/expected" "$WORK/x/$entry" || bad+=("$entry")
  done
  ((${#bad[@]} == 0)) && ok "every entry as packed alone" || fail "entries differ: ${bad[*]}"
  if run_expect 0 "" "$WORK/setup" --silent; then
    cmp -s "$WORK/random" "$WORK/dst/random" && cmp -s "$WORK/text" "$WORK/dst/text" &&
      cmp -s "$P/data/s39" "$WORK/dst/small/s39" && ok "the installer installs them" ||
      fail "installed files differ"
  fi
fi

finish
