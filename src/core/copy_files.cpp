// Installing the files of FileList below DstDir, with the gauge advancing one step per record.
#include "core/form_main.h"

namespace core {

void TFormMain::CopyFiles() {
  if (state_.SrcDir.empty() || state_.SrcDir.back() != '\\') state_.SrcDir += '\\';
  if (state_.DstDir.empty() || state_.DstDir.back() != '\\') state_.DstDir += '\\';
  Window& w = p_.window;
  w.ShowGauge(true);
  w.SetGaugeProgress(0);
  w.SetGaugeMax(static_cast<int>(state_.FileList.size()));
  w.RepaintNow();
  for (std::size_t n = 0; n < state_.FileList.size(); ++n) {
    const TFileRec& rec = state_.FileList[n];
    if (!rec.ResName.empty()) {
      ResCopyFile(static_cast<int>(n));
    } else if (rec.LzwFlag == 'y') {
      LoadDeLZWCopyFile(static_cast<int>(n));
    } else {
      PlainCopyFile(static_cast<int>(n));
    }
    w.SetGaugeProgress(static_cast<int>(n) + 1);
    w.RepaintNow();
  }
  w.ShowGauge(false);
}

// Placeholders until the copy routines land.
void TFormMain::PlainCopyFile(int) {}
void TFormMain::LoadDeLZWCopyFile(int) {}
void TFormMain::ResCopyFile(int) {}

}  // namespace core
