// The window of a silent install: it shows nothing and keeps only the state the controller sets
// and reads back (the edit box, the check boxes, whether Next is usable), so that the same
// controller can be driven without a display.
#pragma once

#include <string>

#include "core/ports.h"

namespace app {

class SilentWindow : public core::Window {
 public:
  void SetDoubleBuffered() override {}
  void Close() override { closed_ = true; }
  void RepaintNow() override {}
  void SetMessCaption(const std::string& text) override { mess_ = text; }
  void ShowGauge(bool) override {}
  void SetGaugeMax(int) override {}
  void SetGaugeProgress(int) override {}
  void ShowPanelDST(bool) override {}
  void SetEditDST(const std::string& text) override { edit_dst_ = text; }
  std::string GetEditDST() const override { return edit_dst_; }
  void SetCheckSC(bool checked) override { check_sc_ = checked; }
  void EnableCheckSC(bool) override {}
  bool IsCheckSC() const override { return check_sc_; }
  void ShowPanelSTA(bool) override {}
  void SetCheckSTA(bool checked) override { check_sta_ = checked; }
  bool IsCheckSTA() const override { return check_sta_; }
  void EnableNext(bool enabled) override { next_enabled_ = enabled; }
  void ShowNext(bool visible) override { next_visible_ = visible; }
  void RepaintNext() override {}
  void SetCancelCaption(const std::string&) override {}
  void FocusCancel() override {}
  void SetNN() override {}
  void FreeNN() override {}

  const std::string& mess() const { return mess_; }  // CP1251
  bool next_usable() const { return next_enabled_ && next_visible_; }
  bool next_visible() const { return next_visible_; }

 private:
  std::string mess_, edit_dst_;
  bool check_sc_ = false, check_sta_ = false;
  bool next_enabled_ = true, next_visible_ = true, closed_ = false;
};

}  // namespace app
