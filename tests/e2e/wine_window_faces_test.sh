#!/usr/bin/env bash
# The faces of Next and Cancel come from their replaced window procedures: a helper in the
# installer's session lets the system draw a button its own way (BM_SETSTATE, which paints at once
# and is none of the four messages), then sends one message; after WM_SETFOCUS, WM_PAINT,
# WM_LBUTTONDOWN and WM_LBUTTONUP the face's green is back at (3, 3) of the button, pressed or
# released, and after any other message it is not.
# $1: build folder, $2: source folder, $3: X display number (the first free one when not
# given), $4: install.exe (when not given: the Windows build's, found beside the build folder).
source "$(dirname "$0")/window_common.sh" "$1" "$2" "${3:-}" "${4:-windows}"
start_x

# poke BUTTON MESSAGE...: sends the messages, in order, to the button captioned BUTTON of the
# installer's window. MESSAGE: system (the system's own drawing of the button), focus, paint,
# down, up, other (WM_MOUSEMOVE).
cat >"$WORK/poke.c" <<'C'
#include <windows.h>
#include <string.h>
int wmain(int argc, wchar_t** argv) {
  HWND form = FindWindowW(NULL, L"установка программы");
  HWND button = form ? FindWindowExW(form, NULL, L"Button", argc > 1 ? argv[1] : L"") : NULL;
  if (!button) return 2;
  for (int i = 2; i < argc; ++i) {
    const wchar_t* m = argv[i];
    if (!wcscmp(m, L"system")) {
      SendMessageW(button, BM_SETSTATE, TRUE, 0);
      SendMessageW(button, BM_SETSTATE, FALSE, 0);
    } else if (!wcscmp(m, L"focus")) {
      SendMessageW(button, WM_SETFOCUS, 0, 0);
    } else if (!wcscmp(m, L"paint")) {
      RedrawWindow(button, NULL, NULL, RDW_INVALIDATE | RDW_UPDATENOW);
    } else if (!wcscmp(m, L"down")) {
      SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(45, 13));
    } else if (!wcscmp(m, L"up")) {
      SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(45, 13));
    } else if (!wcscmp(m, L"other")) {
      SendMessageW(button, WM_MOUSEMOVE, 0, MAKELPARAM(45, 13));
    } else {
      return 3;
    }
  }
  return 0;
}
C
x86_64-w64-mingw32-gcc -municode -O2 -s -o "$WORK/poke.exe" "$WORK/poke.c" -luser32 \
  || { fail "cannot build the helper"; finish; }
poke() { wine "$WORK/poke.exe" "$@" >/dev/null 2>&1 || fail "helper failed: $*"; }

# The no-script screen: Next is disabled, so pressing and releasing it from the helper clicks
# nothing that acts (Next has no block to act on).
mkdir -p "$WORK/empty"
cp "$STUB" "$WORK/empty/install.exe"
start_app "$WORK/empty" ./install.exe
WIN=$(wait_window "$WINDOW_TITLE") || { fail "no window"; finish; }
locate "$WIN"

for b in Next:$NEXT_X:далее Cancel:$CANCEL_X:отмена; do
  IFS=: read -r name x caption <<<"$b"
  poke "$caption" system
  shot "faces_${name}_system"
  expect_not_pixel "$name drawn by the system: no face" $((x + 3)) $((NEXT_Y + 3)) $FACE_COLOR
  poke "$caption" system other
  shot "faces_${name}_other"
  expect_not_pixel "$name after another message: no face" $((x + 3)) $((NEXT_Y + 3)) $FACE_COLOR
  # Cancel's release clicks it, which ends the installer: its released face is seen after paint.
  messages="focus paint down up"
  [[ $name == Cancel ]] && messages="focus paint down"
  for message in $messages; do
    poke "$caption" system "$message"
    shot "faces_${name}_$message"
    expect_pixel "$name face after $message" $((x + 3)) $((NEXT_Y + 3)) $FACE_COLOR
    case $message in
      down) pressed=$(dark_box $((x + 3)) $((NEXT_Y + 3)) 85 21) ;;
      paint) released=$(dark_box $((x + 3)) $((NEXT_Y + 3)) 85 21) ;;
    esac
  done
  read -r rl rt rw rh <<<"$released"
  read -r pl pt pw ph <<<"$pressed"
  if [[ -n $released && $pl == $((rl + 1)) && $pt == $((rt + 1)) && $pw == "$rw" && $ph == "$rh" ]]; then
    ok "$name: the pressed caption sits one pixel right and down: $released -> $pressed"
  else
    fail "$name: pressed caption box $pressed, released $released"
  fi
done
poke отмена up
code=$(exit_code)
[[ $code == 0 ]] && ok "Cancel released by the helper clicks it: the installer ends with 0" \
  || fail "after Cancel's release: $code"
finish
