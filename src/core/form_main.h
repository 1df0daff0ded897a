// TFormMain: the wizard controller. It owns the install state, carries the window's handlers
// and the actions behind Next, and drives the abstract window and the host through the ports.
#pragma once

#include <string>
#include <vector>

#include "core/install_state.h"
#include "core/messages.h"
#include "core/ports.h"
#include "core/text.h"

namespace core {

// Package entry type of every entry the installer looks up.
inline constexpr std::string_view kPackageType = "RT_RCDATA";
inline constexpr std::string_view kRulesEntry = "RULES";

namespace texts = messages;

struct Ports {
  Window& window;
  Package& package;
  FileSystem& files;
  Desktop& desktop;
  Processes& processes;
  Tone& tone;
  // Where failures that do not stop the installation go; without one, each is raised as an
  // InstallError instead, so that none is lost.
  Notices* notices = nullptr;
};

// A zero-terminated array of single-byte characters for the host's process call.
using TAChar = std::vector<char>;
// a := the characters of s followed by one zero character.
void StrToCharArray(const std::string& s, TAChar& a);

class TFormMain {
 public:
  explicit TFormMain(Ports ports) : p_(ports) {}

  // Handlers of the window's events. Errors the user must see leave as InstallError; the
  // window's default error handler shows them and the event loop goes on.
  void FormCreate();
  void NextClick();
  void CancelClick();
  void FormDestroy();

  // Reads the next block and sets up its screen (or the finished screen).
  void MakeRule();

  // Actions behind Next.
  void CopyFiles();
  void PlainCopyFile(int n);
  void LoadDeLZWCopyFile(int n);
  void ResCopyFile(int n);
  bool StartAndWait(const std::string& path);
  // The desktop lookup's errors leave as InstallError; a shortcut file that cannot be written
  // is a notice, and the installation goes on.
  void MakeDesktopLink(const std::string& target);
  static std::string GetFiName(const std::string& path) { return core::GetFiName(path); }

  InstallState& State() { return state_; }
  const InstallState& State() const { return state_; }

 private:
  void LoadScript();
  void ShowNoScriptScreen(const std::string& message);
  void ShowCopyScreen();
  void ShowStartScreen();
  void ShowFinishedScreen();
  void Warn(const std::string& message);

  Ports p_;
  InstallState state_;
  LineIndex lines_;  // over state_.RuleText, made once when the script is loaded
};

}  // namespace core
