// Face selection through fontconfig, and cell-height matching through FLTK's own measurements.
#include "ui/fltk/fonts.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <fontconfig/fontconfig.h>

#include <cstring>
#include <string>

namespace ui::fltk {
namespace {

// True when fontconfig has a face of exactly this family (not a substitute).
bool HasFamily(const char* family) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  if (!pattern) return false;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  bool found = false;
  FcChar8* got = nullptr;
  if (match && FcPatternGetString(match, FC_FAMILY, 0, &got) == FcResultMatch)
    found = std::strcmp(reinterpret_cast<const char*>(got), family) == 0;
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return found;
}

}  // namespace

void InitFonts() {
  static std::string regular, bold;  // FLTK keeps the name pointers
  const char* family = "sans";
  for (const char* candidate : {"Liberation Sans", "DejaVu Sans Condensed", "DejaVu Sans"}) {
    if (HasFamily(candidate)) {
      family = candidate;
      break;
    }
  }
  // FLTK's Xft names carry the style in their first character: ' ' regular, 'B' bold.
  regular = std::string(" ") + family;
  bold = std::string("B") + family;
  Fl::set_font(kRegular, regular.c_str());
  Fl::set_font(kBold, bold.c_str());
}

Fl_Font RegularOf(Fl_Font font) {
  return font == kBold ? kRegular : font;
}

int SizeForCell(Fl_Font face, int cell) {
  int size = cell > 1 ? cell : 1;
  for (; size > 1; --size) {
    fl_font(face, size);
    if (fl_height() <= cell) break;
  }
  return size;
}

}  // namespace ui::fltk
