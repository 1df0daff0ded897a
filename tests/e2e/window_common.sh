# Helpers of the wizard window's end-to-end tests (sourced by window_*_test.sh, not run on its
# own). $1: build folder (with src/mkinstall), $2: source folder, $3: the X display number of this
# test, or empty for the first free one (the X server picks it), $4 (optional): the installer
# program to check: the Linux one ($BUILD/src/install) when not
# given, or a Windows install.exe, which then runs under Wine in the test run's prefix
# (wine_common.sh). The same checks hold for both windows. Each test runs its own Xvfb, drives the
# real installer with xdotool, and keeps its screenshots in $BUILD/screenshots/ (the Windows
# window's named wine_*). Skips (exit 77) only when Xvfb is not installed.
set -euo pipefail
# A command that ends the test under set -e says which: no failure is silent.
trap 'echo "FAIL: exit $? at line $LINENO of ${BASH_SOURCE[0]##*/}: $BASH_COMMAND" >&2' ERR

BUILD=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
DISPLAY_NUMBER=${3:-}
MKINSTALL=$BUILD/src/mkinstall
STUB=${4:-$BUILD/src/install}
# "windows": the install.exe of the Windows build inside or beside this one ($INSTALL_EXE when
# set).
if [[ $STUB == windows ]]; then
  STUB=${INSTALL_EXE:-}
  for candidate in "$BUILD"/windows/src/install.exe "$BUILD"/src/install.exe \
    "$BUILD"-mingw/src/install.exe "$(dirname "$BUILD")"/build-mingw/src/install.exe; do
    [[ -z $STUB && -f $candidate ]] && STUB=$candidate
  done
  [[ -n $STUB ]] || { echo "FAIL: no install.exe found beside $BUILD (set INSTALL_EXE)" >&2; exit 1; }
fi
[[ -e $STUB ]] && STUB=$(cd "$(dirname "$STUB")" && pwd)/$(basename "$STUB")
SHOTS=$BUILD/screenshots
if ! command -v Xvfb >/dev/null; then
  echo "SKIP: Xvfb is not installed"
  exit 77
fi
for tool in xdotool import convert xwininfo; do
  command -v $tool >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done
for f in "$MKINSTALL" "$STUB"; do
  [[ -x $f || -f $f ]] || { echo "FAIL: $f not built" >&2; exit 1; }
done
mkdir -p "$SHOTS"

# The host of the window under test. WINDOWS: set for the Win32 window. EXE: the executables'
# suffix. RUN: how a program of that host starts. WINDOW_CLASS: the X class of its windows.
# SHOT_PREFIX: before the screenshots' names.
if [[ $STUB == *.exe ]]; then
  WINDOWS=1 EXE=.exe RUN=(wine) WINDOW_CLASS='\.exe$' SHOT_PREFIX=wine_
  source "$(dirname "${BASH_SOURCE[0]}")/wine_common.sh"
else
  WINDOWS= EXE= RUN=() WINDOW_CLASS='^install$' SHOT_PREFIX=
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/window_e2e.XXXXXX")
XVFB_PID=
cleanup() {
  if [[ -s $WORK/app.pid ]] && kill "$(cat "$WORK/app.pid")" 2>/dev/null; then
    for _ in $(seq 50); do  # gone before its folder is removed
      kill -0 "$(cat "$WORK/app.pid")" 2>/dev/null || break
      sleep 0.1
    done
  fi
  [[ -n $XVFB_PID ]] && kill "$XVFB_PID" 2>/dev/null || true
  [[ -n $WINDOWS ]] && wine_cleanup
  rm -rf "$WORK"
}
trap cleanup EXIT
unset WAYLAND_DISPLAY XDG_CONFIG_HOME FLTK_SCHEME
if [[ -n $WINDOWS ]]; then
  wine_env  # HOME with its Desktop, the prefix, a Russian locale
  rm -f "$HOME/Desktop/"*.desktop
  # A wineserver that outlives the test before keeps that test's desktop process, bound to its
  # display: a window made now would go there, to an X server that is gone or none. This test's
  # own server starts without one. The Windows tests take turns, so nothing else runs in it.
  wine_server
else
  export HOME=$WORK/home
  mkdir -p "$HOME/Desktop"
  export LC_ALL=C.UTF-8
fi
unset DISPLAY  # set by start_x to this test's own server

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# The demo to install, for this host: DEMO_SCRIPT and DEMO_PAYLOAD, and HELLO, the name of its
# started program. Windows cannot start the demo's shell script, so there the demo is the one the
# build gathers for demo-setup.exe: the Windows script, and hello.exe (examples/demo/windows), a
# small program that does what the script does (leaves started.txt beside itself).
if [[ -n $WINDOWS ]]; then
  HELLO=hello.exe
  DEMO_SCRIPT=$BUILD/demo-windows/demo-windows.rules.cfg.ini
  DEMO_PAYLOAD=$BUILD/demo-windows/payload
  [[ -f $DEMO_SCRIPT && -f $DEMO_PAYLOAD/bin/hello.exe ]] ||
    { echo "SKIP: the Windows demo (build/demo-windows) not built"; exit 77; }
else
  HELLO=hello.sh
  DEMO_SCRIPT=$SRC/examples/demo/demo.rules.cfg.ini
  DEMO_PAYLOAD=$SRC/examples/demo/payload
fi

# Starts this test's X server (96 dots per inch, as the layout's font sizes assume) on
# DISPLAY_NUMBER, or on the first free display when it is empty, and exports DISPLAY. The server
# writes its display number to the -displayfd descriptor once it takes connections, so taking a
# free number and starting on it are one step: parallel tests never race for the same one.
start_x() {
  local where=() number
  [[ -n $DISPLAY_NUMBER ]] && where=(":$DISPLAY_NUMBER")
  Xvfb "${where[@]}" -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp \
    3>"$WORK/xvfb.display" >"$WORK/xvfb.log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do
    if read -r number <"$WORK/xvfb.display" && [[ $number =~ ^[0-9]+$ ]]; then
      DISPLAY_NUMBER=$number
      export DISPLAY=:$number
      return 0
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAIL: Xvfb did not start${where:+ on ${where[0]}}: $(cat "$WORK/xvfb.log")" >&2
  exit 1
}

# unserved_display: a display number that no X server serves (no lock file, no socket), for
# running the installer without a display.
unserved_display() {
  local n
  for n in $(seq 60000 60999); do
    [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]] && { echo "$n"; return 0; }
  done
  return 1
}

# cp1251 TEXT: the UTF-8 TEXT in code page 1251, CR LF line ends (for scripts written here).
cp1251() { printf '%s' "$1" | sed 's/$/\r/' | iconv -f UTF-8 -t CP1251; }

# start_app DIR PROGRAM [ARGS...]: starts the installer in folder DIR (under Wine for the Win32
# window), output in $WORK/app.*. Its exit code goes to $WORK/app.code when it ends; APP_PID is
# the process that ends with it.
start_app() {
  local dir=$1
  shift
  rm -f "$WORK/app.code" "$WORK/app.pid"
  (
    cd "$dir"
    code=0
    "${RUN[@]}" "$@" >"$WORK/app.out" 2>"$WORK/app.err" &
    echo $! >"$WORK/app.pid"
    wait $! || code=$?
    echo $code >"$WORK/app.code"
  ) &
  for _ in $(seq 50); do
    [[ -s $WORK/app.pid ]] && break
    sleep 0.1
  done
  APP_PID=$(cat "$WORK/app.pid")
}

# app_stderr: what the installer wrote to stderr, without the lines Wine adds of its own
# ("wine: ..." and "NNNN:err:..." style debug lines).
app_stderr() {
  grep -v -e '^wine: ' -e '^[0-9a-f]\{4\}:[a-z]*:' "$WORK/app.err" || true
}

# wait_window NAME: the id of the first of the installer's windows titled exactly NAME, waiting
# up to 60 s (a loaded machine starting Wine has once taken more than 30). xdotool's own name
# search does not match Cyrillic titles; they are compared here.
wait_window() {
  local id
  for _ in $(seq 600); do
    for id in $(xdotool search --onlyvisible --class "$WINDOW_CLASS" 2>/dev/null || true); do
      [[ $(xdotool getwindowname "$id" 2>/dev/null) == "$1" ]] && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  return 1
}

# gone_window NAME: true once none of the installer's windows is titled NAME, waiting up to 30 s
# (Wine takes a moment to remove a closed window's X window).
gone_window() {
  for _ in $(seq 300); do
    xdotool search --onlyvisible --class "$WINDOW_CLASS" getwindowname %@ 2>/dev/null |
      grep -qx -- "$1" || return 0
    sleep 0.1
  done
  return 1
}

# The window's client origin on the screen, into WX and WY; its client size into WW and WH.
locate() {
  local info
  info=$(xwininfo -id "$1")
  WX=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  WY=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  WW=$(awk '/Width:/ {print $2}' <<<"$info")
  WH=$(awk '/Height:/ {print $2}' <<<"$info")
}

# exit_code: waits up to 30 s for the installer to end; prints its exit code, or "running".
exit_code() {
  for _ in $(seq 300); do
    if [[ -s $WORK/app.code ]]; then
      cat "$WORK/app.code"
      return 0
    fi
    sleep 0.1
  done
  echo running
}

# close_window ID: what the title bar's close button does: the window manager's delete request
# (WM_DELETE_WINDOW), sent by a small Xlib helper built on first use (Xvfb runs no window manager).
close_window() {
  if [[ ! -x $WORK/wm_close ]]; then
    cat >"$WORK/wm_close.c" <<'C'
#include <X11/Xlib.h>
#include <stdlib.h>
int main(int argc, char** argv) {
  Display* d = XOpenDisplay(NULL);
  if (!d || argc != 2) return 1;
  Window w = (Window)strtoul(argv[1], NULL, 0);
  XEvent ev = {0};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = (long)XInternAtom(d, "WM_DELETE_WINDOW", False);
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, w, False, NoEventMask, &ev);
  XCloseDisplay(d);
  return 0;
}
C
    cc -o "$WORK/wm_close" "$WORK/wm_close.c" -lX11 || { fail "cannot build the close helper"; return 1; }
  fi
  "$WORK/wm_close" "$1"
}

# shot NAME: a screenshot of the whole screen, kept as $SHOTS/[wine_]NAME.png; also the current one.
shot() {
  sleep 0.3  # let the installer finish drawing what the last event asked for
  CURRENT=$SHOTS/$SHOT_PREFIX$1.png
  import -window root "$CURRENT"
}

# pixel X Y: the colour (RRGGBB, upper case) at window-relative X, Y of the current screenshot.
pixel() {
  convert "$CURRENT" -format "%[hex:p{$((WX + $1)),$((WY + $2))}]" info: | cut -c1-6 | tr a-f A-F
}

# wait_pixel X Y RRGGBB: waits up to 10 s for window-relative X, Y to show the colour.
wait_pixel() {
  local probe=$WORK/probe.png
  for _ in $(seq 50); do
    import -window root "$probe"
    [[ $(convert "$probe" -format "%[hex:p{$((WX + $1)),$((WY + $2))}]" info: | cut -c1-6 |
      tr a-f A-F) == "$3" ]] && return 0
    sleep 0.2
  done
  return 1
}

# expect_pixel WHAT X Y RRGGBB
expect_pixel() {
  local got
  got=$(pixel "$2" "$3")
  if [[ $got == "$4" ]]; then ok "$1: ($2, $3) is #$4"; else fail "$1: ($2, $3) is #$got, want #$4"; fi
}

# expect_not_pixel WHAT X Y RRGGBB
expect_not_pixel() {
  local got
  got=$(pixel "$2" "$3")
  if [[ $got != "$4" ]]; then ok "$1: ($2, $3) is #$got, not #$4"; else fail "$1: ($2, $3) is #$4"; fi
}

# dark_box X Y W H: the bounding box ("left top width height", region-relative) of the dark
# pixels (text) in a window-relative region of the current screenshot; empty when there are none.
dark_box() {
  convert "$CURRENT" -crop "$3x$4+$((WX + $1))+$((WY + $2))" +repage -colorspace Gray \
    -threshold 45% -negate -bordercolor black -border 1 -trim \
    -format '%[fx:page.x-1] %[fx:page.y-1] %w %h' info: 2>/dev/null || true
}

# dark_box_now X Y W H: dark_box on a screenshot taken now (the current one is left as it is).
dark_box_now() {
  local current=$CURRENT box
  CURRENT=$WORK/probe.png
  import -window root "$CURRENT"
  box=$(dark_box "$@")
  CURRENT=$current
  echo "$box"
}

# region_sum X Y W H: a checksum of a window-relative region's pixels in the current screenshot.
region_sum() {
  convert "$CURRENT" -crop "$3x$4+$((WX + $1))+$((WY + $2))" +repage -depth 8 rgb:- | md5sum | cut -c1-32
}

# click X Y: a left click at window-relative X, Y.
click() { xdotool mousemove $((WX + $1)) $((WY + $2)) click 1; }

# The layout's fixed places (window-relative), and its colours.
NEXT_X=302 NEXT_Y=265 CANCEL_X=398 CANCEL_Y=265 BUTTON_W=91 BUTTON_H=27
WINDOW_COLOR=C0D0C0 PANEL_COLOR=90C090 FACE_COLOR=90C090
# "установка программы"
WINDOW_TITLE="установка программы"

# expect_layout WHAT [no-next]: the checks that hold on every screen of the window in the
# current shot; with no-next, Next is hidden and the window's colour shows in its place.
expect_layout() {
  local what=$1 buttons="Next:$NEXT_X Cancel:$CANCEL_X" b name x
  expect_pixel "$what: window colour" 495 140 $WINDOW_COLOR
  expect_pixel "$what: window colour below the panels" 200 260 $WINDOW_COLOR
  expect_pixel "$what: side picture top-left" 1 1 ACDDAC
  expect_pixel "$what: side picture top-right" 100 1 B1E1B1
  expect_pixel "$what: side picture bottom-left" 1 300 3E8B40
  expect_pixel "$what: side picture bottom-right" 100 300 438E45
  expect_pixel "$what: Panel1 bevel highlight" 0 0 FFFFFF
  expect_pixel "$what: Panel1 bevel shadow" 101 301 808080
  if [[ ${2:-} == no-next ]]; then
    buttons="Cancel:$CANCEL_X"
    expect_pixel "$what: hidden Next leaves the window colour" $((NEXT_X + 45)) $((NEXT_Y + 13)) $WINDOW_COLOR
  fi
  for b in $buttons; do
    name=${b%%:*} x=${b#*:}
    expect_pixel "$what: $name face at (3, 3)" $((x + 3)) $((NEXT_Y + 3)) $FACE_COLOR
    expect_pixel "$what: $name face at (W-4, H-4)" $((x + BUTTON_W - 4)) $((NEXT_Y + BUTTON_H - 4)) $FACE_COLOR
    expect_not_pixel "$what: $name toolkit frame outside the face" $x $NEXT_Y $FACE_COLOR
    expect_not_pixel "$what: $name toolkit frame at (2, 2)" $((x + 2)) $((NEXT_Y + 2)) $FACE_COLOR
  done
}
