// The one error type the user sees: its message is CP1251 text for the message box (or stderr).
#pragma once

#include <stdexcept>
#include <string>

namespace core {

class InstallError : public std::runtime_error {
 public:
  explicit InstallError(const std::string& cp1251_message) : std::runtime_error(cp1251_message) {}
};

// printf-like "%s" substitution for the fixed CP1251 message formats (one argument).
std::string FormatMessage(const std::string& format, const std::string& arg);

}  // namespace core
