// A payload file's bytes, read in pieces with read(2) (ReadFile on Windows) into one buffer that
// is used again for every file: memory does not grow with a file's size, and a file that another
// program cuts short or extends while it is read is reported, never a fault as with a mapping.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mkinstall {

// The reason given for a file whose bytes did not match its size when it was opened.
inline constexpr const char* kFileChanged = "file changed while it was read";

class FileReader {
 public:
  // The most bytes handed on at once.
  static constexpr std::size_t kPiece = 1 << 20;

  using Take = std::function<bool(std::span<const std::uint8_t>)>;

  // Reads the file at path from its start to its end and hands its bytes to take in order, at
  // most kPiece at a time (an empty file: no call). *size, when given, gets the file's size as
  // soon as it is opened. Returns "" when every byte went to take, or take returned false (then
  // *stopped, when given, is true and the rest is not read); otherwise why it failed: the
  // system's reason when the file cannot be opened or read (or is no regular file), or
  // kFileChanged when it held more or fewer bytes than its size when it was opened.
  std::string Read(const std::string& path, const Take& take, bool* stopped = nullptr,
                   std::uint64_t* size = nullptr);

  // Whether the files at a and b hold the same bytes (compared piece by piece); nothing, with
  // *why naming which file and the reason, when either cannot be read whole.
  std::optional<bool> SameBytes(const std::string& a, const std::string& b, std::string* why);

 private:
  std::vector<std::uint8_t> buffer_;
  std::vector<std::uint8_t> other_;  // b's pieces in SameBytes
};

}  // namespace mkinstall
