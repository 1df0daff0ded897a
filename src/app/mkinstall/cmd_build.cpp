// mkinstall build: an installer made of an installer stub and a package holding the script
// ("RULES") and every payload file that a file line of the script marks with "R:". A Linux stub
// gets the package appended; a Windows stub gets it as resources of its own.
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "core/cp1251.h"
#include "core/form_main.h"
#include "core/step_reader.h"
#include "formats/lzw.h"
#include "formats/package.h"
#include "formats/pe_resources.h"
#include "host.h"
#include "installer.h"
#include "script_paths.h"

namespace mkinstall {
namespace {

namespace pkg = formats::package;
namespace pe = formats::pe;

// One file line that names a package entry.
struct Embedded {
  std::string path;  // host path of the payload file
  std::string name;  // entry name, CP1251, upper case
  bool lzw = false;
};

std::vector<std::uint8_t> ReadWhole(const std::string& path) {
  std::string why;
  std::optional<std::vector<std::uint8_t>> bytes = host::ReadWholeFile(path, &why);
  if (!bytes) throw std::runtime_error("cannot read payload file " + path + ": " + why);
  return std::move(*bytes);
}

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
    std::string src_dir = state.SrcDir;
    // The installer adds the separator before joining; so do we.
    if (!src_dir.empty() && src_dir.back() != '\\' && src_dir.back() != '/') src_dir += '\\';
    for (std::size_t i = before; i < state.FileList.size(); ++i) {
      const core::TFileRec& r = state.FileList[i];
      if (r.ResName.empty()) continue;
      out.push_back({HostPath(script_folder, src_dir + r.SrcName), r.ResName, r.LzwFlag == 'y'});
    }
  }
  return out;
}

// One entry per name; lines that share a name must agree on packing and on the file's bytes.
std::vector<Embedded> Unique(const std::vector<Embedded>& lines) {
  std::vector<Embedded> out;
  std::map<std::string, std::size_t> by_name;
  for (const Embedded& e : lines) {
    const std::optional<host::FileStatus> status = host::StatFile(e.path);
    if (!status || !status->regular) {
      throw std::runtime_error("payload file not found: " + e.path + " (entry " +
                               core::ToUtf8(e.name) + ")");
    }
    const auto [it, added] = by_name.emplace(e.name, out.size());
    if (added) {
      out.push_back(e);
      continue;
    }
    const Embedded& first = out[it->second];
    if (first.path == e.path && first.lzw == e.lzw) continue;
    if (first.lzw != e.lzw || ReadWhole(first.path) != ReadWhole(e.path)) {
      throw std::runtime_error("entry " + core::ToUtf8(e.name) + " named twice with different " +
                               "content: " + first.path + " and " + e.path);
    }
  }
  return out;
}

std::string SelfFolder() {
  const std::string self = host::ExecutablePath();
  return self.empty() ? "." : host::FolderOf(self);
}

// The installer being written, under a temporary name beside its destination until Commit puts it
// in place; dropped uncommitted (when an error passes), it leaves the destination as it was.
class Output {
 public:
  explicit Output(const std::string& path) : path_(path) {
    std::string why;
    file_ = host::AtomicOutput::Create(path, &why);
    if (!file_) throw std::runtime_error("cannot create a file beside " + path + ": " + why);
  }
  bool Write(std::span<const std::uint8_t> bytes) {
    return why_.empty() && file_->Write(bytes, &why_);
  }
  // Throws for a failure to write: the system's reason when a write failed, else formats_why (a
  // writer's own complaint) and the output's name.
  [[noreturn]] void Failed(const std::string& formats_why) const {
    if (!why_.empty()) throw std::runtime_error("cannot write " + path_ + ": " + why_);
    throw std::runtime_error(formats_why + " (" + path_ + ")");
  }
  // Executable for everyone, as a program should be (ignored where files carry no such bits).
  void Commit() {
    if (!file_->Commit(0755, &why_))
      throw std::runtime_error("cannot write " + path_ + ": " + why_);
  }

 private:
  std::string path_;
  std::unique_ptr<host::AtomicOutput> file_;
  std::string why_;  // the first write's failure
};

// The Linux installer: the stub's bytes before any package it carries, then the package, written
// one entry at a time. Entries keep their files' permission bits where the host has them.
void WriteLinux(std::span<const std::uint8_t> stub, const std::string& stub_path,
                const std::vector<Embedded>& entries, const std::string& script, Output& out) {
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
  for (const Embedded& e : entries) {
    std::vector<std::uint8_t> data = ReadWhole(e.path);
    const std::optional<host::FileStatus> status = host::StatFile(e.path);
    const std::uint32_t mode = status ? status->mode : 0;
    if (e.lzw) data = formats::lzw::PackLZW(data);
    if (!writer.Add(std::string(core::kPackageType), e.name, pkg::kDefaultLanguage, mode, data,
                    &why)) {
      out.Failed(why);
    }
  }
  const std::span<const std::uint8_t> rules(reinterpret_cast<const std::uint8_t*>(script.data()),
                                            script.size());
  if (!writer.Add(std::string(core::kPackageType), std::string(core::kRulesEntry),
                  pkg::kDefaultLanguage, 0, rules, &why) ||
      !writer.Finish(&why)) {
    out.Failed(why);
  }
}

[[noreturn]] void TooLarge(std::uint64_t bytes) {
  throw std::runtime_error("the package comes to " + std::to_string(bytes) +
                           " bytes or more; a Windows installer must stay below 2 GB (the sizes "
                           "and offsets of an executable are 32-bit)");
}

// The Windows installer: the stub's resources with the package type replaced by the package. The
// packed entries are held until the section is written, since its directory needs every size and
// the checksum every byte before the first byte goes out; payload files are read one at a time.
void WriteWindows(std::span<const std::uint8_t> stub, const std::string& stub_path,
                  const std::vector<Embedded>& entries, const std::string& script, Output& out,
                  const std::string& out_path) {
  std::string why;
  pe::Image image;
  std::vector<pe::Resource> tree;
  if (pe::ReadImage(stub, &image, &why) != pe::Parse::kOk ||
      !pe::ReadResources(stub, image, &tree, &why)) {
    throw std::runtime_error("the installer stub " + stub_path +
                             " is not a usable PE image: " + why);
  }
  const pe::ResourceId type = pe::ResourceId::Name(core::ToUtf16(core::kPackageType));
  std::vector<std::vector<std::uint8_t>> held;  // the packed entries that added points into
  held.reserve(entries.size());
  std::vector<pe::Resource> added;
  std::uint64_t total = script.size();
  for (const Embedded& e : entries) {
    // A plain file too large is refused before it is read.
    const std::optional<host::FileStatus> status = host::StatFile(e.path);
    if (!e.lzw && status && total + status->size >= pe::kMaxImageSize) {
      TooLarge(total + status->size);
    }
    std::vector<std::uint8_t> data = ReadWhole(e.path);
    if (e.lzw) data = formats::lzw::PackLZW(data);
    total += data.size();
    if (total >= pe::kMaxImageSize) TooLarge(total);
    held.push_back(std::move(data));
    added.push_back(
        {type, pe::ResourceId::Name(core::ToUtf16(e.name)), pkg::kDefaultLanguage, 0, held.back()});
  }
  added.push_back({type, pe::ResourceId::Name(core::ToUtf16(core::kRulesEntry)),
                   pkg::kDefaultLanguage, 0,
                   std::span<const std::uint8_t>(
                       reinterpret_cast<const std::uint8_t*>(script.data()), script.size())});
  if (!pe::ReplaceTypes(&tree, std::move(added), &why)) throw std::runtime_error(why);
  const bool written = pe::WriteWithResources(
      stub, tree, [&out](std::span<const std::uint8_t> piece) { return out.Write(piece); }, &why);
  if (!written) out.Failed("cannot make " + out_path + " from the stub " + stub_path + ": " + why);
}

}  // namespace

int CmdBuild(const Args& args) {
  std::string out_path, stub_path, script_path, target;
  bool out_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool takes_value = args[i] == "-o" || args[i] == "--stub" || args[i] == "--target";
    if (takes_value && i + 1 < args.size()) {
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
  if (stub_path.empty()) {
    // install or install.exe beside mkinstall; without a target, the kind of this host's own.
    const std::string_view suffix = target.empty()        ? host::kExecutableSuffix
                                    : target == "windows" ? std::string_view(".exe")
                                                          : std::string_view();
    stub_path = host::JoinPath(SelfFolder(), "install" + std::string(suffix));
  }

  std::string why;
  const std::optional<std::vector<std::uint8_t>> script_bytes =
      host::ReadWholeFile(script_path, &why);
  if (!script_bytes) {
    host::PrintErr("mkinstall: cannot read " + script_path + ": " + why + "\n");
    return 2;
  }
  const std::string script(script_bytes->begin(), script_bytes->end());
  const std::vector<Embedded> entries = Unique(EmbeddedFiles(script, host::FolderOf(script_path)));

  std::optional<Output> out;
  {
    // The stub's kind comes from its bytes; a Linux stub that already carries a package gives
    // only the bytes before it, a Windows stub its package type replaced.
    const host::MappedFile stub(stub_path);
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
    if (out_path.empty()) out_path = *kind == Kind::kWindows ? "setup.exe" : "setup";

    out.emplace(out_path);
    if (*kind == Kind::kWindows) {
      WriteWindows(stub.bytes(), stub_path, entries, script, *out, out_path);
    } else {
      WriteLinux(stub.bytes(), stub_path, entries, script, *out);
    }
  }
  // The stub is unmapped first: the output may replace the stub's own file, which Windows refuses
  // while the file is mapped.
  out->Commit();
  return 0;
}

}  // namespace mkinstall
