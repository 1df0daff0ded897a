// The shortcut's file name on the desktop.
#include "core/shortcut.h"

#include <gtest/gtest.h>

namespace core {
namespace {

TEST(LinkFileName, KnownAnswers) {
  struct Case {
    const char* folder;
    const char* target;
    const char* link;
  } const cases[] = {
      {"C:\\Users\\u\\Desktop", "c:\\program files\\quorvane\\quorvane.exe", "C:\\Users\\u\\Desktop\\quorvane.lnk"},
      {"D", "c:\\q\\quorvane.howto.doc", "D\\quorvane.howto.lnk"},
      {"D", "c:\\q\\readme", "D\\readme.lnk"},
      {"D", "c:\\q\\bin\\tool.exe", "D\\tool.lnk"},
      {"D\\", "c:\\q\\a.exe", "D\\\\a.lnk"},  // a folder ending with a backslash gets a second one
      {"D", "c:a.exe", "D\\a.lnk"},
      {"D", "a.b\\c", "D\\c.lnk"},           // the dot of a folder is no extension
  };
  for (const auto& c : cases) EXPECT_EQ(LinkFileName(c.folder, c.target), c.link) << c.target;
}

}  // namespace
}  // namespace core
