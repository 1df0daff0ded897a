// Test doubles for the ports.
#include "support/recording_window.h"

#include <cstring>

#include "core/cp1251.h"
#include "core/error.h"

namespace testing_support {

// Keeps what code under test hands to its ports in plain public containers that a test reads
// afterwards. Window texts and warnings turn from CP1251 into UTF-8 on the way in. Files live in
// one map from path to contents: a reader works on a copy taken at opening, and a writer gathers
// bytes aside until its commit puts them in the map. Failures come from fields the test sets
// beforehand, or from a path or name the maps lack.
void FakeNotices::Warn(const std::string& cp1251_message) {
  warnings.push_back(core::ToUtf8(cp1251_message));
}

// The bool overload passes convert as false, since its "0" or "1" is plain ASCII: ShowGauge(true)
// is logged as "ShowGauge(1)".
void RecordingWindow::Record(const char* op, const std::string& arg, bool convert) {
  ops.push_back(std::string(op) + "(" + (convert ? core::ToUtf8(arg) : arg) + ")");
}

std::optional<core::PackageEntry> FakePackage::Find(std::string_view type,
                                                    std::string_view name) const {
  // Noted before the search, so names that are missing or of another type are listed too.
  lookups.emplace_back(name);
  auto it = entries.find(std::string(name));
  if (it == entries.end() || it->second.type != type) return std::nullopt;
  core::PackageEntry entry;
  entry.bytes = it->second.bytes;
  entry.mode = it->second.mode;
  return entry;
}

std::string FakeDesktop::GetShellFolder(const std::string&) {
  if (!lookup_error.empty()) throw core::InstallError(lookup_error);
  return folder;
}

bool FakeDesktop::WriteShortcut(const std::string& link, const std::string& target,
                                std::string* why) {
  if (!write_ok) {
    *why = "denied";
    return false;
  }
  // Reached only when writing is allowed: a refused shortcut leaves no record.
  shortcuts.emplace_back(link, target);
  return true;
}

namespace {

class MemoryInput : public core::InputFile {
 public:
  explicit MemoryInput(std::string data) : data_(std::move(data)) {}
  std::int64_t Read(void* buffer, std::size_t size, std::string*) override {
    // Held to what is left, so ten bytes read four at a time give 4, 4, 2 and then 0 at the end.
    const std::size_t n = std::min(size, data_.size() - pos_);
    std::memcpy(buffer, data_.data() + pos_, n);
    pos_ += n;
    return static_cast<std::int64_t>(n);
  }
  std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }

 private:
  std::string data_;
  std::size_t pos_ = 0;
};

class MemoryOutput : public core::OutputFile {
 public:
  // Holds a reference to the file system's own map, so the FakeFileSystem must outlive each output
  // it hands out.
  MemoryOutput(std::map<std::string, std::string>& files, std::string path)
      : files_(files), path_(std::move(path)) {}
  bool Write(const void* data, std::size_t size, std::string*) override {
    data_.append(static_cast<const char*>(data), size);
    return true;
  }
  bool Commit(std::uint32_t, std::string*) override {
    // Until this line a reader still finds the old contents, or no file; the mode is dropped.
    files_[path_] = data_;
    return true;
  }

 private:
  std::map<std::string, std::string>& files_;
  std::string path_;
  std::string data_;
};

}  // namespace

std::unique_ptr<core::InputFile> FakeFileSystem::OpenRead(const std::string& path,
                                                          std::string* why) {
  auto it = files.find(path);
  if (it == files.end()) {
    *why = "No such file or directory";
    return nullptr;
  }
  return std::make_unique<MemoryInput>(it->second);
}

std::unique_ptr<core::OutputFile> FakeFileSystem::CreateReplacing(const std::string& path,
                                                                  std::string*) {
  return std::make_unique<MemoryOutput>(files, path);
}

}  // namespace testing_support
