// mkinstall build: an installer made of an installer stub and a package holding the script
// ("RULES") and every payload file that a file line of the script marks with "R:". A Linux stub
// gets the package appended; a Windows stub gets it as resources of its own (build_linux.cpp,
// build_windows.cpp). Payload files are read one at a time, in pieces, and packed as they are
// read, so memory does not grow with their sizes (a Windows installer holds the stored entries
// until its resource section is written).
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "build_entries.h"
#include "build_output.h"
#include "build_progress.h"
#include "build_targets.h"
#include "commands.h"
#include "host/self.h"
#include "installer.h"
#include "platform/tool_console.h"
#include "platform/tool_files.h"
#include "platform/tool_paths.h"
#include "platform/tool_terminal.h"
#include "windows_look.h"

namespace mkinstall {

namespace {

std::string SelfFolder() {
  const std::string self = host::ExecutablePath();
  return self.empty() ? "." : platform::FolderOf(self);
}

}  // namespace

int CmdBuild(const Args& args) {
  std::string out_path, stub_path, script_path, target;
  bool out_given = false;
  bool quiet = false;
  bool strict = false;
  WindowsLook look;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool takes_value = args[i] == "-o" || args[i] == "--stub" || args[i] == "--target";
    if (args[i] == "--quiet") {
      quiet = true;
    } else if (args[i] == "--strict") {
      strict = true;
    } else if (WindowsLook::IsOption(args[i]) && i + 1 < args.size()) {
      look.Set(args[i], args[i + 1]);
      ++i;
    } else if (takes_value && i + 1 < args.size()) {
      if (args[i] == "-o") out_given = true;
      (args[i] == "-o" ? out_path : args[i] == "--stub" ? stub_path : target) = args[i + 1];
      ++i;
    } else if (script_path.empty() && !args[i].empty() && args[i][0] != '-') {
      script_path = args[i];
    } else {
      return Usage();
    }
  }
  if (script_path.empty() || (out_given && out_path.empty())) return Usage();
  if (!target.empty() && target != "linux" && target != "windows") return Usage();
  if (target == "linux" && !look.Empty()) {
    platform::PrintErr("mkinstall: " + look.FirstOption() + " is for a Windows installer only\n");
    return Usage();
  }
  if (stub_path.empty()) {
    // install or install.exe beside mkinstall; without a target, the kind of this host's own.
    const std::string_view suffix = target.empty()        ? platform::kExecutableSuffix
                                    : target == "windows" ? std::string_view(".exe")
                                                          : std::string_view();
    stub_path = platform::JoinPath(SelfFolder(), "install" + std::string(suffix));
  }

  std::string why;
  const std::optional<std::vector<std::uint8_t>> script_bytes =
      platform::ReadWholeFile(script_path, &why);
  if (!script_bytes) {
    platform::PrintErr("mkinstall: cannot read " + script_path + ": " + why + "\n");
    return 2;
  }
  const std::string script(script_bytes->begin(), script_bytes->end());
  // Warnings come before anything is read or written, and --quiet keeps them: each is a reason the
  // installer may not install what the script means.
  const std::size_t warnings =
      PrintScriptWarnings(script_path, script, platform::FolderOf(script_path), nullptr);
  if (strict && warnings > 0) {
    platform::PrintErr("mkinstall: " + std::to_string(warnings) +
                   (warnings == 1 ? " warning" : " warnings") +
                   " and --strict: no installer written\n");
    return 1;
  }
  // The icon and the version are checked before any payload file is read.
  look.Load();
  const std::vector<Embedded> entries =
      Unique(EmbeddedFiles(script, platform::FolderOf(script_path)));
  std::uint64_t payload_bytes = 0;
  for (const Embedded& e : entries) payload_bytes += e.size;
  // Progress is for a person watching a terminal; the summary line for anyone but --quiet.
  BuildProgress progress(entries.size(), payload_bytes, !quiet && platform::StderrIsTerminal(), !quiet);

  std::optional<Output> out;
  {
    // The stub's kind comes from its bytes; a Linux stub that already carries a package gives
    // only the bytes before it, a Windows stub its package type replaced.
    const platform::MappedFile stub(stub_path);
    if (!stub.ok()) {
      throw std::runtime_error("cannot read the installer stub " + stub_path + ": " + stub.error());
    }
    const std::optional<Kind> kind = KindOf(stub.bytes());
    if (!kind) {
      throw std::runtime_error("the installer stub " + stub_path +
                               " is neither a Linux (ELF) nor a Windows (PE) program");
    }
    if (!target.empty() && (target == "windows") != (*kind == Kind::kWindows)) {
      throw std::runtime_error("the installer stub " + stub_path + " is a " + KindName(*kind) +
                               " program, not one for --target " + target);
    }
    if (*kind == Kind::kLinux && !look.Empty()) {
      throw std::runtime_error(look.FirstOption() + " is for a Windows installer only; the stub " +
                               stub_path + " is a Linux program");
    }
    if (out_path.empty()) out_path = *kind == Kind::kWindows ? "setup.exe" : "setup";

    out.emplace(out_path);
    if (*kind == Kind::kWindows) {
      WriteWindows(stub.bytes(), stub_path, entries, script, *out, out_path, look, progress);
    } else {
      WriteLinux(stub.bytes(), stub_path, entries, script, *out, progress);
    }
  }
  // The stub is unmapped first: the output may replace the stub's own file, which Windows refuses
  // while the file is mapped.
  out->Commit();
  progress.Summary(out_path);
  return 0;
}

}  // namespace mkinstall
