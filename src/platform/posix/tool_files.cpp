// POSIX files for mkinstall. Reads retry on EINTR; writes loop over partial writes; every
// descriptor is close-on-exec and closed on every path out.
#include "platform/tool_files.h"

#include "platform/posix/temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

using posix::EndingSignalsBlocked;
using posix::ForgetLeftover;
using posix::RememberLeftover;
using posix::RemoveTemporaryOnSignals;

namespace {

std::string Reason(int error) {
  char buffer[256];
  // The GNU strerror_r may return a static text instead of filling the buffer. mkinstall never
  // sets a locale, so the text is the C locale's ASCII, which is UTF-8 as it stands.
  return strerror_r(error, buffer, sizeof buffer);
}

bool Fail(std::string* why, int error) {
  if (why != nullptr) *why = Reason(error);
  return false;
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Writes all of bytes to fd; the errno of the failure otherwise (ENOSPC for a write that makes no
// progress without an error, rather than spinning).
int WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return 0;
}

class PosixDirectOutput : public DirectOutput {
 public:
  explicit PosixDirectOutput(int fd) : fd_(fd) {}
  ~PosixDirectOutput() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixDirectOutput(const PosixDirectOutput&) = delete;
  PosixDirectOutput& operator=(const PosixDirectOutput&) = delete;

  bool Write(std::span<const std::uint8_t> bytes, std::string* why) override {
    if (fd_ < 0) return Fail(why, EBADF);
    const int error = WriteAll(fd_, bytes);
    if (error == 0) return true;
    ::close(std::exchange(fd_, -1));
    return Fail(why, error);
  }
  bool Close(std::string* why) override {
    if (fd_ < 0) return Fail(why, EBADF);
    // close() can be the first to report a write error (on network file systems).
    return ::close(std::exchange(fd_, -1)) == 0 || Fail(why, errno);
  }

 private:
  int fd_;
};

class PosixAtomicOutput : public AtomicOutput {
 public:
  // slot: the temporary's entry for the ending signals' handlers (RememberLeftover).
  PosixAtomicOutput(int fd, std::string temp, std::string destination, int slot)
      : fd_(fd), temp_(std::move(temp)), destination_(std::move(destination)), slot_(slot) {}
  ~PosixAtomicOutput() override { Discard(); }
  PosixAtomicOutput(const PosixAtomicOutput&) = delete;
  PosixAtomicOutput& operator=(const PosixAtomicOutput&) = delete;

  bool Write(std::span<const std::uint8_t> bytes, std::string* why) override {
    if (fd_ < 0) return Fail(why, EBADF);
    const int error = WriteAll(fd_, bytes);
    if (error == 0) return true;
    Discard();
    return Fail(why, error);
  }
  bool Commit(std::uint32_t mode, std::string* why) override {
    if (fd_ < 0) return Fail(why, EBADF);
    // The rename is only as durable as the bytes it makes visible: they reach the disk first.
    if (::fchmod(fd_, static_cast<mode_t>(mode & 0777)) != 0 || ::fsync(fd_) != 0 ||
        ::close(std::exchange(fd_, -1)) != 0) {
      const int error = errno;
      Discard();
      return Fail(why, error);
    }
    {
      EndingSignalsBlocked blocked;
      if (::rename(temp_.c_str(), destination_.c_str()) != 0) {
        const int error = errno;
        Discard();
        return Fail(why, error);
      }
      ForgetLeftover(std::exchange(slot_, -1));
    }
    temp_.clear();
    return true;
  }

 private:
  void Discard() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    EndingSignalsBlocked blocked;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    ForgetLeftover(std::exchange(slot_, -1));
    temp_.clear();
  }

  int fd_;
  std::string temp_;  // empty once renamed into place or removed
  std::string destination_;
  int slot_;
};

}  // namespace

bool ListFolder(const std::string& path, std::vector<FolderEntry>* entries, std::string* why) {
  entries->clear();
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return Fail(why, errno);
  const int fd = ::dirfd(dir);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      const int error = errno;  // 0 at the end of the folder
      ::closedir(dir);
      return error == 0 || Fail(why, error);
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry found{name, FolderEntry::Kind::kOther};
    struct stat st;
    if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      const bool link = S_ISLNK(st.st_mode);
      // A link is judged by what it names; one that names nothing stays kOther.
      if (!link || ::fstatat(fd, name.c_str(), &st, 0) == 0) {
        if (S_ISREG(st.st_mode)) {
          found.kind = FolderEntry::Kind::kFile;
        } else if (S_ISDIR(st.st_mode)) {
          found.kind = link ? FolderEntry::Kind::kFolderLink : FolderEntry::Kind::kFolder;
        }
      }
    }
    entries->push_back(std::move(found));
  }
}

bool MakeFolder(const std::string& path, std::string* why) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  const int error = errno;
  struct stat st;
  // A link to a folder is no folder made here: refused like anything else in the way.
  if (error == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  return Fail(why, error);
}

std::uint32_t CreationMask() {
  // The only way to read the mask sets it: set it back at once (mkinstall has one thread).
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return static_cast<std::uint32_t>(mask);
}

bool WriteStandardOutput(std::span<const std::uint8_t> bytes, std::string* why) {
  const int error = WriteAll(STDOUT_FILENO, bytes);
  return error == 0 || Fail(why, error);
}

std::optional<FileStatus> StatFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStatus{S_ISREG(st.st_mode), static_cast<std::uint32_t>(st.st_mode & 0777),
                    static_cast<std::uint64_t>(st.st_size)};
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::string* why) {
  const int fd = OpenRetrying(path.c_str(), O_RDONLY);
  if (fd < 0) {
    Fail(why, errno);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    bytes.reserve(static_cast<std::size_t>(st.st_size));
  }
  std::uint8_t chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {  // EISDIR for a folder comes here
      Fail(why, errno);
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return bytes;
}

namespace {

class PosixInputFile : public InputFile {
 public:
  PosixInputFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
  ~PosixInputFile() override { ::close(fd_); }
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;

  std::uint64_t size() const override { return size_; }
  std::optional<std::size_t> Read(std::span<std::uint8_t> buffer, std::string* why) override {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) {
        Fail(why, errno);
        return std::nullopt;
      }
    }
  }

 private:
  int fd_;
  std::uint64_t size_;
};

}  // namespace

std::unique_ptr<InputFile> InputFile::Open(const std::string& path, std::string* why) {
  const int fd = OpenRetrying(path.c_str(), O_RDONLY);
  if (fd < 0) {
    Fail(why, errno);
    return nullptr;
  }
  struct stat st;
  const int error = ::fstat(fd, &st) != 0    ? errno
                    : S_ISDIR(st.st_mode)    ? EISDIR
                    : !S_ISREG(st.st_mode) ? EINVAL
                                             : 0;
  if (error != 0) {
    ::close(fd);
    Fail(why, error);
    return nullptr;
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return std::make_unique<PosixInputFile>(fd, static_cast<std::uint64_t>(st.st_size));
}

MappedFile::MappedFile(const std::string& path) {
  const int fd = OpenRetrying(path.c_str(), O_RDONLY);
  if (fd < 0) {
    error_ = Reason(errno);
    return;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    error_ = Reason(errno);
  } else if (!S_ISREG(st.st_mode)) {
    error_ = Reason(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  } else if (st.st_size > 0) {
    // Every byte is read soon (a CRC or a checksum over the whole file): populate at once, one
    // pass of read-ahead instead of a fault per few pages.
    void* p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ,
                     MAP_SHARED | MAP_POPULATE, fd, 0);
    if (p == MAP_FAILED) {
      error_ = Reason(errno);
    } else {
      data_ = static_cast<const std::uint8_t*>(p);
      size_ = static_cast<std::size_t>(st.st_size);
    }
  }
  ::close(fd);  // the mapping keeps the file
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

std::unique_ptr<DirectOutput> DirectOutput::Create(const std::string& path, std::uint32_t mode,
                                                   Links links, std::string* why) {
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | (links == Links::kRefuse ? O_NOFOLLOW : 0);
  const int fd = OpenRetrying(path.c_str(), flags, static_cast<mode_t>(mode & 0777));
  if (fd < 0) {
    Fail(why, errno);
    return nullptr;
  }
  return std::make_unique<PosixDirectOutput>(fd);
}

std::unique_ptr<AtomicOutput> AtomicOutput::Create(const std::string& destination,
                                                   std::string* why) {
  // Checked up front: renaming over a folder fails only after the whole output is written, and
  // renaming over a device (as root, -o /dev/null) would replace the device.
  struct stat st;
  if (::stat(destination.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    if (S_ISDIR(st.st_mode)) {
      Fail(why, EISDIR);
    } else if (why != nullptr) {
      *why = "not a regular file";
    }
    return nullptr;
  }
  const std::size_t slash = destination.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : destination.substr(0, slash);
  // An interrupted mkinstall leaves no temporary either (the installer's handlers serve it too).
  static const bool handlers = (RemoveTemporaryOnSignals(), true);
  (void)handlers;
  std::string temp = folder + "/.mkinstall.XXXXXX";
  EndingSignalsBlocked blocked;
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    Fail(why, errno);
    return nullptr;
  }
  const int slot = RememberLeftover(temp);
  return std::make_unique<PosixAtomicOutput>(fd, std::move(temp), destination, slot);
}

}  // namespace platform
