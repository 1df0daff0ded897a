// POSIX files for the installer: reading sources, the checks before a block, and the block's
// primitives on folders held open (PosixBlockHost), on which core/block_commit.h puts a block's
// files in place together.
#include "platform/posix/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/cp1251.h"
#include "core/messages.h"
#include "platform/posix/paths.h"

namespace platform::posix {

namespace {

bool SetWhy(std::string* why, int error) {
  if (why != nullptr) *why = ErrorText(error);
  return false;
}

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

// The block's primitives, on the folders of the cache: every name is reached through its folder's
// descriptor, so a folder walked once by the link rule is the one every step acts in.
class PosixBlockHost : public core::BlockHost {
 public:
  explicit PosixBlockHost(FolderCache& folders) : folders_(folders) {}
  ~PosixBlockHost() override { CloseJournal(); }
  PosixBlockHost(const PosixBlockHost&) = delete;
  PosixBlockHost& operator=(const PosixBlockHost&) = delete;

  char Separator() const override { return '/'; }

  std::string NewToken() override {
    unsigned char random[8] = {};
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
      struct timespec now {};
      clock_gettime(CLOCK_REALTIME, &now);
      const auto mix = static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^
                       static_cast<std::uint64_t>(getpid()) << 32 ^
                       static_cast<std::uint64_t>(now.tv_sec);
      std::memcpy(random, &mix, sizeof random);
    }
    std::string token;
    for (unsigned char b : random) {
      token += "0123456789abcdef"[b >> 4];
      token += "0123456789abcdef"[b & 15];
    }
    return token;
  }

  bool Exists(const std::string& path) override {
    std::string name;
    const int fd = At(path, &name, nullptr);
    struct stat st;
    return fd >= 0 && fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  }

  bool Rename(const std::string& from, const std::string& to, std::string* why) override {
    std::string from_name;
    std::string to_name;
    const int fd = At(to, &to_name, why);
    if (fd < 0 || !SplitNative(from, &scratch_, &from_name)) return false;
    if (renameat(fd, from_name.c_str(), fd, to_name.c_str()) == 0) return true;
    return SetWhy(why, errno);
  }

  bool Keep(const std::string& path, const std::string& backup, std::string* why) override {
    std::string name;
    std::string backup_name;
    const int fd = At(path, &name, why);
    if (fd < 0 || !SplitNative(backup, &scratch_, &backup_name)) return false;
    // A second name keeps the old file in place until the new one is renamed over it; where the
    // file system has no such names, the old file moves aside for that moment.
    if (linkat(fd, name.c_str(), fd, backup_name.c_str(), 0) == 0) return true;
    if (errno == EEXIST) return SetWhy(why, EEXIST);
    if (renameat(fd, name.c_str(), fd, backup_name.c_str()) == 0) return true;
    return SetWhy(why, errno);
  }

  bool CanReplaceNow(const std::string& path, std::string* why) override {
    std::string name;
    const int fd = At(path, &name, why);
    return fd >= 0 && ReplaceableAt(fd, name, why);
  }

  bool Remove(const std::string& path) override {
    if (path == journal_path_) CloseJournal();
    std::string name;
    const int fd = At(path, &name, nullptr);
    return fd >= 0 && unlinkat(fd, name.c_str(), 0) == 0;
  }

  bool RemoveEmptyFolder(const std::string& path) override {
    std::string name;
    const int fd = At(Trimmed(path), &name, nullptr);
    if (fd < 0 || unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) return false;
    folders_.Forget(Trimmed(path));
    return true;
  }

  std::vector<std::string> Names(const std::string& folder) override {
    std::vector<std::string> names;
    const int fd = folders_.Get(Trimmed(folder), nullptr);
    const int own = fd < 0 ? -1 : OpenForReading(fd);
    if (own < 0) return names;
    DIR* dir = fdopendir(own);
    if (dir == nullptr) {
      close(own);
      return names;
    }
    while (const struct dirent* entry = readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    closedir(dir);
    return names;
  }

  bool FlushFiles(const std::vector<std::string>& paths, std::size_t* failed,
                  std::string* why) override {
    if (FlushedBySyncfs(paths)) return true;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      std::string name;
      const int folder = At(paths[i], &name, why);
      const int fd = folder < 0 ? -1 : openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
      // EINVAL: a file system that cannot sync has nothing to flush.
      const int error = fd < 0 ? errno : fsync(fd) != 0 && errno != EINVAL ? errno : 0;
      if (fd >= 0) close(fd);
      if (folder < 0 || error != 0) {
        *failed = i;
        if (folder >= 0) SetWhy(why, error);
        return false;
      }
    }
    return true;
  }

  // One syncfs of each file system again where there is one: a folder's fsync waits for the
  // disk each time, and a block may have renamed into hundreds of folders.
  void FlushFolders(const std::vector<std::string>& folders) override {
    std::vector<dev_t> done;
    for (const std::string& folder : folders) {
      const int held = folders_.Get(folder.empty() ? "." : folder, nullptr);
      struct stat st;
      if (held < 0 || fstat(held, &st) != 0) continue;
      bool seen = false;
      for (dev_t d : done) seen = seen || d == st.st_dev;
      if (seen) continue;
      const int fd = OpenForReading(held);
      if (fd < 0) continue;
#ifdef __linux__
      if (syncfs(fd) == 0) done.push_back(st.st_dev);
#endif
      if (done.empty() || done.back() != st.st_dev) fsync(fd);
      close(fd);
    }
  }

  bool AppendJournal(const std::string& path, std::string_view bytes, bool durable,
                     std::string* why) override {
    if (journal_fd_ < 0 || path != journal_path_) {
      CloseJournal();
      std::string name;
      const int folder = At(path, &name, why);
      if (folder < 0) return false;
      // A new block's journal is new: a file of that name that no recovery took is not ours.
      EndingSignalsBlocked blocked;
      journal_fd_ = openat(folder, name.c_str(),
                           O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (journal_fd_ < 0) return SetWhy(why, errno);
      journal_path_ = path;
      journal_slot_ = RememberLeftover(path);
    }
    while (!bytes.empty()) {
      const ssize_t n = write(journal_fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return SetWhy(why, n < 0 ? errno : ENOSPC);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (durable && fdatasync(journal_fd_) != 0 && errno != EINVAL) return SetWhy(why, errno);
    return true;
  }

  std::optional<std::string> ReadJournal(const std::string& path) override {
    std::string name;
    const int folder = At(path, &name, nullptr);
    if (folder < 0) return std::nullopt;
    const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    std::string bytes;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      char buffer[65536];
      for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
      }
    }
    close(fd);
    return bytes;
  }

  void Forget(const std::string& path) override {
    const auto slot = slots_.find(path);
    if (slot == slots_.end()) return;
    ForgetLeftover(slot->second);
    slots_.erase(slot);
  }

  // A temporary queued with its signal handlers' slot, forgotten when it goes in place or away.
  void Queued(const std::string& temp, int slot) { slots_[temp] = slot; }

  // Drops what the block told the signal handlers of: the block is over.
  void EndOfBlock() {
    for (const auto& [path, slot] : slots_) ForgetLeftover(slot);
    slots_.clear();
    CloseJournal();
  }

 private:
  // The descriptor of path's folder (re-walked when not held), and path's own name.
  int At(const std::string& path, std::string* name, std::string* why) {
    std::string folder;
    if (!SplitNative(path, &folder, name)) {
      SetWhy(why, ENOENT);
      return -1;
    }
    return folders_.Get(folder, why);
  }

  // One syncfs for each file system the files are on, through a folder open there. False when
  // that does not cover every file (a folder not reached, no syncfs on this host, or a failure it
  // reported): then each file is flushed on its own, which also tells which one failed.
  bool FlushedBySyncfs(const std::vector<std::string>& paths) {
#ifdef __linux__
    std::vector<dev_t> done;
    std::string last_folder;
    for (const std::string& path : paths) {
      std::string folder;
      std::string name;
      if (!SplitNative(path, &folder, &name)) return false;
      if (folder == last_folder) continue;
      last_folder = folder;
      const int held = folders_.Get(folder, nullptr);
      struct stat st;
      if (held < 0 || fstat(held, &st) != 0) return false;
      bool seen = false;
      for (dev_t d : done) seen = seen || d == st.st_dev;
      if (seen) continue;
      const int fd = OpenForReading(held);
      const bool synced = fd >= 0 && syncfs(fd) == 0;
      if (fd >= 0) close(fd);
      if (!synced) return false;
      done.push_back(st.st_dev);
    }
    return !paths.empty();
#else
    (void)paths;
    return false;
#endif
  }

  void CloseJournal() {
    if (journal_fd_ >= 0) close(journal_fd_);
    journal_fd_ = -1;
    ForgetLeftover(journal_slot_);
    journal_slot_ = -1;
    journal_path_.clear();
  }

  FolderCache& folders_;
  std::string scratch_;
  int journal_fd_ = -1;
  int journal_slot_ = -1;
  std::string journal_path_;
  std::unordered_map<std::string, int> slots_;
};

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
