#!/usr/bin/env bash
# The demo installer in its window: the copy screen's layout at the pixel, the pressed face,
# Escape, Next through the copy and start blocks to the finished screen, the installed files,
# the shortcut and the started program, and Enter on the focused Close button.
source "$(dirname "$0")/window_common.sh" "$1" "$2" "${3:-}" "${4:-}"
start_x

# The demo installer, made here by mkinstall from the committed demo.
mkdir -p "$WORK/run"
"$MKINSTALL" build -o "$WORK/run/demo-setup$EXE" --stub "$STUB" "$DEMO_SCRIPT" >/dev/null
start_app "$WORK/run" ./demo-setup$EXE
WIN=$(wait_window "$WINDOW_TITLE") || { fail "no window titled $WINDOW_TITLE"; finish; }
locate "$WIN"
[[ $WW == 501 && $WH == 302 ]] && ok "client area 501 x 302" || fail "client area $WW x $WH"
shot window_copy
expect_layout "copy screen"
expect_pixel "copy screen: PanelDST colour" 125 200 $PANEL_COLOR
expect_pixel "copy screen: PanelDST bevel highlight" 120 174 FFFFFF
expect_pixel "copy screen: PanelDST bevel shadow" 488 252 808080
expect_pixel "copy screen: Bevel1 top line" 200 220 FFFFFF
expect_pixel "copy screen: Bevel1 bottom line" 200 222 808080
expect_pixel "copy screen: EditDST background" 470 199 FFFFFF
expect_pixel "copy screen: gauge hidden" 300 159 $WINDOW_COLOR
[[ -n $(dark_box 120 0 369 137) ]] && ok "copy screen: Mess shows the info text" \
  || fail "copy screen: Mess is empty"
released=$(dark_box $((NEXT_X + 3)) $((NEXT_Y + 3)) 85 21)
cancel_before=$(region_sum $((CANCEL_X + 3)) $((CANCEL_Y + 3)) 85 21)

# Escape presses nothing and closes nothing. The installer takes events in order, so once it
# shows the pressed face below it has handled the Escape before it: checked there, not after a
# blind wait.
xdotool mousemove $((WX + 250)) $((WY + 100)) key Escape

# The pressed face: the caption moves one pixel right and one down while the button is held;
# the mouse leaves the button before it is released, so nothing is clicked.
xdotool mousemove $((WX + NEXT_X + 45)) $((WY + NEXT_Y + 13)) mousedown 1
read -r rl rt rw rh <<<"$released"
pressed_box="$((rl + 1)) $((rt + 1)) $rw $rh"
for _ in $(seq 50); do  # up to 10 s
  [[ $(dark_box_now $((NEXT_X + 3)) $((NEXT_Y + 3)) 85 21) == "$pressed_box" ]] && break
  sleep 0.2
done
shot window_next_pressed
pressed=$(dark_box $((NEXT_X + 3)) $((NEXT_Y + 3)) 85 21)
if [[ -n $released && $pressed == "$pressed_box" ]]; then
  ok "pressed caption moved by (1, 1): $released -> $pressed"
else
  fail "pressed caption box $pressed, released $released"
fi
expect_pixel "pressed face still fills from (3, 3)" $((NEXT_X + 3)) $((NEXT_Y + 3)) $FACE_COLOR
if kill -0 "$APP_PID" 2>/dev/null && [[ ! -e $WORK/run/demo-installed ]]; then
  ok "Escape closes nothing and presses nothing"
else
  fail "Escape ended the installer or started the copy"
fi
xdotool mousemove $((WX + 250)) $((WY + 100))
sleep 0.2  # the move must reach the button before the release
xdotool mouseup 1
# A release off the button that clicked would run the copy; the start screen then comes after
# the one click below only if it did not (two clicks would show the finished screen).
[[ ! -e $WORK/run/demo-installed ]] && ok "releasing off the button clicks nothing (yet)" \
  || fail "releasing off the button ran the copy"

# Next: the copy block installs the files and the start screen follows (the edit box's white
# gives way to the start panel's green).
click $((NEXT_X + 45)) $((NEXT_Y + 13))
wait_pixel 470 199 $PANEL_COLOR || fail "no start screen within 10 s"
shot window_start
expect_layout "start screen"
expect_pixel "start screen: PanelSTA colour" 125 200 $PANEL_COLOR
expect_pixel "start screen: no edit box" 470 199 $PANEL_COLOR
PAYLOAD=$DEMO_PAYLOAD
same=0
for pair in readme.txt:readme.txt license.txt:license.txt docs/руководство.txt:docs/руководство.txt \
  images/sunrise.jpg:images/sunrise.jpg images/forest.jpg:images/forest.jpg \
  data.bin:data/data.bin bin/$HELLO:bin/$HELLO; do
  if cmp -s "$PAYLOAD/${pair%%:*}" "$WORK/run/demo-installed/${pair#*:}"; then
    same=$((same + 1))
  else
    fail "installed ${pair#*:} differs from the payload's ${pair%%:*}"
  fi
done
((same == 7)) && ok "all 7 demo files installed byte for byte" || fail "$same of 7 demo files installed"
# Permission bits are the Linux installer's own.
if [[ -z $WINDOWS ]]; then
  [[ -x $WORK/run/demo-installed/bin/hello.sh ]] && ok "the program is installed executable" \
    || fail "bin/hello.sh is not executable"
fi
# A desktop entry on Linux, a shell link on Windows.
link=$HOME/Desktop/hello$([[ -n $WINDOWS ]] && echo .lnk || echo .desktop)
[[ -s $link ]] && ok "shortcut made on the desktop" || fail "no desktop shortcut $link"

# Next on the start screen runs the program, then the finished screen: Next hidden, Cancel
# relabelled and focused.
click $((NEXT_X + 45)) $((NEXT_Y + 13))
wait_pixel 125 200 $WINDOW_COLOR || fail "no finished screen within 10 s"
# The installer shows the finished screen only once the program it started has ended.
[[ -f $WORK/run/demo-installed/bin/started.txt ]] && ok "the start block ran the program" \
  || fail "the program did not run"
shot window_finished
expect_layout "finished screen" no-next
expect_pixel "finished screen: panels hidden" 125 200 $WINDOW_COLOR
[[ $(region_sum $((CANCEL_X + 3)) $((CANCEL_Y + 3)) 85 21) != "$cancel_before" ]] \
  && ok "Cancel shows its new caption" || fail "Cancel's caption did not change"

# Enter presses the focused button, which must be Cancel: the installer ends with code 0.
xdotool mousemove $((WX + 250)) $((WY + 100)) key Return
code=$(exit_code)
[[ $code == 0 ]] && ok "Enter on the focused Close ends the installer with 0" \
  || fail "after Enter the installer: $code"
finish
