// The program's own file and current folder on Windows.
#include "host/self.h"

#include "host/win32/text.h"
#include "host/win32/windows.h"

namespace host {

std::string ExecutablePath() { return win32::Wtf8FromWide(win32::ModulePath()); }

std::string CurrentFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (n == 0) return {};
    if (n < buffer.size()) {
      buffer.resize(n);
      return win32::Wtf8FromWide(buffer);
    }
    buffer.resize(n);  // n counts the terminating zero when the buffer was too small
  }
}

}  // namespace host
