// Drawing of the plain controls. Coordinates are window pixels; FLTK gives each widget its
// rectangle in its window.
#include "ui/fltk/widgets.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <cstdio>

#include "core/cp1251.h"
#include "ui/fltk/fonts.h"
#include "ui/gauge_math.h"

namespace ui::fltk {
void DrawRaisedFrame(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  fl_color(Colour(layout::kHighlight));
  fl_xyline(x, y, x + w - 1);
  fl_yxline(x, y, y + h - 1);
  fl_color(Colour(layout::kShadow));
  fl_xyline(x, y + h - 1, x + w - 1);
  fl_yxline(x + w - 1, y, y + h - 1);
}

void MessLabel::draw() {
  fl_push_clip(x(), y(), w(), h());
  fl_color(color());
  fl_rectf(x(), y(), w(), h());
  fl_font(labelfont(), labelsize());
  fl_color(labelcolor());
  // With neither top nor bottom alignment FLTK centres the block of lines vertically; the clip
  // cuts what does not fit at both ends and on the right.
  const char saved = fl_draw_shortcut;
  fl_draw_shortcut = 1;
  fl_draw(text_.c_str(), x(), y(), w(), h(), FL_ALIGN_LEFT | FL_ALIGN_INSIDE, nullptr, 0);
  fl_draw_shortcut = saved;
  fl_pop_clip();
}

void Gauge::maximum(int max) {
  max_ = max < min_ ? min_ : max;
  progress_ = ClampProgress(progress_, min_, max_);
  redraw();
}

void Gauge::progress(int progress) {
  progress_ = ClampProgress(progress, min_, max_);
  redraw();
}

void Gauge::draw() {
  const int X = x(), Y = y(), W = w(), H = h();
  fl_color(Colour(layout::kGaugeBorder));
  fl_rect(X, Y, W, H);
  const int ix = X + 1, iy = Y + 1, iw = W - 2, ih = H - 2;
  if (iw <= 0 || ih <= 0) return;
  const int bar = GaugeBarWidth(iw, progress_, min_, max_);
  fl_color(Colour(layout::kGaugeBar));
  if (bar > 0) fl_rectf(ix, iy, bar, ih);
  fl_color(Colour(layout::kGaugeBack));
  if (bar < iw) fl_rectf(ix + bar, iy, iw - bar, ih);

  char text[16];
  std::snprintf(text, sizeof text, "%d%%", GaugePercent(progress_, min_, max_));
  fl_font(labelfont(), labelsize());
  // The text in the inverse of what lies beneath it.
  if (bar > 0) {
    fl_push_clip(ix, iy, bar, ih);
    fl_color(Colour(layout::Inverse(layout::kGaugeBar)));
    fl_draw(text, ix, iy, iw, ih, FL_ALIGN_CENTER, nullptr, 0);
    fl_pop_clip();
  }
  if (bar < iw) {
    fl_push_clip(ix + bar, iy, iw - bar, ih);
    fl_color(Colour(layout::Inverse(layout::kGaugeBack)));
    fl_draw(text, ix, iy, iw, ih, FL_ALIGN_CENTER, nullptr, 0);
    fl_pop_clip();
  }
}

void BevelPanel::draw() {
  if (damage() & ~FL_DAMAGE_CHILD) {
    fl_color(color());
    fl_rectf(x(), y(), w(), h());
    DrawRaisedFrame(x(), y(), w(), h());
  }
  draw_children();
}

void PanelCheck::draw() {
  fl_color(color());
  fl_rectf(x(), y(), w(), h());
  Fl_Check_Button::draw();
}

void BevelLine::draw() {
  DrawRaisedFrame(x(), y(), w(), h());
}

int SelectAllInput::handle(int event) {
  const int handled = Fl_Input::handle(event);
  // Focus by Tab or Shift+Tab: the whole text selected, the cursor at its end.
  if (event == FL_FOCUS && handled && Fl::event() == FL_KEYBOARD && Fl::event_key() == FL_Tab)
    position(size(), 0);
  return handled;
}

// CP1251 caption text to what FLTK draws: UTF-8 with LF line breaks (CR LF and a lone CR break
// lines too; FLTK would show a CR as "^M").
std::string LabelText(const std::string& cp1251) {
  std::string utf8 = core::ToUtf8(cp1251), out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == '\r') {
      out += '\n';
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;
    } else {
      out += utf8[i];
    }
  }
  return out;
}

}  // namespace ui::fltk
