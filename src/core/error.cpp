// Message formatting for InstallError texts.
#include "core/error.h"

namespace core {

std::string FormatMessage(const std::string& format, const std::string& arg) {
  const std::size_t at = format.find("%s");
  if (at == std::string::npos) return format;
  return format.substr(0, at) + arg + format.substr(at + 2);
}

}  // namespace core
