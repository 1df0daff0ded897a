// A program that holds a file open the way a running program does, for the Windows tests:
// `hold_file FILE READY RELEASE` opens FILE for reading and writing, shared with nobody, then
// makes the file READY (so that a test knows it holds FILE) and keeps FILE open until the file
// RELEASE exists, or for two minutes at most. Exits 0 after releasing it, 1 when FILE cannot be
// opened, 2 on wrong arguments.
// Built on its own, without the project's include path; the Windows headers still come in through
// the project's one header.
#include "../../../src/host/win32/windows.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) return 2;
  const HANDLE held = ::CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  const HANDLE ready = ::CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
  if (ready != INVALID_HANDLE_VALUE) ::CloseHandle(ready);
  for (int waited = 0; waited < 120000; waited += 20) {
    if (::GetFileAttributesW(argv[3]) != INVALID_FILE_ATTRIBUTES) break;
    ::Sleep(20);
  }
  ::CloseHandle(held);
  return 0;
}
