// The one way the POSIX services write a file: beside its destination under a temporary name (in
// a folder reached by the link rule of folder_walk.h), its bits given, its data flushed, renamed
// over the destination, the folder flushed; on any failure, on destruction before that, and on an
// ending signal, the temporary is removed and the destination stays as it was. The installer's
// blocks use the same files but queue them instead of renaming (file_system.h).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/ports.h"

namespace platform::posix {

// The installer's file mode creation mask, read from the process on the first call (main calls
// it at start, while one thread runs: reading the umask means setting it for a moment).
std::uint32_t InstallerUmask();

// The permission bits of an installed file: rwxr-xr-x when the stored or source file was
// executable by its owner, else rw-r--r--, less umask. Nothing else of the stored bits is kept,
// so a package can never make a file writable by others or set-id.
mode_t InstalledMode(std::uint32_t stored, std::uint32_t umask);

// False (with *why: the system's text) when name in the folder open as folder_fd could not be
// replaced in place: a folder (EISDIR), a file the effective user could not write (EACCES: mode
// 0444, another user's; renaming over it would replace a file its owner marked read-only, which
// the rename, ruled by the folder's permissions, never asks), a file marked immutable or
// append-only (EPERM). Root may replace any other file, as it may write any. A missing name and
// a symbolic link (replaced itself, never followed) pass. *error (when not null): the error's code.
bool ReplaceableAt(int folder_fd, const std::string& name, std::string* why, int* error = nullptr);

// Where a file inside a block goes once complete: given its temporary's full path (closed, its
// bits set) and the slot the signal handlers know it by (RememberLeftover), which the queue then
// owns; false (with *why) when it cannot be queued.
using QueueFile = std::function<bool(const std::string& temp, int slot, std::string* why)>;

// Starts writing name in the folder open as folder_fd (duplicated: the caller keeps its own) at
// folder (its path, for the signal handlers): the temporary temp_name is made there (O_EXCL,
// mode 0600 until Commit). With queue, Commit hands the file to it instead of renaming it (a large
// file's writeback is started first). Nothing (with *why) on failure.
std::unique_ptr<core::OutputFile> StartFile(int folder_fd, const std::string& folder,
                                            const std::string& name, const std::string& temp_name,
                                            std::uint32_t umask, QueueFile queue, std::string* why);

// The single-file writer on a native path (UTF-8, "/" separators): the folder must exist and is
// reached by the link rule; the destination must be replaceable (ReplaceableAt), asked again
// just before the rename. Its Write loops over partial writes and EINTR and fails on any other
// error (full disk, file size limit with SIGXFSZ ignored, I/O error); Commit(mode) gives the
// file InstalledMode(mode, umask) and puts it in place.
std::unique_ptr<core::OutputFile> CreateReplacingNative(const std::string& native, std::string* why,
                                                        std::uint32_t umask = InstallerUmask());

}  // namespace platform::posix
