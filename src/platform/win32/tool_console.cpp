// Console text for mkinstall on Windows.
#include "platform/win32/tool_console.h"

#include "platform/win32/console.h"
#include "platform/win32/paths.h"
#include "platform/win32/windows_support.h"

namespace platform::win32 {

std::vector<std::string> ToolArguments(int argc, char** argv) {
  int count = 0;
  const ScopedLocal owner(::CommandLineToArgvW(::GetCommandLineW(), &count));
  auto* wide = static_cast<wchar_t**>(owner.get());
  if (wide == nullptr) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
  }
  std::vector<std::string> out;
  for (int i = 1; i < count; ++i) out.push_back(Utf8FromWide(wide[i]));
  return out;
}

void PrintOut(std::string_view utf8) {
  WriteStdout(utf8);
}

void PrintErr(std::string_view utf8) {
  WriteStderr(utf8);
}

}  // namespace platform::win32
