#!/usr/bin/env bash
# The package's integrity under Wine: Windows installers damaged where the PE checksum cannot see
# it (two 16-bit words swapped, the checksum field zeroed), forged resource trees with a correct
# checksum, entries the tree places outside the file, and a package whose CRC table is missing.
# Each is refused by install.exe /S (exit 1, the damaged-package message) with the destination
# left as it was, even with a script file in the current folder that would install elsewhere;
# mkinstall verify and list exit 1 on each. A signed installer (osslsigncode, a throw-away key)
# installs, and a damaged one signed afterwards is still refused.
source "$(dirname "$0")/install_common.sh"
source "$(dirname "$0")/wine_common.sh"
need_pe_tools
wine_test_start

P=$WORK/product
mkdir -p "$P/payload"
seeded_bytes 400000 21 >"$P/payload/b.bin"
seq 1 20000 >"$P/payload/a.txt"
DST=$WINE_C/integrity
crlf "$P/s.ini" "<cf>" "!src" "payload\\" "!dst" 'c:\integrity' "!files" "a.txt | R:A | lzw" \
  "b.bin | R:B" "<end>"
"$MKINSTALL" build --target windows -o "$P/setup.exe" "$P/s.ini"
# A script in the installer's folder, that a broken installer must not fall back to.
crlf "$P/install.rules.cfg.ini" "<cf>" "!src" "payload\\" "!dst" 'c:\integrity\foreign' "!files" \
  "a.txt" "<end>"

DAMAGED="Файл установки повреждён. Загрузите его заново."
fresh_dst() {
  rm -rf "$DST" && mkdir -p "$DST"
  echo "old a" >"$DST/a.txt"
  snapshot "$DST" >"$WORK/before"
}
unchanged() {
  snapshot "$DST" >"$WORK/after"
  if diff "$WORK/before" "$WORK/after" >"$WORK/diff"; then ok "$1"; else
    fail "$1: destination changed: $(head -20 "$WORK/diff")"
  fi
}

# forge MODE IN OUT: a copy of IN changed as MODE says. The PE checksum is made right afterwards
# except for the modes that are about it (swap keeps it as it is: the sum of the words is the same).
forge() {
  $PY - "$@" <<'EOF'
import struct, sys, pefile
mode, src, dst = sys.argv[1:4]
d = bytearray(open(src, "rb").read())
pe = pefile.PE(data=bytes(d))
opt = pe.DOS_HEADER.e_lfanew + 24
sum_at = opt + 64
dirs = opt + (112 if pe.OPTIONAL_HEADER.Magic == 0x20B else 96)
res = pe.OPTIONAL_HEADER.DATA_DIRECTORY[2]
base = pe.get_offset_from_rva(res.VirtualAddress)

def u16(at): return struct.unpack_from("<H", d, at)[0]
def u32(at): return struct.unpack_from("<I", d, at)[0]
def put32(at, v): struct.pack_into("<I", d, at, v)

def checksum(b):
    s = 0
    for i in range(0, len(b) - len(b) % 2, 2):
        w = 0 if sum_at <= i < sum_at + 4 else b[i] | b[i + 1] << 8
        s += w
        s = (s & 0xFFFF) + (s >> 16)
    if len(b) % 2:
        s += b[-1]
        s = (s & 0xFFFF) + (s >> 16)
    return (s + len(b)) & 0xFFFFFFFF

def leaf(type_name, name):
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if str(t.name) != type_name: continue
        for n in t.directory.entries:
            if str(n.name) == name:
                l = n.directory.entries[0]
                return l.data.struct.get_file_offset(), pe.get_offset_from_rva(l.data.struct.OffsetToData), l.data.struct.Size
    raise SystemExit("no entry %s/%s" % (type_name, name))

def name_at(text):
    units = text.encode("utf-16-le")
    at = d.find(struct.pack("<H", len(text)) + units, base)
    assert at > 0, text
    return at + 2

def swap_words():
    _, at, size = leaf("RT_RCDATA", "B")
    k = at + (size // 2) // 2 * 2
    while d[k:k + 2] == d[k + 2:k + 4]: k += 2
    d[k:k + 2], d[k + 2:k + 4] = d[k + 2:k + 4], d[k:k + 2]

reseal = True
if mode == "swap":
    swap_words(); reseal = False
elif mode == "zeroed":
    swap_words(); put32(sum_at, 0); reseal = False
elif mode == "zeroed-only":
    put32(sum_at, 0); reseal = False
elif mode == "count-65535":
    struct.pack_into("<H", d, base + 14, 0xFFFF)
elif mode == "back-to-root":
    names = u32(base + 20) & 0x7FFFFFFF
    put32(base + names + 20, 0x80000000)
elif mode == "loop":
    names = u32(base + 20) & 0x7FFFFFFF
    put32(base + names + 20, 0x80000000 | names)
elif mode == "in-text":
    put32(dirs + 16, pe.sections[0].VirtualAddress)
elif mode == "size-0":
    put32(dirs + 20, 0)
elif mode == "rules-renamed":
    d[name_at("RULES") + 8] = ord("Z")
elif mode == "outside":
    put32(leaf("RT_RCDATA", "B")[0], 0x7FFF0000)
elif mode == "2gb":
    put32(leaf("RT_RCDATA", "B")[0] + 4, 0x80000000)
elif mode == "no-table":
    d[name_at("RT_RCDATA_CRC32") + 28] = ord("X")
else:
    raise SystemExit("unknown mode " + mode)
if reseal:
    put32(sum_at, checksum(d))
open(dst, "wb").write(d)
if mode == "swap":
    assert checksum(d) == u32(sum_at), "the swap changed the checksum"
EOF
}

# expect_refused WHAT EXE REASON: install.exe /S refuses EXE with the damaged-package message and
# REASON (a part of the check that failed), nothing installed, nothing from the script file of the
# current folder; mkinstall verify and list refuse it too, for the same reason.
expect_refused() {
  local what=$1 exe=$2 reason=$3 code=0
  fresh_dst
  (cd "$P" && wine_run "$exe" /S) </dev/null >"$WORK/stdout" 2>"$WORK/stderr" || code=$?
  if [[ $code == 1 ]] && grep -qF "$DAMAGED" "$WORK/stderr" && grep -qF -- "$reason" "$WORK/stderr"; then
    ok "$what: refused"
  else
    fail "$what: exit $code, not '$reason'; stderr: $(head -5 "$WORK/stderr")"
  fi
  unchanged "$what: nothing installed"
  for command in verify list; do
    run_expect 1 "damaged package: " "$MKINSTALL" $command "$P/$exe" &&
      check "$what: mkinstall $command refuses it" 'grep -qF -- "$reason" "$WORK/stderr"'
  done
}

# --- the installer as built, and its checks ------------------------------------------------------
run_expect 0 "" "$MKINSTALL" verify "$P/setup.exe" &&
  check "verify names both checks" \
    'grep -qE "^Windows installer: PE checksum 0x[0-9A-F]{8} valid; CRC-32 of 3 entries valid$" "$WORK/stdout"'
rm -rf "$DST"
(cd "$P" && wine_run setup.exe /S) >"$WORK/stdout" 2>"$WORK/stderr" &&
  check "the installer as built installs" 'cmp -s "$DST/a.txt" "$P/payload/a.txt"' \
    'cmp -s "$DST/b.bin" "$P/payload/b.bin"' '[[ ! -e $DST/foreign ]]' ||
  fail "the installer as built: $(head -5 "$WORK/stderr")"

# --- damage the PE checksum cannot see, forged trees, entries outside the file -------------------
while IFS='|' read -r mode reason; do
  if forge "$mode" "$P/setup.exe" "$P/$mode.exe"; then
    cmp -s "$P/setup.exe" "$P/$mode.exe" && fail "$mode: nothing was changed"
    expect_refused "$mode" "$mode.exe" "$reason"
  else
    fail "$mode: could not be made"
  fi
done <<'CASES'
swap|the entry B has the CRC-32
zeroed|the entry B has the CRC-32
zeroed-only|the PE checksum field is 0
count-65535|the entries of a resource directory run past the section
back-to-root|reached twice
loop|reached twice
in-text|the resource tree:
size-0|a size of 0
rules-renamed|no script entry RULES
outside|lies outside the file's sections
2gb|lies outside the file's sections
no-table|no CRC-32 table
CASES

# An installer without its CRC table (as mkinstall made them before it wrote one): extract still
# takes its entries out, and says they were not checked.
mkdir "$WORK/x"
run_expect 0 "no CRC-32 table" "$MKINSTALL" extract "$P/no-table.exe" "$WORK/x" &&
  check "extract reads an installer without its table" 'cmp -s "$WORK/x/B" "$P/payload/b.bin"'

# --- Authenticode: a signed installer installs; a damaged one signed afterwards does not ---------
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$WORK/key.pem" -out "$WORK/cert.pem" -days 2 \
  -subj "/CN=install integrity test" 2>/dev/null
for what in setup swap; do
  run_expect 0 "" osslsigncode sign -certs "$WORK/cert.pem" -key "$WORK/key.pem" \
    -in "$P/$what.exe" -out "$P/signed-$what.exe" || continue
done
if [[ -f $P/signed-setup.exe ]]; then
  run_expect 0 "" "$MKINSTALL" verify "$P/signed-setup.exe" && ok "signed: verify"
  rm -rf "$DST"
  (cd "$P" && wine_run signed-setup.exe /S) >"$WORK/stdout" 2>"$WORK/stderr" &&
    check "the signed installer installs" 'cmp -s "$DST/b.bin" "$P/payload/b.bin"' \
      'cmp -s "$DST/a.txt" "$P/payload/a.txt"' ||
    fail "the signed installer: $(head -5 "$WORK/stderr")"
fi
[[ -f $P/signed-swap.exe ]] &&
  expect_refused "words swapped, then signed" signed-swap.exe "the entry B has the CRC-32"

finish
