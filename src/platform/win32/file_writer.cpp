// Temporary files beside their destinations, and the 32-bit-count loops around WriteFile and
// ReadFile.
#include "platform/win32/file_writer.h"

#include <atomic>
#include <utility>

namespace platform::win32 {

using host::win32::ScopedFile;

namespace {

constexpr std::size_t kLargestCall = 0x40000000;  // 1 GiB: well inside a DWORD count

// Clamps one call to 1 GiB, since a plain cast would turn a 4 GiB size into 0. Callers must expect
// a short count.
DWORD Count(std::size_t size) {
  return static_cast<DWORD>(size > kLargestCall ? kLargestCall : size);
}

// Peels off the low four bits and puts each digit in front, so 0x1a2 gives "1a2". Testing after
// the first pass makes 0 give "0".
std::wstring Hex(std::uint32_t value) {
  std::wstring out;
  do {
    out.insert(out.begin(), L"0123456789abcdef"[value & 15]);
    value >>= 4;
  } while (value != 0);
  return out;
}

}  // namespace

DWORD WriteAll(HANDLE file, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    DWORD done = 0;
    if (!::WriteFile(file, bytes.data(), Count(bytes.size()), &done, nullptr)) {
      return ::GetLastError();
    }
    if (done == 0) return ERROR_DISK_FULL;  // no progress and no error
    bytes = bytes.subspan(done);
  }
  return ERROR_SUCCESS;
}

// Makes a single call, so *got may be less than the buffer holds; success with 0 bytes for a
// non-empty buffer means end of file.
DWORD ReadSome(HANDLE file, std::span<std::uint8_t> buffer, std::size_t* got) {
  DWORD n = 0;
  if (!::ReadFile(file, buffer.data(), Count(buffer.size()), &n, nullptr)) {
    *got = 0;
    return ::GetLastError();
  }
  *got = n;
  return ERROR_SUCCESS;
}

// The folder must end with its separator, because the name is appended directly: process 0x1a2c
// with counter 0 and prefix ".install-" gives ".install-1a2c-0.tmp".
TemporaryFile TemporaryFile::CreateIn(const std::wstring& folder, std::wstring_view prefix,
                                      DWORD attributes, DWORD* error) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring path = folder + std::wstring(prefix) + Hex(::GetCurrentProcessId()) + L"-" +
                        Hex(counter.fetch_add(1)) + L".tmp";
    TemporaryFile file = CreateAt(std::move(path), attributes, error);
    // Only a taken name is worth another number; other errors go back at once with an empty file.
    if (file || (*error != ERROR_FILE_EXISTS && *error != ERROR_ALREADY_EXISTS)) return file;
  }
  *error = ERROR_FILE_EXISTS;
  return {};
}

TemporaryFile TemporaryFile::CreateAt(std::wstring path, DWORD attributes, DWORD* error) {
  TemporaryFile file;
  file.file_.Reset(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 attributes, nullptr));
  if (!file.file_) {
    *error = ::GetLastError();
    return {};
  }
  // Set only once the file was created here, so Discard cannot delete a file that already held the
  // name.
  file.path_ = std::move(path);
  *error = ERROR_SUCCESS;
  return file;
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : file_(std::move(other.file_)), path_(std::exchange(other.path_, {})) {}

TemporaryFile& TemporaryFile::operator=(TemporaryFile&& other) noexcept {
  if (this != &other) {
    Discard();
    file_ = std::move(other.file_);
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

DWORD TemporaryFile::Write(std::span<const std::uint8_t> bytes) {
  if (!file_) return ERROR_INVALID_HANDLE;
  return WriteAll(file_.get(), bytes);
}

DWORD TemporaryFile::Close(bool flush) {
  if (!file_) return ERROR_INVALID_HANDLE;
  if (flush && !::FlushFileBuffers(file_.get())) return ::GetLastError();
  // Ownership is given up before closing, so the handle is not closed twice. The path stays for
  // MoveOver, Release or Discard.
  if (!::CloseHandle(file_.release())) return ::GetLastError();
  ::SetFileAttributesW(path_.c_str(), FILE_ATTRIBUTE_NORMAL);
  return ERROR_SUCCESS;
}

DWORD TemporaryFile::MoveOver(const std::wstring& destination) {
  // Close must come first: the handle was opened without sharing, which would block the move.
  if (file_ || path_.empty()) return ERROR_INVALID_HANDLE;
  if (!::MoveFileExW(path_.c_str(), destination.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return ::GetLastError();
  }
  path_.clear();
  return ERROR_SUCCESS;
}

std::wstring TemporaryFile::Release() {
  file_.Reset();
  return std::exchange(path_, {});
}

void TemporaryFile::Discard() {
  // The handle goes before the name, since the unshared open file could not be deleted.
  file_.Reset();
  if (!path_.empty()) ::DeleteFileW(path_.c_str());
  path_.clear();
}

}  // namespace platform::win32
