// Program start and end in the FLTK window: open the display, build the window hidden, run
// FormCreate, show the window centred, run the event loop, FormDestroy. The default error
// handler shows an error that leaves a handler in a message box and lets the loop go on.
#include "ui/run_wizard.h"

#include <FL/Fl.H>
#include <FL/fl_ask.H>
#include <FL/x.H>

#include <cstdio>

#include "core/form_main.h"
#include "ui/error_policy.h"
#include "ui/fltk/fonts.h"
#include "ui/fltk/message_box.h"
#include "ui/fltk/wizard_window.h"

namespace ui {
namespace {

// Input that arrived while a step ran is not the user's answer to what follows it: the clicks and
// keys that X queued meanwhile are dropped, before any box of that step opens (its modal loop
// would take a queued Enter or Space as OK before anyone saw it) and after the step, instead of
// acting on the next screen.
void DiscardQueuedInput() {
  XSync(fl_display, False);
  XEvent event;
  while (XCheckMaskEvent(fl_display,
                         ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask,
                         &event)) {
  }
}

// Runs one handler; an error that leaves it goes to stderr and into the message box, and the
// caller goes on.
template <typename Handler>
void Guarded(const std::string& app_title, Handler&& handler) {
  ui::Guarded(app_title, handler, [&](const ErrorReport& report) {
    std::fputs(report.log_line.c_str(), stderr);
    DiscardQueuedInput();
    fltk::ShowErrorBox(app_title, report.box_text);
  });
}

// A failure the installation goes on after: the same box and stderr line as an error, and the
// handler carries on once the user has pressed OK.
class BoxNotices : public core::Notices {
 public:
  explicit BoxNotices(const std::string& app_title) : app_title_(app_title) {}
  void Warn(const std::string& cp1251_message) override {
    const std::string text = ErrorBoxText(cp1251_message);
    std::fputs((core::ToUtf8(app_title_) + ": " + core::ToUtf8(text) + "\n").c_str(), stderr);
    DiscardQueuedInput();
    fltk::ShowErrorBox(app_title_, text);
  }

 private:
  const std::string& app_title_;
};

// The tone through the display: a window started from a desktop has no terminal whose bell
// anyone would hear. X has no pitch or length for its bell; they are ignored.
class DisplayTone : public core::Tone {
 public:
  void Beep(unsigned, unsigned) override { fl_beep(FL_BEEP_DEFAULT); }
};

}  // namespace

int RunWizard(core::Package& package, core::FileSystem& files, core::Desktop& desktop,
              core::Processes& processes, core::Tone& /*terminal bell: unheard from a desktop*/,
              const std::string& app_title) {
  // FLTK ends the program when it cannot open the display itself; ask X first.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return -1;
  fl_open_display(display);
  Fl::scheme("none");
  Fl::visible_focus(1);
  fltk::InitFonts();

  {
    fltk::WizardWindow window;
    BoxNotices notices(app_title);
    DisplayTone display_tone;
    core::TFormMain form(
        core::Ports{window, package, files, desktop, processes, display_tone, &notices});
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
