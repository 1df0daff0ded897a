// The install log's file on Windows: opened with append access only, so each write lands at the
// end even when several installers write one log; shared for reading and writing meanwhile.
#include "host/win32/windows.h"
#include "install_log.h"
#include "platform/win32/paths.h"

namespace app {
namespace {

namespace win = platform::win32;
namespace hw = host::win32;

class Win32InstallLog : public InstallLog {
 public:
  explicit Win32InstallLog(hw::ScopedFile file) : file_(std::move(file)) {}

 protected:
  bool Append(const std::string& bytes, std::string* why) override {
    DWORD done = 0;
    if (!::WriteFile(file_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done,
                     nullptr) ||
        done != bytes.size()) {
      *why = hw::Utf8FromWide(hw::SystemText(::GetLastError()));
      return false;
    }
    return true;
  }

 private:
  hw::ScopedFile file_;
};

// True for a name the system gives to a device wherever it stands (NUL, CON, COM1, "\\.\..."):
// its full path is in the device namespace.
bool DeviceName(const std::wstring& name) {
  const DWORD need = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (need == 0) return false;
  std::wstring full(need, L'\0');
  const DWORD n = ::GetFullPathNameW(name.c_str(), need, full.data(), nullptr);
  return n > 0 && n < need && full.compare(0, 4, L"\\\\.\\") == 0;
}

}  // namespace

std::unique_ptr<InstallLog> InstallLog::Open(const std::string& utf8_path, std::string* why) {
  const std::wstring given = hw::WideFromUtf8(utf8_path);
  if (DeviceName(given)) {
    *why = "not a regular file";
    return nullptr;
  }
  const std::wstring path = win::LongPath(given);
  // A folder is refused by name (opening one for append fails with "access denied", which would
  // send the user looking for rights); devices, pipes and consoles once open, by their type.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *why = "not a regular file";
    return nullptr;
  }
  hw::ScopedFile file(::CreateFileW(path.c_str(), FILE_APPEND_DATA,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    *why = hw::Utf8FromWide(hw::SystemText(::GetLastError()));
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(file.get()) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *why = "not a regular file";
    return nullptr;
  }
  return std::make_unique<Win32InstallLog>(std::move(file));
}

}  // namespace app
