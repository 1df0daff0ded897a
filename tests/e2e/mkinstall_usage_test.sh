#!/usr/bin/env bash
# The command lines of mkinstall and install: --help pages on stdout with exit 0, bad command lines
# with the short usage on stderr and exit 2; and how `mkinstall check` shows control bytes.
source "$(dirname "$0")/install_common.sh"

cd "$WORK"
crlf s.ini "<cf>" "!files" "a.txt" "<end>"

# Help: each page names its command's usage first, and nothing goes to stderr.
while IFS='|' read -r first args; do
  # shellcheck disable=SC2086
  if run_expect 0 "" "$MKINSTALL" $args; then
    [[ $(head -n 1 "$WORK/stdout") == "$first"* && ! -s $WORK/stderr ]] &&
      ok "mkinstall $args: help on stdout" ||
      fail "mkinstall $args: stdout '$(head -n 1 "$WORK/stdout")', stderr '$(cat "$WORK/stderr")'"
  fi
done <<'EOF'
usage: mkinstall check|--help
usage: mkinstall check|-h
usage: mkinstall check|help
usage: mkinstall check [--strict] SCRIPT|check --help
usage: mkinstall build [|build --help
usage: mkinstall build [|build -o out --help s.ini
usage: mkinstall build [|help build
usage: mkinstall list INSTALLER|list --help
usage: mkinstall extract INSTALLER DIR|extract -h
usage: mkinstall verify INSTALLER|verify --help
usage: mkinstall lzw pack|lzw --help
usage: mkinstall script [|script --help
usage: mkinstall script [|script -o out --dst x . --help
usage: mkinstall script [|help script
EOF
"$MKINSTALL" build --help | grep -q -- "--quiet" && ok "build's help names --quiet" ||
  fail "build's help lacks --quiet"

# Bad command lines: exit 2, the short usage on stderr, nothing on stdout, nothing written.
while IFS= read -r args; do
  # shellcheck disable=SC2086
  if run_expect 2 "usage: mkinstall check [--strict] SCRIPT" "$MKINSTALL" $args; then
    [[ ! -s $WORK/stdout && ! -e setup && ! -e out ]] && ok "mkinstall $args: usage, exit 2" ||
      fail "mkinstall $args: wrote to stdout or made a file"
  fi
done <<'EOF'

nosuch
help nosuch
check
check s.ini s.ini
build
build -o
build -o out
build --target
build --target mac s.ini
build --bogus s.ini
build s.ini s.ini
list
list a b
extract setup
verify
lzw
lzw zip s.ini out
lzw pack s.ini
script
script --dst
script --info
script --shortcut
script --start
script -o
script --bogus .
script . .
script --lower-folders --lower-folders .
script -o out -o setup .
script --dst a --dst b .
EOF
for args in "-o" "--dst" "--shortcut" "--start"; do
  run_expect 2 "usage: mkinstall check [--strict] SCRIPT" "$MKINSTALL" script "$args" "" . &&
    check "mkinstall script $args '': exit 2, nothing written" '[[ ! -s $WORK/stdout && ! -e out ]]'
done
run_expect 2 "" "$MKINSTALL" build -o "" s.ini && ok "build -o '': exit 2"
# An input that cannot be read: exit 2 with the system's reason.
for args in "check missing.ini" "build missing.ini" "lzw unpack missing.ini out" "script missing.ini"; do
  # shellcheck disable=SC2086
  run_expect 2 "mkinstall: cannot read missing.ini: No such file or directory" "$MKINSTALL" $args &&
    ok "mkinstall $args: exit 2, the reason"
done

# The installer's own command line.
run_expect 0 "" "$STUB" --help && [[ $(head -n 1 "$WORK/stdout") == "usage: install"* ]] &&
  ok "install --help" || fail "install --help: $(cat "$WORK/stdout")"
while IFS= read -r args; do
  # shellcheck disable=SC2086
  run_expect 2 "usage: install" "$STUB" $args && ok "install $args: usage, exit 2"
done <<'EOF'
--bogus
--silent --silent
/S --silent
--dir=x
--silent --dir
--silent --dir=
--silent /D=
--silent --dir=a /D=b
EOF

# check shows each value on one line: the CR LF inside a text as \n, any other control byte as
# \xHH (a zero byte in a folder, a tab in the info text, DEL in a name).
printf '<cf>\r\n!info\r\na\tb\r\nc\r\n!dst\r\nc:\\a\0b\r\n!files\r\nx\0y | r:q\x7fz\r\n<end>\r\n' >z.ini
if run_expect 0 "" "$MKINSTALL" check z.ini; then
  printf '%s\n' 'block <cf>' 'info	a\x09b\nc' 'src	' 'dst	c:\a\x00b' 'ico	-	' \
    'file	x\x00y	x\x00y	Q\x7FZ	n' 'end' >want
  diff want "$WORK/stdout" && ok "check escapes control bytes" ||
    fail "check shows: $(od -c "$WORK/stdout")"
fi

finish
