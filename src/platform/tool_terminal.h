// Whether a console tool (mkinstall) talks to a person: progress redrawn in place belongs on a
// terminal (a console on Windows) only, never in a file, a pipe or a log.
#pragma once

namespace platform {

// True when standard error is a terminal or a console.
bool StderrIsTerminal();

}  // namespace platform
