// mkinstall: builds installers and inspects their parts.
#include <cstdio>
#include <exception>
#include <string>

#include "commands.h"

namespace mkinstall {

int Usage() {
  std::fputs(
      "usage: mkinstall check SCRIPT|INSTALLER\n"
      "       mkinstall build [-o OUT] [--target linux|windows] [--stub PATH] SCRIPT\n"
      "             (stub: install, or install.exe for windows, beside mkinstall; its kind is\n"
      "             read from its bytes; OUT: ./setup, or ./setup.exe for a Windows stub)\n"
      "       mkinstall list INSTALLER\n"
      "       mkinstall extract INSTALLER DIR\n"
      "       mkinstall verify INSTALLER      the package's checksum (Windows) or CRC (Linux)\n"
      "       mkinstall lzw pack|unpack IN OUT\n",
      stderr);
  return 2;
}

}  // namespace mkinstall

int main(int argc, char** argv) {
  using namespace mkinstall;
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  const Args args(argv + 2, argv + argc);
  try {
    if (command == "check") return CmdCheck(args);
    if (command == "lzw") return CmdLzw(args);
    if (command == "build") return CmdBuild(args);
    if (command == "list") return CmdList(args);
    if (command == "extract") return CmdExtract(args);
    if (command == "verify") return CmdVerify(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkinstall: %s\n", e.what());
    return 1;
  }
  return Usage();
}
