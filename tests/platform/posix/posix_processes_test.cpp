// The POSIX Processes port: a small shell script records its working folder, arguments and an
// environment variable (once after a short sleep, so the record exists only if the call waited),
// and the signals it starts with ignored.
#include "platform/posix/processes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <string>

#include "support/posix_temp_dir.h"

namespace platform::posix {
namespace {

using native_test::ReadFile;
using native_test::ScopedCwd;
using native_test::ScopedEnv;
using native_test::ScriptPath;
using native_test::TempDir;
using native_test::WriteFile;

// Writes "pwd|argc|$0|$INSTALL_TEST_MARK" into $INSTALL_TEST_RECORD, after a sleep when
// $INSTALL_TEST_SLOW is set (the one test that proves the wait; the others rely on it).
const char* const kRecorder =
    "#!/bin/sh\n"
    "[ -n \"$INSTALL_TEST_SLOW\" ] && sleep 0.3\n"
    "printf '%s|%s|%s|%s' \"$(pwd -P)\" \"$#\" \"$0\" \"$INSTALL_TEST_MARK\" "
    "> \"$INSTALL_TEST_RECORD\"\n";

// Writes the SigIgn line of its own /proc status (the mask of ignored signals, in hex: bit N - 1
// for signal N) into $INSTALL_TEST_RECORD.
const char* const kSignalRecorder =
    "#!/bin/sh\n"
    "sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status > \"$INSTALL_TEST_RECORD\"\n";

// Sets a signal's disposition for one scope.
class ScopedSignal {
 public:
  ScopedSignal(int signal_number, void (*handler)(int))
      : signal_(signal_number), old_(std::signal(signal_number, handler)) {}
  ~ScopedSignal() { std::signal(signal_, old_); }
  ScopedSignal(const ScopedSignal&) = delete;
  ScopedSignal& operator=(const ScopedSignal&) = delete;

 private:
  int signal_;
  void (*old_)(int);
};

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

// Starts and waits; the exit status, or -1000 when nothing ran (why then says the reason).
int StartProgram(const std::string& program, const std::string& folder, std::string* why = nullptr) {
  int code = -1000;
  std::string reason;
  if (!PosixProcesses().StartAndWait(program.c_str(), folder.c_str(), &code, &reason)) {
    code = -1000;
  }
  if (why != nullptr) *why = reason;
  return code;
}

TEST(PosixProcesses, RunsInTheFolderPartAndWaitsForTheEnd) {
  Fixture f;
  ASSERT_TRUE(f.dir.ok());
  ScopedEnv slow("INSTALL_TEST_SLOW", "1");
  const std::string program = ScriptPath(f.dir / "bin/tool.sh");
  const std::string folder = ScriptPath(f.dir / "bin/");
  EXPECT_EQ(StartProgram(program, folder), 0);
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
  EXPECT_EQ(StartProgram("bin\\tool.sh", "bin\\"), 0);
  EXPECT_EQ(ReadFile(f.record),
            Physical(f.dir / "bin") + "|0|" + std::string(here) + "/bin/tool.sh|inherited");

  // No folder part: the installer's current folder.
  std::remove(f.record.c_str());
  ScopedCwd in_bin(f.dir / "bin");
  ASSERT_TRUE(in_bin.ok());
  EXPECT_EQ(StartProgram("tool.sh", ""), 0);
  EXPECT_EQ(ReadFile(f.record),
            Physical(f.dir / "bin") + "|0|" + std::string(here) + "/bin/tool.sh|inherited");
}

// The installer ignores SIGPIPE and SIGXFSZ so that a failed write is an error it reports; the
// program it starts must get their default actions back (a pipeline in it that loses its reader
// would otherwise run on). A signal ignored for no such reason stays ignored, as exec leaves it:
// that also shows the mask is read right.
TEST(PosixProcesses, TheStartedProgramGetsTheDefaultSignalsBack) {
  Fixture f;
  ASSERT_TRUE(f.dir.ok());
  WriteFile(f.dir / "bin/signals.sh", kSignalRecorder, 0755);
  const ScopedSignal pipe(SIGPIPE, SIG_IGN), file_size(SIGXFSZ, SIG_IGN), usr1(SIGUSR1, SIG_IGN);
  const std::string program = ScriptPath(f.dir / "bin/signals.sh");
  ASSERT_EQ(StartProgram(program, ""), 0);
  const std::string record = ReadFile(f.record);
  ASSERT_FALSE(record.empty());
  const std::uint64_t ignored = std::stoull(record, nullptr, 16);
  auto is_ignored = [&](int signal_number) { return (ignored >> (signal_number - 1) & 1) != 0; };
  EXPECT_FALSE(is_ignored(SIGPIPE)) << "SigIgn " << record;
  EXPECT_FALSE(is_ignored(SIGXFSZ)) << "SigIgn " << record;
  EXPECT_TRUE(is_ignored(SIGUSR1)) << "SigIgn " << record;
}

TEST(PosixProcesses, WhatCannotBeStartedIsPassedOver) {
  Fixture f;
  ASSERT_TRUE(f.dir.ok());
  WriteFile(f.dir / "bin/plain.txt", "not a program", 0644);
  WriteFile(f.dir / "bin/noexec.sh", kRecorder, 0644);
  struct Case {
    const char* what;
    std::string program, folder;
    const char* why;  // the host's reason
  };
  const Case cases[] = {
      {"missing", f.dir / "bin/missing.exe", f.dir / "bin/", "No such file or directory"},
      {"not executable", f.dir / "bin/noexec.sh", f.dir / "bin/", "Permission denied"},
      {"a folder", f.dir / "bin", f.dir.path() + "/", "Permission denied"},
      {"folder missing", f.dir / "bin/tool.sh", f.dir / "gone/", "No such file or directory"},
      {"empty path", "", "", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Running as root, execute permission on noexec.sh is still required by exec, so this holds.
    std::string why;
    EXPECT_EQ(StartProgram(c.program, c.folder, &why), -1000);
    EXPECT_EQ(why, c.why);
    EXPECT_FALSE(native_test::Exists(f.record));
  }
}

// The program's exit status comes back as a shell gives it, an end by a signal as 128 + its number.
TEST(PosixProcesses, TheExitStatusComesBack) {
  Fixture f;
  ASSERT_TRUE(f.dir.ok());
  struct Case {
    const char* script;
    int code;
  };
  const Case cases[] = {
      {"#!/bin/sh\nexit 0\n", 0},
      {"#!/bin/sh\nexit 3\n", 3},
      {"#!/bin/sh\nexit 255\n", 255},
      {"#!/bin/sh\nkill -TERM $$\n", 128 + SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    WriteFile(f.dir / "bin/end.sh", c.script, 0755);
    EXPECT_EQ(StartProgram(ScriptPath(f.dir / "bin/end.sh"), ""), c.code);
  }
}

}  // namespace
}  // namespace platform::posix
