#!/usr/bin/env bash
# The layout is not scaled to the screen's pixels per inch: in a prefix of its own set to 120
# dots per inch, the Win32 window still has a 501 x 302 client area with every checked pixel in
# its place, and the buttons' faces and the side picture where they are at 96.
# $1: build folder, $2: source folder, $3: X display number (the first free one when not
# given), $4: install.exe (when not given: the Windows build's, found beside the build folder).
set -euo pipefail
trap 'echo "FAIL: exit $? at line $LINENO of ${BASH_SOURCE[0]##*/}: $BASH_COMMAND" >&2' ERR
here=$(cd "$(dirname "$0")" && pwd)
# A prefix of this test's own, so that its setting reaches no other test.
DPI_RUN=$(mktemp -d "${TMPDIR:-/tmp}/window_dpi.XXXXXX")
bash "$here/wine_prefix.sh" start "$DPI_RUN" >/dev/null
source "$DPI_RUN/wine-run.env"
export WINE_RUN
source "$here/window_common.sh" "$1" "$2" "${3:-}" "${4:-windows}"
trap 'cleanup; bash "$here/wine_prefix.sh" stop "$DPI_RUN"; rm -rf "$DPI_RUN"' EXIT
# The setting is in the prefix once its wineserver has written the registry out at its end.
# reg speaks the console's OEM code page (866 under the Russian locale).
dpi_set=
for _ in 1 2 3; do
  wine_run reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 120 /f \
    >"$DPI_RUN/reg.log" 2>&1 || true
  wine_server_end
  if grep -qi '^"LogPixels"=dword:00000078' "$WINEPREFIX/user.reg"; then
    dpi_set=1
    break
  fi
done
[[ -n $dpi_set ]] || { echo "FAIL: LogPixels=120 not in the prefix: $(tail -3 "$DPI_RUN/reg.log" | iconv -f CP866 -t UTF-8 -c)" >&2; exit 1; }
wine_server
start_x

mkdir -p "$WORK/empty"
cp "$STUB" "$WORK/empty/install.exe"
start_app "$WORK/empty" ./install.exe
WIN=$(wait_window "$WINDOW_TITLE") || { fail "no window"; finish; }
locate "$WIN"
[[ $WW == 501 && $WH == 302 ]] && ok "120 dpi: client area 501 x 302" || fail "120 dpi: client area $WW x $WH"
shot window_dpi_120
expect_layout "120 dpi"
[[ -n $(dark_box 120 0 369 137) ]] && ok "120 dpi: Mess shows its text" || fail "120 dpi: Mess is empty"
click $((CANCEL_X + 45)) $((CANCEL_Y + 13))
code=$(exit_code)
[[ $code == 0 ]] && ok "Cancel ends with 0" || fail "Cancel: $code"
finish
