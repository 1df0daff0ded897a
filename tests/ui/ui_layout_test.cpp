// The one layout both windows are built from: the controls' places in the form, the tab order,
// the colours in Windows' encoding, the captions' bytes, and the error handler's report.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/cp1251.h"
#include "core/error.h"
#include "ui/captions.h"
#include "ui/error_policy.h"
#include "ui/layout.h"

namespace ui::layout {
namespace {

// Holds the shared layout to values written out by hand: places, tab order, colours and fonts.
// Each test walks a small table and names the failing row in its message. Rules that concern the
// whole control table, such as lying inside the parent, are checked over every row instead. The
// last two groups compare the caption bytes converted at compile time with the core's run-time
// conversion, and run handlers that throw through the guard to see the report it makes.
TEST(Layout, ControlsSitInTheFormWhereTheLayoutPutsThem) {
  struct Case {
    Id id;
    Rect form;  // in the form's client area
  };
  // The two panels, kPanelDST and kPanelSTA, share one rectangle, so showing both would put one
  // over the other. The right edges line up: kCancel ends at 398 + 91 = 489, as kMess does at 120
  // + 369. kImage1 leaves a one-pixel border in kPanel1: 1 + 100 + 1 = 102.
  const Case cases[] = {
      {Id::kMess, {120, 0, 369, 137}},     {Id::kGaugeST, {120, 150, 369, 18}},
      {Id::kPanelDST, {120, 174, 369, 79}}, {Id::kLabel1, {132, 191, 101, 13}},
      {Id::kBevel1, {128, 220, 353, 3}},    {Id::kEditDST, {240, 188, 241, 21}},
      {Id::kCheckSC, {128, 228, 209, 17}},  {Id::kPanelSTA, {120, 174, 369, 79}},
      {Id::kCheckSTA, {136, 206, 337, 17}}, {Id::kNext, {302, 265, 91, 27}},
      {Id::kCancel, {398, 265, 91, 27}},    {Id::kPanel1, {0, 0, 102, 302}},
      {Id::kImage1, {1, 1, 100, 300}},
  };
  for (const auto& c : cases) EXPECT_EQ(FormRect(c.id), c.form) << Get(c.id).name;
}

TEST(Layout, EveryControlLiesInsideItsParent) {
  for (int i = 0; i < kControlCount; ++i) {
    const Control& c = kControls[i];
    // Lookup by id relies on the rows standing in the order of the enum, so a new control needs
    // its row at the matching place.
    EXPECT_EQ(static_cast<int>(c.id), i) << c.name << ": the table is indexed by id";
    // A control's rect counts from its parent's corner, not the form's, so the outer rectangle
    // starts at 0, 0 and only the parent's width and height matter.
    const Rect outer = c.parent == Id::kForm ? Rect{0, 0, kClientWidth, kClientHeight}
                                             : Rect{0, 0, Get(c.parent).rect.w, Get(c.parent).rect.h};
    EXPECT_GE(c.rect.x, outer.x) << c.name;
    EXPECT_GE(c.rect.y, outer.y) << c.name;
    // Touching the parent's far edge is allowed; one pixel more is not.
    EXPECT_LE(c.rect.x + c.rect.w, outer.w) << c.name;
    EXPECT_LE(c.rect.y + c.rect.h, outer.h) << c.name;
    if (c.parent != Id::kForm) {
      EXPECT_EQ(Get(c.parent).kind, Kind::kPanel) << c.name;
    }
    // A negative tab keeps a control out of this check, so static kinds can carry one.
    if (c.tab >= 0) {
      EXPECT_TRUE(Windowed(c.kind)) << c.name << ": only windows take the focus";
    }
  }
}

TEST(Layout, TabVisitsNextCancelEditCheckBoxes) {
  // Being constexpr, the order must be computable at compile time, or the test does not build.
  constexpr auto order = TabSequence();
  const Id want[] = {Id::kNext, Id::kCancel, Id::kEditDST, Id::kCheckSC, Id::kCheckSTA};
  // Stops here on a mismatch, since the loop below indexes want by the length of order.
  ASSERT_EQ(order.size(), std::size(want));
  for (std::size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(order[i], want[i]) << i << ": " << Get(order[i]).name;
}

TEST(Layout, ColoursInWindowsEncoding) {
  struct Case {
    const char* what;
    Rgb colour;
    std::uint32_t colorref;
  };
  // A COLORREF holds blue in the high byte and red in the low one, so 0x800000 is a dark blue.
  // Inverting it flips each byte: 0x80 gives 0x7F and 0x00 gives 0xFF, hence 0x7FFFFF. An inverse
  // of 0 means the gauge's back is white.
  const Case cases[] = {
      {"window", kWindowColour, 12636352},
      {"panels", kPanelColour, 9486480},
      {"face", kFaceColour, 9486480},
      {"gauge bar", kGaugeBar, 0x800000},
      {"percentage over the bar", Inverse(kGaugeBar), 0x7FFFFF},
      {"percentage over the back", Inverse(kGaugeBack), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.colour.ColorRef(), c.colorref) << c.what;
}

TEST(Layout, LabelsAndCheckBoxesShowTheirParentsColour) {
  struct Case {
    Id id;
    Rgb fill;
  };
  // kMess is expected in the window's colour, the other label and the check boxes in the panels'.
  const Case cases[] = {{Id::kMess, kWindowColour},
                        {Id::kLabel1, kPanelColour},
                        {Id::kCheckSC, kPanelColour},
                        {Id::kCheckSTA, kPanelColour},
                        {Id::kPanelDST, kPanelColour}};
  for (const auto& c : cases) EXPECT_EQ(FillColour(c.id), c.fill) << Get(c.id).name;
}

TEST(Layout, FontsAndCharsets) {
  EXPECT_TRUE(Request(Get(Id::kMess).font).bold);
  EXPECT_TRUE(Request(Get(Id::kNext).font).bold);
  EXPECT_FALSE(Request(Get(Id::kCancel).font).bold);
  for (const FontRequest& f : kFonts) {
    EXPECT_EQ(f.face, "MS Sans Serif");
    // At 96 dpi, 11 pixels are 11 * 72 / 96 = 8.25 points.
    EXPECT_EQ(f.pixels, 11);
  }
  // Mess too: its texts are Cyrillic on every system, whatever the ANSI code page.
  for (Id id : {Id::kMess, Id::kNext, Id::kCancel, Id::kLabel1, Id::kCheckSC})
    EXPECT_EQ(Request(Get(id).font).charset, kRussianCharset) << Get(id).name;
}

// The compile-time conversion against the core's one CP1251 table.
TEST(Captions, BytesAreTheCodePagesOwn) {
  struct Case {
    std::string_view bytes;
    const char* utf8;
  };
  // Ё and ё stand apart from the run А to я in CP1251, so they need a mapping of their own; the
  // ASCII letter, space and full stop must pass unchanged.
  static constexpr auto kMixed = core::Cp1251(u8"Ёё Aя.");
  const Case cases[] = {
      {captions::kWindow.view(), "установка программы"},
      {captions::kLabel1.view(), "установить в папку:"},
      {captions::kCheckSC.view(), "создать иконку на рабочем столе"},
      {captions::kCheckSTA.view(), "выполнить задание"},
      {captions::kNext.view(), "далее"},
      {captions::kCancel.view(), "отмена"},
      {kMixed.view(), "Ёё Aя."},
  };
  for (const auto& c : cases) EXPECT_EQ(c.bytes, core::FromUtf8(c.utf8)) << c.utf8;
  // The size leaves out the terminator, which must still follow the last byte for callers that
  // take a C string.
  EXPECT_EQ(captions::kNext.c_str()[captions::kNext.size], '\0');
  EXPECT_EQ(Get(Id::kCancel).caption, captions::kCancel.view());
}

}  // namespace
}  // namespace ui::layout

namespace ui {
namespace {

TEST(ErrorPolicy, ReportOfTheErrorInFlight) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table must capture nothing.
    void (*raise)();
    std::string box, log;
  };
  const std::string title = core::FromUtf8("Установка");
  // The box text stays in CP1251 without the title; the log line is UTF-8, led by the title and
  // closed by a line break. A thrown int has no message, so "?" stands for it and gets the full
  // stop as well.
  const Case cases[] = {
      {"install error, Cyrillic, full stop added",
       [] { throw core::InstallError(core::FromUtf8("нет папки")); }, core::FromUtf8("нет папки."),
       "Установка: нет папки.\n"},
      {"ends in a full stop already", [] { throw std::runtime_error("done."); }, "done.",
       "Установка: done.\n"},
      {"not a std::exception", [] { throw 42; }, "?.", "Установка: ?.\n"},
  };
  for (const auto& c : cases) {
    int shown = 0;
    Guarded(title, c.raise, [&](const ErrorReport& r) {
      ++shown;
      EXPECT_EQ(r.box_text, c.box) << c.what;
      EXPECT_EQ(r.log_line, c.log) << c.what;
    });
    // Without this count a report that never came would pass, as the checks inside the callback
    // would not run.
    EXPECT_EQ(shown, 1) << c.what;
  }
  int shown = 0;
  Guarded(title, [] {}, [&](const ErrorReport&) { ++shown; });
  EXPECT_EQ(shown, 0) << "a handler that returns shows nothing";
}

}  // namespace
}  // namespace ui
