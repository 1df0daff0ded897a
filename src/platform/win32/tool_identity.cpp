// File identity for mkinstall on Windows: the volume's serial number and the file's index, read
// through a handle opened for attributes only (which any sharing mode allows).
#include "platform/tool_identity.h"

#include "host/win32/windows.h"
#include "platform/win32/paths.h"

namespace platform {

using win32::LongPath;
using host::win32::ScopedFile;
using host::win32::WideFromUtf8;

namespace {

bool Identity(const std::string& utf8, BY_HANDLE_FILE_INFORMATION* info) {
  ScopedFile file(::CreateFileW(LongPath(WideFromUtf8(utf8)).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return file && ::GetFileInformationByHandle(file.get(), info);
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION ia, ib;
  if (!Identity(a, &ia) || !Identity(b, &ib)) return false;
  return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh && ia.nFileIndexLow == ib.nFileIndexLow;
}

}  // namespace platform
