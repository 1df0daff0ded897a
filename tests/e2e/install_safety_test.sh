#!/usr/bin/env bash
# Installs where the installer must protect the machine it runs on: installed files never more
# open than rwxr-xr-x and always within the umask, links planted by another user on the way to the
# destination refused, a file the installing user could not write in place left as it is, and an
# interrupted copy that leaves no temporary file behind.
source "$(dirname "$0")/install_common.sh"

P=$WORK/product
mkdir -p "$P/payload"
cd "$P"
CANNOT_WRITE="Не удалось записать файл"

# --- permission bits: stored in the package, of plain and of packed files on disk -------------
# mode of the payload file, then what it installs as under umask 022 and under umask 077: one rule
# for every way a file is copied (the owner's execute bit decides).
MODES=(
  "777 755 700"
  "666 644 600"
  "654 644 600"
  "645 644 600"
  "700 755 700"
  "600 644 600"
  "744 755 700"
  "4755 755 700"
)
lines=()
for row in "${MODES[@]}"; do
  read -r mode _ _ <<<"$row"
  printf 'file of mode %s\n' "$mode" >"$P/payload/m$mode"
  packed "$P/payload/m$mode" "$P/payload/m$mode.lzw"
  for f in "m$mode" "m$mode.lzw"; do chmod "$mode" "$P/payload/$f"; done
  lines+=("m$mode | \\res\\ | R:M$mode" "m$mode | \\res_lzw\\ | R:Z$mode | lzw"
    "m$mode | \\disk\\" "m$mode.lzw | \\disk_lzw\\ | lzw")
done
crlf "$P/modes.ini" "<cf>" "!src" "payload\\" "!dst" "$WORK/modes" "!files" "${lines[@]}" "<end>"
"$MKINSTALL" build -o "$WORK/modes_setup" "$P/modes.ini"
for column in 1 2; do
  umask_value=$([[ $column == 1 ]] && echo 022 || echo 077)
  rm -rf "$WORK/modes"
  run_expect 0 "" bash -c "umask $umask_value; exec '$WORK/modes_setup' --silent" || continue
  wrong=0
  for row in "${MODES[@]}"; do
    read -r -a r <<<"$row"
    want=${r[$column]}
    for f in res/m${r[0]} res_lzw/m${r[0]} disk/m${r[0]} disk_lzw/m${r[0]}.lzw; do
      got=$(stat -c %a "$WORK/modes/$f")
      if [[ $got != "$want" ]]; then
        fail "umask $umask_value: $f (from ${r[0]}) is $got, expected $want"
        wrong=1
      fi
    done
  done
  ((wrong)) || ok "umask $umask_value: every file installed as 755 or 644 within the umask"
done

# --- a folder link on the way, owned by another user -------------------------------------------
printf 'text a\n' >"$P/payload/a.txt"
if [[ $(id -u) == 0 ]] && id nobody >/dev/null 2>&1; then
  mkdir -p "$WORK/tree" "$WORK/elsewhere"
  ln -s "$WORK/elsewhere" "$WORK/tree/sub"
  chown -h nobody "$WORK/tree/sub"
  crlf "$P/link.ini" "<cf>" "!src" "payload\\" "!dst" "$WORK/tree" "!files" "a.txt | \\sub\\" "<end>"
  "$MKINSTALL" build -o "$WORK/link_setup" "$P/link.ini"
  for dir in "" "$WORK/tree/sub/app"; do
    args=(--silent)
    where="the script's folder"
    [[ -n $dir ]] && args+=("--dir=$dir") && where=$dir
    if run_expect 1 "Не удалось создать папку" "$WORK/link_setup" "${args[@]}" &&
      run_expect 1 "$WORK/tree/sub: Permission denied" "$WORK/link_setup" "${args[@]}"; then
      [[ -z $(ls -A "$WORK/elsewhere") ]] && ok "link owned by nobody refused ($where)" ||
        fail "files written through the link: $(ls -A "$WORK/elsewhere")"
    fi
  done
  chown -h root "$WORK/tree/sub"
  run_expect 0 "" "$WORK/link_setup" --silent &&
    check "link owned by root followed" 'cmp -s "$WORK/elsewhere/a.txt" "$P/payload/a.txt"'
else
  skip "a link owned by nobody: needs root and a user nobody"
fi

# --- a file the installing user could not write in place -----------------------------------------
# The folder lets anyone rename in it, so only the installer's own check keeps the file. As root the
# installer runs as nobody for the refusal, and then as root, who may write anything, replaces it.
RO=$WORK/ro
mkdir -p "$RO/dest"
printf 'old\n' >"$RO/dest/a.txt"
chmod 0444 "$RO/dest/a.txt"
crlf "$P/ro.ini" "<cf>" "!src" "payload\\" "!dst" "$RO/dest" "!files" "a.txt | R:A" "<end>"
"$MKINSTALL" build -o "$RO/setup" "$P/ro.ini"
as_user=()
if [[ $(id -u) != 0 ]]; then
  skip "root replaces a read-only file: needs root"
else
  if id nobody >/dev/null 2>&1 && command -v setpriv >/dev/null; then
    chmod 0711 "$WORK" && chmod 0777 "$RO" "$RO/dest" && chown nobody "$RO/dest/a.txt"
    as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups)
  else
    as_user=(skip)
  fi
fi
if [[ ${as_user[0]:-} == skip ]]; then
  skip "a read-only file of the installing user: needs a user nobody and setpriv"
elif (cd "$RO" && run_expect 1 "$CANNOT_WRITE $RO/dest/a.txt: Permission denied" \
  ${as_user[@]+"${as_user[@]}"} "$RO/setup" --silent); then
  check "a read-only file is not replaced" '[[ $(cat "$RO/dest/a.txt") == old ]]' \
    '[[ $(ls -A "$RO/dest") == a.txt ]]'
fi
if [[ $(id -u) == 0 ]]; then
  (cd "$RO" && run_expect 0 "" "$RO/setup" --silent) &&
    check "root replaces a read-only file" 'cmp -s "$RO/dest/a.txt" "$P/payload/a.txt"'
fi

# --- interrupted while copying a large file -----------------------------------------------------
# A sparse 1 GiB source: cheap to read, long enough to write that the signal lands mid-copy.
truncate -s 1G "$P/payload/large.bin"
crlf "$P/large.ini" "<cf>" "!src" "payload\\" "!dst" "$WORK/large" "!files" "a.txt" "large.bin" "<end>"
"$MKINSTALL" build -o "$WORK/large_setup" "$P/large.ini"
for sig in INT TERM HUP; do
  rm -rf "$WORK/large"
  # Background jobs of a script start with SIGINT ignored; the installer must see it as a user's.
  env --default-signal=INT,TERM,HUP "$WORK/large_setup" --silent 2>"$WORK/stderr" &
  pid=$!
  temp=""
  for _ in $(seq 1 1000); do  # up to 10 s for the temporary of large.bin to appear
    # a.txt is written first and queued for the block, still under its temporary's name: a second
    # temporary is the large file's. The signal lands with both (and the block's journal).
    temp=$(compgen -G "$WORK/large/.install-*.new" || true)
    [[ $(wc -l <<<"$temp") == 2 ]] && break
    temp=""
    sleep 0.01
  done
  if [[ -z $temp ]]; then
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" || true
    fail "SIG$sig: no two temporaries (a queued file's, the large file's) within 10 s"
    continue
  fi
  kill -"$sig" "$pid"
  code=0
  wait "$pid" || code=$?
  want=$((128 + $(kill -l "$sig")))
  left=$(ls -A "$WORK/large" 2>/dev/null || true)  # the block made the folder: it goes too
  if [[ -e $WORK/large/large.bin ]]; then
    fail "SIG$sig: the copy ended before the signal; make the file larger"
  elif [[ $code != "$want" ]]; then
    fail "SIG$sig: exit status $code, expected $want"
  elif [[ -n $left ]]; then
    fail "SIG$sig: the destination holds: $left"
  else
    ok "SIG$sig during a copy, a file queued: both temporaries and the journal removed, status $code"
  fi
done

finish
