#!/usr/bin/env bash
# install.exe's command line as Windows users give it. Switches in any letter case; /? and -?
# show the usage in a box, and an argument that is not ours (a file dropped on setup.exe in
# Explorer) shows a box naming it with the usage, exit 2, so that nothing ends unseen by someone
# who has no console; with /S no box ever waits. A destination given with blanks or dots at the
# end of its names installs where Windows would put it ("c:\app \" is "c:\app"); a lone surrogate
# in /D= or /LOG= reaches the folder and the log unchanged; a shortcut whose target is longer than
# a link holds is reported, not left empty.
# $1: build folder, $2: source folder, $3: X display number (the first free one when not
# given), $4: install.exe (when not given: the Windows build's, found beside the build folder).
source "$(dirname "$0")/window_common.sh" "$1" "$2" "${3:-}" "${4:-windows}"
start_x

# What earlier runs in this prefix installed goes first.
rm -rf "$WINE_C/default" "$WINE_C/typed"* "$WINE_C/app" "$WINE_C/app "* "$WINE_C/app.log" "$WINE_C/long" "$WINE_C/sur"
rm -f "$WINE_DESKTOP/tool.lnk"

# The installer: the bare stub, reading the script file of its current folder.
RUN_DIR=$WORK/run
mkdir -p "$RUN_DIR/payload"
echo "some text" >"$RUN_DIR/payload/f.txt"
printf 'MZ' >"$RUN_DIR/payload/tool.exe"
cp1251 $'<cf>\n!info\nТекст\n!src\npayload\\\n!dst\nc:\\default\\\n!files\nf.txt\ntool.exe | \\bin\\\n!ico\ny|bin\\tool.exe\n<end>' \
  >"$RUN_DIR/install.rules.cfg.ini"
cp "$STUB" "$RUN_DIR/Setup.exe"

# box_text: the texts of the message box titled Setup, one a line.
cat >"$WORK/box_text.c" <<'C'
#include <windows.h>
#include <stdio.h>
static BOOL CALLBACK each(HWND w, LPARAM l) {
  wchar_t text[2048] = L"";
  char utf8[8192];
  (void)l;
  GetWindowTextW(w, text, 2048);
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
  printf("%s\n", utf8);
  return TRUE;
}
int wmain(void) {
  HWND box = FindWindowW(L"#32770", L"Setup");
  if (!box) return 1;
  EnumChildWindows(box, each, 0);
  return 0;
}
C
x86_64-w64-mingw32-gcc -municode -O2 -s -o "$WORK/box_text.exe" "$WORK/box_text.c" -luser32 \
  || { fail "cannot build the box reader"; finish; }
box_text() { (unset DISPLAY; wine "$WORK/box_text.exe" 2>/dev/null | tr -d '\r'); }

# boxed WHAT CODE TEXT ARGS...: runs Setup.exe with ARGS; a box titled Setup must open whose
# text holds TEXT; OK closes it and the program ends with CODE.
boxed() {
  local what=$1 code=$2 text=$3 got
  shift 3
  start_app "$RUN_DIR" ./Setup.exe "$@"
  if ! BOX=$(wait_window Setup); then
    fail "$what: no box (exit $(cat "$WORK/app.code" 2>/dev/null), stderr $(app_stderr))"
    return
  fi
  got=$(box_text)
  [[ $got == *"$text"* && $got == *"/LOG=файл"* ]] && ok "$what: a box shows the text and the usage" \
    || fail "$what: the box says: $got"
  locate "$BOX"
  xdotool key --window "$BOX" Return
  got=$(exit_code)
  [[ $got == "$code" ]] && ok "$what: ends with $code after OK" || fail "$what: ends with $got, want $code"
}
boxed "/?" 0 "Параметры командной строки" "/?"
boxed "-?" 0 "Параметры командной строки" "-?"
[[ $(cat "$WORK/app.out") == usage:* ]] && ok "-?: the usage on stdout too" || fail "-?: stdout: $(cat "$WORK/app.out")"
boxed "a dropped file" 2 'Неверный параметр командной строки: C:\Users\me\Документ.txt' 'C:\Users\me\Документ.txt'
boxed "/D= without /S" 2 'Неверный параметр командной строки: /d=c:\x' '/d=c:\x'
[[ $(app_stderr) == *"--dir is only used with --silent"* ]] && ok "/D= without /S: the reason on stderr" \
  || fail "/D= without /S: stderr: $(app_stderr)"

# With /S nothing waits for a box: a wrong argument ends at once with 2 and its reason on stderr.
start_app "$RUN_DIR" ./Setup.exe /s /nonsense
code=$(exit_code)
[[ $code == 2 && $(app_stderr) == *"unknown argument: /nonsense"* ]] && ok "/s with a wrong argument: exit 2 at once, on stderr" \
  || fail "/s with a wrong argument: exit $code, stderr $(app_stderr)"
[[ -z $(xdotool search --onlyvisible --name Setup 2>/dev/null) ]] || fail "/s with a wrong argument opened a window"

# --- lower-case switches; trailing blanks and dots trimmed from each folder name ----------------
start_app "$RUN_DIR" ./Setup.exe /s '/d=c:\app \sub. .\' '/log=c:\app.log'
code=$(exit_code)
[[ $code == 0 ]] && ok "/s /d= /log= in lower case install" || fail "lower-case switches: exit $code, $(app_stderr)"
[[ -f $WINE_C/app/sub/f.txt && -f $WINE_C/app/sub/bin/tool.exe ]] && ok "trimmed: installed in c:\\app\\sub" \
  || fail "nothing in c:\\app\\sub: $(ls "$WINE_C")"
[[ ! -e "$WINE_C/app " && ! -e "$WINE_C/app/sub." && ! -e "$WINE_C/app/sub. ." ]] && ok "no folder whose name ends in a blank or a dot" \
  || fail "a folder with a trailing blank or dot was made"
[[ -s $WINE_C/app.log ]] && ok "/log= in lower case writes the log" || fail "no log at c:\\app.log"
[[ -f $WINE_DESKTOP/tool.lnk ]] && ok "the shortcut of a short destination is written" || fail "no shortcut"
rm -f "$WINE_DESKTOP/tool.lnk"

# --- the same for a destination typed into the window --------------------------------------------
rm -rf "$WINE_C/typed"
start_app "$RUN_DIR" ./Setup.exe
if WIN=$(wait_window "$WINDOW_TITLE"); then
  locate "$WIN"
  # Tab twice from Next: the edit box, its text selected; what is typed replaces it.
  xdotool mousemove $((WX + 250)) $((WY + 100)) key Tab Tab
  xdotool type --delay 30 'c:\typed \dir. \'
  click $((NEXT_X + 45)) $((NEXT_Y + 13))
  wait_pixel $((NEXT_X + 45)) $((NEXT_Y + 13)) $WINDOW_COLOR || fail "typed: no finished screen"
  [[ -f $WINE_C/typed/dir/f.txt ]] && ok "typed 'c:\typed \dir. \': installed in c:\typed\dir" \
    || fail "typed: nothing in c:\typed\dir: $(ls "$WINE_C")"
  [[ ! -e "$WINE_C/typed " && ! -e "$WINE_C/typed/dir." ]] && ok "typed: no folder whose name ends in a blank or a dot" \
    || fail "typed: a folder with a trailing blank or dot was made"
  click $((CANCEL_X + 45)) $((CANCEL_Y + 13))
  exit_code >/dev/null
else
  fail "typed: no window"
fi
rm -f "$WINE_DESKTOP/tool.lnk"

# --- a destination longer than a link holds: installed, and the shortcut reported -------------
long='c:\long'
for _ in 1 2 3 4 5 6; do long+='\'$(printf 'd%.0s' $(seq 40)); done
start_app "$RUN_DIR" ./Setup.exe /S "/D=$long"
code=$(exit_code)
[[ $code == 0 ]] && ok "a destination of ${#long} characters installs" || fail "long destination: exit $code, $(app_stderr)"
[[ -f $WINE_C/long/$(printf 'd%.0s' $(seq 40))/$(printf 'd%.0s' $(seq 40))/$(printf 'd%.0s' $(seq 40))/$(printf 'd%.0s' $(seq 40))/$(printf 'd%.0s' $(seq 40))/$(printf 'd%.0s' $(seq 40))/bin/tool.exe ]] \
  || fail "long destination: tool.exe not installed"
[[ $(app_stderr) == *"warning: "*"tool.lnk"*"ярлык не сохранил путь"*"tool.exe"* ]] && ok "long destination: the shortcut is reported as not written" \
  || fail "long destination: no warning about the shortcut: $(app_stderr)"
[[ ! -e $WINE_DESKTOP/tool.lnk ]] && ok "long destination: no empty shortcut left on the desktop" \
  || fail "long destination: a shortcut without a target was left"

# --- a lone surrogate in /D= and /LOG= ---------------------------------------------------------
# A launcher passes the wide command line (a Linux command line cannot hold a lone surrogate) and
# then looks for the names by their wide forms. This Wine makes no file or folder whose name holds
# a lone surrogate (Windows does): the install stops there, and what is checked is that the name
# never turned into U+FFFD on the way, which would install into a folder of another name, exit 0.
cat >"$WORK/launch.c" <<'C'
#include <windows.h>
#include <stdio.h>
int wmain(int argc, wchar_t** argv) {
  wchar_t dir[] = L"Setup.exe /S \"/D=C:\\sur\\a\xD800" L"b\"";
  wchar_t log[] = L"Setup.exe /S /D=C:\\sur\\plain \"/LOG=C:\\sur\\log\xDC00.txt\"";
  const int want_log = argc > 1 && argv[1][0] == L'l';
  STARTUPINFOW si = {sizeof si};
  PROCESS_INFORMATION pi;
  CreateDirectoryW(L"C:\\sur", NULL);
  if (!CreateProcessW(L"Setup.exe", want_log ? log : dir, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
    return 3;
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD code = 9;
  GetExitCodeProcess(pi.hProcess, &code);
  printf("exit=%lu given=%d replaced=%d\n", code,
         GetFileAttributesW(want_log ? L"C:\\sur\\log\xDC00.txt" : L"C:\\sur\\a\xD800" L"b") !=
             INVALID_FILE_ATTRIBUTES,
         GetFileAttributesW(want_log ? L"C:\\sur\\log\xFFFD.txt" : L"C:\\sur\\a\xFFFD" L"b") !=
             INVALID_FILE_ATTRIBUTES);
  return 0;
}
C
x86_64-w64-mingw32-gcc -municode -O2 -s -o "$RUN_DIR/launch.exe" "$WORK/launch.c" \
  || { fail "cannot build the launcher"; finish; }
launch() { (cd "$RUN_DIR" && unset DISPLAY && wine launch.exe "$@" 2>/dev/null | tr -d '\r'); }
# Windows: exit=0 given=1; this Wine: exit=1 (the folder cannot be made) given=0. Never replaced.
got=$(launch dir)
[[ $got == *"replaced=0" && ($got == "exit=0 given=1 "* || $got == "exit=1 given=0 "*) ]] \
  && ok "a lone surrogate in /D= stays in the destination's name ($got)" \
  || fail "lone surrogate in /D=: $got"
# Windows: the log made, exit=0; this Wine: the log cannot be opened, exit=2 before installing.
got=$(launch log)
[[ $got == *"replaced=0" && ($got == "exit=0 given=1 "* || $got == "exit=2 given=0 "*) ]] \
  && ok "a lone surrogate in /LOG= stays in the log's name ($got)" \
  || fail "lone surrogate in /LOG=: $got"
finish
