// What Explorer shows of a Windows executable, changed in its resource tree: the icon group it
// takes the file's icon from, and the version resource it takes the file's properties from.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/ico.h"
#include "formats/pe_resources.h"

namespace formats::pe {

inline constexpr std::uint32_t kIconType = 3;        // RT_ICON: one image
inline constexpr std::uint32_t kGroupIconType = 14;  // RT_GROUP_ICON: the images of one icon
inline constexpr std::uint32_t kVersionType = 16;    // RT_VERSION
// The stub's icon group: the first group of the tree (Explorer's choice) and the window's icon.
inline constexpr char16_t kMainIcon[] = u"MAINICON";
// Language of leaves added where the tree had none to follow: the installer's, Russian.
inline constexpr std::uint32_t kDefaultLanguage = 1049;

// Replaces the icon group named group (every language of it) and the RT_ICON leaves it lists with
// images: one new group leaf, in the old group's language (kDefaultLanguage when there was none),
// whose bytes are *group_bytes, and one RT_ICON leaf per image, numbered with the lowest numbers
// no other RT_ICON leaf takes. The tree's new leaves point into *group_bytes and into the images'
// bytes, which must outlive the tree's use. False, tree unchanged, *why set, when images is empty
// or the numbers run out (65535 icons in all). A group of the stub that does not read loses its
// leaf but leaves its images (it cannot say which they are).
bool ReplaceIconGroup(std::vector<Resource>* tree, const ResourceId& group,
                      const std::vector<ico::Image>& images, std::vector<std::uint8_t>* group_bytes,
                      std::string* why);

// The first RT_VERSION leaf of tree, or nullptr.
const Resource* FindVersion(const std::vector<Resource>& tree);

// Replaces every RT_VERSION leaf by one holding bytes (not owned: they must outlive the tree's
// use), under the first old leaf's name (else number 1), language kDefaultLanguage.
void ReplaceVersion(std::vector<Resource>* tree, std::span<const std::uint8_t> bytes);

}  // namespace formats::pe
