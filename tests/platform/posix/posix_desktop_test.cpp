// The POSIX Desktop port: the desktop folder from a fake HOME and XDG config, and shortcut files
// read back with desktop-file-validate (from desktop-file-utils).
#include "platform/posix/desktop.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "core/cp1251.h"
#include "core/error.h"
#include "core/shortcut.h"
#include "platform/posix/file_system.h"
#include "support/posix_temp_dir.h"

namespace platform::posix {
namespace {

using native_test::ScopedEnv;
using native_test::ScriptPath;
using native_test::TempDir;
using native_test::WriteFile;

// The message GetShellFolder throws, or "" when it gives a folder (then put in *folder).
std::string Lookup(std::string* folder, const std::string& name = "Desktop") {
  // Only core::InstallError is turned into text; another exception type would end the test as a
  // failure. When the lookup throws, the assignment does not happen, so *folder keeps what it held
  // before the call.
  try {
    *folder = PosixDesktop().GetShellFolder(name);
  } catch (const core::InstallError& e) {
    return e.what();
  }
  return "";
}

// Each row puts its own user-dirs.dirs under one temporary home and looks the folder up afresh.
// Rows whose entry is missing, commented out, relative or built on $HOMEx expect the fallback,
// Desktop below home. The folders named need not exist: nothing here creates /srv/desk or /b, so
// the lookup must answer from the text alone.
TEST(PosixDesktop, DesktopFolderLookupTable) {
  TempDir home;
  ASSERT_TRUE(home.ok());
  struct Case {
    const char* what;
    const char* user_dirs;  // nullptr: no file
    // The file is UTF-8 but the script side is CP1251, so the Russian row's 11 letters and a blank
    // go in as 23 bytes and must come back as 12.
    std::string folder;     // expected, CP1251
  };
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
  // A value inherited from whoever runs the tests would send the lookup to their own
  // configuration, so the variable is cleared and the search goes to .config below the fake home.
  ScopedEnv config_env("XDG_CONFIG_HOME", nullptr);
  ASSERT_EQ(mkdir((home / ".config").c_str(), 0755), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing the previous row's file keeps the rows independent of their order. The result is
    // ignored because the first row has nothing to remove.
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
    ScopedEnv config_env("XDG_CONFIG_HOME", config.path().c_str());
    EXPECT_EQ(Lookup(&folder), "");
    EXPECT_EQ(folder, "/from/config");
  }
  {
    // A relative value is passed over in favour of .config below home. That has no user-dirs.dirs
    // here, so the answer is the default and not /from/config.
    ScopedEnv config_env("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(Lookup(&folder), "");
    EXPECT_EQ(folder, home / "Desktop");
  }
}

TEST(PosixDesktop, LookupFailuresKeepTheirMessages) {
  TempDir home;
  ASSERT_TRUE(home.ok());
  std::string folder;
  // Expected when there is no home to start from: an unset and an empty HOME both count as the
  // whole key missing, while a single folder without a value gives the "item" message further
  // down.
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
  // Pointing the configuration at home itself lets the file lie directly in it, without a .config
  // folder.
  ScopedEnv config_env("XDG_CONFIG_HOME", home.path().c_str());
  WriteFile(home / "user-dirs.dirs", "XDG_DESKTOP_DIR=\"\"\n");
  // An empty entry is an error, unlike a relative one, which falls back to Desktop below home.
  EXPECT_EQ(Lookup(&folder), "\"Desktop\" item not found in registry");
  EXPECT_EQ(Lookup(&folder, "Programs"), "\"Programs\" item not found in registry");
}

// The read-back needs desktop-file-validate (desktop-file-utils), which the build's set-up
// installs: a missing validator fails the tests that use it rather than letting them pass unread.
bool HaveValidator() {
  return access("/usr/bin/desktop-file-validate", X_OK) == 0;
}

// What desktop-file-validate says of file (nothing when it is valid), and its exit status.
std::pair<int, std::string> Validate(const std::string& file) {
  std::string out;
  // Stays -1 if the validator cannot be started, so a caller's check for 0 fails.
  int status = -1;
  // The single quotes stop the shell from expanding the $1 in the tested name, so file must not
  // contain a single quote. Errors are merged into the output so that one string holds everything
  // said.
  if (FILE* p = popen(("/usr/bin/desktop-file-validate '" + file + "' 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    // pclose gives a wait status, not the bare exit code: an exit code of 1 arrives as 256. Only 0
    // can be compared directly.
    status = pclose(p);
  }
  return {status, out};
}

// A file that cannot be opened reads as "", which fails a comparison with any expected text.
std::string ReadText(const std::string& file) {
  std::string out;
  if (FILE* f = fopen(file.c_str(), "rb")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    fclose(f);
  }
  return out;
}

// The entry's values as desktop entries escape them: a target with blanks and every character
// that an Exec argument must escape, a name with a line break.
TEST(DesktopEntry, KnownAnswers) {
  struct Case {
    const char* name;
    const char* target;
    const char* folder;
    // Exec is escaped twice: quoting puts a backslash before ", `, $ and \, then the string rules
    // double every backslash. So $H becomes \$H and then \\$H in the file, one backslash becomes
    // four, and % becomes %%. The C++ literals double them once more. Path is not quoted, even
    // with blanks.
    const char* text;
  } const cases[] = {
      {"quorvane", "/opt/quorvane/quorvane.exe", "/opt/quorvane",
       "[Desktop Entry]\nType=Application\nName=quorvane\nExec=\"/opt/quorvane/quorvane.exe\"\n"
       "Path=/opt/quorvane\n"},
      {"a b", "/opt/my app/a b", "/opt/my app",
       "[Desktop Entry]\nType=Application\nName=a b\nExec=\"/opt/my app/a b\"\nPath=/opt/my app\n"},
      {"x", "/o/\"q\" `c` $H \\ 50%", "/o",
       "[Desktop Entry]\nType=Application\nName=x\n"
       "Exec=\"/o/\\\\\"q\\\\\" \\\\`c\\\\` \\\\$H \\\\\\\\ 50%%\"\nPath=/o\n"},
      {"two\nlines\ttab", "/t\\x", "/",
       "[Desktop Entry]\nType=Application\nName=two\\nlines\\ttab\nExec=\"/t\\\\\\\\x\"\nPath=/\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DesktopEntry(c.name, c.target, c.folder), c.text) << c.target;
  }
}

TEST(PosixDesktop, ShortcutIsAValidDesktopEntry) {
  ASSERT_TRUE(HaveValidator()) << "desktop-file-validate (desktop-file-utils) is not installed";
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(mkdir((dir / "Desktop").c_str(), 0755), 0);
  // "Моя программа" below the install folder: CP1251 in the script, UTF-8 on disk.
  const std::string folder = dir / "\xD0\x9C\xD0\xBE\xD1\x8F \xD0\xBF\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD0\xB0";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string target_native = folder + "/quorvane $1.exe";
  WriteFile(target_native, std::string(12345, 'x'), 0755);
  // The port takes CP1251 paths, while the folder and file above were made with UTF-8 bytes. The
  // text expected below uses the UTF-8 folder, so it also checks the conversion back.
  const std::string target = core::FromUtf8(ScriptPath(target_native));

  PosixDesktop desktop;
  const std::string link =
      core::LinkFileName(ScriptPath(dir / "Desktop"), target, desktop.LinkExtension());
  std::string why;
  ASSERT_TRUE(desktop.WriteShortcut(link, target, &why)) << why;
  const std::string file = dir / "Desktop/quorvane $1.desktop";
  ASSERT_TRUE(native_test::Exists(file));
  // umask can only be read by setting it, so the old value is put back at once. With 022 the
  // expected mode is 0755, with 077 it is 0700.
  const mode_t mask = umask(022);
  umask(mask);
  EXPECT_EQ(native_test::ModeOf(file), 0755u & ~mask);
  EXPECT_EQ(ReadText(file), "[Desktop Entry]\nType=Application\nName=quorvane $1\nExec=\"" +
                                folder + "/quorvane \\\\$1.exe\"\nPath=" + folder + "\n");
  const auto [status, said] = Validate(file);
  EXPECT_EQ(status, 0) << said;
  // The validator can print warnings and still exit with 0, so silence is checked as well.
  EXPECT_EQ(said, "");
  EXPECT_EQ(native_test::List(dir / "Desktop"), std::vector<std::string>{"quorvane $1.desktop"});
}

TEST(PosixDesktop, AShortcutThatCannotBeWrittenGivesTheReason) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  // A regular file standing where a folder is needed gives the second failure; the first comes
  // from a folder that does not exist.
  WriteFile(dir / "file", "x");
  PosixDesktop desktop;
  std::string why;
  EXPECT_FALSE(
      desktop.WriteShortcut(ScriptPath(dir / "no-desktop\\q.desktop"), "c:\\q\\q.exe", &why));
  EXPECT_EQ(why, "No such file or directory");
  EXPECT_FALSE(desktop.WriteShortcut(ScriptPath(dir / "file\\q.desktop"), "c:\\q\\q.exe", &why));
  EXPECT_EQ(why, "Not a directory");
  // Neither attempt may leave a partial shortcut or create the missing folder.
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
    ADD_FAILURE() << "no error without a desktop folder";
  } catch (const core::InstallError& e) {
    EXPECT_NE(std::string(e.what()).find(home / "Desktop/quorvane.desktop"), std::string::npos)
        << e.what();
  }
  // With the folder in place the same call must succeed, which shows that its absence alone caused
  // the error.
  ASSERT_EQ(mkdir((home / "Desktop").c_str(), 0755), 0);
  core::MakeDesktopLink(desktop, files, "c:\\program files\\quorvane\\quorvane.exe");
  EXPECT_EQ(native_test::List(home / "Desktop"), std::vector<std::string>{"quorvane.desktop"});
  // The drive is dropped and the separators turned, so c:\program files\quorvane becomes /program
  // files/quorvane. The target does not have to exist for the shortcut to be written.
  EXPECT_NE(ReadText(home / "Desktop/quorvane.desktop")
                .find("\nExec=\"/program files/quorvane/quorvane.exe\"\nPath=/program files/quorvane\n"),
            std::string::npos);
}

}  // namespace
}  // namespace platform::posix
