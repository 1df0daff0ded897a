// The Win32 Processes port: record_start.exe (built beside this program) records its current
// folder and command line after a delay, so the record exists on return only if the call waited.
#include "platform/win32/processes.h"

#include <gtest/gtest.h>

#include "win32_test_support.h"

namespace platform::win32 {
namespace {

using win32_test::Cp1251;
using win32_test::Exists;
using win32_test::ReadFile;
using win32_test::ScopedCwd;
using win32_test::ScopedEnv;
using win32_test::TempDir;
using win32_test::Utf8;

// "Моя программа": a folder name with a space, in UTF-16 and CP1251.
const wchar_t kFolderWide[] =
    L"\u041C\u043E\u044F \u043F\u0440\u043E\u0433\u0440\u0430\u043C\u043C\u0430";
const char kFolder1251[] = "\xCC\xEE\xFF \xEF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE0";

// A temporary folder holding record_start.exe in bin\ and in "Моя программа"\, a folder
// "other", and the record's name in the environment.
struct Fixture {
  TempDir dir;
  std::wstring record = dir / L"record.txt";
  ScopedEnv record_env{L"RECORD_START_FILE", record.c_str()};
  ScopedEnv delay_env{L"RECORD_START_DELAY_MS", L"300"};
  bool ok = false;

  Fixture() {
    const std::wstring program = win32_test::ProgramFolder() + L"\\record_start.exe";
    ok = dir.ok() && ::CreateDirectoryW((dir / L"bin").c_str(), nullptr) &&
         ::CreateDirectoryW((dir / kFolderWide).c_str(), nullptr) &&
         ::CreateDirectoryW((dir / L"other").c_str(), nullptr) &&
         ::CopyFileW(program.c_str(), (dir / L"bin\\record_start.exe").c_str(), TRUE) &&
         ::CopyFileW(program.c_str(), (dir / kFolderWide + L"\\record_start.exe").c_str(), TRUE);
  }
  std::string Script(const std::wstring& name) const { return Cp1251(dir / name); }
};

// What record_start wrote: its current folder and its command line, UTF-8, one line each.
struct Record {
  std::string folder, command_line;
};

Record ReadRecord(const std::wstring& file) {
  const std::string text = ReadFile(file);
  const std::size_t first = text.find('\n');
  if (first == std::string::npos || text.back() != '\n') return {text, "<no record>"};
  return {text.substr(0, first), text.substr(first + 1, text.size() - first - 2)};
}

// The command line of a program started without one is its path: Windows takes the name as it
// stands, Wine puts it in quotes. Either way, no arguments.
::testing::AssertionResult IsJustThePath(const std::string& command_line, const std::string& path) {
  if (command_line == path || command_line == "\"" + path + "\"") {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "command line [" << command_line << "], program [" << path << "]";
}

// Starts and waits; the exit status, or -1000 when nothing ran (why then says the reason).
int StartProgram(const char* program, const char* folder, std::string* why = nullptr) {
  int code = -1000;
  std::string reason;
  if (!Win32Processes().StartAndWait(program, folder, &code, &reason)) code = -1000;
  if (why != nullptr) *why = reason;
  return code;
}

TEST(Win32Processes, RunsInTheGivenFolderAndWaitsForTheEnd) {
  Fixture f;
  ASSERT_TRUE(f.ok) << "record_start.exe must lie beside the test program";
  struct Case {
    const char* what;
    std::string program, folder;
    std::wstring started;  // the program's full path as the system got it
    std::wstring in;       // its current folder
  };
  const std::string base = Cp1251(f.dir.path());
  const Case cases[] = {
      {"plain", f.Script(L"bin\\record_start.exe"), f.Script(L"bin\\"),
       f.dir / L"bin\\record_start.exe", f.dir / L"bin"},
      {"Cyrillic, with a space", base + "\\" + kFolder1251 + "\\record_start.exe",
       base + "\\" + kFolder1251 + "\\", f.dir / kFolderWide + L"\\record_start.exe",
       f.dir / kFolderWide},
      {"doubled separators", base + "\\\\bin\\\\record_start.exe", base + "\\\\bin\\\\",
       f.dir / L"bin\\record_start.exe", f.dir / L"bin"},
      {"slashes", base + "/bin/record_start.exe", base + "/bin/", f.dir / L"bin\\record_start.exe",
       f.dir / L"bin"},
      {"the folder elsewhere", f.Script(L"bin\\record_start.exe"), f.Script(L"other"),
       f.dir / L"bin\\record_start.exe", f.dir / L"other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::DeleteFileW(f.record.c_str());
    EXPECT_EQ(StartProgram(c.program.c_str(), c.folder.c_str()), 0);
    // Written after the delay, and complete: the call has waited for the program's end.
    const Record r = ReadRecord(f.record);
    EXPECT_EQ(r.folder, Utf8(c.in));
    EXPECT_TRUE(IsJustThePath(r.command_line, Utf8(c.started)));
  }
}

// The path handed to CreateProcessW: a network path's or the long form's leading pair stays,
// every other run of separators is one.
TEST(Win32Processes, ProcessPathKeepsTheLeadingPair) {
  struct Case {
    const char* path;
    std::wstring handed;
  };
  const Case cases[] = {
      {"\\\\server\\share\\x.exe", L"\\\\server\\share\\x.exe"},
      {"\\\\server\\\\share\\\\x.exe", L"\\\\server\\share\\x.exe"},
      {"//server/share/x.exe", L"\\\\server\\share\\x.exe"},
      {"\\\\?\\C:\\app\\x.exe", L"\\\\?\\C:\\app\\x.exe"},
      {"\\\\?\\UNC\\server\\share\\x.exe", L"\\\\?\\UNC\\server\\share\\x.exe"},
      {"C:\\\\app\\\\x.exe", L"C:\\app\\x.exe"},
      {"bin\\x.exe", L"bin\\x.exe"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(ProcessPath(c.path)), Utf8(c.handed)) << c.path;
}

// A program named in the long form is started as named: the system gets "\\?\" and all.
TEST(Win32Processes, AProgramInTheLongFormStarts) {
  Fixture f;
  ASSERT_TRUE(f.ok) << "record_start.exe must lie beside the test program";
  const std::string program = "\\\\?\\" + f.Script(L"bin\\record_start.exe");
  EXPECT_EQ(StartProgram(program.c_str(), f.Script(L"bin\\").c_str()), 0);
  const Record r = ReadRecord(f.record);
  EXPECT_EQ(r.folder, Utf8(f.dir / L"bin"));
  EXPECT_TRUE(IsJustThePath(r.command_line, Utf8(L"\\\\?\\" + (f.dir / L"bin\\record_start.exe"))));
}

TEST(Win32Processes, RelativePathsAndNoFolderAreTakenFromTheCallersFolder) {
  Fixture f;
  ASSERT_TRUE(f.ok) << "record_start.exe must lie beside the test program";
  ScopedCwd cwd(f.dir.path());
  ASSERT_TRUE(cwd.ok());
  struct Case {
    const char* what;
    const char* program;
    const char* folder;
    std::string command_line;  // the path the system was given
    std::wstring in;
  };
  const Case cases[] = {
      {"relative program and folder", "bin\\record_start.exe", "bin\\", "bin\\record_start.exe",
       f.dir / L"bin"},
      {"empty folder", "bin\\record_start.exe", "", "bin\\record_start.exe", f.dir.path()},
      {"no folder", "bin\\\\record_start.exe", nullptr, "bin\\record_start.exe", f.dir.path()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::DeleteFileW(f.record.c_str());
    EXPECT_EQ(StartProgram(c.program, c.folder), 0);
    const Record r = ReadRecord(f.record);
    EXPECT_EQ(r.folder, Utf8(c.in));
    EXPECT_TRUE(IsJustThePath(r.command_line, c.command_line));
  }
}

TEST(Win32Processes, WhatCannotBeStartedIsPassedOver) {
  Fixture f;
  ASSERT_TRUE(f.ok) << "record_start.exe must lie beside the test program";
  ASSERT_TRUE(win32_test::WriteFile(f.dir / L"bin\\plain.exe", "not a program"));
  struct Case {
    const char* what;
    std::string program, folder;
  };
  const Case cases[] = {
      {"missing", f.Script(L"bin\\missing.exe"), f.Script(L"bin\\")},
      {"no default extension", f.Script(L"bin\\record_start"), f.Script(L"bin\\")},
      {"not a program", f.Script(L"bin\\plain.exe"), f.Script(L"bin\\")},
      {"a folder", f.Script(L"bin"), f.Script(L"")},
      {"folder missing", f.Script(L"bin\\record_start.exe"), f.Script(L"gone\\")},
      {"empty path", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string why;
    EXPECT_EQ(StartProgram(c.program.c_str(), c.folder.c_str(), &why), -1000);
    EXPECT_FALSE(why.empty());  // the system's text
    EXPECT_FALSE(Exists(f.record));
  }
  EXPECT_EQ(StartProgram(nullptr, nullptr), -1000);
}

TEST(Win32Processes, TheExitCodeComesBack) {
  Fixture f;
  ASSERT_TRUE(f.ok) << "record_start.exe must lie beside the test program";
  const std::string program = f.Script(L"bin\\record_start.exe");
  for (const int code : {0, 3, 255, 70000}) {
    SCOPED_TRACE(code);
    const ScopedEnv env(L"RECORD_START_EXIT", std::to_wstring(code).c_str());
    EXPECT_EQ(StartProgram(program.c_str(), ""), code);
  }
}

}  // namespace
}  // namespace platform::win32
