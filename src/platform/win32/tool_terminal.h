// Whether a console tool (mkinstall) talks to a person: progress redrawn in place belongs on a
// console only, never in a file, a pipe or a log.
#pragma once

namespace platform::win32 {

// True when standard error is a console.
bool StderrIsTerminal();

}  // namespace platform::win32
