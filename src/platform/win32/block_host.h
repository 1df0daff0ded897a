// What a copy block needs of Windows (core/block_commit.h): renames written through, backups kept
// as second names (hard links) where the volume has them, the journal appended and flushed. Paths
// are the WTF-8 of wide long-form paths ("\\?\C:\..."; paths.h converts), so any name Windows
// holds survives the journal.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/block_commit.h"

namespace platform::win32 {

// A fresh 16-digit hexadecimal token: 64 bits from the system's generator (RtlGenRandom), or, if
// that fails, the clock, the process id and the performance counter mixed (unique, less secret).
std::string NewBlockToken();

class Win32BlockHost : public core::BlockHost {
 public:
  char Separator() const override { return '\\'; }
  std::string NewToken() override { return NewBlockToken(); }
  bool Exists(const std::string& path) override;
  // MoveFileExW(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). A destination in use (the
  // move is refused) is explained as CanReplace explains it, with the program where known.
  bool Rename(const std::string& from, const std::string& to, std::string* why) override;
  // CreateHardLinkW(backup, path); where the volume has no hard links (FAT), MoveFileExW(path,
  // backup). Never moves a folder.
  bool Keep(const std::string& path, const std::string& backup, std::string* why) override;
  // As CanReplace before the block (file_checks.h): not a folder, not read-only (Windows refuses
  // a move over a read-only file, Wine does not), not in use. Asked before the old file is kept,
  // so that a file in use gets no backup name it could not lose again while it is held.
  bool CanReplaceNow(const std::string& path, std::string* why) override;
  // DeleteFileW; a read-only mark is cleared (and the delete tried again) only on the block's own
  // names, those beginning ".install-".
  bool Remove(const std::string& path) override;
  bool RemoveEmptyFolder(const std::string& path) override;
  std::vector<std::string> Names(const std::string& folder) override;
  // Each file opened again and FlushFileBuffers'd.
  bool FlushFiles(const std::vector<std::string>& paths, std::size_t* failed,
                  std::string* why) override;
  // Nothing to do: every move was written through.
  void FlushFolders(const std::vector<std::string>&) override {}
  bool AppendJournal(const std::string& path, std::string_view bytes, bool durable,
                     std::string* why) override;
  std::optional<std::string> ReadJournal(const std::string& path) override;

  // The journal's bytes, nothing when there is none; false (with *why) when one is there but
  // cannot be read.
  bool ReadJournalChecked(const std::string& path, std::optional<std::string>* bytes,
                          std::string* why);
  // The block is over: the backups it linked are no business of this host any more.
  void EndOfBlock() { linked_.clear(); }

 private:
  // Backups made as hard links. Moving such a backup back over its destination (the same file
  // under another name) changes nothing on Wine, which leaves both names: Rename removes the
  // backup's name afterwards. (While a program holds the file, neither the move nor the removal
  // can be done; CanReplaceNow, asked before the backup is made, keeps that from happening.)
  std::unordered_set<std::string> linked_;
};

}  // namespace platform::win32
