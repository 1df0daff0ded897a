// The Desktop port on Windows: the desktop folder from the current user's Shell Folders registry
// key, and shortcuts written by the system's shell link object.
#pragma once

#include "core/ports.h"

namespace platform::win32 {

class Win32Desktop : public core::Desktop {
 public:
  // The string value `name` of the current user's key
  // Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders, opened for reading only (never created). The text is cut at its first
  // zero character and not expanded; returned as CP1251. Throws core::InstallError:
  //   "Folder key "\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders" not found"
  //     when the key cannot be opened;
  //   ""<name>" item not found in registry" when the value is missing or its text is empty;
  //   "Invalid data type for '<name>'" when the value is not a string (REG_SZ, REG_EXPAND_SZ).
  std::string GetShellFolder(const std::string& name) override;

  // Makes the shell link object (CoCreateInstance(CLSID_ShellLink), IShellLinkW), sets its target
  // path and saves it through IPersistFile::Save(link_path, TRUE). COM must be initialised on this
  // thread. Throws core::InstallError with the system's text for the code when the object cannot
  // be made or refuses the target; false (with the system's reason in *why) when the save fails.
  bool WriteShortcut(const std::string& link_path, const std::string& target,
                     std::string* why) override;
};

}  // namespace platform::win32
