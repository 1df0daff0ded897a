#!/usr/bin/env bash
# Host names outside CP1251 end to end: a destination given by --dir and a home folder whose names
# hold characters the code page lacks (josé, 日本) or no UTF-8 at all get the files at exactly
# those paths, the shortcut in exactly that desktop folder, and messages that show them as they
# are. The installer runs without a package, from a script file and files on disk.
source "$(dirname "$0")/install_common.sh"

mkdir -p "$WORK/cwd/sub"
echo "file a" >"$WORK/cwd/a.txt"
echo "file b" >"$WORK/cwd/sub/b.txt"
crlf "$WORK/cwd/install.rules.cfg.ini" "<cf>" "!dst" "c:\\unused" "!files" "a.txt" \
  "sub\\b.txt | \\sub\\" "!ico" "y|a.txt" "<end>"
cd "$WORK/cwd"

# installed_at DIR: a.txt and sub/b.txt are there, byte for byte.
installed_at() {
  cmp -s "$WORK/cwd/a.txt" "$1/a.txt" && cmp -s "$WORK/cwd/sub/b.txt" "$1/sub/b.txt"
}

# --- --dir with names outside the code page ------------------------------------------------------
for name in "josé" "日本" $'jos\xe9' $'\x80y\xff' "Ёж😀"; do
  dst=$WORK/dest/$name/app
  if run_expect 0 "" "$STUB" --silent "--dir=$dst"; then
    check "--dir $name: installed at the exact path" 'installed_at "$dst"' \
      '[[ $(ls "$WORK/dest") == "$name" ]]'
  fi
  rm -rf "$WORK/dest"
done

# --- a home folder outside the code page: the shortcut goes to its desktop -------------------------
for name in "josé" "日本"; do
  home=$WORK/home-$name
  mkdir -p "$home/Desktop"
  if HOME=$home run_expect 0 "" "$STUB" --silent "--dir=$home/app"; then
    check "HOME $name: files and shortcut at the exact paths" 'installed_at "$home/app"' \
      '[[ -f $home/Desktop/a.desktop ]]' '[[ $(ls "$WORK" | grep -c "^home-") == 1 ]]'
    check "HOME $name: the shortcut's target names the exact file" \
      'grep -qxF "Exec=\"$home/app/a.txt\"" "$home/Desktop/a.desktop"'
  fi
  rm -rf "$home"
done

# --- a message names such a path as it is ---------------------------------------------------------
mkdir -p "$WORK/josé/app"
chmod 0555 "$WORK/josé/app"
if [[ $(id -u) == 0 ]]; then
  # root writes anywhere: a file in the way of a folder makes the failure instead.
  chmod 0755 "$WORK/josé/app" && echo x >"$WORK/josé/app/sub"
  reason="Not a directory; выберите другую папку"
else
  reason="Permission denied; нет прав на запись"
fi
run_expect 1 "Не удалось создать папку $WORK/josé/app/sub/: $reason" \
  "$STUB" --silent "--dir=$WORK/josé/app" && ok "message names the path outside the code page"
chmod -R u+w "$WORK/josé"

finish
