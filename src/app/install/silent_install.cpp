// Driving TFormMain through SilentWindow; errors end the run instead of waiting for the user.
#include "silent_install.h"

#include <exception>
#include <memory>

#include "core/cp1251.h"
#include "core/error.h"
#include "core/form_main.h"
#include "core/messages.h"
#include "install_log.h"
#include "logging_ports.h"
#include "silent_window.h"

namespace app {

namespace {

// Failures the installation goes on after: one warning line each.
class SilentNotices : public core::Notices {
 public:
  explicit SilentNotices(const std::function<void(const std::string&)>& say) : say_(say) {}
  void Warn(const std::string& cp1251_message) override {
    say_("warning: " + core::ToUtf8(cp1251_message));
  }

 private:
  const std::function<void(const std::string&)>& say_;
};

// A start program that cannot be started is passed over, as in the window; unattended, nobody
// would ever learn of it, so it is named in a warning, in the host's form. The exit code stays as
// it would be.
class WarningProcesses : public core::Processes {
 public:
  WarningProcesses(core::Processes& host, const core::FileSystem& files, core::Notices& notices)
      : host_(host), files_(files), notices_(notices) {}
  bool StartAndWait(const char* program, const char* folder, int* exit_code,
                    std::string* why) override {
    const bool ok = host_.StartAndWait(program, folder, exit_code, why);
    if (!ok) {
      std::string message =
          core::FormatMessage(core::messages::kCannotStart, files_.HostPath(program));
      if (!why->empty()) message += ": " + *why;
      notices_.Warn(message);
    }
    return ok;
  }

 private:
  core::Processes& host_;
  const core::FileSystem& files_;
  core::Notices& notices_;
};

}  // namespace

int RunSilent(core::Package& package, core::FileSystem& files, core::Desktop& desktop,
              core::Processes& processes, core::Tone& tone, const SilentOptions& options,
              const std::function<void(const std::string& utf8)>& say) {
  SilentWindow window;
  SilentNotices notices(say);
  WarningProcesses warning_processes(processes, files, notices);
  core::TFormMain form(
      core::Ports{window, package, files, desktop, warning_processes, tone, &notices});
  try {
    form.FormCreate();
    // The no-script and damaged-package screens disable Next: nothing can be installed.
    if (!window.next_usable() && window.next_visible()) {
      say(core::ToUtf8(window.mess()));
      return 1;
    }
    while (window.next_usable()) {
      const core::InstallState& state = form.State();
      if (state.RuleBlock.empty()) {
        say("the script's first block line (line " + std::to_string(state.RuleLine - 1) +
            ") is neither <cf> nor <start>; nothing to install");
        return 1;
      }
      if (state.RuleBlock == "<cf>" && options.dir) window.SetEditDST(*options.dir);
      const std::int32_t line_before = state.RuleLine;
      form.NextClick();
      // The step reader consumes a line per call until the end, which hides Next; a press that
      // consumed nothing would repeat for ever.
      if (window.next_usable() && form.State().RuleLine == line_before) {
        say("the script does not advance at line " + std::to_string(line_before));
        return 1;
      }
    }
    form.FormDestroy();
    return 0;
  } catch (const core::InstallError& e) {
    say(core::ToUtf8(e.what()));
  } catch (const std::exception& e) {
    say(e.what());
  }
  return 1;
}

int RunSilentLogged(core::Package& package, core::FileSystem& files, core::Desktop& desktop,
                    core::Processes& processes, core::Tone& tone, const SilentRun& run,
                    const std::function<void(const std::string& utf8)>& print) {
  std::unique_ptr<InstallLog> log_file;
  if (run.log_path) {
    std::string why;
    log_file = InstallLog::Open(*run.log_path, &why);
    if (!log_file) {
      print("install: cannot open the log " + *run.log_path + ": " + why + "\n");
      return 2;
    }
  }
  SilentLog log(log_file.get(), files, desktop, processes);
  log.Started(run.command_line, run.folder);
  const auto say = [&log, &print](const std::string& line) {
    print("install: " + line + "\n");
    log.Said(line);
  };
  const int code =
      RunSilent(package, log.files(), log.desktop(), log.processes(), tone, run.options, say);
  if (!run.package_problem.empty()) say(run.package_problem);
  log.Finished(code);
  if (log_file && !log_file->failure().empty()) {
    print("install: warning: cannot write the log " + *run.log_path + ": " + log_file->failure() +
          "\n");
  }
  return code;
}

}  // namespace app
