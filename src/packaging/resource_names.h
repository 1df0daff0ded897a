// The entry names (R:) that `mkinstall script` gives the files of a folder: made from their paths,
// readable, unique and the same for the same tree.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace packaging {

// The entry name the path (CP1251, any separators) would get before it is made unique: ASCII
// capitals, digits and "_", at most 24 characters, never empty. See the .cpp for the rule.
std::string ResourceBase(std::string_view cp1251_path);

// Unique entry names for the paths, in order: ResourceBase, then "_2", "_3", ... for a name given
// already ("RULES" is the script's own). Same paths in the same order, same names.
std::vector<std::string> ResourceNames(const std::vector<std::string>& cp1251_paths);

}  // namespace packaging
