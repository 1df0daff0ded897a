// What mkinstall build packs: the script's file lines that name a package entry, walked as the
// installer walks them, one entry per name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkinstall {

// One file line that names a package entry.
struct Embedded {
  std::string path;  // host path of the payload file
  std::string name;  // entry name, CP1251, upper case
  bool lzw = false;
  std::uint32_t mode = 0;  // the file's permission bits, as Unique found them
  std::uint64_t size = 0;  // its size then, for the progress display
};

// Walks the script as the installer would, block by block, and keeps the file lines with a
// resource name, each with its payload file's host path joined as the installer joins a file it
// reads from disk (script_folder: the folder relative source folders hang off). Never fails.
std::vector<Embedded> EmbeddedFiles(const std::string& script, const std::string& script_folder);

// One entry per name, with each file's permission bits and size. Lines that share a name must
// agree on packing and on the file's bytes. Throws std::runtime_error naming the file when a
// payload file is missing or cannot be read, and naming both files when one name would carry two
// different contents.
std::vector<Embedded> Unique(const std::vector<Embedded>& lines);

}  // namespace mkinstall
