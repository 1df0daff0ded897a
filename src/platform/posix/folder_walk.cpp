// The walk behind every folder the installer writes into. Links are read with readlinkat and
// their parts put in front of the parts still to walk, as the kernel would resolve them, so that
// a chain of links is judged link by link.
#include "platform/posix/folder_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "core/cp1251.h"
#include "platform/posix/paths.h"

namespace platform::posix {

namespace {

// As many links as the kernel follows in one lookup.
constexpr int kMaxLinks = 40;
// Tries at making a missing folder that someone else keeps removing.
constexpr int kMaxMakeTries = 8;

// Empty parts are dropped, so "a//b/" gives a and b, and "/" gives nothing. With in_front the
// found parts go before those left in their own order: target "x/y" ahead of a remaining c leaves
// x, y, c.
void Split(const std::string& path, std::deque<std::string>* parts, bool in_front) {
  std::vector<std::string> found;
  std::size_t at = 0;
  while (at < path.size()) {
    const std::size_t end = path.find('/', at);
    const std::size_t stop = end == std::string::npos ? path.size() : end;
    if (stop > at) found.push_back(path.substr(at, stop - at));
    at = stop + 1;
  }
  if (in_front) {
    parts->insert(parts->begin(), found.begin(), found.end());
  } else {
    parts->insert(parts->end(), found.begin(), found.end());
  }
}

bool ReadLink(int folder, const std::string& name, std::string* target) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    // readlinkat cuts a long target short without an error, so a completely filled buffer may hold
    // only part of it. A 256-byte target is therefore read again with 512 bytes. No terminating
    // zero is written, hence the assign by length.
    if (static_cast<std::size_t>(n) < buffer.size()) {
      target->assign(buffer.data(), static_cast<std::size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Takes over fd and closes it; a negative fd means there is none to close. Callers pass errno by
// value, so the close cannot change the error reported.
int Fail(int fd, std::string* why, int error, int* code = nullptr) {
  if (fd >= 0) close(fd);
  if (why != nullptr) *why = ErrorText(error);
  if (code != nullptr) *code = error;
  return -1;
}

}  // namespace

bool TrustedOwner(uid_t owner) { return owner == 0 || owner == geteuid(); }

// Exactly one folder is held open at a time: fd, the one reached so far, against which the next
// part is opened. A path with no parts, such as "/", returns the starting descriptor itself.
int OpenFolder(const std::string& native, std::string* why, std::vector<std::string>* made,
               int* code) {
  if (native.empty()) return Fail(-1, why, ENOENT, code);
  std::deque<std::string> parts;
  Split(native, &parts, false);
  const bool absolute = native.front() == '/';
  // O_PATH: a folder is walked through with search permission alone, as the kernel would.
  int fd = open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(-1, why, errno, code);
  // The path as walked so far, for messages and for the folders made ("" for the root or the
  // current folder, as the path was given).
  std::string shown;
  bool from_root = absolute;
  int links = 0;
  int make_tries = 0;
  while (!parts.empty()) {
    const std::string part = parts.front();
    parts.pop_front();
    // Only "." is skipped. A ".." is opened like any other name, so it leads to the real parent of
    // the folder held, even after a link.
    if (part == ".") continue;
    const std::string here = shown.empty() && !from_root ? part : shown + "/" + part;
    const int next = openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next >= 0) {
      close(fd);
      fd = next;
      shown = here;
      continue;
    }
    // Kept now because the fstatat below may overwrite errno, and the missing-folder branch and
    // the final failure both need the reason the open failed.
    const int error = errno;
    struct stat st;
    if (fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      if (!TrustedOwner(st.st_uid)) {
        close(fd);
        if (why != nullptr) *why = core::FromUtf8(here) + ": " + ErrorText(EACCES);
        if (code != nullptr) *code = EACCES;
        return -1;
      }
      std::string target;
      // The count covers the whole walk, so links pointing at each other end here: the 40th is
      // followed, the 41st gives ELOOP.
      if (++links > kMaxLinks) return Fail(fd, why, ELOOP, code);
      if (!ReadLink(fd, part, &target)) return Fail(fd, why, errno, code);
      // Must come before target.front() below, which needs at least one character.
      if (target.empty()) return Fail(fd, why, ENOENT, code);
      Split(target, &parts, true);
      // A relative target continues from fd, still the folder holding the link. An absolute one
      // restarts at the root: for "a/b" with a linked to "/srv/x", the parts left are srv, x, b,
      // and shown starts again from "/srv".
      if (target.front() == '/') {
        close(fd);
        fd = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return Fail(-1, why, errno, code);
        shown.clear();
        from_root = true;
      }
      continue;
    }
    if (error == ENOENT && made != nullptr && ++make_tries <= kMaxMakeTries) {
      // EEXIST means someone else made the name since the open failed; it is walked like any other
      // but not listed in made, which holds only folders made here.
      if (mkdirat(fd, part.c_str(), 0777) == 0) {
        made->push_back(here);
      } else if (errno != EEXIST) {
        return Fail(fd, why, errno, code);
      }
      parts.push_front(part);  // opened again: whatever is there now meets the same rules
      continue;
    }
    return Fail(fd, why, error, code);
  }
  return fd;
}

// At least one, since Get makes room by erasing an entry before it adds one.
FolderCache::FolderCache(std::size_t limit) : limit_(limit == 0 ? 1 : limit) {}

FolderCache::~FolderCache() { CloseAll(); }

// A held folder is returned without a new walk; only a fresh open is compared with the recorded
// identity.
int FolderCache::Get(const std::string& folder, std::string* why, std::vector<std::string>* made,
                     int* error) {
  const auto held = open_.find(folder);
  if (held != open_.end()) {
    held->second.age = ++clock_;
    return held->second.fd;
  }
  const int fd = OpenFolder(folder, why, made, error);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0) return Fail(fd, why, errno, error);
  const std::string identity = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  // emplace leaves an existing entry alone, so the first identity seen stays the one compared,
  // also after the descriptor was closed to make room.
  const auto known = identity_.emplace(folder, identity);
  if (!known.second && known.first->second != identity) {
    close(fd);
    if (why != nullptr) *why = core::FromUtf8(folder) + ": " + ErrorText(EACCES);
    if (error != nullptr) *error = EACCES;
    return -1;
  }
  if (open_.size() >= limit_) {
    auto oldest = open_.begin();
    for (auto it = open_.begin(); it != open_.end(); ++it) {
      // A hit renews the age, so the lowest one is the folder unused for longest.
      if (it->second.age < oldest->second.age) oldest = it;
    }
    close(oldest->second.fd);
    open_.erase(oldest);
  }
  open_.emplace(folder, Held{fd, ++clock_});
  return fd;
}

std::string FolderCache::Identity(const std::string& folder) const {
  const auto known = identity_.find(folder);
  return known == identity_.end() ? std::string() : known->second;
}

void FolderCache::CloseAll() {
  for (const auto& [path, held] : open_) close(held.fd);
  open_.clear();
}

void FolderCache::Forget(const std::string& folder) {
  const auto held = open_.find(folder);
  if (held != open_.end()) {
    close(held->second.fd);
    open_.erase(held);
  }
  // Without this, a folder made anew at the same path would be refused for its different inode.
  identity_.erase(folder);
}

void FolderCache::Reset() {
  CloseAll();
  identity_.clear();
}

// Opening "." relative to the descriptor gives the very folder held, wherever its path leads by
// now.
int OpenForReading(int folder) { return openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

bool SplitNative(const std::string& native, std::string* folder, std::string* name) {
  if (native.empty() || native.back() == '/') return false;
  const std::size_t slash = native.rfind('/');
  if (slash == std::string::npos) {
    // Not left empty, because OpenFolder refuses an empty path with ENOENT.
    folder->assign(1, '.');
    *name = native;
  } else {
    *folder = slash == 0 ? std::string(1, '/') : native.substr(0, slash);
    *name = native.substr(slash + 1);
  }
  return true;
}

}  // namespace platform::posix
