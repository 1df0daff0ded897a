// An installer of either kind as mkinstall reads it: its file mapped, which kind it is, and the
// entries of its package (a Linux installer's appended package, a Windows installer's resources
// of the package type).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host.h"

namespace mkinstall {

enum class Kind { kLinux, kWindows };

// The kind of an executable by its first bytes: ELF is Linux, "MZ" with a PE signature Windows;
// nothing for anything else.
std::optional<Kind> KindOf(std::span<const std::uint8_t> file);
const char* KindName(Kind kind);

struct InstallerEntry {
  std::string type;  // CP1251
  std::string name;  // CP1251; a numbered name as "#N"
  std::uint32_t language = 0;
  std::uint32_t mode = 0;  // permission bits of a Linux entry, 0 when none
  std::span<const std::uint8_t> data;
};

class Installer {
 public:
  // Maps path and reads its package. Throws std::runtime_error naming path when the file cannot
  // be read (with the system's reason), is neither kind, or its package is damaged (a Windows
  // installer whose checksum is wrong or that is cut, a resource tree that does not read, a Linux
  // package that fails its checks). A program without a package has no entries.
  explicit Installer(const std::string& path);

  Kind kind() const { return kind_; }
  const std::vector<InstallerEntry>& entries() const { return entries_; }
  // The package entry of that name (CP1251), or nothing.
  const InstallerEntry* Find(const std::string& name) const;
  // One line on the package's integrity: a Windows installer's checksum or a Linux package's CRC.
  const std::string& integrity() const { return integrity_; }

 private:
  host::MappedFile mapped_;
  Kind kind_ = Kind::kLinux;
  std::vector<InstallerEntry> entries_;
  std::string integrity_;
};

}  // namespace mkinstall
