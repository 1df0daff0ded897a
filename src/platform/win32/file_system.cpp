// Windows files for the installer: reading sources, writing destinations atomically (temporary
// file in the destination folder, moved into place alone or with its copy block), and making
// folder trees.
#include "platform/win32/file_system.h"

#include <cstdint>
#include <vector>

#include "host/win32/windows.h"
#include "platform/win32/file_checks.h"
#include "platform/win32/file_writer.h"
#include "platform/win32/paths.h"

namespace platform::win32 {

using host::win32::Cp1251FromWide;
using host::win32::ErrorText;
using host::win32::ScopedFile;
using host::win32::WideFromWtf8;
using host::win32::Wtf8FromWide;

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
    std::size_t got = 0;
    const DWORD error = ReadSome(file_.get(), {static_cast<std::uint8_t*>(buffer), size}, &got);
    if (error != ERROR_SUCCESS) {
      Fail(why, error);
      return -1;
    }
    return static_cast<std::int64_t>(got);
  }
  std::int64_t Size() override { return size_; }

 private:
  ScopedFile file_;
  std::int64_t size_;
};

// A file written alone: its temporary is moved over the destination by Commit.
class Win32Output : public core::OutputFile {
 public:
  Win32Output(TemporaryFile temp, std::wstring destination)
      : temp_(std::move(temp)), destination_(std::move(destination)) {}

  bool Write(const void* data, std::size_t size, std::string* why) override {
    const DWORD error = temp_.Write({static_cast<const std::uint8_t*>(data), size});
    return error == ERROR_SUCCESS || Fail(why, error);
  }

  bool Commit(std::uint32_t, std::string* why) override {
    DWORD error = temp_.Close(/*flush=*/true);
    if (error == ERROR_SUCCESS && !ReplaceableInPlace(destination_, why)) {
      temp_.Discard();
      return false;
    }
    if (error == ERROR_SUCCESS) error = temp_.MoveOver(destination_);
    if (error == ERROR_SUCCESS) return true;
    temp_.Discard();
    return Fail(why, error);
  }

 private:
  TemporaryFile temp_;
  std::wstring destination_;
};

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
  BlockOutput(Win32FileSystem& owner, TemporaryFile temp, std::string destination, std::string key)
      : owner_(owner),
        block_number_(owner.block_number_),
        temp_(std::move(temp)),
        destination_(std::move(destination)),
        key_(std::move(key)) {}

  bool Write(const void* data, std::size_t size, std::string* why) override {
    const DWORD error = temp_.Write({static_cast<const std::uint8_t*>(data), size});
    return error == ERROR_SUCCESS || Fail(why, error);
  }

  bool Commit(std::uint32_t, std::string* why) override {
    // The block it was written for has ended meanwhile: nothing would put it in place.
    if (!temp_.open() || !owner_.block_ || owner_.block_number_ != block_number_) {
      temp_.Discard();
      return Fail(why, ERROR_INVALID_HANDLE);
    }
    // Not flushed here: the block flushes all its files at once before any moves.
    if (const DWORD error = temp_.Close(/*flush=*/false); error != ERROR_SUCCESS) {
      temp_.Discard();
      return Fail(why, error);
    }
    // The block's now: it flushes, moves or removes it.
    owner_.block_->Queue(Wtf8FromWide(temp_.Release()), destination_, key_);
    return true;
  }

 private:
  Win32FileSystem& owner_;
  std::uint64_t block_number_;
  TemporaryFile temp_;
  std::string destination_;  // WTF-8 long path, as the block takes it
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
  // A short name keeps the temporary within the name limits whatever the destination's name.
  DWORD error = ERROR_SUCCESS;
  TemporaryFile temp =
      TemporaryFile::CreateIn(FolderOf(native), L".install-", FILE_ATTRIBUTE_HIDDEN, &error);
  if (!temp) {
    Fail(why, error);
    return nullptr;
  }
  return std::make_unique<Win32Output>(std::move(temp), native);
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
  DWORD error = ERROR_SUCCESS;
  TemporaryFile file = TemporaryFile::CreateAt(WideFromWtf8(temp), FILE_ATTRIBUTE_HIDDEN, &error);
  if (!file) {
    Fail(why, error);
    return nullptr;
  }
  return std::make_unique<BlockOutput>(*this, std::move(file), destination, KeyOf(native));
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
