// mkinstall check: runs the installer's step reader over a script, or over the "RULES" entry of an
// installer of either kind, and prints what each call read; the script's warnings go to stderr.
// The warnings are printed from here for build too.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "core/cp1251.h"
#include "core/form_main.h"
#include "core/step_reader.h"
#include "file_bytes.h"
#include "installer.h"
#include "packaging/script_warnings.h"
#include "platform/tool_console.h"
#include "platform/tool_files.h"
#include "platform/tool_paths.h"
#include "script_paths.h"

namespace mkinstall {

using packaging::ShownValue;
namespace {

// The world a script's warnings look at: files on this host below a folder, and the package of
// the installer being checked (none while building).
class HostSurroundings : public packaging::Surroundings {
 public:
  HostSurroundings(std::string folder, const Installer* installer)
      : folder_(std::move(folder)), installer_(installer) {}
  std::string Locate(const std::string& script_path) const override {
    return HostPath(folder_, script_path);
  }
  bool Exists(const std::string& located) const override {
    const std::optional<platform::FileStatus> status = platform::StatFile(located);
    return status && status->regular;
  }
  bool Read(const std::string& located,
            const std::function<void(std::span<const std::uint8_t>)>& use) const override {
    // Read, not mapped: a file cut short while it is looked at must not fault.
    const std::optional<std::vector<std::uint8_t>> bytes = platform::ReadWholeFile(located, nullptr);
    if (!bytes) return false;
    use(*bytes);
    return true;
  }
  std::optional<bool> SameBytes(const std::string& a, const std::string& b) const override {
    std::string why;
    return FileReader().SameBytes(a, b, &why);
  }
  std::optional<bool> HoldsEntry(const std::string& name) const override {
    if (!installer_) return std::nullopt;
    return installer_->Find(name) != nullptr;
  }

 private:
  std::string folder_;
  const Installer* installer_;
};

std::string Flag(char flag) {
  return flag == core::kFlagUnset ? "-" : std::string(1, flag);
}

}  // namespace

std::size_t PrintScriptWarnings(const std::string& shown_name, const std::string& script,
                                const std::string& folder, const Installer* installer) {
  const std::vector<packaging::Warning> warnings =
      packaging::ScriptWarnings(script, HostSurroundings(folder, installer));
  std::string text;
  for (const packaging::Warning& w : warnings) {
    text += shown_name + ":" + std::to_string(w.line) + ": warning: " + w.text + "\n";
  }
  if (!text.empty()) platform::PrintErr(text);
  return warnings.size();
}

int CmdCheck(const Args& args) {
  std::string path;
  bool strict = false;
  for (const std::string& arg : args) {
    if (arg == "--strict" && !strict) {
      strict = true;
    } else if (path.empty() && !arg.empty() && arg[0] != '-') {
      path = arg;
    } else {
      return Usage();
    }
  }
  if (path.empty()) return Usage();
  std::string why;
  const std::optional<std::vector<std::uint8_t>> file = platform::ReadWholeFile(path, &why);
  if (!file) {
    platform::PrintErr("mkinstall: cannot read " + path + ": " + why + "\n");
    return 2;
  }
  core::InstallState state;
  state.RuleText.assign(file->begin(), file->end());
  std::size_t warnings = 0;
  if (KindOf(*file)) {
    const Installer installer(path);
    const InstallerEntry* rules = installer.Find(std::string(core::kRulesEntry));
    if (!rules) {
      platform::PrintErr("mkinstall: " + path + ": the package has no RULES entry\n");
      return 1;
    }
    state.RuleText.assign(rules->data.begin(), rules->data.end());
    // Files read from disk lie below the folder the installer is started in, usually its own.
    warnings = PrintScriptWarnings(path, state.RuleText, platform::FolderOf(path), &installer);
  } else {
    warnings = PrintScriptWarnings(path, state.RuleText, platform::FolderOf(path), nullptr);
  }
  const core::LineIndex lines(state.RuleText);
  state.RuleLine = 1;
  std::string out;  // printed at the end, in one piece
  for (;;) {
    const std::size_t records_before = state.FileList.size();
    switch (core::ReadStep(state, lines)) {
      case core::Step::kCopyBlock:
        out += "block <cf>\ninfo\t" + ShownValue(state.InfoText) + "\nsrc\t" +
               ShownValue(state.SrcDir) + "\ndst\t" + ShownValue(state.DstDir) + "\nico\t" +
               Flag(state.IcoFlag) + "\t" + ShownValue(state.IcoFile) + "\n";
        for (std::size_t i = records_before; i < state.FileList.size(); ++i) {
          const core::TFileRec& r = state.FileList[i];
          out += "file\t" + ShownValue(r.SrcName) + "\t" + ShownValue(r.DstName) + "\t" +
                 ShownValue(r.ResName) + "\t" + std::string(1, r.LzwFlag) + "\n";
        }
        break;
      case core::Step::kStartBlock:
        out += "block <start>\ninfo\t" + ShownValue(state.InfoText) + "\nstart\t" +
               Flag(state.StartFlag) + "\t" + ShownValue(state.StartFile) + "\n";
        break;
      case core::Step::kSkip:
        out += "skip\n";
        break;
      case core::Step::kEnd:
        platform::PrintOut(out + "end\n");
        return strict && warnings > 0 ? 1 : 0;
    }
  }
}

}  // namespace mkinstall
