// Windows files for the installer: reading sources, writing destinations atomically (temporary
// file in the destination folder, moved into place alone or with its copy block), and making
// folder trees.
#include "platform/win32/file_system.h"

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/win32/file_checks.h"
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

// Writes all size bytes (WriteFile takes a 32-bit count and may write fewer).
bool WriteAll(HANDLE file, const void* data, std::size_t size, std::string* why) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD ask = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD done = 0;
    if (!::WriteFile(file, p, ask, &done, nullptr)) return Fail(why, ::GetLastError());
    if (done == 0) return Fail(why, ERROR_DISK_FULL);  // no progress and no error
    p += done;
    size -= done;
  }
  return true;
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
    return WriteAll(file_.get(), data, size, why);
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

// Opens a file for reading: shared for reading (a destination's own temporary: with everyone,
// since the block flushes and moves it while a reader may still hold it).
std::unique_ptr<core::InputFile> OpenInput(const std::wstring& native, DWORD share,
                                           std::string* why) {
  ScopedFile file(::CreateFileW(native.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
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

}  // namespace

// A file of a copy block: written to the temporary the block named, queued by Commit.
class BlockOutput : public core::OutputFile {
 public:
  BlockOutput(Win32FileSystem& owner, ScopedFile file, std::wstring temp, std::string destination,
              std::string key)
      : owner_(owner),
        block_number_(owner.block_number_),
        file_(std::move(file)),
        temp_(std::move(temp)),
        destination_(std::move(destination)),
        key_(std::move(key)) {}
  ~BlockOutput() override { Discard(); }
  BlockOutput(const BlockOutput&) = delete;
  BlockOutput& operator=(const BlockOutput&) = delete;

  bool Write(const void* data, std::size_t size, std::string* why) override {
    if (!file_) return Fail(why, ERROR_INVALID_HANDLE);
    return WriteAll(file_.get(), data, size, why);
  }

  bool Commit(std::uint32_t, std::string* why) override {
    // The block it was written for has ended meanwhile: nothing would put it in place.
    if (!file_ || !owner_.block_ || owner_.block_number_ != block_number_) {
      Discard();
      return Fail(why, ERROR_INVALID_HANDLE);
    }
    if (!::CloseHandle(file_.release())) {
      const DWORD error = ::GetLastError();
      Discard();
      return Fail(why, error);
    }
    ::SetFileAttributesW(temp_.c_str(), FILE_ATTRIBUTE_NORMAL);  // the move keeps the hidden mark
    owner_.block_->Queue(Wtf8FromWide(temp_), destination_, key_);
    temp_.clear();  // the block's now: it flushes, moves or removes it
    return true;
  }

 private:
  void Discard() {
    file_.Reset();
    if (!temp_.empty()) ::DeleteFileW(temp_.c_str());
    temp_.clear();
  }

  Win32FileSystem& owner_;
  std::uint64_t block_number_;
  ScopedFile file_;
  std::wstring temp_;         // empty once queued or deleted
  std::string destination_;   // WTF-8 long path, as the block takes it
  std::string key_;
};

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
  const std::size_t root = LongPathRootLength(path);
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

Win32FileSystem::Win32FileSystem() = default;

Win32FileSystem::~Win32FileSystem() {
  AbortBlock();
}

std::string Win32FileSystem::KeyOf(const std::wstring& native) {
  std::wstring key = native;
  if (!key.empty()) ::CharLowerBuffW(key.data(), static_cast<DWORD>(key.size()));
  return Wtf8FromWide(key);
}

std::unique_ptr<core::InputFile> Win32FileSystem::OpenRead(const std::string& path,
                                                           std::string* why) {
  const std::wstring native = NativePath(path);
  if (native.empty()) {
    Fail(why, ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (block_) {
    if (const std::optional<std::string> temp = block_->QueuedFor(KeyOf(native))) {
      return OpenInput(WideFromWtf8(*temp),
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, why);
    }
  }
  return OpenInput(native, FILE_SHARE_READ, why);
}

std::unique_ptr<core::OutputFile> Win32FileSystem::CreateReplacing(const std::string& path,
                                                                   std::string* why) {
  const std::wstring native = NativePath(path);
  if (!block_) return CreateReplacingNative(native, why);
  if (native.empty() || native.back() == L'\\') {
    Fail(why, ERROR_PATH_NOT_FOUND);
    return nullptr;
  }
  // Said before anything is written; the block asks again before the move.
  if (!ReplaceableInPlace(native, why)) return nullptr;
  const std::string destination = Wtf8FromWide(native);
  std::string temp;
  if (!block_->Temporary(destination, &temp, why)) return nullptr;
  std::wstring wide_temp = WideFromWtf8(temp);
  ScopedFile file(::CreateFileW(wide_temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_HIDDEN, nullptr));
  if (!file) {
    Fail(why, ::GetLastError());
    return nullptr;
  }
  return std::make_unique<BlockOutput>(*this, std::move(file), std::move(wide_temp), destination,
                                       KeyOf(native));
}

bool Win32FileSystem::MakeFolders(const std::string& path, std::string* why,
                                  std::vector<std::string>* made) {
  std::vector<std::wstring> made_native;
  const bool ok = MakeFoldersNative(NativePath(path), why, &made_native);
  for (const std::wstring& folder : made_native) {
    if (made != nullptr) made->push_back(Cp1251FromWide(folder));
    if (block_) block_->FolderMade(Wtf8FromWide(folder));
  }
  return ok;
}

bool Win32FileSystem::RemoveEmptyFolder(const std::string& path) {
  const std::wstring native = NativePath(path);
  return !native.empty() && ::RemoveDirectoryW(native.c_str());
}

bool Win32FileSystem::Space(const std::string& path, core::VolumeSpace* space, std::string* why) {
  return SpaceNative(NativePath(path), space, why);
}

bool Win32FileSystem::CanReplace(const std::string& path, std::string* why) {
  return CanReplaceNative(NativePath(path), why);
}

bool Win32FileSystem::CanMakeFolders(const std::string& path, std::string* why) {
  return CanMakeFoldersNative(NativePath(path), why);
}

bool Win32FileSystem::BeginBlock(const std::string& dst_dir, std::string* why) {
  AbortBlock();
  std::wstring folder = NativePath(dst_dir);
  if (folder.empty()) return Fail(why, ERROR_PATH_NOT_FOUND);
  const std::size_t root = LongPathRootLength(folder);
  while (folder.size() > root && folder.back() == L'\\') folder.pop_back();
  const std::string block_folder = Wtf8FromWide(folder);
  const std::string journal = block_folder + (folder.back() == L'\\' ? "" : "\\") +
                              std::string(core::kJournalName);
  // What an interrupted run left here is undone (or finished) before anything else is written.
  std::optional<std::string> bytes;
  if (!host_.ReadJournalChecked(journal, &bytes, why)) return false;
  if (bytes) {
    const std::optional<core::BlockJournal> left = core::ParseBlockJournal(*bytes);
    bool recovered = true;
    if (left) {
      recovered = core::RecoverBlock(host_, journal, *left, why);
    } else if (bytes->find('\n') == std::string::npos) {
      // Its first line cut short: the run had no temporary yet (each is recorded before it is
      // made), so there is nothing to undo but the journal itself.
      recovered = host_.Remove(journal) || Fail(why, ::GetLastError());
    } else {
      recovered = Fail(why, ERROR_FILE_CORRUPT);
    }
    host_.EndOfBlock();
    if (!recovered) return false;
  }
  ++block_number_;
  block_ = std::make_unique<core::BlockCommit>(host_, block_folder);
  return true;
}

bool Win32FileSystem::EndBlock(std::string* failed, std::string* why) {
  if (!block_) return true;
  std::string failed_path;
  const bool ok = block_->Commit(&failed_path, why);
  block_.reset();
  host_.EndOfBlock();
  if (!ok && failed != nullptr) *failed = HostPath(Cp1251FromWide(WideFromWtf8(failed_path)));
  return ok;
}

void Win32FileSystem::AbortBlock() {
  if (block_) block_->Abort();
  block_.reset();
  host_.EndOfBlock();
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
