// The desktop shortcut made after a copy block when the shortcut box is checked.
#pragma once

#include <string>

#include "core/ports.h"

namespace core {

// desktop_folder + "\" + the target's file name (after its last backslash or colon) with its
// extension (from the last dot) replaced by extension (".lnk", or the host desktop's own), or
// extension appended when it has no dot.
std::string LinkFileName(const std::string& desktop_folder, const std::string& target,
                         const std::string& extension = ".lnk");

// Writes the shortcut to target on the desktop. Throws InstallError with the desktop lookup's own
// errors (nothing is written then). Returns false with *failure set to "Не удалось создать ярлык
// <file>" and the host's reason when the shortcut file cannot be written, the file's path shown
// in the host's form (files.HostPath); true when it was.
bool MakeDesktopLink(Desktop& desktop, const FileSystem& files, const std::string& target,
                     std::string* failure);
// The same, with the write failure thrown as InstallError too.
void MakeDesktopLink(Desktop& desktop, const FileSystem& files, const std::string& target);

}  // namespace core
