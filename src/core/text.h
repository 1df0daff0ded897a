// The text primitives the step reader rests on: lines, fields, trimming, file names.
// All text is CP1251 bytes; positions in comments are counted from 1 as the script's users count.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// What GetLine gives for a line past the end of the text. It cannot be told apart from a line
// that holds these three letters; the step reader treats both as the end of the script.
inline constexpr std::string_view kEof = "eof";

// Line N (from 1; N <= 1 gives line 1) of a text whose lines end with CR. The one character after
// each CR is skipped unseen (it is taken to be LF). Past the end: "eof". A text that ends with CR LF
// has no empty line after it; a text with LF-only line ends is one line. Scans from the start.
std::string GetLine(std::string_view text, std::int32_t n);

// Index of line starts of a text that never changes: gives exactly GetLine's results, "eof"
// included, in constant time per line after one linear pass. The text must outlive the index.
class LineIndex {
 public:
  LineIndex() = default;
  explicit LineIndex(std::string_view text);
  std::string Line(std::int32_t n) const;

 private:
  std::string_view text_;
  std::vector<std::size_t> starts_;  // 0-based start of line 1, 2, ...; each < text_.size()
};

// True when c is one of the characters of delims (false for an empty set).
bool IsDelim(char c, std::string_view delims);

// Cuts the leading field off line: returns the characters before the first delimiter; line keeps
// what follows it (empty when there is no delimiter or it was the last character). Nothing is
// trimmed. On an empty line returns an empty field.
std::string CutField(std::string& line, std::string_view delims);

// The characters after the last backslash; the whole path without one; empty when the path is
// empty or ends with a backslash. The forward slash is no separator here.
std::string GetFiName(std::string_view path);

// Removes every byte 0..32 at both ends (bytes above 32, the no-break space 160 too, stay).
std::string Trim(std::string_view s);

// Everything up to and including the last backslash or colon; empty when there is neither. On
// POSIX hosts, where a colon is a character of names, a colon counts only as the second character
// of a path without a backslash (a drive prefix such as "c:").
std::string FolderPart(std::string_view path);

}  // namespace core
