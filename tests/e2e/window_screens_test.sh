#!/usr/bin/env bash
# The window's other screens: no script (Next disabled but painted), the busy state while a
# payload file is slow to come (gauge and waiting text), a script without blocks (finished at
# once, Close focused), Tab order, and the title-bar close ending the installer with 0.
source "$(dirname "$0")/window_common.sh" "$1" "$2" "${3:-}" "${4:-}"
start_x

# --- No display: the window cannot open; the installer does nothing and says so. (The Linux
# installer's own way out; a Windows program always has its desktop.) ---
if [[ -z $WINDOWS ]]; then
  mkdir -p "$WORK/nodisplay"
  "$MKINSTALL" build -o "$WORK/nodisplay/demo-setup" --stub "$STUB" \
    "$SRC/examples/demo/demo.rules.cfg.ini" >/dev/null
  code=0 nodisplay=$(unserved_display) || { fail "no unserved display number"; finish; }
  (cd "$WORK/nodisplay" && DISPLAY=:$nodisplay ./demo-setup 2>err) || code=$?
  if [[ $code == 2 && ! -e $WORK/nodisplay/demo-installed ]] && grep -q -- --silent "$WORK/nodisplay/err"; then
    ok "without a display nothing is done and the silent command is shown"
  else
    fail "without a display: exit $code, files: $(ls "$WORK/nodisplay" | tr '\n' ' ')"
  fi
fi

# --- No script: the bare installer in an empty folder. ---
mkdir -p "$WORK/empty"
cp "$STUB" "$WORK/empty/install$EXE"
start_app "$WORK/empty" ./install$EXE
WIN=$(wait_window "$WINDOW_TITLE") || { fail "no window on the no-script screen"; finish; }
locate "$WIN"
shot window_no_script
expect_layout "no-script screen"
expect_pixel "no-script screen: no panel" 125 200 $WINDOW_COLOR
[[ -n $(dark_box 120 0 369 137) ]] && ok "no-script screen: Mess shows its text" \
  || fail "no-script screen: Mess is empty"
next_before=$(region_sum $NEXT_X $NEXT_Y $BUTTON_W $BUTTON_H)
xdotool mousemove $((WX + NEXT_X + 45)) $((WY + NEXT_Y + 13)) mousedown 1
shot window_no_script_next_down
[[ $(region_sum $NEXT_X $NEXT_Y $BUTTON_W $BUTTON_H) == "$next_before" ]] \
  && ok "disabled Next does not react to the mouse" || fail "disabled Next changed on mouse-down"
xdotool mouseup 1
click $((CANCEL_X + 45)) $((CANCEL_Y + 13))
code=$(exit_code)
[[ $code == 0 ]] && ok "Cancel on the no-script screen ends with 0" || fail "Cancel: $code"

# --- Busy: the third file is a named pipe, so copying waits on it with the busy state shown. ---
mkdir -p "$WORK/busy/src"
cd "$WORK/busy"
printf 'first file\n' >src/a.txt
seeded_bytes 5000 15 >src/b.bin
cp1251 '<cf>
!info
Медленная установка.
!src
src\
!dst
out\
!files
a.txt | R:A
b.bin | R:B | lzw
slow.fifo
<end>' >busy.rules.cfg.ini
"$MKINSTALL" build -o busy-setup$EXE --stub "$STUB" busy.rules.cfg.ini >/dev/null
mkfifo src/slow.fifo
# The pipe is held open for writing from here on: the installer's read of it waits for the data
# (the Linux installer's and Wine's alike) instead of meeting an empty file.
exec {SLOW}<>src/slow.fifo
start_app "$WORK/busy" ./busy-setup$EXE
WIN=$(wait_window "$WINDOW_TITLE") || { fail "no window for the busy test"; finish; }
locate "$WIN"
# Tab order from Next: Cancel, EditDST (its text then selected whole), Next again after the
# check box. Typing into the edit box after one Tab from Cancel replaces the whole text.
xdotool mousemove $((WX + 250)) $((WY + 100)) key Tab Tab
sleep 0.2
xdotool type --delay 20 'out2\'
sleep 0.2
click $((NEXT_X + 45)) $((NEXT_Y + 13))
wait_pixel 120 150 000000 || fail "busy state: no gauge within 10 s"
shot window_busy
expect_layout "busy state"
expect_pixel "busy state: gauge border" 120 150 000000
expect_pixel "busy state: gauge bar (2 of 3 files)" 122 152 000080
expect_pixel "busy state: gauge bar end" $((121 + 244 - 1)) 160 000080
expect_pixel "busy state: gauge background" $((121 + 244 + 20)) 160 FFFFFF
expect_pixel "busy state: gauge right end" 487 166 FFFFFF
[[ -n $(dark_box 120 0 369 137) ]] && ok "busy state: the waiting text shows" \
  || fail "busy state: Mess is empty"
# The installer waits on the pipe; the data and the end of the file let it go on. A click on
# Cancel meanwhile is not taken: the window takes no input while a step runs.
[[ ! -e out2/slow.fifo && -s $WORK/app.pid && ! -s $WORK/app.code ]] \
  && ok "the installer waits for the slow file" || fail "the installer did not wait for the pipe"
click $((CANCEL_X + 45)) $((CANCEL_Y + 13))
sleep 0.3  # the click reaches the installer's queue
echo "the slow file" >&$SLOW
exec {SLOW}>&-
for _ in $(seq 100); do
  [[ -e out2/slow.fifo ]] && break
  sleep 0.1
done
shot window_after_busy
if [[ -f out2/a.txt && -f out2/b.bin && ! -e out ]] && cmp -s src/b.bin out2/b.bin; then
  ok "the edited destination was used (Tab, Tab selected all of EditDST)"
else
  fail "files not in the typed destination out2: $(ls -R . | tr '\n' ' ')"
fi
[[ $(cat out2/slow.fifo 2>/dev/null) == "the slow file" ]] && ok "the slow file arrived" \
  || fail "the slow file did not arrive"
expect_layout "after the copy" no-next
sleep 0.5  # time for a click taken late to end the installer
[[ ! -s $WORK/app.code ]] && ok "the click on Cancel during the step was not taken" \
  || fail "a click during the step ended the installer: $(cat "$WORK/app.code")"

# The title-bar close (the window manager's delete request) ends the installer with 0.
close_window "$WIN"
code=$(exit_code)
[[ $code == 0 ]] && ok "closing the window ends with 0" || fail "close: $code"

# --- A script without blocks: the finished screen before the window shows, Close focused. ---
mkdir -p "$WORK/none"
cd "$WORK/none"
cp "$STUB" install$EXE
cp1251 '# nothing to do

' >install.rules.cfg.ini
start_app "$WORK/none" ./install$EXE
WIN=$(wait_window "$WINDOW_TITLE") || { fail "no window for the empty script"; finish; }
locate "$WIN"
shot window_finished_at_start
expect_layout "finished at start" no-next
xdotool mousemove $((WX + 250)) $((WY + 100)) key Return
code=$(exit_code)
[[ $code == 0 ]] && ok "Enter presses the focused Close at once" || fail "Enter: $code"
finish
