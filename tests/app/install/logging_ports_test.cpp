// The install log over the real POSIX host: its file system decorator, over a file system that
// puts finished files in place a batch at a time (a file is logged as written only once it is in
// place); what the log's file may be (a regular file reached without another user's links); and
// its lines, which no logged name can break or forge.
#include "logging_ports.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

#include "platform/posix/file_system.h"
#include "support/posix_temp_dir.h"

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

// Control bytes of any logged field come out as "\xHH": a name holding a line feed and a forged
// line stays on its own line. Everything else, UTF-8 included, is kept as it is.
TEST(InstallLog, ControlBytesAreShownAsEscapes) {
  struct Case {
    const char* what;
    std::string text, logged;
  };
  const Case cases[] = {
      {"a line feed and a forged line", "a\n2099-01-01 00:00:00 finished: exit status 0",
       "a\\x0A2099-01-01 00:00:00 finished: exit status 0"},
      {"a terminal's escape sequence", "\x1B[2J\x1B]0;x\x07", "\\x1B[2J\\x1B]0;x\\x07"},
      {"the first and last controls, DEL, CR", std::string("\0\x1F\x7F\r", 4), "\\x00\\x1F\\x7F\\x0D"},
      {"a tab", "a\tb", "a\\x09b"},
      {"printable ASCII, a backslash, UTF-8", "~ \\x41 \xD0\x81\xE6\x97\xA5", "~ \\x41 \xD0\x81\xE6\x97\xA5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryLog log;
    log.Line("x: " + c.text);
    EXPECT_EQ(log.lines, std::vector<std::string>{"x: " + c.logged});
  }
  // Through the ports: a folder named with a line feed is one line.
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  platform::posix::PosixFileSystem host;
  MemoryLog log;
  LoggingFileSystem fs(host, log);
  std::string why;
  ASSERT_TRUE(fs.MakeFolders(ScriptPath(dir / "d\nfinished: exit status 0"), &why, nullptr)) << why;
  EXPECT_EQ(log.lines, std::vector<std::string>{"folder made: " + dir / "d\\x0Afinished: exit status 0"});
}

// The log's file: a regular file, made when missing and appended to, reached through the links of
// root and of the installing user on the way (a chain too); never a link at its own name, never a
// folder, a device or a FIFO (which must not keep the installer waiting for a reader), never
// reached through another user's link. Refused, nothing is written anywhere.
TEST(InstallLog, OpensOnlyARegularFileOnAWayWithoutForeignLinks) {
  const passwd* nobody = getpwnam("nobody");
  const bool as_root = geteuid() == 0 && nobody != nullptr;
  auto give_to_nobody = [nobody](const std::string& path) {
    return lchown(path.c_str(), nobody->pw_uid, nobody->pw_gid) == 0;
  };
  struct Case {
    const char* what;
    bool needs_root;
    // Makes what the case needs below dir and gives the log's path, or "" when it could not.
    std::function<std::string(const TempDir& dir)> setup;
    const char* why;  // "" when the log opens; else its reason (a leading "/": below dir)
  };
  const Case cases[] = {
      {"a new file", false, [](const TempDir& d) { return d / "new.log"; }, ""},
      {"an existing file", false,
       [](const TempDir& d) {
         WriteFile(d / "old.log", "before\n");
         return d / "old.log";
       },
       ""},
      {"my link to a folder on the way", false,
       [](const TempDir& d) {
         return symlink((d / "target").c_str(), (d / "way").c_str()) == 0 ? d / "way/new.log" : "";
       },
       ""},
      {"a relative path with ..", false,
       [](const TempDir&) { return std::string("target/../target/./new.log"); }, ""},
      {"a missing folder", false, [](const TempDir& d) { return d / "none/x.log"; },
       "No such file or directory"},
      {"a folder", false, [](const TempDir& d) { return d / "target"; }, "not a regular file"},
      {"a FIFO with no reader", false,
       [](const TempDir& d) { return mkfifo((d / "fifo").c_str(), 0666) == 0 ? d / "fifo" : ""; },
       "not a regular file"},
      {"a device", false, [](const TempDir&) { return std::string("/dev/null"); },
       "not a regular file"},
      {"my link at the name", false,
       [](const TempDir& d) {
         WriteFile(d / "target/kept.log", "");
         return symlink((d / "target/kept.log").c_str(), (d / "link.log").c_str()) == 0
                    ? d / "link.log"
                    : "";
       },
       "a symbolic link, not followed"},
      {"another user's link on the way", true,
       [&give_to_nobody](const TempDir& d) {
         return symlink((d / "target").c_str(), (d / "way").c_str()) == 0 &&
                        give_to_nobody(d / "way")
                    ? d / "way/new.log"
                    : "";
       },
       "/way: Permission denied"},
      {"my link to another user's link to a folder", true,
       [&give_to_nobody](const TempDir& d) {
         return symlink((d / "target").c_str(), (d / "theirs").c_str()) == 0 &&
                        give_to_nobody(d / "theirs") &&
                        symlink("theirs", (d / "mine").c_str()) == 0
                    ? d / "mine/new.log"
                    : "";
       },
       "/theirs: Permission denied"},
      {"another user's link at the name", true,
       [&give_to_nobody](const TempDir& d) {
         WriteFile(d / "target/kept.log", "");
         return symlink((d / "target/kept.log").c_str(), (d / "link.log").c_str()) == 0 &&
                        give_to_nobody(d / "link.log")
                    ? d / "link.log"
                    : "";
       },
       "a symbolic link, not followed"},
  };
  int not_run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && !as_root) {
      ++not_run;
      continue;
    }
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(mkdir((dir / "target").c_str(), 0755), 0);
    const std::string path = c.setup(dir);
    ASSERT_FALSE(path.empty());
    native_test::ScopedCwd cwd(dir.path());
    ASSERT_TRUE(cwd.ok());
    std::string why;
    // An open that waits for a FIFO's reader would wait for ever: SIGALRM ends the test program
    // then (a failure, within a bound).
    alarm(10);
    std::unique_ptr<InstallLog> log = InstallLog::Open(path, &why);
    alarm(0);
    const std::string want = c.why[0] == '/' ? dir.path() + c.why : c.why;
    if (want.empty()) {
      ASSERT_TRUE(log) << why;
      log->Line("one");
      EXPECT_TRUE(log->failure().empty()) << log->failure();
      const std::string text = ReadFile(path);
      EXPECT_EQ(text.substr(text.size() - 4), "one\n") << text;
      if (std::string(c.what) == "an existing file") {
        EXPECT_EQ(text.rfind("before\n", 0), 0u);
      }
    } else {
      EXPECT_FALSE(log);
      EXPECT_EQ(why, want);
      EXPECT_EQ(native_test::List(dir / "target"),
                native_test::Exists(dir / "target/kept.log") ? std::vector<std::string>{"kept.log"}
                                                             : std::vector<std::string>{});
      if (native_test::Exists(dir / "target/kept.log")) {
        EXPECT_EQ(ReadFile(dir / "target/kept.log"), "");
      }
    }
  }
  if (not_run > 0) {
    GTEST_SKIP() << not_run << " case(s) of another user's links need root and a user nobody";
  }
}

}  // namespace
}  // namespace app
