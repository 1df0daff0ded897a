// The Desktop port on Windows: the desktop folder from the current user's Shell Folders registry
// key, and shortcuts written by the system's shell link object.
#pragma once

#include "core/ports.h"

namespace platform::win32 {

class Win32Desktop : public core::Desktop {
 public:
  // The string value `name` of the current user's key
  // Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders, opened for reading only
  // (never created). The text is cut at its first zero character; a REG_EXPAND_SZ value gets its
  // environment variables put in (ExpandEnvironmentStringsW), a REG_SZ one is taken as written.
  // Returned as CP1251. Throws core::InstallError:
  //   "Folder key "\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders" not found"
  //     when the key cannot be opened;
  //   ""<name>" item not found in registry" when the value is missing or its text is empty;
  //   "Invalid data type for '<name>'" when the value is not a string (REG_SZ, REG_EXPAND_SZ).
  std::string GetShellFolder(const std::string& name) override;

  // Makes the shell link object (CoCreateInstance(CLSID_ShellLink), IShellLinkW), sets its target
  // path and saves it through IPersistFile::Save(link_path, TRUE), then reads the saved file back
  // with an object of its own. COM must be initialised on this thread. Never throws. False, with
  // *why set, when the object cannot be made, refuses the target or cannot save (the system's
  // text for its code), or when the file read back does not hold the target (a path the link
  // cannot hold, over 260 characters): that file is removed and *why is
  // messages::kLinkTargetLost with the target.
  bool WriteShortcut(const std::string& link_path, const std::string& target,
                     std::string* why) override;
};

}  // namespace platform::win32
