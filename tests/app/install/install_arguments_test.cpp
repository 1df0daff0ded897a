// The install program's command line: the switches in any letter case, the help spellings, and
// the argument at fault named for the box that shows it.
#include "arguments.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using Mode = Arguments::Mode;

TEST(InstallArguments, KnownAnswers) {
  struct Case {
    std::vector<std::string> args;
    bool parsed;
    Mode mode;
    std::string dir, log;     // "" when none
    std::string culprit;      // the argument named when refused
  };
  const Case cases[] = {
      {{}, true, Mode::kWindow, "", "", ""},
      {{"/S"}, true, Mode::kSilent, "", "", ""},
      {{"/s"}, true, Mode::kSilent, "", "", ""},
      {{"--SILENT"}, true, Mode::kSilent, "", "", ""},
      {{"/s", "/d=c:\\x"}, true, Mode::kSilent, "c:\\x", "", ""},
      {{"/S", "/D=c:\\X"}, true, Mode::kSilent, "c:\\X", "", ""},
      {{"/S", "/Log=a.log"}, true, Mode::kSilent, "", "a.log", ""},
      {{"/S", "/log=a.log", "--DIR", "d"}, true, Mode::kSilent, "d", "a.log", ""},
      {{"--dir=e:\\y", "--silent"}, true, Mode::kSilent, "e:\\y", "", ""},
      {{"/?"}, true, Mode::kHelp, "", "", ""},
      {{"-?"}, true, Mode::kHelp, "", "", ""},
      {{"--Help"}, true, Mode::kHelp, "", "", ""},
      {{"-H"}, true, Mode::kHelp, "", "", ""},
      {{"C:\\Users\\me\\file.txt"}, false, Mode::kWindow, "", "", "C:\\Users\\me\\file.txt"},
      {{"/S", "/X"}, false, Mode::kWindow, "", "", "/X"},
      {{"/d=c:\\x"}, false, Mode::kWindow, "", "", "/d=c:\\x"},
      {{"/LOG=l"}, false, Mode::kWindow, "", "", "/LOG=l"},
      {{"/S", "/s"}, false, Mode::kWindow, "", "", "/s"},
      {{"/S", "/D="}, false, Mode::kWindow, "", "", "/D="},
      {{"/S", "/d=a", "/D=b"}, false, Mode::kWindow, "", "", "/D=b"},
      {{"/silent"}, false, Mode::kWindow, "", "", "/silent"},
  };
  for (const Case& c : cases) {
    std::string all;
    for (const std::string& a : c.args) all += "[" + a + "]";
    SCOPED_TRACE(all);
    std::string why, culprit;
    const auto got = ParseArguments(c.args, &why, &culprit);
    ASSERT_EQ(got.has_value(), c.parsed) << why;
    if (!got) {
      EXPECT_FALSE(why.empty());
      EXPECT_EQ(culprit, c.culprit);
      continue;
    }
    EXPECT_EQ(got->mode, c.mode);
    EXPECT_EQ(got->dir.value_or(""), c.dir);
    // The host takes the folder from the argument itself, at the place the parse says.
    if (got->dir) {
      ASSERT_LT(got->dir_index, c.args.size());
      EXPECT_EQ(c.args[got->dir_index].substr(got->dir_offset), c.dir);
    }
    EXPECT_EQ(got->log.value_or(""), c.log);
  }
}

TEST(InstallArguments, AsksSilentWhateverElseIsWrong) {
  EXPECT_TRUE(AsksSilent({"/s", "/X"}));
  EXPECT_TRUE(AsksSilent({"file.txt", "--Silent"}));
  EXPECT_FALSE(AsksSilent({"/?"}));
  EXPECT_FALSE(AsksSilent({"/d=c:\\x", "/SS"}));
}

}  // namespace
}  // namespace app
