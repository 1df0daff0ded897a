// The window's plain controls drawn our way: the message label, the progress gauge, the green
// panels with their raised bevel, the dividing bevel, the edit box and the side picture.
#pragma once

#include <FL/Enumerations.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Widget.H>

#include <string>

#include "ui/layout.h"

namespace ui::fltk {

// A layout colour as FLTK's colour.
inline Fl_Color Colour(layout::Rgb c) {
  return fl_rgb_color(c.r, c.g, c.b);
}

// The message label: left-aligned lines (LF separated, UTF-8), not wrapped, the block centred
// vertically, cut at the right edge and at top and bottom; "&" underlines the next character
// and "&&" shows one. Paints its background (not transparent).
class MessLabel : public Fl_Widget {
 public:
  MessLabel(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
  void text(std::string utf8_lines) { text_ = std::move(utf8_lines), redraw(); }
  const std::string& text() const { return text_; }

 protected:
  void draw() override;

 private:
  std::string text_;
};

// The progress gauge: navy bar on white inside a one-pixel border, the percentage centred,
// drawn in the inverse of whatever it lies on. Progress is held within [minimum, maximum].
class Gauge : public Fl_Widget {
 public:
  Gauge(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}
  void maximum(int max);
  void progress(int progress);
  int maximum() const { return max_; }
  int progress() const { return progress_; }

 protected:
  void draw() override;

 private:
  int min_ = 0, max_ = 100, progress_ = 13;
};

// A panel: a group filled with its colour inside a raised one-pixel bevel.
class BevelPanel : public Fl_Group {
 public:
  BevelPanel(int x, int y, int w, int h) : Fl_Group(x, y, w, h) { box(FL_FLAT_BOX); }

 protected:
  void draw() override;
};

// A raised box outline (three pixels high: seen as a raised dividing line). Draws no inside.
class BevelLine : public Fl_Widget {
 public:
  BevelLine(int x, int y, int w, int h) : Fl_Widget(x, y, w, h) {}

 protected:
  void draw() override;
};

// A check box on a panel: its background stays the panel's colour when it is disabled (only the
// box and the caption are greyed), and it repaints that background itself on every change.
class PanelCheck : public Fl_Check_Button {
 public:
  PanelCheck(int x, int y, int w, int h) : Fl_Check_Button(x, y, w, h) { box(FL_NO_BOX); }

 protected:
  void draw() override;
};

// A single-line edit box that selects all its text when the focus comes to it by keyboard.
class SelectAllInput : public Fl_Input {
 public:
  SelectAllInput(int x, int y, int w, int h) : Fl_Input(x, y, w, h) {}
  int handle(int event) override;
};

// Draws a one-pixel raised frame (highlight top-left, shadow bottom-right) on rectangle x, y,
// w, h, as the classic Windows bevel does.
void DrawRaisedFrame(int x, int y, int w, int h);

// CP1251 caption text to what FLTK draws: UTF-8 with LF line breaks (CR LF and a lone CR break
// lines too; FLTK would show a CR as "^M").
std::string LabelText(const std::string& cp1251);

}  // namespace ui::fltk
