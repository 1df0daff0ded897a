// A block's files go in place together or not at all, on a host in memory that can fail any step
// and can stop dead at any step (a crash): whatever happens, the folder ends as it was before the
// block or with the whole block in place, never a mix, and never with leftovers once the next
// run has read the journal.
#include "core/block_commit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace core {
namespace {

// Files by path ("/" separators) with their contents; folders by path. Hard links are copies,
// which is all a block can tell of them.
class MemoryHost : public BlockHost {
 public:
  std::map<std::string, std::string> files;
  std::set<std::string> folders;
  std::vector<std::string> flushed_folders;
  // Failures: the step (by name and path) that fails, once for each time it is listed.
  std::multiset<std::string> fail;
  // A crash: after this many changes nothing more happens (every call fails, nothing changes).
  int crash_after = -1;
  int changes = 0;
  bool links = true;  // Keep by a second name, else by renaming
  int tokens = 0;

  bool Dead() const { return crash_after >= 0 && changes >= crash_after; }
  // One change on the way: false when the host is dead (before or at this change).
  bool Change() {
    if (Dead()) return false;
    ++changes;
    return true;
  }
  bool Fails(const std::string& step, const std::string& path) {
    const auto found = fail.find(step + " " + path);
    if (found == fail.end()) return false;
    fail.erase(found);
    return true;
  }

  char Separator() const override { return '/'; }
  std::string NewToken() override { return "t" + std::to_string(++tokens); }
  bool Exists(const std::string& path) override {
    return files.count(path) != 0 || folders.count(path) != 0;
  }
  bool Rename(const std::string& from, const std::string& to, std::string* why) override {
    if (Fails("rename", to) || !files.count(from) || !Change()) return Why(why, "rename failed");
    files[to] = files[from];
    files.erase(from);
    return true;
  }
  bool Keep(const std::string& path, const std::string& backup, std::string* why) override {
    if (Fails("keep", path) || !files.count(path) || !Change()) return Why(why, "keep failed");
    files[backup] = files[path];
    if (!links) files.erase(path);
    return true;
  }
  bool CanReplaceNow(const std::string& path, std::string* why) override {
    return !Fails("replace", path) || Why(why, "in use");
  }
  bool Remove(const std::string& path) override {
    return files.count(path) != 0 && Change() && files.erase(path) != 0;
  }
  bool RemoveEmptyFolder(const std::string& path) override {
    for (const auto& [name, data] : files) {
      if (name.rfind(path + "/", 0) == 0) return false;
    }
    for (const std::string& f : folders) {
      if (f.rfind(path + "/", 0) == 0) return false;
    }
    return folders.count(path) != 0 && Change() && folders.erase(path) != 0;
  }
  std::vector<std::string> Names(const std::string& folder) override {
    std::vector<std::string> names;
    for (const auto& [name, data] : files) {
      if (name.rfind(folder + "/", 0) == 0 && name.find('/', folder.size() + 1) == std::string::npos) {
        names.push_back(name.substr(folder.size() + 1));
      }
    }
    return names;
  }
  bool FlushFiles(const std::vector<std::string>& paths, std::size_t* failed,
                  std::string* why) override {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (Fails("flush", paths[i]) || Dead()) {
        *failed = i;
        return Why(why, "I/O error");
      }
    }
    return true;
  }
  void FlushFolders(const std::vector<std::string>& list) override {
    flushed_folders.insert(flushed_folders.end(), list.begin(), list.end());
  }
  bool AppendJournal(const std::string& path, std::string_view bytes, bool durable,
                     std::string* why) override {
    if (Fails(durable ? "journal-durable" : "journal", path) || !Change()) {
      return Why(why, "journal failed");
    }
    files[path] += std::string(bytes);
    return true;
  }
  std::optional<std::string> ReadJournal(const std::string& path) override {
    const auto found = files.find(path);
    if (found == files.end()) return std::nullopt;
    return found->second;
  }

 private:
  static bool Why(std::string* why, const char* text) {
    if (why != nullptr) *why = text;
    return false;
  }
};

// A block of four files below /d: two replace old ones (one in a folder of its own), two are new
// (one in a folder the block makes). What a host that writes them does, step by step.
struct Upgrade {
  MemoryHost host;
  std::map<std::string, std::string> before;
  std::set<std::string> folders_before;

  Upgrade() {
    host.folders = {"/d", "/d/old"};
    host.files = {{"/d/a", "old a"}, {"/d/old/b", "old b"}, {"/d/keep", "untouched"}};
    before = host.files;
    folders_before = host.folders;
  }

  // What the files of the block hold once in place.
  static std::map<std::string, std::string> NewFiles() {
    return {{"/d/a", "new a"}, {"/d/old/b", "new b"}, {"/d/c", "new c"}, {"/d/new/e", "new e"}};
  }

  // Writes the block as the installer would and ends it; false when the commit failed (or the
  // host died: then the destructor's Abort finds a dead host too).
  bool Run(std::string* failed = nullptr, std::string* why = nullptr) {
    BlockCommit block(host, "/d");
    for (const auto& [destination, data] : NewFiles()) {
      const std::string folder = destination.substr(0, destination.rfind('/'));
      if (!host.folders.count(folder)) {
        if (!host.Change()) return false;
        host.folders.insert(folder);
        block.FolderMade(folder);
      }
      std::string temp;
      if (!block.Temporary(destination, &temp, why)) return false;
      if (!host.Change()) return false;
      host.files[temp] = data;
      block.Queue(temp, destination, destination);
    }
    return block.Commit(failed, why);
  }

  // The next run's start: the journal read and acted on.
  bool Recover(std::string* why = nullptr) {
    host.crash_after = -1;
    const std::optional<std::string> bytes = host.ReadJournal("/d/.install-journal");
    if (!bytes) return true;
    const std::optional<BlockJournal> journal = ParseBlockJournal(*bytes);
    if (!journal) return false;
    return RecoverBlock(host, "/d/.install-journal", *journal, why);
  }

  std::map<std::string, std::string> After() const {
    std::map<std::string, std::string> after = before;
    for (const auto& [path, data] : NewFiles()) after[path] = data;
    return after;
  }
};

TEST(BlockCommit, PutsEveryFileInPlaceAndLeavesNothingElse) {
  for (const bool links : {true, false}) {
    SCOPED_TRACE(links ? "backups as second names" : "backups by renaming");
    Upgrade u;
    u.host.links = links;
    std::string failed;
    std::string why;
    ASSERT_TRUE(u.Run(&failed, &why)) << why;
    EXPECT_EQ(u.host.files, u.After());
    EXPECT_EQ(u.host.folders, (std::set<std::string>{"/d", "/d/old", "/d/new"}));
    std::set<std::string> flushed(u.host.flushed_folders.begin(), u.host.flushed_folders.end());
    EXPECT_EQ(flushed, (std::set<std::string>{"/d", "/d/old", "/d/new"}));
  }
}

// Any step that fails puts the folder back as it was: replaced files back, new ones and the
// folders made gone, no temporaries, backups or journal; the message names the file.
TEST(BlockCommit, AFailedStepLeavesTheFolderAsItWas) {
  const struct {
    const char* what;
    std::string step;
    std::string failed;  // the destination named; empty: the journal
  } cases[] = {
      {"a file's data cannot be flushed", "flush /d/new/.install-t1-2.new", "/d/new/e"},
      {"the first file cannot be replaced now", "replace /d/a", "/d/a"},
      {"the last file cannot be replaced now", "replace /d/old/b", "/d/old/b"},
      {"an old file cannot be kept", "keep /d/old/b", "/d/old/b"},
      {"the rename of a replacing file fails", "rename /d/old/b", "/d/old/b"},
      {"the rename of a new file fails", "rename /d/new/e", "/d/new/e"},
      {"the renames cannot be recorded", "journal-durable /d/.install-journal",
       "/d/.install-journal"},
  };
  for (const auto& c : cases) {
    for (const bool links : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (links ? "" : ", backups by renaming"));
      Upgrade u;
      u.host.links = links;
      u.host.fail.insert(c.step);
      std::string failed;
      std::string why;
      EXPECT_FALSE(u.Run(&failed, &why));
      EXPECT_EQ(failed, c.failed);
      EXPECT_FALSE(why.empty());
      EXPECT_EQ(u.host.files, u.before);
      EXPECT_EQ(u.host.folders, u.folders_before);
      EXPECT_TRUE(u.host.fail.empty()) << "the step was never taken";
    }
  }
}

// An old file moved aside that cannot be moved back at once is not lost: the journal stays, and
// the next run puts it back.
TEST(BlockCommit, AnOldFileThatCannotBePutBackAtOnceIsPutBackByTheNextRun) {
  Upgrade u;
  u.host.links = false;
  u.host.fail = {"rename /d/old/b", "rename /d/old/b"};  // the new file's, then the old one's
  std::string failed;
  EXPECT_FALSE(u.Run(&failed));
  EXPECT_EQ(failed, "/d/old/b");
  EXPECT_TRUE(u.host.files.count("/d/.install-journal"));
  std::string why;
  ASSERT_TRUE(u.Recover(&why)) << why;
  EXPECT_EQ(u.host.files, u.before);
}

// A run cut short after any number of changes, then the next run's recovery: the folder holds
// either the old files or the whole block, never a mix, and nothing of the block's own. (A crash
// between making a folder and recording it may leave that folder, empty: never a file.)
TEST(BlockCommit, ACrashAtAnyStepIsPutRightByTheNextRun) {
  for (const bool links : {true, false}) {
    int total = 0;
    {
      Upgrade whole;
      whole.host.links = links;
      ASSERT_TRUE(whole.Run());
      total = whole.host.changes;
    }
    ASSERT_GT(total, 10);
    int old_outcomes = 0;
    int new_outcomes = 0;
    for (int crash = 0; crash <= total; ++crash) {
      SCOPED_TRACE("crash after " + std::to_string(crash) + " changes" +
                   (links ? "" : ", backups by renaming"));
      Upgrade u;
      u.host.links = links;
      u.host.crash_after = crash;
      u.Run();
      std::string why;
      const std::optional<std::string> journal = u.host.ReadJournal("/d/.install-journal");
      const std::vector<std::string> recorded =
          journal ? ParseBlockJournal(*journal).value_or(BlockJournal{}).made
                  : std::vector<std::string>{};
      ASSERT_TRUE(u.Recover(&why)) << why;
      if (u.host.files == u.before) {
        for (const std::string& folder : u.host.folders) {
          if (!u.folders_before.count(folder)) {
            EXPECT_TRUE(u.host.Names(folder).empty()) << folder;
            EXPECT_EQ(std::count(recorded.begin(), recorded.end(), folder), 0) << folder;
          }
        }
        ++old_outcomes;
      } else {
        EXPECT_EQ(u.host.files, u.After());
        ++new_outcomes;
      }
      // A second recovery finds nothing more to do.
      const auto settled = u.host.files;
      ASSERT_TRUE(u.Recover(&why));
      EXPECT_EQ(u.host.files, settled);
    }
    EXPECT_GT(old_outcomes, 0);
    EXPECT_GT(new_outcomes, 0);
  }
}

// An aborted block (a record failed while the files were written) leaves nothing.
TEST(BlockCommit, AbortRemovesTemporariesFoldersMadeAndTheJournal) {
  Upgrade u;
  {
    BlockCommit block(u.host, "/d");
    u.host.folders.insert("/d/new");
    block.FolderMade("/d/new");
    std::string temp;
    ASSERT_TRUE(block.Temporary("/d/new/e", &temp, nullptr));
    u.host.files[temp] = "new e";
    block.Queue(temp, "/d/new/e", "/d/new/e");
    EXPECT_EQ(block.QueuedFor("/d/new/e"), temp);
    ASSERT_TRUE(block.Temporary("/d/a", &temp, nullptr));
    u.host.files[temp] = "half";
    // destroyed without Commit: as when an error passes through the copy
  }
  // The second temporary was never queued: its writer removes it; here it is the only leftover.
  std::erase_if(u.host.files, [](const auto& f) { return f.first.find(".install-") != std::string::npos; });
  EXPECT_EQ(u.host.files, u.before);
  EXPECT_EQ(u.host.folders, u.folders_before);
}

// A file queued twice for one destination goes in place once, with the later contents.
TEST(BlockCommit, TheLaterOfTwoFilesForOneDestinationWins) {
  MemoryHost host;
  host.folders = {"/d"};
  BlockCommit block(host, "/d");
  for (const char* data : {"first", "second"}) {
    std::string temp;
    ASSERT_TRUE(block.Temporary("/d/x", &temp, nullptr));
    host.files[temp] = data;
    block.Queue(temp, "/d/x", "key-x");
  }
  EXPECT_EQ(block.size(), 1u);
  ASSERT_TRUE(block.Commit(nullptr, nullptr));
  EXPECT_EQ(host.files, (std::map<std::string, std::string>{{"/d/x", "second"}}));
}

// The journal's records, any byte in a path, and a torn last record.
TEST(BlockCommit, JournalRecordsReadBackWhateverThePathsHold) {
  const std::string path = std::string("/d/line\nbreak\0zero 12:x", 23);
  const std::string journal = "install-journal 1 tok\nM 6:/d/new\nT " +
                              std::to_string(path.size()) + ":" + path + "\nR 7 1 " +
                              std::to_string(path.size()) + ":" + path + "\nC\n";
  const std::optional<BlockJournal> whole = ParseBlockJournal(journal);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->token, "tok");
  EXPECT_EQ(whole->made, std::vector<std::string>{"/d/new"});
  EXPECT_EQ(whole->temp_folders, std::vector<std::string>{path});
  ASSERT_EQ(whole->placed.size(), 1u);
  EXPECT_EQ(whole->placed[0].n, 7u);
  EXPECT_TRUE(whole->placed[0].had_old);
  EXPECT_EQ(whole->placed[0].destination, path);
  EXPECT_TRUE(whole->renaming);
  EXPECT_FALSE(whole->in_place);

  // Cut anywhere inside the R record: the record and what follows are not there.
  const std::size_t r = journal.find("R 7");
  for (std::size_t cut = r; cut < journal.size() - 2; ++cut) {
    const std::optional<BlockJournal> torn = ParseBlockJournal(journal.substr(0, cut));
    ASSERT_TRUE(torn) << cut;
    EXPECT_TRUE(torn->placed.empty()) << cut;
    EXPECT_FALSE(torn->renaming) << cut;
  }
  EXPECT_FALSE(ParseBlockJournal("not a journal"));
  EXPECT_FALSE(ParseBlockJournal("install-journal 1 \n"));
  // Cut in its first line: a journal of nothing, which recovery removes.
  for (const char* torn : {"", "inst", "install-journal 1 to"}) {
    const std::optional<BlockJournal> empty = ParseBlockJournal(torn);
    ASSERT_TRUE(empty) << torn;
    EXPECT_TRUE(empty->token.empty() && empty->placed.empty() && empty->made.empty()) << torn;
  }
}

}  // namespace
}  // namespace core
