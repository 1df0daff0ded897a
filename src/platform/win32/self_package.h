// The package carried by the running installer: entries of its own executable's resources, of the
// named type "RT_RCDATA", handed out in place. The executable's file is checked once at start
// against the PE checksum that mkinstall wrote.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/ports.h"

namespace platform::win32 {

class SelfPackage : public core::Package {
 public:
  // Reads the running executable's file and checks it: a stored checksum of 0 (a stub that
  // carries no package) is not checked; any other must equal the file's checksum, and the file
  // must be as long as its headers and sections say. A file that cannot be read is not damaged
  // but unread: ReadFailure gives the system's reason and Find finds nothing. Never throws
  // except std::bad_alloc.
  SelfPackage();

  // The entry of this type string and name, in any language, from the executable's resources;
  // its bytes stay valid for the rest of the run. Nothing when there is none or the file is
  // damaged.
  std::optional<core::PackageEntry> Find(std::string_view type,
                                         std::string_view name) const override;
  bool Damaged() const override { return damaged_; }
  // The system's text for the failure (CP1251) when the file could not be read; else empty.
  std::string ReadFailure() const override { return read_failure_; }

  // For a damaged or unread file: one line saying what is wrong with it (the system's reason
  // in CP1251 after English words).
  const std::string& problem() const { return problem_; }

 private:
  bool damaged_ = false;
  std::string problem_;
  std::string read_failure_;
};

}  // namespace platform::win32
