// The POSIX Desktop port: the desktop folder from a fake HOME and XDG config, and shortcut files
// read back with lnkinfo (from liblnk-utils).
#include "platform/posix/desktop.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/cp1251.h"
#include "core/error.h"
#include "core/shortcut.h"
#include "platform/posix/file_system.h"
#include "posix_temp_dir.h"

namespace platform::posix {
namespace {

using native_test::ScopedEnv;
using native_test::ScriptPath;
using native_test::TempDir;
using native_test::WriteFile;

// The message GetShellFolder throws, or "" when it gives a folder (then put in *folder).
std::string Lookup(std::string* folder, const std::string& name = "Desktop") {
  // Each lookup runs on a new PosixDesktop, so it starts from the environment the test has just
  // set. On an error *folder keeps its earlier value: a test that expects one must check the
  // message, not the folder.
  try {
    *folder = PosixDesktop().GetShellFolder(name);
  } catch (const core::InstallError& e) {
    return e.what();
  }
  return "";
}

TEST(PosixDesktop, DesktopFolderLookupTable) {
  TempDir home;
  ASSERT_TRUE(home.ok());
  struct Case {
    const char* what;
    const char* user_dirs;  // nullptr: no file
    std::string folder;     // expected, CP1251
  };
  // Built after home, because most expected folders contain its path. An entry that is passed over
  // counts as no entry and gives Desktop below home, while a good one is taken as written, with
  // $HOME filled in.
  const Case cases[] = {
      {"no user-dirs file", nullptr, home / "Desktop"},
      {"the usual entry", "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", home / "Desktop"},
      // "Рабочий стол" in UTF-8 in the file, CP1251 in the result.
      {"a Russian desktop",
       "# written by xdg-user-dirs-update\nXDG_DOWNLOAD_DIR=\"$HOME/x\"\n"
       "XDG_DESKTOP_DIR=\"$HOME/\xD0\xA0\xD0\xB0\xD0\xB1\xD0\xBE\xD1\x87\xD0\xB8\xD0\xB9 "
       "\xD1\x81\xD1\x82\xD0\xBE\xD0\xBB\"\n",
       home / "\xD0\xE0\xE1\xEE\xF7\xE8\xE9 \xF1\xF2\xEE\xEB"},
      {"an absolute folder", "XDG_DESKTOP_DIR=\"/srv/desk\"\n", "/srv/desk"},
      {"the last entry wins", "XDG_DESKTOP_DIR=\"/a\"\nXDG_DESKTOP_DIR=\"/b\"\n", "/b"},
      {"escaped quote", "XDG_DESKTOP_DIR=\"/a\\\"b\"\n", "/a\"b"},
      {"a relative entry is ignored", "XDG_DESKTOP_DIR=\"Desktop\"\n", home / "Desktop"},
      {"$HOMEx is not $HOME", "XDG_DESKTOP_DIR=\"$HOMEx\"\n", home / "Desktop"},
      {"a commented entry", "#XDG_DESKTOP_DIR=\"/a\"\n", home / "Desktop"},
      {"home itself", "XDG_DESKTOP_DIR=\"$HOME/\"\n", home.path() + "/"},
  };
  ScopedEnv home_env("HOME", home.path().c_str());
  // Unset, so that the lookup reads $HOME/.config; a value inherited from the session would lead
  // it past the file the rows write.
  ScopedEnv config_env("XDG_CONFIG_HOME", nullptr);
  ASSERT_EQ(mkdir((home / ".config").c_str(), 0755), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous row's file must go, or a row without one would read it. The result is not
    // checked, because before the first row there is nothing to remove.
    std::remove((home / ".config/user-dirs.dirs").c_str());
    if (c.user_dirs != nullptr) WriteFile(home / ".config/user-dirs.dirs", c.user_dirs);
    std::string folder;
    EXPECT_EQ(Lookup(&folder), "");
    EXPECT_EQ(folder, c.folder);
  }
}

TEST(PosixDesktop, XdgConfigHomeIsReadWhenAbsolute) {
  TempDir home, config;
  ASSERT_TRUE(home.ok() && config.ok());
  WriteFile(config / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"/from/config\"\n");
  ScopedEnv home_env("HOME", home.path().c_str());
  std::string folder;
  {
    // The file lies directly in this folder, with no .config between.
    ScopedEnv config_env("XDG_CONFIG_HOME", config.path().c_str());
    EXPECT_EQ(Lookup(&folder), "");
    EXPECT_EQ(folder, "/from/config");
  }
  {
    // A relative value counts as unset. This home has no .config/user-dirs.dirs either, so the
    // default remains: Desktop below home.
    ScopedEnv config_env("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(Lookup(&folder), "");
    EXPECT_EQ(folder, home / "Desktop");
  }
}

TEST(PosixDesktop, LookupFailuresKeepTheirMessages) {
  TempDir home;
  ASSERT_TRUE(home.ok());
  std::string folder;
  // Without a home the error is worded as a failed registry lookup, even on this host; an unset
  // and an empty HOME must give the same text.
  const std::string no_key =
      "Folder key \"\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\" "
      "not found";
  {
    ScopedEnv home_env("HOME", nullptr);
    EXPECT_EQ(Lookup(&folder), no_key);
  }
  {
    ScopedEnv home_env("HOME", "");
    EXPECT_EQ(Lookup(&folder), no_key);
  }
  ScopedEnv home_env("HOME", home.path().c_str());
  ScopedEnv config_env("XDG_CONFIG_HOME", home.path().c_str());
  // An entry with an empty value differs from a missing one: it raises an error instead of falling
  // back to Desktop below home.
  WriteFile(home / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"\"\n");
  EXPECT_EQ(Lookup(&folder), "\"Desktop\" item not found in registry");
  EXPECT_EQ(Lookup(&folder, "Programs"), "\"Programs\" item not found in registry");
}

// The read-back needs lnkinfo, which the build's set-up installs: a missing reader fails the
// tests that use it rather than letting them pass unread.
bool HaveLnkinfo() {
  return access("/usr/bin/lnkinfo", X_OK) == 0;
}

// Returns the tool's output and error text together, so that a failed expectation prints its
// complaint too. The path stands between single quotes in a shell command and so must not contain
// one. If popen fails the result is empty.
std::string RunLnkinfo(const std::string& file) {
  std::string out;
  if (FILE* p = popen(("/usr/bin/lnkinfo '" + file + "' 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

TEST(PosixDesktop, ShortcutReadsBackWithLnkinfo) {
  ASSERT_TRUE(HaveLnkinfo()) << "lnkinfo (liblnk-utils) is not installed";
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(mkdir((dir / "Desktop").c_str(), 0755), 0);
  // "Программа" below the install folder: CP1251 in the script, UTF-8 on disk.
  ASSERT_EQ(mkdir((dir / "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD0\xB0")
                      .c_str(),
                  0755),
            0);
  const std::string target_native =
      dir / "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD0\xB0/quorvane.exe";
  // The size is chosen to be recognised in the read-back: the link must record 12345 bytes for its
  // target.
  WriteFile(target_native, std::string(12345, 'x'), 0755);
  // The shortcut is asked for in the script's form, CP1251; target_native stays in UTF-8 for
  // comparing with what lnkinfo prints.
  const std::string target = core::FromUtf8(ScriptPath(target_native));

  PosixDesktop desktop;
  const std::string link = core::LinkFileName(ScriptPath(dir / "Desktop"), target);
  std::string why;
  ASSERT_TRUE(desktop.WriteShortcut(link, target, &why)) << why;
  ASSERT_TRUE(native_test::Exists(dir / "Desktop/quorvane.lnk"));
  EXPECT_EQ(native_test::ModeOf(dir / "Desktop/quorvane.lnk"), 0644u);

  const std::string info = RunLnkinfo(dir / "Desktop/quorvane.lnk");
  // The path went in as CP1251 and must come back in the host's form; the closing "\n" in the
  // pattern makes sure that nothing follows it.
  EXPECT_NE(info.find("Local path\t\t\t: " + target_native + "\n"), std::string::npos) << info;
  EXPECT_NE(info.find("File size\t\t\t: 12345 bytes"), std::string::npos) << info;
  EXPECT_NE(info.find("FILE_ATTRIBUTE_NORMAL"), std::string::npos) << info;
  // Empty output would pass these four checks as well; the three above rule that out.
  EXPECT_EQ(info.find("Command line arguments"), std::string::npos) << info;
  EXPECT_EQ(info.find("Working directory"), std::string::npos) << info;
  EXPECT_EQ(info.find("Description"), std::string::npos) << info;
  EXPECT_EQ(info.find("Icon location"), std::string::npos) << info;
}

TEST(PosixDesktop, AShortcutThatCannotBeWrittenGivesTheReason) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  WriteFile(dir / "file", "x");
  PosixDesktop desktop;
  std::string why;
  // Both reasons concern the link's folder: here it does not exist, and in the second call a plain
  // file stands in its place.
  EXPECT_FALSE(desktop.WriteShortcut(ScriptPath(dir / "no-desktop\\q.lnk"), "c:\\q\\q.exe", &why));
  EXPECT_EQ(why, "No such file or directory");
  EXPECT_FALSE(desktop.WriteShortcut(ScriptPath(dir / "file\\q.lnk"), "c:\\q\\q.exe", &why));
  EXPECT_EQ(why, "Not a directory");
  // Neither attempt may leave anything behind, such as a partly written link.
  EXPECT_EQ(native_test::List(dir.path()), std::vector<std::string>{"file"});
}

TEST(PosixDesktop, MakeDesktopLinkWritesIntoTheLookedUpFolder) {
  TempDir home;
  ASSERT_TRUE(home.ok());
  ScopedEnv home_env("HOME", home.path().c_str());
  ScopedEnv config_env("XDG_CONFIG_HOME", nullptr);
  PosixDesktop desktop;
  PosixFileSystem files;
  // No desktop folder yet: the core raises its own message naming the shortcut, in the host's
  // form throughout (the name is joined to the desktop folder with the script's "\").
  try {
    core::MakeDesktopLink(desktop, files, "c:\\program files\\quorvane\\quorvane.exe");
    // This records a failure without raising an InstallError, so the catch below cannot hide it.
    ADD_FAILURE() << "no error without a desktop folder";
  } catch (const core::InstallError& e) {
    EXPECT_NE(std::string(e.what()).find(home / "Desktop/quorvane.lnk"), std::string::npos)
        << e.what();
  }
  ASSERT_EQ(mkdir((home / "Desktop").c_str(), 0755), 0);
  core::MakeDesktopLink(desktop, files, "c:\\program files\\quorvane\\quorvane.exe");
  EXPECT_TRUE(native_test::Exists(home / "Desktop/quorvane.lnk"));
  ASSERT_TRUE(HaveLnkinfo()) << "lnkinfo (liblnk-utils) is not installed";
  const std::string info = RunLnkinfo(home / "Desktop/quorvane.lnk");
  // The drive letter is dropped and each "\" becomes "/", so c:\program files is read back as
  // /program files.
  EXPECT_NE(info.find("Local path\t\t\t: /program files/quorvane/quorvane.exe\n"),
            std::string::npos)
      << info;
}

}  // namespace
}  // namespace platform::posix
