// The install log's view of the host: decorators of the ports that pass every call on to the real
// port unchanged and write one log line for each action that changed something on the host (a
// folder made or removed, a file written, a shortcut written, a program run).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/ports.h"
#include "install_log.h"

namespace app {

class LoggingFileSystem : public core::FileSystem {
 public:
  LoggingFileSystem(core::FileSystem& host, InstallLog& log) : host_(host), log_(log) {}

  bool FileExists(const std::string& path) override { return host_.FileExists(path); }
  std::unique_ptr<core::InputFile> OpenRead(const std::string& path, std::string* why) override {
    return host_.OpenRead(path, why);
  }
  // "file written: PATH (N bytes)" once the file is in place: at its commit outside a block, or
  // when its block has gone in place. The files of a block that did not go in place are not
  // logged; the error line that follows names the one that failed.
  std::unique_ptr<core::OutputFile> CreateReplacing(const std::string& path,
                                                    std::string* why) override;
  // "folder made: PATH" for each folder the host made, outermost first, also when it then failed.
  bool MakeFolders(const std::string& path, std::string* why,
                   std::vector<std::string>* made) override;
  // "folder removed: PATH" when it was removed.
  bool RemoveEmptyFolder(const std::string& path) override;
  std::string HostPath(const std::string& path) const override { return host_.HostPath(path); }
  bool Space(const std::string& path, core::VolumeSpace* space, std::string* why) override {
    return host_.Space(path, space, why);
  }
  bool CanReplace(const std::string& path, std::string* why) override {
    return host_.CanReplace(path, why);
  }
  bool CanMakeFolders(const std::string& path, std::string* why) override {
    return host_.CanMakeFolders(path, why);
  }
  bool BeginBlock(const std::string& dst_dir, std::string* why) override;
  // "going in place: N files below DST" before the block's files go in place, so that a log is
  // never short of what may be on disk after an interruption; then each file's line and
  // "in place: N files", or "undone: N files not installed, DST as it was".
  bool EndBlock(std::string* failed, std::string* why) override;
  void AbortBlock() override;

  // The path as the log shows it: the host's form, UTF-8.
  std::string Shown(const std::string& path) const;
  // A committed file's line: logged now when the file is in place, else held until it is.
  void Committed(const std::string& path, std::string line);

 private:
  struct Held {
    std::string path;  // as given to CreateReplacing
    std::string line;
  };

  core::FileSystem& host_;
  InstallLog& log_;
  bool in_block_ = false;
  std::string block_folder_;
  std::vector<Held> held_;  // the block's files' lines, in the order of their commits
};

class LoggingDesktop : public core::Desktop {
 public:
  LoggingDesktop(core::Desktop& host, const LoggingFileSystem& files, InstallLog& log)
      : host_(host), files_(files), log_(log) {}
  std::string GetShellFolder(const std::string& name) override {
    return host_.GetShellFolder(name);
  }
  std::string LinkExtension() const override { return host_.LinkExtension(); }
  // "shortcut written: LINK -> TARGET" when it was.
  bool WriteShortcut(const std::string& link_path, const std::string& target,
                     std::string* why) override;

 private:
  core::Desktop& host_;
  const LoggingFileSystem& files_;
  InstallLog& log_;
};

class LoggingProcesses : public core::Processes {
 public:
  LoggingProcesses(core::Processes& host, const LoggingFileSystem& files, InstallLog& log)
      : host_(host), files_(files), log_(log) {}
  // "starting program: PATH" before the wait, so that a program that never ends shows in the log,
  // then "program ended with exit code N: PATH", or "program not run: PATH: REASON" when it could
  // not be started or the wait failed.
  bool StartAndWait(const char* program, const char* folder, int* exit_code,
                    std::string* why) override;

 private:
  core::Processes& host_;
  const LoggingFileSystem& files_;
  InstallLog& log_;
};

// The log of one silent install, when one was asked for: the ports it hands the installation (the
// logging ones with a log, else the host's own) and the lines of the run's start, its messages and
// its end.
class SilentLog {
 public:
  // log may be null: no log, and the host's ports are handed out.
  SilentLog(InstallLog* log, core::FileSystem& files, core::Desktop& desktop,
            core::Processes& processes);

  core::FileSystem& files() { return log_ ? static_cast<core::FileSystem&>(*files_) : host_files_; }
  core::Desktop& desktop() { return log_ ? static_cast<core::Desktop&>(*desktop_) : host_desktop_; }
  core::Processes& processes() {
    return log_ ? static_cast<core::Processes&>(*processes_) : host_processes_;
  }

  // "started: COMMAND LINE (in FOLDER)".
  void Started(const std::string& utf8_command_line, const std::string& utf8_folder);
  // A message of the run, as the installer prints it: "warning: ..." stays as it is, anything
  // else is logged as "error: ...".
  void Said(const std::string& utf8_line);
  // "finished: exit status N".
  void Finished(int code);

 private:
  InstallLog* log_;
  core::FileSystem& host_files_;
  core::Desktop& host_desktop_;
  core::Processes& host_processes_;
  std::unique_ptr<LoggingFileSystem> files_;
  std::unique_ptr<LoggingDesktop> desktop_;
  std::unique_ptr<LoggingProcesses> processes_;
};

}  // namespace app
