// mkinstall: builds installers and inspects their parts.
#include <cstdio>
#include <exception>
#include <string>

#include "commands.h"

namespace mkinstall {

int Usage() {
  std::fputs(
      "usage: mkinstall check SCRIPT\n"
      "       mkinstall build [-o OUT] [--stub PATH] SCRIPT\n"
      "             (OUT: ./setup; stub: the install program beside mkinstall)\n"
      "       mkinstall list INSTALLER\n"
      "       mkinstall extract INSTALLER DIR\n"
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
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkinstall: %s\n", e.what());
    return 1;
  }
  return Usage();
}
