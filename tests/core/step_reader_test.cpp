// The step reader: file lines, flag lines, blocks, lists, persistence, and the worked example.
#include "core/step_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace core {
namespace {

// The expected record is filled by position: source name, installed name, package entry, then 'y'
// for a packed file or 'n' for a plain one.
struct FileLineCase {
  const char* line;
  TFileRec expected;
};

// A line splits at "|" into at most four trimmed fields, the last keeping any further bars. The
// first is the source name, whose case is kept. A sub-path is lower-cased and joined to the name
// without its own folders, so "\dat\filename.ext" under "\exe\dat\" gives "\exe\dat\filename.ext".
// "r:" and "lzw" count in any case and in either order. The entry name is upper-cased, CP1251
// letters included, which is why \xEF\xF0 becomes \xCF\xD0, but a blank after "r:" stays part of
// it.
TEST(ParseFileLine, KnownAnswers) {
  const FileLineCase cases[] = {
      {"admin.exe | R:ADM | LZW", {"admin.exe", "admin.exe", "ADM", 'y'}},
      {"fbintl.dll | \\intl\\ | R:INT | LZW", {"fbintl.dll", "\\intl\\fbintl.dll", "INT", 'y'}},
      {"coloredwaves.jpg | \\skinz\\ | R:JCW", {"coloredwaves.jpg", "\\skinz\\coloredwaves.jpg", "JCW", 'n'}},
      {"a.txt", {"a.txt", "a.txt", "", 'n'}},
      {"x.dat|lzw|r:abc", {"x.dat", "x.dat", "ABC", 'y'}},
      {"x.dat | R:q | Lzw", {"x.dat", "x.dat", "Q", 'y'}},
      {"x.dat | \\Sub\\ | r:Q", {"x.dat", "\\sub\\x.dat", "Q", 'n'}},
      {"x.dat | R:A | \\sub\\", {"x.dat", "x.dat", "A", 'n'}},  // a sub-path counts in field 2 only
      {"\\dat\\filename.ext | \\exe\\dat\\ | lzw", {"\\dat\\filename.ext", "\\exe\\dat\\filename.ext", "", 'y'}},
      {"filename.ext |R:123 |LZW", {"filename.ext", "filename.ext", "123", 'y'}},
      {"x.dat | \\\\", {"x.dat", "x.dat", "", 'n'}},  // two backslashes are no sub-path
      {"a | b | c | lzw | d", {"a", "a", "", 'n'}},   // field 4 is "lzw | d"
      {"x.dat | r: adm", {"x.dat", "x.dat", " ADM", 'n'}},
      {"x.dat | r:", {"x.dat", "x.dat", "", 'n'}},
      {"   ", {"", "", "", 'n'}},
      {"x | r:a | r:b", {"x", "x", "B", 'n'}},        // the last "r:" counts
      {"Prog.EXE | \\Bin\\", {"Prog.EXE", "\\bin\\Prog.EXE", "", 'n'}},
      {"\xCF\xF0\xEE\xE3.exe | r:\xEF\xF0", {"\xCF\xF0\xEE\xE3.exe", "\xCF\xF0\xEE\xE3.exe", "\xCF\xD0", 'n'}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseFileLine(c.line), c.expected) << c.line;
}

// The line is cut at its first bar, and only the file part is trimmed. The flag part must be
// exactly "y", so "y | prog.exe" holds "y " and gives 'n', while "n|a|b " gives the file "a|b".
TEST(ParseFlagLine, KnownAnswers) {
  struct Case {
    const char* line;
    char flag;
    const char* file;
  } const cases[] = {
      {"y|prog.exe", 'y', "prog.exe"}, {"y | prog.exe", 'n', "prog.exe"},
      {"Y|prog.exe", 'n', "prog.exe"}, {"prog.exe", 'n', ""},
      {"y", 'y', ""},                  {"n|a|b ", 'n', "a|b"},
  };
  for (const auto& c : cases) {
    // Both outputs start with values that no case expects, so a call that left one untouched would
    // fail. A bare "y", for example, has to clear the file instead of keeping "old".
    char flag = kFlagUnset;
    std::string file = "old";
    ParseFlagLine(c.line, flag, file);
    EXPECT_EQ(flag, c.flag) << c.line;
    EXPECT_EQ(file, c.file) << c.line;
  }
}

// Reads a whole script and records what each call found, for compact expectations.
struct Script {
  // Shared by successive calls: RuleLine is the reading position, and the values found so far stay
  // here for later blocks.
  InstallState state;
  std::vector<Step> steps;
  explicit Script(std::string text) {
    state.RuleText = std::move(text);
    // Lines are numbered from 1.
    state.RuleLine = 1;
  }
  Step Next() {
    // The index is rebuilt from the text on each call, so the only position carried from one call
    // to the next is state.RuleLine.
    const LineIndex lines(state.RuleText);
    steps.push_back(ReadStep(state, lines));
    return steps.back();
  }
};

// Blanks and tabs around a block line do not matter, but its case does. Empty lines and comments
// are passed over within the same call, so the fourth case reaches "<start>" at once. An "<end>"
// with no open block is just an unrecognised line.
TEST(ReadStep, BlockLinesBetweenBlocksAreTrimmed) {
  struct Case {
    const char* text;
    Step first;
  } const cases[] = {
      {"  <cf>  \r\n<end>\r\n", Step::kCopyBlock},
      {"<cf>\t\r\n<end>\r\n", Step::kCopyBlock},
      {"<CF>\r\n<end>\r\n", Step::kSkip},
      {"\r\n# comment\r\n  \r\n<start>\r\n<end>", Step::kStartBlock},
      {"", Step::kEnd},
      {"# only\r\n\r\n", Step::kEnd},
      {"<end>\r\n", Step::kSkip},
      {"eof\r\n<cf>\r\n", Step::kEnd},  // a line "eof" ends the script
  };
  for (const auto& c : cases) EXPECT_EQ(Script(c.text).Next(), c.first) << c.text;
}

TEST(ReadStep, LinesInsideABlockAreExact) {
  Script run(
      "<cf>\r\n"
      "!info\r\nA\r\n"
      "<end> \r\n"    // not the end: a blank after it
      "!info \r\n"    // not a key
      "!INFO\r\n"     // not a key
      "  # x\r\n"     // not a comment, and ignored as a line of the block
      "!dst\r\nD\r\n"
      "<end>\r\n"
      "<start>\r\n<end>\r\n");
  EXPECT_EQ(run.Next(), Step::kCopyBlock);
  EXPECT_EQ(run.state.InfoText, "A");  // the list stops at "<end> ", which the block then ignores
  // Shows that the block was still open after all the near misses. Had "<end> " closed it, "!dst"
  // would have been read between blocks and DstDir left empty.
  EXPECT_EQ(run.state.DstDir, "D");
  EXPECT_EQ(run.Next(), Step::kStartBlock);
  EXPECT_EQ(run.Next(), Step::kEnd);
}

// Only a "#" in the first column makes a comment. The next key ends the list but is not swallowed
// by it, so "!start" still takes its value line. Lines are joined with "\r\n", with none after the
// last.
TEST(ReadStep, InfoListKeepsUntrimmedLinesAndSkipsComments) {
  Script run("<start>\r\n!info\r\n  two blanks before\r\n#hidden\r\n  # shown\r\nlast \r\n!start\r\ny|p\r\n<end>");
  EXPECT_EQ(run.Next(), Step::kStartBlock);
  EXPECT_EQ(run.state.InfoText, "  two blanks before\r\n  # shown\r\nlast ");
  EXPECT_EQ(run.state.StartFlag, 'y');
  EXPECT_EQ(run.state.StartFile, "p");
}

TEST(ReadStep, EmptyInfoLinesAreKeptAsEmptyLines) {
  Script run("<start>\r\n!info\r\n\r\na\r\n\r\nb\r\n<end>\r\n");
  run.Next();
  // Four lines, "", "a", "" and "b", need three separators. Adding a separator only when the text
  // so far is not empty would lose the first one.
  EXPECT_EQ(run.state.InfoText, "\r\na\r\n\r\nb");
}

// The "<end>" that stops the list must also close the block. If the list merely swallowed it, the
// block would run on through "<start>", which means nothing inside a block, to the second "<end>",
// and the next call would find kEnd.
TEST(ReadStep, ListRunningToEndTagEndsTheBlockThere) {
  Script run("<cf>\r\n!files\r\na.txt\r\n<end>\r\n<start>\r\n<end>\r\n");
  EXPECT_EQ(run.Next(), Step::kCopyBlock);
  EXPECT_EQ(run.state.RuleLine, 5);  // on the line after "<end>"
  EXPECT_EQ(run.state.FileList.size(), 1u);
  EXPECT_EQ(run.Next(), Step::kStartBlock);
}

// A missing "<end>" is no error: the end of the text closes both the list and the block, and the
// step is still reported as a copy block.
TEST(ReadStep, FileListToTheEndOfTheTextKeepsItsRecords) {
  Script run("<cf>\r\n!files\r\na.txt\r\nb.txt");
  EXPECT_EQ(run.Next(), Step::kCopyBlock);
  ASSERT_EQ(run.state.FileList.size(), 2u);
  EXPECT_EQ(run.state.FileList[1].SrcName, "b.txt");
  EXPECT_EQ(run.Next(), Step::kEnd);
  EXPECT_EQ(run.Next(), Step::kEnd);  // the end is met again and again
}

// The closing line needs no line break after it. Keys that never appeared leave the initial
// values, and kFlagUnset keeps "not given" apart from an explicit 'n'.
TEST(ReadStep, StartBlockWithoutEndLineOrStartKey) {
  Script run("<start>\r\n<end>");
  EXPECT_EQ(run.Next(), Step::kStartBlock);
  EXPECT_EQ(run.state.RuleBlock, "<start>");
  EXPECT_EQ(run.state.InfoText, "");
  EXPECT_EQ(run.state.StartFlag, kFlagUnset);
  EXPECT_EQ(run.state.StartFile, "");
  EXPECT_EQ(run.Next(), Step::kEnd);
}

TEST(ReadStep, KeyValueLineIsTakenWhateverItHolds) {
  Script run("<cf>\r\n!src\r\n<end>\r\n!dst\r\n#x\r\n<end>\r\n");
  EXPECT_EQ(run.Next(), Step::kCopyBlock);
  EXPECT_EQ(run.state.SrcDir, "<end>");
  EXPECT_EQ(run.state.DstDir, "#x");
  EXPECT_EQ(run.Next(), Step::kEnd);
}

TEST(ReadStep, CopyKeysAreIgnoredInStartBlocksAndBlockLinesInsideBlocks) {
  Script run("<start>\r\n!src\r\nS\r\n!files\r\na\r\n!ico\r\ny|i\r\n<cf>\r\n!start\r\ny|prog\r\n<end>\r\n");
  EXPECT_EQ(run.Next(), Step::kStartBlock);
  EXPECT_EQ(run.state.SrcDir, "");
  EXPECT_TRUE(run.state.FileList.empty());
  EXPECT_EQ(run.state.IcoFile, "");
  // Had "<cf>" switched the block's kind, "!start" would have been ignored and this would be
  // empty.
  EXPECT_EQ(run.state.StartFile, "prog");  // "<cf>" inside the block was ignored
  EXPECT_EQ(run.Next(), Step::kEnd);
}

// Single values are replaced only by a block that gives them again, while file records are
// appended and never cleared by a new block. A second copy block therefore carries the first one's
// files too.
TEST(ReadStep, ValuesPersistAndFileListGrowsAcrossBlocks) {
  Script run(
      "<cf>\r\n!info\r\nfirst\r\n!src\r\ns\\\r\n!dst\r\nd\\\r\n!files\r\na|r:a\r\n!ico\r\ny|a\r\n<end>\r\n"
      "<cf>\r\n!files\r\nb|lzw\r\n<end>\r\n"
      "<start>\r\n!start\r\nn|x\r\n<end>\r\n");
  run.Next();
  run.Next();
  EXPECT_EQ(run.state.InfoText, "first");
  EXPECT_EQ(run.state.SrcDir, "s\\");
  EXPECT_EQ(run.state.DstDir, "d\\");
  EXPECT_EQ(run.state.IcoFlag, 'y');
  EXPECT_EQ(run.state.IcoFile, "a");
  ASSERT_EQ(run.state.FileList.size(), 2u);
  EXPECT_EQ(run.state.FileList[0], (TFileRec{"a", "a", "A", 'n'}));
  EXPECT_EQ(run.state.FileList[1], (TFileRec{"b", "b", "", 'y'}));
  EXPECT_EQ(run.Next(), Step::kStartBlock);
  EXPECT_EQ(run.state.InfoText, "first");
  EXPECT_EQ(run.state.StartFlag, 'n');
}

TEST(ReadStep, UnrecognisedLineBetweenBlocksIsConsumedAlone) {
  Script run("<start>\r\n<end>\r\nfree text\r\n<cf>\r\n<end>\r\n");
  EXPECT_EQ(run.Next(), Step::kStartBlock);
  // A copy taken before the skip, to show that it moves on by exactly one line, from 3 to 4.
  const InstallState before = run.state;
  EXPECT_EQ(run.Next(), Step::kSkip);
  EXPECT_EQ(run.state.RuleLine, before.RuleLine + 1);
  // RuleBlock keeps the last real block, which is why the wizard repeats that block's action after
  // a stray line.
  EXPECT_EQ(run.state.RuleBlock, "<start>");
  EXPECT_EQ(run.Next(), Step::kCopyBlock);
}

// IcoLine and StartLine name the value line that last set the flag and file, read to the end.
TEST(ReadStep, FlagLinesRememberTheirLines) {
  struct Case {
    const char* script;
    // 0 means that no value line has been read, as real lines start at 1.
    std::int32_t ico_line;
    std::int32_t start_line;
  };
  const Case cases[] = {
      {"<cf>\r\n!dst\r\nd\r\n<end>\r\n<start>\r\n<end>\r\n", 0, 0},
      {"<cf>\r\n# c\r\n!ico\r\ny|a\r\n<end>\r\n", 4, 0},
      {"<cf>\r\n!ico\r\n<end>\r\n<end>\r\n", 3, 0},  // the value line whatever it holds
      {"<start>\r\n!info\r\nt\r\n!start\r\ny|p\r\n<end>\r\n", 0, 5},
      // A later block that sets the value again moves the line; one that does not keeps it.
      {"<cf>\r\n!ico\r\ny|a\r\n<end>\r\n<cf>\r\n!ico\r\nn|b\r\n<end>\r\n<cf>\r\n<end>\r\n", 7, 0},
      {"<start>\r\n!start\r\ny|p\r\n<end>\r\n<start>\r\n!start\r\ny|q\r\n<end>\r\n", 0, 7},
      // Keys the block does not take leave the lines alone.
      {"<start>\r\n!ico\r\ny|a\r\n<end>\r\n<cf>\r\n!start\r\ny|p\r\n<end>\r\n", 0, 0},
  };
  for (const Case& c : cases) {
    Script run(c.script);
    // Reads on past skipped lines as well. Each skip consumes a line, so kEnd is always reached.
    while (run.Next() != Step::kEnd) {
    }
    EXPECT_EQ(run.state.IcoLine, c.ico_line) << c.script;
    EXPECT_EQ(run.state.StartLine, c.start_line) << c.script;
  }
}

// A line that is no block line is the one just before RuleLine after the call.
TEST(ReadStep, SkippedLineIsTheOneBeforeRuleLine) {
  struct Case {
    const char* script;
    std::int32_t line;
  };
  const Case cases[] = {
      {"x\r\n<cf>\r\n<end>\r\n", 1},
      {"\r\n# c\r\n  <CF>  \r\n", 3},
      {"<cf>\r\n<end>\r\n\r\n<end>\r\n", 4},
  };
  for (const Case& c : cases) {
    Script run(c.script);
    Step step;
    // The test for kEnd is needed because the end is returned again on every further call, so a
    // script without a stray line would loop forever.
    while ((step = run.Next()) != Step::kSkip && step != Step::kEnd) {
    }
    ASSERT_EQ(step, Step::kSkip) << c.script;
    EXPECT_EQ(run.state.RuleLine - 1, c.line) << c.script;
  }
}

// Inside a block "eof" closes only that block and is consumed with it. Reading resumes on the line
// after it, so the next call gives kSkip and not kEnd.
TEST(ReadStep, EofLineInsideABlockEndsIt) {
  Script run("<cf>\r\n!dst\r\nd\r\neof\r\n!src\r\ns\r\n<end>\r\n");
  EXPECT_EQ(run.Next(), Step::kCopyBlock);
  EXPECT_EQ(run.state.SrcDir, "");
  EXPECT_EQ(run.Next(), Step::kSkip);  // "!src" between blocks
}

std::string Fixture(const char* name) {
  // Binary mode keeps every "\r\n" as it is in the file. A file that cannot be opened gives an
  // empty string.
  std::ifstream in(std::string(INSTALL_FIXTURES) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ReadStep, WorkedExample) {
  Script run(Fixture("quorvane.rules.cfg.ini"));
  // Stops the test at once if the fixture is missing or its line ends were converted, since the
  // checks below depend on its exact bytes and line numbers.
  ASSERT_EQ(run.state.RuleText.size(), 1105u);
  EXPECT_EQ(run.Next(), Step::kCopyBlock);
  EXPECT_EQ(run.state.RuleLine, 39);
  EXPECT_EQ(run.state.RuleBlock, "<cf>");
  EXPECT_EQ(run.state.SrcDir, "data\\bin\\");
  EXPECT_EQ(run.state.DstDir, "c:\\program files\\quorvane\\");
  EXPECT_EQ(run.state.IcoFlag, 'y');
  EXPECT_EQ(run.state.IcoFile, "quorvane.exe");
  // Line 5 is two blanks; line 7 ends with one blank.
  EXPECT_NE(run.state.InfoText.find("\r\n  \r\n"), std::string::npos);
  EXPECT_NE(run.state.InfoText.find(", \r\n"), std::string::npos);
  // In CP1251 each letter is one byte, so two quotes, five letters and the full stop make 8. The
  // text ends there, without a line break.
  EXPECT_EQ(run.state.InfoText.substr(run.state.InfoText.size() - 8), "\"\xE4\xE0\xEB\xE5\xE5\".");
  // Records stand in script order. Eight are packed and four are plain, and those with a sub-path
  // keep the bare source name beside the joined one.
  const std::vector<TFileRec> expected = {
      {"admin.exe", "admin.exe", "ADM", 'y'},
      {"quorvane.exe", "quorvane.exe", "ZQV", 'y'},
      {"quorvane.baza", "quorvane.baza", "ZQB", 'y'},
      {"quorvane.howto.doc", "quorvane.howto.doc", "ABO", 'y'},
      {"gds32.dll", "gds32.dll", "GDS", 'y'},
      {"fbintl.dll", "\\intl\\fbintl.dll", "INT", 'y'},
      {"coloredwaves.jpg", "\\skinz\\coloredwaves.jpg", "JCW", 'n'},
      {"graywaves.jpg", "\\skinz\\graywaves.jpg", "JGW", 'n'},
      {"cubes.jpg", "\\skinz\\cubes.jpg", "JCU", 'n'},
      {"drops.jpg", "\\skinz\\drops.jpg", "JDR", 'n'},
      {"bom.wav", "\\souns\\bom.wav", "WBO", 'y'},
      {"pora.wav", "\\souns\\pora.wav", "WPO", 'y'},
  };
  EXPECT_EQ(run.state.FileList, expected);
  EXPECT_EQ(run.Next(), Step::kEnd);
  EXPECT_EQ(run.state.RuleLine, 43);  // lines 39 to 41 blank, line 42 "eof"
}

}  // namespace
}  // namespace core
