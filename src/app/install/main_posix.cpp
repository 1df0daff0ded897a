// The install program on Linux: the wizard window, or a silent install without any display.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "arguments.h"
#include "core/cp1251.h"
#include "host/self.h"
#include "platform/posix/desktop.h"
#include "platform/posix/file_system.h"
#include "platform/posix/processes.h"
#include "platform/posix/self_package.h"
#include "platform/posix/tone.h"
#include "silent_install.h"

#ifdef INSTALL_HAVE_WINDOW
#include "ui/app_title.h"
#include "ui/run_wizard.h"
#endif

namespace {

// The executable's own path, for the window's title and the log; argv[0] when /proc is not
// mounted.
std::string SelfPath(const char* argv0) {
  const std::string self = host::ExecutablePath();
  if (!self.empty()) return self;
  return argv0 != nullptr ? argv0 : "install";
}

// The current folder for the log; "?" when the system does not say.
std::string CurrentFolder() {
  const std::string folder = host::CurrentFolder();
  return folder.empty() ? "?" : folder;
}

}  // namespace

int main(int argc, char** argv) {
  // A file size limit or a closed stderr must fail a write, not kill the installer midway with a
  // temporary file left behind; the write error is then reported and the file removed.
  ::signal(SIGXFSZ, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
  // Interrupted, the installer still removes the half-written file it was copying.
  platform::posix::RemoveTemporaryOnSignals();
  platform::posix::InstallerUmask();  // read once, before anything could start a thread
  std::string why;
  const auto args =
      app::ParseArguments(std::vector<std::string>(argv + (argc > 0), argv + argc), &why);
  if (!args) {
    std::fprintf(stderr, "install: %s\n%s", why.c_str(), app::UsageText());
    return 2;
  }
  if (args->mode == app::Arguments::Mode::kHelp) {
    std::fputs(app::UsageText(), stdout);
    return 0;
  }

  platform::posix::SelfPackage package;
  platform::posix::PosixFileSystem files;
  platform::posix::PosixDesktop desktop;
  platform::posix::PosixProcesses processes;
  platform::posix::PosixTone tone;

  if (args->mode == app::Arguments::Mode::kSilent) {
    app::SilentRun run;
    if (args->dir) run.options.dir = core::FromUtf8(*args->dir);
    run.log_path = args->log;
    run.command_line = SelfPath(argc > 0 ? argv[0] : nullptr);
    for (int i = 1; i < argc; ++i) run.command_line += std::string(" ") + argv[i];
    run.folder = CurrentFolder();
    if (package.Damaged()) run.package_problem = package.problem();
    return app::RunSilentLogged(package, files, desktop, processes, tone, run,
                                [](const std::string& line) { std::fputs(line.c_str(), stderr); });
  }

#ifdef INSTALL_HAVE_WINDOW
  const int code =
      ui::RunWizard(package, files, desktop, processes, tone,
                    ui::AppTitle(core::FromUtf8(SelfPath(argc > 0 ? argv[0] : nullptr))));
  if (code != -1) return code;
  std::fputs("install: no display is available; to install without a window run:\n", stderr);
  std::fprintf(stderr, "  %s --silent [--dir=PATH]\n", argc > 0 ? argv[0] : "install");
  return 2;
#else
  std::fputs("install: this build has no window; to install without one run:\n", stderr);
  std::fprintf(stderr, "  %s --silent [--dir=PATH]\n", argc > 0 ? argv[0] : "install");
  return 2;
#endif
}
