// Reading a payload file whole or through a mapping.
#include "file_bytes.h"

#include <utility>

namespace mkinstall {

FileBytes::FileBytes(const std::string& path, std::uint64_t size) {
  if (size < kMapFrom) {
    std::optional<std::vector<std::uint8_t>> whole = host::ReadWholeFile(path, &why_);
    if (!whole) {
      if (why_.empty()) why_ = "cannot be read";
      return;
    }
    whole_ = std::move(*whole);
    bytes_ = whole_;
    return;
  }
  mapped_.emplace(path);
  if (!mapped_->ok()) {
    why_ = mapped_->error();
    return;
  }
  bytes_ = mapped_->bytes();
}

}  // namespace mkinstall
