// The order of a block's steps: temporaries recorded before they exist, data on the disk before
// any rename, the renames recorded before the first one, backups kept until the last one is done.
// Whatever moment a run is cut short at, the journal says enough to put the folder back.
#include "core/block_commit.h"

#include <algorithm>
#include <charconv>

namespace core {

namespace {

constexpr std::string_view kHeader = "install-journal 1 ";

std::string PathField(const std::string& path) {
  return std::to_string(path.size()) + ":" + path;
}

// A reader of records that stops at the first thing out of place (a torn tail included).
class RecordReader {
 public:
  explicit RecordReader(std::string_view bytes) : rest_(bytes) {}
  bool Literal(std::string_view text) {
    if (rest_.substr(0, text.size()) != text) return false;
    rest_.remove_prefix(text.size());
    return true;
  }
  bool Number(std::uint64_t* value) {
    const auto [end, error] = std::from_chars(rest_.data(), rest_.data() + rest_.size(), *value);
    if (error != std::errc() || end == rest_.data()) return false;
    rest_.remove_prefix(static_cast<std::size_t>(end - rest_.data()));
    return true;
  }
  bool Path(std::string* path) {
    std::uint64_t length = 0;
    if (!Number(&length) || !Literal(":") || length > rest_.size()) return false;
    path->assign(rest_.substr(0, static_cast<std::size_t>(length)));
    rest_.remove_prefix(static_cast<std::size_t>(length));
    return true;
  }
  bool Token(std::string* token) {
    const std::size_t end = rest_.find('\n');
    if (end == std::string_view::npos || end == 0) return false;
    token->assign(rest_.substr(0, end));
    rest_.remove_prefix(end);
    return true;
  }
  bool empty() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

std::string Folder(const std::string& path, char separator) {
  const std::size_t at = path.rfind(separator);
  return at == std::string::npos ? std::string() : path.substr(0, at == 0 ? 1 : at);
}

std::string Join(const std::string& folder, const std::string& name, char separator) {
  if (folder.empty()) return name;
  return folder.back() == separator ? folder + name : folder + separator + name;
}

// ".install-TOKEN-N.new" (the temporary) or ".old" (the backup), beside the destination.
std::string SideName(const std::string& destination, const std::string& token, std::uint64_t n,
                     const char* suffix, char separator) {
  return Join(Folder(destination, separator),
              ".install-" + token + "-" + std::to_string(n) + suffix, separator);
}

// Removes what the block left in its temporaries' folders: every name that carries its token.
void RemoveLeftovers(BlockHost& host, const std::vector<std::string>& folders,
                     const std::string& token) {
  const std::string prefix = ".install-" + token + "-";
  for (const std::string& folder : folders) {
    for (const std::string& name : host.Names(folder)) {
      if (name.rfind(prefix, 0) == 0) host.Remove(Join(folder, name, host.Separator()));
    }
  }
}

void RemoveFolders(BlockHost& host, const std::vector<std::string>& made) {
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    if (!host.RemoveEmptyFolder(*it)) break;  // not empty: the ones around it are not either
  }
}

}  // namespace

std::optional<BlockJournal> ParseBlockJournal(std::string_view bytes) {
  RecordReader in(bytes);
  BlockJournal journal;
  // Cut short in its first line, a journal recorded nothing yet: nothing to undo.
  if (bytes.find('\n') == std::string_view::npos &&
      (kHeader.substr(0, bytes.size()) == bytes || bytes.substr(0, kHeader.size()) == kHeader)) {
    return journal;
  }
  if (!in.Literal(kHeader) || !in.Token(&journal.token) || !in.Literal("\n")) return std::nullopt;
  while (!in.empty()) {
    std::string path;
    if (in.Literal("M ")) {
      if (!in.Path(&path) || !in.Literal("\n")) break;
      journal.made.push_back(path);
    } else if (in.Literal("T ")) {
      if (!in.Path(&path) || !in.Literal("\n")) break;
      journal.temp_folders.push_back(path);
    } else if (in.Literal("R ")) {
      BlockJournal::Placed placed;
      std::uint64_t had_old = 0;
      if (!in.Number(&placed.n) || !in.Literal(" ") || !in.Number(&had_old) ||
          !in.Literal(" ") || !in.Path(&placed.destination) || !in.Literal("\n")) {
        break;
      }
      placed.had_old = had_old != 0;
      journal.placed.push_back(std::move(placed));
    } else if (in.Literal("C\n")) {
      journal.renaming = true;
    } else if (in.Literal("D\n")) {
      journal.in_place = true;
    } else {
      break;
    }
  }
  return journal;
}

bool RecoverBlock(BlockHost& host, const std::string& journal_path, const BlockJournal& journal,
                  std::string* why) {
  const char sep = host.Separator();
  bool restored = true;
  if (journal.renaming && !journal.in_place) {
    // Last renamed first, as a live undo would: each destination back to its old file, or to
    // none when it had none and the new one reached it.
    for (auto it = journal.placed.rbegin(); it != journal.placed.rend(); ++it) {
      const std::string temp = SideName(it->destination, journal.token, it->n, ".new", sep);
      const std::string backup = SideName(it->destination, journal.token, it->n, ".old", sep);
      if (it->had_old) {
        if (host.Exists(backup) && !host.Rename(backup, it->destination, why)) restored = false;
      } else if (!host.Exists(temp) && host.Exists(it->destination)) {
        if (!host.Remove(it->destination)) restored = false;
      }
    }
  }
  if (!restored) return false;
  if (!journal.token.empty()) RemoveLeftovers(host, journal.temp_folders, journal.token);
  host.Remove(journal_path);
  if (!journal.in_place) RemoveFolders(host, journal.made);
  return true;
}

BlockCommit::BlockCommit(BlockHost& host, std::string folder)
    : host_(host), folder_(std::move(folder)), token_(host.NewToken()) {
  journal_path_ = Join(folder_, std::string(kJournalName), host_.Separator());
  unwritten_ = std::string(kHeader) + token_ + "\n";
}

BlockCommit::~BlockCommit() {
  if (!ended_) Abort();
}

std::string BlockCommit::FolderOf(const std::string& path) const {
  return Folder(path, host_.Separator());
}

std::string BlockCommit::NameFor(const std::string& destination, std::uint64_t n,
                                 const char* suffix) const {
  return SideName(destination, token_, n, suffix, host_.Separator());
}

bool BlockCommit::Journal(const std::string& record, bool durable, std::string* why) {
  unwritten_ += record;
  if (!host_.AppendJournal(journal_path_, unwritten_, durable, why)) return false;
  journal_exists_ = true;
  unwritten_.clear();
  return true;
}

void BlockCommit::FolderMade(const std::string& folder) {
  made_.push_back(folder);
  const std::string record = "M " + PathField(folder) + "\n";
  // Before the journal exists (the destination folder itself is being made), the record waits
  // for the first temporary.
  if (journal_exists_) {
    Journal(record, false, nullptr);
  } else {
    unwritten_ += record;
  }
}

bool BlockCommit::Temporary(const std::string& destination, std::string* temp, std::string* why) {
  const std::string folder = FolderOf(destination);
  if (std::find(temp_folders_.begin(), temp_folders_.end(), folder) == temp_folders_.end()) {
    if (!Journal("T " + PathField(folder) + "\n", false, why)) return false;
    temp_folders_.push_back(folder);
  }
  const std::uint64_t n = next_++;
  *temp = NameFor(destination, n, ".new");
  number_of_temp_[*temp] = n;
  return true;
}

void BlockCommit::Queue(const std::string& temp, const std::string& destination,
                        const std::string& key) {
  const auto number = number_of_temp_.find(temp);
  const std::uint64_t n = number == number_of_temp_.end() ? next_++ : number->second;
  const auto earlier = by_key_.find(key);
  if (earlier != by_key_.end()) {
    // The later file wins; the earlier one's temporary goes now.
    File& file = files_[earlier->second];
    host_.Remove(file.temp);
    host_.Forget(file.temp);
    file = File{n, temp, destination, key};
    return;
  }
  by_key_.emplace(key, files_.size());
  files_.push_back(File{n, temp, destination, key});
}

std::optional<std::string> BlockCommit::QueuedFor(const std::string& key) const {
  const auto found = by_key_.find(key);
  if (found == by_key_.end()) return std::nullopt;
  return files_[found->second].temp;
}

std::vector<std::string> BlockCommit::Destinations() const {
  std::vector<std::string> out;
  out.reserve(files_.size());
  for (const File& f : files_) out.push_back(f.destination);
  return out;
}

void BlockCommit::RemoveMadeFolders() {
  RemoveFolders(host_, made_);
  made_.clear();
}

void BlockCommit::RemoveJournal() {
  if (journal_exists_) host_.Remove(journal_path_);
  journal_exists_ = false;
}

void BlockCommit::Abort() {
  ended_ = true;
  for (const File& f : files_) {
    host_.Remove(f.temp);
    host_.Forget(f.temp);
  }
  files_.clear();
  by_key_.clear();
  RemoveJournal();
  RemoveMadeFolders();
}

bool BlockCommit::Commit(std::string* failed, std::string* why) {
  ended_ = true;
  if (files_.empty()) {
    RemoveJournal();
    return true;
  }
  const auto fail = [&](const std::string& what) {
    if (failed != nullptr) *failed = what;
    return false;
  };
  // 1. Every file's data on the disk before any name changes.
  {
    std::vector<std::string> temps;
    temps.reserve(files_.size());
    for (const File& f : files_) temps.push_back(f.temp);
    std::size_t bad = 0;
    if (!host_.FlushFiles(temps, &bad, why)) {
      const std::string what = files_[std::min(bad, files_.size() - 1)].destination;
      Abort();
      return fail(what);
    }
  }
  // 2. What the renames will do, on the disk before the first of them.
  std::vector<bool> had_old(files_.size());
  {
    std::string records;
    for (std::size_t i = 0; i < files_.size(); ++i) {
      had_old[i] = host_.Exists(files_[i].destination);
      records += "R " + std::to_string(files_[i].n) + (had_old[i] ? " 1 " : " 0 ") +
                 PathField(files_[i].destination) + "\n";
    }
    records += "C\n";
    if (!Journal(records, true, why)) {
      Abort();
      return fail(journal_path_);
    }
  }
  // 3. The renames, each replaced file kept under its backup name.
  std::size_t done = 0;
  bool restored = true;
  for (; done < files_.size(); ++done) {
    const File& f = files_[done];
    const std::string backup = NameFor(f.destination, f.n, ".old");
    // A name that held nothing when the renames were recorded has nothing to ask about.
    if (had_old[done] && !host_.CanReplaceNow(f.destination, why)) break;
    if (had_old[done] && !host_.Keep(f.destination, backup, why)) break;
    if (!host_.Rename(f.temp, f.destination, why)) {
      // Kept by renaming, the old file is no longer at its name: put it back. Kept as a second
      // name, it still is, and this changes nothing.
      if (had_old[done]) restored = host_.Rename(backup, f.destination, nullptr);
      break;
    }
    host_.Forget(f.temp);
  }
  std::vector<std::string> folders;
  for (std::size_t i = 0; i < done; ++i) {
    const std::string folder = FolderOf(files_[i].destination);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  }
  if (done < files_.size()) {
    const std::string what = files_[done].destination;
    // Undone in reverse: each destination gets its old file back, or loses the new one.
    for (std::size_t i = done; i-- > 0;) {
      const File& f = files_[i];
      if (had_old[i]) {
        restored = host_.Rename(NameFor(f.destination, f.n, ".old"), f.destination, nullptr) &&
                   restored;
      } else {
        restored = host_.Remove(f.destination) && restored;
      }
    }
    host_.FlushFolders(folders);
    for (std::size_t i = done; i < files_.size(); ++i) {
      host_.Remove(files_[i].temp);
      host_.Forget(files_[i].temp);
    }
    files_.clear();
    by_key_.clear();
    // What could not be put back is left to the next run, which reads the journal again.
    if (restored) {
      RemoveJournal();
      RemoveMadeFolders();
    }
    return fail(what);
  }
  // 4. The new names on the disk; then the block is done, whatever comes after.
  host_.FlushFolders(folders);
  if (!Journal("D\n", true, nullptr)) {
    // Without the mark a later run would undo the block: the journal goes before the backups.
    RemoveJournal();
  }
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (had_old[i]) host_.Remove(NameFor(files_[i].destination, files_[i].n, ".old"));
  }
  RemoveJournal();
  files_.clear();
  by_key_.clear();
  return true;
}

}  // namespace core
