// The FileSystem port on Windows: script paths mapped by NativePath (wide, long-path form), files
// written beside their destination under a temporary name and moved into place only when complete:
// one by one, or, inside a copy block, all together at the block's end (core/block_commit.h, on the
// primitives of block_host.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/block_commit.h"
#include "core/ports.h"
#include "platform/win32/block_host.h"

namespace platform::win32 {

// Every *why text is CP1251: the system's text for the error code, and for the checks before a
// block, what the user can do about it.
class Win32FileSystem : public core::FileSystem {
 public:
  Win32FileSystem();
  // A block still open is undone.
  ~Win32FileSystem() override;
  Win32FileSystem(const Win32FileSystem&) = delete;
  Win32FileSystem& operator=(const Win32FileSystem&) = delete;

  // True for an existing file; false for folders and missing names.
  bool FileExists(const std::string& path) override;

  // Opens an existing file for reading (others may read it too, nobody may write it meanwhile).
  // Fails (nothing, *why set) when it cannot be opened or is a folder. Size() is taken at open.
  // Mode() is 0: Windows files carry no permission bits. Inside a block, a destination the block
  // has queued is read from its temporary: the file as the block wrote it.
  std::unique_ptr<core::InputFile> OpenRead(const std::string& path, std::string* why) override;

  // Creates a new hidden temporary file (never an existing one) in the destination's folder,
  // which must exist. Write loops until every byte is written and fails on any error (full disk,
  // I/O error). Commit ignores the mode and closes the file. Outside a block it flushes the file's
  // data to the disk (FlushFileBuffers) and moves it over the destination with
  // MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), which returns once the move
  // itself is on the disk. Inside a block the temporary is named by the block
  // (".install-TOKEN-N.new", recorded in its journal first) and Commit queues it: EndBlock
  // flushes and moves every queued file. A destination marked read-only is never replaced: the
  // create fails (before anything is written) and so does the move (asked again before it), with
  // the system's text for ERROR_ACCESS_DENIED. On any failure, and when the file is destroyed
  // uncommitted, the temporary is deleted and the destination stays.
  std::unique_ptr<core::OutputFile> CreateReplacing(const std::string& path,
                                                    std::string* why) override;

  // Creates every missing folder of the path, outermost first; a trailing separator is ignored and
  // existing folders are fine. Fails for an empty path, when a part of the path exists as a file,
  // or when CreateDirectoryW fails (no right, no such drive).
  // Each folder made is appended to *made in its long form ("\\?\C:\..."), as CP1251; inside a
  // block it is also recorded there, and removed again when the block is undone.
  bool MakeFolders(const std::string& path, std::string* why,
                   std::vector<std::string>* made = nullptr) override;

  // RemoveDirectoryW: only an empty folder goes.
  bool RemoveEmptyFolder(const std::string& path) override;

  // The checks before a block (file_checks.h).
  bool Space(const std::string& path, core::VolumeSpace* space, std::string* why) override;
  bool CanReplace(const std::string& path, std::string* why) override;
  bool CanMakeFolders(const std::string& path, std::string* why) override;

  // The block's journal is dst_dir's ".install-journal". A journal there that is not one (a run
  // cut short while writing its first line, which left nothing else) is removed; one that cannot
  // be read or understood fails BeginBlock. A block still open is undone first.
  bool BeginBlock(const std::string& dst_dir, std::string* why) override;
  // *failed is the destination as HostPath shows it. Without an open block: true.
  bool EndBlock(std::string* failed, std::string* why) override;
  void AbortBlock() override;

  // The script path with "\" separators, a run of them as one but for a leading pair (a
  // network path); not made absolute; a long-form path ("\\?\") without its prefix.
  std::string HostPath(const std::string& path) const override;

 private:
  friend class BlockOutput;
  // The block's key for a destination: its full long path, lower-cased (Windows names ignore
  // case), as WTF-8.
  static std::string KeyOf(const std::wstring& native);

  Win32BlockHost host_;
  std::unique_ptr<core::BlockCommit> block_;  // the open block, if any
  std::uint64_t block_number_ = 0;            // counts the blocks begun: a file knows its own
};

// The same operations on wide host paths (already in the long form), for the other services;
// outside any block.
std::unique_ptr<core::OutputFile> CreateReplacingNative(const std::wstring& native,
                                                        std::string* why);
// Each folder made is appended to *made (when not null), outermost first.
bool MakeFoldersNative(const std::wstring& native, std::string* why,
                       std::vector<std::wstring>* made = nullptr);

}  // namespace platform::win32
