// The wizard window's layout and the abstract window's operations on it. Positions and sizes are
// the layout's, in pixels, never scaled; children are created in tab order (Next, Cancel,
// EditDST, CheckSC, CheckSTA), which FLTK follows for Tab and Shift+Tab.
#include "ui/fltk/wizard_window.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "core/cp1251.h"
#include "ui/face_rect.h"
#include "ui/fltk/art.h"
#include "ui/fltk/fonts.h"

namespace ui::fltk {
namespace {

constexpr int kWidth = 501, kHeight = 302;
const Fl_Color kWindowColor = fl_rgb_color(0xC0, 0xD0, 0xC0);
const Fl_Color kPanelColor = fl_rgb_color(0x90, 0xC0, 0x90);

// "установка программы"
const char kCaption[] = "\xF3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE0 \xEF\xF0\xEE\xE3\xF0\xE0\xEC\xEC\xFB";
// "установить в папку:"
const char kLabel1[] = "\xF3\xF1\xF2\xE0\xED\xEE\xE2\xE8\xF2\xFC \xE2 \xEF\xE0\xEF\xEA\xF3:";
// "создать иконку на рабочем столе"
const char kCheckSC[] =
    "\xF1\xEE\xE7\xE4\xE0\xF2\xFC \xE8\xEA\xEE\xED\xEA\xF3 \xED\xE0 \xF0\xE0\xE1\xEE\xF7\xE5\xEC "
    "\xF1\xF2\xEE\xEB\xE5";
// "выполнить задание"
const char kCheckSTA[] = "\xE2\xFB\xEF\xEE\xEB\xED\xE8\xF2\xFC \xE7\xE0\xE4\xE0\xED\xE8\xE5";
// "далее"
const char kNext[] = "\xE4\xE0\xEB\xE5\xE5";
// "отмена"
const char kCancel[] = "\xEE\xF2\xEC\xE5\xED\xE0";

PanelCheck* MakeCheck(int x, int y, int w, int h, const char* cp1251) {
  auto* check = new PanelCheck(x, y, w, h);
  check->copy_label(LabelText(cp1251).c_str());
  check->labelfont(kRegular);
  check->labelsize(kFontPixels);
  check->color(kPanelColor);
  check->selection_color(FL_BLACK);
  return check;
}

PaintedButton* MakeButton(Fl_Window*& holder, int x, int y, const char* cp1251, Fl_Font font) {
  holder = new Fl_Window(x, y, 91, 27);
  holder->box(FL_NO_BOX);
  auto* button = new PaintedButton(0, 0, 91, 27);
  button->copy_label(LabelText(cp1251).c_str());
  button->labelfont(font);
  button->labelsize(kFontPixels);
  holder->end();
  return button;
}

double ScreenDpi() {
  static const double dpi = [] {
    float h = 0, v = 0;
    Fl::screen_dpi(h, v, 0);
    return static_cast<double>(v);
  }();
  return dpi;
}

}  // namespace

WizardWindow::WizardWindow() {
  win_ = std::make_unique<Fl_Double_Window>(kWidth, kHeight);
  win_->copy_label(LabelText(kCaption).c_str());
  win_->color(kWindowColor);
  win_->labelfont(kRegular);
  win_->labelsize(kFontPixels);
  win_->size_range(kWidth, kHeight, kWidth, kHeight);
  win_->xclass("install");
  win_->callback(CloseCb, this);
  int icon_count = 0;
  const Fl_RGB_Image* const* icons = AppIcons(&icon_count);
  if (icon_count > 0) win_->icons(const_cast<const Fl_RGB_Image**>(icons), icon_count);

  Mess = new MessLabel(120, 0, 369, 137);
  Mess->color(kWindowColor);
  Mess->labelfont(kBold);
  Mess->labelsize(kFontPixels);
  Mess->labelcolor(FL_BLACK);

  GaugeST = new Gauge(120, 150, 369, 18);
  GaugeST->labelfont(kRegular);
  GaugeST->labelsize(kFontPixels);
  GaugeST->hide();

  Next = MakeButton(next_window_, 302, 265, kNext, kBold);
  Next->callback(NextCb, this);
  Cancel = MakeButton(cancel_window_, 398, 265, kCancel, kRegular);
  Cancel->callback(CancelCb, this);
  win_->begin();  // the button windows ended their own groups

  PanelDST = new BevelPanel(120, 174, 369, 79);
  PanelDST->color(kPanelColor);
  EditDST = new SelectAllInput(120 + 120, 174 + 14, 241, 21);
  EditDST->textfont(kRegular);
  EditDST->textsize(kFontPixels);
  EditDST->color(FL_WHITE);
  EditDST->box(FL_DOWN_BOX);
  CheckSC = MakeCheck(120 + 8, 174 + 54, 209, 17, kCheckSC);
  Label1 = new Fl_Box(120 + 12, 174 + 17, 101, 13);
  Label1->box(FL_FLAT_BOX);
  Label1->color(kPanelColor);
  Label1->copy_label(LabelText(kLabel1).c_str());
  Label1->labelfont(kRegular);
  Label1->labelsize(kFontPixels);
  Label1->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE);
  Bevel1 = new BevelLine(120 + 8, 174 + 46, 353, 3);
  PanelDST->end();
  PanelDST->hide();

  PanelSTA = new BevelPanel(120, 174, 369, 79);
  PanelSTA->color(kPanelColor);
  CheckSTA = MakeCheck(120 + 16, 174 + 32, 337, 17, kCheckSTA);
  PanelSTA->end();
  PanelSTA->hide();

  Panel1 = new BevelPanel(0, 0, 102, 302);
  Panel1->color(FL_BACKGROUND_COLOR);  // the system's button face
  Image1 = new Fl_Box(1, 1, 100, 300);
  Image1->box(FL_NO_BOX);
  Image1->image(SidePicture());
  Panel1->end();

  win_->end();
}

WizardWindow::~WizardWindow() {
  if (win_) win_->hide();
}

bool WizardWindow::Shown() const {
  return win_->shown() != 0;
}

void WizardWindow::ShowCentred() {
  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_xywh(sx, sy, sw, sh, 0);
  win_->position(sx + (sw - kWidth) / 2, sy + (sh - kHeight) / 2);
  win_->show();
  if (!win_->contains(Fl::focus())) {
    if (!(next_window_->visible() && Next->active() && Next->take_focus())) Cancel->take_focus();
  }
}

void WizardWindow::PaintBitBtn(PaintedButton& btn, unsigned color, int pressed) {
  const int W = btn.w(), H = btn.h(), bx = btn.x(), by = btn.y();
  fl_push_no_clip();  // the whole button, not only the part in need of painting
  fl_color(fl_rgb_color(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
  if (W > 2 * kFaceMargin && H > 2 * kFaceMargin)
    fl_rectf(bx + kFaceMargin, by + kFaceMargin, W - 2 * kFaceMargin, H - 2 * kFaceMargin);

  const int s = PointSize(btn.labelsize(), ScreenDpi());
  const TextRect r = FaceTextRect(W, H, s, pressed);
  const int tw = std::max(0, r.right - r.left), th = std::max(0, r.bottom - r.top);
  const Fl_Font face = RegularOf(btn.labelfont());
  fl_font(face, SizeForCell(face, s));
  fl_color(FL_BLACK);
  fl_push_clip(bx + r.left, by + r.top, tw, th);
  const char saved = fl_draw_shortcut;
  fl_draw_shortcut = 1;
  if (btn.label() && tw > 0 && th > 0)
    fl_draw(btn.label(), bx + r.left, by + r.top, tw, th, FL_ALIGN_TOP | FL_ALIGN_INSIDE, nullptr,
            0);
  fl_draw_shortcut = saved;
  fl_pop_clip();
  fl_pop_clip();
}

void WizardWindow::SetDoubleBuffered() {
  // The window is an Fl_Double_Window from its creation: its own surface (Mess, GaugeST) is
  // always drawn off-screen and copied in one step; the buttons' windows are not.
  double_buffered_ = true;
}

void WizardWindow::Close() {
  win_->hide();
}

void WizardWindow::RepaintNow() {
  win_->redraw();
  Fl::flush();  // draws only; takes no input
}

void WizardWindow::SetMessCaption(const std::string& text) {
  Mess->text(LabelText(text));
}

void WizardWindow::ShowGauge(bool visible) {
  visible ? GaugeST->show() : GaugeST->hide();
}
void WizardWindow::SetGaugeMax(int max) {
  GaugeST->maximum(max);
}
void WizardWindow::SetGaugeProgress(int progress) {
  GaugeST->progress(progress);
}

void WizardWindow::ShowPanelDST(bool visible) {
  visible ? PanelDST->show() : PanelDST->hide();
}
void WizardWindow::SetEditDST(const std::string& text) {
  EditDST->value(core::ToUtf8(text).c_str());
}
std::string WizardWindow::GetEditDST() const {
  return core::FromUtf8(EditDST->value());
}
void WizardWindow::SetCheckSC(bool checked) {
  CheckSC->value(checked ? 1 : 0);
}
void WizardWindow::EnableCheckSC(bool enabled) {
  enabled ? CheckSC->activate() : CheckSC->deactivate();
}
bool WizardWindow::IsCheckSC() const {
  return CheckSC->value() != 0;
}

void WizardWindow::ShowPanelSTA(bool visible) {
  visible ? PanelSTA->show() : PanelSTA->hide();
}
void WizardWindow::SetCheckSTA(bool checked) {
  CheckSTA->value(checked ? 1 : 0);
}
bool WizardWindow::IsCheckSTA() const {
  return CheckSTA->value() != 0;
}

void WizardWindow::EnableNext(bool enabled) {
  enabled ? Next->activate() : Next->deactivate();
}
void WizardWindow::ShowNext(bool visible) {
  if (visible) {
    next_window_->show();
    Next->show();
  } else {
    Next->hide();
    next_window_->hide();
  }
}
void WizardWindow::RepaintNext() {
  Next->RepaintNow();
}

void WizardWindow::SetCancelCaption(const std::string& text) {
  Cancel->copy_label(LabelText(text).c_str());
  Cancel->redraw();
}
void WizardWindow::FocusCancel() {
  Cancel->take_focus();
}

void WizardWindow::SetNN() {
  auto paint = [this](PaintedButton& btn, int pressed) {
    PaintBitBtn(btn, kFaceColorRef, pressed);
  };
  Next->painter(paint);
  Cancel->painter(paint);
  Next->redraw();
  Cancel->redraw();
}

void WizardWindow::FreeNN() {
  Next->painter(nullptr);
  Cancel->painter(nullptr);
  Next->redraw();
  Cancel->redraw();
}

void WizardWindow::NextCb(Fl_Widget*, void* self) {
  auto* w = static_cast<WizardWindow*>(self);
  if (w->on_next_) w->on_next_();
}

void WizardWindow::CancelCb(Fl_Widget*, void* self) {
  auto* w = static_cast<WizardWindow*>(self);
  if (w->on_cancel_) w->on_cancel_();
}

void WizardWindow::CloseCb(Fl_Widget*, void* self) {
  // FLTK calls a window's callback for Escape too; Escape closes nothing here.
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
  static_cast<WizardWindow*>(self)->Close();
}

}  // namespace ui::fltk
