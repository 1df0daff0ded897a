#!/usr/bin/env bash
# mkinstall unpack and list: unpack writes the tree that a silent install with --dir writes, byte
# for byte and with the same permission bits, for a Linux and a Windows installer, without making
# the shortcut or starting the program; list shows where each entry is installed.
source "$(dirname "$0")/install_common.sh"

cd "$WORK"
umask 022
mkdir -p P/bin P/Data
printf '#!/bin/sh\ntouch "%s/started"\n' "$WORK" >P/bin/run.sh && chmod 755 P/bin/run.sh
seq 1 20000 >P/Data/numbers.txt
cp P/Data/numbers.txt P/copy.txt
printf 'from disk\n' >disk.txt
packed disk.txt disk.lzw
# Two copy blocks (the second installs the first one's files again, and its own), a file from
# disk plain and one packed, a shortcut and a start block.
crlf s.ini "<cf>" "!src" "P" "!dst" "d" "!files" "bin\\run.sh | \\bin\\ | R:RUN" \
  "Data\\numbers.txt | \\data\\ | R:NUM | lzw" "copy.txt | R:NUM | lzw" "!ico" "y|bin\\run.sh" "<end>" \
  "<cf>" "!src" "." "!files" "disk.txt | \\disk\\" "disk.lzw | \\disk\\ | lzw" "<end>" \
  "<start>" "!start" "y|$WORK/P/bin/run.sh" "<end>"
run_expect 0 "" "$MKINSTALL" build --quiet -o setup s.ini || { finish; }

tree() { (cd "$1" && find . -printf '%m %y %s %p\n' | sort); }
if run_expect 0 "" "$MKINSTALL" unpack setup U; then
  check "unpack: no shortcut, no program started" '[[ -z $(ls -A "$HOME/Desktop") ]]' '[[ ! -e started ]]'
  ./setup --silent --dir="$WORK/I" || fail "the silent install"
  check "the silent install made the shortcut and started the program (so the above means something)" \
    '[[ -n $(ls -A "$HOME/Desktop") ]]' '[[ -e started ]]'
  check "unpack: the tree the silent install writes, bytes and modes" 'diff -r U I' \
    'diff <(tree U) <(tree I)' '[[ $(stat -c %a U/bin/run.sh) == 755 && $(stat -c %a U/copy.txt) == 644 ]]'
fi
run_expect 1 "U is not empty" "$MKINSTALL" unpack setup U && ok "unpack into a folder with files: refused"

# list: each entry's installed paths, in the order written, each once.
"$MKINSTALL" lzw pack P/Data/numbers.txt num.lzw
if run_expect 0 "" "$MKINSTALL" list setup; then
  check "list: installed paths" \
    'grep -qxF "RT_RCDATA	NUM	1049	$(stat -c %s num.lzw)	data/numbers.txt	copy.txt" "$WORK/stdout"' \
    'grep -qxF "RT_RCDATA	RUN	1049	$(stat -c %s P/bin/run.sh)	bin/run.sh" "$WORK/stdout"' \
    'grep -qP "^RT_RCDATA\tRULES\t1049\t\d+$" "$WORK/stdout"'
fi

# A Windows installer of the same script: the same files (its entries carry no permission bits,
# so every file gets 0644, as on a file system without them).
if [[ -f $BUILD/src/install.exe ]]; then
  if run_expect 0 "" "$MKINSTALL" build --quiet --target windows -o setup.exe s.ini &&
    run_expect 0 "" "$MKINSTALL" unpack setup.exe W; then
    check "unpack of a Windows installer: the same files" 'diff -r W I' \
      '[[ -z $(cd W && find . -type f ! -perm 644) ]]'
  fi
else
  echo "skip: no install.exe, the Windows installer is not unpacked"
fi

# The installer stops before its first block: so does unpack, writing nothing.
crlf stuck.ini "<CF>" "<cf>" "!dst" "d" "!files" "disk.txt | R:D" "<end>"
"$MKINSTALL" build --quiet -o stuck stuck.ini 2>/dev/null
run_expect 1 "the script's first block line (line 1) is neither <cf> nor <start>" \
  "$MKINSTALL" unpack stuck S && check "a stuck script: nothing written" '[[ ! -e S ]]'
run_expect 2 "usage" "$MKINSTALL" unpack setup && ok "unpack without DIR: usage"
finish
