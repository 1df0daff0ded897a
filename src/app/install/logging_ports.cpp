// The logging decorators of the ports.
#include "logging_ports.h"

#include "core/cp1251.h"

namespace app {
namespace {

// Counts what is written, and hands the file's line over once it is committed.
class LoggingOutputFile : public core::OutputFile {
 public:
  // The file system is kept by reference and called back from Commit, so it must outlive each file
  // it hands out.
  LoggingOutputFile(std::unique_ptr<core::OutputFile> host, std::string path,
                    LoggingFileSystem& files)
      : host_(std::move(host)), path_(std::move(path)), files_(files) {}
  bool Write(const void* data, std::size_t size, std::string* why) override {
    if (!host_->Write(data, size, why)) return false;
    // Counted only once the host has taken the bytes, so a failed write adds nothing to the size
    // in the log.
    bytes_ += size;
    return true;
  }
  bool Commit(std::uint32_t mode, std::string* why) override {
    if (!host_->Commit(mode, why)) return false;
    // Reached only after the host's commit succeeded. Whether the line is logged now or held is
    // left to Committed, which knows if a block is open.
    files_.Committed(path_, "file written: " + files_.Shown(path_) + " (" +
                                std::to_string(bytes_) + " bytes)");
    return true;
  }

 private:
  std::unique_ptr<core::OutputFile> host_;
  std::string path_;
  LoggingFileSystem& files_;
  std::uint64_t bytes_ = 0;
};

}  // namespace

std::string LoggingFileSystem::Shown(const std::string& path) const {
  return core::ToUtf8(host_.HostPath(path));
}

std::unique_ptr<core::OutputFile> LoggingFileSystem::CreateReplacing(const std::string& path,
                                                                     std::string* why) {
  std::unique_ptr<core::OutputFile> file = host_.CreateReplacing(path, why);
  // A null file goes back with the host's *why untouched; wrapping it would make the first Write
  // call through a null pointer.
  if (!file) return nullptr;
  return std::make_unique<LoggingOutputFile>(std::move(file), path, *this);
}

void LoggingFileSystem::Committed(const std::string& path, std::string line) {
  // Inside a block a commit does not yet put the file in place, so its line waits in held_ for
  // EndBlock to log it or drop it.
  if (in_block_) {
    held_.push_back({path, std::move(line)});
  } else {
    log_.Line(line);
  }
}

bool LoggingFileSystem::BeginBlock(const std::string& dst_dir, std::string* why) {
  const bool ok = host_.BeginBlock(dst_dir, why);
  // When the host refuses the block, later commits are logged at once. Clearing held_ keeps lines
  // left from an earlier block out of this one's count.
  in_block_ = ok;
  block_folder_ = dst_dir;
  held_.clear();
  return ok;
}

namespace {
std::string Files(std::size_t n) { return std::to_string(n) + (n == 1 ? " file" : " files"); }
}  // namespace

bool LoggingFileSystem::EndBlock(std::string* failed, std::string* why) {
  // Taken once, before held_ is cleared, so the lines before and after the host's work give the
  // same number: "1 file" for one held line, "3 files" for three.
  const std::string count = Files(held_.size());
  if (!held_.empty()) log_.Line("going in place: " + count + " below " + Shown(block_folder_));
  const bool ok = host_.EndBlock(failed, why);
  in_block_ = false;
  // A block without files that goes in place adds no line, while a failed one is logged even with
  // "0 files".
  if (ok) {
    for (const Held& h : held_) log_.Line(h.line);
    if (!held_.empty()) log_.Line("in place: " + count);
  } else {
    log_.Line("undone: " + count + " not installed, " + Shown(block_folder_) + " as it was");
  }
  held_.clear();
  return ok;
}

void LoggingFileSystem::AbortBlock() {
  host_.AbortBlock();
  // The host is told in every case, but a line is written only for an open block with committed
  // files. After EndBlock in_block_ is false, so a further AbortBlock logs nothing.
  if (in_block_ && !held_.empty()) {
    log_.Line("undone: " + Files(held_.size()) + " not installed, " +
              Shown(block_folder_) + " as it was");
  }
  in_block_ = false;
  held_.clear();
}

bool LoggingFileSystem::MakeFolders(const std::string& path, std::string* why,
                                    std::vector<std::string>* made) {
  // A list of this call's own: made may be null, or already hold folders of earlier calls, which
  // would otherwise be logged again. The new ones are appended to it afterwards.
  std::vector<std::string> mine;
  const bool ok = host_.MakeFolders(path, why, &mine);
  for (const std::string& folder : mine) log_.Line("folder made: " + Shown(folder));
  if (made != nullptr) made->insert(made->end(), mine.begin(), mine.end());
  return ok;
}

bool LoggingFileSystem::RemoveEmptyFolder(const std::string& path) {
  const bool removed = host_.RemoveEmptyFolder(path);
  if (removed) log_.Line("folder removed: " + Shown(path));
  return removed;
}

bool LoggingDesktop::WriteShortcut(const std::string& link_path, const std::string& target,
                                   std::string* why) {
  const bool written = host_.WriteShortcut(link_path, target, why);
  if (written) {
    log_.Line("shortcut written: " + files_.Shown(link_path) + " -> " + files_.Shown(target));
  }
  return written;
}

bool LoggingProcesses::StartAndWait(const char* program, const char* folder, int* exit_code,
                                    std::string* why) {
  const std::string shown = files_.Shown(program);
  log_.Line("starting program: " + shown);
  const bool ended = host_.StartAndWait(program, folder, exit_code, why);
  // *exit_code is read after a run and *why after a failure, so neither pointer may be null here,
  // whatever the host's port accepts.
  if (ended) {
    log_.Line("program ended with exit code " + std::to_string(*exit_code) + ": " + shown);
  } else {
    log_.Line("program not run: " + shown + ": " + core::ToUtf8(*why));
  }
  return ended;
}

SilentLog::SilentLog(InstallLog* log, core::FileSystem& files, core::Desktop& desktop,
                     core::Processes& processes)
    : log_(log), host_files_(files), host_desktop_(desktop), host_processes_(processes) {
  // Without a log the three decorators stay null; files(), desktop() and processes() test log_ and
  // hand out the host's ports instead.
  if (log_ == nullptr) return;
  // Made first, because the other two keep a reference to it for showing paths. It is also
  // declared before them, so it is destroyed last.
  files_ = std::make_unique<LoggingFileSystem>(files, *log_);
  desktop_ = std::make_unique<LoggingDesktop>(desktop, *files_, *log_);
  processes_ = std::make_unique<LoggingProcesses>(processes, *files_, *log_);
}

void SilentLog::Started(const std::string& utf8_command_line, const std::string& utf8_folder) {
  if (log_) log_->Line("started: " + utf8_command_line + " (in " + utf8_folder + ")");
}

void SilentLog::Said(const std::string& utf8_line) {
  if (!log_) return;
  // Only a prefix at position 0 counts: "warning: x" stays as it is, while "a warning: x" becomes
  // "error: a warning: x".
  log_->Line(utf8_line.rfind("warning: ", 0) == 0 ? utf8_line : "error: " + utf8_line);
}

void SilentLog::Finished(int code) {
  if (log_) log_->Line("finished: exit status " + std::to_string(code));
}

}  // namespace app
