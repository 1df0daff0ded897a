// A file being written beside its destination, relative to a descriptor of its folder: swapping
// the folder's path for a link meanwhile changes nothing about where the file goes.
#include "platform/posix/file_writer.h"

#include <fcntl.h>
#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/folder_walk.h"
#include "platform/posix/paths.h"
#include "platform/posix/temporaries.h"

namespace platform::posix {

namespace {

// Files of at least this many bytes have their writeback started as soon as they are queued.
constexpr std::uint64_t kWritebackStartBytes = 1 << 20;

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

class PosixOutput : public core::OutputFile {
 public:
  PosixOutput(int fd, int folder_fd, std::string folder, std::string temp_name, std::string name,
              int slot, std::uint32_t umask, QueueFile queue)
      : fd_(fd),
        folder_fd_(folder_fd),
        folder_(std::move(folder)),
        temp_name_(std::move(temp_name)),
        name_(std::move(name)),
        slot_(slot),
        umask_(umask),
        queue_(std::move(queue)) {}
  ~PosixOutput() override {
    Discard();
    close(folder_fd_);
  }
  PosixOutput(const PosixOutput&) = delete;
  PosixOutput& operator=(const PosixOutput&) = delete;

  bool Write(const void* data, std::size_t size, std::string* why) override {
    if (fd_ < 0) return SetWhy(why, EBADF);
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = write(fd_, p, size);
      if (n < 0) {
        if (errno == EINTR) continue;
        return Fail(why);
      }
      if (n == 0) {  // no progress and no error: treat as a full device rather than spin
        errno = ENOSPC;
        return Fail(why);
      }
      p += n;
      size -= static_cast<std::size_t>(n);
      bytes_ += static_cast<std::uint64_t>(n);
    }
    return true;
  }

  bool Commit(std::uint32_t mode, std::string* why) override {
    if (fd_ < 0) return SetWhy(why, EBADF);
    if (fchmod(fd_, InstalledMode(mode, umask_)) != 0) return Fail(why);
    if (queue_) {
#ifdef __linux__
      // A large file's writeback is started now, so the block's flush finds most of it done while
      // the next files are written. Only a start: its errors come with the flush. For a small
      // file the call costs more than it saves; the block's flush writes those together.
      if (bytes_ >= kWritebackStartBytes) sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
      if (!Close(why)) return false;
      if (!queue_(Join(folder_, temp_name_), slot_, why)) {
        Discard();
        return false;
      }
      // The block owns the temporary now (and forgets its slot when it goes in place or away).
      temp_name_.clear();
      slot_ = -1;
      return true;
    }
    // The data reaches the disk before the name does: renamed unflushed, a replaced file can
    // come back empty after a power loss on file systems that delay allocation. EINVAL: a file
    // system that cannot sync has nothing to flush.
    if (fsync(fd_) != 0 && errno != EINVAL) return Fail(why);
    if (!Close(why)) return false;
    if (!ReplaceableAt(folder_fd_, name_, why)) {
      Discard();
      return false;
    }
    {
      EndingSignalsBlocked blocked;
      if (renameat(folder_fd_, temp_name_.c_str(), folder_fd_, name_.c_str()) != 0) {
        return Fail(why);
      }
      ForgetLeftover(slot_);
      slot_ = -1;
      temp_name_.clear();
    }
    // Makes the new name durable. The file is in place whatever this gives.
    const int folder = OpenForReading(folder_fd_);
    if (folder >= 0) {
      fsync(folder);
      close(folder);
    }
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
    if (temp_name_.empty()) return;
    EndingSignalsBlocked blocked;
    unlinkat(folder_fd_, temp_name_.c_str(), 0);
    ForgetLeftover(slot_);
    slot_ = -1;
    temp_name_.clear();
  }

  int fd_;
  int folder_fd_;
  std::string folder_;
  std::string temp_name_;  // empty once in place, queued or removed
  std::string name_;
  int slot_;
  std::uint32_t umask_;
  QueueFile queue_;
  std::uint64_t bytes_ = 0;
};

// ".install-" and 12 random hex digits: short (within NAME_MAX whatever the destination's name),
// unguessable, and out of plain listings.
std::string RandomTempName() {
  unsigned char random[6] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    const auto mix = static_cast<unsigned long>(getpid()) * 2654435761u ^
                     static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(&random));
    for (std::size_t i = 0; i < sizeof random; ++i) {
      random[i] = static_cast<unsigned char>(mix >> (i * 8));
    }
  }
  std::string name = ".install-";
  for (unsigned char b : random) {
    name += "0123456789abcdef"[b >> 4];
    name += "0123456789abcdef"[b & 15];
  }
  return name + ".tmp";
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

mode_t InstalledMode(std::uint32_t stored, std::uint32_t umask) {
  const mode_t base = (stored & S_IXUSR) != 0 ? 0755 : 0644;
  return base & ~static_cast<mode_t>(umask) & 0777;
}

bool ReplaceableAt(int folder_fd, const std::string& name, std::string* why, int* error) {
  const auto refuse = [why, error](int code) {
    if (error != nullptr) *error = code;
    return SetWhy(why, code);
  };
  struct stat st;
  if (fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT || refuse(errno);
  }
  if (S_ISDIR(st.st_mode)) return refuse(EISDIR);
  if (S_ISLNK(st.st_mode)) return true;
  if (faccessat(folder_fd, name.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES) {
    return refuse(EACCES);
  }
#ifdef FS_IOC_GETFLAGS
  if (S_ISREG(st.st_mode)) {
    // Not even root may rename over an immutable or append-only file: said before, not at the
    // rename. Opening for reading changes nothing of a regular file.
    const int fd = openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    const bool marked = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                        (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
    if (fd >= 0) close(fd);
    if (marked) return refuse(EPERM);
  }
#endif
  return true;
}

std::unique_ptr<core::OutputFile> StartFile(int folder_fd, const std::string& folder,
                                            const std::string& name, const std::string& temp_name,
                                            std::uint32_t umask, QueueFile queue,
                                            std::string* why) {
  const int own = fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (own < 0) {
    SetWhy(why, errno);
    return nullptr;
  }
  int fd = -1;
  int slot = -1;
  {
    EndingSignalsBlocked blocked;
    fd = openat(own, temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                0600);
    if (fd >= 0) slot = RememberLeftover(Join(folder, temp_name));
  }
  if (fd < 0) {
    SetWhy(why, errno);
    close(own);
    return nullptr;
  }
  return std::make_unique<PosixOutput>(fd, own, folder, temp_name, name, slot, umask,
                                       std::move(queue));
}

std::unique_ptr<core::OutputFile> CreateReplacingNative(const std::string& native, std::string* why,
                                                        std::uint32_t umask) {
  std::string folder;
  std::string name;
  if (!SplitNative(native, &folder, &name)) {
    SetWhy(why, native.empty() ? ENOENT : EISDIR);
    return nullptr;
  }
  const int fd = OpenFolder(folder, why);
  if (fd < 0) return nullptr;
  std::unique_ptr<core::OutputFile> out;
  // Said before anything is written; the rename asks again, since the file may change meanwhile.
  if (ReplaceableAt(fd, name, why)) {
    for (int attempt = 0; attempt < 16 && !out; ++attempt) {
      out = StartFile(fd, folder, name, RandomTempName(), umask, nullptr, why);
      if (!out && errno != EEXIST) break;
    }
  }
  close(fd);
  return out;
}

}  // namespace platform::posix
