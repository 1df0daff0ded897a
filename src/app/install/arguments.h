// The install program's command line: nothing (the wizard window) or a silent install.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Arguments {
  enum class Mode { kWindow, kSilent, kHelp };
  Mode mode = Mode::kWindow;
  std::optional<std::string> dir;  // UTF-8 as given; only with kSilent
  // Where dir was given: args[dir_index] from its byte dir_offset on. The switch before the value
  // is ASCII, so the offset is the same in the host's own text of that argument (UTF-16 on
  // Windows), from which the host takes the folder without converting it twice.
  std::size_t dir_index = 0, dir_offset = 0;
  std::optional<std::string> log;  // the install log's file, UTF-8 as given; only with kSilent
};

// Parses the arguments after the program name. Switches are matched without regard to the case
// of their letters ("/s", "/d=PATH", "--Silent"), as Windows programs take them:
//   (none)                      kWindow
//   --silent | /S               kSilent
//   --dir=PATH | --dir PATH | /D=PATH   the destination of a silent install
//   --log=FILE | --log FILE | /LOG=FILE the log of a silent install
//   --help | -h | /? | -?       kHelp
// Nothing (with *why set, English) for an unknown argument, a repeated one, an empty PATH or
// FILE, or --dir or --log without --silent; *culprit (when not null) is then the argument at
// fault as given.
std::optional<Arguments> ParseArguments(const std::vector<std::string>& args, std::string* why,
                                        std::string* culprit = nullptr);

// True when one of the arguments asks for a silent install (--silent, /S), whatever else they
// hold: such a run must never wait for anyone to close a box.
bool AsksSilent(const std::vector<std::string>& args);

// The usage text, one option per line.
const char* UsageText();

}  // namespace app
