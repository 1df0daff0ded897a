// The desktop folder as the current user's shell records it, and the .lnk file the shell writes.
#include "platform/win32/desktop.h"

#include <vector>

#include "core/error.h"
#include "core/messages.h"
#include "host/win32/windows.h"
#include "platform/win32/paths.h"

namespace platform::win32 {

using host::win32::ComPtr;
using host::win32::Cp1251FromWide;
using host::win32::ErrorText;
using host::win32::ScopedKey;
using host::win32::WideFromCp1251;

namespace {

// The shell link object's class; its interfaces' identifiers come with their declarations.
constexpr GUID kShellLinkClass = {
    0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

constexpr const char* kShellFoldersKey =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A failed call of the shell link object: false, with the system's text for its code in *why.
bool Failed(HRESULT result, std::string* why) {
  if (SUCCEEDED(result)) return false;
  if (why != nullptr) *why = ErrorText(static_cast<DWORD>(result));
  return true;
}

// An expandable value ("%USERPROFILE%\Desktop") with its variables put in, as the shell reads
// it; a variable that is not set stays as written.
std::wstring Expanded(const std::wstring& text) {
  std::wstring out(text.size() + 1, L'\0');
  for (int tries = 0; tries < 4; ++tries) {  // the environment may grow between the calls
    const DWORD need = ::ExpandEnvironmentStringsW(text.c_str(), out.data(),
                                                   static_cast<DWORD>(out.size()));
    if (need == 0) return text;
    if (need <= out.size()) {
      out.resize(need - 1);  // without the terminating zero
      return out;
    }
    out.assign(need, L'\0');
  }
  return text;
}

// A path as the shell link object keeps it, for telling whether the link holds the target it was
// given: absolute, one backslash between names. Empty when the system cannot make it absolute.
std::wstring Comparable(const std::wstring& path) {
  if (path.empty()) return path;
  const DWORD need = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (need == 0) return {};
  std::wstring full(need, L'\0');
  const DWORD got = ::GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
  if (got == 0 || got >= need) return {};
  full.resize(got);
  std::wstring out;
  for (std::size_t i = 0; i < full.size(); ++i) {
    const wchar_t c = full[i] == L'/' ? L'\\' : full[i];
    if (c == L'\\' && i > 1 && !out.empty() && out.back() == L'\\') continue;
    out += c;
  }
  return out;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return !a.empty() &&
         ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// The target that the saved link file holds, read back by a shell link object of its own; empty
// when the file cannot be loaded or holds no path.
std::wstring SavedTarget(const std::wstring& link_file) {
  ComPtr<IShellLinkW> link;
  ComPtr<IPersistFile> file;
  if (FAILED(::CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(IShellLinkW), link.ReceiveVoid())) ||
      FAILED(link->QueryInterface(__uuidof(IPersistFile), file.ReceiveVoid())) ||
      FAILED(file->Load(link_file.c_str(), STGM_READ))) {
    return {};
  }
  std::vector<wchar_t> path(32768, L'\0');
  if (link->GetPath(path.data(), static_cast<int>(path.size()), nullptr, SLGP_RAWPATH) != S_OK)
    return {};
  return std::wstring(path.data());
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
    if (type == REG_EXPAND_SZ) text = Expanded(text);
  }
  if (text.empty()) {
    throw core::InstallError(core::FormatMessage(core::messages::kNoFolderValue, name));
  }
  return Cp1251FromWide(text);
}

bool Win32Desktop::WriteShortcut(const std::string& link_path, const std::string& target,
                                 std::string* why) {
  // Every failure of the object is a reason given back, never an exception: the caller decides
  // what a shortcut that cannot be written means.
  ComPtr<IShellLinkW> link;
  if (Failed(::CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(IShellLinkW), link.ReceiveVoid()),
             why)) {
    return false;
  }
  ComPtr<IPersistFile> file;
  if (Failed(link->QueryInterface(__uuidof(IPersistFile), file.ReceiveVoid()), why)) return false;
  // The target as the script names it (through the table), not in the long form: the link
  // shows it to the user and resolves it itself.
  const std::wstring wide_target = WideFromCp1251(target);
  if (Failed(link->SetPath(wide_target.c_str()), why)) return false;
  const std::wstring name = WideFromCp1251(link_path);
  if (Failed(file->Save(name.c_str(), TRUE), why)) return false;
  // The object takes a target it cannot hold (longer than the 260 characters of a link's path)
  // and saves a link without one. Read back, such a link is no shortcut: it is removed, and the
  // failure says why.
  if (!SamePath(Comparable(SavedTarget(name)), Comparable(wide_target))) {
    ::DeleteFileW(LongPath(name).c_str());
    if (why != nullptr) *why = core::FormatMessage(core::messages::kLinkTargetLost, target);
    return false;
  }
  return true;
}

}  // namespace platform::win32
