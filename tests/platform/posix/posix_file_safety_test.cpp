// The POSIX FileSystem port where the installer runs as root or is interrupted: links planted by
// other users on the way to a destination, files the user could not write in place, the end of
// the installer on SIGINT, SIGTERM and SIGHUP while a file is being written, and the file's data
// reaching the disk before its name does.
#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <linux/fs.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix/file_system.h"
#include "support/posix_temp_dir.h"
#include "support/recording_window.h"

namespace {

// fsync and rename of the whole test program pass through here: while a test sets g_calls, each
// call is recorded with the path it acted on, in order.
std::vector<std::string>* g_calls = nullptr;

std::string FdPath(int fd) {
  char buffer[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "?";
}

}  // namespace

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  if (g_calls != nullptr) g_calls->push_back("fsync " + FdPath(fd));
  return real(fd);
}

// syncfs also fails with EIO while g_syncfs_fails is set.
bool g_syncfs_fails = false;

extern "C" int syncfs(int fd) noexcept {
  using Syncfs = int (*)(int);
  static const Syncfs real = reinterpret_cast<Syncfs>(dlsym(RTLD_NEXT, "syncfs"));
  if (g_calls != nullptr) g_calls->push_back("syncfs " + FdPath(fd));
  if (g_syncfs_fails) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

extern "C" int renameat(int from_folder, const char* from, int to_folder, const char* to) noexcept {
  using Renameat = int (*)(int, const char*, int, const char*);
  static const Renameat real = reinterpret_cast<Renameat>(dlsym(RTLD_NEXT, "renameat"));
  if (g_calls != nullptr) {
    g_calls->push_back("rename " + FdPath(from_folder) + "/" + from + " " + FdPath(to_folder) +
                       "/" + to);
  }
  return real(from_folder, from, to_folder, to);
}

namespace platform::posix {
namespace {

using native_test::List;
using native_test::ReadFile;
using native_test::ScriptPath;
using native_test::TempDir;
using native_test::WriteFile;
using testing_support::CommitNow;

// Each file's data is flushed before it is renamed into place, and its folder after. A file put
// in place at once (the other services' files): fsync, rename, fsync of the folder. A block's
// files: nothing visible until the block ends, then one syncfs of the file system, the renames in
// queue order (the same destination twice: the later file wins, in the first one's place) and
// one syncfs again for the folders; where syncfs fails, an fsync of each file and each folder.
TEST(PosixFileSafety, DataIsFlushedBeforeTheRenameAndTheFolderAfter) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(mkdir((dir / "a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "b").c_str(), 0755), 0);
  WriteFile(dir / "a/f", "old");
  std::vector<std::string> calls;
  std::string why;
  const std::string temp_a = dir / "a/.install-";
  const std::string temp_b = dir / "b/.install-";

  auto out = CreateReplacingNative(dir / "a/f", &why);
  ASSERT_TRUE(out) << why;
  ASSERT_TRUE(out->Write("new", 3, &why)) << why;
  g_calls = &calls;
  const bool committed = out->Commit(0644, &why);
  g_calls = nullptr;
  ASSERT_TRUE(committed) << why;
  ASSERT_EQ(calls.size(), 3u) << testing::PrintToString(calls);
  EXPECT_EQ(calls[0].rfind("fsync " + temp_a, 0), 0u) << calls[0];
  EXPECT_EQ(calls[1].rfind("rename " + temp_a, 0), 0u) << calls[1];
  EXPECT_EQ(calls[1].substr(calls[1].size() - 2), "/f") << calls[1];
  EXPECT_EQ(calls[2], "fsync " + dir / "a");
  EXPECT_EQ(ReadFile(dir / "a/f"), "new");

  for (bool syncfs_fails : {false, true}) {
    SCOPED_TRACE(syncfs_fails ? "syncfs fails" : "syncfs");
    PosixFileSystem fs;
    ASSERT_TRUE(fs.BeginBlock(ScriptPath(dir.path()), &why)) << why;
    const struct {
      const char* path;
      const char* data;
    } files[] = {{"a/f", "first"}, {"b/g", "second"}, {"a/f", "third"}};
    for (const auto& f : files) {
      auto queued = fs.CreateReplacing(ScriptPath(dir / f.path), &why);
      ASSERT_TRUE(queued) << why;
      ASSERT_TRUE(queued->Write(f.data, std::strlen(f.data), &why)) << why;
      ASSERT_TRUE(queued->Commit(0644, &why)) << why;
    }
    EXPECT_EQ(ReadFile(dir / "a/f"), syncfs_fails ? "third" : "new") << "not before the block";
    EXPECT_FALSE(native_test::Exists(dir / "b/g"));
    EXPECT_EQ(List(dir / "a").size(), 2u) << "the later file's temporary beside its destination";
    calls.clear();
    g_syncfs_fails = syncfs_fails;
    g_calls = &calls;
    std::string failed;
    const bool put = fs.EndBlock(&failed, &why);
    g_calls = nullptr;
    g_syncfs_fails = false;
    ASSERT_TRUE(put) << failed << ": " << why;
    std::vector<std::string> expected;
    if (syncfs_fails) {  // tried once for the files' file system, then each file
      expected = {"syncfs " + dir / "a", "fsync " + temp_a, "fsync " + temp_b, "rename " + temp_a,
                  "rename " + temp_b, "syncfs " + dir / "a", "fsync " + dir / "a",
                  "syncfs " + dir / "b", "fsync " + dir / "b"};
    } else {
      expected = {"syncfs " + dir / "a", "rename " + temp_a, "rename " + temp_b,
                  "syncfs " + dir / "a"};
    }
    ASSERT_EQ(calls.size(), expected.size()) << testing::PrintToString(calls);
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].rfind(expected[i], 0), 0u) << calls[i] << " is not " << expected[i];
    }
    const std::string& first_rename = calls[syncfs_fails ? 3 : 1];
    EXPECT_EQ(first_rename.substr(first_rename.size() - 2), "/f");
    EXPECT_EQ(ReadFile(dir / "a/f"), "third");
    EXPECT_EQ(ReadFile(dir / "b/g"), "second");
    EXPECT_EQ(List(dir / "a"), std::vector<std::string>{"f"});
    EXPECT_EQ(List(dir / "b"), std::vector<std::string>{"g"});
    EXPECT_EQ(List(dir.path()), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(unlink((dir / "b/g").c_str()), 0);
    WriteFile(dir / "a/f", "third");
  }
}

// Links on the way to a destination: followed when root or the installing user owns them,
// refused with the link's name when anyone else does. A link at the destination's own name is
// replaced, never followed, whoever owns it.
TEST(PosixFileSafety, LinksOnTheWayOfAnotherOwnerAreRefused) {
  const passwd* nobody = getpwnam("nobody");
  const bool can_give_away = geteuid() == 0 && nobody != nullptr;
  struct Case {
    const char* what;
    std::function<bool(PosixFileSystem&, const std::string& tree, std::string* why)> act;
    const char* written;  // below the link's target when followed
  };
  const Case cases[] = {
      {"folders made below a folder link",
       [](PosixFileSystem& fs, const std::string& tree, std::string* why) {
         return fs.MakeFolders(ScriptPath(tree) + "\\link\\a\\b\\", why);
       },
       "a/b"},
      {"a file below a folder link",
       [](PosixFileSystem& fs, const std::string& tree, std::string* why) {
         auto out = fs.CreateReplacing(ScriptPath(tree) + "\\link\\f", why);
         return out && CommitNow(fs, *out, 0644, why);
       },
       "f"},
  };
  bool not_run = false;
  for (bool nobody_owns : {false, true}) {
    if (nobody_owns && !can_give_away) {
      not_run = true;
      continue;
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (nobody_owns ? ", owned by nobody" : ", owned by me"));
      TempDir dir;
      ASSERT_TRUE(dir.ok());
      ASSERT_EQ(mkdir((dir / "target").c_str(), 0777), 0);
      ASSERT_EQ(mkdir((dir / "tree").c_str(), 0777), 0);
      ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "tree/link").c_str()), 0);
      if (nobody_owns) {
        ASSERT_EQ(lchown((dir / "tree/link").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
      }
      PosixFileSystem fs;
      std::string why;
      const bool done = c.act(fs, dir / "tree", &why);
      if (nobody_owns) {
        EXPECT_FALSE(done);
        EXPECT_EQ(why, dir / "tree/link" + ": Permission denied");
        EXPECT_TRUE(List(dir / "target").empty());
        EXPECT_EQ(List(dir / "tree"), std::vector<std::string>{"link"});
      } else {
        EXPECT_TRUE(done) << why;
        EXPECT_TRUE(native_test::Exists(dir / "target/" + c.written));
      }
    }
  }

  // The destination's own name: the link is replaced by the file and its target stays as it was.
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WriteFile(dir / "target", "not to be touched");
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "f").c_str()), 0);
  if (can_give_away) {
    ASSERT_EQ(lchown((dir / "f").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  }
  PosixFileSystem fs;
  std::string why;
  auto out = fs.CreateReplacing(ScriptPath(dir / "f"), &why);
  ASSERT_TRUE(out) << why;
  ASSERT_TRUE(out->Write("new", 3, &why) && CommitNow(fs, *out, 0644, &why)) << why;
  struct stat st;
  ASSERT_EQ(lstat((dir / "f").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadFile(dir / "target"), "not to be touched");
  if (not_run) GTEST_SKIP() << "the links owned by nobody need root and a user nobody";
}

// Root's own link whose target runs through another user's link: the chain is judged link by
// link, so the other user's link is refused though the path as written holds only root's. And a
// folder swapped for another user's link after its file was queued: nothing lands through it.
TEST(PosixFileSafety, LinkChainsAndLateSwapsAreRefused) {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr) {
    GTEST_SKIP() << "needs root and a user nobody";
  }
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(mkdir((dir / "target").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((dir / "tree").c_str(), 0777), 0);
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "theirs").c_str()), 0);
  ASSERT_EQ(lchown((dir / "theirs").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(symlink((dir / "theirs").c_str(), (dir / "tree/mine").c_str()), 0);  // root's
  {
    PosixFileSystem fs;
    std::string why;
    EXPECT_FALSE(fs.MakeFolders(ScriptPath(dir / "tree/mine/sub"), &why));
    EXPECT_EQ(why, dir / "theirs" + ": Permission denied");
    auto out = fs.CreateReplacing(ScriptPath(dir / "tree/mine/f"), &why);
    EXPECT_FALSE(out);
    EXPECT_EQ(why, dir / "theirs" + ": Permission denied");
    EXPECT_TRUE(List(dir / "target").empty());
  }
  // Swapped after the file was queued: the block walks its folders again before the renames.
  ASSERT_EQ(mkdir((dir / "tree/app").c_str(), 0777), 0);
  PosixFileSystem fs;
  std::string why;
  std::string failed;
  ASSERT_TRUE(fs.BeginBlock(ScriptPath(dir / "tree"), &why)) << why;
  auto out = fs.CreateReplacing(ScriptPath(dir / "tree/app/f"), &why);
  ASSERT_TRUE(out) << why;
  ASSERT_TRUE(out->Write("new", 3, &why) && out->Commit(0644, &why)) << why;
  ASSERT_EQ(rename((dir / "tree/app").c_str(), (dir / "tree/old").c_str()), 0);
  ASSERT_EQ(symlink((dir / "target").c_str(), (dir / "tree/app").c_str()), 0);
  ASSERT_EQ(lchown((dir / "tree/app").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  EXPECT_FALSE(fs.EndBlock(&failed, &why));
  EXPECT_EQ(why, dir / "tree/app" + ": Permission denied");
  EXPECT_TRUE(List(dir / "target").empty());
}

// Root installs into PUB/app while the owner of PUB keeps swapping app with his link to a folder
// only root may write (rename-exchange, as fast as he can): whatever the installs give, nothing
// lands in that folder, neither a file nor a temporary. The race runs for two seconds.
TEST(PosixFileSafety, AFolderSwappedForALinkWhileInstallingRedirectsNothing) {
  const passwd* nobody = getpwnam("nobody");
  if (geteuid() != 0 || nobody == nullptr) {
    GTEST_SKIP() << "needs root and a user nobody";
  }
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);  // the other user reaches pub
  const std::string pub = dir / "pub";
  const std::string secret = dir / "secret";
  ASSERT_EQ(mkdir(secret.c_str(), 0700), 0);
  ASSERT_EQ(mkdir(pub.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((pub + "/app").c_str(), 0755), 0);
  ASSERT_EQ(symlink(secret.c_str(), (pub + "/swap").c_str()), 0);
  ASSERT_EQ(lchown((pub + "/swap").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(chown(pub.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(chown((pub + "/app").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  const pid_t racer = fork();
  ASSERT_GE(racer, 0);
  if (racer == 0) {
    if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(9);
    const std::string a = pub + "/app";
    const std::string b = pub + "/swap";
    for (;;) {
      syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    }
  }
  int installs = 0;
  int refused = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until) {
    PosixFileSystem fs;
    std::string why;
    std::string failed;
    bool ok = fs.BeginBlock(ScriptPath(pub + "/app"), &why);
    for (int i = 0; ok && i < 20; ++i) {
      auto out = fs.CreateReplacing(ScriptPath(pub + "/app/f" + std::to_string(i)), &why);
      ok = out && out->Write("x", 1, &why) && out->Commit(0644, &why);
    }
    ok = ok && fs.EndBlock(&failed, &why);
    fs.AbortBlock();
    ++installs;
    refused += ok ? 0 : 1;
  }
  int status = 0;
  kill(racer, SIGKILL);
  waitpid(racer, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the racer did not run: " << status;
  EXPECT_EQ(List(secret), std::vector<std::string>{}) << installs << " installs, " << refused
                                                       << " refused";
  EXPECT_GT(installs, 0);
}

// A file the installing user could not write in place is not replaced, though the folder would
// let a rename do it: not when it is so at the start (nothing is written), nor when it becomes so
// while the new file is written (Commit refuses). The message's reason is "Permission denied";
// the old file stays and no temporary is left. Root may write anything, and replaces it.
// Run as root, the user who may not is nobody, in a child with that effective user.
TEST(PosixFileSafety, AFileTheUserCouldNotWriteIsNotReplaced) {
  const passwd* nobody = getpwnam("nobody");
  const bool as_root = geteuid() == 0;
  if (as_root && nobody == nullptr) {
    GTEST_SKIP() << "no user nobody to be";
  }
  struct Case {
    const char* what;
    bool marked_before;  // else marked read-only between CreateReplacing and Commit
    bool other_owner;    // a file of root's, rw-r--r--: writable by its owner only
  };
  const Case cases[] = {
      {"read-only at the start", true, false},
      {"marked read-only while written", false, false},
      {"another user's file", true, true},
  };
  bool not_run = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.other_owner && !as_root) {  // needs a file of another user
      not_run = true;
      continue;
    }
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // anyone may rename in it
    const std::string f = dir / "f";
    WriteFile(f, "old", c.other_owner || !c.marked_before ? 0644 : 0444);
    if (as_root && !c.other_owner) {
      ASSERT_EQ(chown(f.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    // 0: refused with the reason as said; other codes: where it went wrong.
    auto attempt = [&c, &f]() -> int {
      PosixFileSystem fs(022);
      std::string why;
      auto out = fs.CreateReplacing(ScriptPath(f), &why);
      if (c.marked_before) return !out && why == "Permission denied" ? 0 : 1;
      if (!out || !out->Write("new", 3, &why)) return 2;
      if (chmod(f.c_str(), 0444) != 0) return 3;
      return !CommitNow(fs, *out, 0644, &why) && why == "Permission denied" ? 0 : 4;
    };
    if (as_root) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        if (setegid(nobody->pw_gid) != 0 || seteuid(nobody->pw_uid) != 0) _exit(9);
        _exit(attempt());
      }
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
      EXPECT_EQ(attempt(), 0);
    }
    EXPECT_EQ(ReadFile(f), "old");
    EXPECT_EQ(List(dir.path()), std::vector<std::string>{"f"});
  }
  if (not_run) GTEST_SKIP() << "another user's file needs root";
}

// Root writes any file, and so replaces a read-only one.
TEST(PosixFileSafety, RootReplacesAReadOnlyFile) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root";
  }
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WriteFile(dir / "f", "old", 0444);
  PosixFileSystem fs(022);
  std::string why;
  auto out = fs.CreateReplacing(ScriptPath(dir / "f"), &why);
  ASSERT_TRUE(out) << why;
  ASSERT_TRUE(out->Write("new", 3, &why) && CommitNow(fs, *out, 0644, &why)) << why;
  EXPECT_EQ(ReadFile(dir / "f"), "new");
}

// Interrupted while it writes a file, with others queued for the block, the installer removes
// every temporary, the block's journal and the folders it made, and ends by the same signal; the
// old destinations stay, and nothing queued is in place. A signal ignored when the handlers are
// set stays ignored (nohup). Each case runs in a child, whose handlers do not reach the test
// program.
TEST(PosixFileSafety, AnEndingSignalRemovesTheTemporaries) {
  struct Case {
    int signal_number;
    bool ignored_before;
  };
  const Case cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGHUP, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "signal " << c.signal_number << (c.ignored_before ? ", ignored before" : ""));
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    WriteFile(dir / "f", "old");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // As the case says, whatever the test program inherited (nohup ignores SIGHUP).
      signal(c.signal_number, c.ignored_before ? SIG_IGN : SIG_DFL);
      RemoveTemporaryOnSignals();
      int code = 0;
      {
        PosixFileSystem fs;
        std::string why;
        if (!fs.BeginBlock(dir.path(), &why) || !fs.MakeFolders(dir / "new/deeper", &why)) {
          _exit(8);
        }
        for (const char* name : {"f", "new/deeper/g"}) {  // queued, not yet in place
          auto queued = fs.CreateReplacing(dir / name, &why);
          if (!queued || !queued->Write("new", 3, &why) || !queued->Commit(0644, &why)) _exit(9);
        }
        auto out = fs.CreateReplacing(dir / "h", &why);
        if (!out || !out->Write("half", 4, &why)) _exit(10);
        // f, new, the journal and two temporaries
        if (List(dir.path()).size() != 5) _exit(11);
        kill(getpid(), c.signal_number);
        // Still running: the signal was ignored. The temporaries must still be there.
        code = List(dir.path()).size() == 5 ? 0 : 12;
      }  // _exit runs no destructors: the temporaries are discarded here
      _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (c.ignored_before) {
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << status;
      EXPECT_EQ(WTERMSIG(status), c.signal_number);
    }
    EXPECT_EQ(List(dir.path()), std::vector<std::string>{"f"});
    EXPECT_EQ(ReadFile(dir / "f"), "old");
  }
}

}  // namespace
}  // namespace platform::posix
