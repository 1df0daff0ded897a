#!/usr/bin/env bash
# Runs one Windows test program under Wine in the test run's prefix: BUILD PROGRAM [ARGS...].
# Passes when the program exits with 0.
set -euo pipefail
BUILD=$(cd "$1" && pwd)
shift
source "$(dirname "$0")/wine_common.sh"
trap wine_cleanup EXIT
[[ -f $1 ]] || { echo "FAIL: $1 not built" >&2; exit 1; }
wine_env
wine_server
wine_run "$@"
