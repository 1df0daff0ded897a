// The block's primitives on POSIX hosts, through the folders of the cache.
#include "platform/posix/block_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/file_writer.h"
#include "platform/posix/paths.h"
#include "platform/posix/temporaries.h"

namespace platform::posix {

namespace {

// A native path without its trailing separators ("/" stays).
std::string Trimmed(std::string native) {
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  return native;
}

}  // namespace

// Turns eight bytes into sixteen lower-case hex digits, high half first: the byte 0xA7 becomes
// "a7". The bytes come from the kernel, or from the clock and process id when getrandom fails or
// gives fewer than eight.
std::string PosixBlockHost::NewToken() {
  unsigned char random[8] = {};
  if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    // The process id is shifted into the upper 32 bits, so two processes that read the same clock
    // value still get different tokens. The unsigned multiplication wraps, which spreads the
    // nanoseconds over all 64 bits.
    const auto mix = static_cast<std::uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15u ^
                     static_cast<std::uint64_t>(getpid()) << 32 ^
                     static_cast<std::uint64_t>(now.tv_sec);
    std::memcpy(random, &mix, sizeof random);
  }
  std::string token;
  for (unsigned char b : random) {
    token += "0123456789abcdef"[b >> 4];
    token += "0123456789abcdef"[b & 15];
  }
  return token;
}

// A symbolic link counts by itself, even when its target is gone. A failure of any kind, such as a
// folder that cannot be opened, also reads as false.
bool PosixBlockHost::Exists(const std::string& path) {
  std::string name;
  const int fd = At(path, &name, nullptr);
  struct stat st;
  return fd >= 0 && fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Both paths must lie in the same folder: the folder part of from goes to scratch_ and is not
// used, and both names are resolved in the folder of to. An existing file at to is replaced in one
// step.
bool PosixBlockHost::Rename(const std::string& from, const std::string& to, std::string* why) {
  std::string from_name;
  std::string to_name;
  const int fd = At(to, &to_name, why);
  if (fd < 0 || !SplitNative(from, &scratch_, &from_name)) return false;
  if (renameat(fd, from_name.c_str(), fd, to_name.c_str()) == 0) return true;
  return SetWhy(why, errno);
}

bool PosixBlockHost::Keep(const std::string& path, const std::string& backup, std::string* why) {
  std::string name;
  std::string backup_name;
  const int fd = At(path, &name, why);
  if (fd < 0 || !SplitNative(backup, &scratch_, &backup_name)) return false;
  // A second name keeps the old file in place until the new one is renamed over it; where the
  // file system has no such names, the old file moves aside for that moment.
  if (linkat(fd, name.c_str(), fd, backup_name.c_str(), 0) == 0) return true;
  // Stops before the fallback, because renameat would silently replace the backup that already
  // exists.
  if (errno == EEXIST) return SetWhy(why, EEXIST);
  if (renameat(fd, name.c_str(), fd, backup_name.c_str()) == 0) return true;
  return SetWhy(why, errno);
}

bool PosixBlockHost::CanReplaceNow(const std::string& path, std::string* why) {
  std::string name;
  const int fd = At(path, &name, why);
  return fd >= 0 && ReplaceableAt(fd, name, why);
}

bool PosixBlockHost::Remove(const std::string& path) {
  // The journal's descriptor and its leftover record go first, so a later AppendJournal to the
  // same path creates a new file instead of writing to the unlinked one.
  if (path == journal_path_) CloseJournal();
  std::string name;
  const int fd = At(path, &name, nullptr);
  return fd >= 0 && unlinkat(fd, name.c_str(), 0) == 0;
}

bool PosixBlockHost::RemoveEmptyFolder(const std::string& path) {
  std::string name;
  const int fd = At(Trimmed(path), &name, nullptr);
  if (fd < 0 || unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) return false;
  // The cache must drop its entry once the folder is gone, or a folder made later under the same
  // path would be reached through the old descriptor.
  folders_.Forget(Trimmed(path));
  return true;
}

std::vector<std::string> PosixBlockHost::Names(const std::string& folder) {
  std::vector<std::string> names;
  const int fd = folders_.Get(Trimmed(folder), nullptr);
  // closedir closes the descriptor that fdopendir took over, so the listing needs one of its own;
  // the one from folders_ stays open for other calls.
  const int own = fd < 0 ? -1 : OpenForReading(fd);
  if (own < 0) return names;
  DIR* dir = fdopendir(own);
  if (dir == nullptr) {
    close(own);
    return names;
  }
  while (const struct dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

// Tries whole file systems first and goes file by file only when that fails. On failure, failed
// holds the index of the first path that could not be flushed, and later paths are not tried.
bool PosixBlockHost::FlushFiles(const std::vector<std::string>& paths, std::size_t* failed, std::string* why) {
  if (FlushedBySyncfs(paths)) return true;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::string name;
    const int folder = At(paths[i], &name, why);
    const int fd = folder < 0 ? -1 : openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC);
    // EINVAL: a file system that cannot sync has nothing to flush.
    const int error = fd < 0 ? errno : fsync(fd) != 0 && errno != EINVAL ? errno : 0;
    if (fd >= 0) close(fd);
    if (folder < 0 || error != 0) {
      *failed = i;
      // When the folder itself failed, At has already set why, and error holds only whatever errno
      // was left over.
      if (folder >= 0) SetWhy(why, error);
      return false;
    }
  }
  return true;
}

// Best effort: a folder that cannot be opened is skipped and nothing is reported. One successful
// syncfs covers every later folder on the same device.
void PosixBlockHost::FlushFolders(const std::vector<std::string>& folders) {
  std::vector<dev_t> done;
  for (const std::string& folder : folders) {
    const int held = folders_.Get(folder.empty() ? "." : folder, nullptr);
    struct stat st;
    if (held < 0 || fstat(held, &st) != 0) continue;
    bool seen = false;
    for (dev_t d : done) seen = seen || d == st.st_dev;
    if (seen) continue;
    const int fd = OpenForReading(held);
    if (fd < 0) continue;
#ifdef __linux__
    if (syncfs(fd) == 0) done.push_back(st.st_dev);
#endif
    // The last entry of done is this device only if syncfs has just succeeded, since devices seen
    // before were skipped above. With done = {8} and a failed syncfs on device 9, 8 differs from 9
    // and the folder gets its own fsync.
    if (done.empty() || done.back() != st.st_dev) fsync(fd);
    close(fd);
  }
}

// The first call for a path creates the journal, and later calls with that path append through the
// descriptor kept open. After a failed write, the bytes already written stay in the file.
bool PosixBlockHost::AppendJournal(const std::string& path, std::string_view bytes, bool durable, std::string* why) {
  if (journal_fd_ < 0 || path != journal_path_) {
    CloseJournal();
    std::string name;
    const int folder = At(path, &name, why);
    if (folder < 0) return false;
    // A new block's journal is new: a file of that name that no recovery took is not ours.
    EndingSignalsBlocked blocked;
    journal_fd_ = openat(folder, name.c_str(),
                         O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (journal_fd_ < 0) return SetWhy(why, errno);
    journal_path_ = path;
    // Done while blocked is still in scope, so that an ending signal cannot fall between creating
    // the file and recording it.
    journal_slot_ = RememberLeftover(path);
  }
  while (!bytes.empty()) {
    const ssize_t n = write(journal_fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing is reported as a full disk; repeating it could loop forever.
    if (n <= 0) return SetWhy(why, n < 0 ? errno : ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (durable && fdatasync(journal_fd_) != 0 && errno != EINVAL) return SetWhy(why, errno);
  return true;
}

// Nothing means the file could not be opened; an empty string can also mean that it is not a
// regular file. A read error ends the text early, so the result may be cut short.
std::optional<std::string> PosixBlockHost::ReadJournal(const std::string& path) {
  std::string name;
  const int folder = At(path, &name, nullptr);
  if (folder < 0) return std::nullopt;
  // O_NONBLOCK keeps the open from waiting for a writer if the name belongs to a fifo.
  const int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::string bytes;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  }
  close(fd);
  return bytes;
}

void PosixBlockHost::Forget(const std::string& path) {
  const auto slot = slots_.find(path);
  if (slot == slots_.end()) return;
  ForgetLeftover(slot->second);
  slots_.erase(slot);
}

// Drops the records only; no file is removed here.
void PosixBlockHost::EndOfBlock() {
  for (const auto& [path, slot] : slots_) ForgetLeftover(slot);
  slots_.clear();
  CloseJournal();
}

// Splits path into a folder and a last name for the *at calls. The descriptor returned belongs to
// folders_, so callers must not close it.
int PosixBlockHost::At(const std::string& path, std::string* name, std::string* why) {
  std::string folder;
  if (!SplitNative(path, &folder, name)) {
    SetWhy(why, ENOENT);
    return -1;
  }
  return folders_.Get(folder, why);
}

bool PosixBlockHost::FlushedBySyncfs(const std::vector<std::string>& paths) {
#ifdef __linux__
  std::vector<dev_t> done;
  std::string last_folder;
  for (const std::string& path : paths) {
    std::string folder;
    std::string name;
    if (!SplitNative(path, &folder, &name)) return false;
    if (folder == last_folder) continue;
    last_folder = folder;
    const int held = folders_.Get(folder, nullptr);
    struct stat st;
    if (held < 0 || fstat(held, &st) != 0) return false;
    bool seen = false;
    for (dev_t d : done) seen = seen || d == st.st_dev;
    if (seen) continue;
    const int fd = OpenForReading(held);
    const bool synced = fd >= 0 && syncfs(fd) == 0;
    if (fd >= 0) close(fd);
    if (!synced) return false;
    done.push_back(st.st_dev);
  }
  // An empty list gives false, which is harmless: FlushFiles then loops over nothing and succeeds.
  return !paths.empty();
#else
  (void)paths;
  return false;
#endif
}

// May be called with no journal open. Clearing the path and descriptor makes the next
// AppendJournal create a new file.
void PosixBlockHost::CloseJournal() {
  if (journal_fd_ >= 0) close(journal_fd_);
  journal_fd_ = -1;
  ForgetLeftover(journal_slot_);
  journal_slot_ = -1;
  journal_path_.clear();
}

}  // namespace platform::posix
