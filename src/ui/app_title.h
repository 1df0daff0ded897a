// The application title (caption of the error message boxes) and the text such a box shows.
// Pure CP1251 text functions, shared by every toolkit.
#pragma once

#include <string>
#include <string_view>

#include "core/cp1251.h"

namespace ui {

// The executable's file name without its folder (after the last '/' or '\'), cut at its first
// '.', with every letter after the first lower-cased (CP1251 case mapping). exe_path is CP1251
// (convert a host path with core::FromUtf8 first). "/opt/x/Setup.Demo.run" gives "Setup";
// "C:\\A\\INSTALL.EXE" gives "Install"; an empty path or ".run" gives an empty title.
inline std::string AppTitle(std::string_view exe_path) {
  const std::size_t slash = exe_path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? exe_path : exe_path.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  std::string title = core::LowerCase(name);
  if (!title.empty()) title[0] = name[0];
  return title;
}

// The text of the error message box for an error's message: the message with a full stop added
// when its last byte sorts after '.' in unsigned byte order (letters, digits, Cyrillic do; a
// message ending in '.', '!', ')', ' ' or an empty message stays as it is).
inline std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
    text += '.';
  return text;
}

}  // namespace ui
