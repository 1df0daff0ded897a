// mkinstall: builds installers and inspects their parts.
#include <exception>
#include <string>

#include "commands.h"
#include "host.h"

namespace mkinstall {

int Usage() {
  host::PrintErr(
      "usage: mkinstall check SCRIPT|INSTALLER\n"
      "       mkinstall build [-o OUT] [--target linux|windows] [--stub PATH] SCRIPT\n"
      "             (stub: install for linux, install.exe for windows, beside mkinstall;\n"
      "             target: this host's kind by default; a --stub's kind is read from its\n"
      "             bytes; OUT: ./setup, or ./setup.exe for a Windows stub)\n"
      "       mkinstall list INSTALLER\n"
      "       mkinstall extract INSTALLER DIR\n"
      "       mkinstall verify INSTALLER      the package's checksum (Windows) or CRC (Linux)\n"
      "       mkinstall lzw pack|unpack IN OUT\n");
  return 2;
}

}  // namespace mkinstall

int main(int argc, char** argv) {
  using namespace mkinstall;
  const Args all = host::ToolArguments(argc, argv);
  if (all.empty()) return Usage();
  const std::string& command = all[0];
  const Args args(all.begin() + 1, all.end());
  try {
    if (command == "check") return CmdCheck(args);
    if (command == "lzw") return CmdLzw(args);
    if (command == "build") return CmdBuild(args);
    if (command == "list") return CmdList(args);
    if (command == "extract") return CmdExtract(args);
    if (command == "verify") return CmdVerify(args);
  } catch (const std::exception& e) {
    host::PrintErr(std::string("mkinstall: ") + e.what() + "\n");
    return 1;
  }
  return Usage();
}
