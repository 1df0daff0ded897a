#!/usr/bin/env bash
# The faces the Win32 window gets, on a system whose ANSI code page is 1251 and on one whose is
# 1252. The test prefix holds Wine's bitmap fonts, as a Windows system holds its own. The window,
# asked to (INSTALL_REPORT_FACES), says on stderr which face and charset the system gave each of
# its fonts and how wide Label1's caption is in it: on 1251 the bitmap "MS Sans Serif" with
# Cyrillic, the caption 101 pixels as the layout sizes Label1; on 1252 every font still has the
# Cyrillic charset (a face of the system's choosing: the default charset would give the Western
# bitmap face, which draws the Russian texts as boxes). Every text of the window is shot on both:
# the info text, the waiting text, the finished and no-script texts, Label1, both check boxes and
# both button faces.
# $1: build folder, $2: source folder, $3: X display number (the first free one when not
# given), $4: install.exe (when not given: the Windows build's, found beside the build folder).
source "$(dirname "$0")/window_common.sh" "$1" "$2" "${3:-}" "${4:-windows}"
start_x

# The installers: the demo (copy, start and finished screens), one whose copy stops on a missing
# file (the waiting text stays once its error box is closed), and the bare stub (no script).
mkdir -p "$WORK/run" "$WORK/broken" "$WORK/bare"
"$MKINSTALL" build -o "$WORK/run/Setup.exe" --stub "$STUB" "$DEMO_SCRIPT" >/dev/null
cp1251 $'<cf>\n!info\nТекст\n!src\npayload\\\n!dst\nbroken-installed\\\n!files\nmissing.txt\n<end>' \
  >"$WORK/broken/install.rules.cfg.ini"
cp "$STUB" "$WORK/broken/Setup.exe"  # the script file of its folder, whose file is missing
cp "$STUB" "$WORK/bare/Setup.exe"

MESS="120 0 369 137"
LABEL1="132 191 101 13" CHECKSC="128 228 209 17" CHECKSTA="136 206 337 17"
NEXT_FACE="$((NEXT_X + 3)) $((NEXT_Y + 3)) 85 21" CANCEL_FACE="$((CANCEL_X + 3)) $((CANCEL_Y + 3)) 85 21"

# drawn LANG NAME X Y W H: the region holds text (dark pixels) in the current shot.
drawn() {
  local lang=$1 name=$2
  shift 2
  [[ -n $(dark_box "$@") ]] && ok "$lang: $name is drawn" || fail "$lang: $name shows nothing"
}

# screens LANG: runs the three installers under LANG; the faces the window got go to
# $WORK/faces.LANG, Label1's ink to $WORK/ink.LANG.
screens() {
  local lang=$1 code
  INSTALL_REPORT_FACES=1 LANG=$lang start_app "$WORK/run" ./Setup.exe
  WIN=$(wait_window "$WINDOW_TITLE") || { fail "$lang: no window"; return 1; }
  locate "$WIN"
  app_stderr >"$WORK/faces.$lang"
  shot "fonts_copy_$lang"
  drawn "$lang" "the info text" $MESS
  drawn "$lang" "Label1" $LABEL1
  drawn "$lang" "CheckSC" $CHECKSC
  drawn "$lang" "Next's caption" $NEXT_FACE
  drawn "$lang" "Cancel's caption" $CANCEL_FACE
  dark_box $LABEL1 >"$WORK/ink.$lang"
  click $((NEXT_X + 45)) $((NEXT_Y + 13))
  # The start screen: where CheckSC's box was, the panel's green.
  wait_pixel 131 236 $PANEL_COLOR || fail "$lang: no start screen"
  shot "fonts_start_$lang"
  drawn "$lang" "the start screen's info text" $MESS
  drawn "$lang" "CheckSTA" $CHECKSTA
  click $((NEXT_X + 45)) $((NEXT_Y + 13))
  wait_pixel $((NEXT_X + 45)) $((NEXT_Y + 13)) $WINDOW_COLOR || fail "$lang: no finished screen"
  shot "fonts_finished_$lang"
  drawn "$lang" "the finished text" $MESS
  drawn "$lang" "Close's caption" $CANCEL_FACE
  click $((CANCEL_X + 45)) $((CANCEL_Y + 13))
  code=$(exit_code)
  [[ $code == 0 ]] || fail "$lang: the demo ended with $code"

  LANG=$lang start_app "$WORK/broken" ./Setup.exe
  WIN=$(wait_window "$WINDOW_TITLE") || { fail "$lang: no window (broken)"; return 1; }
  locate "$WIN"
  click $((NEXT_X + 45)) $((NEXT_Y + 13))
  BOX=$(wait_window "Setup") || { fail "$lang: no error box"; return 1; }
  locate "$BOX"
  xdotool mousemove $((WX + WW / 2)) $((WY + WH - 24)) click 1
  gone_window Setup || fail "$lang: the error box stays"
  locate "$WIN"
  shot "fonts_waiting_$lang"
  drawn "$lang" "the waiting text" $MESS
  click $((CANCEL_X + 45)) $((CANCEL_Y + 13))
  exit_code >/dev/null

  LANG=$lang start_app "$WORK/bare" ./Setup.exe
  WIN=$(wait_window "$WINDOW_TITLE") || { fail "$lang: no window (bare)"; return 1; }
  locate "$WIN"
  shot "fonts_noscript_$lang"
  drawn "$lang" "the no-script text" $MESS
  click $((CANCEL_X + 45)) $((CANCEL_Y + 13))
  exit_code >/dev/null
}

screens ru_RU.UTF-8
screens C.UTF-8

# face NAME LANG: "FACE|CHARSET|WIDTH" of the window's font NAME (window, next, mess).
face() { sed -n "s/^$1: //p" "$WORK/faces.$2" | tr -d '\r'; }
got=$(face window ru_RU.UTF-8)
[[ $got == "MS Sans Serif|204|101" ]] && ok "1251: the window's font is the bitmap MS Sans Serif, Label1's caption 101 pixels" \
  || fail "1251: the window's font: '$got', want 'MS Sans Serif|204|101'"
for name in next mess; do
  got=$(face $name ru_RU.UTF-8)
  [[ $got == "MS Sans Serif|204|"* ]] && ok "1251: $name's font is the bitmap MS Sans Serif with Cyrillic" \
    || fail "1251: $name's font: '$got'"
done
for name in window next mess; do
  got=$(face $name C.UTF-8)
  [[ $got == *"|204|"* ]] && ok "1252: $name's font has the Cyrillic charset ($got)" \
    || fail "1252: $name's font: '$got', want the Cyrillic charset 204"
done

# Label1's caption in the bitmap face: its extent is 101 pixels; the ink of its last letter ends
# a pixel inside it on either side (x 1 to 99).
read -r left _ width _ <"$WORK/ink.ru_RU.UTF-8" || true  # one line, without its line end
[[ $left == 1 && $width == 99 ]] && ok "1251: Label1's caption is drawn $width pixels wide, as the bitmap face draws it" \
  || fail "1251: Label1's caption ink: left $left, width $width, want 1 and 99"
finish
