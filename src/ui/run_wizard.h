// The wizard in its real window: the entry the program calls when it runs interactively.
#pragma once

#include <string>

#include "core/ports.h"

namespace ui {

// Creates the window hidden, runs FormCreate, shows the window centred and runs the event loop
// until the window is closed, then runs FormDestroy. Errors that leave a handler are shown in a
// modal message box captioned app_title (and copied to stderr) and the loop goes on. Returns the
// exit code (0), or -1 when the window cannot be had: no display to open on Linux, the window not
// created on Windows (nothing has been done then).
int RunWizard(core::Package& package, core::FileSystem& files, core::Desktop& desktop,
              core::Processes& processes, core::Tone& tone, const std::string& app_title);

}  // namespace ui
