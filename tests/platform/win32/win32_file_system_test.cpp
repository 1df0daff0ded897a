// The Win32 FileSystem port on real files in temporary folders: folder trees, reading, replacing
// files atomically (the old file survives every failure, no temporary is left behind), long paths.
#include "platform/win32/file_system.h"

#include <gtest/gtest.h>

#include "platform/win32/paths.h"
#include "win32_test_support.h"

namespace platform::win32 {

using host::win32::ErrorText;
using host::win32::WideFromCp1251;
namespace {

using win32_test::Attributes;
using win32_test::Cp1251;
using win32_test::IsFolder;
using win32_test::List;
using win32_test::ReadFile;
using win32_test::TempDir;
using win32_test::Utf8;
using win32_test::WriteFile;

using Names = std::vector<std::wstring>;

// The script spelling of a host path (the temporary folder's path has only CP1251 characters).
std::string Script(const std::wstring& path) {
  return Cp1251(path);
}

std::string ReadAll(core::InputFile& in) {
  std::string data;
  char buffer[4096];
  std::string why;
  for (;;) {
    const std::int64_t n = in.Read(buffer, sizeof buffer, &why);
    if (n <= 0) {
      if (n < 0) data += "<read failed: " + why + ">";
      return data;
    }
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

// Writes data to path through CreateReplacing and commits it; the failure's text, or "".
std::string Replace(Win32FileSystem& fs, const std::string& path, const std::string& data) {
  std::string why;
  auto out = fs.CreateReplacing(path, &why);
  if (!out) return "create: " + why;
  if (!out->Write(data.data(), data.size(), &why)) return "write: " + why;
  if (!out->Commit(0, &why)) return "commit: " + why;
  return "";
}

// True when why is the system's text for one of the codes; where Windows and Wine differ in the
// code they give for the same failure, a case lists both.
::testing::AssertionResult IsReason(const std::string& why, const std::vector<DWORD>& codes) {
  std::string texts;
  for (const DWORD code : codes) {
    if (why == ErrorText(code)) return ::testing::AssertionSuccess();
    texts += " / " + Utf8(WideFromCp1251(ErrorText(code)));
  }
  return ::testing::AssertionFailure()
         << "reason \"" << Utf8(WideFromCp1251(why)) << "\", expected" << texts;
}

// A drive letter that names no drive here.
std::string MissingDrive() {
  const DWORD drives = ::GetLogicalDrives();
  for (char letter = 'Q'; letter <= 'Y'; ++letter) {
    if ((drives & (1u << (letter - 'A'))) == 0) return std::string(1, letter) + ":";
  }
  return "";
}

bool IsHidden(const std::wstring& path) {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_HIDDEN) != 0;
}
bool IsReadOnly(const std::wstring& path) {
  const DWORD a = Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) != 0;
}

TEST(Win32FileSystem, FileExistsCountsFilesNotFolders) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(WriteFile(dir / L"f", "x"));
  ASSERT_TRUE(WriteFile(dir / L"ro", "x"));
  ASSERT_TRUE(::SetFileAttributesW((dir / L"ro").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::CreateDirectoryW((dir / L"d").c_str(), nullptr));
  struct Case {
    std::string path;
    bool exists;
  };
  const Case cases[] = {
      {Script(dir / L"f"), true},
      {Script(dir.path()) + "\\\\/f", true},
      {Script(dir / L"ro"), true},
      {Script(dir / L"d"), false},
      {Script(dir / L"d") + "\\", false},
      {Script(dir / L"missing"), false},
      {Script(dir / L"f") + "\\", false},  // a file is no folder
      {"", false},
  };
  Win32FileSystem fs;
  for (const Case& c : cases) EXPECT_EQ(fs.FileExists(c.path), c.exists) << c.path;
}

TEST(Win32FileSystem, OpenReadGivesSizeAndBytes) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const char bytes[] = "hello\r\n\0\xFF tail";  // a zero byte inside
  const std::string data(bytes, sizeof bytes - 1);
  ASSERT_TRUE(WriteFile(dir / L"tool.exe", data));
  ASSERT_TRUE(WriteFile(dir / L"empty", ""));
  Win32FileSystem fs;
  std::string why;
  auto in = fs.OpenRead(Script(dir / L"tool.exe"), &why);
  ASSERT_TRUE(in) << why;
  EXPECT_EQ(in->Size(), 14);
  EXPECT_EQ(in->Mode(), 0u);
  EXPECT_EQ(ReadAll(*in), data);

  // Others may read the file meanwhile, nobody may write it.
  host::win32::ScopedFile reader(::CreateFileW((dir / L"tool.exe").c_str(), GENERIC_READ,
                                                   FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                                   nullptr));
  EXPECT_TRUE(reader);
  host::win32::ScopedFile writer(::CreateFileW((dir / L"tool.exe").c_str(), GENERIC_WRITE,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                   OPEN_EXISTING, 0, nullptr));
  EXPECT_FALSE(writer);
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));

  auto empty = fs.OpenRead(Script(dir / L"empty"), &why);
  ASSERT_TRUE(empty) << why;
  EXPECT_EQ(empty->Size(), 0);
  EXPECT_EQ(ReadAll(*empty), "");
}

TEST(Win32FileSystem, OpenReadFailsWithTheSystemsReason) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(WriteFile(dir / L"file", "x"));
  ASSERT_TRUE(::CreateDirectoryW((dir / L"folder").c_str(), nullptr));
  struct Case {
    std::string path;
    std::vector<DWORD> errors;
  };
  const Case cases[] = {
      {Script(dir / L"missing"), {ERROR_FILE_NOT_FOUND}},
      {Script(dir / L"gone\\missing"), {ERROR_PATH_NOT_FOUND}},
      {Script(dir / L"folder"), {ERROR_DIRECTORY}},
      {Script(dir / L"folder") + "\\\\", {ERROR_DIRECTORY}},
      {"", {ERROR_FILE_NOT_FOUND}},
  };
  Win32FileSystem fs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    EXPECT_FALSE(fs.OpenRead(c.path, &why));
    EXPECT_TRUE(IsReason(why, c.errors));
  }
}

TEST(Win32FileSystem, CommitPutsTheNewContentsInPlace) {
  struct Case {
    const char* what;
    const char* old;  // nullptr: no destination yet
    std::string data;
  };
  const Case cases[] = {
      {"a new file", nullptr, "new"},
      {"shorter than the old", "old contents, longer than the new", "new"},
      {"longer than the old", "old", std::string(300000, 'n')},
      {"an empty file", "old", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    if (c.old != nullptr) {
      ASSERT_TRUE(WriteFile(dir / L"f.txt", c.old));
    }
    Win32FileSystem fs;
    std::string why;
    auto out = fs.CreateReplacing(Script(dir / L"f.txt"), &why);
    ASSERT_TRUE(out) << why;
    ASSERT_TRUE(out->Write(c.data.data(), c.data.size(), &why)) << why;
    // Nothing under the destination's name before Commit.
    EXPECT_EQ(ReadFile(dir / L"f.txt"), c.old != nullptr ? c.old : "<unreadable>");
    EXPECT_EQ(fs.FileExists(Script(dir / L"f.txt")), c.old != nullptr);
    EXPECT_EQ(List(dir.path()).size(), c.old != nullptr ? 2u : 1u) << "the temporary lies beside";
    ASSERT_TRUE(out->Commit(0, &why)) << why;
    EXPECT_EQ(ReadFile(dir / L"f.txt"), c.data);
    EXPECT_EQ(List(dir.path()), Names{L"f.txt"});
    // The installed file is an ordinary one: the temporary's hidden mark does not come along.
    EXPECT_FALSE(IsHidden(dir / L"f.txt"));
    EXPECT_FALSE(out->Commit(0, &why)) << "a second Commit has nothing to commit";
    EXPECT_EQ(why, ErrorText(ERROR_INVALID_HANDLE));
    out.reset();
    EXPECT_EQ(ReadFile(dir / L"f.txt"), c.data);
    EXPECT_EQ(List(dir.path()), Names{L"f.txt"});
  }
}

TEST(Win32FileSystem, AnUncommittedFileLeavesTheOldOneAndNoTemporary) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(WriteFile(dir / L"f", "old"));
  Win32FileSystem fs;
  std::string why;
  {
    auto out = fs.CreateReplacing(Script(dir / L"f"), &why);
    ASSERT_TRUE(out) << why;
    ASSERT_TRUE(out->Write("half-written", 12, &why)) << why;
    auto other = fs.CreateReplacing(Script(dir / L"f"), &why);
    ASSERT_TRUE(other) << "a second writer gets a temporary of its own: " << why;
    EXPECT_EQ(List(dir.path()).size(), 3u);
  }
  EXPECT_EQ(ReadFile(dir / L"f"), "old");
  EXPECT_EQ(List(dir.path()), Names{L"f"});
}

// A file marked read-only is not replaced: not when it is marked at the start (nothing is
// written), nor when it is marked while the new file is written (the move is refused). The
// reason is the system's "access denied"; the old file keeps its contents and its mark, and no
// temporary is left.
TEST(Win32FileSystem, AReadOnlyDestinationIsNotReplaced) {
  for (const bool marked_before : {true, false}) {
    SCOPED_TRACE(marked_before ? "marked at the start" : "marked while written");
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(WriteFile(dir / L"f", "old"));
    if (marked_before) {
      ASSERT_TRUE(::SetFileAttributesW((dir / L"f").c_str(), FILE_ATTRIBUTE_READONLY));
    }
    Win32FileSystem fs;
    std::string why;
    auto out = fs.CreateReplacing(Script(dir / L"f"), &why);
    if (marked_before) {
      EXPECT_FALSE(out);
    } else {
      ASSERT_TRUE(out) << why;
      ASSERT_TRUE(out->Write("new", 3, &why)) << why;
      ASSERT_TRUE(::SetFileAttributesW((dir / L"f").c_str(), FILE_ATTRIBUTE_READONLY));
      EXPECT_FALSE(out->Commit(0, &why));
      out.reset();
    }
    EXPECT_TRUE(IsReason(why, {ERROR_ACCESS_DENIED}));
    EXPECT_EQ(ReadFile(dir / L"f"), "old");
    EXPECT_TRUE(IsReadOnly(dir / L"f"));
    EXPECT_EQ(List(dir.path()), Names{L"f"});
  }
}

TEST(Win32FileSystem, AFailedCommitKeepsTheDestinationAndLeavesNoTemporary) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  // A folder holds the name: the move fails with the system's reason.
  ASSERT_TRUE(::CreateDirectoryW((dir / L"taken").c_str(), nullptr));
  ASSERT_TRUE(WriteFile(dir / L"taken\\inside", "x"));
  // A file that another program holds open without letting it be deleted.
  ASSERT_TRUE(WriteFile(dir / L"held", "old"));
  host::win32::ScopedFile holder(::CreateFileW((dir / L"held").c_str(), GENERIC_READ,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                   OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(holder);
  struct Case {
    const wchar_t* name;
    std::vector<DWORD> errors;
  };
  const Case cases[] = {{L"taken", {ERROR_ACCESS_DENIED}},
                        {L"held", {ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION}}};
  Win32FileSystem fs;
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.name));
    std::string why;
    auto out = fs.CreateReplacing(Script(dir / c.name), &why);
    ASSERT_TRUE(out) << why;
    ASSERT_TRUE(out->Write("data", 4, &why)) << why;
    EXPECT_FALSE(out->Commit(0, &why));
    EXPECT_TRUE(IsReason(why, c.errors));
    out.reset();
    EXPECT_EQ(List(dir.path()), (Names{L"held", L"taken"}));
  }
  EXPECT_EQ(ReadFile(dir / L"taken\\inside"), "x");
  EXPECT_EQ(ReadFile(dir / L"held"), "old");
}

TEST(Win32FileSystem, CreateReplacingFailsWhereNoFileCanBeMade) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(WriteFile(dir / L"file", "x"));
  const std::string missing_drive = MissingDrive();
  ASSERT_FALSE(missing_drive.empty());
  struct Case {
    std::string path;
    std::vector<DWORD> errors;
  };
  const Case cases[] = {
      {Script(dir / L"missing\\f"), {ERROR_PATH_NOT_FOUND}},
      {Script(dir / L"file\\f"), {ERROR_PATH_NOT_FOUND}},
      {Script(dir / L"folder") + "\\", {ERROR_PATH_NOT_FOUND}},
      {"", {ERROR_PATH_NOT_FOUND}},
      {missing_drive + "\\f", {ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND}},
  };
  Win32FileSystem fs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    EXPECT_FALSE(fs.CreateReplacing(c.path, &why));
    EXPECT_TRUE(IsReason(why, c.errors));
  }
  EXPECT_EQ(List(dir.path()), Names{L"file"});
}

TEST(Win32FileSystem, MakeFoldersCreatesEveryMissingFolder) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  // "Программа" and "данные" in CP1251 and UTF-16.
  const std::string program = "\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE0";
  const std::wstring program_wide = L"\u041F\u0440\u043E\u0433\u0440\u0430\u043C\u043C\u0430";
  const std::string data = "\xE4\xE0\xED\xED\xFB\xE5";
  const std::wstring data_wide = L"\u0434\u0430\u043D\u043D\u044B\u0435";
  struct Case {
    std::string path;
    std::wstring made;  // a folder that must exist afterwards
  };
  const Case cases[] = {
      {Script(dir.path()) + "\\q\\\\exe\\dat\\", dir / L"q\\exe\\dat"},
      {Script(dir.path()) + "\\q\\exe\\dat", dir / L"q\\exe\\dat"},  // existing folders are fine
      {Script(dir.path()) + "\\a/b\\//c", dir / L"a\\b\\c"},
      {Script(dir.path()) + "\\" + program + "\\" + data, dir / (program_wide + L"\\" + data_wide)},
      {Script(dir.path()), dir.path()},
      {Script(dir.path().substr(0, 3)), dir.path().substr(0, 3)},  // the drive's root
  };
  Win32FileSystem fs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    EXPECT_TRUE(fs.MakeFolders(c.path, &why)) << why;
    EXPECT_TRUE(IsFolder(c.made));
  }
  EXPECT_EQ(List(dir.path()), (Names{L"a", L"q", program_wide}));
}

// The folders a call made are reported in a form RemoveEmptyFolder takes, outermost first, and
// only those; RemoveEmptyFolder leaves a folder that holds anything.
TEST(Win32FileSystem, FoldersMadeAreReportedAndRemovedWhileEmpty) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(::CreateDirectoryW((dir / L"old").c_str(), nullptr));
  Win32FileSystem fs;
  std::string why;
  std::vector<std::string> made;
  ASSERT_TRUE(fs.MakeFolders(Script(dir / L"old\\a/b\\"), &why, &made)) << why;
  ASSERT_EQ(made.size(), 2u);
  EXPECT_TRUE(IsFolder(WideFromCp1251(made[0])) && IsFolder(dir / L"old\\a"));
  ASSERT_TRUE(WriteFile(dir / L"old\\a\\x", "x"));
  EXPECT_TRUE(fs.RemoveEmptyFolder(made[1]));
  EXPECT_FALSE(fs.RemoveEmptyFolder(made[0])) << "it holds a file";
  EXPECT_EQ(List(dir / L"old\\a"), Names{L"x"});
  EXPECT_EQ(fs.HostPath("c:\\q\\\\a/b//c"), "c:\\q\\a\\b\\c");
  EXPECT_EQ(fs.HostPath("\\\\server\\share\\\\f"), "\\\\server\\share\\f");
  // The long form that MakeFolders reports is shown as the user writes a path.
  EXPECT_EQ(fs.HostPath("\\\\?\\c:\\q\\a"), "c:\\q\\a");
  EXPECT_EQ(fs.HostPath("\\\\?\\UNC\\server\\share\\f"), "\\\\server\\share\\f");
}

TEST(Win32FileSystem, MakeFoldersFailsWithTheSystemsReason) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(WriteFile(dir / L"file", "x"));
  const std::string missing_drive = MissingDrive();
  ASSERT_FALSE(missing_drive.empty());
  struct Case {
    std::string path;
    std::vector<DWORD> errors;
  };
  const Case cases[] = {
      {Script(dir / L"file"), {ERROR_DIRECTORY}},
      {Script(dir / L"file\\sub\\deeper"), {ERROR_DIRECTORY}},
      {missing_drive + "\\a\\b", {ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND}},
      // The Linux host's sysfs: no one, root included, may make a folder there.
      {"Z:\\sys\\install-test\\x", {ERROR_ACCESS_DENIED}},
      {"", {ERROR_PATH_NOT_FOUND}},
  };
  Win32FileSystem fs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    EXPECT_FALSE(fs.MakeFolders(c.path, &why));
    EXPECT_TRUE(IsReason(why, c.errors));
  }
  EXPECT_EQ(List(dir.path()), Names{L"file"});
}

TEST(Win32FileSystem, PathsLongerThanMaxPathWork) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  // Three folders of 100 characters (one of them Cyrillic: "ж" is 0xE6 in CP1251) and a file.
  const std::string folders = "\\" + std::string(100, 'a') + "\\\\" + std::string(100, '\xE6') +
                              "\\" + std::string(100, 'c');
  const std::wstring folders_wide = L"\\" + std::wstring(100, L'a') + L"\\" +
                                    std::wstring(100, L'\u0436') + L"\\" + std::wstring(100, L'c');
  const std::string file = Script(dir.path()) + folders + "\\data.bin";
  const std::wstring file_wide = dir.path() + folders_wide + L"\\data.bin";
  ASSERT_GT(file_wide.size(), 330u);

  Win32FileSystem fs;
  std::string why;
  ASSERT_TRUE(fs.MakeFolders(Script(dir.path()) + folders, &why)) << why;
  EXPECT_TRUE(IsFolder(dir.path() + folders_wide));
  EXPECT_EQ(Replace(fs, file, "first contents"), "");
  EXPECT_TRUE(fs.FileExists(file));
  EXPECT_EQ(ReadFile(file_wide), "first contents");
  EXPECT_EQ(Replace(fs, file, "second"), "");
  auto in = fs.OpenRead(file, &why);
  ASSERT_TRUE(in) << why;
  EXPECT_EQ(in->Size(), 6);
  EXPECT_EQ(ReadAll(*in), "second");
  EXPECT_EQ(List(dir.path() + folders_wide), Names{L"data.bin"});
}

}  // namespace
}  // namespace platform::win32
