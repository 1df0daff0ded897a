// The packing host's services: one interface (tool_console.h, tool_files.h, tool_identity.h,
// tool_paths.h, tool_terminal.h) implemented for POSIX and for Windows in platform/; `host::` names the one this
// build is for. Nothing else in mkinstall calls the system.
#pragma once

#if defined(_WIN32)
#include "platform/win32/tool_console.h"
#include "platform/win32/tool_files.h"
#include "platform/win32/tool_identity.h"
#include "platform/win32/tool_paths.h"
#include "platform/win32/tool_terminal.h"
namespace mkinstall {
namespace host = platform::win32;
}
#else
#include "platform/posix/tool_console.h"
#include "platform/posix/tool_files.h"
#include "platform/posix/tool_identity.h"
#include "platform/posix/tool_paths.h"
#include "platform/posix/tool_terminal.h"
namespace mkinstall {
namespace host = platform::posix;
}
#endif
