// A silent install: the wizard's controller driven without a display, pressing Next on every
// copy and start screen until the finished screen.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/ports.h"

namespace app {

struct SilentOptions {
  // Destination folder for every copy block, CP1251, as if typed into the edit box; nothing:
  // each block's own "!dst".
  std::optional<std::string> dir;
};

// Runs FormCreate, then Next for as long as Next is shown and usable. Returns the exit code:
//  0  the finished screen was reached;
//  1  no script, a damaged package, an error raised by an action (its message), or a script
//     that cannot go on (its first block line is not recognised, so Next would do nothing for
//     ever).
// Each message is handed to say as one UTF-8 line without its line end. Failures the installation
// goes on after (a shortcut that cannot be written, a start program that cannot be started) are
// handed over as "warning: " lines and leave the exit code as it would be without them.
// The shortcut follows the check box as each copy screen set it; a start block's program runs
// when its screen checked the box. A block line that is not recognised after the first block
// repeats that block's action once per such line, as pressing Next would; every press consumes
// at least one script line, so the run ends.
int RunSilent(core::Package& package, core::FileSystem& files, core::Desktop& desktop,
              core::Processes& processes, core::Tone& tone, const SilentOptions& options,
              const std::function<void(const std::string& utf8)>& say);

// A silent run as the command line asks for it, with its install log.
struct SilentRun {
  SilentOptions options;
  std::optional<std::string> log_path;  // the log (UTF-8 host path), appended to; none: no log
  std::string command_line;             // UTF-8, for the log's first line
  std::string folder;                   // the current folder, UTF-8, for the log
  std::string package_problem;          // what is wrong with a damaged package; empty: nothing
};

// Opens the log, runs RunSilent through the logging ports and logs how it ended. Every message
// (RunSilent's, then the package's problem) goes to print as "install: " + message + "\n" and to
// the log. Returns RunSilent's exit code, or 2 when the log cannot be opened (nothing is installed
// then). A log that fails later is a warning; the code stays RunSilent's.
int RunSilentLogged(core::Package& package, core::FileSystem& files, core::Desktop& desktop,
                    core::Processes& processes, core::Tone& tone, const SilentRun& run,
                    const std::function<void(const std::string& utf8)>& print);

}  // namespace app
