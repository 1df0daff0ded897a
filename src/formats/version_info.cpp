// The version resource written as the system's readers expect it, and read with every length
// checked against the node that holds it.
#include "formats/version_info.h"

#include <algorithm>
#include <stdexcept>

#include "formats/bytes.h"

namespace formats::version {
namespace {

// Encoding works from the leaves up: strings become nodes, then the table, then its block, and
// each finished node is copied into its parent as plain bytes. Decoding walks the same layout
// downwards through records of offsets into one span, with each child bounded by its parent's end.
// Both directions depend on the 6-byte node header and on nodes starting at multiples of 4.
// Reading reports failure by returning false with a text, while encoding throws on a node too
// large. The version text functions stand apart and touch no resource bytes.
constexpr std::uint16_t kBinary = 0;
constexpr std::uint16_t kText = 1;
constexpr std::size_t kNodeHeader = 6;

using bytes::Append16;
using bytes::Append32;
using bytes::Load16;
using bytes::Load32;

void Pad4(std::vector<std::uint8_t>& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
std::size_t Align4(std::size_t at) {
  return (at + 3) & ~std::size_t{3};
}

// One node: its key, value and children, each child already encoded. Every node starts on a
// multiple of 4 in the resource, so padding counted from the node's start is padding from the
// resource's.
std::vector<std::uint8_t> Node(std::u16string_view key, std::uint16_t type,
                               const std::vector<std::uint8_t>& value, std::size_t value_length,
                               const std::vector<std::vector<std::uint8_t>>& children) {
  // The header is reserved as zeros and filled in last, because the length is known only once the
  // children are in place.
  std::vector<std::uint8_t> out(kNodeHeader, 0);
  for (char16_t c : key) Append16(out, c);
  Append16(out, 0);
  Pad4(out);
  out.insert(out.end(), value.begin(), value.end());
  // Padding goes before each child, so what follows the last child is left to the parent and stays
  // out of this node's length.
  for (const std::vector<std::uint8_t>& child : children) {
    Pad4(out);
    out.insert(out.end(), child.begin(), child.end());
  }
  // Both fields are 16 bits wide; without this check the casts below would store a length of 65536
  // as 0.
  if (out.size() > 0xFFFF || value_length > 0xFFFF) {
    throw std::length_error("a version resource node of 64 KB or more");
  }
  bytes::Store16(out, 0, static_cast<std::uint16_t>(out.size()));
  bytes::Store16(out, 2, static_cast<std::uint16_t>(value_length));
  bytes::Store16(out, 4, type);
  return out;
}

std::vector<std::uint8_t> TextNode(std::u16string_view key, std::u16string_view text) {
  std::vector<std::uint8_t> value;
  for (char16_t c : text) Append16(value, c);
  Append16(value, 0);
  // The length counts code units with the terminating zero: "abc" gives 4, although its value
  // takes 8 bytes.
  return Node(key, kText, value, text.size() + 1, {});
}

std::u16string Hex4(std::uint16_t v) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::u16string out;
  // The highest digit comes first and leading zeros stay, so 0x0419 gives "0419". The table key
  // needs exactly four digits from each half.
  for (int shift = 12; shift >= 0; shift -= 4)
    out += static_cast<char16_t>(kDigits[(v >> shift) & 0xF]);
  return out;
}

// A node as read: where its parts lie in the resource.
struct Parsed {
  std::u16string key;
  std::uint16_t type = 0;
  // A view into the bytes being read, not a copy, so it is usable only as long as they are.
  std::span<const std::uint8_t> value;
  // May lie past end, since it is rounded up after a value; the loop in Children then makes no
  // turn.
  std::size_t children = 0;  // offset of the first child
  std::size_t end = 0;       // one past the node's last byte
};

// Returns false so that a caller can report and leave in one statement. A null why drops the text.
bool Fail(std::string* why, std::string text) {
  if (why != nullptr) *why = "version resource: " + std::move(text);
  return false;
}

// The node at `at`, which must end by limit (its parent's end).
bool ParseNode(std::span<const std::uint8_t> b, std::size_t at, std::size_t limit, Parsed* node,
               std::string* why) {
  if (at + kNodeHeader > limit) return Fail(why, "a node is cut short");
  const std::size_t length = Load16(b, at);
  // The lower bound also keeps Children moving: a node of length 0 would make it read the same
  // offset forever.
  if (length < kNodeHeader || at + length > limit) {
    return Fail(why, "a node's length runs past what holds it");
  }
  node->end = at + length;
  node->type = Load16(b, at + 4);
  node->key.clear();
  std::size_t p = at + kNodeHeader;
  for (;; p += 2) {
    // Checked against the node's own end, so a key cannot run on into the next node.
    if (p + 2 > node->end) return Fail(why, "a key without its terminating zero");
    const char16_t c = Load16(b, p);
    if (c == 0) break;
    node->key += c;
  }
  // Skips the terminating zero, then the padding. For "Translation" at offset 0 the zero lies at
  // 28, so p becomes 32.
  p = Align4(p + 2);
  // Text lengths are stored in code units, hence the doubling: a stored 4 means 8 bytes.
  const std::size_t value_bytes =
      node->type == kText ? 2 * std::size_t{Load16(b, at + 2)} : std::size_t{Load16(b, at + 2)};
  // A node without a value may end right after its key, unpadded; the rounded p would then lie
  // past the end, so it is clamped.
  if (value_bytes == 0) {
    node->value = {};
    node->children = std::min(p, node->end);
    return true;
  }
  if (p + value_bytes > node->end) return Fail(why, "a value runs past its node");
  node->value = b.subspan(p, value_bytes);
  node->children = Align4(p + value_bytes);
  return true;
}

// Calls visit(child) for each child of parent, in order; false when one does not read.
template <typename Visit>
bool Children(std::span<const std::uint8_t> b, const Parsed& parent, std::string* why,
              Visit visit) {
  for (std::size_t at = parent.children; at < parent.end;) {
    Parsed child;
    if (!ParseNode(b, at, parent.end, &child, why)) return false;
    visit(child);
    // The padding between children belongs to neither of them. Bytes left over that form no whole
    // node make the next turn fail; they are not skipped.
    at = Align4(child.end);
  }
  return true;
}

// Accepts both letter cases, and empty text as 0. More than 8 digits would push the first ones out
// of the result, so Decode checks the key's size beforehand.
bool HexDigits(std::u16string_view text, std::uint32_t* value) {
  *value = 0;
  for (char16_t c : text) {
    const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                      : c >= u'A' && c <= u'F' ? c - u'A' + 10
                      : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                               : -1;
    if (digit < 0) return false;
    *value = *value << 4 | static_cast<std::uint32_t>(digit);
  }
  return true;
}

// Stops at the first zero, dropping whatever follows it; a value without a zero is read to its
// end, and an odd last byte is ignored.
std::u16string TextOf(std::span<const std::uint8_t> value) {
  std::u16string out;
  for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
    const char16_t c = Load16(value, i);
    if (c == 0) break;
    out += c;
  }
  return out;
}

}  // namespace

// Keys must match exactly, letter case included, and the first of several equal keys wins. The
// pointer leads into strings, so a Set that appends may leave it dangling.
const std::u16string* VersionInfo::Find(std::u16string_view key) const {
  for (const auto& [k, v] : strings) {
    if (k == key) return &v;
  }
  return nullptr;
}

void VersionInfo::Set(std::u16string_view key, std::u16string value) {
  for (auto& [k, v] : strings) {
    if (k == key) {
      v = std::move(value);
      return;
    }
  }
  strings.emplace_back(std::u16string(key), std::move(value));
}

std::vector<std::uint8_t> Encode(const VersionInfo& info) {
  std::vector<std::uint8_t> fixed;
  const auto high = [](const std::array<std::uint16_t, 4>& v) {
    return static_cast<std::uint32_t>(v[0]) << 16 | v[1];
  };
  const auto low = [](const std::array<std::uint16_t, 4>& v) {
    return static_cast<std::uint32_t>(v[2]) << 16 | v[3];
  };
  // Thirteen words of 4 bytes make up the 52 of kFixedSize, which is passed below as the value
  // length; a word added or removed here would break that match. The two closing zeros are the
  // file date, left unset.
  for (std::uint32_t v :
       {kFixedSignature, std::uint32_t{0x00010000}, high(info.file_version), low(info.file_version),
        high(info.product_version), low(info.product_version), info.file_flags_mask,
        info.file_flags, info.file_os, info.file_type, info.file_subtype, std::uint32_t{0},
        std::uint32_t{0}}) {
    Append32(fixed, v);
  }
  std::vector<std::vector<std::uint8_t>> strings;
  for (const auto& [key, value] : info.strings) strings.push_back(TextNode(key, value));
  const std::vector<std::uint8_t> table =
      Node(Hex4(info.language) + Hex4(info.codepage), kText, {}, 0, strings);
  std::vector<std::uint8_t> translation;
  Append16(translation, info.language);
  Append16(translation, info.codepage);
  const std::vector<std::uint8_t> var = Node(u"Translation", kBinary, translation, 4, {});
  return Node(
      u"VS_VERSION_INFO", kBinary, fixed, kFixedSize,
      {Node(u"StringFileInfo", kText, {}, 0, {table}), Node(u"VarFileInfo", kText, {}, 0, {var})});
}

// The result is reset first and then filled as the walk goes on, so after a false return it may
// hold part of the resource.
bool Decode(std::span<const std::uint8_t> bytes, VersionInfo* info, std::string* why) {
  *info = VersionInfo{};
  Parsed root;
  if (!ParseNode(bytes, 0, bytes.size(), &root, why)) return false;
  if (root.key != u"VS_VERSION_INFO") return Fail(why, "the root is not VS_VERSION_INFO");
  if (root.value.size() < kFixedSize || Load32(root.value, 0) != kFixedSignature) {
    return Fail(why, "no fixed file information with its signature");
  }
  const std::span<const std::uint8_t> f = root.value;
  // Words are little-endian, so the high half lies two bytes in: 1.2 is stored as 02 00 01 00,
  // where at + 2 gives 1 and at gives 2.
  const auto version = [&f](std::size_t at) {
    return std::array<std::uint16_t, 4>{Load16(f, at + 2), Load16(f, at), Load16(f, at + 6),
                                        Load16(f, at + 4)};
  };
  info->file_version = version(8);
  info->product_version = version(16);
  info->file_flags_mask = Load32(f, 24);
  info->file_flags = Load32(f, 28);
  info->file_os = Load32(f, 32);
  info->file_type = Load32(f, 36);
  info->file_subtype = Load32(f, 40);
  info->language = 0;
  info->codepage = 0;
  bool table_read = false;
  // A visitor returns nothing and cannot stop the walk, so a bad key is noted here and reported
  // afterwards. Tables after the first good one are not looked at.
  bool bad_key = false;
  bool inner_read = true;  // the nodes below the root's children
  const bool read = Children(bytes, root, why, [&](const Parsed& block) {
    if (block.key != u"StringFileInfo" || table_read || !inner_read) return;
    // The closing && reads inner_read after the walk, so a failure set by the nested walk over the
    // strings is not overwritten by this one's success.
    inner_read = Children(bytes, block, why,
                          [&](const Parsed& table) {
                            if (table_read || !inner_read) return;
                            std::uint32_t pair = 0;
                            if (table.key.size() != 8 || !HexDigits(table.key, &pair)) {
                              bad_key = true;
                              return;
                            }
                            table_read = true;
                            // For the key "041904B0" pair is 0x041904B0: language 0x0419, code
                            // page 0x04B0.
                            info->language = static_cast<std::uint16_t>(pair >> 16);
                            info->codepage = static_cast<std::uint16_t>(pair);
                            inner_read = Children(bytes, table, why, [&](const Parsed& s) {
                              info->strings.emplace_back(s.key, TextOf(s.value));
                            });
                          }) &&
                 inner_read;
  });
  // Structural failures come first, as why already holds their text.
  if (!read || !inner_read) return false;
  if (bad_key) return Fail(why, "a string table's key is not 8 hex digits");
  return true;
}

bool ParseVersion(std::string_view text, std::array<std::uint16_t, 4>* version) {
  std::array<std::uint16_t, 4> out{};
  std::size_t at = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (i > 0) {
      if (at >= text.size() || text[at] != '.') return false;
      ++at;
    }
    std::uint32_t value = 0;
    std::size_t digits = 0;
    // Taking up to six digits lets a number that is too long be seen and refused, while value
    // stays at most 999999 and cannot overflow. Leading zeros count as digits: "00001" passes,
    // "000001" does not.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 6; ++at, ++digits) {
      value = value * 10 + static_cast<std::uint32_t>(text[at] - '0');
    }
    if (digits == 0 || digits > 5 || value > 0xFFFF) return false;
    out[i] = static_cast<std::uint16_t>(value);
  }
  // Refuses anything after the fourth number, as in "1.2.3.4.5"; version is written only on
  // success.
  if (at != text.size()) return false;
  *version = out;
  return true;
}

std::u16string VersionText(const std::array<std::uint16_t, 4>& version) {
  std::u16string out;
  for (std::size_t i = 0; i < 4; ++i) {
    if (i > 0) out += u'.';
    for (char c : std::to_string(version[i])) out += static_cast<char16_t>(c);
  }
  return out;
}

}  // namespace formats::version
