// The install log's lines: a local time stamp before each.
#include "install_log.h"

#include <ctime>

namespace app {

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
  if (!Append(std::string(stamp, n) + utf8 + "\n", &why) && failure_.empty()) {
    failure_ = why.empty() ? "write failed" : why;
  }
}

}  // namespace app
