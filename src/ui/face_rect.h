// The arithmetic of a button's painted face: the font's point size on a given screen and the
// rectangle the caption is drawn into, released or pressed. Pure, shared by every toolkit.
#pragma once

#include <cmath>

namespace ui {

// Pixel margin, on every side, inside which the face is painted over the toolkit's button.
inline constexpr int kFaceMargin = 3;

struct TextRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  friend bool operator==(const TextRect&, const TextRect&) = default;
};

// The size in points of a font whose characters are pixel_height pixels high on a screen of
// dots_per_inch: pixel_height * 72 / dots_per_inch, rounded to the nearest integer with halves
// away from zero (11 px at 96 dpi: 8; at 120 dpi: 7). A dots_per_inch of 0 or less is taken
// as 96, the common screen, rather than dividing by it.
inline int PointSize(int pixel_height, double dots_per_inch) {
  if (!(dots_per_inch > 0)) dots_per_inch = 96;
  return static_cast<int>(std::lround(pixel_height * 72.0 / dots_per_inch));
}

// The caption's rectangle on a button of width w and height h whose caption cell is s pixels
// high, with pressed 0 (released) or 1 (held down): left 3 + 3p, top (h - 6 - s) / 2 + p with
// the halving truncating toward zero, right w - 6 - p, bottom h - 6 - p. Button-relative pixels;
// right and bottom are exclusive. A rectangle may come out empty or inverted on tiny buttons;
// drawing into it then shows nothing.
constexpr TextRect FaceTextRect(int w, int h, int s, int pressed) {
  return TextRect{3 + 3 * pressed, (h - 6 - s) / 2 + pressed, w - 6 - pressed, h - 6 - pressed};
}

}  // namespace ui
