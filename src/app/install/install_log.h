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
  // umask on POSIX hosts). Nothing, with the reason in *why (UTF-8), when it cannot be opened or
  // is no regular file: a folder, a device, a FIFO (never waited on for a reader), a socket, or,
  // on POSIX hosts, a symbolic link at the file's own name (never followed: "a symbolic link, not
  // followed"); those give "not a regular file". On POSIX hosts the way to the file also takes the
  // destinations' link rule: a symbolic link on it owned by anyone but root or the effective user
  // is refused ("<link>: Permission denied"), links of those two are followed, nested ones too.
  static std::unique_ptr<InstallLog> Open(const std::string& utf8_path, std::string* why);

  // Appends "YYYY-MM-DD HH:MM:SS " (local time), the text and a line end, in one write, so lines of
  // installers that share a log never mix. Control bytes of the text (below 0x20, and 0x7F) are
  // written as "\xHH" (Shown), so no name or message can end a line or forge one. A failure is
  // kept (the first one's reason) and later lines are still tried.
  void Line(const std::string& utf8);

  // The text with each control byte (below 0x20, and 0x7F) as "\xHH", upper-case hex, as
  // `mkinstall check` shows them.
  static std::string Shown(const std::string& utf8);

  // The reason of the first line that could not be written; empty while every line was.
  const std::string& failure() const { return failure_; }

 protected:
  // Writes the whole of bytes at the end of the file; false with *why on failure.
  virtual bool Append(const std::string& bytes, std::string* why) = 0;

 private:
  std::string failure_;
};

}  // namespace app
