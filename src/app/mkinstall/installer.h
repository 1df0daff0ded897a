// An installer of either kind as mkinstall reads it: its file mapped, which kind it is, and the
// entries of its package (a Linux installer's appended package, a Windows installer's resources
// of the package type).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/tool_files.h"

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
  // be read (with the system's reason), is neither kind, or its package is damaged (a Linux
  // package that fails its checks; a Windows installer that formats::pe::ReadPackage calls
  // damaged: a wrong PE checksum, a cut file, a resource tree that does not read, an entry whose
  // CRC-32 differs from its table's). A program without a package has no entries. A Windows
  // package without a CRC-32 table is read (its entries covered by the PE checksum alone) and
  // unchecked() says so.
  explicit Installer(const std::string& path);

  const std::string& path() const { return path_; }
  Kind kind() const { return kind_; }
  const std::vector<InstallerEntry>& entries() const { return entries_; }
  // The package entry of that name (CP1251), or nothing.
  const InstallerEntry* Find(const std::string& name) const;
  // One line on the package's integrity: a Windows installer's checksum and CRC table or a Linux
  // package's CRC.
  const std::string& integrity() const { return integrity_; }
  // For a Windows package without a CRC-32 table (built before mkinstall wrote one, or the table
  // was lost): one line saying so; empty for every other installer. install.exe refuses such a
  // package as damaged.
  const std::string& unchecked() const { return unchecked_; }

 private:
  std::string path_;
  platform::MappedFile mapped_;
  Kind kind_ = Kind::kLinux;
  std::vector<InstallerEntry> entries_;
  std::string integrity_;
  std::string unchecked_;
};

}  // namespace mkinstall
