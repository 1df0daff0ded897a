// Script paths onto POSIX paths: the mapping table, and absolute paths from the current folder.
#include "platform/posix/paths.h"

#include <gtest/gtest.h>

#include "core/cp1251.h"
#include "support/posix_temp_dir.h"

namespace platform::posix {
namespace {

TEST(PosixPaths, NativePathTable) {
  struct Case {
    const char* script;
    const char* native;
  };
  const Case cases[] = {
      {"", ""},
      {"c:\\program files\\quorvane\\quorvane.exe", "/program files/quorvane/quorvane.exe"},
      {"C:\\q\\", "/q/"},
      {"c:", "/"},
      {"c:\\", "/"},
      {"c:foo\\bar", "/foo/bar"},
      {"c:\\program files\\quorvane\\\\exe\\dat\\filename.ext",
       "/program files/quorvane/exe/dat/filename.ext"},
      {"data\\bin\\\\dat\\filename.ext", "data/bin/dat/filename.ext"},
      {"data/bin\\/\\x", "data/bin/x"},
      {"\\\\server\\share\\f", "/server/share/f"},
      {"\\", "/"},
      {"/", "/"},
      {"quorvane.exe", "quorvane.exe"},
      {"1:\\x", "1:/x"},  // not a drive letter
      {"ab:\\x", "ab:/x"},
      // "Рабочий стол\файл.txt" in CP1251 becomes UTF-8.
      {"\xD0\xE0\xE1\xEE\xF7\xE8\xE9 \xF1\xF2\xEE\xEB\\\xF4\xE0\xE9\xEB.txt",
       "\xD0\xA0\xD0\xB0\xD0\xB1\xD0\xBE\xD1\x87\xD0\xB8\xD0\xB9 \xD1\x81\xD1\x82\xD0\xBE\xD0\xBB/"
       "\xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NativePath(c.script), c.native) << c.script;
  }
}

// Host text taken into the core (HOME, --dir, the edit box) names the same file when it goes back
// to the host, whatever it holds: characters outside CP1251, and bytes of no UTF-8 character.
TEST(PosixPaths, HostTextOutsideTheCodePageComesBackUnchanged) {
  const char* const hosts[] = {
      "/home/jos\xC3\xA9/app",                  // josé
      "/home/\xE6\x97\xA5\xE6\x9C\xAC/app",     // 日本
      "/home/\xF0\x9F\x98\x80",                 // an astral character
      "/home/jos\xE9/app",                      // Latin-1, no UTF-8 at all
      "/home/\x80\xFF/y\xFF",                   // the first and last stray bytes
      "/home/\xD0\x81\xD0\xB6\xC2\x98/x",       // Ёж and U+0098
  };
  for (const char* host : hosts) {
    SCOPED_TRACE(host);
    const std::string core = core::FromUtf8(host);
    EXPECT_EQ(NativePath(core), host);
    // Joined with script text, as DstDir and DstName are.
    EXPECT_EQ(NativePath(core + "\\sub\\f.txt"), std::string(host) + "/sub/f.txt");
  }
}

TEST(PosixPaths, RelativePathsAreMadeAbsoluteFromTheCurrentFolder) {
  native_test::TempDir dir;
  ASSERT_TRUE(dir.ok());
  native_test::ScopedCwd cwd(dir.path());
  ASSERT_TRUE(cwd.ok());
  // The temporary folder may itself sit behind a symbolic link; compare with getcwd's view.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  EXPECT_EQ(AbsoluteNativePath("bin\\tool"), std::string(here) + "/bin/tool");
  EXPECT_EQ(AbsoluteNativePath("c:\\bin\\tool"), "/bin/tool");
  EXPECT_EQ(AbsoluteNativePath("\\opt\\tool"), "/opt/tool");
  EXPECT_EQ(AbsoluteNativePath(""), "");
}

}  // namespace
}  // namespace platform::posix
