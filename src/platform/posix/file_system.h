// The FileSystem port on POSIX hosts: script paths mapped by NativePath, files written beside
// their destination under a temporary name and renamed into place only when complete.
#pragma once

#include "core/ports.h"

namespace platform::posix {

// Every *why text is CP1251: the system's reason (strerror), with nothing added.
class PosixFileSystem : public core::FileSystem {
 public:
  // True for an existing regular file (or a link to one); false for folders and missing names.
  bool FileExists(const std::string& path) override;

  // Opens an existing file read-only. Fails (nothing, *why set) when it cannot be opened or is a
  // folder. The file's Size() and Mode() come from fstat at open time.
  std::unique_ptr<core::InputFile> OpenRead(const std::string& path, std::string* why) override;

  // Creates a new temporary file (O_EXCL, unique name, mode 0600 until Commit) in the
  // destination's folder, which must exist. Fails when the folder is missing or not writable.
  // The returned file's Write loops over partial writes and EINTR and fails on any other error
  // (full disk, file size limit with SIGXFSZ ignored, I/O error). Commit(mode) sets mode & 0777
  // (0: 0644; set-id and sticky bits are never given), closes the file and renames it over the
  // destination; on any failure, and when the file is destroyed uncommitted, the temporary is
  // unlinked and the destination stays as it was.
  std::unique_ptr<core::OutputFile> CreateReplacing(const std::string& path,
                                                    std::string* why) override;

  // Creates every missing folder of the path (mode 0777 less the umask), outermost first; a
  // trailing separator is ignored and existing folders are fine. Fails for an empty path, when a
  // part of the path exists as something other than a folder (ENOTDIR), or when mkdir fails.
  bool MakeFolders(const std::string& path, std::string* why) override;
};

// The same operations on native paths (UTF-8, "/" separators), for the other POSIX services.
std::unique_ptr<core::OutputFile> CreateReplacingNative(const std::string& native,
                                                        std::string* why);

}  // namespace platform::posix
