// Program start and end in the Win32 window: build the window hidden, run FormCreate, show the
// window centred, run the message loop until it is closed, FormDestroy. The default error
// handler shows an error that leaves a handler in a message box and lets the loop go on.
#include "ui/run_wizard.h"

#include "core/form_main.h"
#include "host/win32/console.h"
#include "host/win32/windows.h"
#include "ui/error_policy.h"
#include "ui/win32/message_box.h"
#include "ui/win32/wizard_window.h"

namespace ui {

namespace {

// A failure the installation goes on after: the same box over the window and stderr line as an
// error, and the handler carries on once the user has pressed OK.
class BoxNotices : public core::Notices {
 public:
  BoxNotices(const win32::WizardWindow& window, const std::string& app_title)
      : window_(window), app_title_(app_title) {}
  void Warn(const std::string& cp1251_message) override {
    const std::string text = ErrorBoxText(cp1251_message);
    host::win32::WriteStderr(core::ToUtf8(app_title_) + ": " + core::ToUtf8(text) + "\n");
    win32::ShowErrorBox(window_.Form(), app_title_, text);
  }

 private:
  const win32::WizardWindow& window_;
  const std::string& app_title_;
};

}  // namespace

int RunWizard(core::Package& package, core::FileSystem& files, core::Desktop& desktop,
              core::Processes& processes, core::Tone& tone, const std::string& app_title) {
  win32::WizardWindow window(app_title);
  if (!window.Created()) return -1;
  // Runs one handler; an error that leaves it goes to stderr and into the message box over the
  // window, and the caller goes on.
  auto guarded = [&](auto&& handler) {
    Guarded(app_title, handler, [&](const ErrorReport& report) {
      host::win32::WriteStderr(report.log_line);
      win32::ShowErrorBox(window.Form(), app_title, report.box_text);
    });
  };
  BoxNotices notices(window, app_title);
  core::TFormMain form(core::Ports{window, package, files, desktop, processes, tone, &notices});
  window.OnNext([&] { guarded([&] { form.NextClick(); }); });
  window.OnCancel([&] { guarded([&] { form.CancelClick(); }); });

  guarded([&] { form.FormCreate(); });
  window.ShowCentred();
  // For the tests, which cannot see which faces the system gave the window.
  if (::GetEnvironmentVariableW(L"INSTALL_REPORT_FACES", nullptr, 0) > 0)
    host::win32::WriteStderr(window.FacesReport());
  MSG msg;
  while (window.Shown() && ::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (window.PreTranslate(msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  guarded([&] { form.FormDestroy(); });
  return 0;
}

}  // namespace ui
