// Reaching a folder without being sent elsewhere: the path is walked one name at a time from a
// descriptor held open, no link is followed by the kernel, and every symbolic link met (on the
// way, and inside the targets of other links) must belong to root or to the installing user
// before it is read and followed. Whatever is renamed or swapped on the way meanwhile, the
// descriptor returned is a folder reached by that rule, and files made relative to it land there.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::posix {

// True for a link the installing user may follow: one owned by root or by the effective user.
// Any other owner could point it anywhere once the installer trusts it (the kernel's protected-
// symlinks rule, applied on the whole way and not only in sticky folders).
bool TrustedOwner(uid_t owner);

// Opens the folder at native (absolute, or relative to the current folder; "/" separators, runs
// as one), as O_PATH: enough for every *at call and fstat, which need only search permission on
// the way; fsync, syncfs and reading the names take OpenForReading's descriptor. With made not null, missing folders are made on the way (mode 0777 less the umask)
// and appended to *made, outermost first, as the path they were reached by. The descriptor
// (O_PATH | O_DIRECTORY, close-on-exec), or -1 with *why set: "<link>: Permission denied"
// (CP1251) for a link of another owner, ELOOP's text after 40 links, ENOTDIR's for a part that
// is no folder, else the system's reason; *error (when not null) the error's code.
int OpenFolder(const std::string& native, std::string* why,
               std::vector<std::string>* made = nullptr, int* error = nullptr);

// Folders held open by path, at most limit of them (the oldest closed first, so a tree of many
// folders never runs out of descriptors), each reached by OpenFolder. The identity (device and
// inode) first seen at a path is kept until Reset: a different folder found there later (the
// first one renamed away and another put in its place) is refused as a foreign link would be.
class FolderCache {
 public:
  explicit FolderCache(std::size_t limit = 64);
  ~FolderCache();
  FolderCache(const FolderCache&) = delete;
  FolderCache& operator=(const FolderCache&) = delete;

  // The descriptor for folder (native, no trailing separator; owned by the cache, valid until
  // the next call), or -1 with *why. made: as for OpenFolder.
  int Get(const std::string& folder, std::string* why, std::vector<std::string>* made = nullptr,
          int* error = nullptr);
  // The identity first seen at folder, "device:inode"; empty when it was never opened.
  std::string Identity(const std::string& folder) const;
  // Closes every descriptor; identities are kept, so each folder is walked and compared again.
  void CloseAll();
  // Forgets folder (removed): its descriptor and identity.
  void Forget(const std::string& folder);
  // Closes every descriptor and forgets every identity.
  void Reset();

 private:
  struct Held {
    int fd;
    std::size_t age;
  };
  std::size_t limit_;
  std::size_t clock_ = 0;
  std::unordered_map<std::string, Held> open_;
  std::unordered_map<std::string, std::string> identity_;
};

// A readable descriptor of the folder open (O_PATH) as folder, for fsync, syncfs and readdir; the
// caller closes it. -1 (errno set) where the folder may not be read.
int OpenForReading(int folder);

// "folder/name" of a native path, split at its last separator: folder "." for a bare name, "/"
// for a name in the root. False for a path that ends in a separator or is empty.
bool SplitNative(const std::string& native, std::string* folder, std::string* name);

}  // namespace platform::posix
