// A small modal dialog of our own, sized to its text: FLTK's fl_alert has no error icon and
// takes its caption from a global.
#include "ui/fltk/message_box.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <memory>
#include <string_view>

#include "core/cp1251.h"
#include "ui/fltk/fonts.h"
#include "ui/fltk/widgets.h"
#include "ui/wrap_text.h"

namespace ui::fltk {
namespace {

constexpr int kMaxTextWidth = 700;  // pixels

// The error icon: a red disc with a white cross, 32 x 32.
class ErrorIcon : public Fl_Widget {
 public:
  ErrorIcon(int x, int y) : Fl_Widget(x, y, 32, 32) {}
  void draw() override {
    fl_color(fl_rgb_color(0xD0, 0x20, 0x20));
    fl_pie(x(), y(), 32, 32, 0, 360);
    fl_color(FL_WHITE);
    fl_line_style(FL_SOLID | FL_CAP_ROUND, 3);
    fl_line(x() + 10, y() + 10, x() + 21, y() + 21);
    fl_line(x() + 21, y() + 10, x() + 10, y() + 21);
    fl_line_style(0);
  }
};

// The OK button: Enter and Escape press it too.
class OkButton : public Fl_Button {
 public:
  OkButton(int x, int y, int w, int h) : Fl_Button(x, y, w, h, "OK") {}
  int handle(int event) override {
    if ((event == FL_KEYBOARD || event == FL_SHORTCUT) &&
        (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter ||
         Fl::event_key() == FL_Escape)) {
      do_callback();
      return 1;
    }
    return Fl_Button::handle(event);
  }
};

}  // namespace

void ShowErrorBox(const std::string& title, const std::string& text) {
  fl_font(kRegular, kFontPixels);
  // A long reason or path is broken into lines rather than cut off at the box's widest.
  const std::string lines = WrapText(LabelText(text), kMaxTextWidth, [](std::string_view piece) {
    return static_cast<int>(fl_width(piece.data(), static_cast<int>(piece.size())) + 0.5);
  });
  int tw = 0, th = 0;
  fl_measure(lines.c_str(), tw, th, 0);
  tw = std::max(tw, 60);
  th = std::max(th, 32);
  const int w = std::max(12 + 32 + 12 + tw + 20, 180), h = 16 + th + 16 + 24 + 12;

  auto box = std::make_unique<Fl_Double_Window>(w, h);
  box->copy_label(core::ToUtf8(title).c_str());
  box->xclass("install");
  new ErrorIcon(12, 16);
  auto* message = new Fl_Box(12 + 32 + 12, 16, tw, th);
  message->copy_label(lines.c_str());
  message->labelfont(kRegular);
  message->labelsize(kFontPixels);
  message->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  auto* ok = new OkButton((w - 75) / 2, h - 12 - 24, 75, 24);
  ok->labelfont(kRegular);
  ok->labelsize(kFontPixels);
  bool pressed = false;
  ok->callback([](Fl_Widget*, void* flag) { *static_cast<bool*>(flag) = true; }, &pressed);
  box->callback([](Fl_Widget*, void* flag) { *static_cast<bool*>(flag) = true; }, &pressed);
  box->end();
  box->set_modal();

  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_xywh(sx, sy, sw, sh, 0);
  box->position(sx + (sw - w) / 2, sy + (sh - h) / 2);
  box->show();
  ok->take_focus();
  while (!pressed && box->shown()) Fl::wait();
  box->hide();
}

}  // namespace ui::fltk
