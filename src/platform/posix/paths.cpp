// Mapping script paths onto POSIX paths.
#include "platform/posix/paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "core/cp1251.h"

namespace platform::posix {

namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::string NativePath(const std::string& script_path) {
  // Separators and the drive colon are ASCII, and UTF-8 never uses ASCII bytes inside a
  // multi-byte character, so the mapping can work on the converted text byte by byte.
  const std::string utf8 = core::ToUtf8(script_path);
  std::size_t i = 0;
  std::string out;
  if (utf8.size() >= 2 && IsAsciiLetter(utf8[0]) && utf8[1] == ':') {
    out.push_back('/');
    i = 2;
  }
  for (; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (IsSeparator(c)) {
      if (out.empty() || out.back() != '/') out += '/';
    } else {
      out += c;
    }
  }
  return out;
}

std::string AbsoluteNativePath(const std::string& script_path) {
  std::string path = NativePath(script_path);
  if (path.empty() || path.front() == '/') return path;
  std::vector<char> cwd(4096);
  while (getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE || cwd.size() > (1u << 20)) return path;
    cwd.resize(cwd.size() * 2);
  }
  std::string base = cwd.data();
  if (base.empty() || base.back() != '/') base += '/';
  return base + path;
}

std::string ErrorText(int error) {
  char buffer[256];
  // The GNU strerror_r may return a static text instead of filling the buffer.
  const char* text = strerror_r(error, buffer, sizeof buffer);
  return core::FromUtf8(text);
}

}  // namespace platform::posix
