#!/usr/bin/env bash
# Builds the demo installer (if needed) and runs it in its window. It installs into
# demo-installed/ below a fresh folder of the build tree, so it needs no special rights.
# Usage: scripts/demo.sh [BUILD_DIR]      (default: build/ in the source tree)
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
bash "$ROOT/scripts/deps.sh"
BUILD=${1:-$ROOT/build}
mkdir -p "$BUILD"
BUILD=$(cd "$BUILD" && pwd)
if [[ ! -f $BUILD/build.ninja && ! -f $BUILD/Makefile ]]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  cmake -S "$ROOT" -B "$BUILD" "${generator[@]}" >/dev/null
fi
cmake --build "$BUILD" --target demo -j 2
INSTALLER=$BUILD/demo-setup
RUN=$BUILD/demo-run
rm -rf "$RUN"
mkdir -p "$RUN"

display_usable() {
  [[ -n ${DISPLAY:-} ]] || return 1
  command -v xwininfo >/dev/null || return 0  # cannot tell: let the installer try
  xwininfo -root >/dev/null 2>&1
}

if ! display_usable; then
  echo "No usable X display (DISPLAY='${DISPLAY:-}'): the demo's window cannot be shown."
  echo "Install without a window instead:"
  echo "  cd $RUN && $INSTALLER --silent"
  exit 0
fi

# The demo offers a desktop shortcut; a missing desktop folder is an error the installer reports,
# so make sure the user has one.
desktop=$(xdg-user-dir DESKTOP 2>/dev/null || true)
desktop=${desktop:-$HOME/Desktop}
mkdir -p "$desktop"

echo "Running the demo installer; it installs into $RUN/demo-installed/"
cd "$RUN"
code=0
"$INSTALLER" || code=$?
if ((code == 2)); then
  echo "The installer could not open the display. Install without a window instead:"
  echo "  cd $RUN && $INSTALLER --silent"
fi
exit $code
