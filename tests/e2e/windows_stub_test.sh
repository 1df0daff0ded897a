#!/usr/bin/env bash
# The Windows stub install.exe as built: x86_64, GUI subsystem, stripped, needing system DLLs only
# (the C and C++ runtimes linked in), and calling the wide API only where paths and texts go (an
# ANSI call would read them in whatever code page the system has), and that it stays under
# 384 KiB; prints its size.
set -euo pipefail
BUILD=$(cd "$1" && pwd)
STUB=$BUILD/src/install.exe
[[ -f $STUB ]] || { echo "SKIP: $STUB not built"; exit 77; }
/usr/bin/python3 -c 'import pefile' 2>/dev/null || { echo "SKIP: python3-pefile missing"; exit 77; }

/usr/bin/python3 - "$STUB" <<'PY'
import os, sys, pefile
path = sys.argv[1]
pe = pefile.PE(path)
failures = []
def check(cond, what):
    print(("ok: " if cond else "FAIL: ") + what)
    if not cond:
        failures.append(what)

check(pe.FILE_HEADER.Machine == 0x8664, "x86_64")
check(pe.OPTIONAL_HEADER.Subsystem == 2, "GUI subsystem")
check(pe.FILE_HEADER.PointerToSymbolTable == 0 and pe.FILE_HEADER.NumberOfSymbols == 0,
      "stripped (no symbol table)")
check(not any(s.Name.rstrip(b"\0").startswith(b".debug") for s in pe.sections), "no debug sections")

system = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "ole32.dll",
          "msvcrt.dll", "comctl32.dll"}
dlls = {e.dll.decode().lower(): [i.name.decode() for i in e.imports if i.name]
        for e in pe.DIRECTORY_ENTRY_IMPORT}
print("imports:", ", ".join(sorted(dlls)))
check(set(dlls) <= system, "only system DLLs: " + ", ".join(sorted(set(dlls) - system)))

# Calls that take paths or texts must be the wide ones.
ansi = {"CreateFileA", "FindResourceA", "FindResourceExA", "CreateProcessA", "RegOpenKeyExA",
        "RegQueryValueExA", "GetModuleFileNameA", "CreateDirectoryA", "GetFileAttributesA",
        "MoveFileExA", "DeleteFileA", "MessageBoxA", "CreateWindowExA", "DrawTextA",
        "CreateFontA", "SetWindowTextA", "LoadImageA", "GetFullPathNameA", "FormatMessageA"}
used = sorted(ansi & {n for names in dlls.values() for n in names})
check(not used, "no ANSI calls for paths or texts: " + ", ".join(used))
wide = {"CreateFileW", "FindResourceW", "CreateProcessW", "RegOpenKeyExW", "MoveFileExW"}
missing = sorted(wide - {n for names in dlls.values() for n in names})
check(not missing, "the wide calls are there: " + ", ".join(missing))

size = os.path.getsize(path)
print(f"install.exe: {size} bytes ({size / 1024:.0f} KiB)")
# Every installer carries the stub: it stays under 384 KiB (it checks every entry's CRC-32 and
# puts a block in place with a journal; the window answers the system while a step runs).
check(size < 384 * 1024, f"install.exe under 384 KiB (it has {size} bytes)")
sys.exit(1 if failures else 0)
PY
