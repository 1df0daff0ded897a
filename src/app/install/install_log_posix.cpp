// The install log's file on POSIX hosts: opened with O_APPEND, so each line lands at the end even
// when several installers write one log.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

}  // namespace

std::unique_ptr<InstallLog> InstallLog::Open(const std::string& utf8_path, std::string* why) {
  const int fd = ::open(utf8_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    *why = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<PosixInstallLog>(fd);
}

}  // namespace app
