// The wizard window's keyboard and focus: the tab order over the controls that can take the focus,
// Enter on the focused button, and the control that gets the focus when the window is shown.
#include "ui/win32/wizard_window.h"

namespace ui::win32 {

using layout::Id;

bool WizardWindow::TakesFocus(HWND control) const {
  return control != nullptr && ::IsWindowVisible(control) && ::IsWindowEnabled(control);
}

HWND WizardWindow::FocusTarget() const {
  if (TakesFocus(focus_)) return focus_;
  for (Id id : layout::TabSequence())
    if (TakesFocus(At(id))) return At(id);
  return nullptr;
}

void WizardWindow::MoveFocus(bool backward) {
  constexpr auto order = layout::TabSequence();
  constexpr int n = static_cast<int>(order.size());
  const HWND focus = ::GetFocus();
  int current = backward ? 0 : n - 1;  // nothing focused: start from the first (or the last)
  for (int i = 0; i < n; ++i)
    if (At(order[i]) == focus) current = i;
  for (int step = 1; step <= n; ++step) {
    const Id id = order[(current + (backward ? n - step : step)) % n];
    if (!TakesFocus(At(id))) continue;
    ::SetFocus(At(id));
    // The edit box selects all its text when the keyboard brings the focus to it.
    if (id == Id::kEditDST) ::SendMessageW(At(id), EM_SETSEL, 0, -1);
    return;
  }
}

bool WizardWindow::PreTranslate(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || form_ == nullptr) return false;
  if (msg.hwnd != form_ && !::IsChild(form_, msg.hwnd)) return false;  // another window's keys
  switch (msg.wParam) {
    case VK_TAB:
      if (::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0) return false;
      MoveFocus(::GetKeyState(VK_SHIFT) < 0);
      return true;
    case VK_RETURN: {
      // Neither button is the default one: Enter clicks the button that has the focus, if any.
      const HWND focus = ::GetFocus();
      if ((focus == At(Id::kNext) || focus == At(Id::kCancel)) && TakesFocus(focus))
        ::SendMessageW(form_, WM_COMMAND, MAKEWPARAM(::GetDlgCtrlID(focus), BN_CLICKED),
                       reinterpret_cast<LPARAM>(focus));
      return true;
    }
    case VK_ESCAPE:  // neither button is the cancel button
      return true;
    default:
      return false;
  }
}

}  // namespace ui::win32
