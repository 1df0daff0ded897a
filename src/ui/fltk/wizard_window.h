// FormMain on FLTK: the fixed wizard window with the thirteen controls of ui/layout.h, the real
// window behind core::Window. Texts arrive in CP1251 and are converted to UTF-8 here only.
#pragma once

#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Window.H>

#include <functional>
#include <memory>
#include <string>

#include "core/ports.h"
#include "ui/fltk/painted_button.h"
#include "ui/fltk/widgets.h"

namespace ui::fltk {

class WizardWindow : public core::Window {
 public:
  // Builds the window and its controls, hidden. Needs an open display and InitFonts.
  WizardWindow();
  ~WizardWindow() override;

  // The click handlers of Next and Cancel and the title-bar close; each runs inside the event
  // loop. The close handler is not called for Escape, which closes nothing.
  void OnNext(std::function<void()> f) { on_next_ = std::move(f); }
  void OnCancel(std::function<void()> f) { on_cancel_ = std::move(f); }

  // Centres the window on the screen, shows it, and gives the focus to the first control in
  // tab order that takes it (Next, else Cancel) unless a control already holds it.
  void ShowCentred();
  bool Shown() const;
  Fl_Double_Window& Form() { return *win_; }

  // Paints the face of one button over its toolkit drawing; the current drawing target must be
  // the button's own window. color in Windows' encoding, pressed 0 or 1.
  void PaintBitBtn(PaintedButton& btn, unsigned color, int pressed);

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
  static void NextCb(Fl_Widget*, void* self);
  static void CancelCb(Fl_Widget*, void* self);
  static void CloseCb(Fl_Widget*, void* self);

  std::unique_ptr<Fl_Double_Window> win_;
  // The controls, owned by win_ (FLTK groups delete their children).
  MessLabel* Mess = nullptr;
  Gauge* GaugeST = nullptr;
  BevelPanel* PanelDST = nullptr;
  Fl_Box* Label1 = nullptr;
  BevelLine* Bevel1 = nullptr;
  SelectAllInput* EditDST = nullptr;
  PanelCheck* CheckSC = nullptr;
  BevelPanel* PanelSTA = nullptr;
  PanelCheck* CheckSTA = nullptr;
  Fl_Window* next_window_ = nullptr;  // each button in a child window of its own
  PaintedButton* Next = nullptr;
  Fl_Window* cancel_window_ = nullptr;
  PaintedButton* Cancel = nullptr;
  BevelPanel* Panel1 = nullptr;
  Fl_Box* Image1 = nullptr;

  std::function<void()> on_next_, on_cancel_;
  bool double_buffered_ = false;
};

}  // namespace ui::fltk
