// Warnings about a valid script that will not install what its writer meant: each names the script
// line, what the installer will do there and what to change. The script is walked with the
// installer's own step reader, so a warning cannot disagree with what the installer does.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace packaging {

// What the analysis asks of the world outside the script. Paths given to it are script paths
// (CP1251, backslashes) exactly as the installer joins them; what they name is the caller's to
// decide (below the script's folder when building, below the installer's when checking one).
class Surroundings {
 public:
  virtual ~Surroundings() = default;
  // Where a script path lies, as the caller names it (UTF-8). Two script paths that give the same
  // text are one file.
  virtual std::string Locate(const std::string& script_path) const = 0;
  // Whether a regular file lies at a located path.
  virtual bool Exists(const std::string& located) const = 0;
  // Hands the whole file at a located path to use and returns true; false, without calling use,
  // when it cannot be read.
  virtual bool Read(const std::string& located,
                    const std::function<void(std::span<const std::uint8_t>)>& use) const = 0;
  // Whether the files at two located paths hold the same bytes; nothing when either cannot be
  // read.
  virtual std::optional<bool> SameBytes(const std::string& a, const std::string& b) const = 0;
  // When an installer is checked, whether its package holds the entry NAME (CP1251, upper case);
  // nothing when a script is checked or built, which has no package yet.
  virtual std::optional<bool> HoldsEntry(const std::string& name) const = 0;
};

struct Warning {
  std::int32_t line = 0;  // script line, from 1
  std::string text;       // UTF-8, one line; script values shown as ShownValue shows them
};

// The warnings for a script (CP1251 text as the installer reads it), sorted by line, lines with
// several warnings in the order found. Never fails on any text; only what surroundings throws
// (and std::bad_alloc) passes through.
std::vector<Warning> ScriptWarnings(const std::string& script, const Surroundings& surroundings);

// Where a record's file lies, as the installer joins it for a file read from disk and as build
// takes a payload file: SrcDir (with the "\" the copy adds) followed by SrcName; with no SrcDir,
// SrcName from the current folder (the script's, for build) even when it begins with a separator.
std::string SourcePath(const std::string& src_dir, const std::string& src_name);

// A script value in UTF-8 on one line: the CR LF between lines of a text as "\n", every other
// control byte (a zero byte, a tab, a lone CR or LF) as "\xHH".
std::string ShownValue(const std::string& cp1251);

}  // namespace packaging
