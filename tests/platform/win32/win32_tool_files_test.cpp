// mkinstall's folder listing and current folder on Windows: names in UTF-8, what each entry is,
// folder links as links, long paths, and the failures.
#include "host/self.h"
#include "platform/tool_files.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "win32_test_support.h"

namespace platform {
namespace {

using win32_test::ScopedCwd;
using win32_test::TempDir;
using win32_test::Utf8;

using Kind = FolderEntry::Kind;

std::vector<std::pair<std::string, Kind>> Sorted(const std::vector<FolderEntry>& entries) {
  std::vector<std::pair<std::string, Kind>> out;
  for (const FolderEntry& e : entries) out.emplace_back(e.name, e.kind);
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Win32ListFolder, NamesAndKinds) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(win32_test::WriteFile(dir / L"a.txt", "a"));
  ASSERT_TRUE(win32_test::WriteFile(dir / L"\u0444\u0430\u0439\u043B.txt", ""));  // файл.txt
  ASSERT_TRUE(::CreateDirectoryW((dir / L"sub").c_str(), nullptr));
  ASSERT_TRUE(win32_test::WriteFile(dir / L"sub\\inner", "x"));
  std::vector<FolderEntry> entries = {{"stale", Kind::kOther}};
  std::string why;
  ASSERT_TRUE(ListFolder(Utf8(dir.path()), &entries, &why)) << why;
  const std::vector<std::pair<std::string, Kind>> want = {
      {"a.txt", Kind::kFile},
      {"sub", Kind::kFolder},
      {"\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt", Kind::kFile}};
  EXPECT_EQ(Sorted(entries), want);
  // "/" separators and a trailing separator name the same folder.
  std::string slashed = Utf8(dir.path()) + "/sub/";
  ASSERT_TRUE(ListFolder(slashed, &entries, &why)) << why;
  EXPECT_EQ(Sorted(entries), (std::vector<std::pair<std::string, Kind>>{{"inner", Kind::kFile}}));
}

bool IsReparsePoint(const std::wstring& path) {
  const DWORD a = win32_test::Attributes(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Under Wine a folder link is a symbolic link in the Unix folder behind the drive, which Wine
// shows as a reparse point: made here by the host's ln, started through "start /unix" (Wine's
// own way to run a host program). False when this is not Wine or the link did not come.
bool MakeHostFolderLink(const std::wstring& link, const char* target_name) {
  using UnixName = char*(__cdecl*)(const wchar_t*);
  const auto unix_name = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (unix_name == nullptr) return false;
  char* host = unix_name(link.c_str());
  if (host == nullptr) return false;
  std::wstring command = L"start.exe /wait /unix /bin/ln -s " + win32_test::Wide(target_name) +
                         L" \"" + win32_test::Wide(host) + L"\"";
  ::HeapFree(::GetProcessHeap(), 0, host);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &info)) {
    return false;
  }
  ::WaitForSingleObject(info.hProcess, 30000);
  ::CloseHandle(info.hThread);
  ::CloseHandle(info.hProcess);
  // The host's link may show through Wine's view of the folder a moment later: up to 10 s.
  for (int i = 0; i < 100 && !IsReparsePoint(link); ++i) ::Sleep(100);
  return IsReparsePoint(link);
}

TEST(Win32ListFolder, AFolderLinkIsALink) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(::CreateDirectoryW((dir / L"real").c_str(), nullptr));
  // Windows makes the link itself (given the right to); Wine may report success without making
  // a reparse point the listing can see, and then the host's own link stands in.
  const bool made = ::CreateSymbolicLinkW((dir / L"loop").c_str(), (dir / L"real").c_str(),
                                          SYMBOLIC_LINK_FLAG_DIRECTORY) &&
                    IsReparsePoint(dir / L"loop");
  if (!made) {
    const DWORD error = ::GetLastError();
    ::RemoveDirectoryW((dir / L"loop").c_str());
    ::DeleteFileW((dir / L"loop").c_str());
    if (!MakeHostFolderLink(dir / L"loop", "real"))
      GTEST_SKIP() << "no folder links here (error " << error << ")";
  }
  std::vector<FolderEntry> entries;
  std::string why;
  ASSERT_TRUE(ListFolder(Utf8(dir.path()), &entries, &why)) << why;
  const std::vector<std::pair<std::string, Kind>> want = {{"loop", Kind::kFolderLink},
                                                          {"real", Kind::kFolder}};
  EXPECT_EQ(Sorted(entries), want);
}

TEST(Win32ListFolder, BeyondMaxPath) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  std::wstring deep = dir.path();
  while (deep.size() < 300) {
    deep += L"\\" + std::wstring(40, L'd');
    ASSERT_TRUE(::CreateDirectoryW(win32_test::Long(deep).c_str(), nullptr));
  }
  ASSERT_TRUE(win32_test::WriteFile(deep + L"\\f", "f"));
  std::vector<FolderEntry> entries;
  std::string why;
  ASSERT_TRUE(ListFolder(Utf8(deep), &entries, &why)) << why;
  EXPECT_EQ(Sorted(entries), (std::vector<std::pair<std::string, Kind>>{{"f", Kind::kFile}}));
}

TEST(Win32ListFolder, Failures) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(win32_test::WriteFile(dir / L"file", "x"));
  for (const std::wstring& path : {dir / L"missing", dir / L"file"}) {
    std::vector<FolderEntry> entries;
    std::string why;
    EXPECT_FALSE(ListFolder(Utf8(path), &entries, &why)) << Utf8(path);
    EXPECT_NE(why, "") << Utf8(path);
  }
}

TEST(Win32CurrentFolder, IsTheFolderSet) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(::CreateDirectoryW((dir / L"\u043F\u0430\u043F\u043A\u0430").c_str(), nullptr));
  const ScopedCwd cwd(dir / L"\u043F\u0430\u043F\u043A\u0430");  // папка
  EXPECT_EQ(host::CurrentFolder(), Utf8(dir.path()) + "\\\xD0\xBF\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0");
}

}  // namespace
}  // namespace platform
