// The script written for a folder: which names are refused and why, the entry names, the !src
// path, one whole script byte for byte, and scripts read back by the installer's own step reader.
#include "packaging/script_writer.h"

#include <gtest/gtest.h>

#include <set>

#include "core/cp1251.h"
#include "core/step_reader.h"
#include "packaging/resource_names.h"

namespace packaging {
namespace {

// NameProblem returns an empty string for an accepted name and otherwise a sentence with the
// reason. Each row pins one fragment of it, so the wording may change as long as that fragment
// stays.
TEST(NameProblem, KnownAnswers) {
  struct Case {
    const char* name;
    // True for a host where "\" is an ordinary character of a name. The script uses "\" as its
    // path separator, so "a\b" is then refused. With false the same text passes.
    bool backslash_in_names;
    const char* reason;  // a fragment of the reason; "" when the name is accepted
  } const cases[] = {
      {"readme.txt", true, ""},
      {"Программа.txt", true, ""},
      {"a b.txt", true, ""},                    // a blank inside stays
      {"#x", true, ""},                         // the writer guards the first field itself
      {"!y", true, ""},
      {"caf\xC3\xA9", true, "1251"},            // é: not in the code page
      {"日本.txt", true, "1251"},
      {"a\xC2\x98" "b", true, "1251"},          // U+0098: the one byte CP1251 leaves out
      {"\xFF\xFE", true, "1251"},               // no UTF-8 at all
      {"a|b", true, "\"|\""},
      {" lead", true, "blank"},
      {"trail ", true, "blank"},
      {"tab\t", true, "control"},
      {"a\x01" "b", true, "control"},
      {"del\x7F", true, "control"},
      {"a\nb", true, "control"},
      {"a\\b", true, "\"\\\""},
      {"a\\b", false, ""},                      // Windows: never inside a name
      {"c:d", true, "\":\""},
      {"nbsp\xC2\xA0", true, ""},               // the no-break space is no blank to the reader
  };
  for (const Case& c : cases) {
    const std::string why = NameProblem(c.name, c.backslash_in_names);
    // An empty fragment needs its own check: find("") returns 0 for any string, so the search
    // below would pass even for a refused name.
    if (std::string(c.reason).empty()) {
      EXPECT_EQ(why, "") << c.name;
    } else {
      EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
  }
}

// Letters and digits are kept in upper case, Russian letters are spelled in Latin ones, and each
// run of other characters becomes one "_", dropped at both ends. FILE stands in when nothing is
// left. The cut keeps the end of the path: "abcdefghijklmnopqrstuvwxyz.txt" has 30 characters, so
// its first 6 go. In the last row the cut leaves "_" and 23 characters, and the "_" goes too, so a
// result can be shorter than 24.
TEST(ResourceBase, KnownAnswers) {
  struct Case {
    const char* utf8_path;
    const char* name;
  } const cases[] = {
      {"readme.txt", "README_TXT"},
      {"bin\\App-1.2.exe", "BIN_APP_1_2_EXE"},
      {"Программа.txt", "PROGRAMMA_TXT"},
      {"ЖХЦЧШЩЮЯ", "ZHKHTSCHSHSHCHYUYA"},
      {"объявлений", "OBYAVLENIY"},            // Ъ, Ь vanish; Й and Ы are Y
      {"ёлка Ёж", "ELKA_EZH"},
      {"їжак", "ZHAK"},                       // Ukrainian ї is no Russian letter: "_", then dropped
      {"__a..b__", "A_B"},
      {"#x", "X"},
      {"...", "FILE"},
      {"", "FILE"},
      {"2024", "2024"},
      {"abcdefghijklmnopqrstuvwxyz.txt", "GHIJKLMNOPQRSTUVWXYZ_TXT"},  // its last 24
      // The cut's leading "_" dropped.
      {"abcde fghijklmnopqrstuvwxyz01", "FGHIJKLMNOPQRSTUVWXYZ01"},
  };
  for (const Case& c : cases) {
    // ResourceBase works on CP1251 bytes, one per letter, so the UTF-8 literals are converted
    // first.
    EXPECT_EQ(ResourceBase(core::FromUtf8(c.utf8_path)), c.name) << c.utf8_path;
    EXPECT_LE(ResourceBase(core::FromUtf8(c.utf8_path)).size(), 24u) << c.utf8_path;
  }
}

// A base already in use gets the first free number, counted from 2, in the order of the paths.
// "a", "A" and "a." all have the base A and become A, A_2 and A_3. "a_2" then finds A_2 taken and
// becomes A_2_2. RULES counts as taken from the start, so even the first file with that base is
// numbered.
TEST(ResourceNames, NumberedWhenTakenAndStable) {
  const std::vector<std::string> paths = {"a", "A", "a.", "rules", "a_2", "b"};
  const std::vector<std::string> want = {"A", "A_2", "A_3", "RULES_2", "A_2_2", "B"};
  EXPECT_EQ(ResourceNames(paths), want);
  // No taken names may survive a call: a second call with the same paths would otherwise number
  // them further.
  EXPECT_EQ(ResourceNames(paths), ResourceNames(paths));
}

// The number may lengthen a name to 27 characters at most, and beyond that the base gives way from
// its front. The base here is the 24 letters C to Z. "_2" makes 26 and "_99" makes 27, both with
// the whole base. "_150" would make 28, so the C is dropped.
TEST(ResourceNames, ManyOfOneLongNameStayUniqueAndShort) {
  const std::vector<std::string> paths(150, "abcdefghijklmnopqrstuvwxyz");
  const std::vector<std::string> names = ResourceNames(paths);
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), paths.size());
  for (const std::string& n : names) {
    EXPECT_LE(n.size(), 27u) << n;
    EXPECT_NE(n.front(), '_') << n;
  }
  EXPECT_EQ(names[1], "CDEFGHIJKLMNOPQRSTUVWXYZ_2");
  EXPECT_EQ(names[149], "DEFGHIJKLMNOPQRSTUVWXYZ_150");
}

TEST(SourceFolder, KnownAnswers) {
  struct Case {
    const char* folder;
    const char* script_folder;
    const char* src;
  } const cases[] = {
      {"/w/app", "/w", "app\\"},
      {"/w/app", "/w/app", ".\\"},
      {"/w/app", "/w/out", "..\\app\\"},
      {"/w/app/x", "/v/a/b", "..\\..\\..\\w\\app\\x\\"},
      {"/w/./a/../app/", "/w//", "app\\"},
      {"/w", "/w/app", "..\\"},
      {"/", "/w", "..\\"},
      {"c:\\w\\app", "C:\\w", "app\\"},           // drive letters compare without case
      {"c:\\w\\app", "d:\\out", "c:\\w\\app\\"},  // another drive: the folder stays absolute
      {"\\\\s\\share\\app", "c:\\w", "\\\\s\\share\\app\\"},  // a network path
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SourceFolder(c.folder, c.script_folder), c.src) << c.folder << " from "
                                                               << c.script_folder;
  }
}

// A small tree as the walk would give it.
std::vector<Found> SmallTree() {
  // Each entry holds the path with "/" separators, the kind, whether the file is packed with lzw,
  // the host's error text, and the index of an earlier file with the same bytes. The script lists
  // the files in this order.
  return {
      {"#x", Kind::kFile, false, {}, {}},
      {"app.exe", Kind::kFile, true, {}, {}},
      {"Данные.txt", Kind::kFile, true, {}, {}},
      {"bin/tool.dll", Kind::kFile, false, {}, {}},
      {"bin/deep/empty", Kind::kFile, false, {}, {}},
      {"docs", Kind::kEmptyFolder, false, {}, {}},
  };
}

// dst and info stay empty, so the writer builds both from the name: the folder below c:\Program
// Files and the standard text. Tests that need other values set them on top.
Options SmallOptions() {
  Options o;
  o.name = "Прог";
  o.src = "prog\\";
  return o;
}

// Gives the expected text as the bytes of a script: CP1251, with CR LF after every line including
// the last.
std::string Crlf(const std::vector<std::string>& utf8_lines) {
  std::string out;
  for (const std::string& l : utf8_lines) out += core::FromUtf8(l) + "\r\n";
  return out;
}

TEST(WriteScript, WholeScriptByteForByte) {
  Options o = SmallOptions();
  // The shortcut is written relative to !dst, while the program to start gets the whole !dst path
  // in front. The "\" here matches "bin/tool.dll" in the tree, as either separator is accepted.
  o.shortcut = "bin\\tool.dll";
  o.start = "app.exe";
  const Outcome got = WriteScript(SmallTree(), o);
  EXPECT_TRUE(got.problems.empty());
  EXPECT_FALSE(got.usage);
  // An empty folder has no line in the script, so it is reported as a note. It does not count in
  // the "5 files" of the first line either.
  ASSERT_EQ(got.notes.size(), 1u);
  EXPECT_EQ(got.notes[0].path, "docs");
  // The first field of "#x" starts with ".\" because a line beginning with "#" would be read as a
  // comment. The middle field appears just for files in a subfolder. The empty line of the text is
  // written as two blanks.
  EXPECT_EQ(got.script, Crlf({
                            "# made by mkinstall script from Прог, 5 files",
                            "<cf>",
                            "!info",
                            "Установка программы \"Прог\".",
                            "  ",
                            "Укажите папку, в которую будет установлена программа,",
                            "и нажмите кнопку \"далее\".",
                            "!src",
                            "prog\\",
                            "!dst",
                            "c:\\Program Files\\Прог\\",
                            "!files",
                            ".\\#x | R:X",
                            "app.exe | R:APP_EXE | lzw",
                            "Данные.txt | R:DANNYE_TXT | lzw",
                            "bin\\tool.dll | \\bin\\ | R:BIN_TOOL_DLL",
                            "bin\\deep\\empty | \\bin\\deep\\ | R:BIN_DEEP_EMPTY",
                            "!ico",
                            "y|bin\\tool.dll",
                            "<end>",
                            "<start>",
                            "!info",
                            "Файлы программы \"Прог\" скопированы.",
                            "Теперь программу можно запустить.",
                            "!start",
                            "y|c:\\Program Files\\Прог\\app.exe",
                            "<end>",
                        }));
}

// Files with the same bytes (copies, links) share the first one's entry, and its lzw; the entry
// names of the others are not used up.
TEST(WriteScript, SameBytesShareOneEntry) {
  Options o = SmallOptions();
  o.dst = "d";
  o.info = "i";
  const std::vector<Found> found = {
      {"a.txt", Kind::kFile, true, {}, {}},
      {"b.txt", Kind::kFile, false, {}, 0},
      {"c.txt", Kind::kFile, false, {}, {}},
      {"sub/a.txt", Kind::kFile, false, {}, 0},
      {"sub/c.txt", Kind::kFile, false, {}, 2},
      {"sub/d.txt", Kind::kFile, false, {}, {}},
  };
  const Outcome got = WriteScript(found, o);
  // The message is evaluated just when the assertion fails, so problems[0] is not touched while
  // the list is empty.
  ASSERT_TRUE(got.problems.empty()) << got.problems[0].path << ": " << got.problems[0].text;
  // Compares from !files to the end of the script, which also shows that without a shortcut and a
  // program to start there is neither an !ico section nor a <start> block.
  const std::string files = got.script.substr(got.script.find("!files\r\n"));
  EXPECT_EQ(files, Crlf({
                       "!files",
                       "a.txt | R:A_TXT | lzw",
                       "b.txt | R:A_TXT | lzw",
                       "c.txt | R:C_TXT",
                       "sub\\a.txt | \\sub\\ | R:A_TXT | lzw",
                       "sub\\c.txt | \\sub\\ | R:C_TXT",
                       "sub\\d.txt | \\sub\\ | R:SUB_D_TXT",
                       "<end>",
                   }));
}

// Reads a whole script with the installer's step reader.
struct ReadBack {
  // Includes the closing kEnd, for which no text is recorded, so a complete script gives one step
  // more than infos.
  std::vector<core::Step> steps;
  core::InstallState state;
  std::vector<std::string> infos;  // InfoText after each block
};

ReadBack Read(const std::string& script) {
  ReadBack r;
  r.state.RuleText = script;
  r.state.RuleLine = 1;
  const core::LineIndex lines(r.state.RuleText);
  // The limit ends the loop for a script whose end is never reached. The steps then differ from
  // the expected ones and the test fails instead of hanging. Two blocks and the end need three
  // rounds.
  for (int i = 0; i < 10; ++i) {
    r.steps.push_back(core::ReadStep(r.state, lines));
    if (r.steps.back() == core::Step::kEnd) break;
    r.infos.push_back(r.state.InfoText);
  }
  return r;
}

// The names are chosen to look like script syntax: a section, a block tag, a comment, the word
// that ends a text, and the lzw mark. Each must come back from the reader as a plain file name.
TEST(WriteScript, ReadBackByTheStepReaderGivesTheRecordsMeant) {
  Options o;
  o.name = "app";
  o.src = "..\\my app\\";
  o.dst = "d:\\Игры\\app";
  // The line ends are mixed on purpose: CR LF, then a bare LF for an empty line. Both must come
  // out as CR LF.
  o.info = "Первая строка\r\n\nпоследняя";
  o.lower_folders = true;
  // Both names are given as they stand in the source tree, capitals included, one with "/" and one
  // with "\". The script must hold the installed path, with the folder in lower case.
  o.shortcut = "Bin/Main Prog.exe";
  o.start = "Bin\\Main Prog.exe";
  const std::vector<Found> found = {
      {"!y", Kind::kFile, true, {}, {}},
      {"<z>", Kind::kFile, false, {}, {}},
      {"a b  c.txt", Kind::kFile, false, {}, {}},
      {"eof", Kind::kFile, false, {}, {}},
      {"lzw", Kind::kFile, false, {}, {}},
      {"Bin/Main Prog.exe", Kind::kFile, true, {}, {}},
      {"Bin/Данные/Отчёт.doc", Kind::kFile, false, {}, {}},
      {"#dir/r.txt", Kind::kFile, false, {}, {}},
  };
  const Outcome got = WriteScript(found, o);
  ASSERT_TRUE(got.problems.empty()) << got.problems[0].path << ": " << got.problems[0].text;
  const ReadBack r = Read(got.script);
  const std::vector<core::Step> steps = {core::Step::kCopyBlock, core::Step::kStartBlock,
                                         core::Step::kEnd};
  EXPECT_EQ(r.steps, steps);
  const std::string f = core::FromUtf8("\\bin\\данные\\");
  // The fields are source, destination, entry name and lzw flag. Lower-casing touches just the
  // folders of the destination: the source stays Bin\Main Prog.exe, or the file would not be found
  // where names keep their case, and the destination becomes \bin\Main Prog.exe. ".\" shields the
  // source field and does not reach the destination.
  const std::vector<core::TFileRec> want = {
      {".\\!y", "!y", "Y", 'y'},
      {".\\<z>", "<z>", "Z", 'n'},
      {"a b  c.txt", "a b  c.txt", "A_B_C_TXT", 'n'},
      {"eof", "eof", "EOF", 'n'},
      {"lzw", "lzw", "LZW", 'n'},
      {"Bin\\Main Prog.exe", "\\bin\\Main Prog.exe", "BIN_MAIN_PROG_EXE", 'y'},
      {core::FromUtf8("Bin\\Данные\\Отчёт.doc"), f + core::FromUtf8("Отчёт.doc"),
       "BIN_DANNYE_OTCHET_DOC", 'n'},
      {".\\#dir\\r.txt", "\\#dir\\r.txt", "DIR_R_TXT", 'n'},
  };
  EXPECT_EQ(r.state.FileList, want);
  ASSERT_EQ(r.infos.size(), 2u);
  EXPECT_EQ(r.infos[0], core::FromUtf8("Первая строка\r\n  \r\nпоследняя"));
  EXPECT_EQ(r.state.SrcDir, "..\\my app\\");
  // The destination was given without a closing "\", and it is added.
  EXPECT_EQ(r.state.DstDir, core::FromUtf8("d:\\Игры\\app\\"));
  EXPECT_EQ(r.state.IcoFlag, 'y');
  EXPECT_EQ(r.state.IcoFile, "bin\\Main Prog.exe");
  EXPECT_EQ(r.state.StartFlag, 'y');
  EXPECT_EQ(r.state.StartFile, core::FromUtf8("d:\\Игры\\app\\bin\\Main Prog.exe"));
  // The given info text replaces just the one shown before copying. The closing text is still
  // built from the name.
  EXPECT_EQ(r.infos[1], core::FromUtf8("Файлы программы \"app\" скопированы.\r\n"
                                       "Теперь программу можно запустить."));
  // The lower-cased folders are named once each.
  ASSERT_EQ(got.notes.size(), 2u);
  EXPECT_EQ(got.notes[0].path, "Bin");
  EXPECT_EQ(got.notes[0].text, "installs as bin");
  EXPECT_EQ(got.notes[1].path, "Bin/Данные");
}

// One problem is enough to withhold the whole script, yet the writer goes on and gathers the
// others, so they can be mended in one go.
TEST(WriteScript, Refusals) {
  struct Case {
    const char* what;
    std::vector<Found> found;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*adjust)(Options&);
    // The order and the number of problems count too. The path is compared whole, and it is empty
    // when the problem lies in an option and not in a file.
    std::vector<std::pair<std::string, std::string>> problems;  // path, reason fragment
  };
  auto none = [](Options&) {};
  // A bad folder is reported once, under its own path, however many files it holds: 日本/x and 日本/y
  // give the single problem 日本. A bad file name is reported with its full path, as "d/ t". In the
  // row of info lines, "ok" passes and each of the other five lines gives a problem of its own.
  const Case cases[] = {
      {"names", {{"a|b", Kind::kFile, false, {}, {}}, {"ok", Kind::kFile, false, {}, {}},
                 {"日本/x", Kind::kFile, false, {}, {}}, {"日本/y", Kind::kFile, false, {}, {}},
                 {"d/ t", Kind::kFile, false, {}, {}}},
       none, {{"a|b", "\"|\""}, {"日本", "1251"}, {"d/ t", "blank"}}},
      {"capitals in a folder",
       {{"Data/x", Kind::kFile, false, {}, {}}, {"Data/y", Kind::kFile, false, {}, {}}},
       none, {{"Data", "would install as \"data\""}}},
      {"lower-cased folders that meet",
       {{"Data/x", Kind::kFile, false, {}, {}}, {"data/x", Kind::kFile, false, {}, {}}},
       [](Options& o) { o.lower_folders = true; }, {{"data/x", "Data/x"}}},
      {"what the walk refused",
       {{"loop", Kind::kFolderLink, false, {}, {}}, {"fifo", Kind::kOther, false, {}, {}},
        {"locked", Kind::kUnlisted, false, "Permission denied", {}},
        {"secret", Kind::kUnreadable, false, "Permission denied", {}}},
       none,
       {{"loop", "link to a folder"}, {"fifo", "neither a file nor a folder"},
        {"locked", "Permission denied"}, {"secret", "Permission denied"}}},
      {"info lines that would end the text",
       {{"a", Kind::kFile, false, {}, {}}},
       [](Options& o) { o.info = "ok\n!x\n<end>\n# note\neof\nbad\x01"; },
       {{"", "\"!x\""}, {"", "\"<end>\""}, {"", "# note"}, {"", "\"eof\""}, {"", "control"}}},
      {"texts CP1251 cannot hold",
       {{"a", Kind::kFile, false, {}, {}}},
       [](Options& o) {
         o.name = "日本";
         o.src = "日本\\";
         // With a destination given, the name is needed for the info text alone, so the advice is
         // --name or --info. The later row without dst must name both --dst and --info.
         o.dst = "c:\\日本";
       },
       {{"", "give --name NAME, or --info TEXT"}, {"", "--dst"}, {"", "the folder 日本"}}},
      {"a folder name that cannot end the default !dst",
       {{"a", Kind::kFile, false, {}, {}}},
       [](Options& o) { o.name = "c:d"; },
       {{"", "\"c:d\" has a \":\""}}},
      {"a folder that build would read from the root (POSIX)",
       {{"a", Kind::kFile, false, {}, {}}},
       [](Options& o) { o.src = "c:x\\"; },
       {{"", "drive letter"}}},
      {"a folder name CP1251 cannot hold, needed for !dst",
       {{"a", Kind::kFile, false, {}, {}}},
       [](Options& o) { o.name = "日本"; },
       {{"", "the folder's name \"日本\" has characters that code page 1251 cannot hold; give "
             "--name NAME, or --dst DIR and --info TEXT"}}},
      {"--name CP1251 cannot hold",
       {{"a", Kind::kFile, false, {}, {}}},
       [](Options& o) {
         o.name = "日本";
         // Turns the blame in the message from the folder's name to the --name option.
         o.name_given = true;
       },
       {{"", "--name \"日本\" has characters that code page 1251 cannot hold; give another "
             "--name, or --dst DIR and --info TEXT"}}},
      {"--name that cannot end the default !dst",
       {{"a", Kind::kFile, false, {}, {}}},
       [](Options& o) {
         o.name = "a|b";
         o.name_given = true;
       },
       {{"", "--name \"a|b\" has a \"|\""}}},
  };
  for (const Case& c : cases) {
    // Each row starts from fresh options that are valid, so a problem can come just from the row's
    // own files or its adjust.
    Options o = SmallOptions();
    c.adjust(o);
    const Outcome got = WriteScript(c.found, o);
    EXPECT_EQ(got.script, "") << c.what;
    // Must stop the test on a mismatch, because the loop below indexes got.problems by the
    // expected count.
    ASSERT_EQ(got.problems.size(), c.problems.size()) << c.what;
    for (std::size_t i = 0; i < c.problems.size(); ++i) {
      EXPECT_EQ(got.problems[i].path, c.problems[i].first) << c.what;
      EXPECT_NE(got.problems[i].text.find(c.problems[i].second), std::string::npos)
          << c.what << ": " << got.problems[i].text;
    }
  }
}

// Names that differ only in case are valid where names keep their case, so the script is written;
// a note says that on Windows one file would replace the other.
TEST(WriteScript, NamesThatDifferOnlyInCaseAreNoted) {
  // The later file of each pair gets the note, which names the earlier one. The pair README and
  // readme need not be neighbours, and Мир and мир show that Cyrillic letters are compared without
  // case too.
  const Outcome got = WriteScript({{"README", Kind::kFile, false, {}, {}},
                                   {"bin/Tool", Kind::kFile, false, {}, {}},
                                   {"bin/tool", Kind::kFile, false, {}, {}},
                                   {"readme", Kind::kFile, false, {}, {}},
                                   {"Мир", Kind::kFile, false, {}, {}},
                                   {"мир", Kind::kFile, false, {}, {}}},
                                  SmallOptions());
  EXPECT_TRUE(got.problems.empty());
  EXPECT_NE(got.script, "");
  ASSERT_EQ(got.notes.size(), 3u);
  EXPECT_EQ(got.notes[0].path, "bin/tool");
  // rfind with position 0 matches just at the start of the text, so the rest of the note is left
  // open.
  EXPECT_EQ(got.notes[0].text.rfind("differs from bin/Tool only in letter case", 0), 0u)
      << got.notes[0].text;
  EXPECT_EQ(got.notes[1].path, "readme");
  EXPECT_EQ(got.notes[2].path, "мир");
}

TEST(WriteScript, NamedFileNotFoundIsAUsageError) {
  // The unary + turns both lambdas into the same function pointer type. Without it their types
  // differ and the braced list would not compile. "bin" is a folder of the tree, which is not
  // enough: the name must be that of a file.
  for (auto set : {+[](Options& o) { o.shortcut = "nope.exe"; },
                   +[](Options& o) { o.start = "bin"; }}) {
    Options o = SmallOptions();
    set(o);
    const Outcome got = WriteScript(SmallTree(), o);
    ASSERT_TRUE(got.usage);
    EXPECT_EQ(got.script, "");
  }
}

}  // namespace
}  // namespace packaging
