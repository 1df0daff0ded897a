// POSIX files for the installer: reading sources, writing destinations atomically (temporary
// file in the destination folder, renamed into place), and making folder trees.
#include "platform/posix/file_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/cp1251.h"
#include "platform/posix/paths.h"

namespace platform::posix {

namespace {

void SetWhy(std::string* why, int error) {
  if (why != nullptr) *why = ErrorText(error);
}

// --- the temporaries, for the signal handlers ----------------------------------------------------
// Every temporary that exists (the file being written and those queued for a batch) has a slot
// here: its name, written and cleared only with the handled signals blocked, so a handler sees
// either a free slot or a whole name. The kernel takes no path of PATH_MAX bytes or more, so every
// name that mkostemp made fits. A batch holds at most kMaxBatchFiles files, which leaves slots for
// the file being written and for the other services' single files.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kTemporarySlots = 1024;
char g_temporaries[kTemporarySlots][PATH_MAX];
volatile sig_atomic_t g_slot_used[kTemporarySlots];
std::size_t g_next_slot = 0;  // where the search for a free slot starts; signals blocked

// Blocks the ending signals for its lifetime; one that arrives meanwhile is handled afterwards.
class EndingSignalsBlocked {
 public:
  EndingSignalsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndingSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~EndingSignalsBlocked() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  EndingSignalsBlocked(const EndingSignalsBlocked&) = delete;
  EndingSignalsBlocked& operator=(const EndingSignalsBlocked&) = delete;

 private:
  sigset_t old_;
};

// Called with the ending signals blocked. The slot taken, or -1 when the name was not kept (too
// long, which the kernel would have refused anyway, or every slot in use).
int RememberTemporary(const char* name) {
  const std::size_t length = std::strlen(name);
  if (length >= PATH_MAX) return -1;
  for (std::size_t i = 0; i < kTemporarySlots; ++i) {
    const std::size_t slot = (g_next_slot + i) % kTemporarySlots;
    if (g_slot_used[slot] != 0) continue;
    std::memcpy(g_temporaries[slot], name, length + 1);
    g_slot_used[slot] = 1;
    g_next_slot = (slot + 1) % kTemporarySlots;
    return static_cast<int>(slot);
  }
  return -1;
}
// Called with the ending signals blocked.
void ForgetTemporary(int slot) {
  if (slot >= 0) g_slot_used[slot] = 0;
}

void RemoveTemporariesAndEnd(int signal_number) {
  for (std::size_t slot = 0; slot < kTemporarySlots; ++slot) {
    if (g_slot_used[slot] != 0) unlink(g_temporaries[slot]);
  }
  // Ended by the same signal, the process's status tells its parent it was interrupted. The
  // signal stays blocked until this handler returns, and is then taken with its default action.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

// The folder part of a native path, without its trailing separator: "." for a bare name.
std::string FolderOf(const std::string& native) {
  const std::size_t slash = native.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : native.substr(0, slash);
}

// Files of at least this many bytes have their writeback started as soon as they are queued.
constexpr std::uint64_t kWritebackStartBytes = 1 << 20;

// The permission bits of an installed file: rwxr-xr-x when the stored or source file was
// executable by its owner, else rw-r--r--, less the installer's umask. Nothing else of the stored
// bits is kept, so a package can never make a file writable by others or set-id.
mode_t InstalledMode(std::uint32_t stored, std::uint32_t umask) {
  const mode_t base = (stored & S_IXUSR) != 0 ? 0755 : 0644;
  return base & ~static_cast<mode_t>(umask) & 0777;
}

// A symbolic link that the installing user may follow: one owned by root or by that user. Any
// other owner could point it anywhere once the installer trusts it (the kernel's protected-
// symlinks rule, applied on the whole way and not only in sticky folders).
bool TrustedOwner(uid_t owner) {
  return owner == 0 || owner == geteuid();
}

// False (with *why naming it) when st, what lstat says of path, is a symbolic link of an
// untrusted owner.
bool NotAForeignLink(const std::string& path, const struct stat& st, std::string* why) {
  if (!S_ISLNK(st.st_mode) || TrustedOwner(st.st_uid)) return true;
  if (why != nullptr) *why = core::FromUtf8(path) + ": " + ErrorText(EACCES);
  return false;
}

// The same for the last part of path. The parts before it are reached through whatever links
// they hold: callers check a path's prefixes outermost first. A missing part passes (there is
// nothing to follow).
bool NotAForeignLink(const std::string& path, std::string* why) {
  struct stat st;
  return lstat(path.c_str(), &st) != 0 || NotAForeignLink(path, st, why);
}

// Every folder on the way to path and path itself, outermost first; those in checked (folders
// this copy made or found since the last batch went in place) are not asked again.
bool NoForeignLinks(const std::string& path, std::string* why,
                    const std::unordered_set<std::string>* checked = nullptr) {
  for (std::size_t end = 1; end <= path.size(); ++end) {
    if (end < path.size() && path[end] != '/') continue;
    const std::string prefix = path.substr(0, end);
    if (checked != nullptr && checked->count(prefix) != 0) continue;
    if (!NotAForeignLink(prefix, why)) return false;
  }
  return true;
}

// False (with *why: "Permission denied") when a file is at path that the installing user could
// not write in place: renaming over it would replace a file its owner marked read-only (or one
// of another user's), which the rename itself, ruled by the folder's permissions, never asks.
// The effective user counts, so root may replace anything, as it may write anything. A missing
// name, and a symbolic link (replaced itself, never followed), pass.
// st: what lstat gave for path.
bool ReplaceableInPlace(const std::string& path, const struct stat& st, std::string* why) {
  if (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)) return true;
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES) return true;
  SetWhy(why, EACCES);
  return false;
}
bool ReplaceableInPlace(const std::string& path, std::string* why) {
  struct stat st;
  return lstat(path.c_str(), &st) != 0 || ReplaceableInPlace(path, st, why);
}

// ReplaceableInPlace, asked before a file is started, and also false for a name that no file could
// take: too long, or a folder's (the reason the rename would give; a queued file's rename comes
// after the folders made for it were kept, so it should not be the first to fail).
bool DestinationUsable(const std::string& path, std::string* why) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    SetWhy(why, errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    SetWhy(why, EISDIR);
    return false;
  }
  return ReplaceableInPlace(path, st, why);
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

}  // namespace

// The files whose Commit queued them, put in place together: one flush of their file systems
// serves them all, where a flush of each file and of its folder would cost two waits on the disk
// per file. Each file's data still reaches the disk before its name does.
class CommitBatch {
 public:
  explicit CommitBatch(BatchLimits limits) : limits_(limits) {}
  ~CommitBatch() { Drop(); }
  CommitBatch(const CommitBatch&) = delete;
  CommitBatch& operator=(const CommitBatch&) = delete;

  // Called before a file is written into folder (native, no trailing separator): a folder held
  // open from before the batch's first write there lets syncfs report every write error since.
  void NoteFolder(const std::string& folder) {
    for (const Folder& f : folders_) {
      if (f.path == folder) return;
    }
    folders_.push_back({folder, open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)});
  }

  // Takes over a complete, closed temporary (and its signal slot) to be renamed over destination.
  void Add(std::string temp, std::string destination, int slot, std::uint64_t bytes) {
    files_.push_back({std::move(temp), std::move(destination), slot});
    bytes_ += bytes;
  }

  // True when a queued file goes in place at native's name: the same name in the same folder, the
  // folder known by its identity, so that any spelling of its path matches.
  bool Holds(const std::string& native) const {
    const auto name_of = [](const std::string& path) {
      const std::size_t slash = path.rfind('/');
      return std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    };
    struct stat wanted;
    bool looked = false;
    for (const Pending& f : files_) {
      if (name_of(f.destination) != name_of(native)) continue;
      if (!looked && stat(FolderOf(native).c_str(), &wanted) != 0) return false;
      looked = true;
      struct stat st;
      if (stat(FolderOf(f.destination).c_str(), &st) == 0 && st.st_dev == wanted.st_dev &&
          st.st_ino == wanted.st_ino) {
        return true;
      }
    }
    return false;
  }

  bool Full() const {
    return files_.size() >= limits_.files || bytes_ >= limits_.bytes ||
           folders_.size() >= limits_.folders;
  }

  // Flushes the queued files, renames them over their destinations in queue order and flushes
  // each folder once. On failure (*failed, *why set) the files before the one that failed are in
  // place, and the temporaries of that one and those after it are removed.
  bool Commit(std::string* failed, std::string* why) {
    std::size_t stop = files_.size();  // the first file that does not go in place
    std::string reason;
    if (!FlushedBySyncfs()) {
      for (std::size_t i = 0; i < files_.size() && stop == files_.size(); ++i) {
        const int fd = open(files_[i].temp.c_str(), O_RDONLY | O_CLOEXEC);
        // EINVAL: a file system that cannot sync has nothing to flush.
        const int error = fd < 0 ? errno : fsync(fd) != 0 && errno != EINVAL ? errno : 0;
        if (fd >= 0) close(fd);
        if (error != 0) {
          stop = i;
          reason = ErrorText(error);
        }
      }
    }
    std::vector<bool> renamed_into(folders_.size(), false);
    {
      // One block for the whole loop: a handler sees each file either under its temporary's
      // name (and removes it) or in place, never both or neither.
      EndingSignalsBlocked blocked;
      std::unordered_set<std::string> trusted;
      for (std::size_t i = 0; i < stop; ++i) {
        const Pending& f = files_[i];
        const std::string folder = FolderOf(f.destination);
        // Asked again just before the rename: the folder or the file at the destination's name
        // may have changed since the file was started.
        if ((trusted.count(folder) == 0 && !NoForeignLinks(folder, &reason)) ||
            !ReplaceableInPlace(f.destination, &reason)) {
          stop = i;
          break;
        }
        trusted.insert(folder);
        if (rename(f.temp.c_str(), f.destination.c_str()) != 0) {
          reason = ErrorText(errno);
          stop = i;
          break;
        }
        ForgetTemporary(f.slot);
        for (std::size_t k = 0; k < folders_.size(); ++k) {
          if (folders_[k].path == folder) renamed_into[k] = true;
        }
      }
      if (stop < files_.size()) {
        if (failed != nullptr) *failed = core::FromUtf8(files_[stop].destination);
        if (why != nullptr) *why = reason;
      }
      for (std::size_t i = stop; i < files_.size(); ++i) {
        unlink(files_[i].temp.c_str());
        ForgetTemporary(files_[i].slot);
      }
    }
    // Makes the new names durable. The files are in place whatever this gives: a folder that
    // cannot be opened or synced changes nothing the installer could still act on.
    for (std::size_t k = 0; k < folders_.size(); ++k) {
      if (!renamed_into[k]) continue;
      const int fd = folders_[k].fd >= 0
                         ? folders_[k].fd
                         : open(folders_[k].path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd >= 0) fsync(fd);
      if (fd >= 0 && fd != folders_[k].fd) close(fd);
    }
    const bool ok = stop == files_.size();
    files_.clear();
    CloseFolders();
    return ok;
  }

 private:
  struct Pending {
    std::string temp;
    std::string destination;
    int slot;
  };
  struct Folder {
    std::string path;
    int fd;  // -1 when it could not be opened
  };

  // One syncfs for each file system the queued files are on, through the first folder opened
  // there. False when that does not cover every file (a folder not open, no syncfs on this host,
  // or a failure it reported): then each file is flushed on its own, which also tells which one
  // failed.
  bool FlushedBySyncfs() {
#ifdef __linux__
    std::vector<dev_t> devices;
    for (const Folder& f : folders_) {
      struct stat st;
      if (f.fd < 0 || fstat(f.fd, &st) != 0) return false;
      bool seen = false;
      for (dev_t d : devices) seen = seen || d == st.st_dev;
      if (seen) continue;
      devices.push_back(st.st_dev);
      if (syncfs(f.fd) != 0) return false;
    }
    return !files_.empty();
#else
    return false;
#endif
  }

  void CloseFolders() {
    for (const Folder& f : folders_) {
      if (f.fd >= 0) close(f.fd);
    }
    folders_.clear();
    bytes_ = 0;
  }

  // Removes every queued temporary: nothing queued goes in place.
  void Drop() {
    {
      EndingSignalsBlocked blocked;
      for (const Pending& f : files_) {
        unlink(f.temp.c_str());
        ForgetTemporary(f.slot);
      }
    }
    files_.clear();
    CloseFolders();
  }

  BatchLimits limits_;
  std::vector<Pending> files_;
  std::vector<Folder> folders_;
  std::uint64_t bytes_ = 0;
};

namespace {

class PosixOutput : public core::OutputFile {
 public:
  // batch: where Commit queues the file; null to put it in place at once.
  PosixOutput(int fd, std::string temp, int slot, std::string destination, std::uint32_t umask,
              CommitBatch* batch)
      : fd_(fd),
        temp_(std::move(temp)),
        slot_(slot),
        destination_(std::move(destination)),
        umask_(umask),
        batch_(batch) {}
  ~PosixOutput() override { Discard(); }
  PosixOutput(const PosixOutput&) = delete;
  PosixOutput& operator=(const PosixOutput&) = delete;

  bool Write(const void* data, std::size_t size, std::string* why) override {
    if (fd_ < 0) {
      SetWhy(why, EBADF);
      return false;
    }
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = write(fd_, p, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        SetWhy(why, errno);
        return false;
      }
      if (n == 0) {  // no progress and no error: treat as a full device rather than spin
        SetWhy(why, ENOSPC);
        return false;
      }
      p += n;
      size -= static_cast<std::size_t>(n);
      bytes_ += static_cast<std::uint64_t>(n);
    }
    return true;
  }

  bool Commit(std::uint32_t mode, std::string* why) override {
    if (fd_ < 0) {
      SetWhy(why, EBADF);
      return false;
    }
    if (fchmod(fd_, InstalledMode(mode, umask_)) != 0) return Fail(why);
    if (batch_ != nullptr) {
#ifdef __linux__
      // A large file's writeback is started now, so the batch's flush finds most of it done while
      // the next files are written. Only a start: its errors come with the flush. For a small
      // file the call costs more than it saves (10,000 files of 1-4 KB: 0.97 s with it for each,
      // 0.6-0.8 s without); the batch's syncfs writes those together.
      if (bytes_ >= kWritebackStartBytes) sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
      if (!Close(why)) return false;
      batch_->Add(std::move(temp_), destination_, slot_, bytes_);
      temp_.clear();
      slot_ = -1;
      return true;
    }
    // The data reaches the disk before the name does: renamed unflushed, a replaced file can
    // come back empty after a power loss on file systems that delay allocation. EINVAL: a file
    // system that cannot sync has nothing to flush.
    if (fsync(fd_) != 0 && errno != EINVAL) return Fail(why);
    if (!Close(why)) return false;
    if (!ReplaceableInPlace(destination_, why)) {
      Discard();
      return false;
    }
    {
      EndingSignalsBlocked blocked;
      if (rename(temp_.c_str(), destination_.c_str()) != 0) return Fail(why);
      ForgetTemporary(slot_);
      slot_ = -1;
      temp_.clear();
    }
    SyncFolder();
    return true;
  }

 private:
  // close() can be the first to report a write error (on network file systems).
  bool Close(std::string* why) {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0 || Fail(why);
  }
  bool Fail(std::string* why) {
    SetWhy(why, errno);
    Discard();
    return false;
  }
  void Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (temp_.empty()) return;
    EndingSignalsBlocked blocked;
    unlink(temp_.c_str());
    ForgetTemporary(slot_);
    slot_ = -1;
    temp_.clear();
  }
  // Makes the new name durable. The file is in place whatever this gives: a folder that cannot
  // be opened or synced changes nothing the installer could still act on.
  void SyncFolder() const {
    const int fd = open(FolderOf(destination_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
  }

  int fd_;
  std::string temp_;  // empty once renamed into place, queued or removed
  int slot_;          // its slot for the signal handlers, -1 when it has none
  std::string destination_;
  std::uint32_t umask_;
  CommitBatch* batch_;
  std::uint64_t bytes_ = 0;
};

// CreateReplacing on a native path. batch: where Commit queues the file (null: in place at once);
// checked: folders already known to hold no foreign link (may be null).
std::unique_ptr<core::OutputFile> CreateOutput(const std::string& native, std::string* why,
                                               std::uint32_t umask, CommitBatch* batch,
                                               const std::unordered_set<std::string>* checked) {
  if (native.empty()) {
    SetWhy(why, ENOENT);
    return nullptr;
  }
  const std::size_t slash = native.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : native.substr(0, slash + 1);
  if (slash != std::string::npos &&
      !NoForeignLinks(slash == 0 ? "/" : native.substr(0, slash), why, checked)) {
    return nullptr;
  }
  // Said before anything is written; the rename asks again, since the file may change meanwhile.
  if (!DestinationUsable(native, why)) return nullptr;
  if (batch != nullptr) batch->NoteFolder(FolderOf(native));
  // A short fixed prefix keeps the temporary's name within NAME_MAX whatever the destination's
  // name; the leading dot keeps it out of plain directory listings.
  std::string pattern = folder + (folder.back() == '/' ? "" : "/") + ".install-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  EndingSignalsBlocked blocked;
  const int fd = mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) {
    SetWhy(why, errno);
    return nullptr;
  }
  const int slot = RememberTemporary(buffer.data());
  return std::make_unique<PosixOutput>(fd, std::string(buffer.data()), slot, native, umask, batch);
}

}  // namespace

std::uint32_t InstallerUmask() {
  static const std::uint32_t mask = [] {
    const mode_t old = umask(0);  // the only way to read it is to set it
    umask(old);
    return static_cast<std::uint32_t>(old);
  }();
  return mask;
}

void RemoveTemporaryOnSignals() {
  for (int s : kEndingSignals) {
    struct sigaction old;
    if (sigaction(s, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTemporariesAndEnd;
    sigemptyset(&action.sa_mask);
    for (int other : kEndingSignals) sigaddset(&action.sa_mask, other);
    sigaction(s, &action, nullptr);
  }
}

std::unique_ptr<core::OutputFile> CreateReplacingNative(const std::string& native, std::string* why,
                                                        std::uint32_t umask) {
  return CreateOutput(native, why, umask, nullptr, nullptr);
}

PosixFileSystem::PosixFileSystem(std::uint32_t umask, BatchLimits limits) : umask_(umask) {
  limits.files = std::max<std::size_t>(1, std::min(limits.files, kMaxBatchFiles));
  batch_ = std::make_unique<CommitBatch>(limits);
}

PosixFileSystem::~PosixFileSystem() = default;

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
  const int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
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

std::unique_ptr<core::OutputFile> PosixFileSystem::CreateReplacing(const std::string& path,
                                                                   std::string* why) {
  return CreateOutput(NativePath(path), why, umask_, batch_.get(), &checked_folders_);
}

bool PosixFileSystem::MakeFolders(const std::string& path, std::string* why,
                                  std::vector<std::string>* made) {
  std::string native = NativePath(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (native.empty()) {
    SetWhy(why, ENOENT);
    return false;
  }
  // Each prefix that ends just before a separator, then the whole path: outermost first.
  for (std::size_t end = 1; end <= native.size(); ++end) {
    if (end < native.size() && native[end] != '/') continue;
    const std::string prefix = native.substr(0, end);
    if (prefix == "/" || checked_folders_.count(prefix) != 0) continue;
    struct stat st;
    if (lstat(prefix.c_str(), &st) == 0) {
      if (!NotAForeignLink(prefix, st, why)) return false;
      if (S_ISDIR(st.st_mode) ||
          (S_ISLNK(st.st_mode) && stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        checked_folders_.insert(prefix);
        continue;
      }
      if (!S_ISLNK(st.st_mode)) {
        SetWhy(why, ENOTDIR);
        return false;
      }
      // A link to nothing, or to what is not a folder: mkdir and stat below tell which.
    }
    if (mkdir(prefix.c_str(), 0777) == 0) {
      if (made != nullptr) made->push_back(core::FromUtf8(prefix));
      checked_folders_.insert(prefix);
      continue;
    }
    const int error = errno;
    if (error == EEXIST || error == EACCES || error == EROFS || error == EPERM) {
      // Folders that already exist are fine even where nothing could be created.
      if (stat(prefix.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) continue;
        SetWhy(why, ENOTDIR);
        return false;
      }
    }
    SetWhy(why, error);
    return false;
  }
  return true;
}

bool PosixFileSystem::RemoveEmptyFolder(const std::string& path) {
  const std::string native = NativePath(path);
  checked_folders_.clear();  // that folder, and any below it, is no longer known
  return !native.empty() && rmdir(native.c_str()) == 0;
}

bool PosixFileSystem::Pending(const std::string& path) {
  const std::string native = NativePath(path);
  return !native.empty() && batch_->Holds(native);
}

bool PosixFileSystem::CommitPending(bool all, std::string* failed, std::string* why) {
  if (!all && !batch_->Full()) return true;
  // Folders are taken on trust only until the batch they served is in place.
  checked_folders_.clear();
  return batch_->Commit(failed, why);
}

std::string PosixFileSystem::HostPath(const std::string& path) const {
  return core::FromUtf8(NativePath(path));
}

}  // namespace platform::posix
