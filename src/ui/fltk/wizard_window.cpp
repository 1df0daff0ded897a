// The wizard window's layout and the abstract window's operations on it. Positions and sizes are
// the layout's, in pixels, never scaled; children are created in tab order (Next, Cancel,
// EditDST, CheckSC, CheckSTA), which FLTK follows for Tab and Shift+Tab.
#include "ui/fltk/wizard_window.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "core/cp1251.h"
#include "ui/captions.h"
#include "ui/face_rect.h"
#include "ui/fltk/art.h"
#include "ui/fltk/fonts.h"
#include "ui/layout.h"

namespace ui::fltk {
namespace {

using layout::Id;

// The control's rectangle in the window, as FLTK places every widget.
layout::Rect At(Id id) {
  return layout::FormRect(id);
}

// Chooses the weight only; callers set the size separately to kFontPixels. InitFonts must have
// bound both faces before text is measured or drawn with them.
Fl_Font FontOf(Id id) {
  return layout::Request(layout::Get(id).font).bold ? kBold : kRegular;
}

// Returns a temporary, so callers hand it to copy_label, which keeps its own copy; label() would
// store a pointer that dangles once the statement ends.
std::string Caption(Id id) {
  return LabelText(std::string(layout::Get(id).caption));
}

// The new check box joins whichever FLTK group is open, so call this between a panel's
// construction and its end().
PanelCheck* MakeCheck(Id id) {
  const layout::Rect r = At(id);
  auto* check = new PanelCheck(r.x, r.y, r.w, r.h);
  check->copy_label(Caption(id).c_str());
  check->labelfont(FontOf(id));
  check->labelsize(kFontPixels);
  // PanelCheck::draw fills its whole rectangle with this colour, so it has to match the panel
  // behind it.
  check->color(Colour(layout::FillColour(id)));
  check->selection_color(FL_BLACK);
  return check;
}

// Constructing the holder makes it the open group, so the button becomes its child. A widget's
// coordinates are relative to its nearest window, hence 0, 0 here, while controls inside the
// panels keep form coordinates.
PaintedButton* MakeButton(Fl_Window*& holder, Id id) {
  const layout::Rect r = At(id);
  holder = new Fl_Window(r.x, r.y, r.w, r.h);
  holder->box(FL_NO_BOX);
  auto* button = new PaintedButton(0, 0, r.w, r.h);
  button->copy_label(Caption(id).c_str());
  button->labelfont(FontOf(id));
  button->labelsize(kFontPixels);
  holder->end();
  return button;
}

// Measured once, on the first call, and kept for the life of the program. The vertical resolution
// is the one used because it serves to size text by height.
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
  using layout::kClientHeight, layout::kClientWidth;
  // The two-argument constructor makes a hidden top-level window and opens it as the current
  // group, so widgets created from here on become its children.
  win_ = std::make_unique<Fl_Double_Window>(kClientWidth, kClientHeight);
  win_->copy_label(LabelText(captions::kWindow.str()).c_str());
  win_->color(Colour(layout::kWindowColour));
  win_->labelfont(kRegular);
  win_->labelsize(kFontPixels);
  // Equal minimum and maximum sizes keep the user from resizing the window, whose layout is fixed.
  win_->size_range(kClientWidth, kClientHeight, kClientWidth, kClientHeight);
  win_->xclass("install");
  win_->callback(CloseCb, this);
  int icon_count = 0;
  const Fl_RGB_Image* const* icons = AppIcons(&icon_count);
  if (icon_count > 0) win_->icons(const_cast<const Fl_RGB_Image**>(icons), icon_count);

  // Children in tab order (Next, Cancel, then the panels' controls): FLTK's Tab follows it.
  layout::Rect r = At(Id::kMess);
  Mess = new MessLabel(r.x, r.y, r.w, r.h);
  Mess->color(Colour(layout::FillColour(Id::kMess)));
  Mess->labelfont(FontOf(Id::kMess));
  Mess->labelsize(kFontPixels);
  Mess->labelcolor(Colour(layout::kMessText));

  r = At(Id::kGaugeST);
  GaugeST = new Gauge(r.x, r.y, r.w, r.h);
  GaugeST->labelfont(FontOf(Id::kGaugeST));
  GaugeST->labelsize(kFontPixels);
  GaugeST->hide();

  Next = MakeButton(next_window_, Id::kNext);
  Next->callback(NextCb, this);
  Cancel = MakeButton(cancel_window_, Id::kCancel);
  Cancel->callback(CancelCb, this);
  win_->begin();  // the button windows ended their own groups

  r = At(Id::kPanelDST);
  PanelDST = new BevelPanel(r.x, r.y, r.w, r.h);
  PanelDST->color(Colour(layout::kPanelColour));
  r = At(Id::kEditDST);
  EditDST = new SelectAllInput(r.x, r.y, r.w, r.h);
  EditDST->textfont(FontOf(Id::kEditDST));
  EditDST->textsize(kFontPixels);
  EditDST->color(FL_WHITE);
  EditDST->box(FL_DOWN_BOX);
  CheckSC = MakeCheck(Id::kCheckSC);
  r = At(Id::kLabel1);
  Label1 = new Fl_Box(r.x, r.y, r.w, r.h);
  Label1->box(FL_FLAT_BOX);
  Label1->color(Colour(layout::FillColour(Id::kLabel1)));
  Label1->copy_label(Caption(Id::kLabel1).c_str());
  Label1->labelfont(FontOf(Id::kLabel1));
  Label1->labelsize(kFontPixels);
  Label1->align(FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_INSIDE);
  r = At(Id::kBevel1);
  Bevel1 = new BevelLine(r.x, r.y, r.w, r.h);
  // Closes the panel so that later widgets go to win_. Without it PanelSTA would be nested in
  // PanelDST and vanish whenever that is hidden.
  PanelDST->end();
  PanelDST->hide();

  r = At(Id::kPanelSTA);
  PanelSTA = new BevelPanel(r.x, r.y, r.w, r.h);
  PanelSTA->color(Colour(layout::kPanelColour));
  CheckSTA = MakeCheck(Id::kCheckSTA);
  PanelSTA->end();
  PanelSTA->hide();

  r = At(Id::kPanel1);
  Panel1 = new BevelPanel(r.x, r.y, r.w, r.h);
  Panel1->color(FL_BACKGROUND_COLOR);  // the system's button face
  r = At(Id::kImage1);
  Image1 = new Fl_Box(r.x, r.y, r.w, r.h);
  Image1->box(FL_NO_BOX);
  Image1->image(SidePicture());
  Panel1->end();

  win_->end();
}

// Members are destroyed in reverse order: the click handlers go first, then win_, which deletes
// the controls. Hiding here takes the window off the screen before that starts.
WizardWindow::~WizardWindow() {
  if (win_) win_->hide();
}

// This is the condition of RunWizard's event loop: once the window is hidden, the loop ends and
// FormDestroy runs.
bool WizardWindow::Shown() const {
  return win_->shown() != 0;
}

void WizardWindow::ShowCentred() {
  int sx = 0, sy = 0, sw = 0, sh = 0;
  Fl::screen_xywh(sx, sy, sw, sh, 0);
  // The screen's own origin is added because its work area need not start at 0. With sx 50, sw
  // 1000 and a window 600 wide, x is 50 + 200 = 250.
  win_->position(sx + (sw - layout::kClientWidth) / 2, sy + (sh - layout::kClientHeight) / 2);
  win_->show();
  // FormCreate runs before this and may already have placed the focus, for example through
  // FocusCancel; that choice is kept.
  if (!win_->contains(Fl::focus())) {
    if (!(next_window_->visible() && Next->active() && Next->take_focus())) Cancel->take_focus();
  }
}

void WizardWindow::PaintBitBtn(PaintedButton& btn, unsigned color, int pressed) {
  const int W = btn.w(), H = btn.h(), bx = btn.x(), by = btn.y();
  fl_push_no_clip();  // the whole button, not only the part in need of painting
  // The lowest byte is red, then green, then blue: 0x0000FF gives 255, 0, 0, pure red.
  fl_color(fl_rgb_color(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
  // The fill stops kFaceMargin short of each edge, leaving the toolkit's frame visible. A button
  // too small to have an interior gets no fill.
  if (W > 2 * kFaceMargin && H > 2 * kFaceMargin)
    fl_rectf(bx + kFaceMargin, by + kFaceMargin, W - 2 * kFaceMargin, H - 2 * kFaceMargin);

  const int s = PointSize(btn.labelsize(), ScreenDpi());
  const TextRect r = FaceTextRect(W, H, s, pressed);
  // A rectangle whose right is less than its left counts as zero wide, and the caption is then
  // skipped.
  const int tw = std::max(0, r.right - r.left), th = std::max(0, r.bottom - r.top);
  const Fl_Font face = RegularOf(btn.labelfont());
  // SizeForCell changes the current font while it tries sizes downward from s, so the font is set
  // again with its result.
  fl_font(face, SizeForCell(face, s));
  fl_color(FL_BLACK);
  fl_push_clip(bx + r.left, by + r.top, tw, th);
  // This FLTK global decides whether "&" underlines the next character. It is restored because
  // other drawing reads it too.
  const char saved = fl_draw_shortcut;
  fl_draw_shortcut = 1;
  if (btn.label() && tw > 0 && th > 0)
    fl_draw(btn.label(), bx + r.left, by + r.top, tw, th, FL_ALIGN_TOP | FL_ALIGN_INSIDE, nullptr,
            0);
  fl_draw_shortcut = saved;
  // The two pops undo the caption clip and then the no-clip entry; a missing one would leave the
  // wrong clip in force for later drawing.
  fl_pop_clip();
  fl_pop_clip();
}

void WizardWindow::SetDoubleBuffered() {
  // The window is an Fl_Double_Window from its creation: its own surface (Mess, GaugeST) is
  // always drawn off-screen and copied in one step; the buttons' windows are not.
  double_buffered_ = true;
}

// Only hides: the controls live until the destructor, so a handler that closes the window can
// still read them afterwards.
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
// Set the maximum before the progress. With a maximum of 100, a progress of 150 is held at 100,
// and raising the maximum to 200 later does not bring 150 back.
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
// Disabling leaves the tick as it is, so IsCheckSC still reports it.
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
    // The holder is hidden along with the button, since it is a window of its own lying over the
    // form.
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
  // The painters capture this but are stored in buttons that win_ owns, so they do not outlive the
  // window.
  auto paint = [this](PaintedButton& btn, int pressed) {
    PaintBitBtn(btn, layout::kFaceColour.ColorRef(), pressed);
  };
  Next->painter(paint);
  Cancel->painter(paint);
  Next->redraw();
  Cancel->redraw();
}

void WizardWindow::FreeNN() {
  Next->painter(nullptr);
  Cancel->painter(nullptr);
  // Clearing the painter does not remove a face already on the screen; the redraw replaces it with
  // the toolkit's look.
  Next->redraw();
  Cancel->redraw();
}

void WizardWindow::NextCb(Fl_Widget*, void* self) {
  auto* w = static_cast<WizardWindow*>(self);
  // Calling an empty std::function throws, so a click before OnNext has been called does nothing.
  if (w->on_next_) w->on_next_();
}

void WizardWindow::CancelCb(Fl_Widget*, void* self) {
  auto* w = static_cast<WizardWindow*>(self);
  if (w->on_cancel_) w->on_cancel_();
}

void WizardWindow::CloseCb(Fl_Widget*, void* self) {
  // FLTK calls a window's callback for Escape too; Escape closes nothing here.
  if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
  // Closing from the title bar hides the window directly, without running the Cancel handler.
  static_cast<WizardWindow*>(self)->Close();
}

}  // namespace ui::fltk
