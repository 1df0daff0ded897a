// Windows files for mkinstall: the wide API on long-form paths; every handle owned, so nothing
// leaks when a call fails half-way.
#include "platform/tool_files.h"

#include <utility>

#include "host/win32/windows.h"
#include "platform/tool_paths.h"
#include "platform/win32/file_writer.h"
#include "platform/win32/paths.h"

namespace platform {

using win32::IsDeviceName;
using win32::LongPath;
using win32::WriteAll;
using host::win32::ErrorText;
using host::win32::ScopedFile;
using host::win32::ScopedHandle;
using host::win32::SystemText;
using host::win32::Utf8FromWide;
using host::win32::WideFromUtf8;

namespace {

// The create stopped at a link; MinGW's headers lack the name.
constexpr DWORD kStoppedOnSymlink = 681;

// The system's text in UTF-8: the CP1251 ErrorText would lose whatever the code page lacks in
// another language's messages.
std::string Reason(DWORD code) {
  return Utf8FromWide(SystemText(code));
}

bool Fail(std::string* why, DWORD code) {
  if (why != nullptr) *why = Reason(code);
  return false;
}

// The wide path the calls take: the long form, but a device name as given (in the long form
// "NUL" would name a file). Empty for an empty path or one the system cannot make absolute.
std::wstring Native(const std::string& utf8) {
  if (IsDeviceName(utf8)) return WideFromUtf8(utf8);
  return LongPath(WideFromUtf8(utf8));
}

bool IsFolder(const std::wstring& native) {
  const DWORD attributes = ::GetFileAttributesW(native.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Opens an existing file with access (GENERIC_READ, or FILE_READ_ATTRIBUTES to look at it only);
// a folder fails with ERROR_DIRECTORY rather than the "access denied" the system gives it.
ScopedFile OpenExisting(const std::string& path, DWORD access, DWORD share, DWORD flags,
                        std::string* why) {
  const std::wstring native = Native(path);
  if (native.empty()) {
    Fail(why, ERROR_PATH_NOT_FOUND);
    return ScopedFile();
  }
  ScopedFile file(
      ::CreateFileW(native.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr));
  if (!file) Fail(why, IsFolder(native) ? ERROR_DIRECTORY : ::GetLastError());
  return file;
}

class Win32DirectOutput : public DirectOutput {
 public:
  explicit Win32DirectOutput(ScopedFile file) : file_(std::move(file)) {}

  bool Write(std::span<const std::uint8_t> bytes, std::string* why) override {
    if (!file_) return Fail(why, ERROR_INVALID_HANDLE);
    const DWORD error = WriteAll(file_.get(), bytes);
    if (error == ERROR_SUCCESS) return true;
    file_.Reset();
    return Fail(why, error);
  }
  bool Close(std::string* why) override {
    if (!file_) return Fail(why, ERROR_INVALID_HANDLE);
    return ::CloseHandle(file_.release()) || Fail(why, ::GetLastError());
  }

 private:
  ScopedFile file_;
};

class Win32AtomicOutput : public AtomicOutput {
 public:
  Win32AtomicOutput(win32::TemporaryFile temp, std::wstring destination)
      : temp_(std::move(temp)), destination_(std::move(destination)) {}

  bool Write(std::span<const std::uint8_t> bytes, std::string* why) override {
    const DWORD error = temp_.Write(bytes);
    if (error == ERROR_SUCCESS) return true;
    temp_.Discard();
    return Fail(why, error);
  }
  bool Commit(std::uint32_t, std::string* why) override {
    // The move is only as durable as the bytes it makes visible: they reach the disk first.
    DWORD error = temp_.Close(/*flush=*/true);
    if (error == ERROR_SUCCESS) error = temp_.MoveOver(destination_);
    if (error == ERROR_SUCCESS) return true;
    temp_.Discard();
    return Fail(why, error);
  }

 private:
  win32::TemporaryFile temp_;
  std::wstring destination_;
};

// A search of FindFirstFileExW, closed by FindClose.
class ScopedFind {
 public:
  explicit ScopedFind(HANDLE find) : find_(find) {}
  ~ScopedFind() {
    if (find_ != INVALID_HANDLE_VALUE) ::FindClose(find_);
  }
  ScopedFind(const ScopedFind&) = delete;
  ScopedFind& operator=(const ScopedFind&) = delete;
  HANDLE get() const { return find_; }

 private:
  HANDLE find_;
};

}  // namespace

bool ListFolder(const std::string& path, std::vector<FolderEntry>* entries, std::string* why) {
  entries->clear();
  std::wstring pattern = Native(path);
  if (pattern.empty()) return Fail(why, ERROR_PATH_NOT_FOUND);
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW data;
  const ScopedFind find(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                           FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH));
  if (find.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A file given as the folder: the search finds nothing below it.
    return Fail(why, error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error);
  }
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const DWORD a = data.dwFileAttributes;
    FolderEntry::Kind kind = FolderEntry::Kind::kFile;
    if (a & FILE_ATTRIBUTE_DIRECTORY) {
      // Junctions and folder links are reparse points; following them may loop.
      kind = (a & FILE_ATTRIBUTE_REPARSE_POINT) ? FolderEntry::Kind::kFolderLink
                                                : FolderEntry::Kind::kFolder;
    } else if (a & FILE_ATTRIBUTE_DEVICE) {
      kind = FolderEntry::Kind::kOther;
    }
    entries->push_back({Utf8FromWide(name), kind});
  } while (::FindNextFileW(find.get(), &data));
  const DWORD error = ::GetLastError();
  return error == ERROR_NO_MORE_FILES || Fail(why, error);
}

bool WriteStandardOutput(std::span<const std::uint8_t> bytes, std::string* why) {
  const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out == nullptr || out == INVALID_HANDLE_VALUE) return Fail(why, ERROR_INVALID_HANDLE);
  const DWORD error = WriteAll(out, bytes);
  return error == 0 || Fail(why, error);
}

std::optional<FileStatus> StatFile(const std::string& path) {
  // Opened (for its attributes only, whoever holds it) rather than asked by name, so that a link
  // is followed to the file it names; backup semantics let a folder open too.
  ScopedFile file = OpenExisting(path, FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (!file) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return FileStatus{!folder, 0,
                    (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow};
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::string* why) {
  ScopedFile file =
      OpenExisting(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                   FILE_FLAG_SEQUENTIAL_SCAN, why);
  if (!file) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  LARGE_INTEGER size;
  if (::GetFileSizeEx(file.get(), &size) && size.QuadPart > 0) {
    bytes.reserve(static_cast<std::size_t>(size.QuadPart));
  }
  std::uint8_t chunk[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), chunk, sizeof chunk, &got, nullptr)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_BROKEN_PIPE) break;  // a pipe's writer has closed it: its end
      Fail(why, error);
      return std::nullopt;
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

namespace {

class WindowsInputFile : public InputFile {
 public:
  WindowsInputFile(ScopedFile file, std::uint64_t size) : file_(std::move(file)), size_(size) {}

  std::uint64_t size() const override { return size_; }
  std::optional<std::size_t> Read(std::span<std::uint8_t> buffer, std::string* why) override {
    std::size_t got = 0;
    const DWORD error = win32::ReadSome(file_.get(), buffer, &got);
    if (error != ERROR_SUCCESS) {
      Fail(why, error);
      return std::nullopt;
    }
    return got;
  }

 private:
  ScopedFile file_;
  std::uint64_t size_;
};

}  // namespace

bool MakeFolder(const std::string& path, std::string* why) {
  const std::wstring native = Native(path);
  if (native.empty()) return Fail(why, ERROR_PATH_NOT_FOUND);
  if (::CreateDirectoryW(native.c_str(), nullptr)) return true;
  const DWORD error = ::GetLastError();
  const DWORD attributes = ::GetFileAttributesW(native.c_str());
  if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return true;
  }
  return Fail(why, error);
}

std::uint32_t CreationMask() { return 0; }

std::unique_ptr<InputFile> InputFile::Open(const std::string& path, std::string* why) {
  // Shared for writing and deleting like ReadWholeFile: a file another program holds open can
  // still be packed, and a change while it is read shows in the count.
  ScopedFile file =
      OpenExisting(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                   FILE_FLAG_SEQUENTIAL_SCAN, why);
  if (!file) return nullptr;
  LARGE_INTEGER size;
  if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
    Fail(why, ERROR_INVALID_FUNCTION);
    return nullptr;
  }
  if (!::GetFileSizeEx(file.get(), &size)) {
    Fail(why, ::GetLastError());
    return nullptr;
  }
  return std::make_unique<WindowsInputFile>(std::move(file),
                                            static_cast<std::uint64_t>(size.QuadPart));
}

MappedFile::MappedFile(const std::string& path) {
  const ScopedFile file =
      OpenExisting(path, GENERIC_READ, FILE_SHARE_READ, FILE_FLAG_RANDOM_ACCESS, &error_);
  if (!file) return;
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.get(), &size)) {
    error_ = Reason(::GetLastError());
    return;
  }
  if (size.QuadPart == 0) return;  // nothing to map, and the system refuses an empty mapping
  // The view holds the mapping and the file: both handles can go once it is made.
  const ScopedHandle mapping(
      ::CreateFileMappingW(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
  const void* view = mapping ? ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0) : nullptr;
  if (view == nullptr) {
    error_ = Reason(::GetLastError());
    return;
  }
  data_ = static_cast<const std::uint8_t*>(view);
  size_ = static_cast<std::size_t>(size.QuadPart);
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::UnmapViewOfFile(data_);
}

std::unique_ptr<DirectOutput> DirectOutput::Create(const std::string& path, std::uint32_t,
                                                   Links links, std::string* why) {
  const std::wstring native = Native(path);
  if (native.empty()) {
    Fail(why, ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  if (links == Links::kFollow) {
    ScopedFile file(::CreateFileW(native.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
      Fail(why, IsFolder(native) ? ERROR_DIRECTORY : ::GetLastError());
      return nullptr;
    }
    return std::make_unique<Win32DirectOutput>(std::move(file));
  }
  // A link is opened as itself, never followed; one found is closed untouched (OPEN_ALWAYS
  // changes nothing of an existing file), and only a plain file is truncated.
  ScopedFile file(::CreateFileW(native.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr));
  if (!file) {
    Fail(why, IsFolder(native) ? ERROR_DIRECTORY : ::GetLastError());
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!::GetFileInformationByHandle(file.get(), &info)) {
    Fail(why, ::GetLastError());
    return nullptr;
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    Fail(why, kStoppedOnSymlink);
    return nullptr;
  }
  if (!::SetEndOfFile(file.get())) {
    Fail(why, ::GetLastError());
    return nullptr;
  }
  return std::make_unique<Win32DirectOutput>(std::move(file));
}

std::unique_ptr<AtomicOutput> AtomicOutput::Create(const std::string& destination,
                                                   std::string* why) {
  // A device cannot be replaced by a file; moving over it would only fail at the end.
  if (IsDeviceName(destination)) {
    if (why != nullptr) *why = "not a regular file";
    return nullptr;
  }
  const std::wstring native = Native(destination);
  if (native.empty() || native.back() == L'\\') {
    Fail(why, ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  // Moving over a folder would fail only after the whole output is written: refused up front.
  if (IsFolder(native)) {
    Fail(why, ERROR_DIRECTORY);
    return nullptr;
  }
  const std::size_t sep = native.find_last_of(L'\\');
  const std::wstring folder =
      sep == std::wstring::npos ? std::wstring() : native.substr(0, sep + 1);
  DWORD error = ERROR_SUCCESS;
  win32::TemporaryFile temp =
      win32::TemporaryFile::CreateIn(folder, L".mkinstall.", FILE_ATTRIBUTE_NORMAL, &error);
  if (!temp) {
    Fail(why, error);
    return nullptr;
  }
  return std::make_unique<Win32AtomicOutput>(std::move(temp), native);
}

}  // namespace platform
