// mkinstall lzw: packs or unpacks one LZW stream (placeholder until the codec lands).
#include "commands.h"

namespace mkinstall {
int CmdLzw(const Args&) { return Usage(); }
}  // namespace mkinstall
