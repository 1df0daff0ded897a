// The default error handler, the same for every window: an error that leaves a handler is shown
// in a modal message box captioned with the application title (ui::AppTitle), its text the
// error's message with the full-stop rule (ui::ErrorBoxText), and the same words go to stderr
// for whoever started the installer from a terminal (and for tests, which cannot read the box).
// Then the event loop goes on.
#pragma once

#include <exception>
#include <string>

#include "core/cp1251.h"
#include "ui/app_title.h"

namespace ui {

struct ErrorReport {
  std::string box_text;  // CP1251, for the message box
  std::string log_line;  // UTF-8, "title: text" and a line feed, for stderr
};

// The report of the exception in flight; call only inside a catch block. The message is what()
// of a std::exception (CP1251, as InstallError carries it), else "?".
inline ErrorReport ReportCurrentError(const std::string& app_title) {
  std::string message;
  try {
    throw;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "?";
  }
  ErrorReport report;
  report.box_text = ErrorBoxText(message);
  report.log_line = core::ToUtf8(app_title) + ": " + core::ToUtf8(report.box_text) + "\n";
  return report;
}

// Runs handler; an error that leaves it is reported through show(const ErrorReport&), which
// writes the log line and shows the box, and the caller goes on.
template <typename Handler, typename Show>
void Guarded(const std::string& app_title, Handler&& handler, Show&& show) {
  ErrorReport report;
  try {
    handler();
    return;
  } catch (...) {
    report = ReportCurrentError(app_title);
  }
  show(report);
}

}  // namespace ui
