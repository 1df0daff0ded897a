// Console text for mkinstall on Windows.
#include "platform/tool_console.h"

#include "host/win32/console.h"
#include "host/win32/windows.h"
#include "platform/win32/paths.h"

namespace platform {

using host::win32::ScopedLocal;
using host::win32::Utf8FromWide;
using host::win32::WriteStderr;
using host::win32::WriteStdout;

std::vector<std::string> ToolArguments(int argc, char** argv) {
  int count = 0;
  // The pointer array and its strings are one block, so owner must live until every argument has
  // been converted.
  const ScopedLocal owner(::CommandLineToArgvW(::GetCommandLineW(), &count));
  auto* wide = static_cast<wchar_t**>(owner.get());
  if (wide == nullptr) {
    // The check on argc also covers an argc of 0, where argv + 1 would lie past the end of the
    // range.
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

}  // namespace platform
