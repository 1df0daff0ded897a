// Shared by the Win32 host service tests: a temporary folder removed at the end of a test, files
// read and written through the wide API, scoped current folder and environment, and texts.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "host/win32/windows.h"

namespace win32_test {

// UTF-16 <-> UTF-8 by the system, independent of the project's own conversions.
inline std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                          nullptr, nullptr);
  }
  return out;
}

inline std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) {
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  }
  return out;
}

// UTF-16 -> CP1251 by the system's own code page tables (an oracle for the project's table);
// "<not CP1251>" when a character has no CP1251 form.
inline std::string Cp1251(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  BOOL lossy = FALSE;
  const int n = ::WideCharToMultiByte(1251, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0,
                                      nullptr, &lossy);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    ::WideCharToMultiByte(1251, WC_NO_BEST_FIT_CHARS, wide.data(), size, out.data(), n, nullptr,
                          &lossy);
  }
  return lossy ? "<not CP1251>" : out;
}

// A path in the "\\?\" form, so that helpers reach names longer than MAX_PATH.
inline std::wstring Long(const std::wstring& path) {
  return path.rfind(L"\\\\?\\", 0) == 0 ? path : L"\\\\?\\" + path;
}

inline DWORD Attributes(const std::wstring& path) {
  return ::GetFileAttributesW(Long(path).c_str());
}
inline bool Exists(const std::wstring& path) {
  return Attributes(path) != INVALID_FILE_ATTRIBUTES;
}
inline bool IsFolder(const std::wstring& path) {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

inline bool WriteFile(const std::wstring& path, const std::string& data) {
  host::win32::ScopedFile file(::CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD done = 0;
  return file &&
         ::WriteFile(file.get(), data.data(), static_cast<DWORD>(data.size()), &done, nullptr) &&
         done == data.size();
}

// The whole file, or "<unreadable>" when it cannot be opened.
inline std::string ReadFile(const std::wstring& path) {
  host::win32::ScopedFile file(::CreateFileW(Long(path).c_str(), GENERIC_READ,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                 OPEN_EXISTING, 0, nullptr));
  if (!file) return "<unreadable>";
  std::string data;
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    data.append(buffer, got);
  }
  return data;
}

// Names in a folder, "." and ".." left out, hidden ones included, sorted.
inline std::vector<std::wstring> List(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE find = ::FindFirstFileW((Long(folder) + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

// Removes a tree, read-only files and long names included.
inline void RemoveTree(const std::wstring& path) {
  const DWORD a = Attributes(path);
  if (a == INVALID_FILE_ATTRIBUTES) return;
  if (a & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(Long(path).c_str(), FILE_ATTRIBUTE_NORMAL);
  if ((a & FILE_ATTRIBUTE_DIRECTORY) && (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // A folder link goes, never what it leads to (Wine's link to a host folder is a file there).
    if (!::RemoveDirectoryW(Long(path).c_str())) ::DeleteFileW(Long(path).c_str());
  } else if (a & FILE_ATTRIBUTE_DIRECTORY) {
    for (const std::wstring& name : List(path)) RemoveTree(path + L"\\" + name);
    ::RemoveDirectoryW(Long(path).c_str());
  } else {
    ::DeleteFileW(Long(path).c_str());
  }
}

// A folder's full path without a trailing separator, in its long (not 8.3) spelling.
inline std::wstring FullLongName(const std::wstring& path) {
  std::wstring out(32768, L'\0');
  DWORD n = ::GetLongPathNameW(path.c_str(), out.data(), static_cast<DWORD>(out.size()));
  if (n == 0 || n >= out.size()) return path;
  out.resize(n);
  while (out.size() > 3 && out.back() == L'\\') out.pop_back();
  return out;
}

// A new empty folder under the system's temporary folder, removed with all it holds at the end.
class TempDir {
 public:
  TempDir() {
    wchar_t base[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, base);
    if (n == 0 || n > MAX_PATH) return;
    const std::wstring root = FullLongName(std::wstring(base, n));
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
      const std::wstring candidate = root + L"\\install-test-" +
                                     std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                     std::to_wstring(counter++);
      if (::CreateDirectoryW(candidate.c_str(), nullptr)) path_ = candidate;
    }
  }
  ~TempDir() {
    if (!path_.empty()) RemoveTree(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  // Full path, no trailing separator, e.g. C:\users\me\Temp\install-test-12-0.
  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + L"\\" + name; }

 private:
  std::wstring path_;
};

// Changes the current folder for one scope.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::wstring& folder) {
    old_.resize(32768);
    const DWORD n = ::GetCurrentDirectoryW(static_cast<DWORD>(old_.size()), old_.data());
    old_.resize(n < old_.size() ? n : 0);
    ok_ = ::SetCurrentDirectoryW(folder.c_str()) != 0;
  }
  ~ScopedCwd() {
    if (!old_.empty()) ::SetCurrentDirectoryW(old_.c_str());
  }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;
  bool ok() const { return ok_; }

 private:
  std::wstring old_;
  bool ok_ = false;
};

// Sets (or, with nullptr, removes) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const wchar_t* name, const wchar_t* value) : name_(name) {
    const DWORD need = ::GetEnvironmentVariableW(name, nullptr, 0);
    had_ = need > 0;
    if (had_) {
      old_.resize(need);
      old_.resize(::GetEnvironmentVariableW(name, old_.data(), need));
    }
    ::SetEnvironmentVariableW(name, value);
  }
  ~ScopedEnv() { ::SetEnvironmentVariableW(name_.c_str(), had_ ? old_.c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::wstring name_, old_;
  bool had_ = false;
};

// The folder of the running test program, where the build puts its helper programs too.
inline std::wstring ProgramFolder() {
  std::wstring path(32768, L'\0');
  const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  path.resize(n < path.size() ? n : 0);
  const std::size_t sep = path.find_last_of(L'\\');
  return sep == std::wstring::npos ? std::wstring() : path.substr(0, sep);
}

}  // namespace win32_test
