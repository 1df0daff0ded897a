// The install log's file on POSIX hosts: opened with O_APPEND, so each line lands at the end even
// when several installers write one log; reached by a walk that takes the destinations' link rule.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>

#include "install_log.h"

namespace app {
namespace {

class PosixInstallLog : public InstallLog {
 public:
  explicit PosixInstallLog(int fd) : fd_(fd) {}
  ~PosixInstallLog() override { ::close(fd_); }
  PosixInstallLog(const PosixInstallLog&) = delete;
  PosixInstallLog& operator=(const PosixInstallLog&) = delete;

 protected:
  bool Append(const std::string& bytes, std::string* why) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        *why = n < 0 ? std::strerror(errno) : "nothing written";
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  int fd_;
};

// A descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int Release() { return std::exchange(fd_, -1); }
  int get() const { return fd_; }

 private:
  int fd_;
};

constexpr const char* kNotRegular = "not a regular file";

// The parts of path between slashes, "." dropped, in order.
std::deque<std::string> Parts(const std::string& path) {
  std::deque<std::string> parts;
  std::size_t at = 0;
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(at, end - at);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    at = end + 1;
  }
  return parts;
}

// Walks from the root to the folder that holds the log, one part at a time from a descriptor
// held open, each part opened (O_PATH, links not followed) before it is looked at, so that
// nothing met can be swapped behind the check: every symbolic link on the way,
// nested ones included, is followed only when root or the effective user owns it (as the
// destinations' rule has it), else refused with its path. *folder: the descriptor of that folder;
// *name: the log's own name in it. False with *why when the way cannot be walked.
bool WalkToFolder(const std::string& utf8_path, Fd* folder, std::string* name, std::string* why) {
  std::string path = utf8_path;
  if (path.empty()) {
    *why = std::strerror(ENOENT);
    return false;
  }
  if (path[0] != '/') {
    char here[4096];
    if (::getcwd(here, sizeof here) == nullptr) {
      *why = std::strerror(errno);
      return false;
    }
    path = std::string(here) + "/" + path;
  }
  std::deque<std::string> parts = Parts(path);
  if (parts.empty() || parts.back() == ".." || path.back() == '/') {
    *why = kNotRegular;  // the root, or a folder named by ".." or a final "/"
    return false;
  }
  *name = parts.back();
  parts.pop_back();
  folder->Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  std::string shown;  // the way walked so far, as the user reads it in a message
  int links = 0;
  while (!parts.empty()) {
    const std::string part = parts.front();
    parts.pop_front();
    // The part itself, link or not, held open: what is checked is what is used next.
    Fd here_fd(folder->get() < 0 ? -1
                                 : ::openat(folder->get(), part.c_str(),
                                            O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (here_fd.get() < 0 || ::fstat(here_fd.get(), &st) != 0) {
      *why = std::strerror(errno);
      return false;
    }
    const std::string here = shown + "/" + part;
    if (S_ISLNK(st.st_mode)) {
      if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
        *why = here + ": " + std::strerror(EACCES);
        return false;
      }
      if (++links > 40) {
        *why = std::strerror(ELOOP);
        return false;
      }
      char target[4096];
      const ssize_t n = ::readlinkat(here_fd.get(), "", target, sizeof target);
      if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target) {
        *why = here + ": " + std::strerror(n < 0 ? errno : ENAMETOOLONG);
        return false;
      }
      const std::string to(target, static_cast<std::size_t>(n));
      std::deque<std::string> more = Parts(to);
      parts.insert(parts.begin(), more.begin(), more.end());
      if (to[0] == '/') {
        folder->Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        shown.clear();
      }
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      *why = std::strerror(ENOTDIR);
      return false;
    }
    folder->Reset(here_fd.Release());
    if (part == "..") {
      const std::size_t slash = shown.rfind('/');
      shown = slash == std::string::npos ? "" : shown.substr(0, slash);
    } else {
      shown = here;
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<InstallLog> InstallLog::Open(const std::string& utf8_path, std::string* why) {
  Fd folder;
  std::string name;
  if (!WalkToFolder(utf8_path, &folder, &name, why)) return nullptr;
  // What is there already: a link at the name is never followed, and nothing but a regular file
  // is opened at all (opening a device may act on it).
  struct stat st;
  if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(st.st_mode)) {
      *why = "a symbolic link, not followed";
      return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
      *why = kNotRegular;
      return nullptr;
    }
  }
  // Whatever was swapped in since: O_NOFOLLOW refuses a link, O_NONBLOCK keeps a FIFO from
  // waiting for a reader (it fails with ENXIO), and fstat then refuses anything but a file.
  Fd fd(::openat(folder.get(), name.c_str(),
                 O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                 0666));
  if (fd.get() < 0) {
    const int error = errno;
    *why = error == ELOOP ? "a symbolic link, not followed"
           : error == ENXIO || error == EISDIR ? kNotRegular
                                               : std::strerror(error);
    return nullptr;
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
      ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    *why = kNotRegular;
    return nullptr;
  }
  return std::make_unique<PosixInstallLog>(fd.Release());
}

}  // namespace app
