#!/usr/bin/env bash
# A Windows installer's own icon and version (build --icon, --product-name, --product-version,
# --company, --description, --copyright), read by an independent reader (python3-pefile): the
# version strings (text beyond CP1251 included) and fixed versions, the icon group and its images
# as the .ico holds them, the stub's other resources and the PE checksum; signed by osslsigncode
# and verified; installed under Wine. Without the options the stub's icon and version stay byte for
# byte. Bad icon files and versions are refused, naming the file or option and the reason.
source "$(dirname "$0")/install_common.sh"
source "$(dirname "$0")/wine_common.sh"
need_pe_tools
wine_test_start

P=$WORK/product
mkdir -p "$P/payload"
seq 1 5000 >"$P/payload/a.txt"
DST=$WINE_C/appearance
crlf "$P/s.ini" "<cf>" "!src" "payload\\" "!dst" 'c:\appearance' "!files" "a.txt | R:A | lzw" "<end>"

# An icon of two images, 16 x 16 (a bitmap) and 256 x 256 (a PNG stream), written here.
$PY - "$P/app.ico" <<'PY'
import struct, sys, zlib
def dib(size):
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    return header + bytes([0x20, 0x80, 0xE0, 0xFF]) * size * size + bytes(size * ((size + 31) // 32) * 4)
def png(size):
    raw = b"".join(b"\0" + bytes([0xE0, 0x40, 0x20, 0xFF]) * size for _ in range(size))
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
images = [(16, dib(16)), (0, png(256))]
out, at = struct.pack("<HHH", 0, 1, len(images)), 6 + 16 * len(images)
for w, data in images:
    out += struct.pack("<BBBBHHII", w, w, 0, 0, 1, 32, len(data), at)
    at += len(data)
open(sys.argv[1], "wb").write(out + b"".join(d for _, d in images))
PY

NAME="Справка Ω 日本"
"$MKINSTALL" build --quiet --target windows -o "$P/plain.exe" "$P/s.ini"
run_expect 0 "" "$MKINSTALL" build --target windows --icon "$P/app.ico" --product-name "$NAME" \
  --product-version 2.10.65535.7 --company "ООО «Ромашка»" --description "Установка справки" \
  --copyright "© 2025 Ромашка" -o "$P/setup.exe" "$P/s.ini"
echo "sizes: stub $(stat -c %s "$WINSTUB"), without the options $(stat -c %s "$P/plain.exe"), with them $(stat -c %s "$P/setup.exe")"

# The reader's view, one line per fact, compared below with what the options said.
$PY - "$P/setup.exe" "$P/plain.exe" "$WINSTUB" "$P/app.ico" >"$WORK/facts" <<'PY'
import struct, sys, pefile
from pe_leaves import leaves
setup, plain, stub, ico = sys.argv[1:5]
pe = pefile.PE(setup)
got = leaves(pe)
for fi in pe.FileInfo[0]:
    if fi.Key == b"StringFileInfo":
        for table in fi.StringTable:
            print("table", table.LangID.decode())
            for k, v in sorted(table.entries.items()):
                print("string", k.decode(), v.decode("utf-8"))
    if fi.Key == b"VarFileInfo":
        for var in fi.Var:
            print("translation", var.entry.get(b"Translation"))
f = pe.VS_FIXEDFILEINFO[0]
print("file version %d.%d.%d.%d" % (f.FileVersionMS >> 16, f.FileVersionMS & 0xFFFF, f.FileVersionLS >> 16, f.FileVersionLS & 0xFFFF))
print("product version %d.%d.%d.%d" % (f.ProductVersionMS >> 16, f.ProductVersionMS & 0xFFFF, f.ProductVersionLS >> 16, f.ProductVersionLS & 0xFFFF))
groups = {k: v for k, v in got.items() if k[0] == 14}
print("groups", " ".join(str(k[1]) for k in groups))
data = open(ico, "rb").read()
count = struct.unpack_from("<H", data, 4)[0]
for k, g in groups.items():
    n = struct.unpack_from("<H", g, 4)[0]
    print("group images", n, "of", count)
    for i in range(n):
        ident = struct.unpack_from("<H", g, 6 + 14 * i + 12)[0]
        size, at = struct.unpack_from("<II", data, 6 + 16 * i + 8)
        same = (got.get((3, ident, k[2])) == data[at:at + size]
                and g[6 + 14 * i:6 + 14 * i + 12] == data[6 + 16 * i:6 + 16 * i + 12])
        print("image", i + 1, "as in the file" if same else "differs")
print("icons", len([k for k in got if k[0] == 3]))
# Everything but the icons, the version and the package as the stub has it.
st = leaves(pefile.PE(stub))
for key, d in st.items():
    if key[0] not in (3, 14, 16, "RT_RCDATA") and got.get(key) != d:
        print("stub resource lost or changed", key)
# Without the options: the stub's icons and version byte for byte.
pl = leaves(pefile.PE(plain))
mine = lambda t: sorted((k, v) for k, v in t.items() if k[0] in (3, 14, 16))
print("plain keeps the stub's icon and version", mine(pl) == mine(st))
print("checksum", pe.OPTIONAL_HEADER.CheckSum == pe.generate_checksum())
PY
facts() { grep -qxF -- "$1" "$WORK/facts"; }
check "the version strings as given (UTF-16: none lost to CP1251)" 'facts "table 041904B0"' \
  'facts "string ProductName $NAME"' 'facts "string CompanyName ООО «Ромашка»"' \
  'facts "string FileDescription Установка справки"' 'facts "string LegalCopyright © 2025 Ромашка"' \
  'facts "string ProductVersion 2.10.65535.7"' 'facts "string FileVersion 2.10.65535.7"' \
  'facts "string OriginalFilename setup.exe"' 'facts "string InternalName setup"'
check "the translation names the same table" 'grep -qix "translation 0x0419 0x04b0" "$WORK/facts"'
check "the fixed versions" 'facts "file version 2.10.65535.7"' 'facts "product version 2.10.65535.7"'
check "one icon group, MAINICON, of the file's two images as the file holds them" \
  'facts "groups MAINICON"' 'facts "group images 2 of 2"' 'facts "image 1 as in the file"' \
  'facts "image 2 as in the file"' 'facts "icons 2"'
check "the stub's other resources kept, the checksum right" '! grep -q "lost or changed" "$WORK/facts"' \
  'facts "checksum True"'
check "without the options the stub's icon and version stay" \
  "facts \"plain keeps the stub's icon and version True\""
grep -q . "$WORK/facts" || fail "pefile gave nothing"
run_expect 0 "" "$MKINSTALL" verify "$P/setup.exe" &&
  check "mkinstall verify" 'grep -q "CRC-32 of 2 entries valid" "$WORK/stdout"'

# Signed, verified by osslsigncode and by mkinstall, and installed under Wine.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$WORK/key.pem" -out "$WORK/cert.pem" -days 2 \
  -subj "/CN=install appearance test" 2>/dev/null
if run_expect 0 "" osslsigncode sign -certs "$WORK/cert.pem" -key "$WORK/key.pem" \
  -in "$P/setup.exe" -out "$P/signed.exe"; then
  run_expect 0 "" osslsigncode verify -CAfile "$WORK/cert.pem" -in "$P/signed.exe"
  out=$(cat "$WORK/stdout" "$WORK/stderr")
  grep -q "Signature verification: ok" <<<"$out" && ! grep -qE "MISMATCH|invalid PE checksum" <<<"$out" &&
    ok "osslsigncode verifies the signature" || fail "osslsigncode verify: $out"
  run_expect 0 "" "$MKINSTALL" verify "$P/signed.exe" && ok "signed: mkinstall verify"
  rm -rf "$DST"
  (cd "$P" && wine_run signed.exe /S) >"$WORK/stdout" 2>"$WORK/stderr" &&
    check "the signed installer installs under Wine" 'cmp -s "$DST/a.txt" "$P/payload/a.txt"' ||
    fail "the signed installer: $(head -5 "$WORK/stderr")"
fi

# Refused, each naming the file or option and the reason: exit 1, nothing written.
printf 'not an icon at all\n' >"$P/text.ico"
head -c 20 "$P/app.ico" >"$P/cut.ico"
$PY - "$P/app.ico" "$P/outside.ico" "$P/none.ico" <<'PY'
import struct, sys
d = bytearray(open(sys.argv[1], "rb").read())
struct.pack_into("<I", d, 6 + 16 + 12, len(d) - 10)  # the second image's offset: past the end
open(sys.argv[2], "wb").write(d)
open(sys.argv[3], "wb").write(struct.pack("<HHH", 0, 1, 0))
PY
for c in "--icon|$P/text.ico|the icon file $P/text.ico is no usable .ico file: not an icon" \
  "--icon|$P/cut.ico|the icon file $P/cut.ico is no usable .ico file: cut short" \
  "--icon|$P/outside.ico|the icon file $P/outside.ico is no usable .ico file: image 2 of 2" \
  "--icon|$P/none.ico|the icon file $P/none.ico is no usable .ico file: holds no image" \
  "--icon|$P/missing.ico|cannot read the icon file $P/missing.ico" \
  "--product-version|1.2.3|--product-version 1.2.3: not a version A.B.C.D" \
  "--product-version|1.2.3.65536|--product-version 1.2.3.65536: not a version" \
  "--product-version|1.2.3.x|--product-version 1.2.3.x: not a version"; do
  IFS='|' read -r option value text <<<"$c"
  run_expect 1 "mkinstall: $text" "$MKINSTALL" build --target windows "$option" "$value" \
    -o "$P/refused.exe" "$P/s.ini" && check "$option $value refused" '[[ ! -e $P/refused.exe ]]'
done
run_expect 2 "--company is for a Windows installer only" "$MKINSTALL" build --target linux \
  --company x -o "$P/refused" "$P/s.ini" &&
  check "an option of the Windows installer's look refused for Linux" '[[ ! -e $P/refused ]]'
finish
