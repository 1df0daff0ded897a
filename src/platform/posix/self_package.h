// The package appended to the running installer: its own executable mapped read-only, checked
// once, and its entries handed out in place. mkinstall maps other installers the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/ports.h"
#include "formats/package.h"

namespace platform::posix {

class SelfPackage : public core::Package {
 public:
  // Maps path (the running executable, /proc/self/exe, by default) and checks its package:
  // trailer, bounds and CRC. A file that cannot be opened or mapped (no /proc, no right to read
  // it, not a regular file) is unread: ReadFailure gives the reason, Damaged is false and Find
  // finds nothing. An empty file is damaged; a file without trailer that ends where its ELF
  // image ends has no package. Never throws except std::bad_alloc.
  explicit SelfPackage(const std::string& path = "/proc/self/exe");
  ~SelfPackage() override;
  SelfPackage(const SelfPackage&) = delete;
  SelfPackage& operator=(const SelfPackage&) = delete;

  // The entry of this type and exact name, any language; its bytes stay valid while this object
  // lives. Nothing when there is none or the package is damaged.
  std::optional<core::PackageEntry> Find(std::string_view type,
                                         std::string_view name) const override;
  bool Damaged() const override;
  // The host's reason (strerror text, ASCII) when the file could not be read; else empty.
  std::string ReadFailure() const override { return read_failure_; }

  // kAbsent, kValid or kDamaged, and for kDamaged or an unread file what is wrong (English).
  formats::package::Status status() const { return parsed_.status; }
  const std::string& problem() const { return parsed_.problem; }
  // The whole mapped file (empty when it could not be mapped) and what was read from it.
  std::span<const std::uint8_t> file() const { return {map_, size_}; }
  const formats::package::Package& parsed() const { return parsed_; }

 private:
  const std::uint8_t* map_ = nullptr;
  std::size_t size_ = 0;
  formats::package::Package parsed_;
  std::string read_failure_;
};

}  // namespace platform::posix
