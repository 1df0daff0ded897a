// The desktop shortcut: its file name on the desktop, and writing it through the Desktop port.
#include "core/shortcut.h"

#include "core/error.h"
#include "core/messages.h"

namespace core {

std::string LinkFileName(const std::string& desktop_folder, const std::string& target,
                         const std::string& extension) {
  const std::size_t sep = target.find_last_of("\\:");
  std::string name = sep == std::string::npos ? target : target.substr(sep + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return desktop_folder + "\\" + name + extension;
}

bool MakeDesktopLink(Desktop& desktop, const FileSystem& files, const std::string& target,
                     std::string* failure) {
  const std::string link =
      LinkFileName(desktop.GetShellFolder("Desktop"), target, desktop.LinkExtension());
  std::string why;
  if (!desktop.WriteShortcut(link, target, &why)) {
    // The desktop folder is the host's, the name joined to it the script's: one form for both.
    *failure = FormatMessage(messages::kCannotLink, files.HostPath(link));
    if (!why.empty()) *failure += ": " + why;
    return false;
  }
  return true;
}

void MakeDesktopLink(Desktop& desktop, const FileSystem& files, const std::string& target) {
  std::string failure;
  if (!MakeDesktopLink(desktop, files, target, &failure)) throw InstallError(failure);
}

}  // namespace core
