// mkinstall script: an install script for every file below a folder. The host's part: the
// command line, the walk, packing each file to learn whether lzw pays, and the output; what the
// script says is decided in packaging/script_writer.
#include <algorithm>
#include <map>
#include <tuple>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands.h"
#include "file_bytes.h"
#include "formats/lzw_pack.h"
#include "host/self.h"
#include "packaging/script_writer.h"
#include "platform/tool_console.h"
#include "platform/tool_files.h"
#include "platform/tool_paths.h"

namespace mkinstall {
namespace {

using packaging::Found;
using packaging::Kind;
using Entry = platform::FolderEntry;

// Whether "\" separates the parts of a host path (else it is a character of a name).
#if defined(_WIN32)
constexpr bool kBackslashSeparates = true;
#else
constexpr bool kBackslashSeparates = false;
#endif

// Counts the packed bytes and refuses more once they reach limit: packing then stops early, for
// the answer (not smaller) is known.
class CountingSink : public formats::lzw::Sink {
 public:
  bool Write(const std::uint8_t*, std::size_t size) override {
    count_ += size;
    return count_ < limit_;
  }
  void Reset(std::uint64_t limit) {
    count_ = 0;
    limit_ = limit;
  }
  std::uint64_t count() const { return count_; }

 private:
  std::uint64_t limit_ = 0;
  std::uint64_t count_ = 0;
};

// What reading a file once tells: whether packing makes it strictly smaller (by packing it) and
// a hash of its bytes, by which files with the same bytes are found. One packer for every file,
// so its dictionary is made once, not once per small file.
class Measure {
 public:
  struct Result {
    bool lzw = false;
    std::uint64_t size = 0;
    std::uint64_t hash = 0;  // FNV-1a, 64 bits
  };

  Measure() : packer_(sink_) {}

  // Nothing, with *why, when the file cannot be read or changes while it is read. An empty file
  // never packs smaller: the stream has its clear and end codes.
  std::optional<Result> Of(const std::string& path, std::string* why) {
    Result result;
    result.hash = kFnvBasis;
    sink_.Reset(0);
    bool packing = true;  // until the packed bytes reach the plain ones: then not smaller
    bool opened = false;
    *why = reader_.Read(
        path,
        [&](std::span<const std::uint8_t> piece) {
          if (!opened) {
            sink_.Reset(result.size);
            packer_.Restart();
            opened = true;
          }
          for (const std::uint8_t b : piece) result.hash = (result.hash ^ b) * kFnvPrime;
          packing = packing && packer_.Write(piece);
          return true;
        },
        nullptr, &result.size);
    if (!why->empty()) return std::nullopt;
    result.lzw = opened && packing && packer_.Finish() && sink_.count() < result.size;
    return result;
  }

  // Whether the files at a and b hold the same bytes; nothing, with *why, when one cannot be read.
  std::optional<bool> Same(const std::string& a, const std::string& b, std::string* why) {
    return reader_.SameBytes(a, b, why);
  }

 private:
  static constexpr std::uint64_t kFnvBasis = 0xcbf29ce484222325u;
  static constexpr std::uint64_t kFnvPrime = 0x100000001b3u;

  CountingSink sink_;
  formats::lzw::Packer packer_;
  FileReader reader_;
};

// The host path of a "/"-joined path below folder.
std::string Below(const std::string& folder, const std::string& path) {
  std::string out = folder;
  std::size_t at = 0;
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    out = platform::JoinPath(out, path.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The files found so far by what they hold, so that a file with the same bytes as an earlier one
// (a copy, a link to it) shares its entry.
class Twins {
 public:
  // The index in found of an earlier file with the same bytes and permission bits as the file at
  // index (whose measure is m), or nothing, when the file is remembered as the first of its kind. *why is set when
  // a comparison could not read a file (the file at index is then refused).
  std::optional<std::size_t> Of(std::size_t index, const std::string& path, std::uint32_t mode,
                                const Measure::Result& m, Measure& measure, std::string* why) {
    std::vector<Known>& same_key = known_[{m.size, m.hash, mode}];
    for (const Known& k : same_key) {
      const std::optional<bool> same = measure.Same(k.path, path, why);
      if (!same) return std::nullopt;
      if (*same) return k.index;
    }
    same_key.push_back({index, path});
    return std::nullopt;
  }

 private:
  struct Known {
    std::size_t index;
    std::string path;
  };
  std::map<std::tuple<std::uint64_t, std::uint64_t, std::uint32_t>, std::vector<Known>> known_;
};

// Depth first: in each folder the names that are no folders, by the bytes of their names, then
// the sub-folders the same way. A folder with no file nor anything refused below it is one
// kEmptyFolder, however many empty folders it holds.
void Walk(const std::string& folder, const std::string& below, Measure& measure, Twins& twins,
          std::vector<Found>& out) {
  std::vector<Entry> entries;
  std::string why;
  if (!platform::ListFolder(Below(folder, below), &entries, &why)) {
    out.push_back({below, Kind::kUnlisted, false, why, {}});
    return;
  }
  // std::string compares its characters as unsigned bytes: the same order on every host.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  auto path_of = [&below](const Entry& e) { return below.empty() ? e.name : below + "/" + e.name; };
  for (const Entry& e : entries) {
    if (e.kind == Entry::Kind::kFolder) continue;
    Found f{path_of(e), Kind::kFile, false, {}, {}};
    if (e.kind == Entry::Kind::kFolderLink) f.kind = Kind::kFolderLink;
    if (e.kind == Entry::Kind::kOther) f.kind = Kind::kOther;
    if (f.kind == Kind::kFile) {
      const std::string path = Below(folder, f.path);
      const std::optional<platform::FileStatus> status = platform::StatFile(path);
      const std::optional<Measure::Result> m =
          status ? measure.Of(path, &f.why) : std::optional<Measure::Result>();
      if (!status) f.why = "it vanished or cannot be looked at";
      if (m) {
        f.lzw = m->lzw;
        f.same_as = twins.Of(out.size(), path, status->mode, *m, measure, &f.why);
        if (f.same_as) f.lzw = out[*f.same_as].lzw;
      }
      if (!m || !f.why.empty()) f.kind = Kind::kUnreadable;
    }
    out.push_back(std::move(f));
  }
  for (const Entry& e : entries) {
    if (e.kind != Entry::Kind::kFolder) continue;
    const std::size_t before = out.size();
    Walk(folder, path_of(e), measure, twins, out);
    // Only empty folders below it: the folder itself is the one left out.
    if (std::all_of(out.begin() + static_cast<std::ptrdiff_t>(before), out.end(),
                    [](const Found& f) { return f.kind == Kind::kEmptyFolder; })) {
      out.resize(before);
      out.push_back({path_of(e), Kind::kEmptyFolder, false, {}, {}});
    }
  }
}

std::string Absolute(const std::string& path) {
  return platform::IsAbsolutePath(path) ? path : platform::JoinPath(host::CurrentFolder(), path);
}

// The folder's own name: its last part, or for "." or a path ending in ".." the real folder's.
std::string FolderName(const std::string& folder) {
  const std::vector<std::string> parts = packaging::LexicalParts(Absolute(folder));
  return parts.empty() ? std::string() : parts.back();
}

// FOLDER as given, for a script kept in the current folder: separators as "\", a final "\".
std::string AsGiven(const std::string& folder) {
  std::string out = folder;
  std::replace(out.begin(), out.end(), '/', '\\');
  if (out.empty() || out.back() != '\\') out += '\\';
  return out;
}

// "mkinstall: PATH: reason" for a problem, "mkinstall: note: PATH text" for a note; a remark on
// no path (an option, the folder's name) says what it is about itself.
void Say(const std::string& folder, const packaging::Remark& r, bool note) {
  std::string line = note ? "mkinstall: note: " : "mkinstall: ";
  if (!r.path.empty()) line += Below(folder, r.path) + (note ? " " : ": ");
  platform::PrintErr(line + r.text + "\n");
}

}  // namespace

int CmdScript(const Args& args) {
  packaging::Options options;
  options.backslash_in_names = !kBackslashSeparates;
  std::optional<std::string> out_path;
  std::optional<std::string> name;
  std::string folder;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::optional<std::string>* value = a == "--dst"        ? &options.dst
                                        : a == "--info"     ? &options.info
                                        : a == "--shortcut" ? &options.shortcut
                                        : a == "--start"    ? &options.start
                                        : a == "--name"     ? &name
                                        : a == "-o"         ? &out_path
                                                            : nullptr;
    if (value != nullptr) {
      if (i + 1 >= args.size() || *value) return Usage();
      *value = args[++i];
    } else if (a == "--lower-folders" && !options.lower_folders) {
      options.lower_folders = true;
    } else if (folder.empty() && !a.empty() && a[0] != '-') {
      folder = a;
    } else {
      return Usage();
    }
  }
  // An empty value names nothing (--info "" is an empty text, which is allowed).
  for (const std::optional<std::string>* v :
       {&out_path, &options.dst, &options.shortcut, &options.start, &name}) {
    if (*v && (*v)->empty()) return Usage();
  }
  if (folder.empty()) return Usage();

  // A "\" in a POSIX folder's name would become a separator in !src, naming another folder.
  if (!kBackslashSeparates && folder.find('\\') != std::string::npos) {
    platform::PrintErr("mkinstall: " + folder +
                   ": has a \"\\\", which the script reads as a folder separator\n");
    return 1;
  }
  std::vector<Entry> top;
  std::string why;
  if (!platform::ListFolder(folder, &top, &why)) {
    platform::PrintErr("mkinstall: cannot read " + folder + ": " + why + "\n");
    return 2;
  }
  options.name = name ? *name : FolderName(folder);
  options.name_given = name.has_value();
  // Build takes a relative !src from the script's own folder: the current one for stdout.
  options.src =
      !out_path || platform::IsAbsolutePath(folder)
          ? AsGiven(folder)
          : packaging::SourceFolder(Absolute(folder), Absolute(platform::FolderOf(*out_path)));

  std::vector<Found> found;
  Measure measure;
  Twins twins;
  Walk(folder, "", measure, twins, found);
  const packaging::Outcome outcome = packaging::WriteScript(found, options);
  for (const packaging::Remark& note : outcome.notes) Say(folder, note, true);
  if (outcome.usage) {
    platform::PrintErr("mkinstall: " + outcome.usage->text + "\n");
    return Usage();
  }
  if (!outcome.problems.empty()) {
    for (const packaging::Remark& problem : outcome.problems) Say(folder, problem, false);
    return 1;
  }
  const std::span<const std::uint8_t> bytes(
      reinterpret_cast<const std::uint8_t*>(outcome.script.data()), outcome.script.size());
  if (!out_path) {
    if (!platform::WriteStandardOutput(bytes, &why)) {
      platform::PrintErr("mkinstall: cannot write the script to standard output: " + why + "\n");
      return 1;
    }
    return 0;
  }
  const std::unique_ptr<platform::AtomicOutput> out = platform::AtomicOutput::Create(*out_path, &why);
  if (!out || !out->Write(bytes, &why) || !out->Commit(0644, &why)) {
    platform::PrintErr("mkinstall: cannot write " + *out_path + ": " + why + "\n");
    return 1;
  }
  return 0;
}

}  // namespace mkinstall
