// What a program started by a start block sees of its own start: its argv[0] is its path as the
// script gives it (in the host's form), not the absolute path the installer runs it by.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/posix/processes.h"
#include "support/posix_temp_dir.h"

namespace {

// Started with this variable set, the test program itself is the started program: before any
// test runs it writes its argv[0] (from /proc/self/cmdline, as exec gave it) to the named file and
// ends.
constexpr const char* kRecordVariable = "INSTALL_TEST_RECORD_ARGV0";

const bool g_recorded_and_ended = [] {
  const char* record = std::getenv(kRecordVariable);
  if (record == nullptr) return false;
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string argv0;
  std::getline(cmdline, argv0, '\0');
  std::ofstream(record, std::ios::binary) << argv0;
  _exit(0);
}();

}  // namespace

namespace platform::posix {
namespace {

using native_test::ReadFile;
using native_test::ScopedEnv;
using native_test::TempDir;

// Changes the current folder for one scope.
class ScopedFolder {
 public:
  explicit ScopedFolder(const std::string& path) : old_(getcwd(nullptr, 0)) {
    ok_ = chdir(path.c_str()) == 0;
  }
  ~ScopedFolder() {
    if (old_ != nullptr && chdir(old_) != 0) std::abort();
    std::free(old_);
  }
  ScopedFolder(const ScopedFolder&) = delete;
  ScopedFolder& operator=(const ScopedFolder&) = delete;
  bool ok() const { return ok_; }

 private:
  char* old_;
  bool ok_ = false;
};

TEST(PosixStart, TheProgramSeesItsPathAsTheScriptGivesIt) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(mkdir((dir / "bin").c_str(), 0755), 0);
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = '\0';
  ASSERT_EQ(symlink(self, (dir / "bin/prog").c_str()), 0);
  const struct {
    std::string program, folder, argv0;
  } cases[] = {
      {"bin\\prog", "bin\\", "bin/prog"},
      {"bin\\\\prog", "", "bin/prog"},
      {"bin/prog", "bin", "bin/prog"},
      {"\\" + (dir / "bin\\prog").substr(1), "", dir / "bin/prog"},
  };
  const ScopedFolder in_dir(dir.path());
  ASSERT_TRUE(in_dir.ok());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    const std::string record = dir / "argv0";
    unlink(record.c_str());
    const ScopedEnv env(kRecordVariable, record.c_str());
    int code = -1;
    std::string why;
    EXPECT_TRUE(PosixProcesses().StartAndWait(c.program.c_str(), c.folder.c_str(), &code, &why))
        << why;
    EXPECT_EQ(ReadFile(record), c.argv0);
  }
  EXPECT_FALSE(g_recorded_and_ended);
}

}  // namespace
}  // namespace platform::posix
