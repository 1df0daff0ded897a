// Reading the install script one block at a time. Lines between blocks are trimmed; lines inside
// a block are compared whole, exactly and case-sensitively.
#include "core/step_reader.h"

#include <optional>

#include "core/cp1251.h"

namespace core {
namespace {

constexpr std::string_view kCopyTag = "<cf>";
constexpr std::string_view kStartTag = "<start>";
constexpr std::string_view kEndTag = "<end>";
constexpr std::string_view kFieldDelim = "|";

bool IsComment(const std::string& line) { return !line.empty() && line[0] == '#'; }
bool StartsList(const std::string& line) {
  return !line.empty() && (line[0] == '!' || line[0] == '<');
}

enum class ListEnd { kNextKey, kBlockOver };

class Reader {
 public:
  Reader(InstallState& state, const LineIndex& lines) : s_(state), lines_(lines) {}

  std::string Next() { return lines_.Line(s_.RuleLine++); }

  // A list ends at the end of the text or at "<end>" (and the block with it), or at a line that
  // begins with "!" or "<", which is given back so the block loop reads it again.
  std::optional<ListEnd> ListStop(const std::string& line) {
    if (line == kEof || line == kEndTag) return ListEnd::kBlockOver;
    if (StartsList(line)) {
      --s_.RuleLine;
      return ListEnd::kNextKey;
    }
    return std::nullopt;
  }

  ListEnd ReadInfo() {
    s_.InfoText.clear();
    bool first = true;
    for (;;) {
      std::string line = Next();
      if (IsComment(line)) continue;
      if (auto stop = ListStop(line)) return *stop;
      // An empty line is kept as an empty line of the text, wherever it stands.
      if (!first) s_.InfoText += "\r\n";
      s_.InfoText += line;
      first = false;
    }
  }

  ListEnd ReadFiles() {
    for (;;) {
      std::string line = Next();
      if (line.empty() || IsComment(line)) continue;
      if (auto stop = ListStop(line)) return *stop;
      s_.FileList.push_back(ParseFileLine(std::move(line)));
      s_.FileList.back().Line = s_.RuleLine - 1;
    }
  }

  void ReadBlock(bool copy_block, std::string current) {
    while (current != kEndTag) {
      current = Next();
      if (IsComment(current)) continue;
      if (current == kEof || current == kEndTag) return;
      ListEnd end = ListEnd::kNextKey;
      if (current == "!info") {
        end = ReadInfo();
      } else if (copy_block && current == "!src") {
        s_.SrcDir = Next();
      } else if (copy_block && current == "!dst") {
        s_.DstDir = Next();
      } else if (copy_block && current == "!files") {
        end = ReadFiles();
      } else if (copy_block && current == "!ico") {
        ParseFlagLine(Next(), s_.IcoFlag, s_.IcoFile);
        s_.IcoLine = s_.RuleLine - 1;
      } else if (!copy_block && current == "!start") {
        ParseFlagLine(Next(), s_.StartFlag, s_.StartFile);
        s_.StartLine = s_.RuleLine - 1;
      }
      if (end == ListEnd::kBlockOver) return;
    }
  }

 private:
  InstallState& s_;
  const LineIndex& lines_;
};

// Tests one lower-cased field for the options "lzw" and "r:NAME".
void TestOptions(const std::string& field, char& flag, std::string& res) {
  if (field == "lzw") flag = 'y';
  if (field.size() >= 2 && field[0] == 'r' && field[1] == ':') res = field.substr(2);
}

}  // namespace

TFileRec ParseFileLine(std::string line) {
  TFileRec rec;
  rec.SrcName = Trim(CutField(line, kFieldDelim));
  char flag = 'n';
  std::string res;

  const std::string field2 = LowerCase(Trim(CutField(line, kFieldDelim)));
  const bool sub_path = field2.size() > 2 && field2.front() == '\\' && field2.back() == '\\';
  rec.DstName = sub_path ? field2 + GetFiName(rec.SrcName) : GetFiName(rec.SrcName);
  TestOptions(field2, flag, res);
  TestOptions(LowerCase(Trim(CutField(line, kFieldDelim))), flag, res);
  TestOptions(LowerCase(Trim(line)), flag, res);

  rec.ResName = UpperCase(res);
  rec.LzwFlag = flag;
  return rec;
}

void ParseFlagLine(std::string line, char& flag, std::string& file) {
  flag = CutField(line, kFieldDelim) == "y" ? 'y' : 'n';
  file = Trim(line);
}

Step ReadStep(InstallState& state, const LineIndex& lines) {
  Reader reader(state, lines);
  std::string line;
  for (;;) {
    line = Trim(reader.Next());
    if (line == kEof) break;
    if (!line.empty() && line[0] != '#') break;
  }
  if (line == kCopyTag) {
    state.RuleBlock = kCopyTag;
    reader.ReadBlock(true, line);
    return Step::kCopyBlock;
  }
  if (line == kStartTag) {
    state.RuleBlock = kStartTag;
    reader.ReadBlock(false, line);
    return Step::kStartBlock;
  }
  if (line == kEof) return Step::kEnd;
  return Step::kSkip;
}

}  // namespace core
