// The Desktop port on POSIX hosts: the desktop folder from the XDG user-dirs file, and shortcuts
// written as binary shell link (.lnk) files.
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

  // Writes a shell link at link_path (a script path) to target (a script path, mapped to its
  // native absolute path, which is what the link stores: CP1251 as the ANSI base path and UTF-16
  // as the Unicode base path, e.g. "/opt/quorvane/quorvane.exe"; a Linux install has no drive
  // letters, so the link names the file where it really is). Size, times and attributes come
  // from the target when it exists. The file is written through a temporary and renamed into
  // place with mode 0644. False (with the system's reason in *why) when the desktop folder is
  // missing or not writable, or the write fails.
  bool WriteShortcut(const std::string& link_path, const std::string& target,
                     std::string* why) override;
};

}  // namespace platform::posix
