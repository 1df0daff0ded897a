// Program start and end in the FLTK window: open the display, build the window hidden, run
// FormCreate, show the window centred, run the event loop, FormDestroy. The default error
// handler shows an error that leaves a handler in a message box and lets the loop go on.
#include "ui/run_wizard.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <cstdio>

#include "core/form_main.h"
#include "ui/error_policy.h"
#include "ui/fltk/fonts.h"
#include "ui/fltk/message_box.h"
#include "ui/fltk/wizard_window.h"

namespace ui {
namespace {

// Runs one handler; an error that leaves it goes to stderr and into the message box, and the
// caller goes on.
template <typename Handler>
void Guarded(const std::string& app_title, Handler&& handler) {
  ui::Guarded(app_title, handler, [&](const ErrorReport& report) {
    std::fputs(report.log_line.c_str(), stderr);
    fltk::ShowErrorBox(app_title, report.box_text);
  });
}

// Input that arrived while a step ran is not the user's answer to the screen that follows it: the
// clicks and keys that X queued meanwhile are dropped instead of acting on the next screen.
void DiscardQueuedInput() {
  XSync(fl_display, False);
  XEvent event;
  while (XCheckMaskEvent(fl_display,
                         ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask,
                         &event)) {
  }
}

}  // namespace

int RunWizard(core::Package& package, core::FileSystem& files, core::Desktop& desktop,
              core::Processes& processes, core::Tone& tone, const std::string& app_title) {
  // FLTK ends the program when it cannot open the display itself; ask X first.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return -1;
  fl_open_display(display);
  Fl::scheme("none");
  Fl::visible_focus(1);
  fltk::InitFonts();

  {
    fltk::WizardWindow window;
    core::TFormMain form(core::Ports{window, package, files, desktop, processes, tone});
    window.OnNext([&] {
      Guarded(app_title, [&] { form.NextClick(); });
      DiscardQueuedInput();
    });
    window.OnCancel([&] { Guarded(app_title, [&] { form.CancelClick(); }); });

    Guarded(app_title, [&] { form.FormCreate(); });
    window.ShowCentred();
    while (window.Shown()) Fl::wait();
    Guarded(app_title, [&] { form.FormDestroy(); });
  }
  Fl::flush();
  return 0;
}

}  // namespace ui
