// The window's fonts: an 11-pixel sans-serif face that shows every character of code page 1251,
// regular and bold, and the matching of a face painter's cell height to a font size.
#pragma once

#include <FL/Enumerations.H>

#include "ui/layout.h"

namespace ui::fltk {

// Font indexes, valid after InitFonts: the window's regular face and its bold weight.
inline constexpr Fl_Font kRegular = FL_FREE_FONT;
inline constexpr Fl_Font kBold = FL_FREE_FONT + 1;

// The layout's character height in pixels.
inline constexpr int kFontPixels = layout::Request(layout::Font::kWindow).pixels;

// Chooses the face (Liberation Sans, whose metrics match the layout's text widths, else DejaVu
// Sans Condensed, else the system's sans-serif face) and binds kRegular and kBold to it. Needs
// an open display. Never fails: fontconfig falls back to some face for any name.
void InitFonts();

// The regular weight of a face bound by InitFonts (kBold gives kRegular).
Fl_Font RegularOf(Fl_Font font);

// The largest font size of face whose line cell (ascent + descent) is at most cell pixels; at
// least 1. Needs an open display.
int SizeForCell(Fl_Font face, int cell);

}  // namespace ui::fltk
