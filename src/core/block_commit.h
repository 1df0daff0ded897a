// One copy block's files put in place all together or not at all, on any host: the files are
// written beside their destinations under temporary names, queued, and at the end of the block
// renamed over their destinations, each replaced file kept under a backup name until every file is
// in place. A failure on the way puts every destination back as it was. A journal in the block's
// destination folder records what the block did, so that a run cut short by a crash or a kill is
// undone (or finished) by the next run into the same folder, before it writes anything.
//
// The host gives the primitives (BlockHost), on paths in its own spelling; this file holds the
// order of the steps, which is the same on every host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace core {

// What a host does for a block. Paths are the host's own (native) paths, opaque here but for the
// separator: Folder and Join split and build them. Every call that can fail gives false and sets
// *why (when not null) to the host's reason, CP1251.
class BlockHost {
 public:
  virtual ~BlockHost() = default;
  virtual char Separator() const = 0;
  // A fresh, unguessable token that names this block's temporaries and backups.
  virtual std::string NewToken() = 0;
  // True when anything (file, link, folder) is at path's name; links are not followed.
  virtual bool Exists(const std::string& path) = 0;
  // Renames from over to (replacing a file there), both in one folder.
  virtual bool Rename(const std::string& from, const std::string& to, std::string* why) = 0;
  // Keeps the file at path also under backup (a second name for it where the file system has
  // them, else by renaming it), so that renaming over path leaves the old file at backup.
  virtual bool Keep(const std::string& path, const std::string& backup, std::string* why) = 0;
  // Asked just before a queued file is renamed over path: may the file there be replaced now
  // (not read-only, not in use, no foreign link on the way)?
  virtual bool CanReplaceNow(const std::string& path, std::string* why) = 0;
  virtual bool Remove(const std::string& path) = 0;
  virtual bool RemoveEmptyFolder(const std::string& path) = 0;
  // The names in folder (no "." or ".."), for clearing leftovers; empty when it cannot be read.
  virtual std::vector<std::string> Names(const std::string& folder) = 0;
  // Puts the data of these files (temporaries, closed) on the disk; on failure *failed is the
  // index of a file that could not be flushed.
  virtual bool FlushFiles(const std::vector<std::string>& paths, std::size_t* failed,
                          std::string* why) = 0;
  // Puts the names of these folders' entries on the disk; failures change nothing that could
  // still be acted on and are not reported.
  virtual void FlushFolders(const std::vector<std::string>& folders) = 0;
  // The journal: appends bytes to the file at path (creating it), and with durable, flushes it.
  virtual bool AppendJournal(const std::string& path, std::string_view bytes, bool durable,
                             std::string* why) = 0;
  // The journal's bytes; nothing when there is no journal at path.
  virtual std::optional<std::string> ReadJournal(const std::string& path) = 0;
  // The block's temporaries stop being the signal handlers' business once renamed or removed;
  // hosts that track them for handlers hear of each here. The default does nothing.
  virtual void Forget(const std::string& path) { (void)path; }
};

// A journal's contents, as far as they could be read. Records are lines; a path is written as
// its length, ":" and its bytes, so any byte may appear in it. A torn last record is ignored.
struct BlockJournal {
  struct Placed {
    std::uint64_t n = 0;     // the file's number: its temporary and backup names carry it
    bool had_old = false;    // a file was at the destination before
    std::string destination;
  };
  std::string token;
  std::vector<std::string> made;           // folders the block made, outermost first
  std::vector<std::string> temp_folders;   // folders holding the block's temporaries
  std::vector<Placed> placed;              // recorded when the renames begin
  bool renaming = false;                   // renames may have begun
  bool in_place = false;                   // every file was in place: only leftovers remain
};
// Nothing when bytes are not a journal of this format (then it is left alone).
std::optional<BlockJournal> ParseBlockJournal(std::string_view bytes);

// The journal's name in a block's destination folder.
inline constexpr std::string_view kJournalName = ".install-journal";

// Puts a folder back as the block recorded in journal left it: before the renames, the
// temporaries and the folders made go; while they ran, every destination gets its old file back
// (or none, when it had none) first; once all were in place, only the backups and temporaries go.
// The journal itself is removed last. False (with *why) when something could not be put back;
// the journal then stays, for another try.
bool RecoverBlock(BlockHost& host, const std::string& journal_path, const BlockJournal& journal,
                  std::string* why);

// The files of one block, from its start to its end in place (Commit) or undone (Abort).
class BlockCommit {
 public:
  // folder: the block's destination folder, native, where the journal goes; it may not exist
  // yet (the journal is made when the first temporary is).
  BlockCommit(BlockHost& host, std::string folder);
  // Abort, when neither Commit nor Abort ended the block.
  ~BlockCommit();
  BlockCommit(const BlockCommit&) = delete;
  BlockCommit& operator=(const BlockCommit&) = delete;

  // A folder the block made (outermost first): removed again when the block is undone.
  void FolderMade(const std::string& folder);
  // The temporary to write a file for destination into (in the destination's folder), recorded in
  // the journal before it is returned; false (with *why) when the journal cannot be written.
  bool Temporary(const std::string& destination, std::string* temp, std::string* why);
  // A temporary, complete and closed, queued to go in place of destination; key: the host's
  // identity of the destination (two spellings of one file give one key). A file queued again for
  // the same destination replaces the first, whose temporary is removed.
  void Queue(const std::string& temp, const std::string& destination, const std::string& key);
  // The temporary queued for key, for reading a file this block wrote; nothing when none.
  std::optional<std::string> QueuedFor(const std::string& key) const;
  // The destinations queued, in queue order.
  std::vector<std::string> Destinations() const;
  std::size_t size() const { return files_.size(); }

  // Every queued file in place, or (false) none: the destinations as before the block, its
  // folders removed, *failed the destination (native) that failed and *why the reason.
  bool Commit(std::string* failed, std::string* why);
  // Undoes the block: temporaries and the folders it made removed, the journal too.
  void Abort();

 private:
  struct File {
    std::uint64_t n;
    std::string temp;
    std::string destination;
    std::string key;
  };
  std::string FolderOf(const std::string& path) const;
  std::string NameFor(const std::string& destination, std::uint64_t n, const char* suffix) const;
  bool Journal(const std::string& record, bool durable, std::string* why);
  void RemoveMadeFolders();
  void RemoveJournal();

  BlockHost& host_;
  std::string folder_;
  std::string journal_path_;
  std::string token_;
  std::string unwritten_;          // records not yet in the journal (it does not exist yet)
  bool journal_exists_ = false;
  bool ended_ = false;
  std::uint64_t next_ = 0;
  std::vector<std::string> made_;
  std::vector<std::string> temp_folders_;
  std::vector<File> files_;
  std::unordered_map<std::string, std::size_t> by_key_;
  std::unordered_map<std::string, std::uint64_t> number_of_temp_;
};

}  // namespace core
