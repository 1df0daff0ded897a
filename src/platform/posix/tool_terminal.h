// Whether a console tool (mkinstall) talks to a person: progress redrawn in place belongs on a
// terminal only, never in a file, a pipe or a log.
#pragma once

namespace platform::posix {

// True when standard error is a terminal.
bool StderrIsTerminal();

}  // namespace platform::posix
