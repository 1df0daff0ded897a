#!/usr/bin/env bash
# The one Wine prefix of a test run: `start BUILD` makes it (about 20 s) in a temporary folder and
# records where in BUILD/wine-run.env; `stop BUILD` ends its wineserver and removes it. The Windows
# tests source wine_common.sh, which reuses it. Run by ctest as the setup and cleanup of the
# "wine" fixture, so the cleanup runs also when tests fail.
set -euo pipefail
action=$1
BUILD=$(cd "$2" && pwd)
ENV_FILE=$BUILD/wine-run.env

case $action in
start)
  command -v wine >/dev/null || { echo "FAIL: wine is not installed" >&2; exit 1; }
  if [[ -f $ENV_FILE ]]; then  # a run that ended without its cleanup
    bash "$0" stop "$BUILD" || true
  fi
  dir=$(mktemp -d "${TMPDIR:-/tmp}/install-wine.XXXXXX")
  # Home with its Desktop made first: without it Wine points the Desktop at the home itself.
  mkdir -p "$dir/home/Desktop" "$dir/locale"
  # A Russian locale of our own, so the ANSI code page is 1251 whatever the machine has installed.
  localedef -i ru_RU -f UTF-8 "$dir/locale/ru_RU.UTF-8" >/dev/null 2>&1 ||
    { echo "FAIL: localedef ru_RU.UTF-8 failed" >&2; rm -rf "$dir"; exit 1; }
  cat >"$ENV_FILE" <<ENV
WINE_RUN=$dir
ENV
  source "$(dirname "$0")/wine_common.sh"
  wine_env
  # No display: the prefix is made without any window; dialogs offering extra runtimes are off.
  (unset DISPLAY; wine wineboot -i >"$dir/wineboot.log" 2>&1 || true; wineserver -w)
  if [[ ! -f $WINEPREFIX/system.reg ]]; then
    echo "FAIL: the Wine prefix was not made: $(tail -5 "$dir/wineboot.log")" >&2
    exit 1
  fi
  # The faces a Windows user has: Wine's bitmap fonts ("MS Sans Serif" in every character set,
  # Cyrillic included) from Debian's fonts-wine, in the prefix's own Fonts folder, where this Wine
  # finds them (it does not look in /usr/share/wine/fonts). Without them every face of the window
  # falls back to a TrueType one of another size.
  fonts=(/usr/share/wine/fonts/*.fon)
  if [[ ! -e ${fonts[0]} ]]; then
    echo "FAIL: fonts-wine is not installed (no /usr/share/wine/fonts/*.fon)" >&2
    exit 1
  fi
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp "${fonts[@]}" "$WINEPREFIX/drive_c/windows/Fonts/"
  echo "Wine prefix ready in $WINEPREFIX"
  ;;
stop)
  [[ -f $ENV_FILE ]] || exit 0
  source "$ENV_FILE"
  WINEPREFIX=$WINE_RUN/prefix wineserver -k 2>/dev/null || true
  WINEPREFIX=$WINE_RUN/prefix wineserver -w 2>/dev/null || true
  [[ $WINE_RUN == */install-wine.* ]] && rm -rf "$WINE_RUN"
  rm -f "$ENV_FILE"
  ;;
*)
  echo "usage: wine_prefix.sh start|stop BUILD" >&2
  exit 2
  ;;
esac
