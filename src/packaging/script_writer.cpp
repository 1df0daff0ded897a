// The install script for a folder: names checked, lines written (entry names: resource_names.cpp).
// Everything here works on the host's names as found and on CP1251 bytes; nothing touches a file.
#include "packaging/script_writer.h"

#include <map>
#include <set>
#include <tuple>

#include "core/cp1251.h"
#include "core/cp1251_literal.h"
#include "packaging/resource_names.h"

namespace packaging {
namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr char kEscape = '\x98';  // core's mark for a character CP1251 lacks

constexpr auto kInfoFirst = core::Cp1251(u8"Установка программы \"");
constexpr auto kInfoAsk1 = core::Cp1251(u8"Укажите папку, в которую будет установлена программа,");
constexpr auto kInfoAsk2 = core::Cp1251(u8"и нажмите кнопку \"далее\".");
constexpr auto kStartFirst = core::Cp1251(u8"Файлы программы \"");
constexpr auto kStartFirstEnd = core::Cp1251(u8"\" скопированы.");
constexpr auto kStartSecond = core::Cp1251(u8"Теперь программу можно запустить.");
constexpr auto kDstDefault = core::Cp1251(u8"c:\\Program Files\\");

// An empty info line is not reliably kept by readers of the format; two blanks show the same.
constexpr std::string_view kBlankInfoLine = "  ";

bool Holds(std::string_view cp1251, char c) {
  return cp1251.find(c) != std::string_view::npos;
}

bool HasControl(std::string_view cp1251) {
  for (const char c : cp1251) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) return true;
  }
  return false;
}

// The parts of a "/"- or "\"-separated path, without empty parts.
std::vector<std::string> Parts(std::string_view path, bool backslash_separates) {
  std::vector<std::string> parts;
  std::string part;
  for (const char c : path) {
    if (c == '/' || (backslash_separates && c == '\\')) {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

std::string Join(const std::vector<std::string>& parts, std::size_t count, char separator) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// The options' and the folder's texts, converted and checked; a problem for each that fails.
struct Texts {
  std::string dst;
  std::vector<std::string> info;
  std::string src;
  std::string name;
};

// text's lines, split at LF (a CR before the LF dropped; a final LF ends the last line).
std::vector<std::string> InfoLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

// Why an info line cannot stand in the list; empty when it can.
std::string InfoLineProblem(std::string_view cp1251_line) {
  if (Holds(cp1251_line, kEscape)) return "has characters that code page 1251 cannot hold";
  for (const char c : cp1251_line) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 32 && c != '\t') || b == 127) return "has a control character";
  }
  if (!cp1251_line.empty() && (cp1251_line[0] == '!' || cp1251_line[0] == '<')) {
    return "a line that begins with \"!\" or \"<\" would end the text";
  }
  if (!cp1251_line.empty() && cp1251_line[0] == '#') {
    return "a line that begins with \"#\" is a comment, left out of the text";
  }
  // The reader cannot tell this line from the end of the script.
  if (cp1251_line == "eof") return "a line \"eof\" would end the script";
  return {};
}

Texts CheckTexts(const Options& options, bool need_name, std::vector<Remark>& problems) {
  Texts t;
  t.name = core::FromUtf8(options.name);
  // The name comes from --name or from the folder; a problem says which, and what else helps.
  const std::string named = options.name_given ? "--name \"" + options.name + "\""
                                               : "the folder's name \"" + options.name + "\"";
  if (need_name && Holds(t.name, kEscape)) {
    std::string give;
    if (!options.dst) give = "--dst DIR";
    if (!options.info) give += std::string(give.empty() ? "" : " and ") + "--info TEXT";
    const std::string rename = options.name_given ? "give another --name" : "give --name NAME";
    problems.push_back({"", named + " has characters that code page 1251 cannot hold; " +
                                (give.empty() ? rename : rename + ", or " + give)});
  }
  if (!options.dst && !Holds(t.name, kEscape)) {
    // The default destination ends in the name, which must then do as an installed name.
    const std::string why = NameProblem(options.name, options.backslash_in_names);
    if (!why.empty()) problems.push_back({"", named + " " + why + "; give --dst DIR"});
  }
  if (options.dst) {
    t.dst = core::FromUtf8(*options.dst);
    if (t.dst.empty() || t.dst.back() != '\\') t.dst += '\\';
    if (Holds(t.dst, kEscape) || HasControl(t.dst)) {
      problems.push_back({"", "--dst " + *options.dst +
                                  ": has characters that code page 1251 cannot hold, or a control "
                                  "character"});
    }
  } else {
    t.dst = kDstDefault.str() + t.name + "\\";
  }
  if (options.info) {
    for (std::string line : InfoLines(*options.info)) {
      const std::string cp1251 = core::FromUtf8(line);
      const std::string why = InfoLineProblem(cp1251);
      if (!why.empty()) problems.push_back({"", "--info line \"" + line + "\": " + why});
      t.info.push_back(cp1251.empty() ? std::string(kBlankInfoLine) : cp1251);
    }
  } else {
    t.info = {kInfoFirst.str() + t.name + "\".", std::string(kBlankInfoLine), kInfoAsk1.str(),
              kInfoAsk2.str()};
  }
  t.src = core::FromUtf8(options.src);
  if (Holds(t.src, kEscape) || HasControl(t.src)) {
    problems.push_back({"", "the folder " + options.src +
                                " has characters that code page 1251 cannot hold, or a control "
                                "character"});
  }
  // Where "\" is a character of names, a script path that begins with a drive letter is read as
  // a path from the root: the folder "c:x" would be looked for as "/x".
  const auto drive = [](std::string_view p) {
    return p.size() >= 2 && p[1] == ':' &&
           ((p[0] >= 'a' && p[0] <= 'z') || (p[0] >= 'A' && p[0] <= 'Z'));
  };
  if (options.backslash_in_names && drive(t.src)) {
    problems.push_back({"", "the folder " + options.src +
                                " begins like a drive letter, which build would read as the root; "
                                "give it as ./" +
                                options.src.substr(0, options.src.size() - 1)});
  }
  return t;
}

// A file that goes into the script.
struct Line {
  std::string source;      // CP1251, "\"-separated, below the folder as found
  std::string sub;         // CP1251 "\sub\path\" as it installs (lower-cased), empty at the top
  std::string name;        // CP1251, the file's own name
  std::string found_path;  // as found, "/"-joined
  bool lzw = false;
  std::optional<std::size_t> shares;  // the index of the line whose entry this one installs
};

// The destination name without its leading "\": "bin\app.exe".
std::string DstRelative(const Line& line) {
  return (line.sub.empty() ? std::string() : line.sub.substr(1)) + line.name;
}

// The found path of the file an option names, or nothing.
const Line* Named(const std::vector<Line>& lines, std::string_view option) {
  const std::vector<std::string> want = Parts(option, true);
  for (const Line& line : lines) {
    if (Parts(line.found_path, false) == want) return &line;
  }
  return nullptr;
}

}  // namespace

std::string NameProblem(std::string_view utf8_name, bool backslash_in_names) {
  const std::string name = core::FromUtf8(utf8_name);
  if (name.empty()) return "an empty name";
  if (Holds(name, kEscape)) return "has characters that code page 1251 cannot hold";
  if (HasControl(name)) return "has a control character";
  if (Holds(name, '|')) return "has a \"|\", which separates the fields of a file line";
  if (name.front() == ' ' || name.back() == ' ') {
    return "begins or ends with a blank, which the script's reader drops";
  }
  if (backslash_in_names && Holds(name, '\\')) {
    return "has a \"\\\", which the script reads as a folder separator";
  }
  if (Holds(name, ':')) return "has a \":\", which the installer reads as the end of a folder part";
  return {};
}

std::vector<std::string> LexicalParts(std::string_view path) {
  std::vector<std::string> out;
  auto separator = [&path](std::size_t i) {
    return i < path.size() && (path[i] == '/' || path[i] == '\\');
  };
  // The first part: one backslash for the pair that opens a network path (so that the joined
  // path begins with two again), empty for a root, else a drive ("c:").
  if (separator(0) && separator(1)) {
    out.push_back("\\");
  } else if (separator(0)) {
    out.push_back("");
  }
  for (std::string& part : Parts(path, true)) {
    if (part == ".") continue;
    if (part == ".." && out.size() > 1) {
      out.pop_back();
    } else if (part != "..") {
      out.push_back(std::move(part));
    }
  }
  return out;
}

std::string SourceFolder(std::string_view folder, std::string_view script_folder) {
  const std::vector<std::string> to = LexicalParts(folder);
  const std::vector<std::string> from = LexicalParts(script_folder);
  auto same_first = [&] {
    if (to.empty() || from.empty()) return to.empty() && from.empty();
    return core::LowerCase(to[0]) == core::LowerCase(from[0]);
  };
  if (!same_first()) {
    return (to.size() == 1 && to[0].empty()) ? "\\" : Join(to, to.size(), '\\') + "\\";
  }
  std::size_t common = to.empty() ? 0 : 1;  // the first parts are the same, but for case
  while (common < to.size() && common < from.size() && to[common] == from[common]) ++common;
  std::string out;
  for (std::size_t i = common; i < from.size(); ++i) out += "..\\";
  for (std::size_t i = common; i < to.size(); ++i) out += to[i] + "\\";
  return out.empty() ? ".\\" : out;
}

Outcome WriteScript(const std::vector<Found>& found, const Options& options) {
  Outcome outcome;
  std::vector<Remark>& problems = outcome.problems;
  std::vector<Line> lines;
  std::set<std::string> named;                  // folders already judged, "/"-joined as found
  std::map<std::string, std::string> installs;  // destination (CP1251) -> the path found there
  std::map<std::string, std::string> by_case;   // the same, its name lower-cased
  std::map<std::size_t, std::size_t> owner;     // first found of some bytes -> its entry's line
  for (std::size_t index = 0; index < found.size(); ++index) {
    const Found& f = found[index];
    switch (f.kind) {
      case Kind::kFolderLink:
        problems.push_back({f.path, "a link to a folder (it may loop): give the folder itself"});
        continue;
      case Kind::kOther:
        problems.push_back({f.path, "neither a file nor a folder"});
        continue;
      case Kind::kUnlisted:
        problems.push_back({f.path, "cannot list the folder: " + f.why});
        continue;
      case Kind::kUnreadable:
        problems.push_back({f.path, "cannot read the file: " + f.why});
        continue;
      case Kind::kEmptyFolder:
        outcome.notes.push_back(
            {f.path, "is an empty folder, left out (a script installs files only)"});
        continue;
      case Kind::kFile:
        break;
    }
    const std::vector<std::string> parts = Parts(f.path, false);
    if (parts.empty()) continue;
    bool refused = false;
    Line line;
    line.found_path = f.path;
    line.lzw = f.lzw;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const bool folder = i + 1 < parts.size();
      const std::string at = Join(parts, i + 1, '/');
      const std::string cp1251 = core::FromUtf8(parts[i]);
      if (folder && !named.insert(at).second) {
        // Judged with an earlier file: refused once, and the file with it.
        refused = refused || !NameProblem(parts[i], options.backslash_in_names).empty() ||
                  (!options.lower_folders && core::LowerCase(cp1251) != cp1251);
      } else {
        const std::string why = NameProblem(parts[i], options.backslash_in_names);
        if (!why.empty()) {
          problems.push_back({at, why});
          refused = true;
        } else if (folder && core::LowerCase(cp1251) != cp1251) {
          const std::string lower = core::ToUtf8(core::LowerCase(cp1251));
          if (options.lower_folders) {
            outcome.notes.push_back({at, "installs as " + lower});
          } else {
            problems.push_back({at, "would install as \"" + lower +
                                        "\" (the script's sub-folders are lower-cased); "
                                        "--lower-folders accepts that"});
            refused = true;
          }
        }
      }
      if (i > 0) line.source += '\\';
      line.source += cp1251;
      if (folder) line.sub += "\\" + core::LowerCase(cp1251);
    }
    if (refused) continue;
    if (!line.sub.empty()) line.sub += '\\';
    line.name = core::FromUtf8(parts.back());
    const auto [it, added] = installs.emplace(line.sub + line.name, f.path);
    if (!added) {
      problems.push_back({f.path, "installs to the same file as " + it->second +
                                      " (the script's sub-folders are lower-cased)"});
      continue;
    }
    // Valid where names keep their case; on Windows one file would replace the other.
    const auto [other, first] = by_case.emplace(core::LowerCase(it->first), f.path);
    if (!first) {
      outcome.notes.push_back({f.path, "differs from " + other->second +
                                           " only in letter case: installed on Windows, one "
                                           "would replace the other"});
    }
    // The first line written of some bytes carries their entry (the first file found of them may
    // have been refused).
    const auto [entry, own] = owner.emplace(f.same_as.value_or(index), lines.size());
    if (!own) {
      line.shares = entry->second;
      line.lzw = lines[entry->second].lzw;
    }
    lines.push_back(std::move(line));
  }

  const Line* ico = nullptr;
  const Line* start = nullptr;
  for (auto [option, value, into] : {std::tuple{"--shortcut", &options.shortcut, &ico},
                                     std::tuple{"--start", &options.start, &start}}) {
    if (!*value) continue;
    *into = Named(lines, **value);
    // A refused file is named by the problems already; only a file never found is a usage error.
    if (*into == nullptr && problems.empty()) {
      outcome.usage =
          Remark{"", std::string(option) + " " + **value + ": no such file below the folder"};
    }
  }

  const Texts texts = CheckTexts(options, !options.dst || !options.info || options.start, problems);
  if (!problems.empty() || outcome.usage) return outcome;

  std::vector<std::string> sources;  // of the lines that carry an entry
  for (const Line& line : lines) {
    if (!line.shares) sources.push_back(line.source);
  }
  const std::vector<std::string> names = ResourceNames(sources);
  std::vector<std::string> resources;  // every line's
  for (std::size_t i = 0, next = 0; i < lines.size(); ++i) {
    resources.push_back(lines[i].shares ? resources[*lines[i].shares] : names[next++]);
  }

  std::string& s = outcome.script;
  auto put = [&s](std::string_view text) {
    s += text;
    s += kCrLf;
  };
  put("# made by mkinstall script from " + core::WithoutEscapes(texts.name) + ", " +
      std::to_string(lines.size()) + (lines.size() == 1 ? " file" : " files"));
  put("<cf>");
  put("!info");
  for (const std::string& l : texts.info) put(l);
  put("!src");
  put(texts.src);
  put("!dst");
  put(texts.dst);
  put("!files");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    // The reader would take such a first field for a comment or the list's end; ".\" is this
    // folder to both the installer and build, and leaves the destination name alone.
    const char first = line.source[0];
    std::string text = (first == '#' || first == '!' || first == '<') ? ".\\" : "";
    text += line.source;
    if (!line.sub.empty()) text += " | " + line.sub;
    text += " | R:" + resources[i];
    if (line.lzw) text += " | lzw";
    put(text);
  }
  if (ico) {
    put("!ico");
    put("y|" + DstRelative(*ico));
  }
  put("<end>");
  if (start) {
    put("<start>");
    put("!info");
    put(kStartFirst.str() + texts.name + kStartFirstEnd.str());
    put(kStartSecond.str());
    put("!start");
    put("y|" + texts.dst + DstRelative(*start));
    put("<end>");
  }
  return outcome;
}

}  // namespace packaging
