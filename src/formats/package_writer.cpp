// Writing the appended package as a stream: each entry's bytes as they come, then the index and
// the trailer, the CRC running over everything written.
#include <cstdint>

#include "formats/bytes.h"
#include "formats/package.h"

namespace formats::package {
namespace {

using bytes::Append16;
using bytes::Append32;
using bytes::Append64;

// A (type, name) pair as one string: the type's length (at most kMaxLabel) in the first byte
// keeps pairs apart whose concatenations are equal.
std::string LabelKey(const std::string& type, const std::string& name) {
  std::string key(1, static_cast<char>(type.size()));
  key += type;
  key += name;
  return key;
}

}  // namespace

bool Writer::Put(const std::uint8_t* data, std::size_t size) {
  if (failed_) return false;
  if (size != 0 && !out_(data, size)) {
    failed_ = true;
    return false;
  }
  crc_ = Crc32({data, size}, crc_);
  written_ += size;
  return true;
}

bool Writer::Add(const std::string& type, const std::string& name, std::uint16_t language,
                 std::uint32_t mode, std::span<const std::uint8_t> data, std::string* why) {
  if (!Begin(type, name, language, mode, why)) return false;
  Append(data);
  return End(why);
}

bool Writer::Begin(const std::string& type, const std::string& name, std::uint16_t language,
                   std::uint32_t mode, std::string* why) {
  if (type.empty() || type.size() > kMaxLabel || name.empty() || name.size() > kMaxLabel) {
    *why = "entry type or name empty or longer than 255 bytes: " + name;
    return false;
  }
  if (!labels_.insert(LabelKey(type, name)).second) {
    *why = "entry added twice: " + name;
    return false;
  }
  entries_.push_back(Entry{type, name, language, mode, written_, 0});
  return true;
}

bool Writer::Append(std::span<const std::uint8_t> data) {
  if (!Put(data.data(), data.size())) return false;
  entries_.back().size += data.size();
  return true;
}

bool Writer::End(std::string* why) {
  if (!failed_) return true;
  *why = "cannot write the package";
  return false;
}

bool Writer::Finish(std::string* why) {
  // Each record's fields in the order of record::k*, then its type and name.
  std::vector<std::uint8_t> index;
  Append32(index, static_cast<std::uint32_t>(entries_.size()));
  for (const Entry& e : entries_) {
    Append64(index, e.offset);
    Append64(index, e.size);
    Append32(index, e.mode);
    Append16(index, e.language);
    Append16(index, static_cast<std::uint16_t>(e.type.size()));
    Append16(index, static_cast<std::uint16_t>(e.name.size()));
    Append16(index, 0);
    index.insert(index.end(), e.type.begin(), e.type.end());
    index.insert(index.end(), e.name.begin(), e.name.end());
  }
  // The trailer's fields in the order of trailer::k*; the CRC covers those before it.
  const std::uint64_t index_offset = written_;
  std::vector<std::uint8_t> trailer;
  Append64(trailer, written_ + index.size() + kTrailerSize);
  Append64(trailer, index_offset);
  Append64(trailer, index.size());
  Append32(trailer, kVersion);
  if (!Put(index.data(), index.size()) || !Put(trailer.data(), trailer.size())) {
    *why = "cannot write the package";
    return false;
  }
  std::vector<std::uint8_t> tail;
  Append32(tail, crc_);
  tail.insert(tail.end(), std::begin(kMagic), std::end(kMagic));
  if (!Put(tail.data(), tail.size())) {
    *why = "cannot write the package";
    return false;
  }
  return true;
}

}  // namespace formats::package
