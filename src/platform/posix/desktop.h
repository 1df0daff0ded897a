// The Desktop port on POSIX hosts: the desktop folder from the XDG user-dirs file, and shortcuts
// written as freedesktop.org desktop entries (NAME.desktop), which Linux desktops launch.
#pragma once

#include "core/ports.h"

namespace platform::posix {

class PosixDesktop : public core::Desktop {
 public:
  // name "Desktop": XDG_DESKTOP_DIR from $XDG_CONFIG_HOME/user-dirs.dirs ($XDG_CONFIG_HOME unset,
  // empty or relative: ~/.config), with a leading $HOME expanded; when the file or the entry is
  // missing, or the entry is neither absolute nor $HOME-based, $HOME/Desktop. Returned as CP1251
  // text with "/" separators (a script path the FileSystem mapping accepts). The folder need not
  // exist. Throws core::InstallError:
  //   "Folder key "\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders" not found"
  //     when HOME is unset or empty;
  //   ""<name>" item not found in registry" when the entry gives an empty folder, or for any name
  //     other than "Desktop".
  std::string GetShellFolder(const std::string& name) override;

  // Writes a desktop entry at link_path (a script path, ending in ".desktop") that starts target
  // (a script path, mapped to its native absolute path, e.g. "/opt/quorvane/quorvane.exe"):
  // DesktopEntry of the link's own name, the target and the target's folder. The file is written
  // through a temporary and renamed into place, executable (0755 less the umask), as desktops
  // ask of a launcher before they run it. False (with the system's reason in *why) when the
  // desktop folder is missing or not writable, or the write fails.
  bool WriteShortcut(const std::string& link_path, const std::string& target,
                     std::string* why) override;
  std::string LinkExtension() const override { return ".desktop"; }
};

// The text of a desktop entry (UTF-8, LF line ends) named name that starts the program at target
// in folder (native UTF-8 paths): Type=Application, Name=, Exec= the target quoted as one
// argument and Path= the folder, each value escaped as freedesktop.org desktop entries require
// (strings: \\, \n, \t, \r; Exec: the argument in double quotes with ", `, $ and \ escaped, % as
// %%, then the string escapes over that).
std::string DesktopEntry(const std::string& name, const std::string& target,
                         const std::string& folder);

}  // namespace platform::posix
