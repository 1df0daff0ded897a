// GDI drawing of the label, the gauge and the bevels. Each routine leaves the context's
// selections, clipping and modes as it found them.
#include "ui/win32/widgets.h"

#include <string>

#include "ui/gauge_math.h"
#include "ui/win32/fonts.h"

namespace ui::win32 {
namespace {

namespace hw = host::win32;

void Fill(HDC dc, const RECT& r, layout::Rgb colour) {
  const hw::ScopedGdiObject brush(::CreateSolidBrush(Ref(colour)));
  ::FillRect(dc, &r, static_cast<HBRUSH>(brush.get()));
}

// Keeps the context's state (clip region, text colour, modes) for the owner's lifetime.
class SavedState {
 public:
  explicit SavedState(HDC dc) : dc_(dc), saved_(::SaveDC(dc)) {}
  ~SavedState() {
    if (saved_ != 0) ::RestoreDC(dc_, saved_);
  }
  SavedState(const SavedState&) = delete;
  SavedState& operator=(const SavedState&) = delete;

 private:
  HDC dc_;
  int saved_;
};

RECT Win(const layout::Rect& r) {
  return RECT{r.x, r.y, r.x + r.w, r.y + r.h};
}

}  // namespace

void DrawRaisedFrame(HDC dc, const layout::Rect& r) {
  if (r.w <= 0 || r.h <= 0) return;
  Fill(dc, RECT{r.x, r.y, r.x + r.w, r.y + 1}, layout::kHighlight);
  Fill(dc, RECT{r.x, r.y, r.x + 1, r.y + r.h}, layout::kHighlight);
  Fill(dc, RECT{r.x, r.y + r.h - 1, r.x + r.w, r.y + r.h}, layout::kShadow);
  Fill(dc, RECT{r.x + r.w - 1, r.y, r.x + r.w, r.y + r.h}, layout::kShadow);
}

void DrawMess(HDC dc, const layout::Rect& r, const std::wstring& text, HFONT font) {
  const SavedState saved(dc);
  const RECT box = Win(r);
  Fill(dc, box, layout::kWindowColour);
  ::IntersectClipRect(dc, box.left, box.top, box.right, box.bottom);
  ::SelectObject(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, Ref(layout::kMessText));
  const UINT format = DT_LEFT | DT_EXPANDTABS | DT_NOCLIP;
  // The block's height first; then the block placed so that it is centred, its lines cut by the
  // clip where it is higher than the label.
  RECT measure{0, 0, r.w, 0};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measure, format | DT_CALCRECT);
  const int height = measure.bottom - measure.top;
  RECT place{box.left, box.top + (r.h - height) / 2, box.right, 0};
  place.bottom = place.top + height;
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &place, format);
}

void DrawGauge(HDC dc, const layout::Rect& r, int progress, int max, HFONT font) {
  const SavedState saved(dc);
  const hw::ScopedGdiObject border(::CreateSolidBrush(Ref(layout::kGaugeBorder)));
  const RECT outer = Win(r);
  ::FrameRect(dc, &outer, static_cast<HBRUSH>(border.get()));
  const RECT inner{outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1};
  const int width = inner.right - inner.left;
  if (width <= 0 || inner.bottom <= inner.top) return;
  const int bar = GaugeBarWidth(width, progress, 0, max);
  const RECT bar_rect{inner.left, inner.top, inner.left + bar, inner.bottom};
  const RECT back_rect{inner.left + bar, inner.top, inner.right, inner.bottom};
  if (bar > 0) Fill(dc, bar_rect, layout::kGaugeBar);
  if (bar < width) Fill(dc, back_rect, layout::kGaugeBack);

  // "%d%%" by hand: a printf would bring the C library's whole formatter into the stub.
  std::wstring percent = L"%";
  int value = GaugePercent(progress, 0, max);  // 0..100
  do {
    percent.insert(percent.begin(), static_cast<wchar_t>(L'0' + value % 10));
    value /= 10;
  } while (value > 0);
  const wchar_t* text = percent.c_str();
  ::SelectObject(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  // The text twice, each time clipped to one part and in the inverse of that part's colour.
  const struct {
    RECT part;
    layout::Rgb under;
    bool present;
  } parts[] = {{bar_rect, layout::kGaugeBar, bar > 0}, {back_rect, layout::kGaugeBack, bar < width}};
  for (const auto& p : parts) {
    if (!p.present) continue;
    const SavedState clip(dc);
    ::IntersectClipRect(dc, p.part.left, p.part.top, p.part.right, p.part.bottom);
    ::SetTextColor(dc, Ref(layout::Inverse(p.under)));
    RECT all = inner;
    ::DrawTextW(dc, text, -1, &all, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
}

void DrawLabel(HDC dc, const layout::Rect& r, const std::wstring& text, HFONT font) {
  const SavedState saved(dc);
  ::SelectObject(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
  // The label is sized to its text: where the system's face runs wider than the layout's
  // rectangle, the text is not cut.
  RECT box = Win(r);
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box,
              DT_LEFT | DT_EXPANDTABS | DT_NOCLIP);
}

}  // namespace ui::win32
