// Windows files for the installer: reading sources, writing destinations atomically (temporary
// file in the destination folder, moved into place), and making folder trees.
#include "platform/win32/file_system.h"

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/win32/paths.h"
#include "platform/win32/windows_support.h"

namespace platform::win32 {

namespace {

bool Fail(std::string* why, DWORD error) {
  if (why != nullptr) *why = ErrorText(error);
  return false;
}

// False (with *why: the system's text for ERROR_ACCESS_DENIED) when the destination is a file
// marked read-only: the user has said it must not be written, so it is not replaced. The mark is
// never cleared on the user's behalf. A missing name passes.
bool ReplaceableInPlace(const std::wstring& path, std::string* why) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
    return true;
  }
  return Fail(why, ERROR_ACCESS_DENIED);
}

class Win32Input : public core::InputFile {
 public:
  Win32Input(ScopedFile file, std::int64_t size) : file_(std::move(file)), size_(size) {}

  std::int64_t Read(void* buffer, std::size_t size, std::string* why) override {
    // ReadFile takes a 32-bit count; a shorter read is a normal result for the caller.
    const DWORD ask = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!::ReadFile(file_.get(), buffer, ask, &got, nullptr)) {
      Fail(why, ::GetLastError());
      return -1;
    }
    return got;
  }
  std::int64_t Size() override { return size_; }

 private:
  ScopedFile file_;
  std::int64_t size_;
};

class Win32Output : public core::OutputFile {
 public:
  Win32Output(ScopedFile file, std::wstring temp, std::wstring destination)
      : file_(std::move(file)), temp_(std::move(temp)), destination_(std::move(destination)) {}
  ~Win32Output() override { Discard(); }
  Win32Output(const Win32Output&) = delete;
  Win32Output& operator=(const Win32Output&) = delete;

  bool Write(const void* data, std::size_t size, std::string* why) override {
    if (!file_) return Fail(why, ERROR_INVALID_HANDLE);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      const DWORD ask = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
      DWORD done = 0;
      if (!::WriteFile(file_.get(), p, ask, &done, nullptr)) return Fail(why, ::GetLastError());
      if (done == 0) return Fail(why, ERROR_DISK_FULL);  // no progress and no error
      p += done;
      size -= done;
    }
    return true;
  }

  bool Commit(std::uint32_t, std::string* why) override {
    if (!file_) return Fail(why, ERROR_INVALID_HANDLE);
    // The data reaches the disk before the move: a replaced file must not come back empty after
    // a power loss. The move itself is written through.
    if (!::FlushFileBuffers(file_.get())) {
      const DWORD error = ::GetLastError();
      Discard();
      return Fail(why, error);
    }
    file_.Reset();
    ::SetFileAttributesW(temp_.c_str(), FILE_ATTRIBUTE_NORMAL);  // the move keeps the hidden mark
    if (!ReplaceableInPlace(destination_, why)) {
      Discard();
      return false;
    }
    if (!::MoveFileExW(temp_.c_str(), destination_.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = ::GetLastError();
      Discard();
      return Fail(why, error);
    }
    temp_.clear();
    return true;
  }

 private:
  void Discard() {
    file_.Reset();
    if (!temp_.empty()) ::DeleteFileW(temp_.c_str());
    temp_.clear();
  }

  ScopedFile file_;
  std::wstring temp_;  // empty once moved into place or deleted
  std::wstring destination_;
};

std::wstring Hex(std::uint32_t value) {
  std::wstring out;
  do {
    out.insert(out.begin(), L"0123456789abcdef"[value & 15]);
    value >>= 4;
  } while (value != 0);
  return out;
}

// The folder part of a wide path, up to and including its last separator; empty without one.
std::wstring FolderOf(const std::wstring& path) {
  const std::size_t sep = path.find_last_of(L'\\');
  return sep == std::wstring::npos ? std::wstring() : path.substr(0, sep + 1);
}

// Where the folders of a long-form path begin: after "\\?\C:\" or "\\?\UNC\server\share\".
std::size_t RootLength(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    std::size_t at = path.find(L'\\', 8);                       // after the server
    if (at != std::wstring::npos) at = path.find(L'\\', at + 1);  // after the share
    return at == std::wstring::npos ? path.size() : at + 1;
  }
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.size() >= 7 ? 7 : path.size();
  return 0;
}

}  // namespace

std::unique_ptr<core::OutputFile> CreateReplacingNative(const std::wstring& native,
                                                        std::string* why) {
  if (native.empty() || native.back() == L'\\') {
    Fail(why, ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  // Said before anything is written; Commit asks again, since the file may change meanwhile.
  if (!ReplaceableInPlace(native, why)) return nullptr;
  const std::wstring folder = FolderOf(native);
  // A short name keeps the temporary within the name limits whatever the destination's name;
  // the process id and a counter make it unique, CREATE_NEW makes sure it is new.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring temp = folder + L".install-" + Hex(::GetCurrentProcessId()) + L"-" +
                        Hex(counter.fetch_add(1)) + L".tmp";
    ScopedFile file(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (file) return std::make_unique<Win32Output>(std::move(file), std::move(temp), native);
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      Fail(why, error);
      return nullptr;
    }
  }
  Fail(why, ERROR_FILE_EXISTS);
  return nullptr;
}

bool MakeFoldersNative(const std::wstring& native, std::string* why,
                       std::vector<std::wstring>* made) {
  std::wstring path = native;
  const std::size_t root = RootLength(path);
  while (path.size() > root && path.back() == L'\\') path.pop_back();
  if (path.empty()) return Fail(why, ERROR_PATH_NOT_FOUND);
  // Each prefix that ends just before a separator, then the whole path: outermost first.
  for (std::size_t end = root; end <= path.size(); ++end) {
    if (end < path.size() && path[end] != L'\\') continue;
    if (end == 0 || end <= root) continue;
    const std::wstring prefix = path.substr(0, end);
    const DWORD attributes = ::GetFileAttributesW(prefix.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (attributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      return Fail(why, ERROR_DIRECTORY);
    }
    if (::CreateDirectoryW(prefix.c_str(), nullptr)) {
      if (made != nullptr) made->push_back(prefix);
      continue;
    }
    const DWORD error = ::GetLastError();
    // Made meanwhile by someone else: fine when it is a folder.
    const DWORD now = ::GetFileAttributesW(prefix.c_str());
    if (error == ERROR_ALREADY_EXISTS && now != INVALID_FILE_ATTRIBUTES &&
        (now & FILE_ATTRIBUTE_DIRECTORY)) {
      continue;
    }
    return Fail(why, error);
  }
  return true;
}

bool Win32FileSystem::FileExists(const std::string& path) {
  const std::wstring native = NativePath(path);
  if (native.empty()) return false;
  const DWORD attributes = ::GetFileAttributesW(native.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::unique_ptr<core::InputFile> Win32FileSystem::OpenRead(const std::string& path,
                                                           std::string* why) {
  const std::wstring native = NativePath(path);
  if (native.empty()) {
    Fail(why, ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  ScopedFile file(::CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    // A folder opens only with backup semantics; say what it is rather than "access denied".
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(native.c_str());
    const bool folder =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    Fail(why, folder ? ERROR_DIRECTORY : error);
    return nullptr;
  }
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.get(), &size)) {
    Fail(why, ::GetLastError());
    return nullptr;
  }
  return std::make_unique<Win32Input>(std::move(file), size.QuadPart);
}

std::unique_ptr<core::OutputFile> Win32FileSystem::CreateReplacing(const std::string& path,
                                                                   std::string* why) {
  return CreateReplacingNative(NativePath(path), why);
}

bool Win32FileSystem::MakeFolders(const std::string& path, std::string* why,
                                  std::vector<std::string>* made) {
  std::vector<std::wstring> made_native;
  const bool ok = MakeFoldersNative(NativePath(path), why, &made_native);
  if (made != nullptr) {
    for (const std::wstring& folder : made_native) made->push_back(Cp1251FromWide(folder));
  }
  return ok;
}

bool Win32FileSystem::RemoveEmptyFolder(const std::string& path) {
  const std::wstring native = NativePath(path);
  return !native.empty() && ::RemoveDirectoryW(native.c_str());
}

std::string Win32FileSystem::HostPath(const std::string& given) const {
  // Separators as "\", a run as one but for the pair that opens a network path; not made
  // absolute, so the user sees the path the script gave. The long form ("\\?\", in which
  // MakeFolders names the folders it made) is shown as the user would write it.
  std::string path = given;
  if (path.rfind("\\\\?\\UNC\\", 0) == 0) {
    path = "\\\\" + path.substr(8);
  } else if (path.rfind("\\\\?\\", 0) == 0) {
    path = path.substr(4);
  }
  std::string out;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const bool separator = path[i] == '\\' || path[i] == '/';
    if (separator && i > 1 && !out.empty() && out.back() == '\\') continue;
    out += separator ? '\\' : path[i];
  }
  return out;
}

}  // namespace platform::win32
