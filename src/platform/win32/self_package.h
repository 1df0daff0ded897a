// The package carried by the running installer: entries of its own executable's resources, of the
// named type "RT_RCDATA", read from its file (mapped once, for the whole run) with the project's
// own bounded resource reader and checked at start: the PE checksum over the stub and the CRC-32
// table over every byte of every entry. The system's loader is never asked for an entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ports.h"
#include "formats/pe_package.h"
#include "host/win32/windows.h"

namespace platform::win32 {

class SelfPackage : public core::Package {
 public:
  // Maps the running executable's file, reads its package (formats::pe::ReadPackage) and takes it
  // as JudgeOwnFile says: damaged unless it is a valid package or a bare stub (then Find finds
  // nothing and the script comes from the current folder). A file that cannot be read is not
  // damaged but unread: ReadFailure gives the system's reason and Find finds nothing. Never
  // throws except std::bad_alloc.
  SelfPackage();

  // The entry of this type string and name (upper-cased as the system's lookup does), in any
  // language; its bytes stay valid for the rest of the run. Nothing when there is none, the type
  // is another than the package's, or the file is damaged or unread.
  std::optional<core::PackageEntry> Find(std::string_view type,
                                         std::string_view name) const override;
  bool Damaged() const override { return damaged_; }
  // The system's text for the failure (CP1251) when the file could not be read; else empty.
  std::string ReadFailure() const override { return read_failure_; }

  // For a damaged or unread file: one line saying what is wrong with it (the system's reason
  // in CP1251 after English words).
  const std::string& problem() const { return problem_; }

 private:
  host::win32::ScopedHandle mapping_;
  host::win32::ScopedView view_;  // the whole file, read-only; entries point into it
  std::vector<formats::pe::PackageEntry> entries_;
  bool damaged_ = false;
  std::string problem_;
  std::string read_failure_;
};

}  // namespace platform::win32
