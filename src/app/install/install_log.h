// The install log of a silent install: one UTF-8 line per action, appended to a file, so that an
// unattended installation can be audited afterwards.
#pragma once

#include <memory>
#include <string>

namespace app {

class InstallLog {
 public:
  virtual ~InstallLog() = default;

  // Opens the file (a UTF-8 host path) for appending, creating it when missing (mode 0666 less the
  // umask on POSIX hosts). Nothing, with the system's reason in *why (UTF-8), when it cannot be
  // opened.
  static std::unique_ptr<InstallLog> Open(const std::string& utf8_path, std::string* why);

  // Appends "YYYY-MM-DD HH:MM:SS " (local time), the text and a line end, in one write, so lines of
  // installers that share a log never mix. A failure is kept (the first one's reason) and later
  // lines are still tried.
  void Line(const std::string& utf8);

  // The reason of the first line that could not be written; empty while every line was.
  const std::string& failure() const { return failure_; }

 protected:
  // Writes the whole of bytes at the end of the file; false with *why on failure.
  virtual bool Append(const std::string& bytes, std::string* why) = 0;

 private:
  std::string failure_;
};

}  // namespace app
