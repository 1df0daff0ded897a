// POSIX files for the installer: reading sources, the checks before a block, and the block, whose
// files core/block_commit.h puts in place together through the primitives of block_host.h.
#include "platform/posix/file_system.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cp1251.h"
#include "core/messages.h"
#include "platform/posix/block_host.h"
#include "platform/posix/paths.h"

namespace platform::posix {

namespace {

// The system's reason with what the user can do about it.
bool SetWhyWithHint(std::string* why, int error) {
  if (why == nullptr) return false;
  if (error == EACCES || error == EPERM || error == EROFS) {
    *why = ErrorText(error) + "; " + core::messages::kNeedRights.str();
  } else {
    *why = ErrorText(error) + "; " + core::messages::kChooseAnotherFolder.str();
  }
  return false;
}

// A native path without its trailing separators ("/" stays).
std::string Trimmed(std::string native) {
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  return native;
}

class PosixInput : public core::InputFile {
 public:
  PosixInput(int fd, const struct stat& st)
      : fd_(fd), size_(st.st_size), mode_(st.st_mode & 07777) {}
  ~PosixInput() override { close(fd_); }
  PosixInput(const PosixInput&) = delete;
  PosixInput& operator=(const PosixInput&) = delete;

  std::int64_t Read(void* buffer, std::size_t size, std::string* why) override {
    for (;;) {
      const ssize_t n = read(fd_, buffer, size);
      if (n >= 0) return n;
      if (errno != EINTR) {
        SetWhy(why, errno);
        return -1;
      }
    }
  }
  std::int64_t Size() override { return size_; }
  std::uint32_t Mode() override { return mode_; }

 private:
  int fd_;
  std::int64_t size_;
  std::uint32_t mode_;
};

std::unique_ptr<core::InputFile> OpenInput(int folder, const char* name, std::string* why) {
  const int fd = openat(folder, name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetWhy(why, errno);
    return nullptr;
  }
  struct stat st;
  const int error = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (error != 0) {
    SetWhy(why, error);
    close(fd);
    return nullptr;
  }
  return std::make_unique<PosixInput>(fd, st);
}

// The folder holding native (no trailing separator): "." for a bare name, "/" at the top.
std::string ParentOf(const std::string& native) {
  const std::size_t slash = native.rfind('/');
  if (slash == std::string::npos) return std::string(1, '.');
  if (slash == 0) return std::string(1, '/');
  return Trimmed(native.substr(0, slash));
}

// The longest prefix of native (ending before a separator, or native itself) that exists.
std::string NearestExisting(const std::string& native) {
  std::string path = Trimmed(native);
  for (;;) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 || path == "/" || path == ".") return path;
    path = ParentOf(path);
  }
}

}  // namespace


namespace {
// At most a quarter of the descriptors the process may open are the block's folders: the rest
// serve the files being read and written, the journal and the installer itself.
std::size_t FoldersWithin(std::size_t wanted) {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
  return std::max<std::size_t>(4, std::min<std::size_t>(wanted, limit.rlim_cur / 4));
}
}  // namespace

PosixFileSystem::PosixFileSystem(std::uint32_t umask, std::size_t open_folders)
    : umask_(umask),
      folders_(FoldersWithin(open_folders)),
      host_(std::make_unique<PosixBlockHost>(folders_)) {}

PosixFileSystem::~PosixFileSystem() { AbortBlock(); }

bool PosixFileSystem::FileExists(const std::string& path) {
  struct stat st;
  const std::string native = NativePath(path);
  return !native.empty() && stat(native.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::unique_ptr<core::InputFile> PosixFileSystem::OpenRead(const std::string& path,
                                                           std::string* why) {
  const std::string native = NativePath(path);
  if (native.empty()) {
    SetWhy(why, ENOENT);
    return nullptr;
  }
  if (block_ && block_->size() > 0) {
    // A file this block queued for path is read where it waits: found by the identity of its
    // folder and its name, however path spells them.
    std::string folder;
    std::string name;
    struct stat st;
    if (SplitNative(native, &folder, &name) && stat(folder.c_str(), &st) == 0) {
      const std::string key =
          std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" + name;
      if (const std::optional<std::string> temp = block_->QueuedFor(key)) {
        std::string temp_folder;
        std::string temp_name;
        SplitNative(*temp, &temp_folder, &temp_name);
        const int fd = folders_.Get(temp_folder, why);
        return fd < 0 ? nullptr : OpenInput(fd, temp_name.c_str(), why);
      }
    }
  }
  return OpenInput(AT_FDCWD, native.c_str(), why);
}

std::unique_ptr<core::OutputFile> PosixFileSystem::CreateReplacing(const std::string& path,
                                                                   std::string* why) {
  const std::string native = NativePath(path);
  if (!block_) return CreateReplacingNative(native, why, umask_);
  std::string folder;
  std::string name;
  if (!SplitNative(native, &folder, &name)) {
    SetWhy(why, native.empty() ? ENOENT : EISDIR);
    return nullptr;
  }
  const int fd = folders_.Get(folder, why);
  if (fd < 0) return nullptr;
  // The block's checks said before anything was written whether name may be replaced, and it
  // asks again just before the rename.
  std::string temp;
  if (!block_->Temporary(native, &temp, why)) return nullptr;
  std::string temp_folder;
  std::string temp_name;
  SplitNative(temp, &temp_folder, &temp_name);
  const std::string key = folders_.Identity(folder) + "/" + name;
  core::BlockCommit* block = block_.get();
  PosixBlockHost* host = host_.get();
  QueueFile queue = [block, host, native, key](const std::string& queued, int slot,
                                                std::string*) {
    host->Queued(queued, slot);
    block->Queue(queued, native, key);
    return true;
  };
  return StartFile(fd, folder, name, temp_name, umask_, std::move(queue), why);
}

bool PosixFileSystem::MakeFolders(const std::string& path, std::string* why,
                                  std::vector<std::string>* made) {
  const std::string native = Trimmed(NativePath(path));
  if (native.empty()) return SetWhy(why, ENOENT);
  std::vector<std::string> made_native;
  // A folder is made and told to the signal handlers in one step: a signal between the two would
  // leave it behind.
  EndingSignalsBlocked blocked;
  const bool ok = folders_.Get(native, why, &made_native) >= 0;
  for (const std::string& folder : made_native) {
    if (block_) {
      block_->FolderMade(folder);
      made_slots_.push_back(RememberLeftover(folder, Leftover::kFolder));
    }
    if (made != nullptr) made->push_back(core::FromUtf8(folder));
  }
  return ok;
}

bool PosixFileSystem::RemoveEmptyFolder(const std::string& path) {
  const std::string native = Trimmed(NativePath(path));
  folders_.Forget(native);
  return !native.empty() && rmdir(native.c_str()) == 0;
}

bool PosixFileSystem::Space(const std::string& path, core::VolumeSpace* space, std::string* why) {
  const std::string native = NativePath(path);
  if (native.empty()) return SetWhy(why, ENOENT);
  const std::string existing = NearestExisting(native);
  struct statvfs fs;
  struct stat st;
  if (statvfs(existing.c_str(), &fs) != 0 || stat(existing.c_str(), &st) != 0) {
    return SetWhy(why, errno);
  }
  // The mount point: the outermost folder on the way up that is on the same device.
  std::string mount = existing;
  while (mount != "/" && mount != ".") {
    const std::string up = ParentOf(mount);
    struct stat above;
    if (stat(up.c_str(), &above) != 0 || above.st_dev != st.st_dev) break;
    mount = up;
  }
  const std::uint64_t unit = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  space->volume = core::FromUtf8(mount);
  space->id = std::to_string(st.st_dev);
  space->free_bytes = static_cast<std::uint64_t>(fs.f_bavail) * unit;
  space->unit = unit;
  return true;
}

bool PosixFileSystem::CanReplace(const std::string& path, std::string* why) {
  std::string folder;
  std::string name;
  if (!SplitNative(NativePath(path), &folder, &name)) return SetWhyWithHint(why, EISDIR);
  // A folder still to be made holds nothing to replace; CanMakeFolders speaks for it.
  if (missing_.count(folder) != 0) return true;
  std::string reason;
  int error = 0;
  const int fd = folders_.Get(folder, &reason, nullptr, &error);
  if (fd < 0) {
    if (error == ENOENT) {
      missing_.insert(folder);
      return true;
    }
    if (why != nullptr) *why = reason + "; " + core::messages::kChooseAnotherFolder.str();
    return false;
  }
  if (!ReplaceableAt(fd, name, &reason, &error)) return SetWhyWithHint(why, error);
  if (writable_.count(folder) == 0) {
    if (faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) return SetWhyWithHint(why, errno);
    writable_.insert(folder);
  }
  return true;
}

bool PosixFileSystem::CanMakeFolders(const std::string& path, std::string* why) {
  std::string native = Trimmed(NativePath(path));
  if (native.empty()) return SetWhy(why, ENOENT);
  for (bool whole = true;; whole = false) {
    std::string reason;
    int failure = 0;
    const int fd = OpenFolder(native, &reason, nullptr, &failure);
    if (fd >= 0 && whole) {
      close(fd);  // nothing to make; each file to write there is asked about (CanReplace)
      return true;
    }
    if (fd >= 0) {
      struct statvfs fs;
      int error = 0;
      if (faccessat(fd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        error = errno;
      } else if (fstatvfs(fd, &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0) {
        error = EROFS;
      }
      close(fd);
      return error == 0 || SetWhyWithHint(why, error);
    }
    if (failure != ENOENT) {
      if (why != nullptr) *why = reason + "; " + core::messages::kChooseAnotherFolder.str();
      return false;
    }
    if (native == "/" || native == ".") return SetWhy(why, ENOENT);
    native = ParentOf(native);
  }
}

bool PosixFileSystem::BeginBlock(const std::string& dst_dir, std::string* why) {
  AbortBlock();
  missing_.clear();
  writable_.clear();
  const std::string folder = Trimmed(NativePath(dst_dir));
  if (folder.empty()) return SetWhy(why, ENOENT);
  const std::string journal_path =
      (folder == "/" ? std::string() : folder) + "/" + std::string(core::kJournalName);
  if (const std::optional<std::string> bytes = host_->ReadJournal(journal_path)) {
    if (const std::optional<core::BlockJournal> journal = core::ParseBlockJournal(*bytes)) {
      EndingSignalsBlocked blocked;
      const bool recovered = core::RecoverBlock(*host_, journal_path, *journal, why);
      folders_.Reset();
      if (!recovered) return false;
    }
  }
  block_ = std::make_unique<core::BlockCommit>(*host_, folder);
  return true;
}

bool PosixFileSystem::EndBlock(std::string* failed, std::string* why) {
  if (!block_) return true;
  // Every folder is walked again before anything goes in place, and must still be the folder
  // the files were written into.
  folders_.CloseAll();
  std::string failed_native;
  bool ok;
  {
    EndingSignalsBlocked blocked;
    ok = block_->Commit(&failed_native, why);
    EndOfBlock();
  }
  if (!ok && failed != nullptr) *failed = core::FromUtf8(failed_native);
  return ok;
}

void PosixFileSystem::AbortBlock() {
  if (!block_) return;
  EndingSignalsBlocked blocked;
  block_->Abort();
  EndOfBlock();
}

void PosixFileSystem::EndOfBlock() {
  host_->EndOfBlock();
  for (int slot : made_slots_) ForgetLeftover(slot);
  made_slots_.clear();
  missing_.clear();
  writable_.clear();
  block_.reset();
  folders_.Reset();
}

std::string PosixFileSystem::HostPath(const std::string& path) const {
  return core::FromUtf8(NativePath(path));
}

}  // namespace platform::posix
