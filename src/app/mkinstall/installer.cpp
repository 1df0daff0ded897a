// Opening an installer of either kind: the Linux package through the installer's own reader, the
// Windows package through the PE resource reader, each checked before its entries are handed out.
#include "installer.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "core/cp1251.h"
#include "core/form_main.h"
#include "formats/package.h"
#include "formats/pe_package.h"

namespace mkinstall {

namespace pe = formats::pe;
namespace pkg = formats::package;

std::optional<Kind> KindOf(std::span<const std::uint8_t> file) {
  // The length is tested first so that memcmp never reads past a file shorter than four bytes;
  // such a file goes on to the PE test. The magic is two literals because a hex escape takes every
  // hex digit after it: in one literal the E of ELF would become part of \x7F.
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

Installer::Installer(const std::string& path) : path_(path), mapped_(path) {
  if (!mapped_.ok()) throw std::runtime_error("cannot read " + path + ": " + mapped_.error());
  const std::span<const std::uint8_t> file = mapped_.bytes();
  const std::optional<Kind> kind = KindOf(file);
  if (!kind)
    throw std::runtime_error(path + " is neither a Linux (ELF) nor a Windows (PE) program");
  kind_ = *kind;
  if (kind_ == Kind::kLinux) {
    // The package is looked for from the end of the ELF image on, since it is appended there.
    const pkg::Package package = pkg::Read(file, pkg::ElfImageEnd(file));
    if (package.status == pkg::Status::kDamaged)
      throw std::runtime_error(path + ": damaged package: " + package.problem);
    integrity_ = package.status == pkg::Status::kValid ? "package CRC-32 valid" : "no package";
    for (const pkg::Entry& e : package.entries) {
      entries_.push_back({e.type, e.name, e.language, e.mode, pkg::Bytes(file, e)});
    }
    return;
  }
  // The same reading install.exe makes of its own file, so both call the same files damaged.
  const pe::Package package = pe::ReadPackage(file);
  // The longest text is 14 characters, 8 hex digits and 6 more, 28 in all, so with its terminating
  // zero it fits the 32 bytes.
  char checksum[32];
  std::snprintf(checksum, sizeof checksum, "PE checksum 0x%08X valid", package.checksum);
  switch (package.status) {
    case pe::PackageStatus::kDamaged:
      throw std::runtime_error(path + ": damaged package: " + package.problem);
    case pe::PackageStatus::kAbsent:
      integrity_ =
          std::string("no package (") + (package.checksum != 0 ? checksum : "no PE checksum") + ")";
      return;
    // Unlike a damaged package this one still gets its entries from the loop below; a caller that
    // must refuse it has to look at unchecked().
    case pe::PackageStatus::kUnchecked:
      unchecked_ = package.problem +
                   " (made by an older mkinstall, or damaged: install.exe refuses it); only its "
                   "PE checksum was checked; build it again";
      integrity_ = std::string(checksum) + "; no CRC-32 table";
      break;
    case pe::PackageStatus::kValid:
      integrity_ = std::string(checksum) + "; CRC-32 of " + std::to_string(package.entries.size()) +
                   (package.entries.size() == 1 ? " entry" : " entries") + " valid";
      break;
  }
  // Only the names are converted and stored; the data are views, usable no longer than this
  // object.
  for (const pe::PackageEntry& e : package.entries) {
    entries_.push_back(
        {std::string(core::kPackageType), core::FromUtf16(e.name), e.language, 0, e.data});
  }
}

// Compares bytes, so case counts, and ignores type and language: of several entries with one name
// the first wins. The pointer leads into entries_ and ends with this object.
const InstallerEntry* Installer::Find(const std::string& name) const {
  for (const InstallerEntry& e : entries_) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

}  // namespace mkinstall
