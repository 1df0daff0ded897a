// Starting a program and waiting for its end.
#include "platform/win32/processes.h"

#include "host/win32/messages.h"

#include "host/win32/windows.h"
#include "platform/win32/paths.h"

namespace platform::win32 {

using host::win32::ErrorText;
using host::win32::ScopedHandle;
using host::win32::WideFromCp1251;

namespace {

}  // namespace

std::wstring ProcessPath(const char* path) {
  const std::wstring wide = WideFromCp1251(path);
  std::wstring out;
  for (std::size_t i = 0; i < wide.size(); ++i) {
    const bool sep = wide[i] == L'\\' || wide[i] == L'/';
    if (sep && i > 1 && !out.empty() && out.back() == L'\\') continue;
    out += sep ? L'\\' : wide[i];
  }
  return out;
}

bool Win32Processes::StartAndWait(const char* program, const char* folder, int* exit_code,
                                  std::string* why) {
  // On every false return *why holds the system's text and *exit_code is left untouched.
  if (program == nullptr || program[0] == '\0') {
    *why = ErrorText(ERROR_FILE_NOT_FOUND);
    return false;
  }
  const std::wstring application = ProcessPath(program);
  const std::wstring current = folder == nullptr ? std::wstring() : ProcessPath(folder);

  SECURITY_ATTRIBUTES process_attributes{};
  process_attributes.nLength = sizeof process_attributes;
  // This makes the two new handles inheritable; the TRUE passed to CreateProcessW is separate and
  // hands this process's inheritable handles to the child.
  process_attributes.bInheritHandle = TRUE;
  SECURITY_ATTRIBUTES thread_attributes = process_attributes;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(application.c_str(), nullptr, &process_attributes, &thread_attributes,
                        TRUE, NORMAL_PRIORITY_CLASS, nullptr,
                        current.empty() ? nullptr : current.c_str(), &startup, &info)) {
    *why = ErrorText(::GetLastError());
    return false;
  }
  const ScopedHandle process(info.hProcess);
  // The thread handle is never used, but it must still be closed.
  const ScopedHandle thread(info.hThread);
  // The wait ends with the process; meanwhile each message that arrives is answered.
  HANDLE waited = process.get();
  DWORD woke = 0;
  // With one handle, WAIT_OBJECT_0 means the process ended and WAIT_OBJECT_0 + 1 means input
  // arrived; any other value leaves the loop as a failure.
  while ((woke = ::MsgWaitForMultipleObjects(1, &waited, FALSE, INFINITE, QS_ALLINPUT)) ==
         WAIT_OBJECT_0 + 1) {
    host::win32::AnswerSystemMessages();
  }
  DWORD code = 0;
  // A failed wait does not stop the program: it may still be running when false is returned. An
  // exit code above INT_MAX turns negative, 0xFFFFFFFF giving -1.
  if (woke != WAIT_OBJECT_0 || !::GetExitCodeProcess(process.get(), &code)) {
    *why = ErrorText(::GetLastError());
    return false;
  }
  *exit_code = static_cast<int>(code);
  return true;
}

}  // namespace platform::win32
