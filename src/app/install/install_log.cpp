// The install log's lines: a local time stamp before each, control bytes shown as escapes.
#include "install_log.h"

#include <ctime>

namespace app {

std::string InstallLog::Shown(const std::string& utf8) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(utf8.size());
  for (const char ch : utf8) {
    // The unsigned value keeps UTF-8 bytes from 0x80 up intact: as a negative char they would pass
    // the test below 0x20 and be escaped. A line feed, 0x0A, becomes "\x0A", its high four bits
    // giving 0 and its low four A.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      out += std::string("\\x") + kHex[c >> 4] + kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

void InstallLog::Line(const std::string& utf8) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#if defined(_WIN32)
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char stamp[32];
  const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
  std::string why;
  // Append runs for every line, whatever failed before. A failure without a reason still stores a
  // text, because an empty failure_ means that nothing failed.
  if (!Append(std::string(stamp, n) + Shown(utf8) + "\n", &why) && failure_.empty()) {
    failure_ = why.empty() ? "write failed" : why;
  }
}

}  // namespace app
