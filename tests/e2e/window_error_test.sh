#!/usr/bin/env bash
# The default error handler: an error that leaves the Next handler (the desktop folder cannot be
# found: HOME is empty; on Windows the shell folders' registry key is gone) is shown in a modal
# box captioned with the application title, its text ending in an added full stop; after OK the
# window is still there, as far as it got.
source "$(dirname "$0")/window_common.sh" "$1" "$2" "${3:-}" "${4:-}"
start_x

mkdir -p "$WORK/run"
installer=Demo.Setup${EXE:-.run}
"$MKINSTALL" build -o "$WORK/run/$installer" --stub "$STUB" "$DEMO_SCRIPT" >/dev/null
if [[ -n $WINDOWS ]]; then
  start_app "$WORK/run" ./$installer
else
  HOME= start_app "$WORK/run" ./$installer
fi
WIN=$(wait_window "$WINDOW_TITLE") || { fail "no window"; finish; }
locate "$WIN"
if [[ -n $WINDOWS ]]; then
  # The key goes for this test only, once the installer runs (Wine's desktop process, which starts
  # with the first window, writes it anew); the prefix gets it back whatever the test's end.
  key='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders'
  (unset DISPLAY; wine reg export "$key" "$(win_path "$WORK/shell_folders.reg")" /y >/dev/null 2>&1)
  [[ -s $WORK/shell_folders.reg ]] || { fail "cannot save the shell folders key"; finish; }
  restore_key() { (unset DISPLAY; wine reg import "$(win_path "$WORK/shell_folders.reg")" >/dev/null 2>&1); }
  trap 'restore_key; cleanup' EXIT
  (unset DISPLAY; wine reg delete "$key" /f >/dev/null 2>&1)
fi
click $((NEXT_X + 45)) $((NEXT_Y + 13))

# The title: the file name cut at its first dot, letters after the first lower-cased.
BOX=$(wait_window "Demo") || { fail "no message box titled Demo"; finish; }
ok "message box titled with the application title"
shot window_error_box
message=$(app_stderr)
want='Demo: Folder key "\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders" not found.'
[[ $message == "$want" ]] && ok "message with the added full stop" \
  || fail "message: '$message', want '$want'"

# The box is modal: a click on Cancel meanwhile does nothing.
click $((CANCEL_X + 45)) $((CANCEL_Y + 13))
sleep 0.3
[[ ! -s $WORK/app.code ]] && ok "the window takes no input while the box is open" \
  || fail "Cancel worked behind the modal box"

# OK (Enter on the box's focused button) closes the box; the window stays, as far as it got:
# the files copied, the waiting text still showing, the copy panel still there.
xdotool mousemove $((WX + 250)) $((WY + 100))
locate "$BOX"
xdotool mousemove $((WX + WW / 2)) $((WY + WH - 24)) click 1
gone_window Demo && ok "OK closed the message box" || fail "the message box is still open"
locate "$WIN"
shot window_after_error
expect_layout "after the error"
expect_pixel "after the error: copy panel still shown" 125 200 $PANEL_COLOR
[[ -n $(dark_box 120 0 369 137) ]] && ok "after the error: the waiting text shows" \
  || fail "after the error: Mess is empty"
cmp -s "$SRC/examples/demo/payload/data.bin" "$WORK/run/demo-installed/data/data.bin" \
  && ok "the files were copied before the error" || fail "files missing after the error"
[[ ! -s $WORK/app.code ]] && ok "the installer goes on after the error" \
  || fail "the installer ended: $(cat "$WORK/app.code")"

click $((CANCEL_X + 45)) $((CANCEL_Y + 13))
code=$(exit_code)
[[ $code == 0 ]] && ok "Cancel after the error ends with 0" || fail "Cancel: $code"
finish
