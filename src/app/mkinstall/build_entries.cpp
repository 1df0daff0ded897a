// The entries of a build, read from the script with the installer's own step reader.
#include "build_entries.h"

#include <map>
#include <optional>
#include <stdexcept>

#include "core/cp1251.h"
#include "core/form_main.h"
#include "core/step_reader.h"
#include "file_bytes.h"
#include "packaging/script_warnings.h"
#include "platform/tool_files.h"
#include "script_paths.h"

namespace mkinstall {

// Turns an install script into the list of payload files to pack. EmbeddedFiles replays the script
// through the installer's step reader and collects the copy blocks' file lines that have a
// resource name. Unique takes such a list, looks up each file on disk and folds lines sharing a
// name into one entry, in order of first use.
std::vector<Embedded> EmbeddedFiles(const std::string& script, const std::string& script_folder) {
  core::InstallState state;
  state.RuleText = script;
  const core::LineIndex lines(state.RuleText);
  state.RuleLine = 1;
  std::vector<Embedded> out;
  for (;;) {
    const std::size_t before = state.FileList.size();
    const core::Step step = core::ReadStep(state, lines);
    if (step == core::Step::kEnd) break;
    if (step != core::Step::kCopyBlock) continue;
    // FileList keeps growing from step to step, so this step's records start at the old size: 3
    // before and 5 after means records 3 and 4.
    for (std::size_t i = before; i < state.FileList.size(); ++i) {
      const core::TFileRec& r = state.FileList[i];
      if (r.ResName.empty()) continue;
      // Joined as the installer joins a file it reads from disk.
      out.push_back({HostPath(script_folder, packaging::SourcePath(state.SrcDir, r.SrcName)),
                     r.ResName, r.LzwFlag == 'y'});
    }
  }
  return out;
}

std::vector<Embedded> Unique(const std::vector<Embedded>& lines) {
  std::vector<Embedded> out;
  std::map<std::string, std::size_t> by_name;
  for (const Embedded& e : lines) {
    const std::optional<platform::FileStatus> status = platform::StatFile(e.path);
    if (!status || !status->regular) {
      throw std::runtime_error("payload file not found: " + e.path + " (entry " +
                               core::ToUtf8(e.name) + ")");
    }
    // The stored value is the index e will have in out if its name is new. For names A, B, A the
    // third emplace adds nothing and finds 0.
    const auto [it, added] = by_name.emplace(e.name, out.size());
    if (added) {
      out.push_back(e);
      out.back().mode = status->mode;
      out.back().size = status->size;
      continue;
    }
    const Embedded& first = out[it->second];
    if (first.path == e.path && first.lzw == e.lzw) continue;
    std::string why;
    // Empty means a file could not be read, which must not pass for a difference. Lines that
    // disagree on packing give false without any reading.
    const std::optional<bool> same =
        first.lzw == e.lzw ? FileReader().SameBytes(first.path, e.path, &why) : false;
    if (!same) throw std::runtime_error("cannot read payload file " + why);
    if (!*same) {
      throw std::runtime_error("entry " + core::ToUtf8(e.name) + " named twice with different " +
                               "content: " + first.path + " and " + e.path);
    }
  }
  return out;
}

}  // namespace mkinstall
