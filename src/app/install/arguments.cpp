// Parsing the install program's few options; the "/S" and "/D=" spellings are those that setup
// programs on Windows commonly accept, for scripts written against them.
#include "arguments.h"

namespace app {

std::optional<Arguments> ParseArguments(const std::vector<std::string>& args, std::string* why) {
  Arguments out;
  bool silent = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::optional<std::string> dir;
    if (a == "--silent" || a == "/S") {
      if (silent) {
        *why = "option given twice: " + a;
        return std::nullopt;
      }
      silent = true;
    } else if (a == "--help" || a == "-h") {
      out.mode = Arguments::Mode::kHelp;
      return out;
    } else if (a.rfind("--dir=", 0) == 0) {
      dir = a.substr(6);
    } else if (a.rfind("/D=", 0) == 0) {
      dir = a.substr(3);
    } else if (a == "--dir") {
      if (i + 1 == args.size()) {
        *why = "--dir needs a folder";
        return std::nullopt;
      }
      dir = args[++i];
    } else {
      *why = "unknown argument: " + a;
      return std::nullopt;
    }
    if (dir) {
      if (dir->empty()) {
        *why = "empty destination folder";
        return std::nullopt;
      }
      if (out.dir) {
        *why = "destination folder given twice";
        return std::nullopt;
      }
      out.dir = dir;
    }
  }
  if (out.dir && !silent) {
    *why = "--dir is only used with --silent";
    return std::nullopt;
  }
  out.mode = silent ? Arguments::Mode::kSilent : Arguments::Mode::kWindow;
  return out;
}

const char* UsageText() {
  return "usage: install                      run the installation in its window\n"
         "       install --silent [--dir=PATH]  install without a window, pressing Next on\n"
         "                                      every screen; PATH replaces each copy block's\n"
         "                                      destination folder\n"
         "       (also /S and /D=PATH)\n";
}

}  // namespace app
