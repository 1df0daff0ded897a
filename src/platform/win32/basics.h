// The host's basics (host/win32) as the Windows host services name them, without their floor's
// prefix, and the one way those services report a failure to the installer.
#pragma once

#include <string>

#include "host/win32/text.h"
#include "host/win32/windows.h"

namespace platform::win32 {

using host::win32::ComApartment;
using host::win32::ComPtr;
using host::win32::Cp1251FromWide;
using host::win32::ErrorText;
using host::win32::ModulePath;
using host::win32::ScopedFile;
using host::win32::ScopedHandle;
using host::win32::ScopedKey;
using host::win32::ScopedLocal;
using host::win32::ScopedView;
using host::win32::SystemText;
using host::win32::TrimFolderNames;
using host::win32::Utf8FromWide;
using host::win32::WideFromCp1251;
using host::win32::WideFromUtf8;
using host::win32::WideFromWtf8;
using host::win32::Wtf8FromWide;

// Sets *why (when given) to the system's text for error, in CP1251 for the installer's messages;
// returns false, so that a failing call reads `return Fail(why, error);`.
inline bool Fail(std::string* why, DWORD error) {
  if (why != nullptr) *why = ErrorText(error);
  return false;
}

}  // namespace platform::win32
