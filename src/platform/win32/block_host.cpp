// The primitives of a copy block on Windows.
#include "platform/win32/block_host.h"

#include <atomic>
#include <cstdint>

#include "host/win32/windows.h"
#include "platform/win32/file_checks.h"
#include "platform/win32/paths.h"

namespace platform::win32 {

using host::win32::ErrorText;
using host::win32::ScopedFile;
using host::win32::ScopedHandle;
using host::win32::WideFromWtf8;
using host::win32::Wtf8FromWide;

namespace {

bool Fail(std::string* why, DWORD error) {
  if (why != nullptr) *why = ErrorText(error);
  return false;
}

std::wstring Wide(const std::string& path) {
  return WideFromWtf8(path);
}

// The block's own names: temporaries, backups, the journal, the checks' probes.
bool IsOwnName(const std::wstring& path) {
  const std::size_t sep = path.find_last_of(L'\\');
  const std::wstring_view name =
      std::wstring_view(path).substr(sep == std::wstring::npos ? 0 : sep + 1);
  return name.rfind(L".install-", 0) == 0;
}

// A 64-bit mix (splitmix64's finaliser), for the fallback token.
std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ull;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

}  // namespace

std::string NewBlockToken() {
  std::uint64_t value = 0;
  if (!::RtlGenRandom(&value, sizeof value)) {
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    static std::uint64_t calls = 0;
    value = Mix(::GetTickCount64() ^ Mix(::GetCurrentProcessId() + (++calls << 32)) ^
                Mix(static_cast<std::uint64_t>(counter.QuadPart)));
  }
  std::string token(16, '0');
  for (int i = 15; i >= 0; --i, value >>= 4) token[i] = "0123456789abcdef"[value & 15];
  return token;
}

bool Win32BlockHost::Exists(const std::string& path) {
  return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Win32BlockHost::Rename(const std::string& from, const std::string& to, std::string* why) {
  const std::wstring wide_from = Wide(from);
  const std::wstring wide_to = Wide(to);
  if (!::MoveFileExW(wide_from.c_str(), wide_to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = ::GetLastError();
    // Refused because of the file there: say why as the check before the block would have.
    if ((error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) &&
        ::GetFileAttributesW(wide_to.c_str()) != INVALID_FILE_ATTRIBUTES) {
      std::string reason;
      if (!CanReplaceNative(wide_to, &reason)) {
        if (why != nullptr) *why = reason;
        return false;
      }
    }
    return Fail(why, error);
  }
  // A backup linked to the file it was moved back over may still hold its own name.
  if (linked_.erase(from) > 0) ::DeleteFileW(wide_from.c_str());
  return true;
}

bool Win32BlockHost::Keep(const std::string& path, const std::string& backup, std::string* why) {
  const std::wstring wide_path = Wide(path);
  const std::wstring wide_backup = Wide(backup);
  const DWORD attributes = ::GetFileAttributesW(wide_path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return Fail(why, ::GetLastError());
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Fail(why, ERROR_DIRECTORY);
  if (::CreateHardLinkW(wide_backup.c_str(), wide_path.c_str(), nullptr)) {
    linked_.insert(backup);
    return true;
  }
  // No second names on this volume (or not for this file): the old file moves to the backup.
  if (!::MoveFileExW(wide_path.c_str(), wide_backup.c_str(), MOVEFILE_WRITE_THROUGH)) {
    return Fail(why, ::GetLastError());
  }
  return true;
}

bool Win32BlockHost::CanReplaceNow(const std::string& path, std::string* why) {
  return CanReplaceNative(Wide(path), why);
}

bool Win32BlockHost::Remove(const std::string& path) {
  linked_.erase(path);
  const std::wstring wide = Wide(path);
  if (::DeleteFileW(wide.c_str())) return true;
  if (::GetLastError() != ERROR_ACCESS_DENIED || !IsOwnName(wide)) return false;
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0 ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return false;
  }
  return ::SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) &&
         ::DeleteFileW(wide.c_str());
}

bool Win32BlockHost::RemoveEmptyFolder(const std::string& path) {
  return ::RemoveDirectoryW(Wide(path).c_str()) != 0;
}

std::vector<std::string> Win32BlockHost::Names(const std::string& folder) {
  std::vector<std::string> names;
  std::wstring pattern = Wide(folder);
  if (pattern.empty()) return names;
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  const HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found,
                                        FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(Wtf8FromWide(name));
  } while (::FindNextFileW(find, &found));
  ::FindClose(find);
  return names;
}

namespace {

// The files to flush, taken one at a time by each flushing thread; a failure stops them all.
struct FlushWork {
  const std::vector<std::string>* paths;
  std::vector<DWORD> errors;         // per file: set by the one thread that took it
  std::atomic<std::size_t> next{0};  // the next file not yet taken
  std::atomic<bool> failed{false};
};

DWORD WINAPI Flush(void* argument) {
  FlushWork& work = *static_cast<FlushWork*>(argument);
  for (std::size_t i = work.next++; i < work.paths->size() && !work.failed; i = work.next++) {
    // The data written through another handle is the file's, and flushing any handle of the
    // file puts it on the disk.
    ScopedFile file(::CreateFileW(Wide((*work.paths)[i]).c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || !::FlushFileBuffers(file.get())) {
      work.errors[i] = ::GetLastError();
      if (work.errors[i] == ERROR_SUCCESS) work.errors[i] = ERROR_WRITE_FAULT;
      work.failed = true;
    }
  }
  return 0;
}

}  // namespace

bool Win32BlockHost::FlushFiles(const std::vector<std::string>& paths, std::size_t* failed,
                                std::string* why) {
  // Several flushes at once: the disk and the file system's log serve them together, where one
  // after another each would wait for the one before. The calling thread flushes too, so a
  // thread that cannot be started only makes it slower.
  constexpr std::size_t kHelpers = 7;
  FlushWork work;
  work.paths = &paths;
  work.errors.assign(paths.size(), ERROR_SUCCESS);
  std::vector<ScopedHandle> helpers;
  for (std::size_t t = 0; t < kHelpers && t + 1 < paths.size() / 4; ++t) {
    ScopedHandle thread(::CreateThread(nullptr, 64 * 1024, Flush, &work,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (thread) helpers.push_back(std::move(thread));
  }
  Flush(&work);
  for (const ScopedHandle& thread : helpers) ::WaitForSingleObject(thread.get(), INFINITE);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (work.errors[i] == ERROR_SUCCESS) continue;
    if (failed != nullptr) *failed = i;
    return Fail(why, work.errors[i]);
  }
  return true;
}

bool Win32BlockHost::AppendJournal(const std::string& path, std::string_view bytes, bool durable,
                                   std::string* why) {
  ScopedFile file(::CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return Fail(why, ::GetLastError());
  while (!bytes.empty()) {
    const DWORD ask = bytes.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes.size());
    DWORD done = 0;
    if (!::WriteFile(file.get(), bytes.data(), ask, &done, nullptr)) {
      return Fail(why, ::GetLastError());
    }
    if (done == 0) return Fail(why, ERROR_DISK_FULL);
    bytes.remove_prefix(done);
  }
  if (durable && !::FlushFileBuffers(file.get())) return Fail(why, ::GetLastError());
  return true;
}

bool Win32BlockHost::ReadJournalChecked(const std::string& path, std::optional<std::string>* bytes,
                                        std::string* why) {
  bytes->reset();
  ScopedFile file(::CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || Fail(why, error);
  }
  std::string data;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) {
      return Fail(why, ::GetLastError());
    }
    if (got == 0) break;
    data.append(buffer, got);
  }
  *bytes = std::move(data);
  return true;
}

std::optional<std::string> Win32BlockHost::ReadJournal(const std::string& path) {
  std::optional<std::string> bytes;
  ReadJournalChecked(path, &bytes, nullptr);
  return bytes;
}

}  // namespace platform::win32
