// The program that start blocks run in the Windows tests: it records how it was started. After
// sleeping RECORD_START_DELAY_MS milliseconds (when set), it writes two lines, UTF-8, each ended
// by "\n", to the file named by RECORD_START_FILE: its current folder, then its whole command
// line. The record is written under a temporary name and renamed, so it appears complete or not
// at all; a reader that sees it knows the program has got that far. Exits 0 (1 when the record
// cannot be written, 2 without RECORD_START_FILE).
// Built on its own, without the project's include path; the Windows headers still come in through
// the project's one header.
#include "../../../src/host/win32/windows.h"

#include <cwchar>
#include <string>

namespace {

std::wstring Environment(const wchar_t* name) {
  const DWORD need = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (need == 0) return {};
  std::wstring value(need, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(name, value.data(), need);
  value.resize(got < need ? got : 0);
  return value;
}

std::wstring CurrentFolder() {
  const DWORD need = ::GetCurrentDirectoryW(0, nullptr);
  if (need == 0) return {};
  std::wstring folder(need, L'\0');
  const DWORD got = ::GetCurrentDirectoryW(need, folder.data());
  folder.resize(got < need ? got : 0);
  return folder;
}

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                          nullptr, nullptr);
  }
  return out;
}

}  // namespace

int wmain() {
  const std::wstring record = Environment(L"RECORD_START_FILE");
  if (record.empty()) return 2;
  const std::wstring delay = Environment(L"RECORD_START_DELAY_MS");
  if (!delay.empty()) ::Sleep(static_cast<DWORD>(std::wcstoul(delay.c_str(), nullptr, 10)));

  const std::string text = Utf8(CurrentFolder()) + "\n" + Utf8(::GetCommandLineW()) + "\n";
  const std::wstring temp = record + L".part";
  bool written = false;
  {
    host::win32::ScopedFile file(::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr,
                                                   CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD done = 0;
    written =
        file &&
        ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &done, nullptr) &&
        done == text.size();
  }
  if (!written || !::MoveFileExW(temp.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    ::DeleteFileW(temp.c_str());
    return 1;
  }
  const std::wstring exit_code = Environment(L"RECORD_START_EXIT");
  return exit_code.empty() ? 0 : static_cast<int>(std::wcstoul(exit_code.c_str(), nullptr, 10));
}
