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

// A block's files are logged once the block is in place, after a line saying they are going in
// place (so that a log cut short by a kill never lacks a file that may be on disk); a block that
// cannot go in place logs none of its files, and says that it was undone.
TEST(LoggingFileSystem, ABlocksFilesAreLoggedOnceInPlace) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the second file cannot be put in place" : "all go in place");
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    platform::posix::PosixFileSystem host;
    MemoryLog log;
    LoggingFileSystem fs(host, log);
    std::string failed, why;
    ASSERT_TRUE(fs.BeginBlock(ScriptPath(dir.path()), &why)) << why;
    for (const char* name : {"a", "b", "c"}) Write(fs, ScriptPath(dir / name));
    EXPECT_TRUE(log.lines.empty()) << "logged while only queued: " << log.lines.front();
    if (fails) {
      ASSERT_EQ(mkdir((dir / "b").c_str(), 0755), 0);
      WriteFile(dir / "b/inside", "x");
    }
    EXPECT_EQ(fs.EndBlock(&failed, &why), !fails);
    std::vector<std::string> want = {"going in place: 3 files below " + dir.path()};
    if (fails) {
      want.push_back("undone: 3 files not installed, " + dir.path() + " as it was");
      EXPECT_EQ(failed, dir / "b");
    } else {
      for (const char* name : {"a", "b", "c"}) {
        want.push_back("file written: " + dir / name + " (3 bytes)");
      }
      want.push_back("in place: 3 files");
    }
    EXPECT_EQ(log.lines, want);
    EXPECT_EQ(native_test::Exists(dir / "a"), !fails);
  }
}

}  // namespace
}  // namespace app
