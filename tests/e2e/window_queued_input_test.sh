#!/usr/bin/env bash
# Keys pressed while a step runs are not the answer to the box that step shows: a copy whose last
# file cannot be put in place (a folder took its name while the copy ran) stops with an error box,
# and Enter and Space pressed during the copy must not close that box before anyone has seen it
# (the box's own loop would take them as OK, leaving the window on the waiting text with no
# explanation). The box stays until OK is pressed on it.
# $1: build folder, $2: source folder, $3: X display number (the first free one when not given),
# $4: the installer (see window_common.sh).
source "$(dirname "$0")/window_common.sh" "$1" "$2" "${3:-}" "${4:-}"
start_x

# Many files before the missing one, so that the copy lasts while the keys go in.
mkdir -p "$WORK/run/payload"
lines=""
for i in $(seq 1 120); do
  head -c 1048576 /dev/zero >"$WORK/run/payload/f$i.bin"
  lines+="f$i.bin | \\many\\"$'\n'
done
echo last >"$WORK/run/payload/last.bin"
cp1251 "<cf>"$'\n'"!info"$'\n'"Текст"$'\n'"!src"$'\n'"payload\\"$'\n'"!dst"$'\n'"queued-installed\\"$'\n'"!files"$'\n'"$lines""last.bin | \\many\\"$'\n'"<end>" \
  >"$WORK/run/install.rules.cfg.ini"
installer=Queued.Setup${EXE:-.run}
cp "$STUB" "$WORK/run/$installer"  # no package: the script file of the current folder
start_app "$WORK/run" ./$installer
WIN=$(wait_window "$WINDOW_TITLE") || { fail "no window"; finish; }
locate "$WIN"
click $((NEXT_X + 45)) $((NEXT_Y + 13))
# Once the copy writes (past its checks), a folder takes the last file's name.
for _ in $(seq 1 1000); do
  compgen -G "$WORK/run/queued-installed/many/.install-*" >/dev/null && break
  sleep 0.01
done
mkdir -p "$WORK/run/queued-installed/many/last.bin"
xdotool key Return space Return

BOX=$(wait_window "Queued") || { fail "no error box at all"; finish; }
ok "the error box opened"
sleep 2
if xdotool search --onlyvisible --class "$WINDOW_CLASS" getwindowname %@ 2>/dev/null | grep -qx Queued; then
  ok "the keys pressed during the copy did not close the box"
else
  fail "the box closed by itself: the keys pressed during the copy answered it"
fi
[[ $(app_stderr) == *"last.bin"* ]] && ok "the error names the file that failed" \
  || fail "stderr: $(app_stderr)"
shot queued_input_box

# OK on the box closes it; the window is still there.
locate "$BOX"
xdotool mousemove $((WX + WW / 2)) $((WY + WH - 24)) click 1
gone_window Queued && ok "OK closed the box" || fail "the box is still open after OK"
[[ ! -s $WORK/app.code ]] && ok "the installer goes on after the box" \
  || fail "the installer ended: $(cat "$WORK/app.code")"
locate "$WIN"
click $((CANCEL_X + 45)) $((CANCEL_Y + 13))
code=$(exit_code)
[[ $code == 0 ]] && ok "Cancel ends with 0" || fail "Cancel: $code"
finish
