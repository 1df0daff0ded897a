// The FileSystem port on POSIX hosts: script paths mapped by NativePath; every folder written into
// reached by the link rule of folder_walk.h and used through a descriptor; files written beside
// their destination under a temporary name, and a copy block's files put in place together
// (core/block_commit.h) or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/block_commit.h"
#include "core/ports.h"
#include "platform/posix/file_writer.h"
#include "platform/posix/folder_walk.h"
#include "platform/posix/temporaries.h"

namespace platform::posix {

class PosixBlockHost;

// Every *why text is CP1251: the system's reason (strerror), with nothing added unless said.
//
// Symbolic links on the way: a link among the folders of a destination that is owned by neither
// root nor the effective user is refused, and *why names it: "<link>: Permission denied". Such a
// link could send root's files anywhere. Links are judged one by one, those inside the targets of
// other links included, and the folders are used through descriptors, so a link swapped in after
// the check redirects nothing. A link at the destination's own name is never followed: the file
// is renamed over it.
class PosixFileSystem : public core::FileSystem {
 public:
  // umask masks the bits of every installed file; at most open_folders folders are held open
  // at a time, and no more than a quarter of the process's open-file limit.
  explicit PosixFileSystem(std::uint32_t umask = InstallerUmask(), std::size_t open_folders = 64);
  // An open block is aborted.
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  // True for an existing regular file (or a link to one); false for folders and missing names.
  bool FileExists(const std::string& path) override;

  // Opens an existing file read-only. Fails (nothing, *why set) when it cannot be opened or is a
  // folder. The file's Size() and Mode() come from fstat at open time. Inside a block, a file the
  // block queued for path (by its folder's identity and name) is read from its temporary.
  std::unique_ptr<core::InputFile> OpenRead(const std::string& path, std::string* why) override;

  // Makes the temporary in the destination's folder, which must exist, and fails when the folder
  // cannot be reached by the link rule or the destination is not replaceable (ReplaceableAt).
  // Outside a block, Commit puts the file in place as CreateReplacingNative's does; inside one it
  // queues it (see file_writer.h for Write and the bits).
  std::unique_ptr<core::OutputFile> CreateReplacing(const std::string& path,
                                                    std::string* why) override;

  // Creates every missing folder of the path (mode 0777 less the umask), outermost first, along
  // the link rule; a trailing separator is ignored and existing folders are fine. Fails for an
  // empty path, when a part of the path exists as something other than a folder (ENOTDIR), for a
  // foreign link on the way, or when mkdir fails. Each folder made is appended to *made as the
  // script path of its native path, and inside a block recorded for undoing.
  bool MakeFolders(const std::string& path, std::string* why,
                   std::vector<std::string>* made = nullptr) override;

  // rmdir: only an empty folder goes.
  bool RemoveEmptyFolder(const std::string& path) override;

  // statvfs of the nearest existing folder: what an unprivileged write may take (f_bavail), the
  // fragment size as unit, the volume named by its mount point.
  bool Space(const std::string& path, core::VolumeSpace* space, std::string* why) override;
  // ReplaceableAt, with the folder reached by the link rule and writable (a missing folder
  // passes: CanMakeFolders speaks for it); *why adds what the user can do.
  bool CanReplace(const std::string& path, std::string* why) override;
  // The existing part of the path is folders reached by the link rule, and, when a folder is
  // missing, the innermost existing one is writable on a writable file system.
  bool CanMakeFolders(const std::string& path, std::string* why) override;

  // The block's journal lies in dst_dir; a journal left there by an interrupted run is acted on
  // first (core::RecoverBlock). The block's flush is one syncfs of each file system it wrote to
  // (an fsync of each file where that fails or is missing), then the renames with the ending
  // signals blocked, each folder renamed into flushed after.
  bool BeginBlock(const std::string& dst_dir, std::string* why) override;
  bool EndBlock(std::string* failed, std::string* why) override;
  void AbortBlock() override;

  // The native path (NativePath) as CP1251: "/" separators, runs as one, "c:" as the root.
  std::string HostPath(const std::string& path) const override;

 private:
  // The block is over: what the signal handlers were told of is forgotten, the folders closed.
  void EndOfBlock();

  std::uint32_t umask_;
  FolderCache folders_;
  std::vector<int> made_slots_;  // the block's folders made, for the signal handlers
  // What the checks found of folders (native), so that each is asked once.
  std::unordered_set<std::string> missing_;
  std::unordered_set<std::string> writable_;
  std::unique_ptr<PosixBlockHost> host_;
  std::unique_ptr<core::BlockCommit> block_;
};

}  // namespace platform::posix
