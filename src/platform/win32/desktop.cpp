// The desktop folder as the current user's shell records it, and the .lnk file the shell writes.
#include "platform/win32/desktop.h"

#include <vector>

#include "core/error.h"
#include "core/messages.h"
#include "platform/win32/paths.h"
#include "platform/win32/windows_support.h"

namespace platform::win32 {

namespace {

// The shell link object's class; its interfaces' identifiers come with their declarations.
constexpr GUID kShellLinkClass = {
    0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

constexpr const char* kShellFoldersKey =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The object's result as the error the user sees: the system's text for the code.
void ThrowIfFailed(HRESULT result) {
  if (FAILED(result)) throw core::InstallError(ErrorText(static_cast<DWORD>(result)));
}

}  // namespace

std::string Win32Desktop::GetShellFolder(const std::string& name) {
  ScopedKey key;
  // The key path is given from the root; the registry takes it without the leading backslash.
  const std::wstring key_path = WideFromCp1251(kShellFoldersKey + 1);
  if (::RegOpenKeyExW(HKEY_CURRENT_USER, key_path.c_str(), 0, KEY_QUERY_VALUE, key.Receive()) !=
      ERROR_SUCCESS) {
    throw core::InstallError(core::FormatMessage(core::messages::kNoFolderKey, kShellFoldersKey));
  }
  const std::wstring value_name = WideFromCp1251(name);
  DWORD type = 0;
  DWORD size = 0;
  LONG status = ::RegQueryValueExW(key.get(), value_name.c_str(), nullptr, &type, nullptr, &size);
  std::vector<wchar_t> data;
  // The value may change between the two calls; ask again with the new size.
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    if (type != REG_SZ && type != REG_EXPAND_SZ) {
      throw core::InstallError(core::FormatMessage(core::messages::kBadValueType, name));
    }
    data.assign(size / sizeof(wchar_t) + 1, L'\0');
    DWORD got = static_cast<DWORD>(data.size() * sizeof(wchar_t));
    status = ::RegQueryValueExW(key.get(), value_name.c_str(), nullptr, &type,
                                reinterpret_cast<BYTE*>(data.data()), &got);
    if (status == ERROR_SUCCESS) {
      if (type != REG_SZ && type != REG_EXPAND_SZ) continue;  // changed type: report it above
      data.resize(got / sizeof(wchar_t));
      break;
    }
    size = got;
  }
  std::wstring text;
  if (status == ERROR_SUCCESS) {
    text.assign(data.begin(), data.end());
    text.resize(std::wstring(text.c_str()).size());  // cut at the first zero character
  }
  if (text.empty()) {
    throw core::InstallError(core::FormatMessage(core::messages::kNoFolderValue, name));
  }
  return Cp1251FromWide(text);
}

bool Win32Desktop::WriteShortcut(const std::string& link_path, const std::string& target,
                                 std::string* why) {
  ComPtr<IShellLinkW> link;
  ThrowIfFailed(::CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER,
                                   __uuidof(IShellLinkW), link.ReceiveVoid()));
  ComPtr<IPersistFile> file;
  ThrowIfFailed(link->QueryInterface(__uuidof(IPersistFile), file.ReceiveVoid()));
  // The target as the script names it (through the table), not in the long form: the link
  // shows it to the user and resolves it itself.
  ThrowIfFailed(link->SetPath(WideFromCp1251(target).c_str()));
  const std::wstring name = WideFromCp1251(link_path);
  const HRESULT saved = file->Save(name.c_str(), TRUE);
  if (FAILED(saved)) {
    if (why != nullptr) *why = ErrorText(static_cast<DWORD>(saved));
    return false;
  }
  return true;
}

}  // namespace platform::win32
