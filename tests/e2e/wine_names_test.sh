#!/usr/bin/env bash
# install.exe under Wine with destinations whose names hold characters code page 1251 lacks
# (José, 日本, Ωμέγα): /D= gets the files at exactly those paths, and a message names such a path
# as it is. The installer runs without a package, from a script file and files on disk.
source "$(dirname "$0")/install_common.sh"
source "$(dirname "$0")/wine_common.sh"
wine_test_start

RUN=$WORK/run
mkdir -p "$RUN/sub"
cp "$WINSTUB" "$RUN/install.exe"
echo "file a" >"$RUN/a.txt"
echo "file b" >"$RUN/sub/b.txt"
crlf "$RUN/install.rules.cfg.ini" "<cf>" "!dst" "c:\\unused" "!files" "a.txt" \
  "sub\\b.txt | \\sub\\" "<end>"

# run_setup CODE TEXT ARGS...: install.exe in $RUN, expecting exit CODE and TEXT on stderr.
run_setup() { (cd "$RUN" && run_expect "$1" "$2" wine_run install.exe "${@:3}"); }

for name in "José" "日本" "Ωμέγα"; do
  dst=$WORK/dest/$name/app
  mkdir -p "$WORK/dest"
  if run_setup 0 "" /S "/D=$(win_path "$WORK/dest")\\$name\\app"; then
    check "/D= $name: installed at the exact path" \
      'cmp -s "$RUN/a.txt" "$dst/a.txt"' 'cmp -s "$RUN/sub/b.txt" "$dst/sub/b.txt"' \
      '[[ $(ls "$WORK/dest") == "$name" ]]'
  fi
  rm -rf "$WORK/dest"
done

# A file in the way of a folder: the message names the path outside the code page as it is.
mkdir -p "$WORK/José/app" && echo x >"$WORK/José/app/sub"
run_setup 1 "Не удалось создать папку $(win_path "$WORK/José/app")\\sub\\" \
  /S "/D=$(win_path "$WORK/José/app")" && ok "message names the path outside the code page"

finish
