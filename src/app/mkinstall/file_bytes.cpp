// Reading payload files in pieces and comparing two of them.
#include "file_bytes.h"

#include <algorithm>
#include <memory>

#include "platform/tool_files.h"

namespace mkinstall {
namespace {

// Fills as much of buffer as the file still holds: a short count only at its end. Nothing, with
// *why, on a failed read.
std::optional<std::size_t> Fill(platform::InputFile& file, std::span<std::uint8_t> buffer,
                                std::string* why) {
  std::size_t got = 0;
  while (got < buffer.size()) {
    const std::optional<std::size_t> n = file.Read(buffer.subspan(got), why);
    if (!n) return std::nullopt;
    if (*n == 0) break;
    got += *n;
  }
  return got;
}

// After size bytes: the file must be at its end. A byte more, or a failure to look, is a change
// or a failure.
std::string AtEnd(platform::InputFile& file) {
  std::uint8_t extra;
  std::string why;
  const std::optional<std::size_t> n = file.Read({&extra, 1}, &why);
  if (!n) return why;
  return *n == 0 ? std::string() : std::string(kFileChanged);
}

}  // namespace

std::string FileReader::Read(const std::string& path, const Take& take, bool* stopped,
                             std::uint64_t* size) {
  if (stopped != nullptr) *stopped = false;
  std::string why;
  const std::unique_ptr<platform::InputFile> file = platform::InputFile::Open(path, &why);
  if (!file) return why.empty() ? "cannot be opened" : why;
  if (size != nullptr) *size = file->size();
  buffer_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(file->size(), kPiece)));
  for (std::uint64_t left = file->size(); left > 0;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece));
    const std::optional<std::size_t> got = Fill(*file, {buffer_.data(), want}, &why);
    if (!got) return why;
    // Fewer bytes than the size said: the file was cut short.
    if (*got < want) return kFileChanged;
    left -= *got;
    if (!take({buffer_.data(), *got})) {
      if (stopped != nullptr) *stopped = true;
      return {};
    }
  }
  return AtEnd(*file);
}

std::optional<bool> FileReader::SameBytes(const std::string& a, const std::string& b,
                                          std::string* why) {
  std::string reason;
  const std::unique_ptr<platform::InputFile> fa = platform::InputFile::Open(a, &reason);
  if (!fa) {
    *why = a + ": " + reason;
    return std::nullopt;
  }
  const std::unique_ptr<platform::InputFile> fb = platform::InputFile::Open(b, &reason);
  if (!fb) {
    *why = b + ": " + reason;
    return std::nullopt;
  }
  if (fa->size() != fb->size()) return false;
  const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(fa->size(), kPiece));
  buffer_.resize(piece);
  other_.resize(piece);
  for (std::uint64_t left = fa->size(); left > 0;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece));
    const std::optional<std::size_t> ga = Fill(*fa, {buffer_.data(), want}, &reason);
    if (!ga || *ga < want) {
      *why = a + ": " + (ga ? std::string(kFileChanged) : reason);
      return std::nullopt;
    }
    const std::optional<std::size_t> gb = Fill(*fb, {other_.data(), want}, &reason);
    if (!gb || *gb < want) {
      *why = b + ": " + (gb ? std::string(kFileChanged) : reason);
      return std::nullopt;
    }
    if (!std::equal(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(want),
                    other_.begin())) {
      return false;
    }
    left -= want;
  }
  return true;
}

}  // namespace mkinstall
