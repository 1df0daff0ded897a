// The POSIX Processes port: a small shell script records its working folder, arguments and an
// environment variable after a short sleep, so the record exists only if the call waited.
#include "platform/posix/processes.h"

#include <gtest/gtest.h>

#include "posix_temp_dir.h"

namespace platform::posix {
namespace {

using native_test::ReadFile;
using native_test::ScopedCwd;
using native_test::ScopedEnv;
using native_test::ScriptPath;
using native_test::TempDir;
using native_test::WriteFile;

// Writes "pwd|argc|$0|$INSTALL_TEST_MARK" into $INSTALL_TEST_RECORD after sleeping.
const char* const kRecorder =
    "#!/bin/sh\n"
    "sleep 0.3\n"
    "printf '%s|%s|%s|%s' \"$(pwd -P)\" \"$#\" \"$0\" \"$INSTALL_TEST_MARK\" "
    "> \"$INSTALL_TEST_RECORD\"\n";

std::string Physical(const std::string& path) {
  char buffer[4096];
  return realpath(path.c_str(), buffer) != nullptr ? buffer : path;
}

struct Fixture {
  TempDir dir;
  std::string record = dir / "record";
  ScopedEnv record_env{"INSTALL_TEST_RECORD", record.c_str()};
  ScopedEnv mark_env{"INSTALL_TEST_MARK", "inherited"};
  Fixture() {
    mkdir((dir / "bin").c_str(), 0755);
    WriteFile(dir / "bin/tool.sh", kRecorder, 0755);
  }
};

TEST(PosixProcesses, RunsInTheFolderPartAndWaitsForTheEnd) {
  Fixture f;
  ASSERT_TRUE(f.dir.ok());
  const std::string program = ScriptPath(f.dir / "bin/tool.sh");
  const std::string folder = ScriptPath(f.dir / "bin/");
  EXPECT_TRUE(PosixProcesses().StartAndWait(program.c_str(), folder.c_str()));
  EXPECT_EQ(ReadFile(f.record),
            Physical(f.dir / "bin") + "|0|" + f.dir / "bin/tool.sh" + "|inherited");
}

TEST(PosixProcesses, ARelativeProgramIsTakenFromTheInstallersFolder) {
  Fixture f;
  ASSERT_TRUE(f.dir.ok());
  ScopedCwd cwd(f.dir.path());
  ASSERT_TRUE(cwd.ok());
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  EXPECT_TRUE(PosixProcesses().StartAndWait("bin\\tool.sh", "bin\\"));
  EXPECT_EQ(ReadFile(f.record),
            Physical(f.dir / "bin") + "|0|" + std::string(here) + "/bin/tool.sh|inherited");

  // No folder part: the installer's current folder.
  std::remove(f.record.c_str());
  ScopedCwd in_bin(f.dir / "bin");
  ASSERT_TRUE(in_bin.ok());
  EXPECT_TRUE(PosixProcesses().StartAndWait("tool.sh", ""));
  EXPECT_EQ(ReadFile(f.record),
            Physical(f.dir / "bin") + "|0|" + std::string(here) + "/bin/tool.sh|inherited");
}

TEST(PosixProcesses, WhatCannotBeStartedIsPassedOver) {
  Fixture f;
  ASSERT_TRUE(f.dir.ok());
  WriteFile(f.dir / "bin/plain.txt", "not a program", 0644);
  WriteFile(f.dir / "bin/noexec.sh", kRecorder, 0644);
  struct Case {
    const char* what;
    std::string program, folder;
  };
  const Case cases[] = {
      {"missing", f.dir / "bin/missing.exe", f.dir / "bin/"},
      {"not executable", f.dir / "bin/noexec.sh", f.dir / "bin/"},
      {"a folder", f.dir / "bin", f.dir.path() + "/"},
      {"folder missing", f.dir / "bin/tool.sh", f.dir / "gone/"},
      {"empty path", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Running as root, execute permission on noexec.sh is still required by exec, so this holds.
    EXPECT_FALSE(PosixProcesses().StartAndWait(c.program.c_str(), c.folder.c_str()));
    EXPECT_FALSE(native_test::Exists(f.record));
  }
}

}  // namespace
}  // namespace platform::posix
