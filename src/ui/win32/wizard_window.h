// FormMain on raw Win32: the fixed wizard window with the thirteen controls of ui/layout.h, the
// real window behind core::Window. Texts arrive in CP1251 and become UTF-16 here only.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "core/ports.h"
#include "host/win32/windows.h"
#include "ui/layout.h"

namespace ui::win32 {

class WizardWindow : public core::Window {
 public:
  // Registers the window classes and creates the form, hidden, with every control as laid out;
  // the client area is exactly the layout's size. Created() tells whether that worked. The form
  // is owned by a window of no size titled app_title (CP1251), which names the taskbar button.
  explicit WizardWindow(const std::string& app_title);
  ~WizardWindow() override;
  WizardWindow(const WizardWindow&) = delete;
  WizardWindow& operator=(const WizardWindow&) = delete;

  bool Created() const { return form_ != nullptr; }
  HWND Form() const { return form_; }

  // The click handlers of Next and Cancel; each runs inside the button's own handling of the
  // mouse release (or of Enter), on the one thread. While Next's runs (a step), the window answers
  // the system at each RepaintNow but takes no input, and input queued meanwhile is dropped when
  // it returns.
  void OnNext(std::function<void()> f) { on_next_ = std::move(f); }
  void OnCancel(std::function<void()> f) { on_cancel_ = std::move(f); }

  // Centres the window on the work area, shows it and activates it; the focus goes to the
  // control made the focused one before, else to the first in tab order that takes it.
  void ShowCentred();
  // The faces the system gave for the layout's fonts, for the tests (which cannot see inside the
  // window): one line "font: FACE|CHARSET|WIDTH" for each of window, next and mess, WIDTH being
  // Label1's caption drawn in it, in pixels. UTF-8.
  std::string FacesReport() const;

  // False once the window has been closed (Cancel, the title bar, Alt+F4).
  bool Shown() const { return !closed_; }

  // The keyboard of the window, before a message is dispatched: Tab and Shift+Tab move through
  // the tab order, Enter clicks the focused button and nothing else, Escape does nothing. True
  // when the message has been used up.
  bool PreTranslate(const MSG& msg);

  // core::Window
  void SetDoubleBuffered() override;
  void Close() override;
  void RepaintNow() override;
  void SetMessCaption(const std::string& text) override;
  void ShowGauge(bool visible) override;
  void SetGaugeMax(int max) override;
  void SetGaugeProgress(int progress) override;
  void ShowPanelDST(bool visible) override;
  void SetEditDST(const std::string& text) override;
  std::string GetEditDST() const override;
  void SetCheckSC(bool checked) override;
  void EnableCheckSC(bool enabled) override;
  bool IsCheckSC() const override;
  void ShowPanelSTA(bool visible) override;
  void SetCheckSTA(bool checked) override;
  bool IsCheckSTA() const override;
  void EnableNext(bool enabled) override;
  void ShowNext(bool visible) override;
  void RepaintNext() override;
  void SetCancelCaption(const std::string& text) override;
  void FocusCancel() override;
  void SetNN() override;
  void FreeNN() override;

 private:
  static LRESULT CALLBACK AppProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK PanelProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnFormMessage(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT OnPanelMessage(HWND panel, layout::Id id, UINT message, WPARAM wparam, LPARAM lparam);

  HWND Make(layout::Id id);
  HWND At(layout::Id id) const { return windows_[static_cast<int>(id)]; }
  void PaintForm(HDC target);
  void PaintPanel(HWND panel, layout::Id id);
  void Clicked(layout::Id id);
  // The control that should have the focus when the window becomes active: the one made the
  // focused one when it can take the focus, else the first in tab order that can.
  HWND FocusTarget() const;
  bool TakesFocus(HWND control) const;
  void MoveFocus(bool backward);

  HWND app_ = nullptr;   // the taskbar's window: no size, titled with the application title
  HWND form_ = nullptr;  // owned by app_
  std::array<HWND, layout::kControlCount> windows_{};  // the windowed controls, by id
  host::win32::ScopedGdiObject font_window_, font_next_, font_mess_;
  host::win32::ScopedGdiObject panel_brush_, face_brush_;
  host::win32::ScopedGdiObject side_picture_;

  std::wstring mess_text_;
  bool gauge_visible_ = false;
  int gauge_max_ = 100, gauge_progress_ = 13;
  bool double_buffered_ = false;
  bool closed_ = false;
  bool busy_ = false;  // Next's handler (a step) is running
  HWND focus_ = nullptr;

  std::function<void()> on_next_, on_cancel_;
};

}  // namespace ui::win32
