// The install log's file on Windows: opened with append access only, so each write lands at the
// end even when several installers write one log; shared for reading and writing meanwhile.
#include "install_log.h"
#include "platform/win32/paths.h"
#include "platform/win32/windows_support.h"

namespace app {
namespace {

namespace win = platform::win32;

class Win32InstallLog : public InstallLog {
 public:
  explicit Win32InstallLog(win::ScopedFile file) : file_(std::move(file)) {}

 protected:
  bool Append(const std::string& bytes, std::string* why) override {
    DWORD done = 0;
    if (!::WriteFile(file_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &done,
                     nullptr) ||
        done != bytes.size()) {
      *why = win::Utf8FromWide(win::SystemText(::GetLastError()));
      return false;
    }
    return true;
  }

 private:
  win::ScopedFile file_;
};

}  // namespace

std::unique_ptr<InstallLog> InstallLog::Open(const std::string& utf8_path, std::string* why) {
  win::ScopedFile file(::CreateFileW(win::LongPath(win::WideFromUtf8(utf8_path)).c_str(),
                                     FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    *why = win::Utf8FromWide(win::SystemText(::GetLastError()));
    return nullptr;
  }
  return std::make_unique<Win32InstallLog>(std::move(file));
}

}  // namespace app
