#!/usr/bin/env bash
# mkinstall script for Windows: the Linux mkinstall writes the script for a tree, builds a Windows
# installer from it, and install.exe /S /D= installs the same tree under Wine; mkinstall.exe run
# under Wine on the same folder writes the same script bytes (its listing, order and binary
# standard output are the Linux one's), with -o too, and refuses what the Linux one refuses.
source "$(dirname "$0")/install_common.sh"
source "$(dirname "$0")/wine_common.sh"
wine_test_start
MKEXE=$BUILD/windows/src/mkinstall.exe
[[ -f $MKEXE ]] || { echo "FAIL: $MKEXE not built" >&2; exit 1; }

cd "$WORK"
mkdir -p app/bin app/data/deep app/docs/пусто app/документы
printf 'alpha\r\n' >app/readme.txt
printf 'x\n' >"app/#x"
: >app/data/empty.dat
seq 1 40000 >app/data/deep/packable.txt
seeded_bytes 100000 3 >app/bin/noise.bin
printf 'MZ not really a program\n' >app/bin/tool.exe
printf 'справка\n' >"app/документы/Справка по работе.txt"

# The Linux script, its installer, the install under Wine.
if run_expect 0 "note: app/docs is an empty folder" "$MKINSTALL" script app; then
  cp "$WORK/stdout" linux.rules
  if run_expect 0 "" "$MKINSTALL" build --quiet --target windows -o setup.exe linux.rules &&
    run_expect 0 "" wine_run setup.exe /S '/D=c:\сценарий'; then
    mkdir expected && cp -r app/. expected/ && rm -r expected/docs
    check "install.exe /S /D= installs the same tree" 'diff -r expected "$WINE_C/сценарий"'
  fi
  # The prefix serves the run's other tests, whose folders may differ from this one only in case
  # (the same folder to Windows): nothing of this test stays in it.
  rm -rf "$WINE_C/сценарий"
fi

# mkinstall.exe on the same folder: the same bytes, on stdout and with -o.
if run_expect 0 "note: app\\docs is an empty folder" wine_run "$MKEXE" script app; then
  check "mkinstall.exe writes the Linux script byte for byte" 'cmp "$WORK/stdout" linux.rules'
fi
mkdir -p out/deeper
"$MKINSTALL" script -o out/deeper/linux.rules app 2>/dev/null
if run_expect 0 "" wine_run "$MKEXE" script -o 'out\deeper\win.rules' app; then
  check "-o: the same script (!src ..\\..\\app\\)" 'cmp out/deeper/win.rules out/deeper/linux.rules' \
    'grep -qaF "..\\..\\app\\" out/deeper/win.rules'
fi
# A Windows path to the folder, given absolute: !src is that path.
if run_expect 0 "" wine_run "$MKEXE" script "$(win_path app)"; then
  check "an absolute folder stays absolute" "grep -qaxF \"$(win_path app)\\\\\"$'\\r' \"\$WORK/stdout\""
fi

# Refused alike: a folder with capitals, and the same message's reason.
mkdir -p r/Data && : >r/Data/x
run_expect 1 "r\\Data: would install as \"data\"" wine_run "$MKEXE" script r &&
  check "capital folder refused by mkinstall.exe, nothing on stdout" '[[ ! -s $WORK/stdout ]]'
finish
