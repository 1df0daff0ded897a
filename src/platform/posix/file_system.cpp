// POSIX files for the installer: reading sources, writing destinations atomically (temporary
// file in the destination folder, renamed into place), and making folder trees.
#include "platform/posix/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/posix/paths.h"

namespace platform::posix {

namespace {

constexpr std::uint32_t kDefaultMode = 0644;

void SetWhy(std::string* why, int error) {
  if (why != nullptr) *why = ErrorText(error);
}

class PosixInput : public core::InputFile {
 public:
  PosixInput(int fd, const struct stat& st)
      : fd_(fd), size_(st.st_size), mode_(st.st_mode & 07777) {}
  ~PosixInput() override { close(fd_); }
  PosixInput(const PosixInput&) = delete;
  PosixInput& operator=(const PosixInput&) = delete;

  std::int64_t Read(void* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t n = read(fd_, buffer, size);
      if (n >= 0) return n;
      if (errno != EINTR) return -1;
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
  PosixOutput(int fd, std::string temp, std::string destination)
      : fd_(fd), temp_(std::move(temp)), destination_(std::move(destination)) {}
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
    // Set-id and sticky bits are never handed out from a package or a copied file.
    const mode_t bits = static_cast<mode_t>(mode == 0 ? kDefaultMode : mode & 0777);
    if (fchmod(fd_, bits) != 0) return Fail(why);
    // close() can be the first to report a write error (on network file systems).
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return Fail(why);
    if (rename(temp_.c_str(), destination_.c_str()) != 0) return Fail(why);
    temp_.clear();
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
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
  }

  int fd_;
  std::string temp_;  // empty once renamed into place or removed
  std::string destination_;
};

}  // namespace

std::unique_ptr<core::OutputFile> CreateReplacingNative(const std::string& native,
                                                        std::string* why) {
  if (native.empty()) {
    SetWhy(why, ENOENT);
    return nullptr;
  }
  const std::size_t slash = native.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : native.substr(0, slash + 1);
  // A short fixed prefix keeps the temporary's name within NAME_MAX whatever the destination's
  // name; the leading dot keeps it out of plain directory listings.
  std::string pattern = folder + (folder.back() == '/' ? "" : "/") + ".install-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) {
    SetWhy(why, errno);
    return nullptr;
  }
  return std::make_unique<PosixOutput>(fd, std::string(buffer.data()), native);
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
  return CreateReplacingNative(NativePath(path), why);
}

bool PosixFileSystem::MakeFolders(const std::string& path, std::string* why) {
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
    if (mkdir(prefix.c_str(), 0777) == 0) continue;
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

}  // namespace platform::posix
