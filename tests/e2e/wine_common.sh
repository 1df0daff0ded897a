# Helpers of the Windows end-to-end tests (sourced, not run on its own). They run the real Windows
# programs under Wine in the test run's one prefix (made by wine_prefix.sh; a script run on its
# own makes a prefix of its own and removes it at the end). Needs BUILD set.
#
#   wine_env           exports WINEPREFIX, WINEDEBUG=-all, WINEDLLOVERRIDES, HOME (with Desktop/),
#                      USER, LOCPATH and LANG=ru_RU.UTF-8 (ANSI code page 1251); sets
#                      WINE_DESKTOP (the Desktop folder, Linux path) and WINE_C (drive C:)
#   wine_ansi_1252     the same prefix with LANG=C.UTF-8 (ANSI code page 1252)
#   win_path PATH      the Windows form (Z:\...) of a Linux path
#   wine_run EXE ARGS  runs a Windows program without a display; exit code as Wine gives it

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
}

win_path() {
  local p
  p=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
  printf 'Z:%s' "${p//\//\\}"
}

wine_run() {
  (unset DISPLAY; wine "$@")
}
