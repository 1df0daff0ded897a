# Helpers of the Windows end-to-end tests (sourced, not run on its own). They run the real Windows
# programs under Wine in the test run's one prefix (made by wine_prefix.sh; a script run on its
# own makes a prefix of its own and removes it at the end). Needs BUILD set.
#
#   wine_env           exports WINEPREFIX, WINEDEBUG=-all, WINEDLLOVERRIDES, HOME (with Desktop/),
#                      USER, LOCPATH and LANG=ru_RU.UTF-8 (ANSI code page 1251); sets
#                      WINE_DESKTOP (the Desktop folder, Linux path) and WINE_C (drive C:)
#   wine_ansi_1252     the same prefix with LANG=C.UTF-8 (ANSI code page 1252)
#   wine_server        ends the wineserver of the test before and starts this test's own, which
#                      stays until wine_cleanup ends it with the test
#   wine_server_end    ends the prefix's wineserver and its programs; the registry is written out
#   win_path PATH      the Windows form (Z:\...) of a Linux path
#   wine_run EXE ARGS  runs a Windows program without a display; exit code as Wine gives it

# What the helpers have to say, kept until the test ends (a caller may have redirected stderr);
# named after the test's shell, so that its subshells write to the same file.
WINE_NOTES=${TMPDIR:-/tmp}/wine_notes.$$

wine_env() {
  if [[ -z ${WINE_RUN:-} ]]; then
    if [[ -f $BUILD/wine-run.env ]]; then
      source "$BUILD/wine-run.env"
    else
      bash "$(dirname "${BASH_SOURCE[0]}")/wine_prefix.sh" start "$BUILD" >&2
      source "$BUILD/wine-run.env"
      WINE_OWN_PREFIX=1
    fi
  fi
  export WINE_RUN
  export WINEPREFIX=$WINE_RUN/prefix
  export WINEDEBUG=-all
  # No desktop entries or menus on the host; no offers to install .NET or Gecko.
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
  export HOME=$WINE_RUN/home
  export USER=installtest
  export LOCPATH=$WINE_RUN/locale
  export LANG=ru_RU.UTF-8
  unset LC_ALL LC_CTYPE LANGUAGE
  WINE_DESKTOP=$HOME/Desktop
  WINE_C=$WINEPREFIX/drive_c
}

wine_ansi_1252() {
  export LANG=C.UTF-8
}

# Called from the sourcing script's own exit trap.
wine_cleanup() {
  # The test's server ends with it, and with it the prefix's own processes, which hold whatever
  # output the program that started them had: left running, they keep ctest waiting.
  if [[ -n ${WINEPREFIX:-} ]]; then wine_server_end; fi
  if [[ -s $WINE_NOTES ]]; then cat "$WINE_NOTES" >&2; fi
  rm -f "$WINE_NOTES"
  if [[ -n ${WINE_OWN_PREFIX:-} ]]; then
    bash "$(dirname "${BASH_SOURCE[0]}")/wine_prefix.sh" stop "$BUILD" || true
  fi
}

# The usual start of a test of the Windows installer: WINSTUB, the stub (it must be built), this
# run's Wine environment, and the work folder removed at the end, after Wine has let go of it.
wine_test_start() {
  trap 'wine_cleanup; chmod -R u+w "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT
  WINSTUB=$BUILD/src/install.exe
  [[ -f $WINSTUB ]] || { echo "FAIL: $WINSTUB not built" >&2; exit 1; }
  wine_env
  wine_server
}

# A wineserver started on demand ends 3 s after its last program: it tells the prefix's own
# processes to quit and then closes. A program that starts during that shutdown is cut off
# ("wine client error:0: recvmsg: Connection reset by peer", as a loaded CI machine once saw
# between two programs of one test). A persistent server has no such shutdown. Ending the one
# before also leaves no desktop process bound to an earlier test's display.
wine_server() {
  wine_server_end
  wineserver -p </dev/null >/dev/null 2>"$WINE_RUN/wineserver.log" ||
    { echo "FAIL: the wineserver did not start: $(cat "$WINE_RUN/wineserver.log")" >&2; exit 1; }
}

wine_server_end() {
  wineserver -k 2>/dev/null || true  # none running is no error
  wineserver -w 2>/dev/null || true
}

win_path() {
  local p
  p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  printf 'Z:%s' "${p//\//\\}"
}

# When Wine itself loses its server, the program gave no answer at all: it runs once more, and the
# test's stderr says so. Any other exit, the program's own, stands.
wine_run() {
  local out err code attempt
  out=$(mktemp "${TMPDIR:-/tmp}/wine_run.XXXXXX")
  err=$(mktemp "${TMPDIR:-/tmp}/wine_run.XXXXXX")
  for attempt in 1 2; do
    code=0
    (unset DISPLAY; wine "$@") >"$out" 2>"$err" || code=$?
    if [[ $attempt == 1 && $code != 0 ]] && grep -q '^wine client error:' "$err"; then
      echo "note: Wine lost its server ($(grep -m1 '^wine client error:' "$err")); once more: $*" >>"$WINE_NOTES"
      # A new persistent one, unless one has started already.
      wineserver -p </dev/null >/dev/null 2>/dev/null || true
      continue
    fi
    break
  done
  cat "$out"
  cat "$err" >&2
  rm -f "$out" "$err"
  return "$code"
}
