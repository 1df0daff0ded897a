// Opening an installer of either kind: the Linux package through the installer's own reader, the
// Windows package through the PE resource reader, each checked before its entries are handed out.
#include "installer.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "core/cp1251.h"
#include "core/form_main.h"
#include "formats/package.h"
#include "formats/pe_image.h"
#include "formats/pe_resources.h"

namespace mkinstall {

namespace pe = formats::pe;
namespace pkg = formats::package;

std::optional<Kind> KindOf(std::span<const std::uint8_t> file) {
  if (file.size() >= 4 && std::memcmp(file.data(),
                                      "\x7F"
                                      "ELF",
                                      4) == 0)
    return Kind::kLinux;
  if (pe::HasPeSignature(file)) return Kind::kWindows;
  return std::nullopt;
}

const char* KindName(Kind kind) {
  return kind == Kind::kWindows ? "Windows" : "Linux";
}

Installer::Installer(const std::string& path) : mapped_(path) {
  if (!mapped_.ok()) throw std::runtime_error("cannot read " + path + ": " + mapped_.error());
  const std::span<const std::uint8_t> file = mapped_.bytes();
  const std::optional<Kind> kind = KindOf(file);
  if (!kind)
    throw std::runtime_error(path + " is neither a Linux (ELF) nor a Windows (PE) program");
  kind_ = *kind;
  if (kind_ == Kind::kLinux) {
    const pkg::Package package = pkg::Read(file, pkg::ElfImageEnd(file));
    if (package.status == pkg::Status::kDamaged)
      throw std::runtime_error(path + ": damaged package: " + package.problem);
    integrity_ = package.status == pkg::Status::kValid ? "package CRC-32 valid" : "no package";
    for (const pkg::Entry& e : package.entries) {
      entries_.push_back({e.type, e.name, e.language, e.mode, pkg::Bytes(file, e)});
    }
    return;
  }
  std::string why;
  const pe::Integrity integrity = pe::CheckIntegrity(file, &why);
  if (integrity == pe::Integrity::kDamaged || integrity == pe::Integrity::kNotPe) {
    throw std::runtime_error(path + ": damaged package: " + why);
  }
  pe::Image image;
  std::vector<pe::Resource> tree;
  if (pe::ReadImage(file, &image, &why) != pe::Parse::kOk ||
      !pe::ReadResources(file, image, &tree, &why)) {
    throw std::runtime_error(path + ": damaged package: " + why);
  }
  char line[64];
  std::snprintf(line, sizeof line, "PE checksum 0x%08X valid", image.checksum);
  integrity_ = integrity == pe::Integrity::kValid ? line : "no PE checksum (nothing to check)";
  const pe::ResourceId type = pe::ResourceId::Name(core::ToUtf16(core::kPackageType));
  for (const pe::Resource& r : tree) {
    if (!(r.type == type)) continue;
    std::string name = r.name.named ? core::FromUtf16(r.name.name) : "#";
    if (!r.name.named) name += std::to_string(r.name.number);
    entries_.push_back({std::string(core::kPackageType), name, r.language, 0, r.data});
  }
}

const InstallerEntry* Installer::Find(const std::string& name) const {
  for (const InstallerEntry& e : entries_) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

}  // namespace mkinstall
