// The POSIX FileSystem port on real files in temporary folders: folder trees, reading, and
// replacing files atomically (the old file survives every failure, no temporary is left behind).
#include "platform/posix/file_system.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <optional>

#include "support/posix_temp_dir.h"
#include "support/recording_window.h"

namespace platform::posix {
namespace {

using native_test::Exists;
using native_test::List;
using native_test::ModeOf;
using native_test::ReadFile;
using native_test::ScriptPath;
using native_test::TempDir;
using native_test::WriteFile;
using testing_support::CommitNow;

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(PosixFileSystem, MakeFoldersCreatesEveryMissingFolder) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  PosixFileSystem fs;
  std::string why;
  // Doubled separators count as one; a trailing one is ignored; both separators are taken.
  EXPECT_TRUE(fs.MakeFolders(ScriptPath(dir.path()) + "\\q\\\\exe\\dat\\", &why)) << why;
  EXPECT_TRUE(IsFolder(dir / "q/exe/dat"));
  EXPECT_TRUE(fs.MakeFolders(dir.path() + "/q/exe/dat", &why)) << "existing folders are fine";
  EXPECT_TRUE(fs.MakeFolders(ScriptPath(dir.path()) + "\\a/b\\c", &why)) << why;
  EXPECT_TRUE(IsFolder(dir / "a/b/c"));
  EXPECT_TRUE(fs.MakeFolders("\\", &why)) << "the root exists";
}

TEST(PosixFileSystem, MakeFoldersFailsWithTheReason) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WriteFile(dir / "file", "x");
  PosixFileSystem fs;
  std::string why;
  EXPECT_FALSE(fs.MakeFolders(dir / "file", &why));
  EXPECT_EQ(why, "Not a directory");
  why.clear();
  EXPECT_FALSE(fs.MakeFolders(dir / "file/sub/deeper", &why));
  EXPECT_EQ(why, "Not a directory");
  EXPECT_FALSE(fs.MakeFolders("", &why));
  EXPECT_FALSE(why.empty());
}

TEST(PosixFileSystem, FileExistsCountsFilesNotFolders) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WriteFile(dir / "f", "x");
  ASSERT_EQ(mkdir((dir / "d").c_str(), 0755), 0);
  PosixFileSystem fs;
  EXPECT_TRUE(fs.FileExists(ScriptPath(dir / "f")));
  EXPECT_FALSE(fs.FileExists(ScriptPath(dir / "d")));
  EXPECT_FALSE(fs.FileExists(ScriptPath(dir / "missing")));
  EXPECT_FALSE(fs.FileExists(""));
}

TEST(PosixFileSystem, OpenReadGivesSizeModeAndBytes) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WriteFile(dir / "tool", "hello", 0751);
  PosixFileSystem fs;
  std::string why;
  auto in = fs.OpenRead(ScriptPath(dir / "tool"), &why);
  ASSERT_TRUE(in) << why;
  EXPECT_EQ(in->Size(), 5);
  EXPECT_EQ(in->Mode(), 0751u);
  char buffer[16];
  EXPECT_EQ(in->Read(buffer, sizeof buffer, &why), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  EXPECT_EQ(in->Read(buffer, sizeof buffer, &why), 0);

  EXPECT_FALSE(fs.OpenRead(dir / "missing", &why));
  EXPECT_EQ(why, "No such file or directory");
  EXPECT_FALSE(fs.OpenRead(dir.path(), &why));
  EXPECT_EQ(why, "Is a directory");
}

// Installed files get rwxr-xr-x when the stored or source mode is executable by its owner, else
// rw-r--r--, less the installer's umask: never writable by others whatever the package stored.
TEST(PosixFileSystem, CommitPutsTheFileInPlaceWithItsMode) {
  struct Case {
    std::uint32_t mode;
    std::uint32_t umask;
    mode_t expected;
  };
  const Case cases[] = {
      {0, 022, 0644},     {0644, 022, 0644},  {0755, 022, 0755},  {0600, 022, 0644},
      {0700, 022, 0755},  {0666, 022, 0644},  {0777, 022, 0755},  {0655, 022, 0644},
      {04755, 022, 0755}, {01777, 022, 0755}, {0777, 002, 0755},  {0, 077, 0600},
      {0666, 077, 0600},  {0777, 077, 0700},  {0744, 077, 0700},  {0777, 0, 0755},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << "mode " << c.mode << " umask " << c.umask);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    WriteFile(dir / "f", "old contents, longer than the new");
    PosixFileSystem fs(c.umask);
    std::string why;
    auto out = fs.CreateReplacing(ScriptPath(dir / "f"), &why);
    ASSERT_TRUE(out) << why;
    ASSERT_TRUE(out->Write("new", 3, &why)) << why;
    EXPECT_EQ(ReadFile(dir / "f"), "old contents, longer than the new") << "not before Commit";
    ASSERT_TRUE(CommitNow(fs, *out, c.mode, &why)) << why;
    EXPECT_EQ(ReadFile(dir / "f"), "new");
    EXPECT_EQ(ModeOf(dir / "f"), c.expected);
    out.reset();
    EXPECT_EQ(List(dir.path()), std::vector<std::string>{"f"});
  }
}

TEST(PosixFileSystem, AnUncommittedFileLeavesTheOldOneAndNoTemporary) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WriteFile(dir / "f", "old");
  PosixFileSystem fs;
  std::string why;
  {
    auto out = fs.CreateReplacing(dir / "f", &why);
    ASSERT_TRUE(out);
    ASSERT_TRUE(out->Write("half-written", 12, &why));
    EXPECT_EQ(List(dir.path()).size(), 2u) << "the temporary lies beside the destination";
  }
  EXPECT_EQ(ReadFile(dir / "f"), "old");
  EXPECT_EQ(List(dir.path()), std::vector<std::string>{"f"});
}

// A name that no file could take is refused before anything is written: a folder's, or one too
// long for the host. (A queued file's rename should not be the first to fail: the folders made
// for it were kept when it was queued.)
TEST(PosixFileSystem, ANameNoFileCanTakeIsRefusedAtTheStart) {
  const struct {
    std::string name;
    const char* reason;
  } cases[] = {
      {"taken", "Is a directory"},
      {std::string(300, 'n'), "File name too long"},  // over NAME_MAX (255)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(mkdir((dir / "taken").c_str(), 0755), 0);
    WriteFile(dir / "taken/inside", "x");
    PosixFileSystem fs;
    std::string why;
    EXPECT_FALSE(fs.CreateReplacing(dir / c.name, &why));
    EXPECT_EQ(why, c.reason);
    EXPECT_EQ(List(dir.path()), std::vector<std::string>{"taken"});
    EXPECT_EQ(ReadFile(dir / "taken/inside"), "x");
  }
}

// Writes each name's contents inside the open block of fs.
void WriteAll(PosixFileSystem& fs, const std::vector<std::pair<std::string, std::string>>& files) {
  std::string why;
  for (const auto& [path, data] : files) {
    auto out = fs.CreateReplacing(ScriptPath(path), &why);
    ASSERT_TRUE(out) << path << ": " << why;
    ASSERT_TRUE(out->Write(data.data(), data.size(), &why) && out->Commit(0644, &why)) << why;
  }
}

// A block whose file cannot be put in place (here a folder took its name after it was written)
// puts every destination back: the files renamed before it get their old contents again, a new
// file and the folder made for it go, and no temporary, backup or journal is left. The failure
// names its destination.
TEST(PosixFileSystem, AFailureInABlockPutsEveryFileBack) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  for (const char* name : {"a", "b", "c"}) WriteFile(dir / name, "old");
  PosixFileSystem fs;
  std::string why;
  std::string failed;
  ASSERT_TRUE(fs.BeginBlock(ScriptPath(dir.path()), &why)) << why;
  ASSERT_TRUE(fs.MakeFolders(ScriptPath(dir / "new"), &why)) << why;
  WriteAll(fs, {{dir / "a", "new"}, {dir / "new/d", "new"}, {dir / "b", "new"}, {dir / "c", "new"}});
  ASSERT_EQ(unlink((dir / "b").c_str()), 0);
  ASSERT_EQ(mkdir((dir / "b").c_str(), 0755), 0);
  WriteFile(dir / "b/inside", "x");
  EXPECT_FALSE(fs.EndBlock(&failed, &why));
  EXPECT_EQ(failed, dir / "b");
  EXPECT_EQ(why, "Is a directory");
  EXPECT_EQ(ReadFile(dir / "a"), "old");
  EXPECT_EQ(ReadFile(dir / "c"), "old");
  EXPECT_EQ(List(dir.path()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(List(dir / "b"), (std::vector<std::string>{"inside"}));
}

// Inside a block a file queued for a name is read as written, however the path spells its folder
// (a run of separators, "..", a link to the folder); other names read what is on disk.
TEST(PosixFileSystem, AQueuedFileIsReadAsWrittenHoweverItsPathIsSpelled) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  ASSERT_EQ(symlink((dir / "sub").c_str(), (dir / "link").c_str()), 0);
  WriteFile(dir / "sub/a", "old");
  WriteFile(dir / "sub/b", "other");
  PosixFileSystem fs;
  std::string why;
  std::string failed;
  ASSERT_TRUE(fs.BeginBlock(ScriptPath(dir.path()), &why)) << why;
  WriteAll(fs, {{dir / "sub/a", "new"}});
  const struct {
    std::string path;
    const char* reads;  // nullptr: cannot be opened
  } cases[] = {
      {ScriptPath(dir / "sub/a"), "new"},
      {ScriptPath(dir.path() + "//sub\\\\a"), "new"},
      {ScriptPath(dir / "sub/../sub/a"), "new"},
      {ScriptPath(dir / "link/a"), "new"},
      {ScriptPath(dir / "sub/b"), "other"},
      {ScriptPath(dir / "a"), nullptr},
      {ScriptPath(dir / "missing/a"), nullptr},
  };
  const auto read = [&fs](const std::string& path) -> std::optional<std::string> {
    std::string why;
    auto in = fs.OpenRead(path, &why);
    if (!in) return std::nullopt;
    std::string data(64, '\0');
    data.resize(static_cast<std::size_t>(in->Read(data.data(), data.size(), &why)));
    return data;
  };
  for (const auto& c : cases) {
    EXPECT_EQ(read(c.path), c.reads ? std::optional<std::string>(c.reads) : std::nullopt) << c.path;
  }
  ASSERT_TRUE(fs.EndBlock(&failed, &why)) << why;
  EXPECT_EQ(ReadFile(dir / "sub/a"), "new");
  EXPECT_EQ(List(dir / "sub"), (std::vector<std::string>{"a", "b"}));
}

// A block holds its folders open only a few at a time: one file in each of 600 folders goes in
// place under an open-file limit far below that, with a small cache and with the default one.
TEST(PosixFileSystem, ABlockOfManyFoldersFitsALowDescriptorLimit) {
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  for (const std::size_t open_folders : {std::size_t{4}, std::size_t{64}}) {
    SCOPED_TRACE(open_folders);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    PosixFileSystem fs(022, open_folders);
    struct rlimit low = old;
    low.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::string why;
    std::string failed;
    bool ok = fs.BeginBlock(ScriptPath(dir.path()), &why);
    for (int i = 0; ok && i < 600; ++i) {
      const std::string folder = dir / ("f" + std::to_string(i));
      ok = fs.MakeFolders(ScriptPath(folder), &why);
      auto out = ok ? fs.CreateReplacing(ScriptPath(folder + "/x"), &why) : nullptr;
      ok = out && out->Write("x", 1, &why) && out->Commit(0644, &why);
    }
    ok = ok && fs.EndBlock(&failed, &why);
    setrlimit(RLIMIT_NOFILE, &old);
    ASSERT_TRUE(ok) << failed << ": " << why;
    EXPECT_EQ(List(dir.path()).size(), 600u);
    EXPECT_EQ(ReadFile(dir / "f599/x"), "x");
  }
}

// A folder that is not the one the block's files were written into when the block goes in
// place (renamed away, another put at its name) stops the block: nothing lands in the new one,
// nothing goes in place elsewhere. (The temporary stays in the folder that was moved away: the
// block no longer knows where that is; its name says what it is.)
TEST(PosixFileSystem, AFolderReplacedDuringTheBlockStopsIt) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(mkdir((dir / "app").c_str(), 0755), 0);
  PosixFileSystem fs;
  std::string why;
  std::string failed;
  ASSERT_TRUE(fs.BeginBlock(ScriptPath(dir.path()), &why)) << why;
  WriteAll(fs, {{dir / "a", "new"}, {dir / "app/b", "new"}});
  ASSERT_EQ(rename((dir / "app").c_str(), (dir / "moved").c_str()), 0);
  ASSERT_EQ(mkdir((dir / "app").c_str(), 0755), 0);
  EXPECT_FALSE(fs.EndBlock(&failed, &why));
  EXPECT_EQ(why, dir / "app" + ": Permission denied");
  EXPECT_EQ(List(dir / "app"), std::vector<std::string>{});
  for (const std::string& name : List(dir / "moved")) EXPECT_EQ(name.rfind(".install-", 0), 0u);
  EXPECT_EQ(List(dir.path()), (std::vector<std::string>{"app", "moved"}));
}

TEST(PosixFileSystem, CreateReplacingFailsWhereNoFileCanBeMade) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WriteFile(dir / "file", "x");
  PosixFileSystem fs;
  std::string why;
  // Below a regular file: refused even for root, whom permission bits do not stop.
  EXPECT_FALSE(fs.CreateReplacing(dir / "file/f", &why));
  EXPECT_EQ(why, "Not a directory");
  EXPECT_FALSE(fs.CreateReplacing(dir / "missing/f", &why));
  EXPECT_EQ(why, "No such file or directory");
  EXPECT_EQ(List(dir.path()), std::vector<std::string>{"file"});
}

// A file size limit makes write() fail with EFBIG once SIGXFSZ is ignored, as on a full disk.
// Run in a child so the limit does not reach the test program.
TEST(PosixFileSystem, AFileSizeLimitFailsTheWriteAndKeepsTheOldFile) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WriteFile(dir / "f", "old");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(10);
    PosixFileSystem fs;
    std::string why;
    auto out = fs.CreateReplacing(dir / "f", &why);
    if (!out) _exit(11);
    const std::string data(10000, 'n');
    if (out->Write(data.data(), data.size(), &why)) _exit(12);
    if (why != "File too large") _exit(13);
    out.reset();  // _exit runs no destructors: discard the temporary here
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(dir / "f"), "old");
  EXPECT_EQ(List(dir.path()), std::vector<std::string>{"f"});
}

}  // namespace
}  // namespace platform::posix
