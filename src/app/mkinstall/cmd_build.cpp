// mkinstall build: an installer made of an installer stub and a package holding the script
// ("RULES") and every payload file that a file line of the script marks with "R:". A Linux stub
// gets the package appended; a Windows stub gets it as resources of its own. Payload files are
// read one at a time, in pieces, and packed as they are read, so memory does
// not grow with their sizes (a Windows installer holds the stored entries until its resource
// section is written).
#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "build_progress.h"
#include "commands.h"
#include "core/cp1251.h"
#include "core/form_main.h"
#include "core/step_reader.h"
#include "file_bytes.h"
#include "formats/lzw.h"
#include "formats/lzw_pack.h"
#include "formats/package.h"
#include "formats/pe_package.h"
#include "formats/pe_resources.h"
#include "host/self.h"
#include "installer.h"
#include "packaging/script_warnings.h"
#include "platform/tool_console.h"
#include "platform/tool_files.h"
#include "platform/tool_paths.h"
#include "platform/tool_terminal.h"
#include "script_paths.h"
#include "windows_look.h"

namespace mkinstall {

namespace {

namespace pkg = formats::package;
namespace pe = formats::pe;

// One file line that names a package entry.
struct Embedded {
  std::string path;  // host path of the payload file
  std::string name;  // entry name, CP1251, upper case
  bool lzw = false;
  std::uint32_t mode = 0;  // the file's permission bits, as Unique found them
  std::uint64_t size = 0;  // its size then, for the progress display
};

// Walks the script as the installer would, block by block, and keeps the file lines with a
// resource name together with the source folder in force for their block.
std::vector<Embedded> EmbeddedFiles(const std::string& script, const std::string& script_folder) {
  core::InstallState state;
  state.RuleText = script;
  const core::LineIndex lines(state.RuleText);
  state.RuleLine = 1;
  std::vector<Embedded> out;
  for (;;) {
    const std::size_t before = state.FileList.size();
    const core::Step step = core::ReadStep(state, lines);
    if (step == core::Step::kEnd) break;
    if (step != core::Step::kCopyBlock) continue;
    for (std::size_t i = before; i < state.FileList.size(); ++i) {
      const core::TFileRec& r = state.FileList[i];
      if (r.ResName.empty()) continue;
      // Joined as the installer joins a file it reads from disk.
      out.push_back({HostPath(script_folder, packaging::SourcePath(state.SrcDir, r.SrcName)),
                     r.ResName, r.LzwFlag == 'y'});
    }
  }
  return out;
}

// One entry per name; lines that share a name must agree on packing and on the file's bytes.
std::vector<Embedded> Unique(const std::vector<Embedded>& lines) {
  std::vector<Embedded> out;
  std::map<std::string, std::size_t> by_name;
  for (const Embedded& e : lines) {
    const std::optional<platform::FileStatus> status = platform::StatFile(e.path);
    if (!status || !status->regular) {
      throw std::runtime_error("payload file not found: " + e.path + " (entry " +
                               core::ToUtf8(e.name) + ")");
    }
    const auto [it, added] = by_name.emplace(e.name, out.size());
    if (added) {
      out.push_back(e);
      out.back().mode = status->mode;
      out.back().size = status->size;
      continue;
    }
    const Embedded& first = out[it->second];
    if (first.path == e.path && first.lzw == e.lzw) continue;
    std::string why;
    const std::optional<bool> same =
        first.lzw == e.lzw ? FileReader().SameBytes(first.path, e.path, &why) : false;
    if (!same) throw std::runtime_error("cannot read payload file " + why);
    if (!*same) {
      throw std::runtime_error("entry " + core::ToUtf8(e.name) + " named twice with different " +
                               "content: " + first.path + " and " + e.path);
    }
  }
  return out;
}

std::string SelfFolder() {
  const std::string self = host::ExecutablePath();
  return self.empty() ? "." : platform::FolderOf(self);
}

// The installer being written, under a temporary name beside its destination until Commit puts it
// in place; dropped uncommitted (when an error passes), it leaves the destination as it was.
class Output {
 public:
  explicit Output(const std::string& path) : path_(path) {
    std::string why;
    file_ = platform::AtomicOutput::Create(path, &why);
    if (!file_) throw std::runtime_error("cannot create a file beside " + path + ": " + why);
  }
  // Small writes are gathered into pieces of kBuffer bytes: a package of many small files would
  // otherwise cost a system call per entry.
  bool Write(std::span<const std::uint8_t> bytes) {
    if (!why_.empty()) return false;
    if (buffer_.size() + bytes.size() <= kBuffer) {
      buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
      return true;
    }
    return Flush() && (bytes.size() >= kBuffer ? file_->Write(bytes, &why_) : Write(bytes));
  }
  // Throws for a failure to write: the system's reason when a write failed, else formats_why (a
  // writer's own complaint) and the output's name.
  [[noreturn]] void Failed(const std::string& formats_why) const {
    if (!why_.empty()) throw std::runtime_error("cannot write " + path_ + ": " + why_);
    throw std::runtime_error(formats_why + " (" + path_ + ")");
  }
  // Executable for everyone, as a program should be (ignored where files carry no such bits).
  void Commit() {
    if (!Flush() || !file_->Commit(0755, &why_))
      throw std::runtime_error("cannot write " + path_ + ": " + why_);
  }

 private:
  static constexpr std::size_t kBuffer = 1 << 20;

  bool Flush() {
    if (buffer_.empty()) return why_.empty();
    const bool written = why_.empty() && file_->Write(buffer_, &why_);
    buffer_.clear();
    return written;
  }

  std::string path_;
  std::unique_ptr<platform::AtomicOutput> file_;
  std::vector<std::uint8_t> buffer_;  // bytes written but not yet handed to file_
  std::string why_;                   // the first write's failure
};

// A payload file's bytes, read in pieces (FileReader) and handed on as they come. Throws naming
// the file when it cannot be read, or changes while it is read.
class Payload {
 public:
  explicit Payload(const Embedded& e) : path_(e.path) {}
  // Hands the bytes to take in pieces, counting each as read; false as soon as take is.
  template <typename Take>
  bool Feed(BuildProgress& progress, Take take) const {
    bool stopped = false;
    const std::string why = reader_.Read(
        path_,
        [&](std::span<const std::uint8_t> piece) {
          if (!take(piece)) return false;
          progress.Read(piece.size());
          return true;
        },
        &stopped);
    if (!why.empty()) throw std::runtime_error("cannot read payload file " + path_ + ": " + why);
    return !stopped;
  }

 private:
  std::string path_;
  mutable FileReader reader_;  // its buffer only
};

// Packed bytes handed on as the packer makes them.
template <typename Put>
class PutSink : public formats::lzw::Sink {
 public:
  explicit PutSink(Put put) : put_(std::move(put)) {}
  bool Write(const std::uint8_t* data, std::size_t size) override { return put_({data, size}); }

 private:
  Put put_;
};

// The Linux installer: the stub's bytes before any package it carries, then the package, written
// one entry at a time. Entries keep their files' permission bits where the host has them.
void WriteLinux(std::span<const std::uint8_t> stub, const std::string& stub_path,
                const std::vector<Embedded>& entries, const std::string& script, Output& out,
                BuildProgress& progress) {
  const pkg::Package carried = pkg::Read(stub, pkg::ElfImageEnd(stub));
  if (carried.status == pkg::Status::kDamaged) {
    throw std::runtime_error("the installer stub " + stub_path + " carries a damaged package (" +
                             carried.problem + ")");
  }
  if (!out.Write(stub.first(static_cast<std::size_t>(carried.start)))) out.Failed("");
  pkg::Writer writer([&out](const std::uint8_t* data, std::size_t size) {
    return out.Write({data, size});
  });
  std::string why;
  const std::string type(core::kPackageType);
  // One packer for every packed entry: its dictionary is made once, not once per small file.
  std::uint64_t stored = 0;
  auto append = [&writer, &stored](std::span<const std::uint8_t> piece) {
    stored += piece.size();
    return writer.Append(piece);
  };
  PutSink<decltype(append)> to_writer(append);
  formats::lzw::Packer packer(to_writer);
  for (const Embedded& e : entries) {
    const Payload payload(e);
    if (!writer.Begin(type, e.name, pkg::kDefaultLanguage, e.mode, &why)) out.Failed(why);
    stored = 0;
    bool written;
    if (e.lzw) {
      packer.Restart();
      written = payload.Feed(progress, [&packer](auto piece) { return packer.Write(piece); }) &&
                packer.Finish();
    } else {
      written = payload.Feed(progress, append);
    }
    // A piece that did not go out failed the writer, so End says so.
    if (!writer.End(&why) || !written) out.Failed(why);
    progress.EntryDone(stored);
  }
  const std::span<const std::uint8_t> rules(reinterpret_cast<const std::uint8_t*>(script.data()),
                                            script.size());
  if (!writer.Add(type, std::string(core::kRulesEntry), pkg::kDefaultLanguage, 0, rules, &why) ||
      !writer.Finish(&why)) {
    out.Failed(why);
  }
  progress.EntryAsIs(script.size());
}

[[noreturn]] void TooLarge(std::uint64_t bytes) {
  throw std::runtime_error("the package comes to " + std::to_string(bytes) +
                           " bytes or more; a Windows installer must stay below 2 GB (the sizes "
                           "and offsets of an executable are 32-bit)");
}

// The Windows installer: the stub's resources with the package type replaced by the package and
// the CRC-32 table of its entries (formats/pe_package.h). The packed entries are held until the
// section is written, since its directory needs every size and the checksum every byte before the
// first byte goes out; payload files are read one at a time.
void WriteWindows(std::span<const std::uint8_t> stub, const std::string& stub_path,
                  const std::vector<Embedded>& entries, const std::string& script, Output& out,
                  const std::string& out_path, WindowsLook& look, BuildProgress& progress) {
  std::string why;
  pe::Image image;
  std::vector<pe::Resource> tree;
  if (pe::ReadImage(stub, &image, &why) != pe::Parse::kOk ||
      !pe::ReadResources(stub, image, &tree, &why)) {
    throw std::runtime_error("the installer stub " + stub_path +
                             " is not a usable PE image: " + why);
  }
  // Every entry and RULES are named entries of the package type's one level; refused before any
  // payload file is read.
  if (entries.size() + 1 > pe::kMaxLevelEntries) {
    throw std::runtime_error(
        "the script names " + std::to_string(entries.size()) +
        " package entries (distinct R: names); with RULES a Windows installer would hold " +
        std::to_string(entries.size() + 1) + ", but it holds at most " +
        std::to_string(pe::kMaxLevelEntries) +
        " (one level of its resources counts them in 16 bits): give files with the same bytes "
        "one R: name, ship some files beside the installer (file lines without R:), or build "
        "with --target linux");
  }
  const pe::ResourceId type = pe::ResourceId::Name(core::ToUtf16(core::kPackageType));
  std::vector<std::vector<std::uint8_t>> held;  // the packed entries that added points into
  held.reserve(entries.size());
  std::vector<pe::Resource> added;
  std::uint64_t total = script.size();
  std::vector<std::uint8_t>* into = nullptr;  // the entry being packed
  auto keep = [&into, &total](std::span<const std::uint8_t> piece) {
    // Refused as soon as the package passes the limit, before more of it is held.
    total += piece.size();
    if (total >= pe::kMaxImageSize) TooLarge(total);
    into->insert(into->end(), piece.begin(), piece.end());
    return true;
  };
  PutSink<decltype(keep)> to_held(keep);
  formats::lzw::Packer packer(to_held);
  // A row of the CRC-32 table per entry, made as the entry is complete.
  std::vector<pe::TableRow> rows;
  for (const Embedded& e : entries) {
    // A plain file too large is refused before it is read.
    if (!e.lzw && total + e.size >= pe::kMaxImageSize) TooLarge(total + e.size);
    const Payload payload(e);
    into = &held.emplace_back();
    std::uint64_t unpacked = 0;  // the bytes the packer was given
    if (e.lzw) {
      packer.Restart();
      payload.Feed(progress, [&packer, &unpacked](auto piece) {
        unpacked += piece.size();
        return packer.Write(piece);
      });
      packer.Finish();
      into->shrink_to_fit();  // held to the end: no room to spare from its growth
    } else {
      into->reserve(e.size);
      payload.Feed(progress, keep);
    }
    progress.EntryDone(into->size());
    const std::u16string name = core::ToUtf16(e.name);
    rows.push_back(pe::RowFor(name, pkg::kDefaultLanguage, held.back(), e.lzw, unpacked));
    added.push_back({type, pe::ResourceId::Name(name), pkg::kDefaultLanguage, 0, held.back()});
  }
  const std::span<const std::uint8_t> rules(reinterpret_cast<const std::uint8_t*>(script.data()),
                                            script.size());
  const std::u16string rules_name = core::ToUtf16(core::kRulesEntry);
  rows.push_back(pe::RowFor(rules_name, pkg::kDefaultLanguage, rules, false, 0));
  added.push_back({type, pe::ResourceId::Name(rules_name), pkg::kDefaultLanguage, 0, rules});
  progress.EntryAsIs(script.size());
  // The table, a type of its own: replacing the stub's types replaces any table it carried too.
  std::vector<std::uint8_t> table;
  if (!pe::EncodeTable(std::move(rows), &table, &why)) throw std::runtime_error(why);
  added.push_back({pe::ResourceId::Name(pe::kTableType), pe::ResourceId::Name(pe::kTableName),
                   pe::kTableLanguage, 0, table});
  if (!pe::ReplaceTypes(&tree, std::move(added), &why)) throw std::runtime_error(why);
  look.Apply(&tree, out_path);
  const bool written = pe::WriteWithResources(
      stub, tree, [&out](std::span<const std::uint8_t> piece) { return out.Write(piece); }, &why);
  if (!written) out.Failed("cannot make " + out_path + " from the stub " + stub_path + ": " + why);
}

}  // namespace

int CmdBuild(const Args& args) {
  std::string out_path, stub_path, script_path, target;
  bool out_given = false;
  bool quiet = false;
  bool strict = false;
  WindowsLook look;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool takes_value = args[i] == "-o" || args[i] == "--stub" || args[i] == "--target";
    if (args[i] == "--quiet") {
      quiet = true;
    } else if (args[i] == "--strict") {
      strict = true;
    } else if (WindowsLook::IsOption(args[i]) && i + 1 < args.size()) {
      look.Set(args[i], args[i + 1]);
      ++i;
    } else if (takes_value && i + 1 < args.size()) {
      if (args[i] == "-o") out_given = true;
      (args[i] == "-o" ? out_path : args[i] == "--stub" ? stub_path : target) = args[i + 1];
      ++i;
    } else if (script_path.empty() && !args[i].empty() && args[i][0] != '-') {
      script_path = args[i];
    } else {
      return Usage();
    }
  }
  if (script_path.empty() || (out_given && out_path.empty())) return Usage();
  if (!target.empty() && target != "linux" && target != "windows") return Usage();
  if (target == "linux" && !look.Empty()) {
    platform::PrintErr("mkinstall: " + look.FirstOption() + " is for a Windows installer only\n");
    return Usage();
  }
  if (stub_path.empty()) {
    // install or install.exe beside mkinstall; without a target, the kind of this host's own.
    const std::string_view suffix = target.empty()        ? platform::kExecutableSuffix
                                    : target == "windows" ? std::string_view(".exe")
                                                          : std::string_view();
    stub_path = platform::JoinPath(SelfFolder(), "install" + std::string(suffix));
  }

  std::string why;
  const std::optional<std::vector<std::uint8_t>> script_bytes =
      platform::ReadWholeFile(script_path, &why);
  if (!script_bytes) {
    platform::PrintErr("mkinstall: cannot read " + script_path + ": " + why + "\n");
    return 2;
  }
  const std::string script(script_bytes->begin(), script_bytes->end());
  // Warnings come before anything is read or written, and --quiet keeps them: each is a reason the
  // installer may not install what the script means.
  const std::size_t warnings =
      PrintScriptWarnings(script_path, script, platform::FolderOf(script_path), nullptr);
  if (strict && warnings > 0) {
    platform::PrintErr("mkinstall: " + std::to_string(warnings) +
                   (warnings == 1 ? " warning" : " warnings") +
                   " and --strict: no installer written\n");
    return 1;
  }
  // The icon and the version are checked before any payload file is read.
  look.Load();
  const std::vector<Embedded> entries =
      Unique(EmbeddedFiles(script, platform::FolderOf(script_path)));
  std::uint64_t payload_bytes = 0;
  for (const Embedded& e : entries) payload_bytes += e.size;
  // Progress is for a person watching a terminal; the summary line for anyone but --quiet.
  BuildProgress progress(entries.size(), payload_bytes, !quiet && platform::StderrIsTerminal(), !quiet);

  std::optional<Output> out;
  {
    // The stub's kind comes from its bytes; a Linux stub that already carries a package gives
    // only the bytes before it, a Windows stub its package type replaced.
    const platform::MappedFile stub(stub_path);
    if (!stub.ok()) {
      throw std::runtime_error("cannot read the installer stub " + stub_path + ": " + stub.error());
    }
    const std::optional<Kind> kind = KindOf(stub.bytes());
    if (!kind) {
      throw std::runtime_error("the installer stub " + stub_path +
                               " is neither a Linux (ELF) nor a Windows (PE) program");
    }
    if (!target.empty() && (target == "windows") != (*kind == Kind::kWindows)) {
      throw std::runtime_error("the installer stub " + stub_path + " is a " + KindName(*kind) +
                               " program, not one for --target " + target);
    }
    if (*kind == Kind::kLinux && !look.Empty()) {
      throw std::runtime_error(look.FirstOption() + " is for a Windows installer only; the stub " +
                               stub_path + " is a Linux program");
    }
    if (out_path.empty()) out_path = *kind == Kind::kWindows ? "setup.exe" : "setup";

    out.emplace(out_path);
    if (*kind == Kind::kWindows) {
      WriteWindows(stub.bytes(), stub_path, entries, script, *out, out_path, look, progress);
    } else {
      WriteLinux(stub.bytes(), stub_path, entries, script, *out, progress);
    }
  }
  // The stub is unmapped first: the output may replace the stub's own file, which Windows refuses
  // while the file is mapped.
  out->Commit();
  progress.Summary(out_path);
  return 0;
}

}  // namespace mkinstall
