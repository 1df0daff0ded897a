#!/usr/bin/env bash
# The checks of window_queued_input_test.sh on the Win32 window: install.exe under Wine and Xvfb.
# $1: build folder (with src/mkinstall), $2: source folder, $3: X display number (the first free
# one when not given), $4: install.exe (when not given: the Windows build's, found beside the
# build folder).
exec bash "$(dirname "$0")/window_queued_input_test.sh" "$1" "$2" "${3:-}" "${4:-windows}"
