// The CRC-32 table of a Windows installer's package written (mkinstall's side only).
#include <algorithm>

#include "formats/package.h"
#include "formats/pe_package.h"

namespace formats::pe {
namespace {

constexpr std::uint16_t kLzwFlag = 1;

void PutLe(std::vector<std::uint8_t>& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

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
  PutLe(*out, kTableVersion, 4);
  PutLe(*out, rows.size(), 4);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TableRow& r = rows[i];
    if (r.name.empty() || r.name.size() > 0xFFFF || r.language > 0xFFFF) {
      if (why)
        *why = "an entry name is empty or longer than 65535 characters, or a language above 65535";
      return false;
    }
    if (i > 0 && rows[i - 1].name == r.name) {
      if (why) *why = "an entry named twice in the package";
      return false;
    }
    PutLe(*out, r.crc, 4);
    PutLe(*out, r.size, 4);
    PutLe(*out, r.lzw ? r.unpacked : r.size, 8);
    PutLe(*out, r.lzw ? kLzwFlag : 0, 2);
    PutLe(*out, r.language, 2);
    PutLe(*out, r.name.size(), 2);
    for (char16_t c : r.name) PutLe(*out, c, 2);
  }
  PutLe(*out, package::Crc32(*out), 4);
  return true;
}

}  // namespace formats::pe
