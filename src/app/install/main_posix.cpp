// The install program on Linux: the wizard window, or a silent install without any display.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "arguments.h"
#include "core/cp1251.h"
#include "install_log.h"
#include "logging_ports.h"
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
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) return std::string(buf, static_cast<std::size_t>(n));
  return argv0 != nullptr ? argv0 : "install";
}

std::string CurrentFolder() {
  std::vector<char> buf(4096);
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE || buf.size() > (1u << 20)) return "?";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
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
    app::SilentOptions options;
    if (args->dir) options.dir = core::FromUtf8(*args->dir);
    std::unique_ptr<app::InstallLog> log_file;
    if (args->log) {
      log_file = app::InstallLog::Open(*args->log, &why);
      if (!log_file) {
        std::fprintf(stderr, "install: cannot open the log %s: %s\n", args->log->c_str(),
                     why.c_str());
        return 2;
      }
    }
    app::SilentLog log(log_file.get(), files, desktop, processes);
    std::string command_line = SelfPath(argc > 0 ? argv[0] : nullptr);
    for (int i = 1; i < argc; ++i) command_line += std::string(" ") + argv[i];
    log.Started(command_line, CurrentFolder());
    const auto say = [&log](const std::string& line) {
      std::fprintf(stderr, "install: %s\n", line.c_str());
      log.Said(line);
    };
    const int code =
        app::RunSilent(package, log.files(), log.desktop(), log.processes(), tone, options, say);
    if (package.Damaged()) say(package.problem());
    log.Finished(code);
    if (log_file && !log_file->failure().empty()) {
      std::fprintf(stderr, "install: warning: cannot write the log %s: %s\n", args->log->c_str(),
                   log_file->failure().c_str());
    }
    return code;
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
