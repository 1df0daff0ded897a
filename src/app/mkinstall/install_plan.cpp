// The silent install's files, by the step reader: the same walk as the installer's Next presses.
#include "install_plan.h"

#include <stdexcept>

#include "core/cp1251.h"
#include "core/form_main.h"
#include "core/step_reader.h"
#include "packaging/script_warnings.h"

namespace mkinstall {
namespace {

// The parts of an installed name: "\" and "/" separate, runs of them count as one.
std::vector<std::string> Parts(const core::TFileRec& r) {
  std::vector<std::string> parts;
  std::string part;
  const std::string utf8 = core::ToUtf8(r.DstName);
  for (std::size_t i = 0; i <= utf8.size(); ++i) {
    if (i == utf8.size() || utf8[i] == '\\' || utf8[i] == '/') {
      if (part == "." || part == "..") {
        throw std::runtime_error("line " + std::to_string(r.Line) + ": the installed name " +
                                 utf8 + " has a \"" + part + "\" part");
      }
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += utf8[i];
    }
  }
  if (parts.empty()) {
    throw std::runtime_error("line " + std::to_string(r.Line) + ": a file line without a name");
  }
  return parts;
}

}  // namespace

std::vector<PlannedFile> InstallPlan(const std::string& script) {
  core::InstallState state;
  state.RuleText = script;
  state.RuleLine = 1;
  const core::LineIndex lines(state.RuleText);
  std::vector<PlannedFile> out;
  for (;;) {
    switch (core::ReadStep(state, lines)) {
      case core::Step::kEnd:
        return out;
      case core::Step::kSkip:
        // Before any block the installer stops here for good; after one, Next carries out the
        // block before again, which writes the same files again.
        if (state.RuleBlock.empty()) {
          throw std::runtime_error("the script's first block line (line " +
                                   std::to_string(state.RuleLine - 1) +
                                   ") is neither <cf> nor <start>: the installer installs nothing");
        }
        break;
      case core::Step::kStartBlock:
        break;
      case core::Step::kCopyBlock:
        for (const core::TFileRec& r : state.FileList) {
          out.push_back({Parts(r), r.ResName,
                         r.ResName.empty() ? packaging::SourcePath(state.SrcDir, r.SrcName) : "",
                         r.LzwFlag == 'y', r.Line});
        }
        break;
    }
  }
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

}  // namespace mkinstall
