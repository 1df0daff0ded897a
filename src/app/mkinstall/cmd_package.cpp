// mkinstall build, list and extract (placeholders until the package format lands).
#include "commands.h"

namespace mkinstall {
int CmdBuild(const Args&) { return Usage(); }
int CmdList(const Args&) { return Usage(); }
int CmdExtract(const Args&) { return Usage(); }
}  // namespace mkinstall
