// The checks before a copy block writes anything, on real files: files that cannot be replaced
// (folders, read-only files, files a program holds open), folders that cannot be made, the room
// on a volume. Every check leaves what it looked at as it was.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/messages.h"
#include "platform/win32/file_system.h"
#include "platform/win32/paths.h"
#include "win32_test_support.h"

namespace platform::win32 {

using host::win32::Cp1251FromWide;
using host::win32::ErrorText;
using host::win32::ScopedFile;
using host::win32::ScopedHandle;
using host::win32::WideFromCp1251;
namespace {

using win32_test::List;
using win32_test::ReadFile;
using win32_test::TempDir;
using win32_test::Utf8;
using win32_test::WriteFile;

std::string Script(const std::wstring& path) {
  return Cp1251FromWide(path);
}

std::string Shown(const std::string& cp1251) {
  return Utf8(WideFromCp1251(cp1251));
}

bool BeginsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

// A drive letter that names no drive here.
std::string MissingDrive() {
  const DWORD drives = ::GetLogicalDrives();
  for (char letter = 'Q'; letter <= 'Y'; ++letter) {
    if ((drives & (1u << (letter - 'A'))) == 0) return std::string(1, letter) + ":";
  }
  return "";
}

// hold_file.exe (built beside this program) holding a file open without sharing, as a running
// program holds its own file, until the end of the scope.
class Holder {
 public:
  Holder(const TempDir& dir, const std::wstring& file)
      : ready_(dir / L"holder.ready"), release_(dir / L"holder.release") {
    std::wstring command = L"\"" + win32_test::ProgramFolder() + L"\\hold_file.exe\" \"" + file +
                           L"\" \"" + ready_ + L"\" \"" + release_ + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &info)) {
      return;
    }
    ::CloseHandle(info.hThread);
    process_.Reset(info.hProcess);
    for (int waited = 0; waited < 30000 && !win32_test::Exists(ready_); waited += 10) {
      if (::WaitForSingleObject(process_.get(), 10) == WAIT_OBJECT_0) return;
    }
    ready_ok_ = win32_test::Exists(ready_);
  }
  ~Holder() {
    if (!process_) return;
    WriteFile(release_, "");
    ::WaitForSingleObject(process_.get(), 30000);
    ::DeleteFileW(ready_.c_str());
    ::DeleteFileW(release_.c_str());
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool holding() const { return ready_ok_; }

 private:
  std::wstring ready_, release_;
  ScopedHandle process_;
  bool ready_ok_ = false;
};

// A file is replaceable when nothing stands in the way of a new file taking its name; the reason
// otherwise says what stands there and, for a file in use, what to do. Nothing checked changes.
TEST(Win32FileChecks, CanReplaceSaysWhatStandsInTheWay) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(WriteFile(dir / L"plain.dll", "plain"));
  ASSERT_TRUE(WriteFile(dir / L"ro.txt", "ro"));
  ASSERT_TRUE(::SetFileAttributesW((dir / L"ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(::CreateDirectoryW((dir / L"folder").c_str(), nullptr));
  ASSERT_TRUE(WriteFile(dir / L"held.dat", "held here"));
  ASSERT_TRUE(WriteFile(dir / L"lua.exe", "held there"));
  ScopedFile held(::CreateFileW((dir / L"held.dat").c_str(), GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  Holder program(dir, dir / L"lua.exe");
  ASSERT_TRUE(program.holding()) << "hold_file.exe must lie beside the test program";
  const std::string in_use = ErrorText(ERROR_SHARING_VIOLATION);
  struct Case {
    const wchar_t* name;
    std::string reason;  // "" when replaceable; for a file in use, how the reason begins
  };
  const Case cases[] = {
      {L"plain.dll", ""},
      {L"missing", ""},
      {L"missing-folder\\f", ""},
      {L"ro.txt", ErrorText(ERROR_ACCESS_DENIED) + "; " + core::messages::kReadOnlyFile.str()},
      {L"folder", ErrorText(ERROR_DIRECTORY) + "; " + core::messages::kChooseAnotherFolder.str()},
      {L"held.dat", in_use},
      {L"lua.exe", in_use},
  };
  Win32FileSystem fs;
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.name));
    std::string why;
    EXPECT_EQ(fs.CanReplace(Script(dir / c.name), &why), c.reason.empty()) << Shown(why);
    if (c.reason == in_use) {
      // What to do comes after the system's text: close the program the system names (a
      // Windows with the Restart Manager names hold_file.exe; Wine names none).
      EXPECT_TRUE(BeginsWith(why, in_use + "; ")) << Shown(why);
      const std::string rest = why.substr(std::min(why.size(), in_use.size() + 2));
      EXPECT_TRUE(rest == core::messages::kFileInUse.str() ||
                  (std::wstring(c.name) == L"lua.exe" &&
                   rest.find("\"hold_file") != std::string::npos))
          << Shown(rest);
    } else if (!c.reason.empty()) {
      EXPECT_EQ(why, c.reason) << Shown(why);
    }
  }
  EXPECT_EQ(ReadFile(dir / L"plain.dll"), "plain");
  EXPECT_EQ(ReadFile(dir / L"ro.txt"), "ro");
  held.Reset();
  EXPECT_EQ(ReadFile(dir / L"held.dat"), "held here");
}

// Folders can be made where every part that exists is a folder and the innermost one takes new
// entries, as the system itself is asked; the asking leaves nothing behind.
TEST(Win32FileChecks, CanMakeFoldersAsksTheInnermostExistingFolder) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(WriteFile(dir / L"file", "x"));
  ASSERT_TRUE(::CreateDirectoryW((dir / L"old").c_str(), nullptr));
  const std::string missing_drive = MissingDrive();
  ASSERT_FALSE(missing_drive.empty());
  struct Case {
    std::string path;
    std::vector<DWORD> errors;  // none: the folders can be made
  };
  const Case cases[] = {
      {Script(dir / L"old"), {}},
      {Script(dir / L"old\\new\\newer\\"), {}},
      {Script(dir.path().substr(0, 3)), {}},  // the drive's root
      {Script(dir / L"file"), {ERROR_DIRECTORY}},
      {Script(dir / L"file\\sub\\deeper"), {ERROR_DIRECTORY}},
      {missing_drive + "\\a\\b", {ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND}},
      // The Linux host's sysfs takes no new entries, from anyone: neither a folder below a
      // missing one nor a file in an existing one.
      {"Z:\\sys\\install-test\\x", {ERROR_ACCESS_DENIED}},
      {"Z:\\sys\\kernel", {ERROR_ACCESS_DENIED}},
      {"", {ERROR_PATH_NOT_FOUND}},
  };
  Win32FileSystem fs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::string why;
    EXPECT_EQ(fs.CanMakeFolders(c.path, &why), c.errors.empty()) << Shown(why);
    if (!c.errors.empty()) {
      // Refused for want of rights, the reason says what would help.
      bool known = false;
      for (const DWORD e : c.errors) {
        known = known || why == (e == ERROR_ACCESS_DENIED
                                     ? ErrorText(e) + "; " + core::messages::kNeedRights.str()
                                     : ErrorText(e));
      }
      EXPECT_TRUE(known) << Shown(why);
    }
  }
  EXPECT_EQ(List(dir.path()), (std::vector<std::wstring>{L"file", L"old"}));
  EXPECT_EQ(List(dir / L"old"), std::vector<std::wstring>{});
}

// The room on a volume is that of the nearest folder that exists; the volume is named as the
// user knows it, and every path on it has one id.
TEST(Win32FileChecks, SpaceIsThatOfTheNearestExistingFolder) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  Win32FileSystem fs;
  std::string why;
  core::VolumeSpace here;
  core::VolumeSpace deeper;
  core::VolumeSpace other;
  ASSERT_TRUE(fs.Space(Script(dir.path()), &here, &why)) << Shown(why);
  ASSERT_TRUE(fs.Space(Script(dir / L"not\\yet\\made\\file.exe"), &deeper, &why)) << Shown(why);
  ASSERT_TRUE(fs.Space("Z:\\tmp", &other, &why)) << Shown(why);
  EXPECT_EQ(here.volume, Script(dir.path().substr(0, 3)));  // "C:\"
  EXPECT_EQ(deeper.volume, here.volume);
  EXPECT_EQ(deeper.id, here.id);
  EXPECT_NE(other.id, here.id);
  EXPECT_EQ(other.volume, "Z:\\");
  ULARGE_INTEGER free_to_caller;
  ASSERT_TRUE(::GetDiskFreeSpaceExW(dir.path().c_str(), &free_to_caller, nullptr, nullptr));
  // The same volume asked twice a moment apart: other programs may write meanwhile.
  const std::uint64_t margin = 64u << 20;
  EXPECT_LT(deeper.free_bytes, free_to_caller.QuadPart + margin);
  EXPECT_GT(deeper.free_bytes + margin, free_to_caller.QuadPart);
  EXPECT_GE(deeper.unit, 512u);
  EXPECT_EQ(deeper.unit & (deeper.unit - 1), 0u) << "a power of two";

  EXPECT_FALSE(fs.Space(MissingDrive() + "\\a", &other, &why));
  EXPECT_TRUE(why == ErrorText(ERROR_PATH_NOT_FOUND) || why == ErrorText(ERROR_INVALID_DRIVE) ||
              why == ErrorText(ERROR_FILE_NOT_FOUND))
      << Shown(why);
  EXPECT_EQ(List(dir.path()), std::vector<std::wstring>{});
}

}  // namespace
}  // namespace platform::win32
