// The abstract window's operations (core::Window) on the Win32 wizard window: captions, the
// gauge, the panels and the buttons, each repainted where it changed.
#include "core/cp1251.h"
#include "host/win32/messages.h"
#include "host/win32/text.h"
#include "ui/captions.h"
#include "ui/gauge_math.h"
#include "ui/win32/fonts.h"
#include "ui/win32/painted_button.h"
#include "ui/win32/widgets.h"
#include "ui/win32/wizard_window.h"

namespace ui::win32 {

using layout::Id;

void WizardWindow::SetDoubleBuffered() {
  double_buffered_ = true;
}

void WizardWindow::Close() {
  closed_ = true;
  ::ShowWindow(form_, SW_HIDE);
  ::ShowWindow(app_, SW_HIDE);
  // A close that arrives in a sent message is handled inside GetMessageW, which would go on
  // waiting: a posted message lets the loop see that the window is closed.
  ::PostMessageW(form_, WM_NULL, 0, 0);
}

void WizardWindow::RepaintNow() {
  // Painted before the call returns. Within a step, the system's messages are answered too
  // (input is dropped), so that a long copy does not turn the window "not responding".
  ::RedrawWindow(form_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  if (busy_) host::win32::AnswerSystemMessages();
}

void WizardWindow::SetMessCaption(const std::string& text) {
  mess_text_ = Wide(text);
  const RECT r = WinRect(layout::FormRect(Id::kMess));
  ::InvalidateRect(form_, &r, FALSE);
}

void WizardWindow::ShowGauge(bool visible) {
  gauge_visible_ = visible;
  const RECT r = WinRect(layout::FormRect(Id::kGaugeST));
  ::InvalidateRect(form_, &r, FALSE);
}

void WizardWindow::SetGaugeMax(int max) {
  gauge_max_ = max < 0 ? 0 : max;
  gauge_progress_ = ClampProgress(gauge_progress_, 0, gauge_max_);
  const RECT r = WinRect(layout::FormRect(Id::kGaugeST));
  ::InvalidateRect(form_, &r, FALSE);
}

void WizardWindow::SetGaugeProgress(int progress) {
  gauge_progress_ = ClampProgress(progress, 0, gauge_max_);
  const RECT r = WinRect(layout::FormRect(Id::kGaugeST));
  ::InvalidateRect(form_, &r, FALSE);
}

void WizardWindow::ShowPanelDST(bool visible) {
  ::ShowWindow(At(Id::kPanelDST), visible ? SW_SHOWNA : SW_HIDE);
}

void WizardWindow::SetEditDST(const std::string& text) {
  ::SetWindowTextW(At(Id::kEditDST), Wide(text).c_str());
}

std::string WizardWindow::GetEditDST() const {
  const HWND edit = At(Id::kEditDST);
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
  // The names as Windows takes them: "c:\app \" is the folder "app", not "app ".
  text = host::win32::TrimFolderNames(text);
  return core::FromUtf16(std::u16string(text.begin(), text.end()));
}

void WizardWindow::SetCheckSC(bool checked) {
  ::SendMessageW(At(Id::kCheckSC), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void WizardWindow::EnableCheckSC(bool enabled) {
  ::EnableWindow(At(Id::kCheckSC), enabled);
}

bool WizardWindow::IsCheckSC() const {
  return ::SendMessageW(At(Id::kCheckSC), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void WizardWindow::ShowPanelSTA(bool visible) {
  ::ShowWindow(At(Id::kPanelSTA), visible ? SW_SHOWNA : SW_HIDE);
}

void WizardWindow::SetCheckSTA(bool checked) {
  ::SendMessageW(At(Id::kCheckSTA), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool WizardWindow::IsCheckSTA() const {
  return ::SendMessageW(At(Id::kCheckSTA), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void WizardWindow::EnableNext(bool enabled) {
  ::EnableWindow(At(Id::kNext), enabled);
}

void WizardWindow::ShowNext(bool visible) {
  ::ShowWindow(At(Id::kNext), visible ? SW_SHOWNA : SW_HIDE);
}

void WizardWindow::RepaintNext() {
  ::RedrawWindow(At(Id::kNext), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void WizardWindow::SetCancelCaption(const std::string& text) {
  // The button draws its new caption at once, outside any paint message; a paint is asked for as
  // well so that the face comes back over that drawing.
  ::SetWindowTextW(At(Id::kCancel), Wide(text).c_str());
  ::InvalidateRect(At(Id::kCancel), nullptr, TRUE);
}

void WizardWindow::FocusCancel() {
  focus_ = At(Id::kCancel);
  if (::IsWindowVisible(form_)) ::SetFocus(focus_);
}

void WizardWindow::SetNN() {
  win32::SetNN();
}

void WizardWindow::FreeNN() {
  win32::FreeNN();
}

}  // namespace ui::win32
