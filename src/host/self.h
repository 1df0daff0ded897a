// What a program of this project knows of itself from the system: its own file and the folder it
// was started in. One way each, for the installer and the packer on either host.
#pragma once

#include <string>

namespace host {

// The running program's own file as a host path (UTF-8; on Windows the WTF-8 of
// GetModuleFileNameW's path, on POSIX /proc/self/exe's target); empty when the system does not
// say.
std::string ExecutablePath();

// The current folder as a host path (getcwd; GetCurrentDirectoryW as UTF-8); empty when the
// system does not say.
std::string CurrentFolder();

}  // namespace host
