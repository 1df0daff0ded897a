// The install log's file system decorator over the real POSIX file system, which puts finished
// files in place a batch at a time: a file is logged as written only once it is in place.
#include "logging_ports.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/posix/file_system.h"
#include "posix_temp_dir.h"

namespace app {
namespace {

using native_test::ReadFile;
using native_test::ScriptPath;
using native_test::TempDir;
using native_test::WriteFile;

// The log's lines without their time stamps.
class MemoryLog : public InstallLog {
 public:
  std::vector<std::string> lines;

 protected:
  bool Append(const std::string& bytes, std::string*) override {
    // "YYYY-MM-DD HH:MM:SS " before the text, "\n" after it.
    lines.push_back(bytes.substr(20, bytes.size() - 21));
    return true;
  }
};

void Write(core::FileSystem& fs, const std::string& path) {
  std::string why;
  auto out = fs.CreateReplacing(path, &why);
  ASSERT_TRUE(out) << why;
  ASSERT_TRUE(out->Write("new", 3, &why) && out->Commit(0644, &why)) << why;
}

// Queued files are logged when their batch goes in place, not when they are queued; a file whose
// rename fails, and those dropped with it, are never logged as written.
TEST(LoggingFileSystem, QueuedFilesAreLoggedOnceInPlace) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the second file cannot be put in place" : "all go in place");
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    platform::posix::PosixFileSystem host;
    MemoryLog log;
    LoggingFileSystem fs(host, log);
    for (const char* name : {"a", "b", "c"}) Write(fs, ScriptPath(dir / name));
    EXPECT_TRUE(log.lines.empty()) << "logged while only queued: " << log.lines.front();
    std::string failed, why;
    ASSERT_TRUE(fs.CommitPending(false, &failed, &why)) << why;
    EXPECT_TRUE(log.lines.empty()) << "the batch is not full, nothing went in place";
    if (fails) {
      ASSERT_EQ(mkdir((dir / "b").c_str(), 0755), 0);
      WriteFile(dir / "b/inside", "x");
    }
    EXPECT_EQ(fs.CommitPending(true, &failed, &why), !fails);
    std::vector<std::string> want = {"file written: " + dir / "a" + " (3 bytes)"};
    if (!fails) {
      want.push_back("file written: " + dir / "b" + " (3 bytes)");
      want.push_back("file written: " + dir / "c" + " (3 bytes)");
    }
    EXPECT_EQ(log.lines, want);
    EXPECT_EQ(ReadFile(dir / "a"), "new");
  }
}

}  // namespace
}  // namespace app
