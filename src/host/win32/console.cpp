// Console output for a GUI-subsystem program.
#include "host/win32/console.h"

#include <string>

#include "host/win32/text.h"
#include "host/win32/windows.h"

namespace host::win32 {

namespace {

// The parent's console output, opened once; null when there is no console to attach to.
HANDLE ParentConsole() {
  // A static initializer runs once, on first use, even with several threads. A failed attach is
  // remembered as null too and is not tried again.
  static const HANDLE console = [] {
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) return HANDLE{nullptr};
    const HANDLE h = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
    return h == INVALID_HANDLE_VALUE ? HANDLE{nullptr} : h;
  }();
  return console;
}

void Write(DWORD which, std::string_view utf8) {
  HANDLE h = ::GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) h = ParentConsole();
  if (h == nullptr) return;
  DWORD mode = 0;
  // This call succeeds only for a console handle, so it tells a console from a file or pipe.
  if (::GetConsoleMode(h, &mode)) {
    const std::wstring wide = WideFromUtf8(utf8);
    DWORD done = 0;
    ::WriteConsoleW(h, wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr);
    return;
  }
  // WriteFile may take fewer bytes than asked, so the rest is offered again; a write that takes
  // nothing ends the loop, which would otherwise spin forever.
  while (!utf8.empty()) {
    DWORD done = 0;
    if (!::WriteFile(h, utf8.data(), static_cast<DWORD>(utf8.size()), &done, nullptr) ||
        done == 0) {
      return;
    }
    utf8.remove_prefix(done);
  }
}

}  // namespace

void WriteStderr(std::string_view utf8) { Write(STD_ERROR_HANDLE, utf8); }
void WriteStdout(std::string_view utf8) { Write(STD_OUTPUT_HANDLE, utf8); }

}  // namespace host::win32
