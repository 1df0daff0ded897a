// What a silent install writes, read from its script with the installer's own step reader: one
// step per file written, in the order the installer writes them. mkinstall unpack carries the
// steps out; mkinstall list shows where each entry goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkinstall {

struct PlannedFile {
  std::vector<std::string> parts;  // the installed path below the destination, UTF-8 names
  std::string entry;               // the package entry (CP1251), or empty: read from disk
  std::string source;              // a file from disk: its script path (CP1251), as the copy joins it
  bool lzw = false;
  std::int32_t line = 0;  // the file line
};

// The files that `install --silent --dir=DIR` writes below DIR, in order: each copy block writes
// every file line read so far (earlier blocks' too) into DIR. Start blocks write nothing. Throws
// std::runtime_error when the installer stops at a line before its first block (as the silent
// install fails there), or when a file line's installed name has a "." or ".." part or none
// (naming the line).
std::vector<PlannedFile> InstallPlan(const std::string& script);

// The installed path as one "/"-joined text.
std::string Joined(const std::vector<std::string>& parts);

}  // namespace mkinstall
