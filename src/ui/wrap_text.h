// Breaking a message into lines for a box that cannot scroll, so that the end of a long reason or
// path is never cut off: lines break at spaces where they can, and a single word wider than a
// line (a long path) breaks inside, after its last path separator that fits, else after as many
// characters as fit. The text is UTF-8; a character is never split. Line breaks already in the
// text stay.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ui {

namespace wrap_detail {

inline std::size_t NextChar(std::string_view s, std::size_t i) {
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

// The length of the longest head of word (at least one character) that is at most max_width
// wide; a head ending in a path separator is preferred.
template <class Width>
std::size_t HeadThatFits(std::string_view word, int max_width, const Width& width) {
  std::size_t fits = NextChar(word, 0), after_separator = 0;
  for (std::size_t end = fits; end <= word.size(); end = NextChar(word, end)) {
    if (width(word.substr(0, end)) > max_width) break;
    fits = end;
    if (word[end - 1] == '/' || word[end - 1] == '\\') after_separator = end;
    if (end == word.size()) break;
  }
  return after_separator != 0 && fits < word.size() ? after_separator : fits;
}

}  // namespace wrap_detail

// width(piece) is the drawn width of a piece of the text, in the same unit as max_width.
template <class Width>
std::string WrapText(std::string_view text, int max_width, const Width& width) {
  std::string out;
  std::size_t start = 0;
  while (true) {
    const std::size_t newline = text.find('\n', start);
    const std::string_view paragraph =
        text.substr(start, newline == std::string_view::npos ? std::string_view::npos
                                                             : newline - start);
    std::string line;
    bool first_line = true;
    const auto flush = [&] {
      if (!first_line) out += '\n';
      out += line;
      line.clear();
      first_line = false;
    };
    std::size_t at = 0;
    do {
      const std::size_t space = paragraph.find(' ', at);
      std::string_view word = paragraph.substr(
          at, space == std::string_view::npos ? std::string_view::npos : space - at);
      at = space == std::string_view::npos ? paragraph.size() + 1 : space + 1;
      const std::string joined = line.empty() && first_line ? std::string(word)
                                                            : line + ' ' + std::string(word);
      if (width(joined) <= max_width) {
        line = joined;
        continue;
      }
      if (!line.empty() || !first_line) flush();
      while (width(word) > max_width) {
        const std::size_t head = wrap_detail::HeadThatFits(word, max_width, width);
        if (head == word.size()) break;  // one character wider than a line stands alone
        line = std::string(word.substr(0, head));
        flush();
        word.remove_prefix(head);
      }
      line = std::string(word);
    } while (at <= paragraph.size());
    flush();
    if (newline == std::string_view::npos) break;
    out += '\n';
    start = newline + 1;
  }
  return out;
}

}  // namespace ui
