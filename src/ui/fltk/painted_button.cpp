// The painted button's event and draw hooks. Each button lives alone in a child window of its
// own (single-buffered), so a face painted straight onto that window stays until the next paint,
// as a face painted into a button's own window does on Windows.
#include "ui/fltk/painted_button.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

namespace ui::fltk {

void PaintedButton::draw() {
  Fl_Button::draw();
  if (painter_) painter_(*this, 0);
}

void PaintedButton::PaintOnWindow(int pressed) {
  Fl_Window* win = window();
  if (!painter_ || !win || !win->shown() || !visible_r()) return;
  // First let the toolkit finish the drawing that the event asked for (its pressed or released
  // look), as Windows draws a button's state change before the message returns.
  Fl::flush();
  if (!win->shown() || !visible_r()) return;
  win->make_current();
  painter_(*this, pressed);
  XFlush(fl_display);
}

void PaintedButton::RepaintNow() {
  redraw();
  Fl::flush();
}

int PaintedButton::handle(int event) {
  int result = 0;
  if ((event == FL_KEYBOARD) && Fl::focus() == this &&
      (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) &&
      !(Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META))) {
    do_callback();
    return 1;
  }
  // The window may close inside the click handler; then nothing more is painted.
  Fl_Widget_Tracker alive(this);
  result = Fl_Button::handle(event);
  if (alive.deleted()) return result;
  switch (event) {
    case FL_FOCUS:
      if (result) PaintOnWindow(0);
      break;
    case FL_PUSH:
      if (Fl::event_button() == FL_LEFT_MOUSE && result) PaintOnWindow(1);
      break;
    case FL_RELEASE:
      if (Fl::event_button() == FL_LEFT_MOUSE) PaintOnWindow(0);
      break;
    default:
      break;
  }
  return result;
}

}  // namespace ui::fltk
