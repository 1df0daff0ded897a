// A payload file's bytes, read once: a small file read whole (for a few kilobytes a mapping costs
// more system time than a read, and most files of a large package are that small), a large one
// mapped, so that it never lands on the heap.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host.h"

namespace mkinstall {

class FileBytes {
 public:
  // Files from this size on are mapped.
  static constexpr std::uint64_t kMapFrom = 4 << 20;

  // Reads or maps path; size (as last looked at) chooses which. Fails (ok() false, why() the
  // system's reason) when the file cannot be opened, read or mapped.
  FileBytes(const std::string& path, std::uint64_t size);
  FileBytes(const FileBytes&) = delete;  // bytes() points into the object
  FileBytes& operator=(const FileBytes&) = delete;

  bool ok() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> whole_;
  std::optional<host::MappedFile> mapped_;
  std::span<const std::uint8_t> bytes_;
  std::string why_;
};

}  // namespace mkinstall
