// Parsing the install program's few options; the "/S" and "/D=" spellings are those that setup
// programs on Windows commonly accept, for scripts written against them.
#include "arguments.h"

namespace app {

std::optional<Arguments> ParseArguments(const std::vector<std::string>& args, std::string* why) {
  Arguments out;
  bool silent = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::optional<std::string> dir, log;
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
    } else if (a.rfind("--log=", 0) == 0) {
      log = a.substr(6);
    } else if (a.rfind("/LOG=", 0) == 0) {
      log = a.substr(5);
    } else if (a == "--log") {
      if (i + 1 == args.size()) {
        *why = "--log needs a file";
        return std::nullopt;
      }
      log = args[++i];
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
    if (log) {
      if (log->empty()) {
        *why = "empty log file name";
        return std::nullopt;
      }
      if (out.log) {
        *why = "log file given twice";
        return std::nullopt;
      }
      out.log = log;
    }
  }
  if (out.dir && !silent) {
    *why = "--dir is only used with --silent";
    return std::nullopt;
  }
  if (out.log && !silent) {
    *why = "--log is only used with --silent";
    return std::nullopt;
  }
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
