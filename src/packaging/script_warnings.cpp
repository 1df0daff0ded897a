// The script warnings: one walk of the script with the installer's step reader, looking at each
// block as the installer's Next will carry it out.
#include "packaging/script_warnings.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "core/cp1251.h"
#include "core/error.h"
#include "core/messages.h"
#include "core/step_reader.h"
#include "core/text.h"
#include "formats/lzw.h"

namespace packaging {
namespace {

constexpr std::string_view kFieldDelim = "|";

// Decoded bytes are dropped: only how the stream ends matters here.
class Discard : public formats::lzw::Sink {
 public:
  bool Write(const std::uint8_t*, std::size_t) override { return true; }
};

std::string Quoted(const std::string& cp1251) {
  std::string out(1, '"');
  out += ShownValue(cp1251);
  out += '"';
  return out;
}

// A path as the host reads it, for comparing: every run of "\" or "/" is one "\", and a leading
// one is dropped (a destination's own final "\" meets the sub-path's first).
std::string Normalised(const std::string& path) {
  std::string out;
  bool after_separator = true;  // so that leading separators are dropped
  for (char c : path) {
    const bool separator = c == '\\' || c == '/';
    if (separator && !after_separator) out += '\\';
    if (!separator) out += c;
    after_separator = separator;
  }
  return out;
}

bool IsAbsolute(const std::string& script_path) {
  return (!script_path.empty() && (script_path[0] == '\\' || script_path[0] == '/')) ||
         (script_path.size() >= 2 && script_path[1] == ':');
}

// The raw option field (trimmed, case as written) that set a file line's resource name: the last
// of field 2, field 3 and the rest that begins with "r:" in either case, as the step reader tests
// them; nothing when none does.
std::optional<std::string> RawResourceField(std::string line) {
  core::CutField(line, kFieldDelim);
  std::optional<std::string> found;
  for (int field = 2; field <= 4; ++field) {
    const std::string value = core::Trim(field < 4 ? core::CutField(line, kFieldDelim) : line);
    if (value.size() >= 2 && core::LowerCase(value.substr(0, 2)) == "r:") found = value;
  }
  return found;
}

// A value cut to kShownMost characters, "..." marking the cut: a line that holds a whole script
// read as one line would otherwise fill the screen.
constexpr std::size_t kShownMost = 60;
std::string Shortened(const std::string& cp1251) {
  return cp1251.size() <= kShownMost ? cp1251 : cp1251.substr(0, kShownMost) + "...";
}

// The length of the UTF-8 sequence at text[at] when it is a valid one of two to four bytes
// (shortest form, no surrogate, at most U+10FFFF); 0 otherwise.
std::size_t MultiByteAt(std::string_view text, std::size_t at) {
  const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t size;
  std::uint32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4, code = lead & 0x07;
  } else {
    return 0;
  }
  if (at + size > text.size()) return 0;
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  const bool shortest = size == 2 || (size == 3 && code >= 0x800) || (size == 4 && code >= 0x10000);
  if (!shortest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return size;
}

// Where a script saved as UTF-8 shows itself: the first line holding a character of two or more
// bytes, when every byte of the text is part of a valid UTF-8 sequence; 0 otherwise. Text in
// code page 1251 almost never passes: its letters are bytes from 0xC0 on, and two of them in a
// row are no valid UTF-8.
std::int32_t Utf8Line(std::string_view text) {
  std::int32_t line = 1;
  std::int32_t first = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      // Lines end at CR, as the reader ends them, and the byte after the CR is skipped with it.
      if (c == '\r') {
        ++line;
        at += 2;
      } else {
        ++at;
      }
      continue;
    }
    const std::size_t size = MultiByteAt(text, at);
    if (size == 0) return 0;
    if (first == 0) first = line;
    at += size;
  }
  return first;
}

// An installed file as a shortcut or a start line may name it.
struct Installed {
  std::string path;  // normalised
  std::int32_t line;
};

enum class Match { kNone, kCaseOnly, kExact };

// Installed files by their normalised path, for lookups in logarithmic time: a script of many
// files and blocks is asked once per copy and start block.
class InstalledSet {
 public:
  // Keeps the first line that installs a path.
  void Add(std::string path, std::int32_t line) {
    const std::string upper = core::UpperCase(path);
    const std::string bare = core::GetFiName(path);
    const Installed installed{std::move(path), line};
    exact_.emplace(installed.path, installed);
    upper_.emplace(upper, installed);
    bare_.emplace(bare, installed);
  }
  // The installed file that wanted (normalised) names: exactly, else when case is ignored.
  std::pair<Match, const Installed*> Find(const std::string& wanted) const {
    if (const auto it = exact_.find(wanted); it != exact_.end())
      return {Match::kExact, &it->second};
    if (const auto it = upper_.find(core::UpperCase(wanted)); it != upper_.end()) {
      return {Match::kCaseOnly, &it->second};
    }
    return {Match::kNone, nullptr};
  }
  // "; line N installs PATH" for an installed file of wanted's bare name (after the last ""),
  // else otherwise.
  std::string Hint(const std::string& wanted, const std::string& otherwise) const {
    const auto it = bare_.find(core::GetFiName(wanted));
    if (it == bare_.end()) return otherwise;
    return "; line " + std::to_string(it->second.line) + " installs " + ShownValue(it->second.path);
  }

 private:
  std::map<std::string, Installed> exact_;
  std::map<std::string, Installed> upper_;  // by the path upper-cased
  std::map<std::string, Installed> bare_;   // by the bare file name, case kept
};

class Walk {
 public:
  // script must outlive the walk.
  Walk(const std::string& script, const Surroundings& surroundings)
      : script_(script), lines_(script), surroundings_(surroundings) {}

  std::vector<Warning> Run() {
    TextWarnings();
    core::InstallState state;
    state.RuleText = script_;
    state.RuleLine = 1;
    for (;;) {
      const std::size_t before = state.FileList.size();
      switch (core::ReadStep(state, lines_)) {
        case core::Step::kEnd: {
          if (blocks_reached_ == 0) NothingReached();
          std::stable_sort(out_.begin(), out_.end(),
                           [](const Warning& a, const Warning& b) { return a.line < b.line; });
          return std::move(out_);
        }
        case core::Step::kSkip:
          // A line that is no block line leaves RuleBlock as it was.
          Skipped(state.RuleLine - 1, state.RuleBlock);
          break;
        case core::Step::kCopyBlock:
          if (!stuck_) ++blocks_reached_;
          CopyBlock(state, before);
          break;
        case core::Step::kStartBlock:
          if (!stuck_) ++blocks_reached_;
          StartBlock(state);
          break;
      }
    }
  }

 private:
  void Add(std::int32_t line, std::string text) {
    if (seen_.emplace(line, text).second) out_.push_back({line, std::move(text)});
  }

  // What is wrong with the script's bytes as a whole: line ends and encoding.
  void TextWarnings() {
    // Lines as the reader cuts them: each ends at a CR, and the byte after the CR goes with it.
    const std::string_view text = script_;
    std::int32_t n = 1;
    for (std::size_t p = 0; p < text.size(); ++n) {
      const std::size_t cr = std::min(text.find('\r', p), text.size());
      const std::string line(text.substr(p, cr - p));
      p = cr + 2;
      const auto feeds = std::count(line.begin(), line.end(), '\n');
      if (feeds == 0) continue;
      Add(n, "this line holds " + std::to_string(feeds) + (feeds == 1 ? " line end" : " line ends") +
                 " of LF alone, but the installer ends a line only at CR LF, so it reads " +
                 (feeds == 1 ? std::string("the two lines") :
                               "these " + std::to_string(feeds + 1) + " lines") +
                 " as one (\"" + ShownValue(Shortened(line)) +
                 "\"); save the script with CR LF line ends (unix2dos SCRIPT), and keep Git from "
                 "changing them (SCRIPT -text in .gitattributes)");
    }
    if (const std::int32_t at = Utf8Line(text); at > 0) {
      const std::string line = lines_.Line(at);
      // Cut before a whole character: the line is valid UTF-8.
      std::size_t cut = std::min(line.size(), kShownMost);
      while (cut < line.size() && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      const std::string utf8 = line.substr(0, cut) + (cut < line.size() ? "..." : "");
      Add(at, "the script is saved as UTF-8 (this line reads \"" + ShownValue(core::FromUtf8(utf8)) +
                  "\"), but the installer reads it in code page 1251, as \"" +
                  ShownValue(Shortened(line)) +
                  "\"; save the script in code page 1251 (iconv -f UTF-8 -t CP1251)");
    }
  }

  // The installer reaches no block: it shows no screen of a block, installs and runs nothing.
  void NothingReached() {
    Add(stuck_line_ > 0 ? stuck_line_ : 1,
        "the installer finds no block in this script that it can reach, so it installs nothing "
        "and starts nothing; a copy block is the line <cf>, its keys (!dst, !files, ...) and the "
        "line <end>, each on a line of its own");
  }

  void Skipped(std::int32_t line, const std::string& block) {
    const std::string shown = Quoted(Shortened(core::Trim(lines_.Line(line))));
    if (block.empty()) {
      // The installer stops for good at the first such line: only that one is worth a warning.
      if (stuck_) return;
      stuck_ = true;
      stuck_line_ = line;
      Add(line, shown +
                    " is no block line, and no block comes before it: Next does nothing here, "
                    "so the installer cannot go on to the lines after it; block lines are "
                    "<cf> and <start>, in small letters");
      return;
    }
    Add(line, shown + " is no block line: Next repeats the " + block + " block above (" +
                  (block == "<cf>" ? "copies its files again" : "runs its program again") +
                  ") before reading on; delete the line or make it a comment (#)");
  }

  void CopyBlock(const core::InstallState& state, std::size_t first_new) {
    for (std::size_t i = first_new; i < state.FileList.size(); ++i) {
      NewRecord(state, state.FileList[i]);
    }
    // Next installs every record read so far, earlier blocks' too, from this block's !src into
    // this block's !dst.
    for (const core::TFileRec& r : state.FileList) {
      if (r.ResName.empty()) FromDisk(r, SourcePath(state.SrcDir, r.SrcName));
      std::string dst_dir = state.DstDir;
      if (dst_dir.empty() || dst_dir.back() != '\\') dst_dir += '\\';
      installed_.Add(Normalised(dst_dir + r.DstName), r.Line);
    }
    if (!state.IcoFile.empty()) Shortcut(state);
  }

  // What a file line says on its own, checked once, in the block that read it.
  void NewRecord(const core::InstallState& state, const core::TFileRec& r) {
    if (r.DstName.find(':') != std::string::npos) {
      Add(r.Line, "the installed name " + Quoted(r.DstName) +
                      " has a \":\", which the two hosts read differently: Linux keeps it in the "
                      "name, Windows takes it for the end of a drive or folder part (or a stream "
                      "name) and installs another file or none; rename the file without \":\"");
    }
    const std::optional<std::string> raw = RawResourceField(lines_.Line(r.Line));
    if (raw && r.ResName.empty()) {
      Add(r.Line,
          "R: without a name: the file is not taken from the package but read from disk "
          "when the installer runs; write R:NAME, or drop the R:");
    } else if (raw && core::UpperCase(raw->substr(2)) != raw->substr(2)) {
      Add(r.Line, ShownValue(*raw) +
                      ": entry names are stored and looked up in upper case, so "
                      "this line installs entry " +
                      ShownValue(r.ResName) + "; write R:" + ShownValue(r.ResName));
    }
    if (r.ResName.empty()) return;
    if (surroundings_.HoldsEntry(r.ResName) == false) {
      Add(r.Line, "the package has no entry " + ShownValue(r.ResName) +
                      ": the installer stops at this line with \"" +
                      core::ToUtf8(core::FormatMessage(core::messages::kEntryMissing, r.ResName)) +
                      "\"");
    }
    const std::string located = surroundings_.Locate(SourcePath(state.SrcDir, r.SrcName));
    const bool lzw = r.LzwFlag == 'y';
    const auto [it, added] = by_name_.emplace(r.ResName, Named{located, r.Line, lzw});
    if (added) return;
    const Named& first = it->second;
    const std::string at_first = " on line " + std::to_string(first.line);
    if (first.lzw != lzw) {
      Add(r.Line, "R:" + ShownValue(r.ResName) + " is marked lzw " +
                      (lzw ? "here but not" : "not here but") + at_first +
                      ": the package holds one entry " + ShownValue(r.ResName) +
                      ", stored one way, so build refuses the two; mark both lines alike, or give "
                      "each its own R: name");
      return;
    }
    // One entry for two lines is how a file and its copies are packed once; only two files with
    // different bytes (or bytes that cannot be compared) are a mistake.
    if (first.located == located || surroundings_.SameBytes(first.located, located) == true) {
      return;
    }
    Add(r.Line, "R:" + ShownValue(r.ResName) + " names " + located + " here and " + first.located +
                    at_first + ", which differ: the package holds one entry " +
                    ShownValue(r.ResName) +
                    " (build refuses two files that differ); give each file its own R: name");
  }

  // A record read from disk at install time, from script path at.
  void FromDisk(const core::TFileRec& r, const std::string& at) {
    const std::string located = surroundings_.Locate(at);
    const auto [it, added] =
        disk_problems_.emplace(located + (r.LzwFlag == 'y' ? "|lzw" : ""), std::string());
    if (added) it->second = DiskProblem(located, at, r.LzwFlag == 'y');
    if (!it->second.empty()) Add(r.Line, it->second);
  }

  // The warning for a file from disk at located (script path at), packed or not; "" when none.
  std::string DiskProblem(const std::string& located, const std::string& at, bool lzw) const {
    if (!surroundings_.Exists(located)) {
      return "no file " + located +
             ": a file line without R: is read from disk when the installer runs, so " +
             ShownValue(at) + " must then lie " +
             (IsAbsolute(at) ? std::string("on the target machine")
                             : std::string("below the folder the installer is started in")) +
             "; give it an R: name to carry it in the installer";
    }
    if (!lzw) return "";
    formats::lzw::Result result;
    Discard discard;
    const bool read = surroundings_.Read(located, [&](std::span<const std::uint8_t> bytes) {
      result = formats::lzw::Decode(bytes, discard);
    });
    // A file that cannot be read is the installer's to report: nothing is known of its bytes.
    if (!read || (result.status == formats::lzw::Status::kClean && result.invalid_codes == 0)) {
      return "";
    }
    const formats::lzw::Status why = result.status == formats::lzw::Status::kClean
                                         ? formats::lzw::Status::kInvalidCode
                                         : result.status;
    return located +
           " is marked lzw without R:, so the installer unpacks it from disk, but it is no clean "
           "LZW stream (" +
           formats::lzw::StatusName(why) +
           "): the installer will refuse it as damaged; give it an R: name so that build packs "
           "it, or pack it with mkinstall lzw pack";
  }

  void Shortcut(const core::InstallState& state) {
    InstalledSet names;  // below the destination
    for (const core::TFileRec& r : state.FileList) names.Add(Normalised(r.DstName), r.Line);
    const std::string wanted = Normalised(state.IcoFile);
    const auto [match, found] = names.Find(wanted);
    if (match == Match::kExact) return;
    const std::string shown = ShownValue(state.IcoFile);
    if (match == Match::kCaseOnly) {
      Add(state.IcoLine, "the shortcut file " + shown + " differs only in case from " +
                             ShownValue(found->path) + ", installed by line " +
                             std::to_string(found->line) +
                             ": the shortcut works on Windows only; write it as installed");
      return;
    }
    Add(state.IcoLine, "no file line so far installs the shortcut file " + shown +
                           ": the shortcut would point at a file this installer does not make" +
                           names.Hint(wanted,
                                      "; name the file as it lies below !dst, with its "
                                      "sub-folder (\\sub\\name.exe)"));
  }

  void StartBlock(const core::InstallState& state) {
    if (state.StartFile.empty()) return;
    const std::string wanted = Normalised(state.StartFile);
    const auto [match, found] = installed_.Find(wanted);
    if (match == Match::kExact) return;
    const std::string shown = ShownValue(state.StartFile);
    if (match == Match::kCaseOnly) {
      Add(state.StartLine, "the start program " + shown + " differs only in case from " +
                               ShownValue(found->path) + ", installed by line " +
                               std::to_string(found->line) +
                               ": that works on Windows only; write it as installed");
      return;
    }
    Add(state.StartLine, "the start program " + shown +
                             " is no file that a copy block before it installs (its !dst followed "
                             "by the file's name), so it must already exist on the target machine" +
                             installed_.Hint(wanted, "; write the installed file's full path"));
  }

  struct Named {
    std::string located;  // where build reads the entry's file
    std::int32_t line;    // the first line that gave the name
    bool lzw;             // whether that line marked it lzw
  };

  const std::string& script_;
  core::LineIndex lines_;
  const Surroundings& surroundings_;
  std::vector<Warning> out_;
  std::set<std::pair<std::int32_t, std::string>> seen_;  // each warning once
  std::map<std::string, Named> by_name_;                 // resource name: its first file line
  InstalledSet installed_;  // what the copy blocks so far install, DstDir + DstName
  // What is wrong with a file from disk, by located path ("" nothing): a file that later copy
  // blocks install again is looked at once.
  std::map<std::string, std::string> disk_problems_;
  bool stuck_ = false;  // a line before the first block was no block line
  std::int32_t stuck_line_ = 0;  // that line
  int blocks_reached_ = 0;       // copy and start blocks before any such line
};

}  // namespace

std::string SourcePath(const std::string& src_dir, const std::string& src_name) {
  if (!src_dir.empty())
    return src_dir.back() == '\\' ? src_dir + src_name : src_dir + '\\' + src_name;
  const std::size_t first = src_name.find_first_not_of("\\/");
  return first == std::string::npos ? std::string() : src_name.substr(first);
}

std::vector<Warning> ScriptWarnings(const std::string& script, const Surroundings& surroundings) {
  Walk walk(script, surroundings);
  return walk.Run();
}

std::string ShownValue(const std::string& cp1251) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < cp1251.size(); ++i) {
    const auto c = static_cast<unsigned char>(cp1251[i]);
    if (c == '\r' && i + 1 < cp1251.size() && cp1251[i + 1] == '\n') {
      out += "\\n";
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      out += std::string("\\x") + kHex[c >> 4] + kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return core::ToUtf8(out);
}

}  // namespace packaging
