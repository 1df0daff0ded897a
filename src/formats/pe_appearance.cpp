// The icon group and the version resource of a Windows executable replaced in its resource tree.
#include "formats/pe_appearance.h"

#include <algorithm>
#include <set>

namespace formats::pe {
namespace {

// A type given by name never matches, whatever its number field holds, so callers can compare
// against the predefined numbers alone.
bool IsType(const Resource& r, std::uint32_t type) {
  return !r.type.named && r.type.number == type;
}

}  // namespace

// Works in two passes over the old tree: the first collects what the group refers to, the second
// copies all that stays into kept. The tree is assigned only after the last check, which is why a
// failure leaves it as it was.
bool ReplaceIconGroup(std::vector<Resource>* tree, const ResourceId& group,
                      const std::vector<ico::Image>& images, std::vector<std::uint8_t>* group_bytes,
                      std::string* why) {
  if (images.empty()) {
    if (why) *why = "an icon of no image";
    return false;
  }
  std::uint32_t language = kDefaultLanguage;
  bool group_seen = false;
  std::set<std::uint32_t> old_images;  // the RT_ICON numbers the old group lists
  for (const Resource& r : *tree) {
    if (!IsType(r, kGroupIconType) || !(r.name == group)) continue;
    // With the group present in several languages, the first leaf in tree order decides the
    // language of all the new leaves.
    if (!group_seen) language = r.language;
    group_seen = true;
    std::vector<std::uint16_t> ids;
    std::string ignored;
    if (ico::GroupIds(r.data, &ids, &ignored)) old_images.insert(ids.begin(), ids.end());
  }
  std::vector<Resource> kept;
  std::set<std::uint32_t> taken;  // numbers of the RT_ICON leaves that stay
  for (const Resource& r : *tree) {
    if (IsType(r, kGroupIconType) && r.name == group) continue;
    if (IsType(r, kIconType) && !r.name.named && old_images.count(r.name.number) != 0) continue;
    if (IsType(r, kIconType) && !r.name.named) taken.insert(r.name.number);
    kept.push_back(r);
  }
  std::vector<std::uint16_t> ids;
  // With numbers 1 and 3 taken and two images, ids becomes 2, 4. The counter is wider than 16 bits
  // so that it can pass 0xFFFF and end the loop.
  for (std::uint32_t n = 1; ids.size() < images.size() && n <= 0xFFFF; ++n) {
    if (taken.count(n) == 0) ids.push_back(static_cast<std::uint16_t>(n));
  }
  if (ids.size() < images.size()) {
    if (why) *why = "no free numbers for " + std::to_string(images.size()) + " icon images";
    return false;
  }
  *group_bytes = ico::GroupBytes(images, ids);
  // ids[i] must go with images[i], the pairing GroupBytes was given above.
  for (std::size_t i = 0; i < images.size(); ++i) {
    kept.push_back(
        {ResourceId::Number(kIconType), ResourceId::Number(ids[i]), language, 0, images[i].data});
  }
  kept.push_back({ResourceId::Number(kGroupIconType), group, language, 0, *group_bytes});
  *tree = std::move(kept);
  return true;
}

const Resource* FindVersion(const std::vector<Resource>& tree) {
  const auto it = std::find_if(tree.begin(), tree.end(),
                               [](const Resource& r) { return IsType(r, kVersionType); });
  return it == tree.end() ? nullptr : &*it;
}

void ReplaceVersion(std::vector<Resource>* tree, std::span<const std::uint8_t> bytes) {
  const Resource* old = FindVersion(*tree);
  // The name is copied before the erase below, which moves or destroys the leaf that old points
  // to.
  const ResourceId name = old != nullptr ? old->name : ResourceId::Number(1);
  std::erase_if(*tree, [](const Resource& r) { return IsType(r, kVersionType); });
  tree->push_back({ResourceId::Number(kVersionType), name, kDefaultLanguage, 0, bytes});
}

}  // namespace formats::pe
