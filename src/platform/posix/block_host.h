// What a copy block needs of a POSIX host (core/block_commit.h), on the folders of the installer's
// cache: every name is reached through its folder's descriptor, so a folder walked once by the link
// rule is the one every step acts in. Renames, backups kept as hard links, the journal appended
// and flushed, and one syncfs per file system where the host has it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/block_commit.h"
#include "platform/posix/folder_walk.h"

namespace platform::posix {

class PosixBlockHost : public core::BlockHost {
 public:
  explicit PosixBlockHost(FolderCache& folders) : folders_(folders) {}
  ~PosixBlockHost() override { CloseJournal(); }
  PosixBlockHost(const PosixBlockHost&) = delete;
  PosixBlockHost& operator=(const PosixBlockHost&) = delete;

  char Separator() const override { return '/'; }

  std::string NewToken() override;
  bool Exists(const std::string& path) override;
  bool Rename(const std::string& from, const std::string& to, std::string* why) override;
  bool Keep(const std::string& path, const std::string& backup, std::string* why) override;
  bool CanReplaceNow(const std::string& path, std::string* why) override;
  bool Remove(const std::string& path) override;
  bool RemoveEmptyFolder(const std::string& path) override;
  std::vector<std::string> Names(const std::string& folder) override;
  bool FlushFiles(const std::vector<std::string>& paths, std::size_t* failed,
                  std::string* why) override;

  // One syncfs of each file system again where there is one: a folder's fsync waits for the
  // disk each time, and a block may have renamed into hundreds of folders.
  void FlushFolders(const std::vector<std::string>& folders) override;
  bool AppendJournal(const std::string& path, std::string_view bytes, bool durable,
                     std::string* why) override;
  std::optional<std::string> ReadJournal(const std::string& path) override;
  void Forget(const std::string& path) override;

  // A temporary queued with its signal handlers' slot, forgotten when it goes in place or away.
  void Queued(const std::string& temp, int slot) { slots_[temp] = slot; }

  // Drops what the block told the signal handlers of: the block is over.
  void EndOfBlock();

 private:
  // The descriptor of path's folder (re-walked when not held), and path's own name.
  int At(const std::string& path, std::string* name, std::string* why);

  // One syncfs for each file system the files are on, through a folder open there. False when
  // that does not cover every file (a folder not reached, no syncfs on this host, or a failure it
  // reported): then each file is flushed on its own, which also tells which one failed.
  bool FlushedBySyncfs(const std::vector<std::string>& paths);

  void CloseJournal();

  FolderCache& folders_;
  std::string scratch_;
  int journal_fd_ = -1;
  int journal_slot_ = -1;
  std::string journal_path_;
  std::unordered_map<std::string, int> slots_;
};

}  // namespace platform::posix
