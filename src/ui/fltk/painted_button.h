// A push button that wears the painted face: the toolkit draws the button in its usual way, and
// on four occasions the face is painted over that drawing (focus gained, painted, left button
// down with the pressed look, left button up after the click handler has run).
#pragma once

#include <FL/Fl_Button.H>

#include <functional>

namespace ui::fltk {

class PaintedButton : public Fl_Button {
 public:
  // Paints the face of this button: pressed 0 or 1. Set by SetNN, cleared by FreeNN.
  using Painter = std::function<void(PaintedButton&, int pressed)>;

  PaintedButton(int x, int y, int w, int h) : Fl_Button(x, y, w, h) {}

  void painter(Painter p) { painter_ = std::move(p); }
  bool painted() const { return static_cast<bool>(painter_); }

  // The toolkit's handling first (a click runs the callback inside it), then, on the four
  // occasions, the face. Enter on the focused button clicks it, as the space bar does.
  int handle(int event) override;

  // Redraws the button (toolkit drawing and face) on its window before returning.
  void RepaintNow();

 protected:
  // The paint occasion: the toolkit's drawing, then the released face.
  void draw() override;

 private:
  // Paints the face straight onto the button's window, outside a draw() call.
  void PaintOnWindow(int pressed);

  Painter painter_;
};

}  // namespace ui::fltk
