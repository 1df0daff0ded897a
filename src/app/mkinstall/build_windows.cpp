// The Windows installer: the stub's resources with the package and its CRC-32 table
// (formats/pe_package.h) in place of the stub's own.
#include <stdexcept>

#include "build_targets.h"
#include "core/cp1251.h"
#include "core/form_main.h"
#include "formats/lzw_pack.h"
#include "formats/package.h"
#include "formats/pe_package.h"
#include "formats/pe_resources.h"

namespace mkinstall {

namespace {

namespace pkg = formats::package;
namespace pe = formats::pe;

[[noreturn]] void TooLarge(std::uint64_t bytes) {
  throw std::runtime_error("the package comes to " + std::to_string(bytes) +
                           " bytes or more; a Windows installer must stay below 2 GB (the sizes "
                           "and offsets of an executable are 32-bit)");
}

}  // namespace

// The packed entries are held until the section is written, since its directory needs every size
// and the checksum every byte before the first byte goes out; payload files are read one at a
// time.
void WriteWindows(std::span<const std::uint8_t> stub, const std::string& stub_path,
                  const std::vector<Embedded>& entries, const std::string& script, Output& out,
                  const std::string& out_path, WindowsLook& look, BuildProgress& progress) {
  std::string why;
  pe::Image image;
  std::vector<pe::Resource> tree;
  if (pe::ReadImage(stub, &image, &why) != pe::Parse::kOk ||
      !pe::ReadResources(stub, image, &tree, &why)) {
    throw std::runtime_error("the installer stub " + stub_path +
                             " is not a usable PE image: " + why);
  }
  // Every entry and RULES are named entries of the package type's one level; refused before any
  // payload file is read.
  if (entries.size() + 1 > pe::kMaxLevelEntries) {
    throw std::runtime_error(
        "the script names " + std::to_string(entries.size()) +
        " package entries (distinct R: names); with RULES a Windows installer would hold " +
        std::to_string(entries.size() + 1) + ", but it holds at most " +
        std::to_string(pe::kMaxLevelEntries) +
        " (one level of its resources counts them in 16 bits): give files with the same bytes "
        "one R: name, ship some files beside the installer (file lines without R:), or build "
        "with --target linux");
  }
  const pe::ResourceId type = pe::ResourceId::Name(core::ToUtf16(core::kPackageType));
  std::vector<std::vector<std::uint8_t>> held;  // the packed entries that added points into
  held.reserve(entries.size());
  std::vector<pe::Resource> added;
  std::uint64_t total = script.size();
  std::vector<std::uint8_t>* into = nullptr;  // the entry being packed
  auto keep = [&into, &total](std::span<const std::uint8_t> piece) {
    // Refused as soon as the package passes the limit, before more of it is held.
    total += piece.size();
    if (total >= pe::kMaxImageSize) TooLarge(total);
    into->insert(into->end(), piece.begin(), piece.end());
    return true;
  };
  PutSink<decltype(keep)> to_held(keep);
  formats::lzw::Packer packer(to_held);
  // A row of the CRC-32 table per entry, made as the entry is complete.
  std::vector<pe::TableRow> rows;
  for (const Embedded& e : entries) {
    // A plain file too large is refused before it is read.
    if (!e.lzw && total + e.size >= pe::kMaxImageSize) TooLarge(total + e.size);
    const Payload payload(e);
    into = &held.emplace_back();
    std::uint64_t unpacked = 0;  // the bytes the packer was given
    if (e.lzw) {
      packer.Restart();
      payload.Feed(progress, [&packer, &unpacked](auto piece) {
        unpacked += piece.size();
        return packer.Write(piece);
      });
      packer.Finish();
      into->shrink_to_fit();  // held to the end: no room to spare from its growth
    } else {
      into->reserve(e.size);
      payload.Feed(progress, keep);
    }
    progress.EntryDone(into->size());
    const std::u16string name = core::ToUtf16(e.name);
    rows.push_back(pe::RowFor(name, pkg::kDefaultLanguage, held.back(), e.lzw, unpacked));
    added.push_back({type, pe::ResourceId::Name(name), pkg::kDefaultLanguage, 0, held.back()});
  }
  const std::span<const std::uint8_t> rules(reinterpret_cast<const std::uint8_t*>(script.data()),
                                            script.size());
  const std::u16string rules_name = core::ToUtf16(core::kRulesEntry);
  rows.push_back(pe::RowFor(rules_name, pkg::kDefaultLanguage, rules, false, 0));
  added.push_back({type, pe::ResourceId::Name(rules_name), pkg::kDefaultLanguage, 0, rules});
  progress.EntryAsIs(script.size());
  // The table, a type of its own: replacing the stub's types replaces any table it carried too.
  std::vector<std::uint8_t> table;
  if (!pe::EncodeTable(std::move(rows), &table, &why)) throw std::runtime_error(why);
  added.push_back({pe::ResourceId::Name(pe::kTableType), pe::ResourceId::Name(pe::kTableName),
                   pe::kTableLanguage, 0, table});
  if (!pe::ReplaceTypes(&tree, std::move(added), &why)) throw std::runtime_error(why);
  look.Apply(&tree, out_path);
  const bool written = pe::WriteWithResources(
      stub, tree, [&out](std::span<const std::uint8_t> piece) { return out.Write(piece); }, &why);
  if (!written) out.Failed("cannot make " + out_path + " from the stub " + stub_path + ": " + why);
}

}  // namespace mkinstall
