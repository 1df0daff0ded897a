// The wizard controller: start-up, the Next and Cancel handlers, and the screens.
#include "core/form_main.h"

#include "core/error.h"
#include "core/shortcut.h"
#include "core/step_reader.h"

namespace core {

void StrToCharArray(const std::string& s, TAChar& a) {
  a.assign(s.begin(), s.end());
  a.push_back('\0');
}

void TFormMain::FormCreate() {
  p_.window.SetDoubleBuffered();
  p_.window.SetNN();
  state_.RuleLine = 1;
  LoadScript();
}

// The script comes from the package entry "RULES"; without one, from the script file in the
// current folder. A damaged package, an empty entry or no script at all: the no-script screen.
// An installer that cannot read its own file says so: its file may well be sound, and telling
// the user to download it again would send them the wrong way.
void TFormMain::LoadScript() {
  if (const std::string why = p_.package.ReadFailure(); !why.empty()) {
    ShowNoScriptScreen(FormatMessage(messages::kCannotReadSelf, why));
    return;
  }
  if (p_.package.Damaged()) {
    ShowNoScriptScreen(messages::kDamaged);
    return;
  }
  if (auto entry = p_.package.Find(kPackageType, kRulesEntry)) {
    state_.RuleText.assign(reinterpret_cast<const char*>(entry->bytes.data()), entry->bytes.size());
    if (state_.RuleText.empty()) {
      ShowNoScriptScreen(messages::kNoScript);
      return;
    }
  } else {
    if (!p_.files.FileExists(InstallState::RulesFileName)) {
      ShowNoScriptScreen(messages::kNoScript);
      return;
    }
    // A script file that is there but cannot be read is no empty script: installing nothing
    // and saying "finished" would report a failure as success. Nothing can be installed then.
    std::string why;
    std::unique_ptr<InputFile> in = p_.files.OpenRead(InstallState::RulesFileName, &why);
    const std::int64_t size = in ? in->Size() : -1;
    bool read = in && size >= 0;
    state_.RuleText.resize(read ? static_cast<std::size_t>(size) : 0);
    std::size_t got = 0;
    while (read && got < state_.RuleText.size()) {
      const std::int64_t n =
          in->Read(state_.RuleText.data() + got, state_.RuleText.size() - got, &why);
      if (n < 0) read = false;
      if (n <= 0) break;  // a file that shrank meanwhile: what it holds now
      got += static_cast<std::size_t>(n);
    }
    if (!read) {
      state_.RuleText.clear();
      ShowNoScriptScreen(messages::kNoScript);
      std::string message = FormatMessage(messages::kCannotRead, InstallState::RulesFileName);
      if (!why.empty()) message += ": " + why;
      throw InstallError(message);
    }
    state_.RuleText.resize(got);
  }
  lines_ = LineIndex(state_.RuleText);
  MakeRule();
}

void TFormMain::MakeRule() {
  switch (ReadStep(state_, lines_)) {
    case Step::kCopyBlock:
      ShowCopyScreen();
      break;
    case Step::kStartBlock:
      ShowStartScreen();
      break;
    case Step::kEnd:
      ShowFinishedScreen();
      break;
    case Step::kSkip:
      break;
  }
}

void TFormMain::NextClick() {
  p_.window.RepaintNext();
  if (state_.RuleBlock == "<cf>") {
    state_.DstDir = p_.window.GetEditDST();
    // Refused before the waiting text goes up: nothing runs, so the screen keeps what it said.
    if (state_.DstDir.empty()) throw InstallError(messages::kNoDestination);
    p_.window.SetMessCaption(messages::kCopying);
    CopyFiles();
    if (p_.window.IsCheckSC()) MakeDesktopLink(state_.DstDir + state_.IcoFile);
    MakeRule();
  } else if (state_.RuleBlock == "<start>") {
    if (p_.window.IsCheckSTA()) StartAndWait(state_.StartFile);
    MakeRule();
  }
}

void TFormMain::CancelClick() { p_.window.Close(); }

void TFormMain::FormDestroy() { p_.window.FreeNN(); }

void TFormMain::MakeDesktopLink(const std::string& target) {
  std::string failure;
  if (!core::MakeDesktopLink(p_.desktop, p_.files, target, &failure)) Warn(failure);
}

void TFormMain::Warn(const std::string& message) {
  if (p_.notices == nullptr) throw InstallError(message);
  p_.notices->Warn(message);
}

bool TFormMain::StartAndWait(const std::string& path) {
  TAChar program;
  TAChar folder;
  StrToCharArray(path, program);
  StrToCharArray(FolderPart(path), folder);
  // A program that cannot be started is passed over without a word, and its exit status is not
  // the installation's concern: the window goes on either way.
  int exit_code = 0;
  std::string why;
  return p_.processes.StartAndWait(program.data(), folder.data(), &exit_code, &why);
}

void TFormMain::ShowNoScriptScreen(const std::string& message) {
  p_.window.SetMessCaption(message);
  p_.window.EnableNext(false);
}

void TFormMain::ShowCopyScreen() {
  Window& w = p_.window;
  w.SetMessCaption(state_.InfoText);
  w.ShowPanelSTA(false);
  w.ShowPanelDST(true);
  w.SetEditDST(state_.DstDir);
  if (state_.IcoFile.empty()) {
    w.SetCheckSC(false);
    w.EnableCheckSC(false);
  } else {
    w.SetCheckSC(state_.IcoFlag == 'y');
    w.EnableCheckSC(true);
  }
}

void TFormMain::ShowStartScreen() {
  Window& w = p_.window;
  w.SetMessCaption(state_.InfoText);
  w.ShowPanelSTA(true);
  w.ShowPanelDST(false);
  w.ShowGauge(false);
  w.SetCheckSTA(state_.StartFlag == 'y');
}

void TFormMain::ShowFinishedScreen() {
  Window& w = p_.window;
  w.SetMessCaption(messages::kFinished);
  w.ShowPanelDST(false);
  w.ShowPanelSTA(false);
  w.ShowNext(false);
  w.SetCancelCaption(messages::kClose);
  w.FocusCancel();
}

}  // namespace core
