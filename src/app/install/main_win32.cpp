// The install program on Windows: the wizard window, or a silent install whose messages go to the
// parent's console. A GUI-subsystem program with a Unicode entry point.
#include <cstdlib>
#include <string>
#include <vector>

#include "arguments.h"
#include "core/error.h"
#include "core/messages.h"
#include "host/self.h"
#include "host/win32/console.h"
#include "host/win32/windows.h"
#include "platform/win32/desktop.h"
#include "platform/win32/file_system.h"
#include "platform/win32/paths.h"
#include "platform/win32/processes.h"
#include "platform/win32/self_package.h"
#include "platform/win32/tone.h"
#include "silent_install.h"
#include "ui/app_title.h"

#ifdef INSTALL_HAVE_WINDOW
#include "ui/run_wizard.h"
#endif

namespace {

namespace win = platform::win32;
namespace hw = host::win32;

// The arguments after the program's name, as the system gives them.
std::vector<std::wstring> WideArguments() {
  int count = 0;
  const hw::ScopedLocal owner(::CommandLineToArgvW(::GetCommandLineW(), &count));
  auto* argv = static_cast<wchar_t**>(owner.get());
  std::vector<std::wstring> out;
  for (int i = 1; argv != nullptr && i < count; ++i) out.emplace_back(argv[i]);
  return out;
}

// The same as UTF-8 for the parse, whose encoded lone surrogates (Wtf8FromWide) keep every wide
// text as given: WideFromUtf8 gives each back unchanged.
std::vector<std::string> Utf8Arguments(const std::vector<std::wstring>& wide) {
  std::vector<std::string> out;
  for (const std::wstring& a : wide) out.push_back(hw::Wtf8FromWide(a));
  return out;
}

// A box over no window: a program started from Explorer has no console for the usage.
void ShowBox(const std::string& title, const std::string& cp1251_text, UINT icon) {
  ::MessageBoxW(nullptr, hw::WideFromCp1251(cp1251_text).c_str(),
                hw::WideFromCp1251(title).c_str(), MB_OK | icon);
}

// The executable's own path, for the title of message boxes.
std::wstring SelfPath() {
  const std::wstring path = hw::ModulePath();
  return path.empty() ? std::wstring(L"install") : path;
}

// The current folder for the log; "?" when the system does not say.
std::string CurrentFolder() {
  const std::string folder = host::CurrentFolder();
  return folder.empty() ? "?" : folder;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Failures of the system's own to open a file (no disk in a drive) come back as errors
  // instead of stopping the installer with a dialog.
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  const std::string title = ui::AppTitle(hw::Cp1251FromWide(SelfPath()));
  std::string why, culprit;
  const std::vector<std::wstring> wide_arguments = WideArguments();
  const std::vector<std::string> arguments = Utf8Arguments(wide_arguments);
  const auto args = app::ParseArguments(arguments, &why, &culprit);
  // Without /S nobody may be watching a console: the window's user is told in a box. A silent
  // run never waits for a box.
  const bool boxes = !app::AsksSilent(arguments);
  if (!args) {
    hw::WriteStderr("install: " + why + "\n" + app::UsageText());
    if (boxes) {
      const std::string name = hw::Cp1251FromWide(hw::WideFromUtf8(culprit));
      ShowBox(title,
              core::FormatMessage(core::messages::kBadArgument, name) + "\r\n\r\n" +
                  std::string(core::messages::kUsage.view()),
              MB_ICONERROR);
    }
    return 2;
  }
  if (args->mode == app::Arguments::Mode::kHelp) {
    hw::WriteStdout(app::UsageText());
    if (boxes) ShowBox(title, std::string(core::messages::kUsage.view()), MB_ICONINFORMATION);
    return 0;
  }

  // COM for the shell link object, for the whole run on this one thread.
  const hw::ComApartment com;
  win::SelfPackage package;
  win::Win32FileSystem files;
  win::Win32Desktop desktop;
  win::Win32Processes processes;
  win::Win32Tone tone;

  if (args->mode == app::Arguments::Mode::kSilent) {
    app::SilentRun run;
    // The folder as the system gave it, straight to the escape (no lone surrogate lost), with its
    // names trimmed as Windows would before the long form skips that.
    if (args->dir) {
      const std::wstring given = wide_arguments[args->dir_index].substr(args->dir_offset);
      run.options.dir = hw::Cp1251FromWide(hw::TrimFolderNames(given));
    }
    run.log_path = args->log;
    run.command_line = hw::Utf8FromWide(::GetCommandLineW());
    run.folder = CurrentFolder();
    if (package.Damaged()) run.package_problem = package.problem();
    return app::RunSilentLogged(package, files, desktop, processes, tone, run,
                                [](const std::string& line) { hw::WriteStderr(line); });
  }

#ifdef INSTALL_HAVE_WINDOW
  const int code = ui::RunWizard(package, files, desktop, processes, tone, title);
  if (code != -1) return code;
  hw::WriteStderr(
      "install: the window could not be created; to install without one run:\n"
      "  setup.exe /S [/D=PATH]\n");
  return 2;
#else
  const std::wstring text = hw::WideFromCp1251(core::messages::kWindowlessBuild.view());
  hw::WriteStderr("install: this build installs only with /S [/D=PATH]\n");
  ::MessageBoxW(nullptr, text.c_str(), hw::WideFromCp1251(title).c_str(),
                MB_OK | MB_ICONINFORMATION);
  return 2;
#endif
}

// The runtime's default handler for an exception that nothing catches prints its demangled type
// name, and the demangler is a sixth of the whole program. Every exception is caught above; if one
// ever escapes, ending at once is all that is left to do.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
  std::abort();
}
}  // namespace __gnu_cxx
