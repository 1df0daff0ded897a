// The two kinds of installer mkinstall build writes from a stub and the entries of a script.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "build_entries.h"
#include "build_output.h"
#include "build_progress.h"
#include "windows_look.h"

namespace mkinstall {

// The Linux installer: the stub's bytes before any package it carries, then the package, written
// one entry at a time and RULES (the script) last. Entries keep their files' permission bits
// where the host has them. Throws std::runtime_error naming the file for a damaged stub, a
// payload file that cannot be read, or a failed write.
void WriteLinux(std::span<const std::uint8_t> stub, const std::string& stub_path,
                const std::vector<Embedded>& entries, const std::string& script, Output& out,
                BuildProgress& progress);

// The Windows installer: the stub's resources with the package type replaced by the package and
// the CRC-32 table of its entries, and the icon and version that look gives. Throws
// std::runtime_error for a stub that is no usable PE image, more entries than one resource level
// holds, a package of 2 GB or more, a payload file that cannot be read, or a failed write.
void WriteWindows(std::span<const std::uint8_t> stub, const std::string& stub_path,
                  const std::vector<Embedded>& entries, const std::string& script, Output& out,
                  const std::string& out_path, WindowsLook& look, BuildProgress& progress);

}  // namespace mkinstall
