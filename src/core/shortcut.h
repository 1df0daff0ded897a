// The desktop shortcut made after a copy block when the shortcut box is checked.
#pragma once

#include <string>

#include "core/ports.h"

namespace core {

// desktop_folder + "\" + the target's file name (after its last backslash or colon) with its
// extension (from the last dot) replaced by ".lnk", or ".lnk" appended when it has no dot.
std::string LinkFileName(const std::string& desktop_folder, const std::string& target);

// Writes the shortcut to target on the desktop. Throws InstallError: the desktop lookup's own
// errors, or "Не удалось создать ярлык <file>" when the shortcut file cannot be written.
void MakeDesktopLink(Desktop& desktop, const std::string& target);

}  // namespace core
