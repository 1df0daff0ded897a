// Text primitives of the step reader, byte-exact to the script format.
#include "core/text.h"

namespace core {

namespace {
constexpr char kCr = '\r';
}

std::string GetLine(std::string_view text, std::int32_t n) {
  std::size_t p = 0;  // 0-based; may step past the end by up to 2
  for (std::int32_t skip = 1; skip < n; ++skip) {
    if (p >= text.size()) break;
    while (p < text.size() && text[p] != kCr) ++p;
    p += 2;  // over the CR and the unseen character after it
  }
  if (p >= text.size()) return std::string(kEof);
  std::size_t end = text.find(kCr, p);
  if (end == std::string_view::npos) end = text.size();
  return std::string(text.substr(p, end - p));
}

LineIndex::LineIndex(std::string_view text) : text_(text) {
  // Same walk as GetLine, done once: a start exists only while it lies inside the text.
  std::size_t p = 0;
  while (p < text.size()) {
    starts_.push_back(p);
    std::size_t cr = text.find(kCr, p);
    if (cr == std::string_view::npos) break;
    p = cr + 2;
  }
}

std::string LineIndex::Line(std::int32_t n) const {
  const std::size_t i = n <= 1 ? 0 : static_cast<std::size_t>(n) - 1;
  if (i >= starts_.size()) return std::string(kEof);
  const std::size_t p = starts_[i];
  std::size_t end = text_.find(kCr, p);
  if (end == std::string_view::npos) end = text_.size();
  return std::string(text_.substr(p, end - p));
}

bool IsDelim(char c, std::string_view delims) {
  for (char d : delims) {
    if (d == c) return true;
  }
  return false;
}

std::string CutField(std::string& line, std::string_view delims) {
  std::size_t i = 0;
  while (i < line.size() && !IsDelim(line[i], delims)) ++i;
  std::string field = line.substr(0, i);
  line = i < line.size() ? line.substr(i + 1) : std::string();
  return field;
}

std::string GetFiName(std::string_view path) {
  const std::size_t slash = path.rfind('\\');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string Trim(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return std::string(s.substr(b, e - b));
}

std::string FolderPart(std::string_view path) {
#if defined(_WIN32)
  const std::size_t sep = path.find_last_of("\\:");
#else
  // Where names may hold a colon ("notes 10:30.txt"), one ends the folder part only as a leading
  // drive prefix ("c:"), which the file system maps to the root; elsewhere it is part of a name.
  std::size_t sep = path.rfind('\\');
  if (sep == std::string_view::npos && path.size() >= 2 && path[1] == ':') sep = 1;
#endif
  return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep + 1));
}

}  // namespace core
