// The install program's command line: nothing (the wizard window) or a silent install.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

struct Arguments {
  enum class Mode { kWindow, kSilent, kHelp };
  Mode mode = Mode::kWindow;
  std::optional<std::string> dir;  // UTF-8 as given; only with kSilent
  std::optional<std::string> log;  // the install log's file, UTF-8 as given; only with kSilent
};

// Parses the arguments after the program name:
//   (none)                      kWindow
//   --silent | /S               kSilent
//   --dir=PATH | --dir PATH | /D=PATH   the destination of a silent install
//   --log=FILE | --log FILE | /LOG=FILE the log of a silent install
//   --help | -h                 kHelp
// Nothing (with *why set, English) for an unknown argument, a repeated one, an empty PATH or
// FILE, or --dir or --log without --silent.
std::optional<Arguments> ParseArguments(const std::vector<std::string>& args, std::string* why);

// The usage text, one option per line.
const char* UsageText();

}  // namespace app
