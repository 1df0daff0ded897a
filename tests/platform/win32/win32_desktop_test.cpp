// The Win32 Desktop port: the desktop folder from the current user's Shell Folders key (values
// changed for a case and put back afterwards), and shortcuts written by the shell link object,
// read back both by the shell and from the file's own bytes.
#include "platform/win32/desktop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "core/error.h"
#include "core/messages.h"
#include "core/shortcut.h"
#include "platform/win32/file_system.h"
#include "platform/win32/paths.h"
#include "win32_test_support.h"

namespace platform::win32 {

using host::win32::ComApartment;
using host::win32::ComPtr;
using host::win32::ScopedKey;
using host::win32::WideFromCp1251;
namespace {

using win32_test::Cp1251;
using win32_test::Exists;
using win32_test::List;
using win32_test::ReadFile;
using win32_test::TempDir;
using win32_test::Utf8;
using win32_test::WriteFile;

const wchar_t kShellFolders[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// "Рабочий стол" and "Программа" in CP1251 and UTF-16.
const char kDesk1251[] = "\xD0\xE0\xE1\xEE\xF7\xE8\xE9 \xF1\xF2\xEE\xEB";
const wchar_t kDeskWide[] = L"\u0420\u0430\u0431\u043E\u0447\u0438\u0439 \u0441\u0442\u043E\u043B";
const char kProgram1251[] = "\xCF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xE0";
const wchar_t kProgramWide[] = L"\u041F\u0440\u043E\u0433\u0440\u0430\u043C\u043C\u0430";

// The message GetShellFolder throws, or "" when it gives a folder (then put in *folder).
std::string Lookup(std::string* folder, const std::string& name = "Desktop") {
  try {
    *folder = Win32Desktop().GetShellFolder(name);
  } catch (const core::InstallError& e) {
    return e.what();
  }
  return "";
}

// One value of a registry key as it was: name, type and bytes.
struct SavedValue {
  std::wstring name;
  DWORD type = 0;
  std::string data;
};

// COM as the installer has it (apartment-threaded, for the whole test), and the current user's
// Shell Folders key: every value saved before the test and put back after it, the key itself
// made again when a test removed it.
class Win32DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(com_.result()));
    ScopedKey key;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, KEY_QUERY_VALUE, key.Receive()),
              ERROR_SUCCESS);
    for (DWORD i = 0;; ++i) {
      wchar_t name[16384];
      DWORD name_size = 16384;
      std::string data(65536, '\0');
      DWORD data_size = static_cast<DWORD>(data.size());
      DWORD type = 0;
      if (::RegEnumValueW(key.get(), i, name, &name_size, nullptr, &type,
                          reinterpret_cast<BYTE*>(data.data()), &data_size) != ERROR_SUCCESS) {
        break;
      }
      data.resize(data_size);
      saved_.push_back({std::wstring(name, name_size), type, data});
    }
    ASSERT_FALSE(saved_.empty());
  }

  void TearDown() override {
    ScopedKey key;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0,
                                KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.Receive(), nullptr),
              ERROR_SUCCESS);
    // Values a test added go; the saved ones come back as they were.
    std::vector<std::wstring> now;
    for (DWORD i = 0;; ++i) {
      wchar_t name[16384];
      DWORD name_size = 16384;
      if (::RegEnumValueW(key.get(), i, name, &name_size, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        break;
      }
      now.emplace_back(name, name_size);
    }
    for (const std::wstring& name : now) ::RegDeleteValueW(key.get(), name.c_str());
    for (const SavedValue& v : saved_) {
      EXPECT_EQ(::RegSetValueExW(key.get(), v.name.c_str(), 0, v.type,
                                 reinterpret_cast<const BYTE*>(v.data.data()),
                                 static_cast<DWORD>(v.data.size())),
                ERROR_SUCCESS);
    }
  }

  // Sets the value "Desktop" to these bytes of this type.
  void SetDesktop(DWORD type, const void* data, std::size_t size) {
    ScopedKey key;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, KEY_SET_VALUE, key.Receive()),
              ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExW(key.get(), L"Desktop", 0, type, static_cast<const BYTE*>(data),
                               static_cast<DWORD>(size)),
              ERROR_SUCCESS);
  }
  // A string value with its terminating zero.
  void SetDesktop(const std::wstring& text, DWORD type = REG_SZ) {
    SetDesktop(type, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  }
  void RemoveDesktop() {
    ScopedKey key;
    ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, KEY_SET_VALUE, key.Receive()),
              ERROR_SUCCESS);
    ::RegDeleteValueW(key.get(), L"Desktop");
  }

  ComApartment com_;
  std::vector<SavedValue> saved_;
};

TEST_F(Win32DesktopTest, TheDesktopIsThePrefixsDesktop) {
  std::string folder;
  ASSERT_EQ(Lookup(&folder), "");
  wchar_t shell[MAX_PATH];
  ASSERT_EQ(::SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, shell),
            S_OK);
  EXPECT_EQ(folder, Cp1251(shell));
  EXPECT_TRUE(win32_test::IsFolder(WideFromCp1251(folder)));

  // Under Wine the desktop is the Desktop folder of the Linux home: a file put there shows.
  wchar_t home[MAX_PATH];
  const DWORD n = ::GetEnvironmentVariableW(L"WINEHOMEDIR", home, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return;
  std::wstring linux_desktop = std::wstring(home, n) + L"\\Desktop";
  if (linux_desktop.rfind(L"\\??\\", 0) == 0) linux_desktop.erase(0, 4);
  const std::wstring marker = L"install-test-" + std::to_wstring(::GetCurrentProcessId());
  ASSERT_TRUE(WriteFile(linux_desktop + L"\\" + marker, "seen"));
  EXPECT_EQ(ReadFile(WideFromCp1251(folder) + L"\\" + marker), "seen");
  ::DeleteFileW((linux_desktop + L"\\" + marker).c_str());
}

TEST_F(Win32DesktopTest, TheValueAsTheRegistryHoldsIt) {
  const std::wstring long_folder = L"C:\\" + std::wstring(2000, L'x');
  struct Case {
    const char* what;
    DWORD type;
    std::wstring data;  // the bytes stored, as UTF-16 code units, zero included when wanted
    std::string folder;
  };
  const Case cases[] = {
      {"a folder", REG_SZ, std::wstring(L"C:\\Desk\0", 8), "C:\\Desk"},
      {"with a final separator", REG_SZ, std::wstring(L"C:\\Desk\\\0", 9), "C:\\Desk\\"},
      {"not zero-terminated", REG_SZ, L"C:\\Desk", "C:\\Desk"},
      {"cut at the first zero", REG_SZ, std::wstring(L"C:\\a\0junk\0", 10), "C:\\a"},
      // As the shell reads them: an expandable text gets its variables, a plain one does not.
      {"expanded", REG_EXPAND_SZ, std::wstring(L"%INSTALL_TEST_HOME%\\Desktop\0", 27),
       "C:\\Home\\Desktop"},
      {"a variable not set stays", REG_EXPAND_SZ,
       std::wstring(L"%INSTALL_TEST_UNSET%\\Desktop\0", 28), "%INSTALL_TEST_UNSET%\\Desktop"},
      {"not expandable", REG_SZ, std::wstring(L"%INSTALL_TEST_HOME%\\Desktop\0", 27),
       "%INSTALL_TEST_HOME%\\Desktop"},
      {"Cyrillic", REG_SZ, std::wstring(L"C:\\") + kDeskWide + L'\0',
       std::string("C:\\") + kDesk1251},
      {"long", REG_SZ, long_folder + L'\0', Cp1251(long_folder)},
  };
  const win32_test::ScopedEnv home(L"INSTALL_TEST_HOME", L"C:\\Home");
  const win32_test::ScopedEnv unset(L"INSTALL_TEST_UNSET", nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetDesktop(c.type, c.data.data(), c.data.size() * sizeof(wchar_t));
    std::string folder;
    EXPECT_EQ(Lookup(&folder), "");
    EXPECT_EQ(folder, c.folder);
  }
}

TEST_F(Win32DesktopTest, AMissingEmptyOrNonStringValueGivesTheFixedMessages) {
  const std::string not_found = "\"Desktop\" item not found in registry";
  const std::string bad_type = "Invalid data type for 'Desktop'";
  const DWORD number = 1;
  struct Case {
    const char* what;
    DWORD type;  // REG_NONE: the value removed
    std::string data;
    std::string message;
  };
  const Case cases[] = {
      {"removed", REG_NONE, "", not_found},
      {"empty text", REG_SZ, std::string(2, '\0'), not_found},
      {"no data at all", REG_SZ, "", not_found},
      {"zero first", REG_SZ, std::string("\0\0C\0:\0\0\0", 8), not_found},
      {"empty expandable text", REG_EXPAND_SZ, std::string(2, '\0'), not_found},
      {"a number", REG_DWORD, std::string(reinterpret_cast<const char*>(&number), 4), bad_type},
      {"bytes", REG_BINARY, std::string("C\0:\0\\\0\0\0", 8), bad_type},
      {"a list of texts", REG_MULTI_SZ, std::string("C\0:\0\0\0\0\0", 8), bad_type},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.type == REG_NONE) {
      RemoveDesktop();
    } else {
      SetDesktop(c.type, c.data.data(), c.data.size());
    }
    std::string folder = "untouched";
    EXPECT_EQ(Lookup(&folder), c.message);
    EXPECT_EQ(folder, "untouched");
  }
  // The name in the message is the one asked for.
  std::string folder;
  EXPECT_EQ(Lookup(&folder, "No such item"), "\"No such item\" item not found in registry");
}

TEST_F(Win32DesktopTest, AMissingKeyGivesTheKeyMessage) {
  ASSERT_EQ(::RegDeleteKeyW(HKEY_CURRENT_USER, kShellFolders), ERROR_SUCCESS);
  std::string folder;
  EXPECT_EQ(
      Lookup(&folder),
      "Folder key \"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\" "
      "not found");
  // Only read: the lookup did not make the key again.
  ScopedKey key;
  EXPECT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, KEY_QUERY_VALUE, key.Receive()),
            ERROR_FILE_NOT_FOUND);
}

// The target path that a .lnk file's LinkInfo records: its local base path followed by its common
// path suffix, both in the system's ANSI code page. "<...>" when the file has no such path.
std::string LinkInfoPath(const std::string& lnk) {
  auto u32 = [&](std::size_t at) -> std::uint32_t {
    std::uint32_t v = 0;
    if (at + 4 <= lnk.size()) std::memcpy(&v, lnk.data() + at, 4);
    return v;
  };
  auto text = [&](std::size_t at) -> std::string {
    if (at >= lnk.size()) return "<outside the file>";
    const std::size_t end = lnk.find('\0', at);
    return end == std::string::npos ? "<unterminated>" : lnk.substr(at, end - at);
  };
  if (lnk.size() < 0x4C || u32(0) != 0x4C) return "<not a shell link>";
  const std::uint32_t flags = u32(0x14);
  std::size_t at = 0x4C;
  if (flags & 0x1) {  // HasLinkTargetIDList: a 16-bit size, then the list
    if (at + 2 > lnk.size()) return "<truncated>";
    at += 2 + (static_cast<std::uint8_t>(lnk[at]) | static_cast<std::uint8_t>(lnk[at + 1]) << 8);
  }
  if ((flags & 0x2) == 0) return "<no LinkInfo>";
  const std::uint32_t size = u32(at);
  if (size < 0x1C || at + size > lnk.size()) return "<bad LinkInfo>";
  if ((u32(at + 8) & 0x1) == 0) return "<no local base path>";  // VolumeIDAndLocalBasePath
  return text(at + u32(at + 16)) + text(at + u32(at + 24));
}

struct LinkFields {
  std::wstring path, arguments, folder, description, icon;
};

// The shortcut as the shell itself reads it back.
LinkFields LoadLink(const std::wstring& file) {
  LinkFields fields;
  ComPtr<IShellLinkW> link;
  constexpr GUID kShellLinkClass = {
      0x00021401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  if (FAILED(::CoCreateInstance(kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER,
                                __uuidof(IShellLinkW), link.ReceiveVoid()))) {
    fields.path = L"<no shell link object>";
    return fields;
  }
  ComPtr<IPersistFile> persist;
  if (FAILED(link->QueryInterface(__uuidof(IPersistFile), persist.ReceiveVoid())) ||
      FAILED(persist->Load(file.c_str(), STGM_READ))) {
    fields.path = L"<not loaded>";
    return fields;
  }
  wchar_t buffer[32768];
  int icon = 0;
  buffer[0] = L'\0';
  link->GetPath(buffer, 32768, nullptr, SLGP_RAWPATH);
  fields.path = buffer;
  buffer[0] = L'\0';
  link->GetArguments(buffer, 32768);
  fields.arguments = buffer;
  buffer[0] = L'\0';
  link->GetWorkingDirectory(buffer, 32768);
  fields.folder = buffer;
  buffer[0] = L'\0';
  link->GetDescription(buffer, 32768);
  fields.description = buffer;
  buffer[0] = L'\0';
  link->GetIconLocation(buffer, 32768, &icon);
  fields.icon = buffer;
  return fields;
}

TEST_F(Win32DesktopTest, AShortcutToACyrillicTargetReadsBack) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(::CreateDirectoryW((dir / L"Desktop").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW((dir / kProgramWide).c_str(), nullptr));
  ASSERT_TRUE(WriteFile(dir / (std::wstring(kProgramWide) + L"\\quorvane.exe"), "MZ"));
  const std::string target = Cp1251(dir.path()) + "\\" + kProgram1251 + "\\quorvane.exe";
  const std::wstring target_wide = dir.path() + L"\\" + kProgramWide + L"\\quorvane.exe";
  const std::string link = core::LinkFileName(Cp1251(dir / L"Desktop"), target);
  ASSERT_EQ(link, Cp1251(dir / L"Desktop\\quorvane.lnk"));

  std::string why;
  ASSERT_TRUE(Win32Desktop().WriteShortcut(link, target, &why)) << why;
  EXPECT_EQ(List(dir / L"Desktop"), std::vector<std::wstring>{L"quorvane.lnk"});
  const std::wstring link_wide = dir / L"Desktop\\quorvane.lnk";
  EXPECT_EQ(LinkInfoPath(ReadFile(link_wide)), target);  // ANSI, code page 1251 here
  const LinkFields fields = LoadLink(link_wide);
  EXPECT_EQ(Utf8(fields.path), Utf8(target_wide));
  EXPECT_EQ(Utf8(fields.arguments), "");
  EXPECT_EQ(Utf8(fields.folder), "");
  EXPECT_EQ(Utf8(fields.description), "");
  EXPECT_EQ(Utf8(fields.icon), "");
}

TEST_F(Win32DesktopTest, AShortcutThatCannotBeWrittenGivesFalseWithAReason) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(WriteFile(dir / L"file", "x"));
  const std::string links[] = {Cp1251(dir / L"no-desktop\\q.lnk"), Cp1251(dir / L"file\\q.lnk")};
  for (const std::string& link : links) {
    SCOPED_TRACE(link);
    std::string why;
    EXPECT_FALSE(Win32Desktop().WriteShortcut(link, "C:\\q\\q.exe", &why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(why.rfind("error 0x", 0), std::string::npos)
        << "the system's text, not a bare number: " << why;
  }
  EXPECT_EQ(List(dir.path()), std::vector<std::wstring>{L"file"});
}

// A link holds a target of up to 260 characters; the object saves a longer one as a link
// without any. Such a link is no shortcut: false, with the target named, and no file left.
TEST_F(Win32DesktopTest, ATargetTheLinkCannotHoldGivesFalseAndNoFile) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(::CreateDirectoryW((dir / L"Desktop").c_str(), nullptr));
  std::wstring folder = dir.path();
  while (folder.size() < 300) {
    folder += L"\\" + std::wstring(40, L'f');
    ASSERT_TRUE(::CreateDirectoryW(win32_test::Long(folder).c_str(), nullptr));
  }
  ASSERT_TRUE(WriteFile(folder + L"\\tool.exe", "MZ"));
  const std::string target = Cp1251(folder + L"\\tool.exe");
  const std::string link = Cp1251(dir / L"Desktop\\tool.lnk");
  std::string why;
  EXPECT_FALSE(Win32Desktop().WriteShortcut(link, target, &why));
  EXPECT_EQ(why, core::FormatMessage(core::messages::kLinkTargetLost, target));
  EXPECT_EQ(List(dir / L"Desktop"), std::vector<std::wstring>{});
  // A target the link holds is read back as set, and the link stays.
  ASSERT_TRUE(WriteFile(dir / L"short.exe", "MZ"));
  EXPECT_TRUE(Win32Desktop().WriteShortcut(link, Cp1251(dir / L"short.exe"), &why)) << why;
  EXPECT_EQ(List(dir / L"Desktop"), std::vector<std::wstring>{L"tool.lnk"});
}

// Every failure of the shell link object is a false with the system's reason, never an
// exception: here the object cannot even be made (a thread that did not initialise COM).
TEST_F(Win32DesktopTest, AShellLinkObjectThatCannotBeMadeGivesFalseNotAnError) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(WriteFile(dir / L"tool.exe", "MZ"));
  bool written = true, threw = false;
  std::string why;
  std::thread without_com([&] {
    try {
      written = Win32Desktop().WriteShortcut(Cp1251(dir / L"tool.lnk"), Cp1251(dir / L"tool.exe"),
                                             &why);
    } catch (...) {
      threw = true;
    }
  });
  without_com.join();
  EXPECT_FALSE(threw);
  EXPECT_FALSE(written);
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(List(dir.path()), std::vector<std::wstring>{L"tool.exe"});
}

TEST_F(Win32DesktopTest, MakeDesktopLinkWritesIntoTheFolderTheRegistryNames) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::wstring desk = dir / kDeskWide;
  // The registry may spell the folder with "/": the message shows the host's "\" throughout.
  std::wstring slashed = desk;
  for (wchar_t& c : slashed) c = c == L'\\' ? L'/' : c;
  SetDesktop(slashed);
  Win32Desktop desktop;
  Win32FileSystem files;
  // The folder named does not exist yet: the core's own message, naming the shortcut.
  try {
    core::MakeDesktopLink(desktop, files, "C:\\program files\\quorvane\\quorvane.howto.doc");
    ADD_FAILURE() << "no error without the desktop folder";
  } catch (const core::InstallError& e) {
    EXPECT_NE(std::string(e.what()).find(Cp1251(desk) + "\\quorvane.howto.lnk"), std::string::npos)
        << Utf8(WideFromCp1251(e.what()));
  }
  SetDesktop(desk);
  ASSERT_TRUE(::CreateDirectoryW(desk.c_str(), nullptr));
  core::MakeDesktopLink(desktop, files, "C:\\program files\\quorvane\\quorvane.howto.doc");
  EXPECT_EQ(List(desk), std::vector<std::wstring>{L"quorvane.howto.lnk"});
  EXPECT_EQ(Utf8(LoadLink(desk + L"\\quorvane.howto.lnk").path),
            "C:\\program files\\quorvane\\quorvane.howto.doc");

  // Without the value: the lookup's message, and no shortcut anywhere.
  RemoveDesktop();
  try {
    core::MakeDesktopLink(desktop, files, "C:\\program files\\quorvane\\readme");
    ADD_FAILURE() << "no error without the value";
  } catch (const core::InstallError& e) {
    EXPECT_STREQ(e.what(), "\"Desktop\" item not found in registry");
  }
  EXPECT_EQ(List(desk), std::vector<std::wstring>{L"quorvane.howto.lnk"});
}

TEST_F(Win32DesktopTest, ADesktopNamedOutsideTheCodePageStillGetsTheShortcut) {
  // A user whose desktop folder has characters CP1251 lacks ("Ωμέγα", a Greek user name): the
  // folder must reach the system unchanged, not with "?" in place of each character.
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::wstring desk = dir / L"\u03A9\u03BC\u03AD\u03B3\u03B1";
  ASSERT_TRUE(::CreateDirectoryW(desk.c_str(), nullptr));
  SetDesktop(desk);
  Win32Desktop desktop;
  Win32FileSystem files;
  try {
    core::MakeDesktopLink(desktop, files, "C:\\program files\\quorvane\\quorvane.exe");
  } catch (const core::InstallError& e) {
    ADD_FAILURE() << Utf8(WideFromCp1251(e.what()));
  }
  EXPECT_EQ(List(desk), std::vector<std::wstring>{L"quorvane.lnk"});
}

}  // namespace
}  // namespace platform::win32
