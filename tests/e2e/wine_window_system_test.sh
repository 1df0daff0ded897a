#!/usr/bin/env bash
# The Win32 window as the system sees it. The taskbar button is named with the application title
# (the installer's file name cut at its first "."), not with the window's caption. While a step
# runs (a long copy) and while a started program runs, the window answers the system within two
# seconds (a window that takes no message for five is shown as not responding, and its user may
# end the install), while the user's clicks meanwhile are still dropped.
# $1: build folder, $2: source folder, $3: X display number (the first free one when not
# given), $4: install.exe (when not given: the Windows build's, found beside the build folder).
source "$(dirname "$0")/window_common.sh" "$1" "$2" "${3:-}" "${4:-windows}"
start_x

# probe taskbar: the titles of the installer's windows that get a taskbar button (visible, top
#   level, no owner, not a tool window), one a line.
# probe ping: 0 when the installer's window answers a message within two seconds, 1 when not.
cat >"$WORK/probe.c" <<'C'
#include <windows.h>
#include <stdio.h>
static DWORD pid;
static BOOL CALLBACK each(HWND w, LPARAM l) {
  DWORD p = 0;
  (void)l;
  GetWindowThreadProcessId(w, &p);
  if (p != pid || !IsWindowVisible(w)) return TRUE;
  LONG_PTR ex = GetWindowLongPtrW(w, GWL_EXSTYLE);
  if (((ex & WS_EX_APPWINDOW) || GetWindow(w, GW_OWNER) == NULL) && !(ex & WS_EX_TOOLWINDOW)) {
    wchar_t title[256] = L"";
    char utf8[1024];
    GetWindowTextW(w, title, 256);
    WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8, sizeof utf8, NULL, NULL);
    printf("%s\n", utf8);
  }
  return TRUE;
}
int wmain(int argc, wchar_t** argv) {
  HWND form = FindWindowW(L"installFormMain", NULL);
  if (!form || argc != 2) return 2;
  if (!wcscmp(argv[1], L"taskbar")) {
    GetWindowThreadProcessId(form, &pid);
    EnumWindows(each, 0);
    return 0;
  }
  DWORD_PTR result;
  return SendMessageTimeoutW(form, WM_NULL, 0, 0, SMTO_BLOCK, 2000, &result) ? 0 : 1;
}
C
x86_64-w64-mingw32-gcc -municode -O2 -s -o "$WORK/probe.exe" "$WORK/probe.c" -luser32 \
  || { fail "cannot build the probe"; finish; }
probe() { (unset DISPLAY; wine "$WORK/probe.exe" "$@" 2>/dev/null | tr -d '\r'); }

# A started program that runs until it is told to end (go.txt beside it); a GUI-subsystem one,
# so that no console of its own takes the keyboard.
cat >"$WORK/wait.c" <<'C'
#include <windows.h>
int WINAPI WinMain(HINSTANCE a, HINSTANCE b, LPSTR c, int d) {
  (void)a; (void)b; (void)c; (void)d;
  CloseHandle(CreateFileA("running.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL));
  for (int i = 0; i < 600; ++i) {
    if (GetFileAttributesA("go.txt") != INVALID_FILE_ATTRIBUTES) return 0;
    Sleep(100);
  }
  return 1;
}
C
mkdir -p "$WORK/run/payload"
x86_64-w64-mingw32-gcc -mwindows -O2 -s -o "$WORK/run/wait.exe" "$WORK/wait.c" \
  || { fail "cannot build the waiting program"; finish; }

# Enough files that the copy lasts several seconds.
FILES=600
lines=""
for i in $(seq 1 $FILES); do
  head -c 262144 /dev/zero >"$WORK/run/payload/f$i.bin"
  lines+="f$i.bin | \\many\\"$'\n'
done
cp1251 "<cf>"$'\n'"!info"$'\n'"Текст"$'\n'"!src"$'\n'"payload\\"$'\n'"!dst"$'\n'"system-installed\\"$'\n'"!files"$'\n'"$lines""<end>"$'\n'"<start>"$'\n'"!info"$'\n'"Запуск"$'\n'"!start"$'\n'"y|wait.exe"$'\n'"<end>" \
  >"$WORK/run/install.rules.cfg.ini"
cp "$STUB" "$WORK/run/Demo.Setup.exe"
start_app "$WORK/run" ./Demo.Setup.exe
WIN=$(wait_window "$WINDOW_TITLE") || { fail "no window"; finish; }
locate "$WIN"

buttons=$(probe taskbar)
[[ $buttons == Demo ]] && ok "the taskbar button is named with the application title" \
  || fail "taskbar buttons: '$buttons', want 'Demo'"

# --- a long copy ---------------------------------------------------------------------------------
# The block's files go in place together at its end: until then they lie under temporary names.
installed() { find "$WORK/run/system-installed" -name 'f*.bin' 2>/dev/null | wc -l; }
written() { find "$WORK/run/system-installed" -name '.install-*.new' 2>/dev/null | wc -l; }
click $((NEXT_X + 45)) $((NEXT_Y + 13))
for _ in $(seq 100); do  # the copy has begun
  (($(written) + $(installed) > 0)) && break
  sleep 0.05
done
click $((CANCEL_X + 45)) $((CANCEL_Y + 13))  # dropped: the step takes no input
answers=0
for round in 1 2 3; do
  if probe ping; then
    n=$(installed)
    if ((n < FILES)); then
      answers=$((answers + 1))
    else
      fail "round $round: the copy had ended when the window answered: too short to tell"
    fi
  else
    fail "round $round: the window did not answer within 2 s during the copy"
  fi
  sleep 0.3
done
((answers == 3)) && ok "during the copy the window answered the system each time" \
  || fail "during the copy the window answered $answers times of 3"
for _ in $(seq 300); do  # the start screen: the copy is over
  (($(installed) == FILES)) && break
  sleep 0.1
done
wait_pixel 131 236 $PANEL_COLOR || fail "no start screen after the copy"
[[ ! -s $WORK/app.code ]] && ok "a click on Cancel during the copy was dropped" \
  || fail "Cancel during the copy ended the installer: $(cat "$WORK/app.code")"

# --- a started program that runs until told ----------------------------------------------------
click $((NEXT_X + 45)) $((NEXT_Y + 13))
for _ in $(seq 300); do
  [[ -e $WORK/run/running.txt ]] && break
  sleep 0.1
done
[[ -e $WORK/run/running.txt ]] || fail "the start block's program did not start"
click $((CANCEL_X + 45)) $((CANCEL_Y + 13))  # dropped: the step takes no input
answered=1
for round in 1 2 3; do
  probe ping || { answered=0; fail "round $round: the window did not answer while the program ran"; }
  sleep 0.3
done
((answered)) && ok "while the started program ran the window answered the system each time" \
  || fail "while the started program ran the window did not always answer"
[[ ! -s $WORK/app.code ]] || fail "the installer ended while the program ran"
touch "$WORK/run/go.txt"
wait_pixel $((NEXT_X + 45)) $((NEXT_Y + 13)) $WINDOW_COLOR || fail "no finished screen"
[[ ! -s $WORK/app.code ]] && ok "a click on Cancel while the program ran was dropped" \
  || fail "Cancel while the program ran ended the installer: $(cat "$WORK/app.code")"
shot system_finished
click $((CANCEL_X + 45)) $((CANCEL_Y + 13))
code=$(exit_code)
[[ $code == 0 ]] && ok "Close ends with 0" || fail "Close: $code"
finish
