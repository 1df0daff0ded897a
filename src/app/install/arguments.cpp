// Parsing the install program's few options; the "/S" and "/D=" spellings are those that setup
// programs on Windows commonly accept, for scripts written against them.
#include "arguments.h"

#include <string_view>

namespace app {

namespace {

// Only A to Z change; every other byte, such as those of a UTF-8 path, passes through as it is,
// whatever the locale.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// a begins with the switch prefix (lower case), letters compared without their case.
bool StartsWith(std::string_view a, std::string_view prefix) {
  // Checked first so that a[i] below stays within a short argument.
  if (a.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(a[i]) != prefix[i]) return false;
  return true;
}

// Equal lengths turn the prefix test into a whole match; name must be lower case, since only a is
// folded.
bool Is(std::string_view a, std::string_view name) {
  return a.size() == name.size() && StartsWith(a, name);
}

bool IsSilent(std::string_view a) {
  return Is(a, "--silent") || Is(a, "/s");
}

}  // namespace

// Looks at each argument by itself and skips the checks of ParseArguments, so it still answers for
// a command line that one refuses: "--bogus /S" gives true.
bool AsksSilent(const std::vector<std::string>& args) {
  for (const std::string& a : args)
    if (IsSilent(a)) return true;
  return false;
}

// On refusal returns nullopt with the reason in why, which must not be null; culprit may be null.
// Neither is written on success.
std::optional<Arguments> ParseArguments(const std::vector<std::string>& args, std::string* why,
                                        std::string* culprit) {
  Arguments out;
  bool silent = false;
  std::string dir_argument, log_argument;
  auto refuse = [&](std::string reason, const std::string& argument) {
    *why = std::move(reason);
    if (culprit != nullptr) *culprit = argument;
    return std::nullopt;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::optional<std::string> dir, log;
    // Where the folder's text starts in args: "--dir=/opt" as args[2] gives index 2, offset 6;
    // "--dir" "/opt" from args[2] gives index 3, offset 0.
    std::size_t dir_index = i, dir_offset = 0;
    if (IsSilent(a)) {
      if (silent) return refuse("option given twice: " + a, a);
      silent = true;
    } else if (Is(a, "--help") || Is(a, "-h") || a == "/?" || a == "-?") {
      // Help ends parsing at once: later arguments go unchecked, and --silent is not required.
      out.mode = Arguments::Mode::kHelp;
      return out;
    } else if (StartsWith(a, "--dir=")) {
      dir_offset = 6;
      dir = a.substr(dir_offset);
    } else if (StartsWith(a, "/d=")) {
      dir_offset = 3;
      dir = a.substr(dir_offset);
    } else if (Is(a, "--dir")) {
      if (i + 1 == args.size()) return refuse("--dir needs a folder", a);
      // The next argument is taken as the folder even if it looks like an option.
      dir_index = ++i;
      dir = args[i];
    } else if (StartsWith(a, "--log=")) {
      log = a.substr(6);
    } else if (StartsWith(a, "/log=")) {
      log = a.substr(5);
    } else if (Is(a, "--log")) {
      if (i + 1 == args.size()) return refuse("--log needs a file", a);
      log = args[++i];
    } else {
      return refuse("unknown argument: " + a, a);
    }
    // Shared by all spellings, so "--dir=a /D=b" is refused as a repeat.
    if (dir) {
      if (dir->empty()) return refuse("empty destination folder", a);
      if (out.dir) return refuse("destination folder given twice", a);
      out.dir = dir;
      out.dir_index = dir_index;
      out.dir_offset = dir_offset;
      // a still refers to the option itself, even when the folder came from the argument after it.
      dir_argument = a;
    }
    if (log) {
      if (log->empty()) return refuse("empty log file name", a);
      if (out.log) return refuse("log file given twice", a);
      out.log = log;
      log_argument = a;
    }
  }
  // Tested after the loop so that --silent may come after the options that need it.
  if (out.dir && !silent) return refuse("--dir is only used with --silent", dir_argument);
  if (out.log && !silent) return refuse("--log is only used with --silent", log_argument);
  out.mode = silent ? Arguments::Mode::kSilent : Arguments::Mode::kWindow;
  return out;
}

const char* UsageText() {
  return "usage: install                      run the installation in its window\n"
         "       install --silent [--dir=PATH] [--log=FILE]\n"
         "                                      install without a window, pressing Next on\n"
         "                                      every screen; PATH replaces each copy block's\n"
         "                                      destination folder; FILE gets one line per\n"
         "                                      action, appended (UTF-8)\n"
         "       (also /S, /D=PATH and /LOG=FILE)\n";
}

}  // namespace app
