// The FileSystem port on Windows: script paths mapped by NativePath (wide, long-path form), files
// written beside their destination under a temporary name and moved into place only when complete.
#pragma once

#include <string>
#include <vector>

#include "core/ports.h"

namespace platform::win32 {

// Every *why text is CP1251: the system's text for the error code, with nothing added.
class Win32FileSystem : public core::FileSystem {
 public:
  // True for an existing file; false for folders and missing names.
  bool FileExists(const std::string& path) override;

  // Opens an existing file for reading (others may read it too, nobody may write it meanwhile).
  // Fails (nothing, *why set) when it cannot be opened or is a folder. Size() is taken at open.
  // Mode() is 0: Windows files carry no permission bits.
  std::unique_ptr<core::InputFile> OpenRead(const std::string& path, std::string* why) override;

  // Creates a new hidden temporary file (unique name, never an existing one) in the destination's
  // folder, which must exist. Write loops until every byte is written and fails on any error
  // (full disk, I/O error). Commit ignores the mode, flushes the file's data to the disk
  // (FlushFileBuffers), closes it and moves it over the destination with
  // MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), which returns once the move
  // itself is on the disk. A destination marked read-only is never replaced: the create fails
  // (before anything is written) and so does Commit (asked again before the move), with the
  // system's text for ERROR_ACCESS_DENIED; any other attribute is left to the move. On any
  // failure, and when the file is destroyed uncommitted, the temporary is deleted and the
  // destination stays.
  std::unique_ptr<core::OutputFile> CreateReplacing(const std::string& path,
                                                    std::string* why) override;

  // Creates every missing folder of the path, outermost first; a trailing separator is ignored and
  // existing folders are fine. Fails for an empty path, when a part of the path exists as a file,
  // or when CreateDirectoryW fails (no right, no such drive).
  // Each folder made is appended to *made in its long form ("\\?\C:\..."), as CP1251.
  bool MakeFolders(const std::string& path, std::string* why,
                   std::vector<std::string>* made = nullptr) override;

  // RemoveDirectoryW: only an empty folder goes.
  bool RemoveEmptyFolder(const std::string& path) override;

  // The script path with "\" separators, a run of them as one but for a leading pair (a
  // network path); not made absolute; a long-form path ("\\?\") without its prefix.
  std::string HostPath(const std::string& path) const override;
};

// The same operations on wide host paths (already in the long form), for the other services.
std::unique_ptr<core::OutputFile> CreateReplacingNative(const std::wstring& native,
                                                        std::string* why);
// Each folder made is appended to *made (when not null), outermost first.
bool MakeFoldersNative(const std::wstring& native, std::string* why,
                       std::vector<std::wstring>* made = nullptr);

}  // namespace platform::win32
