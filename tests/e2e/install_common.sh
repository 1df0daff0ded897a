# Helpers of the install end-to-end tests (sourced by install_*_test.sh, not run on its own).
# $1: build folder, $2: source folder. Every test works in its own temporary folder with its own
# HOME and no display, removed on exit.
set -euo pipefail

BUILD=$(cd "$1" && pwd)
SRC=$(cd "$2" && pwd)
MKINSTALL=$BUILD/src/mkinstall
STUB=$BUILD/src/install
FIXTURES=$SRC/tests/fixtures/e2e
PKGTOOL="python3 $SRC/tests/e2e/install_package_tool.py"
for f in "$MKINSTALL" "$STUB"; do
  [[ -x $f ]] || { echo "SKIP: $f not built"; exit 77; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/install_e2e.XXXXXX")
trap 'chmod -R u+w "$WORK" 2>/dev/null; rm -rf "$WORK"' EXIT
export HOME=$WORK/home
mkdir -p "$HOME/Desktop"
unset DISPLAY WAYLAND_DISPLAY XDG_CONFIG_HOME
export LC_ALL=C.UTF-8

source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# need_pe_tools: PY, Debian's python3 with python3-pefile (and the tests' pe_leaves.py on its
# path), and osslsigncode and openssl for signing; the test is skipped (77) without them.
need_pe_tools() {
  PY=/usr/bin/python3
  export PYTHONPATH=$SRC/tests/e2e
  $PY -c 'import pefile' 2>/dev/null || { echo "SKIP: python3-pefile missing"; exit 77; }
  local tool
  for tool in osslsigncode openssl; do
    command -v $tool >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
  done
}

# run_expect CODE TEXT CMD...: runs CMD, which must exit with CODE and write TEXT (a fixed
# string; empty: anything) to stderr. Its stderr is kept in $WORK/stderr.
run_expect() {
  local want=$1 text=$2 code=0
  shift 2
  "$@" 2>"$WORK/stderr" >"$WORK/stdout" || code=$?
  if [[ $code != "$want" ]]; then
    fail "$* exited $code, expected $want; stderr: $(cat "$WORK/stderr")"
    return 1
  fi
  if [[ -n $text ]] && ! grep -qF -- "$text" "$WORK/stderr"; then
    fail "$*: stderr lacks '$text': $(cat "$WORK/stderr")"
    return 1
  fi
  return 0
}

# crlf FILE LINE...: writes the lines, CR LF ended, converted to CP1251.
crlf() {
  local out=$1
  shift
  printf '%s\r\n' "$@" | iconv -f UTF-8 -t CP1251 >"$out"
}

# snapshot DIR: every path, type, mode and content checksum below DIR (nothing when missing).
snapshot() {
  [[ -e $1 ]] || { echo "(missing)"; return; }
  (cd "$1" && find . -printf '%y %m %p\n' | sort && find . -type f -exec md5sum {} + | sort)
}

# packed FILE OUT: OUT becomes FILE as an LZW stream, made by packing it into a throw-away
# installer and extracting the stored entry.
packed() {
  local dir
  dir=$(mktemp -d "$WORK/pack.XXXXXX")
  cp "$1" "$dir/data"
  crlf "$dir/s.ini" "<cf>" "!files" "data | R:DATA | lzw" "<end>"
  "$MKINSTALL" build -o "$dir/inst" "$dir/s.ini"
  mkdir "$dir/x"
  "$MKINSTALL" extract "$dir/inst" "$dir/x"
  cp "$dir/x/DATA" "$2"
  rm -rf "$dir"
}
