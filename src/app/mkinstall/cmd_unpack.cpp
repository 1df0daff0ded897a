// mkinstall unpack: the tree that a silent install with --dir=DIR writes, made without running
// the installer: no shortcut, no program started. The files come from the package (unpacked where
// the line says lzw) or, for lines without R:, from disk below the current folder, as the
// installer started here reads them; each is written whole under a temporary name and put in
// place, with the permission bits the installer gives it.
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands.h"
#include "core/cp1251.h"
#include "core/form_main.h"
#include "file_bytes.h"
#include "formats/lzw.h"
#include "host/self.h"
#include "install_plan.h"
#include "installer.h"
#include "platform/tool_files.h"
#include "platform/tool_paths.h"
#include "script_paths.h"

namespace mkinstall {
namespace {

// Unpacked bytes handed on to the output as they come.
class ToOutput : public formats::lzw::Sink {
 public:
  ToOutput(platform::AtomicOutput& out, std::string* why) : out_(out), why_(why) {}
  bool Write(const std::uint8_t* data, std::size_t size) override {
    return out_.Write({data, size}, why_);
  }

 private:
  platform::AtomicOutput& out_;
  std::string* why_;
};

class Unpacker {
 public:
  Unpacker(const Installer& installer, std::string dir)
      : installer_(installer), dir_(std::move(dir)), mask_(platform::CreationMask()) {}

  void Write(const PlannedFile& f) {
    // The folders below DIR, made as the installer makes them.
    std::string at = dir_;
    for (std::size_t i = 0; i + 1 < f.parts.size(); ++i) {
      at = platform::JoinPath(at, f.parts[i]);
      std::string why;
      if (!platform::MakeFolder(at, &why)) throw std::runtime_error("cannot make " + at + ": " + why);
    }
    const std::string path = platform::JoinPath(at, f.parts.back());
    std::string why;
    const std::unique_ptr<platform::AtomicOutput> out = platform::AtomicOutput::Create(path, &why);
    if (!out) throw std::runtime_error("cannot create " + path + ": " + why);
    std::uint32_t stored = 0;  // the bits the installer is given: the entry's, or the file's
    if (!f.entry.empty()) {
      const InstallerEntry* entry = installer_.Find(f.entry);
      if (!entry) {
        throw std::runtime_error("line " + std::to_string(f.line) + ": the package has no entry " +
                                 core::ToUtf8(f.entry) + " (the installer stops there)");
      }
      stored = entry->mode;
      Put(entry->data, f, *out, path);
    } else {
      const std::string source = HostPath(host::CurrentFolder(), f.source);
      const std::optional<platform::FileStatus> status = platform::StatFile(source);
      if (!status || !status->regular) {
        throw std::runtime_error("line " + std::to_string(f.line) + ": no file " + source +
                                 " (the installer reads it from disk and stops without it)");
      }
      stored = status->mode;
      std::vector<std::uint8_t> bytes;
      const std::string failed = reader_.Read(source, [&bytes](std::span<const std::uint8_t> p) {
        bytes.insert(bytes.end(), p.begin(), p.end());
        return true;
      });
      if (!failed.empty()) throw std::runtime_error("cannot read " + source + ": " + failed);
      Put(bytes, f, *out, path);
    }
    // The installer's rule: executable for the owner gives 0755, else 0644, less the mask.
    const std::uint32_t mode = ((stored & 0100) != 0 ? 0755u : 0644u) & ~mask_ & 0777u;
    if (!out->Commit(mode, &why)) throw std::runtime_error("cannot write " + path + ": " + why);
  }

 private:
  void Put(std::span<const std::uint8_t> bytes, const PlannedFile& f, platform::AtomicOutput& out,
           const std::string& path) {
    std::string why;
    if (!f.lzw) {
      if (!out.Write(bytes, &why)) throw std::runtime_error("cannot write " + path + ": " + why);
      return;
    }
    ToOutput sink(out, &why);
    const formats::lzw::Result r = formats::lzw::Decode(bytes, sink);
    if (!why.empty()) throw std::runtime_error("cannot write " + path + ": " + why);
    if (r.status != formats::lzw::Status::kClean || r.invalid_codes != 0) {
      throw std::runtime_error("line " + std::to_string(f.line) + ": " +
                               (f.entry.empty() ? f.source : "entry " + f.entry) +
                               " is no clean LZW stream (the installer refuses it as damaged)");
    }
  }

  const Installer& installer_;
  std::string dir_;
  std::uint32_t mask_;
  FileReader reader_;
};

}  // namespace

int CmdUnpack(const Args& args) {
  if (args.size() != 2 || args[0].empty() || args[1].empty()) return Usage();
  const Installer installer(args[0]);
  const InstallerEntry* rules = installer.Find(std::string(core::kRulesEntry));
  if (!rules) throw std::runtime_error(args[0] + ": the package has no RULES entry");
  const std::vector<PlannedFile> plan =
      InstallPlan(std::string(rules->data.begin(), rules->data.end()));
  // A folder of its own: files already there would be taken for the installer's.
  std::vector<platform::FolderEntry> there;
  std::string why;
  if (platform::ListFolder(args[1], &there, &why) && !there.empty()) {
    throw std::runtime_error(args[1] + " is not empty: give a new or empty folder");
  }
  if (!platform::MakeFolder(args[1], &why)) {
    throw std::runtime_error("cannot make " + args[1] + ": " + why);
  }
  Unpacker unpacker(installer, args[1]);
  for (const PlannedFile& f : plan) unpacker.Write(f);
  return 0;
}

}  // namespace mkinstall
