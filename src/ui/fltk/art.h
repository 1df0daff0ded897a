// The pictures carried in the program: the side picture and the two images of the icon,
// decoded once from the embedded BMP and ICO files (made by tools/make_assets).
#pragma once

#include <FL/Fl_RGB_Image.H>

namespace ui::fltk {

// The 100 x 300 side picture; nullptr if the embedded file cannot be decoded (then the strip
// shows its panel colour only). Lives until the program ends.
Fl_RGB_Image* SidePicture();

// The icon's images, 16 x 16 and 32 x 32 with transparency; count is set to how many decoded.
// Live until the program ends.
const Fl_RGB_Image* const* AppIcons(int* count);

}  // namespace ui::fltk
