// The wizard window's layout, written once for every toolkit: the client size, the colours, the
// fonts and the thirteen controls with parent, rectangle, font, caption, visibility at creation
// and tab order. All sizes are pixels and are never scaled to the screen's pixels per inch.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/captions.h"

namespace ui::layout {

inline constexpr int kClientWidth = 501, kClientHeight = 302;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  // Windows' colour encoding: low byte red, then green, then blue.
  constexpr std::uint32_t ColorRef() const { return r | (g << 8) | (std::uint32_t{b} << 16); }
  friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr Rgb kWindowColour{0xC0, 0xD0, 0xC0};  // 12636352 in Windows' encoding
inline constexpr Rgb kPanelColour{0x90, 0xC0, 0x90};   // 9486480: PanelDST, PanelSTA
inline constexpr Rgb kFaceColour = kPanelColour;       // the painted buttons' face
inline constexpr Rgb kMessText{0x00, 0x00, 0x00};
inline constexpr Rgb kGaugeBorder{0x00, 0x00, 0x00};
inline constexpr Rgb kGaugeBar{0x00, 0x00, 0x80};
inline constexpr Rgb kGaugeBack{0xFF, 0xFF, 0xFF};
// The percentage is drawn inverted: over the bar in the bar's inverse, over the back in its.
inline constexpr Rgb Inverse(Rgb c) { return {static_cast<std::uint8_t>(255 - c.r),
                                               static_cast<std::uint8_t>(255 - c.g),
                                               static_cast<std::uint8_t>(255 - c.b)}; }
// The raised one-pixel bevels of the panels and of Bevel1: the classic 3D highlight (top, left)
// and shadow (bottom, right), fixed so that both windows show the same pixels whatever the
// desktop's colour scheme.
inline constexpr Rgb kHighlight{0xFF, 0xFF, 0xFF};
inline constexpr Rgb kShadow{0x80, 0x80, 0x80};

// Windows' charset numbers, which the layout names.
inline constexpr int kDefaultCharset = 1, kRussianCharset = 204;

struct FontRequest {
  std::string_view face;
  int pixels;  // character height (the cell without its internal leading)
  bool bold;
  int charset;
};

enum class Font { kWindow, kNext, kMess };
inline constexpr FontRequest kFonts[] = {
    {"MS Sans Serif", 11, false, kRussianCharset},  // kWindow: every control without its own
    {"MS Sans Serif", 11, true, kRussianCharset},   // kNext
    // kMess, drawn in kMessText. Every text it shows is Cyrillic: asked for with the default
    // charset, a system whose code page is not 1251 gives the Western face, which draws them as
    // boxes; where 1251 is the code page, the Russian charset is the default one anyway.
    {"MS Sans Serif", 11, true, kRussianCharset},
};
constexpr const FontRequest& Request(Font f) { return kFonts[static_cast<int>(f)]; }

// The controls, in the order the window creates them; kForm is the window's own client area.
enum class Id {
  kMess,
  kGaugeST,
  kPanelDST,
  kLabel1,
  kBevel1,
  kEditDST,
  kCheckSC,
  kPanelSTA,
  kCheckSTA,
  kNext,
  kCancel,
  kPanel1,
  kImage1,
  kForm,
};
inline constexpr int kControlCount = 13;

// Graphic kinds (label, gauge, bevel, picture) are drawn on their parent's surface and have no
// window of their own; the others are windows (children of the form or of a panel).
enum class Kind { kLabel, kGauge, kPanel, kBevel, kEdit, kCheck, kButton, kPicture };
constexpr bool Windowed(Kind k) {
  return k == Kind::kPanel || k == Kind::kEdit || k == Kind::kCheck || k == Kind::kButton;
}

// What a control's background shows.
enum class Fill {
  kParent,         // its parent's colour (labels, check boxes)
  kWindow,         // kWindowColour
  kPanel,          // kPanelColour
  kButtonFace,     // the system's button face
  kSystemWindow,   // the system's window background (the edit box)
  kOwnDrawing,     // the control draws all of itself (gauge, bevel, picture, buttons)
};

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

struct Control {
  Id id;
  std::string_view name;
  Kind kind;
  Id parent;
  Rect rect;  // in the parent's client area
  Font font;
  std::string_view caption;  // CP1251; empty for none
  Fill fill;
  bool visible;  // at creation
  int tab;       // place in its parent's tab order; -1: takes no focus
};

inline constexpr Control kControls[kControlCount] = {
    {Id::kMess, "Mess", Kind::kLabel, Id::kForm, {120, 0, 369, 137}, Font::kMess, {},
     Fill::kWindow, true, -1},
    {Id::kGaugeST, "GaugeST", Kind::kGauge, Id::kForm, {120, 150, 369, 18}, Font::kWindow, {},
     Fill::kOwnDrawing, false, -1},
    {Id::kPanelDST, "PanelDST", Kind::kPanel, Id::kForm, {120, 174, 369, 79}, Font::kWindow, {},
     Fill::kPanel, false, 2},
    {Id::kLabel1, "Label1", Kind::kLabel, Id::kPanelDST, {12, 17, 101, 13}, Font::kWindow,
     captions::kLabel1.view(), Fill::kParent, true, -1},
    {Id::kBevel1, "Bevel1", Kind::kBevel, Id::kPanelDST, {8, 46, 353, 3}, Font::kWindow, {},
     Fill::kOwnDrawing, true, -1},
    {Id::kEditDST, "EditDST", Kind::kEdit, Id::kPanelDST, {120, 14, 241, 21}, Font::kWindow, {},
     Fill::kSystemWindow, true, 0},
    {Id::kCheckSC, "CheckSC", Kind::kCheck, Id::kPanelDST, {8, 54, 209, 17}, Font::kWindow,
     captions::kCheckSC.view(), Fill::kParent, true, 1},
    {Id::kPanelSTA, "PanelSTA", Kind::kPanel, Id::kForm, {120, 174, 369, 79}, Font::kWindow, {},
     Fill::kPanel, false, 3},
    {Id::kCheckSTA, "CheckSTA", Kind::kCheck, Id::kPanelSTA, {16, 32, 337, 17}, Font::kWindow,
     captions::kCheckSTA.view(), Fill::kParent, true, 0},
    {Id::kNext, "Next", Kind::kButton, Id::kForm, {302, 265, 91, 27}, Font::kNext,
     captions::kNext.view(), Fill::kOwnDrawing, true, 0},
    {Id::kCancel, "Cancel", Kind::kButton, Id::kForm, {398, 265, 91, 27}, Font::kWindow,
     captions::kCancel.view(), Fill::kOwnDrawing, true, 1},
    {Id::kPanel1, "Panel1", Kind::kPanel, Id::kForm, {0, 0, 102, 302}, Font::kWindow, {},
     Fill::kButtonFace, true, 4},
    {Id::kImage1, "Image1", Kind::kPicture, Id::kPanel1, {1, 1, 100, 300}, Font::kWindow, {},
     Fill::kOwnDrawing, true, -1},
};

// The control with this id (not kForm).
constexpr const Control& Get(Id id) {
  return kControls[static_cast<int>(id)];
}

// A control's rectangle in the form's client area (its parents' offsets added).
constexpr Rect FormRect(Id id) {
  Rect r = Get(id).rect;
  for (Id p = Get(id).parent; p != Id::kForm; p = Get(p).parent) {
    r.x += Get(p).rect.x;
    r.y += Get(p).rect.y;
  }
  return r;
}

// The background colour of a fixed fill (kParent resolved through the parents); the system
// fills and kOwnDrawing have none here and give kWindowColour only as a placeholder.
constexpr Rgb FillColour(Id id) {
  Fill f = Get(id).fill;
  for (Id c = id; f == Fill::kParent;) {
    c = Get(c).parent;
    f = c == Id::kForm ? Fill::kWindow : Get(c).fill;
  }
  return f == Fill::kPanel ? kPanelColour : kWindowColour;
}

// The order in which Tab visits the controls that take the focus: the form's children by their
// tab order, each panel's children in its place. Tab and Shift+Tab walk it round, skipping
// controls that are hidden, on a hidden panel, or disabled.
constexpr std::array<Id, 5> TabSequence() {
  std::array<Id, 5> out{};
  std::size_t n = 0;
  auto children_in_order = [](Id parent, auto&& visit) {
    for (int t = 0; t < kControlCount; ++t)
      for (const Control& c : kControls)
        if (c.parent == parent && c.tab == t) visit(c);
  };
  children_in_order(Id::kForm, [&](const Control& c) {
    if (c.kind == Kind::kPanel)
      children_in_order(c.id, [&](const Control& inner) { out[n++] = inner.id; });
    else
      out[n++] = c.id;
  });
  return out;
}

}  // namespace ui::layout
