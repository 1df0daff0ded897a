// The script warnings: one small script per warning with the line it names and a piece of its
// text, and scripts that must give none.
#include "packaging/script_warnings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <set>

#include "formats/lzw.h"

namespace packaging {
namespace {

// Files by located path; a script path is located by turning each run of separators into one "/".
class FakeSurroundings : public Surroundings {
 public:
  // Keys must be in located form, "data/a.txt" and not "data\a.txt", because the lookups below
  // compare them exactly as they stand.
  std::map<std::string, std::string> files;
  // Unset and empty differ: unset means that no installer is being checked, while an empty set
  // would be an installer whose package holds nothing.
  std::optional<std::set<std::string>> entries;  // set: an installer is checked

  // Letter case, drive letters and a leading separator are kept, so "c:\pkg\\b.txt" becomes
  // "c:/pkg/b.txt" and "\sub\b.txt" becomes "/sub/b.txt". Nothing is resolved against a base
  // folder, which is why the warnings can show a relative path such as data/b.txt.
  std::string Locate(const std::string& script_path) const override {
    std::string out;
    for (char c : script_path) {
      const bool separator = c == '\\' || c == '/';
      // The first separator of a run has already been written as "/", so the rest of the run is
      // dropped. The test for empty comes first because back() on an empty string is undefined.
      if (separator && !out.empty() && out.back() == '/') continue;
      out += separator ? '/' : c;
    }
    return out;
  }
  bool Exists(const std::string& located) const override { return files.count(located) > 0; }
  // The callback gets the whole file in one piece, and not at all when the file is missing. The
  // span points into the map's string, so it must not be kept in a place where it could outlive
  // the files.
  bool Read(const std::string& located,
            const std::function<void(std::span<const std::uint8_t>)>& use) const override {
    const auto it = files.find(located);
    if (it == files.end()) return false;
    use({reinterpret_cast<const std::uint8_t*>(it->second.data()), it->second.size()});
    return true;
  }
  // There are three answers: equal, different, and no value when either file is missing. The last
  // lets the rows tell two files that differ from two that cannot be compared, which get a warning
  // without the words "which differ".
  std::optional<bool> SameBytes(const std::string& a, const std::string& b) const override {
    const auto ia = files.find(a), ib = files.find(b);
    if (ia == files.end() || ib == files.end()) return std::nullopt;
    return ia->second == ib->second;
  }
  // The name is matched exactly, including its case, so the sets in the rows hold entry names in
  // upper case, the form in which the warnings say they are looked up.
  std::optional<bool> HoldsEntry(const std::string& name) const override {
    if (!entries) return std::nullopt;
    return entries->count(name) > 0;
  }
};

// Every line gets its CR LF, the last one too, so a warning's line number is the string's place in
// the list counted from 1. Scripts that test other line ends are written out as plain literals
// instead. The strings are C strings, so a line cannot contain a zero byte.
std::string Lines(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* line : lines) out += std::string(line) + "\r\n";
  return out;
}

// Gives a real LZW stream made by the packer itself, so the rows need no stored bytes and follow
// the packer if its output changes. The result is a string only because FakeSurroundings keeps
// file contents as strings; it may hold any byte, zeros included.
std::string Packed(const std::string& data) {
  const formats::lzw::Tarab packed =
      formats::lzw::PackLZW({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
  return std::string(packed.begin(), packed.end());
}

// These three must stay in this order: globals in one source file are initialised from top to
// bottom, and each of the next two is computed from the one above it.
const std::string kText = "Some text that is not an LZW stream at all, long enough to show it.\n";
const std::string kClean = Packed(kText);
// Half of a good stream starts correctly and ends too early, so it must be reported as truncated,
// whereas kText is no stream from its first bytes.
const std::string kCut = kClean.substr(0, kClean.size() / 2);

// Only a piece of the text is compared, so the rest of a warning can be reworded without touching
// its row. The line is compared exactly and counts from 1.
struct Expected {
  std::int32_t line;
  const char* fragment;
};

// One row of the table. An entries field written as {} is an unset optional and not an empty set,
// so such a row checks a script alone; only a row that names a set also checks a package.
struct Case {
  const char* what;
  std::string script;
  std::map<std::string, std::string> files;
  std::optional<std::set<std::string>> entries;
  // The number of warnings must match too, so one that is not listed here fails the row.
  std::vector<Expected> expected;  // in this order; none: no warning
};

// INSTALL_FIXTURES is a folder path that the build must define as a string literal. Binary mode
// keeps the CR LF line ends the checks depend on. A file that cannot be opened gives an empty
// string and no error, so the caller has to check for that.
std::string Fixture(const char* name) {
  std::ifstream in(std::string(INSTALL_FIXTURES) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ScriptWarnings, KnownAnswers) {
  const Case cases[] = {
      // A file from disk marked lzw must be a clean stream.
      {"plain file marked lzw",
       Lines({"<cf>", "!src", "data", "!dst", "d", "!files", "a.txt | lzw", "<end>"}),
       {{"data/a.txt", kText}},
       {},
       {{7, "data/a.txt is marked lzw without R:"}}},
      {"cut stream marked lzw",
       Lines({"<cf>", "!dst", "d", "!files", "a.txt|lzw", "<end>"}),
       {{"a.txt", kCut}},
       {},
       {{5, "(truncated): the installer will refuse it as damaged"}}},
      {"clean stream marked lzw",
       Lines({"<cf>", "!dst", "d", "!files", "a.txt|lzw", "<end>"}),
       {{"a.txt", kClean}},
       {},
       {}},
      // A file from disk must lie there.
      {"missing file, relative source",
       Lines({"<cf>", "!src", "data\\", "!dst", "d", "!files", "b.txt", "<end>"}),
       {},
       {},
       {{7, "no file data/b.txt: a file line without R: is read from disk"}}},
      {"missing file, relative: where the installer looks",
       Lines({"<cf>", "!dst", "d", "!files", "\\sub\\b.txt", "<end>"}),
       {},
       {},
       {{5, "sub\\b.txt must then lie below the folder the installer is started in"}}},
      {"missing file, absolute source",
       Lines({"<cf>", "!src", "c:\\pkg", "!dst", "d", "!files", "b.txt", "<end>"}),
       {},
       {},
       {{7, "c:\\pkg\\b.txt must then lie on the target machine"}}},
      // A later copy block installs the earlier block's files again, from its own !src.
      {"file installed again from a later block's source",
       Lines({"<cf>", "!src", "one", "!dst", "d", "!files", "x.txt", "<end>", "<cf>", "!src", "two",
              "<end>"}),
       {{"one/x.txt", "x"}},
       {},
       {{7, "no file two/x.txt"}}},
      // One R: name for two different files.
      {"one name, two files that differ",
       Lines({"<cf>", "!dst", "d", "!files", "a.txt | R:A", "b.txt | R:A", "<end>"}),
       {{"a.txt", "a"}, {"b.txt", "b"}},
       {},
       {{6, "R:A names b.txt here and a.txt on line 5, which differ: the package holds one "
            "entry A"}}},
      {"one name, two files that cannot be compared",
       Lines({"<cf>", "!dst", "d", "!files", "a.txt | R:A", "b.txt | R:A", "<end>"}),
       {{"a.txt", "a"}},
       {},
       {{6, "R:A names b.txt here and a.txt on line 5"}}},
      {"one name, two files with the same bytes: one entry for both is fine",
       Lines({"<cf>", "!dst", "d", "!files", "a.txt | R:A | lzw", "b.txt | \\b\\ | R:A | lzw",
              "<end>"}),
       {{"a.txt", "same"}, {"b.txt", "same"}},
       {},
       {}},
      {"one name, packed on one line only",
       Lines({"<cf>", "!dst", "d", "!files", "a.txt | R:A | lzw", "a.txt | \\b\\ | R:A", "<end>"}),
       {{"a.txt", "same"}},
       {},
       {{6, "R:A is marked lzw not here but on line 5: the package holds one entry A, stored one "
            "way, so build refuses the two"}}},
      {"the same file under its name twice is fine",
       Lines({"<cf>", "!src", "s", "!dst", "d", "!files", "a.txt | R:A", "<end>", "<cf>", "!files",
              "a.txt | r:A", "<end>"}),
       {},
       {},
       {}},
      // R: names in small letters, or empty.
      {"small letters in R:",
       Lines({"<cf>", "!dst", "d", "!files", "a.txt | r:abc | lzw", "<end>"}),
       {},
       {},
       {{5,
         "r:abc: entry names are stored and looked up in upper case, so this line installs "
         "entry ABC"}}},
      {"the last R: field counts",
       Lines({"<cf>", "!dst", "d", "!files", "a|r:a|R:B", "<end>"}),
       {},
       {},
       {}},
      {"empty R:",
       Lines({"<cf>", "!dst", "d", "!files", "a.txt | R:", "<end>"}),
       {{"a.txt", "x"}},
       {},
       {{5, "R: without a name: the file is not taken from the package but read from disk"}}},
      // The shortcut's file must be installed, in the same case.
      {"shortcut to nothing installed",
       Lines({"<cf>", "!dst", "d", "!files", "app.exe | \\bin\\ | R:APP", "!ico", "y|app.exe",
              "<end>"}),
       {},
       {},
       {{7,
         "no file line so far installs the shortcut file app.exe: the shortcut would point at "
         "a file this installer does not make; line 5 installs bin\\app.exe"}}},
      {"shortcut to nothing like an installed file",
       Lines({"<cf>", "!dst", "d", "!files", "app.exe | R:APP", "!ico", "y|tool.exe", "<end>"}),
       {},
       {},
       {{7, "does not make; name the file as it lies below !dst, with its sub-folder"}}},
      {"shortcut in another case",
       Lines({"<cf>", "!dst", "d", "!files", "App.exe | R:APP", "!ico", "n|app.exe", "<end>"}),
       {},
       {},
       {{7, "the shortcut file app.exe differs only in case from App.exe, installed by line 5"}}},
      {"shortcut to a file in a sub-folder",
       Lines({"<cf>", "!dst", "d", "!files", "app.exe | \\bin\\ | R:APP", "!ico", "y|bin//app.exe",
              "<end>"}),
       {},
       {},
       {}},
      // The start program must be a file that a copy block before it installs.
      {"start program installed before",
       Lines({"<cf>", "!dst", "c:\\opt\\app", "!files", "app.exe | \\bin\\ | R:APP", "<end>",
              "<start>", "!start", "y|c:\\opt\\app\\bin\\app.exe", "<end>"}),
       {},
       {},
       {}},
      {"start program relative to nothing installed",
       Lines({"<cf>", "!dst", "c:\\opt\\app\\", "!files", "app.exe | R:APP", "<end>", "<start>",
              "!start", "y|app.exe", "<end>"}),
       {},
       {},
       {{9,
         "the start program app.exe is no file that a copy block before it installs (its !dst "
         "followed by the file's name), so it must already exist on the target machine; line 5 "
         "installs c:\\opt\\app\\app.exe"}}},
      {"start program installed only after it",
       Lines({"<start>", "!start", "y|d\\app.exe", "<end>", "<cf>", "!dst", "d", "!files",
              "app.exe | R:APP", "<end>"}),
       {},
       {},
       {{3, "must already exist on the target machine; write the installed file's full path"}}},
      {"start program in another case",
       Lines({"<cf>", "!dst", "d", "!files", "app.exe | R:APP", "<end>", "<start>", "!start",
              "y|D\\App.exe", "<end>"}),
       {},
       {},
       {{9, "differs only in case from d\\app.exe, installed by line 5"}}},
      // Lines that are no block lines.
      {"no block line before any block",
       Lines({"# a comment", "<CF>", "!dst", "d", "<end>"}),
       {},
       {},
       // The installer never gets past the first: the lines after it are not warned about.
       {{2, "\"<CF>\" is no block line, and no block comes before it: Next does nothing here"},
        {2, "the installer finds no block in this script that it can reach"}}},
      {"no block line after a copy block",
       Lines({"<cf>", "!dst", "d", "<end>", "<end>"}),
       {},
       {},
       {{5,
         "\"<end>\" is no block line: Next repeats the <cf> block above (copies its files "
         "again)"}}},
      {"no block line after a start block, control bytes shown",
       Lines({"<start>", "<end>", "oo\x01ps\t!"}),
       {},
       {},
       {{3, "\"oo\\x01ps\\x09!\" is no block line: Next repeats the <start> block above"}}},
      // The script's bytes as a whole: line ends and encoding.
      {"LF line ends: the whole script is one line",
       "<cf>\n!dst\nd\n!files\na.txt | R:A\n<end>\n",
       {},
       {},
       {{1, "this line holds 6 line ends of LF alone, but the installer ends a line only at CR "
            "LF, so it reads these 7 lines as one (\"<cf>\\x0A!dst\\x0Ad\\x0A"},
        {1, "no block line, and no block comes before it"},
        {1, "the installer finds no block in this script that it can reach, so it installs "
            "nothing"}}},
      {"one LF among CR LF line ends",
       "<cf>\r\n!dst\r\nd\r\n!files\r\na.txt | R:A\nb.txt | R:B\r\n<end>\r\n",
       {},
       {},
       {{5, "this line holds 1 line end of LF alone"}}},
      {"saved as UTF-8",
       "<cf>\r\n!dst\r\nd\r\n!files\r\n"
       "\xD0\xA1\xD0\xBF\xD1\x80\xD0\xB0\xD0\xB2\xD0\xBA\xD0\xB0.txt | R:S\r\n<end>\r\n",
       {},
       {},
       {{5, "the script is saved as UTF-8 (this line reads \"\xD0\xA1\xD0\xBF\xD1\x80\xD0\xB0"
            "\xD0\xB2\xD0\xBA\xD0\xB0.txt | R:S\"), but the installer reads it in code page 1251, "
            "as \"\xD0\xA0\xD0\x8E\xD0\xA0\xD1\x97"}}},
      {"code page 1251 is not UTF-8",
       Lines({"<cf>", "!dst", "d", "!files", "\xD1\xEF\xF0\xE0\xE2\xEA\xE0.txt | R:S", "<end>"}),
       {},
       {},
       {}},
      {"a byte of no UTF-8 character among UTF-8 ones: not UTF-8 text",
       Lines({"<cf>", "!dst", "d\xD0\xA1", "!files", "\xC0.txt | R:S", "<end>"}),
       {},
       {},
       {}},
      {"only comments: nothing installed",
       Lines({"# nothing here", "", "  # nor here"}),
       {},
       {},
       {{1, "the installer finds no block in this script that it can reach"}}},
      {"an empty script: nothing installed", "", {}, {}, {{1, "installs nothing and starts"}}},
      {"a block after the line the installer stops at is never reached",
       Lines({"<CF>", "<cf>", "<end>", "<start>", "<end>"}),
       {},
       {},
       {{1, "is no block line, and no block comes before it"},
        {1, "the installer finds no block in this script that it can reach"}}},
      {"a start block alone installs something",
       Lines({"<start>", "!start", "n|c:\\x.exe", "<end>"}),
       {},
       {},
       {{3, "the start program"}}},
      // A colon in an installed name: a character on Linux, a drive or stream on Windows.
      {"a colon in a file name",
       Lines({"<cf>", "!dst", "c:\\app", "!files", "notes 10:30.txt | \\d\\ | R:N", "<end>"}),
       {},
       {},
       {{5, "the installed name \"\\d\\notes 10:30.txt\" has a \":\", which the two hosts read "
            "differently"}}},
      {"a colon in !dst only is no warning",
       Lines({"<cf>", "!dst", "c:\\app", "!files", "notes.txt | R:N", "<end>"}),
       {},
       {},
       {}},
      // Checking an installer: every R: entry must be in its package.
      {"entry missing from the installer",
       Lines({"<cf>", "!dst", "d", "!files", "a.txt | R:A", "b.txt | R:B", "<end>"}),
       {},
       std::set<std::string>{"RULES", "B"},
       {{5,
         "the package has no entry A: the installer stops at this line with \"Не найден файл "
         "пакета: A\""}}},
      // Several warnings come in script order, whatever order they were found in.
      {"script order",
       Lines({"<cf>", "!ico", "y|x.exe", "!dst", "d", "!files", "a | r:a", "<end>"}),
       {},
       {},
       {{3, "the shortcut file x.exe"}, {7, "installs entry A"}}},
  };
  // Every row is checked, whatever an earlier one found: a wrong count stops only its own row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new world for each row, so that files and entries from an earlier row cannot hide or cause
    // a warning in this one.
    FakeSurroundings world;
    world.files = c.files;
    world.entries = c.entries;
    const std::vector<Warning> got = ScriptWarnings(c.script, world);
    std::string all;
    // The whole list goes into the failure messages, because a wrong count or a shifted line is
    // hard to understand from a single warning.
    for (const Warning& w : got) all += std::to_string(w.line) + ": " + w.text + "\n";
    EXPECT_EQ(got.size(), c.expected.size()) << all;
    // The loop below uses one index for both lists, so it must not run when their sizes differ; it
    // would read past the end of the shorter one.
    if (got.size() != c.expected.size()) continue;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].line, c.expected[i].line) << all;
      EXPECT_NE(got[i].text.find(c.expected[i].fragment), std::string::npos)
          << "lacks " << c.expected[i].fragment << "\n"
          << all;
    }
  }
}

TEST(ScriptWarnings, PackageOwnScriptWithItsEntriesGivesNone) {
  FakeSurroundings world;
  // Only entries are given and no files, so a file line without R: in this script would be
  // reported as missing from disk, and an R: name outside this set as missing from the package.
  world.entries = std::set<std::string>{"RULES", "ADM", "ZQV", "ZQB", "ABO", "GDS", "INT",
                                        "JCW",   "JGW", "JCU", "JDR", "WBO", "WPO"};
  const std::string script = Fixture("quorvane.rules.cfg.ini");
  // An unreadable fixture arrives here as an empty string. Stopping now names that cause;
  // otherwise the test would fail on the warning that an empty script installs nothing.
  ASSERT_FALSE(script.empty());
  const std::vector<Warning> got = ScriptWarnings(script, world);
  // Each unexpected warning becomes a failure of its own with its line and text, so one run shows
  // them all.
  for (const Warning& w : got) ADD_FAILURE() << w.line << ": " << w.text;
}

TEST(ShownValue, ControlBytesAndLineBreaks) {
  // A CR LF pair is shown as a backslash and the letter n, two visible characters, so the value
  // stays on one line of the message.
  EXPECT_EQ(ShownValue("a\r\nb"), "a\\nb");
  // A CR without an LF is no line break and is shown by its code like other control bytes. The
  // length 4 is needed because the first byte is zero: without it the string would be empty.
  EXPECT_EQ(ShownValue(std::string("\0\t\r\x7F", 4)), "\\x00\\x09\\x0D\\x7F");
  // Values come in as CP1251 and are shown in UTF-8, so these 3 bytes become 6.
  EXPECT_EQ(ShownValue("\xCF\xF0\xE8"), "\xD0\x9F\xD1\x80\xD0\xB8");  // "При" in CP1251
}

}  // namespace
}  // namespace packaging
