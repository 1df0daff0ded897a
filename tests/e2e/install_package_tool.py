#!/usr/bin/env python3
"""Rewrites the package appended to an installer, for end-to-end tests that need a package which
mkinstall would refuse to make but whose CRC is right (so the installer's later checks are hit).

  install_package_tool.py drop IN NAME OUT          the package without entry NAME
  install_package_tool.py flip IN NAME OFFSET OUT   one byte of entry NAME inverted
  install_package_tool.py cut IN NAME KEEP OUT      entry NAME cut to its first KEEP bytes
  install_package_tool.py rename IN NAME NEW OUT    entry NAME renamed to NEW
"""
import struct
import sys
import zlib

MAGIC = b"\x7fINSTPK\x1a"
TRAILER = 40
RECORD = 28


def read(path):
    data = open(path, "rb").read()
    if data[-8:] != MAGIC:
        sys.exit("no package trailer")
    package_size, index_offset, index_size, version = struct.unpack_from(
        "<QQQI", data, len(data) - TRAILER)
    base = len(data) - package_size
    index = data[base + index_offset: base + index_offset + index_size]
    (count,) = struct.unpack_from("<I", index, 0)
    at, entries = 4, []
    for _ in range(count):
        offset, size, mode, lang, tlen, nlen, _res = struct.unpack_from("<QQIHHHH", index, at)
        at += RECORD
        etype, name = index[at:at + tlen], index[at + tlen:at + tlen + nlen]
        at += tlen + nlen
        entries.append([etype, name, lang, mode, bytearray(data[base + offset: base + offset + size])])
    return data[:base], entries


def write(path, stub, entries):
    body, index = bytearray(), bytearray(struct.pack("<I", len(entries)))
    for etype, name, lang, mode, content in entries:
        index += struct.pack("<QQIHHHH", len(body), len(content), mode, lang, len(etype), len(name), 0)
        index += etype + name
        body += content
    trailer = struct.pack("<QQQI", len(body) + len(index) + TRAILER, len(body), len(index), 1)
    package = bytes(body + index + trailer)
    package += struct.pack("<I", zlib.crc32(package) & 0xFFFFFFFF) + MAGIC
    with open(path, "wb") as out:
        out.write(stub + package)


def main(argv):
    if len(argv) >= 5 and argv[1] == "drop":
        stub, entries = read(argv[2])
        write(argv[4], stub, [e for e in entries if e[1] != argv[3].encode("cp1251")])
    elif len(argv) >= 6 and argv[1] == "flip":
        stub, entries = read(argv[2])
        for e in entries:
            if e[1] == argv[3].encode("cp1251"):
                e[4][int(argv[4])] ^= 0xFF
        write(argv[5], stub, entries)
    elif len(argv) >= 6 and argv[1] == "cut":
        stub, entries = read(argv[2])
        for e in entries:
            if e[1] == argv[3].encode("cp1251"):
                e[4] = e[4][:int(argv[4])]
        write(argv[5], stub, entries)
    elif len(argv) >= 6 and argv[1] == "rename":
        stub, entries = read(argv[2])
        for e in entries:
            if e[1] == argv[3].encode("cp1251"):
                e[1] = argv[4].encode("cp1251")
        write(argv[5], stub, entries)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
