// Checking a copy block's destination before anything is written: the volume's room, the files to
// replace, the folders to make.
#include "platform/win32/file_checks.h"

#include <cstdint>
#include <vector>

#include "core/error.h"
#include "core/messages.h"
#include "platform/win32/block_host.h"
#include "platform/win32/paths.h"

namespace platform::win32 {

using host::win32::Cp1251FromWide;
using host::win32::ErrorText;
using host::win32::ScopedFile;
using host::win32::WideFromWtf8;
using host::win32::Wtf8FromWide;

namespace {

using namespace core::messages;

bool Fail(std::string* why, DWORD error) {
  if (why != nullptr) *why = ErrorText(error);
  return false;
}

// The system's reason, then what the user can do about it.
bool FailWith(std::string* why, DWORD error, const std::string& what_to_do) {
  if (why != nullptr) *why = ErrorText(error) + "; " + what_to_do;
  return false;
}

// What to do where the system refused: rights for "access denied", else another folder.
std::string WhatToDo(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT ? kNeedRights.str()
                                                                       : kChooseAnotherFolder.str();
}

bool IsFolder(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// The path without trailing separators, but for the root's own.
std::wstring Trimmed(std::wstring path) {
  const std::size_t root = LongPathRootLength(path);
  while (path.size() > root && path.back() == L'\\') path.pop_back();
  return path;
}

// The folder a path is in: up to its last separator (the root keeps its own); the path itself
// when it is the root.
std::wstring Parent(const std::wstring& path) {
  const std::size_t root = LongPathRootLength(path);
  if (path.size() <= root) return path;
  const std::size_t sep = path.find_last_of(L'\\');
  if (sep == std::wstring::npos || sep < root) return path.substr(0, root);
  return Trimmed(path.substr(0, sep));
}

// The long-form prefix taken off, for showing: "C:\", "\\server\share\".
std::wstring Shown(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
  if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
  return path;
}

// The names of the programs the Restart Manager says hold the file, ", " between them; empty when
// it names none or is not there. The library is loaded when needed, from the system's folder
// only, so that the installer's own imports stay as they are and no file beside the installer is
// taken for it.
std::wstring ProgramsHolding(const std::wstring& native) {
  const HMODULE library =
      ::LoadLibraryExW(L"rstrtmgr.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (library == nullptr) return {};
  using StartSession = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
  using RegisterResources = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT,
                                           LPCWSTR*);
  using GetList = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, DWORD*);
  using EndSession = DWORD(WINAPI*)(DWORD);
  const auto start = reinterpret_cast<StartSession>(
      reinterpret_cast<void (*)()>(::GetProcAddress(library, "RmStartSession")));
  const auto add = reinterpret_cast<RegisterResources>(
      reinterpret_cast<void (*)()>(::GetProcAddress(library, "RmRegisterResources")));
  const auto list = reinterpret_cast<GetList>(
      reinterpret_cast<void (*)()>(::GetProcAddress(library, "RmGetList")));
  const auto end = reinterpret_cast<EndSession>(
      reinterpret_cast<void (*)()>(::GetProcAddress(library, "RmEndSession")));
  std::wstring names;
  DWORD session = 0;
  WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
  if (start != nullptr && add != nullptr && list != nullptr && end != nullptr &&
      start(&session, 0, key) == ERROR_SUCCESS) {
    // The Restart Manager takes the path as programs name it, without the long-form prefix
    // where the path is short enough to have one.
    const std::wstring path = native.size() < MAX_PATH + 4 ? Shown(native) : native;
    LPCWSTR files[] = {path.c_str()};
    std::vector<RM_PROCESS_INFO> found;
    UINT needed = 0;
    UINT count = 0;
    DWORD reasons = 0;
    if (add(session, 1, files, 0, nullptr, 0, nullptr) == ERROR_SUCCESS) {
      // The list may grow between the two calls: ask again while it does.
      for (int attempt = 0; attempt < 3; ++attempt) {
        count = static_cast<UINT>(found.size());
        const DWORD result =
            list(session, &needed, &count, found.empty() ? nullptr : found.data(), &reasons);
        if (result == ERROR_SUCCESS) break;
        count = 0;
        if (result != ERROR_MORE_DATA) break;
        found.resize(needed);
      }
    }
    for (UINT i = 0; i < count && i < found.size(); ++i) {
      const std::wstring name = found[i].strAppName;
      if (name.empty() || names.find(L"\"" + name + L"\"") != std::wstring::npos) continue;
      if (!names.empty()) names += L", ";
      names += L"\"" + name + L"\"";
    }
    end(session);
  }
  ::FreeLibrary(library);
  return names;
}

}  // namespace

std::string InUseReason(const std::wstring& native) {
  const std::wstring programs = ProgramsHolding(native);
  return ErrorText(ERROR_SHARING_VIOLATION) + "; " +
         (programs.empty() ? kFileInUse.str()
                           : core::FormatMessage(kFileInUseBy, Cp1251FromWide(programs)));
}

bool SpaceNative(const std::wstring& native, core::VolumeSpace* space, std::string* why) {
  if (native.empty()) return Fail(why, ERROR_PATH_NOT_FOUND);
  // The nearest folder that exists: the path's own, or one around it.
  std::wstring folder = Trimmed(native);
  for (;;) {
    if (IsFolder(::GetFileAttributesW(folder.c_str()))) break;
    const std::wstring parent = Parent(folder);
    if (parent == folder) break;  // the root: asked as it is, and its failure is the answer
    folder = parent;
  }
  if (folder.size() == LongPathRootLength(folder) && folder.back() != L'\\') folder += L'\\';
  ULARGE_INTEGER free_to_caller;
  if (!::GetDiskFreeSpaceExW(folder.c_str(), &free_to_caller, nullptr, nullptr)) {
    return Fail(why, ::GetLastError());
  }
  std::wstring volume(folder.size() + 2, L'\0');
  if (::GetVolumePathNameW(folder.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
    volume.resize(std::wcslen(volume.c_str()));
  } else {
    volume = folder.substr(0, LongPathRootLength(folder));
  }
  core::VolumeSpace out;
  out.free_bytes = free_to_caller.QuadPart;
  out.volume = Cp1251FromWide(Shown(volume));
  // The volume's own path names it (its serial number would need read access to the device,
  // which a user need not have: Wine says so on stderr for its Z: drive).
  std::wstring id = volume;
  if (!id.empty()) ::CharLowerBuffW(id.data(), static_cast<DWORD>(id.size()));
  out.id = Wtf8FromWide(id);
  DWORD sectors_per_cluster = 0;
  DWORD bytes_per_sector = 0;
  DWORD free_clusters = 0;
  DWORD clusters = 0;
  if (::GetDiskFreeSpaceW(volume.c_str(), &sectors_per_cluster, &bytes_per_sector,
                          &free_clusters, &clusters) &&
      sectors_per_cluster > 0 && bytes_per_sector > 0) {
    out.unit = static_cast<std::uint64_t>(sectors_per_cluster) * bytes_per_sector;
  }
  *space = out;
  return true;
}

bool CanReplaceNative(const std::wstring& native, std::string* why) {
  if (native.empty() || native.back() == L'\\') return Fail(why, ERROR_PATH_NOT_FOUND);
  const DWORD attributes = ::GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = ::GetLastError();
    return IsMissing(error) || Fail(why, error);  // nothing there: nothing to replace
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    return FailWith(why, ERROR_DIRECTORY, kChooseAnotherFolder.str());
  }
  // Read-only: the user said it must not be written; the mark is never cleared on their behalf.
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    return FailWith(why, ERROR_ACCESS_DENIED, kReadOnlyFile.str());
  }
  // Writing and deleting, shared with nobody: what putting a new file in its place takes. A
  // running program, or a file a program holds open, is refused here.
  ScopedFile file(::CreateFileW(native.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (file) return true;
  const DWORD error = ::GetLastError();
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
    if (why != nullptr) *why = InUseReason(native);
    return false;
  }
  return FailWith(why, error, WhatToDo(error));
}

bool CanMakeFoldersNative(const std::wstring& native, std::string* why) {
  if (native.empty()) return Fail(why, ERROR_PATH_NOT_FOUND);
  const std::wstring path = Trimmed(native);
  const std::size_t root = LongPathRootLength(path);
  // The innermost part that exists, from the root in; each part on the way must be a folder.
  std::wstring existing;
  bool missing = false;
  for (std::size_t end = root; end <= path.size() && !missing; ++end) {
    if (end > root && end < path.size() && path[end] != L'\\') continue;
    if (end == root && root == 0) continue;  // no long form: nothing to begin from
    if (end > root && path[end - 1] == L'\\') continue;
    const std::wstring prefix = path.substr(0, end);
    const DWORD attributes = ::GetFileAttributesW(prefix.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = ::GetLastError();
      if (!IsMissing(error) || existing.empty()) return Fail(why, error);
      missing = true;
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return Fail(why, ERROR_DIRECTORY);
    } else {
      existing = prefix;
    }
  }
  if (existing.empty()) return Fail(why, ERROR_PATH_NOT_FOUND);
  // Whether it takes new entries, asked of the system itself: a folder (or, when nothing is
  // missing, a file that goes when closed) made there under a name of its own, removed at once.
  std::wstring probe = existing;
  if (probe.back() != L'\\') probe += L'\\';
  probe += L".install-check-" + WideFromWtf8(NewBlockToken());
  // Refused for want of rights: said so (the copy adds that another folder will do).
  const auto refused = [why](DWORD error) {
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT
               ? FailWith(why, error, kNeedRights.str())
               : Fail(why, error);
  };
  if (missing) {
    if (!::CreateDirectoryW(probe.c_str(), nullptr)) return refused(::GetLastError());
    ::RemoveDirectoryW(probe.c_str());
    return true;
  }
  ScopedFile file(::CreateFileW(probe.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  return static_cast<bool>(file) || refused(::GetLastError());
}

}  // namespace platform::win32
