// The one way a Windows file of this project is written so that it never shows half-written: a
// temporary beside its destination, created new, written, then moved over the destination (alone,
// or by a copy block that takes it over), and deleted on every other way out. Used by the
// installer's files and by mkinstall's output alike.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "host/win32/windows.h"

namespace platform::win32 {

// Writes all of bytes, in pieces WriteFile's 32-bit count can take: ERROR_SUCCESS, or the error
// code (ERROR_DISK_FULL when the system writes nothing and says nothing).
DWORD WriteAll(HANDLE file, std::span<const std::uint8_t> bytes);

// Reads up to buffer.size() bytes (at most 1 GiB at once: ReadFile's count is 32-bit) into *got:
// ERROR_SUCCESS, or the error code. A short count is a normal result.
DWORD ReadSome(HANDLE file, std::span<std::uint8_t> buffer, std::size_t* got);

class TemporaryFile {
 public:
  // Creates a new file named folder + prefix + "<process>-<n>.tmp" (folder ends with "\"), the
  // process id and a counter in hex: unique among this program's writers, and CREATE_NEW makes
  // sure (a name in use is skipped). Empty (with *error) when it cannot be created.
  static TemporaryFile CreateIn(const std::wstring& folder, std::wstring_view prefix,
                                DWORD attributes, DWORD* error);
  // Creates exactly path, which must be new. Empty (with *error) when it cannot be created.
  static TemporaryFile CreateAt(std::wstring path, DWORD attributes, DWORD* error);

  TemporaryFile() = default;
  ~TemporaryFile() { Discard(); }
  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // True while the temporary exists and is this object's (created, not yet moved, handed on or
  // deleted).
  explicit operator bool() const { return !path_.empty(); }
  const std::wstring& path() const { return path_; }
  bool open() const { return static_cast<bool>(file_); }

  // Writes every byte: ERROR_SUCCESS or the error code; ERROR_INVALID_HANDLE once closed.
  DWORD Write(std::span<const std::uint8_t> bytes);
  // Flushes the data to the disk when flush is set (a file moved over another must not come back
  // empty after a power loss), closes it, and clears the attributes it was made with (a move
  // keeps them). The temporary stays. ERROR_SUCCESS or the error code.
  DWORD Close(bool flush);
  // Moves the closed temporary over destination, written through (MOVEFILE_REPLACE_EXISTING |
  // MOVEFILE_WRITE_THROUGH); on success it is no longer this object's. ERROR_SUCCESS or the error
  // code (a read-only destination, one held open without sharing); the temporary then stays.
  DWORD MoveOver(const std::wstring& destination);
  // Hands the closed temporary on (to a copy block, which moves or deletes it): its path.
  std::wstring Release();
  // Closes and deletes the temporary, if it is still this object's.
  void Discard();

 private:
  host::win32::ScopedFile file_;
  std::wstring path_;  // empty once moved, handed on or deleted
};

}  // namespace platform::win32
