#!/usr/bin/env bash
# Windows installers made by mkinstall from the real install.exe, read by an independent PE reader
# (python3-pefile): the package type is the string "RT_RCDATA", names upper case and in the order
# the system's lookup needs, language 1049, bytes as packed, the checksum right, the stub's own
# resources kept. Then list, extract, check and verify on them, an installer used as a stub, stubs
# refused, damage found, and Authenticode signing (osslsigncode) that keeps the checksum valid.
source "$(dirname "$0")/install_common.sh"

PE_STUB=$BUILD/src/install.exe
[[ -f $PE_STUB ]] || { echo "SKIP: $PE_STUB not built"; exit 77; }
need_pe_tools

# pecheck INSTALLER STUB EXTRACTED: the independent reader's verdict on an installer, one "bad: "
# line per fault. EXTRACTED holds what mkinstall extract gave for each package entry.
pecheck() {
  $PY - "$@" <<'EOF'
import os, sys, pefile
from pe_leaves import leaves
path, stub_path, extracted = sys.argv[1:4]
bad = []
pe = pefile.PE(path)
if pe.OPTIONAL_HEADER.CheckSum == 0 or pe.OPTIONAL_HEADER.CheckSum != pe.generate_checksum():
    bad.append("checksum %#x, computed %#x" % (pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum()))


# Every level: named entries first, by UTF-16 code units, then numbered ones ascending, and the
# counts in the directory header right.
def ordered(d, where):
    named = [e for e in d.entries if e.name is not None]
    ids = [e for e in d.entries if e.name is None]
    if d.entries != named + ids:
        bad.append("%s: a numbered entry before a named one" % where)
    if (d.struct.NumberOfNamedEntries, d.struct.NumberOfIdEntries) != (len(named), len(ids)):
        bad.append("%s: counts %d/%d, entries %d/%d" % (where, d.struct.NumberOfNamedEntries,
                   d.struct.NumberOfIdEntries, len(named), len(ids)))
    units = [str(e.name).encode("utf-16-le") for e in named]
    units = [[int.from_bytes(u[i:i + 2], "little") for i in range(0, len(u), 2)] for u in units]
    if units != sorted(units) or len(set(map(tuple, units))) != len(units):
        bad.append("%s: names out of order: %s" % (where, [str(e.name) for e in named]))
    if [e.id for e in ids] != sorted(set(e.id for e in ids)):
        bad.append("%s: numbers out of order" % where)
    for e in d.entries:
        if hasattr(e, "directory"):
            ordered(e.directory, "%s/%s" % (where, e.name if e.name is not None else e.id))

ordered(pe.DIRECTORY_ENTRY_RESOURCE, "root")
got = leaves(pe)
ours = {k: v for k, v in got.items() if k[0] == "RT_RCDATA"}
if not ours:
    bad.append("no entries of the string type RT_RCDATA")
for (t, n, lang), data in ours.items():
    if not isinstance(n, str) or n != n.upper():
        bad.append("name %r is not an upper-case string" % (n,))
    if lang != 1049:
        bad.append("%s: language %d" % (n, lang))
    f = os.path.join(extracted, n)
    if not os.path.exists(f) or open(f, "rb").read() != data:
        bad.append("%s: %d bytes, not what mkinstall extract gave" % (n, len(data)))
if sorted(n for (_, n, _) in ours) != sorted(os.listdir(extracted)):
    bad.append("entries %s, extracted %s" % (sorted(n for (_, n, _) in ours), sorted(os.listdir(extracted))))
for (t, n, lang) in got:
    if t == 10 and isinstance(n, str) and ("RT_RCDATA", n, lang) in ours:
        bad.append("%s also under the numbered type 10" % n)

# The stub's own resources, byte for byte; the real stub has an icon and its group, the side
# picture (LZW-packed, under the numbered raw-data type), a version and a manifest.
stub = leaves(pefile.PE(stub_path))
for key, data in stub.items():
    if key[0] != "RT_RCDATA" and got.get(key) != data:
        bad.append("stub resource %s lost or changed" % (key,))
for kind, name in ((3, "icon"), (14, "group icon"), (16, "version"), (24, "manifest")):
    if not any(k[0] == kind for k in got):
        bad.append("no %s" % name)
if not any(k[0] in (2, 10) and k[1] == "SIDEPICTURE" for k in got):
    bad.append("no side picture")

# The CRC-32 table, read here on its own terms (zlib's CRC): one row per package entry, in the
# directory's order, with its size and CRC; the table's own CRC last.
import struct, zlib
tables = {k: v for k, v in got.items() if k[0] == "RT_RCDATA_CRC32"}
if list(tables) != [("RT_RCDATA_CRC32", "TABLE", 1049)]:
    bad.append("CRC table resources: %s" % list(tables))
else:
    t = tables[("RT_RCDATA_CRC32", "TABLE", 1049)]
    if t[:8] != b"INSTCRC\x1a" or struct.unpack_from("<I", t, 8)[0] != 1:
        bad.append("CRC table: magic or version")
    if zlib.crc32(t[:-4]) != struct.unpack_from("<I", t, len(t) - 4)[0]:
        bad.append("CRC table: its own CRC")
    count, at, rows = struct.unpack_from("<I", t, 12)[0], 16, []
    for _ in range(count):
        crc, size, unpacked, flags, lang, n = struct.unpack_from("<IIQHHH", t, at)
        name = t[at + 22:at + 22 + 2 * n].decode("utf-16-le")
        at += 22 + 2 * n
        rows.append(name)
        data = ours.get(("RT_RCDATA", name, lang))
        if data is None or len(data) != size or zlib.crc32(data) != crc:
            bad.append("CRC table row %s: size %d, CRC %#x do not match the entry" % (name, size, crc))
        if flags & ~1 or (not flags & 1 and unpacked != size):
            bad.append("CRC table row %s: flags %#x, unpacked size %d of a plain entry" % (name, flags, unpacked))
    if at != len(t) - 4 or sorted(rows) != sorted(n for (_, n, _) in ours):
        bad.append("CRC table rows %s for entries %s" % (rows, sorted(n for (_, n, _) in ours)))
    units = [[int.from_bytes(r.encode("utf-16-le")[i:i + 2], "little") for i in range(0, 2 * len(r), 2)] for r in rows]
    if units != sorted(units):
        bad.append("CRC table rows out of the directory's order: %s" % rows)

# The header fields and alignment the writer owns, against the stub: SizeOfInitializedData grows
# by the new resource section's raw size, less the stub's own resource section's when that was
# rewritten in place; the resource directory starts a section; every datum starts on an 8-byte
# boundary of it, the first one after the names included.
sp = pefile.PE(stub_path)
res_rva = pe.OPTIONAL_HEADER.DATA_DIRECTORY[2].VirtualAddress
rsrc = [s for s in pe.sections if s.VirtualAddress == res_rva]
if len(rsrc) != 1:
    bad.append("the resource directory does not start a section")
else:
    in_place = len(pe.sections) == len(sp.sections)
    old = [s for s in sp.sections if s.VirtualAddress == sp.OPTIONAL_HEADER.DATA_DIRECTORY[2].VirtualAddress]
    want = sp.OPTIONAL_HEADER.SizeOfInitializedData - (old[0].SizeOfRawData if in_place else 0) + rsrc[0].SizeOfRawData
    if pe.OPTIONAL_HEADER.SizeOfInitializedData != want:
        bad.append("SizeOfInitializedData %#x, expected %#x" % (pe.OPTIONAL_HEADER.SizeOfInitializedData, want))
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for n in t.directory.entries:
            for l in n.directory.entries:
                if (l.data.struct.OffsetToData - res_rva) % 8:
                    bad.append("datum %s/%s at RVA %#x: not 8-byte aligned" % (t.name or t.id, n.name or n.id, l.data.struct.OffsetToData))
for b in bad:
    print("bad: " + b)
EOF
}

# check_installer WHAT INSTALLER STUB: extract, the independent reader, list against it.
check_installer() {
  local what=$1 inst=$2 stub=$3 x
  x=$(mktemp -d "$WORK/x.XXXXXX")
  run_expect 0 "" "$MKINSTALL" extract "$inst" "$x" || return
  local verdict
  verdict=$(pecheck "$inst" "$stub" "$x")
  [[ -z $verdict ]] && ok "$what: pefile agrees" || fail "$what: $verdict"
  run_expect 0 "" "$MKINSTALL" list "$inst" || return
  (cd "$x" && for f in *; do printf 'RT_RCDATA\t%s\t1049\t%s\n' "$f" "$(stat -c %s "$f")"; done) |
    LC_ALL=C sort >"$WORK/want"
  # The first four fields: type, name, language, size (the installed paths follow).
  cut -f1-4 "$WORK/stdout" | LC_ALL=C sort | diff "$WORK/want" - >/dev/null && ok "$what: list" ||
    fail "$what: list gives $(cat "$WORK/stdout")"
}

P=$WORK/p
mkdir -p "$P/data" "$WORK/out"
printf 'alpha\r\n' >"$P/data/a.txt"
seeded_bytes 300000 7 >"$P/data/big.bin"
: >"$P/data/empty.txt"
printf 'справка\n' >"$P/data/help.txt"
# Names that sort differently by code unit than by letters or length: Z, ZZ, ЁЖ (Ё is U+0401,
# before А), СПРАВКА; one given in small letters.
crlf "$P/s.ini" "<cf>" "!src" "data" "!dst" "c:\\inst" "!files" "a.txt | R:ZZ" \
  "big.bin | \\bin\\ | r:adm | lzw" "empty.txt | R:Z" "help.txt | R:СПРАВКА | lzw" \
  "a.txt | \\x\\ | R:ЁЖ" "<end>"

cd "$WORK/out"
if run_expect 0 "" "$MKINSTALL" build --stub "$PE_STUB" "$P/s.ini"; then
  [[ -f setup.exe && ! -e setup ]] && ok "a Windows stub gives ./setup.exe" || fail "no ./setup.exe"
  check_installer "fixture script" setup.exe "$PE_STUB"
  # The table's unpacked sizes: an LZW entry's is its file's size, a plain one's its own.
  unpacked=$($PY - setup.exe <<'EOF'
import struct, sys, pefile
pe = pefile.PE(sys.argv[1])
for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
    if str(t.name) == "RT_RCDATA_CRC32":
        l = t.directory.entries[0].directory.entries[0]
        d = pe.get_data(l.data.struct.OffsetToData, l.data.struct.Size)
        at, out = 16, []
        for _ in range(struct.unpack_from("<I", d, 12)[0]):
            crc, size, unpacked, flags, lang, n = struct.unpack_from("<IIQHHH", d, at)
            out.append("%s:%d:%d" % (d[at + 22:at + 22 + 2 * n].decode("utf-16-le"), flags, unpacked))
            at += 22 + 2 * n
        print(" ".join(out))
EOF
)
  want="ADM:1:300000 RULES:0:$(stat -c %s "$P/s.ini") Z:0:0 ZZ:0:7 ЁЖ:0:7 СПРАВКА:1:$(stat -c %s "$P/data/help.txt")"
  [[ $unpacked == "$want" ]] && ok "CRC table: unpacked sizes" || fail "CRC table rows $unpacked, expected $want"
  run_expect 0 "" "$MKINSTALL" check setup.exe && cp "$WORK/stdout" from_installer
  run_expect 0 "" "$MKINSTALL" check "$P/s.ini" && cmp -s from_installer "$WORK/stdout" &&
    ok "check reads the installer's RULES" || fail "check of the installer differs from the script's"
  run_expect 0 "" "$MKINSTALL" verify setup.exe && grep -q '^Windows installer: PE checksum 0x[0-9A-F]* valid; CRC-32 of 6 entries valid$' "$WORK/stdout" &&
    ok "verify: checksum and CRC table valid" || fail "verify says $(cat "$WORK/stdout")"
fi

# The end-to-end fixture script, through --target windows (install.exe beside mkinstall: the
# stub's own resources are compared with it).
cp -r "$FIXTURES/payload" "$P/payload"
sed "s|@DST@|c:\\\\inst|; s|@START@|tool|" "$FIXTURES/basic.rules.cfg.ini" >"$P/basic.ini"
seeded_bytes 5000 8 >"$P/payload/big.bin"
seeded_bytes 700 9 >"$P/payload/exe.bin"
if run_expect 0 "" "$MKINSTALL" build --target windows -o basic.exe "$P/basic.ini"; then
  check_installer "basic script" basic.exe "$PE_STUB"
fi

# An installer used as a stub: its package is replaced whole, its resource section rewritten in
# place, the stub's own resources still there.
crlf "$P/t.ini" "<cf>" "!src" "data" "!files" "help.txt | R:ONLY" "<end>"
if run_expect 0 "" "$MKINSTALL" build --stub setup.exe -o restub.exe "$P/t.ini"; then
  run_expect 0 "" "$MKINSTALL" list restub.exe
  [[ $(cut -f2 "$WORK/stdout" | tr '\n' ' ') == "ONLY RULES " ]] && ok "old package replaced" ||
    fail "restub lists $(cat "$WORK/stdout")"
  check_installer "installer as stub" restub.exe "$PE_STUB"
  sections() { $PY -c 'import pefile,sys; print(pefile.PE(sys.argv[1]).FILE_HEADER.NumberOfSections)' "$1"; }
  [[ $(sections restub.exe) == "$(sections setup.exe)" ]] && ok "package section rewritten in place" ||
    fail "restub has $(sections restub.exe) sections, setup.exe $(sections setup.exe)"
fi

# Stubs refused, each with its reason, leaving no output.
cp "$PE_STUB" overlay.exe && printf 'appended' >>overlay.exe
printf 'MZ not really' >mz.bin
for c in "overlay.exe|after its last section" "mz.bin|neither" "$P/s.ini|neither"; do
  run_expect 1 "${c#*|}" "$MKINSTALL" build --stub "${c%%|*}" -o refused.exe "$P/t.ini" &&
    check "stub ${c%%|*} refused: ${c#*|}" '[[ ! -e refused.exe ]]'
done
run_expect 1 "not one for --target linux" "$MKINSTALL" build --target linux --stub "$PE_STUB" \
  -o refused "$P/t.ini" && check "a Windows stub for --target linux" '[[ ! -e refused ]]'
run_expect 2 "usage" "$MKINSTALL" build --target macos "$P/t.ini" && ok "unknown target"

# One level of the resource tree holds at most 65535 named entries: 65534 file lines beside RULES
# build; one more is refused before any payload is read, naming the count, the limit and the ways
# out, and nothing is written.
many() {  # many N SCRIPT: a copy block of N entries, all of one small file
  {
    printf '<cf>\r\n!src\r\ndata\r\n!dst\r\nc:\\inst\r\n!files\r\n'
    seq 1 "$1" | awk '{ printf "a.txt | \\d%d\\ | R:E%d\r\n", $1, $1 }'
    printf '<end>\r\n'
  } >"$2"
}
many 65534 "$P/most.ini"
if run_expect 0 "" "$MKINSTALL" build --quiet --stub "$PE_STUB" -o most.exe "$P/most.ini"; then
  run_expect 0 "" "$MKINSTALL" verify most.exe && grep -q "CRC-32 of 65535 entries valid" "$WORK/stdout" &&
    ok "65534 payload entries and RULES build" || fail "65534 entries: $(cat "$WORK/stdout")"
fi
many 65535 "$P/toomany.ini"
run_expect 1 "the script names 65535 package entries" "$MKINSTALL" build --quiet --stub "$PE_STUB" \
  -o toomany.exe "$P/toomany.ini" &&
  check "65535 payload entries refused with the limit and what to do" \
    'grep -qF "would hold 65536, but it holds at most 65535" "$WORK/stderr"' \
    'grep -qF "file lines without R:" "$WORK/stderr"' 'grep -qF -- "--target linux" "$WORK/stderr"' \
    '[[ ! -e toomany.exe ]]'

# Damage: a flipped byte in the package, a cut installer.
cp setup.exe flipped.exe
printf '\x5A' | dd of=flipped.exe bs=1 seek=$(($(stat -c %s flipped.exe) - 700)) conv=notrunc status=none
head -c -100 setup.exe >cut.exe
for f in flipped.exe cut.exe; do
  run_expect 1 "damaged" "$MKINSTALL" verify $f && run_expect 1 "damaged" "$MKINSTALL" list $f &&
    ok "$f: verify and list report the damage"
done

# Authenticode: a throw-away self-signed certificate; the signature verifies (the certificate as
# its own authority), the checksum that osslsigncode rewrote is right for pefile and for us.
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
  -subj "/CN=install e2e" 2>/dev/null
if run_expect 0 "" osslsigncode sign -certs cert.pem -key key.pem -in setup.exe -out signed.exe; then
  run_expect 0 "" osslsigncode verify -CAfile cert.pem -in signed.exe
  out=$(cat "$WORK/stdout" "$WORK/stderr")
  grep -q "Signature verification: ok" <<<"$out" && ! grep -qE "MISMATCH|invalid PE checksum" <<<"$out" &&
    ok "osslsigncode verifies the signature" || fail "osslsigncode verify: $out"
  run_expect 0 "" "$MKINSTALL" verify signed.exe && grep -q "PE checksum 0x[0-9A-F]* valid; CRC-32 of 6 entries valid" "$WORK/stdout" &&
    ok "signed installer: checksum still valid" || fail "signed: $(cat "$WORK/stdout")"
  [[ $($PY -c 'import pefile,sys; p=pefile.PE(sys.argv[1]); print(p.OPTIONAL_HEADER.CheckSum == p.generate_checksum())' signed.exe) == True ]] &&
    ok "signed installer: pefile agrees" || fail "signed installer: pefile computes another checksum"
  run_expect 0 "" "$MKINSTALL" list signed.exe && ok "signed installer lists"
  run_expect 1 "signed" "$MKINSTALL" build --stub signed.exe -o refused.exe "$P/t.ini" &&
    check "a signed stub is refused" '[[ ! -e refused.exe ]]'
fi

# The Windows demo the build packs starts a Windows program, hello.exe, where the Linux demo starts
# its shell script, which nothing runs on Windows.
if [[ -f $BUILD/demo-setup.exe ]]; then
  run_expect 0 "" "$MKINSTALL" check "$BUILD/demo-setup.exe" && cp "$WORK/stdout" demo_steps
  run_expect 0 "" "$MKINSTALL" unpack "$BUILD/demo-setup.exe" demo_tree &&
    check "the Windows demo starts hello.exe, a Windows program it installs" \
      "grep -qxF $'start\ty\tdemo-installed\\\\bin\\\\hello.exe' demo_steps" '! grep -q "hello\.sh" demo_steps' \
      '[[ $(head -c 2 demo_tree/bin/hello.exe) == MZ ]]' '[[ ! -e demo_tree/bin/hello.sh ]]'
else
  skip "the Windows demo: $BUILD/demo-setup.exe not built"
fi

[[ -z $(ls -A | grep '^\.mkinstall') ]] && ok "no temporary files" || fail "temporaries left: $(ls -A)"
finish
