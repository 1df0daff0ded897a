// The FileSystem port on POSIX hosts: script paths mapped by NativePath, files written beside
// their destination under a temporary name and renamed into place only when complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/ports.h"

namespace platform::posix {

// The installer's file mode creation mask, read from the process on the first call (main calls
// it at start, while one thread runs: reading the umask means setting it for a moment).
std::uint32_t InstallerUmask();

// Every *why text is CP1251: the system's reason (strerror), with nothing added unless said.
//
// Symbolic links on the way: a link among the folders of a destination (MakeFolders: of the
// folder made) that is owned by neither root nor the effective user is refused, and *why names
// it: "<link>: Permission denied". Such a link could send root's files anywhere. A link at the
// destination's own name is never followed: Commit renames over it.
// The most files one batch holds (see PosixFileSystem): each queued temporary keeps a slot for
// the signal handlers, of which there is a fixed number.
constexpr std::size_t kMaxBatchFiles = 1000;

// When the files queued by Commit are put in place: as soon as the batch holds this many files,
// bytes or distinct folders (each held open until then).
struct BatchLimits {
  std::size_t files = kMaxBatchFiles;  // at most kMaxBatchFiles, at least 1
  std::uint64_t bytes = std::uint64_t{64} << 20;
  std::size_t folders = 256;
};

class CommitBatch;

class PosixFileSystem : public core::FileSystem {
 public:
  // umask masks the bits of every installed file; limits bound each batch.
  explicit PosixFileSystem(std::uint32_t umask = InstallerUmask(), BatchLimits limits = {});
  // Files still queued are discarded: their temporaries removed, their destinations untouched.
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  // True for an existing regular file (or a link to one); false for folders and missing names.
  bool FileExists(const std::string& path) override;

  // Opens an existing file read-only. Fails (nothing, *why set) when it cannot be opened or is a
  // folder. The file's Size() and Mode() come from fstat at open time.
  std::unique_ptr<core::InputFile> OpenRead(const std::string& path, std::string* why) override;

  // Creates a new temporary file (O_EXCL, unique name, mode 0600 until Commit) in the
  // destination's folder, which must exist. Fails when the folder is missing or not writable,
  // for a foreign link on the way, or (EACCES, "Permission denied") when a file the effective
  // user could not write in place (mode 0444, another user's) is at the destination's name:
  // such a file is never replaced, here nor at CommitPending, which asks again before the rename.
  // The returned file's Write loops over partial writes and EINTR and fails on any other error
  // (full disk, file size limit with SIGXFSZ ignored, I/O error). Commit(mode) gives the file 0755
  // when mode has the owner's execute bit, else 0644, less the umask (the other stored bits, set-id
  // and sticky included, are never handed out), starts its writeback when it holds 1 MiB or more,
  // closes it and queues it:
  // CommitPending puts it in place. On any failure, and when the file is destroyed uncommitted, the
  // temporary is unlinked and the destination stays as it was. The returned file must not outlive
  // this object.
  std::unique_ptr<core::OutputFile> CreateReplacing(const std::string& path,
                                                    std::string* why) override;

  // Creates every missing folder of the path (mode 0777 less the umask), outermost first; a
  // trailing separator is ignored and existing folders are fine. A folder made or found here is
  // not asked again (here nor by CreateReplacing) until the batch in progress is put in place.
  // Fails for an empty path, when a part of the path exists as something other than a folder
  // (ENOTDIR), for a foreign link on the way, or when mkdir fails. Each folder made is appended to
  // *made as the script path of its native path.
  bool MakeFolders(const std::string& path, std::string* why,
                   std::vector<std::string>* made = nullptr) override;

  // rmdir: only an empty folder goes.
  bool RemoveEmptyFolder(const std::string& path) override;

  // The queued files go in place when all is true or the batch is full (BatchLimits): one
  // syncfs of each file system they are on (where that fails or is missing, an fsync of each
  // file), then each renamed over its destination in queue order, asking again just before
  // whether a foreign link is on the way or the file there may not be replaced, then one fsync
  // of each folder renamed into. Until the rename, a file is only under its temporary's name.
  bool CommitPending(bool all, std::string* failed, std::string* why) override;
  // By the folder's identity and the name, so a relative or differently spelled path matches.
  bool Pending(const std::string& path) override;

  // The native path (NativePath) as CP1251: "/" separators, runs as one, "c:" as the root.
  std::string HostPath(const std::string& path) const override;

 private:
  std::uint32_t umask_;
  std::unique_ptr<CommitBatch> batch_;
  // Native folders known to be folders with no foreign link on the way, since the last batch.
  std::unordered_set<std::string> checked_folders_;
};

// CreateReplacing on a native path (UTF-8, "/" separators), for the other POSIX services. Its
// Commit puts the file in place at once: flushed, renamed, its folder flushed.
std::unique_ptr<core::OutputFile> CreateReplacingNative(const std::string& native, std::string* why,
                                                        std::uint32_t umask = InstallerUmask());

// Handlers for SIGINT, SIGTERM and SIGHUP (each one not ignored at the call): every temporary
// (the file being written and those queued) is removed, and the process then ends by the same
// signal, so its status says it was interrupted (a shell shows 128 + the signal's number). For
// main, at start.
void RemoveTemporaryOnSignals();

}  // namespace platform::posix
