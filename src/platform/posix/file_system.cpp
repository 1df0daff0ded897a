// POSIX files for the installer: reading sources, writing destinations atomically (temporary
// file in the destination folder, renamed into place), and making folder trees.
#include "platform/posix/file_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/cp1251.h"
#include "platform/posix/paths.h"

namespace platform::posix {

namespace {

void SetWhy(std::string* why, int error) {
  if (why != nullptr) *why = ErrorText(error);
}

// --- the temporary being written, for the signal handlers ---------------------------------------
// One file is written at a time. Its temporary's name is kept here, written and cleared only with
// the handled signals blocked, so a handler sees either no name or a whole one. The kernel takes
// no path of PATH_MAX bytes or more, so every name that mkostemp made fits.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
char g_temporary[PATH_MAX];
volatile sig_atomic_t g_have_temporary = 0;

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

// Called with the ending signals blocked.
void RememberTemporary(const std::string& name) {
  if (name.size() >= sizeof g_temporary) return;
  std::memcpy(g_temporary, name.c_str(), name.size() + 1);
  g_have_temporary = 1;
}
void ForgetTemporary(const std::string& name) {
  if (g_have_temporary != 0 && name == g_temporary) g_have_temporary = 0;
}

void RemoveTemporaryAndEnd(int signal_number) {
  if (g_have_temporary != 0) unlink(g_temporary);
  // Ended by the same signal, the process's status tells its parent it was interrupted. The
  // signal stays blocked until this handler returns, and is then taken with its default action.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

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

// False (with *why naming it) when the last part of path is a symbolic link of an untrusted
// owner. The parts before it are reached through whatever links they hold: callers check a path's
// prefixes outermost first. A missing part passes (there is nothing to follow).
bool NotAForeignLink(const std::string& path, std::string* why) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || TrustedOwner(st.st_uid)) {
    return true;
  }
  if (why != nullptr) *why = core::FromUtf8(path) + ": " + ErrorText(EACCES);
  return false;
}

// Every folder on the way to path and path itself, outermost first.
bool NoForeignLinks(const std::string& path, std::string* why) {
  for (std::size_t end = 1; end <= path.size(); ++end) {
    if (end < path.size() && path[end] != '/') continue;
    if (!NotAForeignLink(path.substr(0, end), why)) return false;
  }
  return true;
}

// False (with *why: "Permission denied") when a file is at path that the installing user could
// not write in place: renaming over it would replace a file its owner marked read-only (or one
// of another user's), which the rename itself, ruled by the folder's permissions, never asks.
// The effective user counts, so root may replace anything, as it may write anything. A missing
// name, and a symbolic link (replaced itself, never followed), pass.
bool ReplaceableInPlace(const std::string& path, std::string* why) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode)) return true;
  if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES) return true;
  SetWhy(why, EACCES);
  return false;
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

class PosixOutput : public core::OutputFile {
 public:
  PosixOutput(int fd, std::string temp, std::string destination, std::uint32_t umask)
      : fd_(fd), temp_(std::move(temp)), destination_(std::move(destination)), umask_(umask) {}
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
    }
    return true;
  }

  bool Commit(std::uint32_t mode, std::string* why) override {
    if (fd_ < 0) {
      SetWhy(why, EBADF);
      return false;
    }
    if (fchmod(fd_, InstalledMode(mode, umask_)) != 0) return Fail(why);
    // The data reaches the disk before the name does: renamed unflushed, a replaced file can
    // come back empty after a power loss on file systems that delay allocation. EINVAL: a file
    // system that cannot sync has nothing to flush.
    if (fsync(fd_) != 0 && errno != EINVAL) return Fail(why);
    // close() can be the first to report a write error (on network file systems).
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return Fail(why);
    if (!ReplaceableInPlace(destination_, why)) {
      Discard();
      return false;
    }
    {
      EndingSignalsBlocked blocked;
      if (rename(temp_.c_str(), destination_.c_str()) != 0) return Fail(why);
      ForgetTemporary(temp_);
      temp_.clear();
    }
    SyncFolder();
    return true;
  }

 private:
  bool Fail(std::string* why) {
    SetWhy(why, errno);
    Discard();
    return false;
  }
  void Discard() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    EndingSignalsBlocked blocked;
    if (!temp_.empty()) unlink(temp_.c_str());
    ForgetTemporary(temp_);
    temp_.clear();
  }
  // Makes the new name durable. The file is in place whatever this gives: a folder that cannot
  // be opened or synced changes nothing the installer could still act on.
  void SyncFolder() const {
    const std::size_t slash = destination_.rfind('/');
    const std::string folder =
        slash == std::string::npos ? "." : slash == 0 ? "/" : destination_.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
  }

  int fd_;
  std::string temp_;  // empty once renamed into place or removed
  std::string destination_;
  std::uint32_t umask_;
};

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
    action.sa_handler = RemoveTemporaryAndEnd;
    sigemptyset(&action.sa_mask);
    for (int other : kEndingSignals) sigaddset(&action.sa_mask, other);
    sigaction(s, &action, nullptr);
  }
}

std::unique_ptr<core::OutputFile> CreateReplacingNative(const std::string& native,
                                                        std::string* why, std::uint32_t umask) {
  if (native.empty()) {
    SetWhy(why, ENOENT);
    return nullptr;
  }
  const std::size_t slash = native.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : native.substr(0, slash + 1);
  if (slash != std::string::npos && !NoForeignLinks(native.substr(0, slash + 1), why)) {
    return nullptr;
  }
  // Said before anything is written; Commit asks again, since the file may change meanwhile.
  if (!ReplaceableInPlace(native, why)) return nullptr;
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
  std::string temp(buffer.data());
  RememberTemporary(temp);
  return std::make_unique<PosixOutput>(fd, std::move(temp), native, umask);
}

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
  return CreateReplacingNative(NativePath(path), why, umask_);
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
    if (prefix == "/") continue;
    if (!NotAForeignLink(prefix, why)) return false;
    if (mkdir(prefix.c_str(), 0777) == 0) {
      if (made != nullptr) made->push_back(core::FromUtf8(prefix));
      continue;
    }
    const int error = errno;
    struct stat st;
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
  return !native.empty() && rmdir(native.c_str()) == 0;
}

std::string PosixFileSystem::HostPath(const std::string& path) const {
  return core::FromUtf8(NativePath(path));
}

}  // namespace platform::posix
