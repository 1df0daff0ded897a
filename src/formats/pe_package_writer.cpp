// The CRC-32 table of a Windows installer's package written (mkinstall's side only).
#include <algorithm>

#include "formats/bytes.h"
#include "formats/package.h"
#include "formats/pe_package.h"

namespace formats::pe {
namespace {

using bytes::Append16;
using bytes::Append32;
using bytes::Store16;
using bytes::Store32;
using bytes::Store64;
using namespace table;  // the table's layout, named in pe_package.h

}  // namespace

// With lzw false the unpacked argument is ignored and the length of data is used instead. The CRC
// is taken over data as given, so with lzw set it covers the packed bytes.
TableRow RowFor(std::u16string name, std::uint32_t language, std::span<const std::uint8_t> data,
                bool lzw, std::uint64_t unpacked) {
  TableRow row;
  row.name = std::move(name);
  row.language = language;
  row.size = static_cast<std::uint32_t>(data.size());
  row.crc = package::Crc32(data);
  row.lzw = lzw;
  row.unpacked = lzw ? unpacked : data.size();
  return row;
}

// rows is a copy, so sorting leaves the caller's order alone. A refusal inside the loop leaves a
// partial table in out, so out counts only when the result is true.
bool EncodeTable(std::vector<TableRow> rows, std::vector<std::uint8_t>* out, std::string* why) {
  std::sort(rows.begin(), rows.end(), [](const TableRow& a, const TableRow& b) {
    return a.name != b.name ? a.name < b.name : a.language < b.language;
  });
  if (rows.size() > 0xFFFFFFFFu) {
    if (why) *why = "the package has 2^32 entries or more";
    return false;
  }
  out->clear();
  out->insert(out->end(), std::begin(kTableMagic), std::end(kTableMagic));
  Append32(*out, kTableVersion);
  Append32(*out, static_cast<std::uint32_t>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TableRow& r = rows[i];
    if (r.name.empty() || r.name.size() > 0xFFFF || r.language > 0xFFFF) {
      if (why)
        *why = "an entry name is empty or longer than 65535 characters, or a language above 65535";
      return false;
    }
    // Sorting made equal names neighbours, so a look at the previous row finds a repeat. Language
    // plays no part: one name in two languages is refused too.
    if (i > 0 && rows[i - 1].name == r.name) {
      if (why) *why = "an entry named twice in the package";
      return false;
    }
    const std::size_t at = out->size();
    out->resize(at + kRowFixed);
    // Taken after the resize and used up before the name is appended, since either step can move
    // the buffer.
    const std::span<std::uint8_t> row(out->data() + at, kRowFixed);
    Store32(row, kRowCrc, r.crc);
    Store32(row, kRowSize, r.size);
    Store64(row, kRowUnpacked, r.lzw ? r.unpacked : r.size);
    Store16(row, kRowFlags, r.lzw ? kLzwFlag : 0);
    Store16(row, kRowLanguage, static_cast<std::uint16_t>(r.language));
    Store16(row, kRowNameLength, static_cast<std::uint16_t>(r.name.size()));
    for (char16_t c : r.name) Append16(*out, c);
  }
  // The sum is computed before its own four bytes are appended, so it covers the magic through the
  // last name.
  Append32(*out, package::Crc32(*out));
  return true;
}

}  // namespace formats::pe
