// Files for the packer mkinstall on Windows, by host path (UTF-8; "\" or "/" separators, drive
// letters, network paths): a file's kind and size, whole-file reads, read-only mappings, output
// written in place, and output that replaces its destination only once complete. Paths become
// UTF-16 in the long "\\?\" form inside (so paths beyond MAX_PATH work), except a path whose last
// part is a device name (NUL, CON, ...), which is passed as given so that it names the device.
// Every *why (and error()) is the system's text for the error code in UTF-8, with nothing added;
// the caller names the file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::win32 {

struct FileStatus {
  bool regular = false;    // a file, not a folder (a link to a file counts)
  std::uint32_t mode = 0;  // always 0: Windows files carry no permission bits
  std::uint64_t size = 0;  // bytes
};

// One name in a folder, and what it is.
struct FolderEntry {
  enum class Kind {
    kFile,        // a file, or a link to one
    kFolder,      // a folder that is no reparse point
    kFolderLink,  // a folder that is a reparse point: a link, a junction, a mount point
    kOther,       // a device
  };
  std::string name;  // UTF-8
  Kind kind = Kind::kOther;
};

// Every name in the folder at path but "." and "..", in the system's order (FindFirstFileExW and
// FindNextFileW on the long form of path). False (with *why) when the folder cannot be opened or
// read; *entries is then unspecified.
bool ListFolder(const std::string& path, std::vector<FolderEntry>* entries, std::string* why);

// The current folder (GetCurrentDirectoryW), UTF-8; empty when the system does not say.
std::string CurrentFolder();

// Writes every byte to standard output as it stands: no code page conversion and no line-end
// translation, to a console too. False (with *why) on any failure: a closed pipe, a full disk.
bool WriteStandardOutput(std::span<const std::uint8_t> bytes, std::string* why);

// What the system says of path (links followed); nothing when it does not exist or cannot be
// opened to be looked at.
std::optional<FileStatus> StatFile(const std::string& path);

// Every byte of path, read to its end. Nothing, with *why, when it cannot be opened, is a folder,
// or a read fails.
std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::string& path, std::string* why);

// Makes the folder at path (its parent must exist); true also when a folder is there already.
// False (with *why) otherwise: a file of that name, no right, a missing parent.
bool MakeFolder(const std::string& path, std::string* why);

// The permission bits a new file does not get (the umask on POSIX; 0 where files carry none).
std::uint32_t CreationMask();

// A regular file read from its start, a piece at a time: memory does not grow with its size, and
// a file that another program cuts short while it is read gives a short count, never a fault.
class InputFile {
 public:
  // Opens path for reading. Nothing (with *why) when it cannot be opened or is no regular file.
  static std::unique_ptr<InputFile> Open(const std::string& path, std::string* why);
  virtual ~InputFile() = default;
  // The file's size when it was opened.
  virtual std::uint64_t size() const = 0;
  // Reads up to buffer.size() bytes at the position reached: the count, 0 at the end of the file;
  // nothing (with *why) when the read fails.
  virtual std::optional<std::size_t> Read(std::span<std::uint8_t> buffer, std::string* why) = 0;
};

// A whole file mapped read-only; the bytes stay valid while the object lives. While it is mapped
// the system refuses to delete the file or to move another over it.
class MappedFile {
 public:
  // Maps path. Fails (ok() false, bytes() empty, error() set) when it cannot be opened, is a
  // folder, or cannot be mapped. An empty file is ok, with no bytes.
  explicit MappedFile(const std::string& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  const std::uint8_t* data_ = nullptr;  // the mapped view, null when empty or failed
  std::size_t size_ = 0;
  std::string error_;
};

// A file written where it stands: created, or an existing one truncated.
class DirectOutput {
 public:
  enum class Links {
    kFollow,  // a link (reparse point) at path is followed, as an ordinary open does
    kRefuse,  // a link at path fails the open, which then leaves it as it was
  };
  // Opens path for writing (others may read it meanwhile); mode is ignored. Nothing (with *why)
  // when it cannot be opened (missing folder, a folder at path, no right, a read-only file, a
  // refused link).
  static std::unique_ptr<DirectOutput> Create(const std::string& path, std::uint32_t mode,
                                              Links links, std::string* why);
  virtual ~DirectOutput() = default;  // closes the file if Close was not called; errors unseen
  // Writes every byte; false (with *why) on any failure (full disk, I/O error). After a failure
  // every later call fails.
  virtual bool Write(std::span<const std::uint8_t> bytes, std::string* why) = 0;
  // Closes the file; false (with *why) when the system reports a failure.
  virtual bool Close(std::string* why) = 0;
};

// Output that replaces its destination only once complete: a new temporary file named
// ".mkinstall.<process>-<n>.tmp" in the destination's folder, moved over the destination by
// Commit. The destination stays as it was until then, and after any failure.
class AtomicOutput {
 public:
  // Creates the temporary. Nothing (with *why) when the destination is a folder or a device
  // (*why "not a regular file"), or its folder is missing or not writable.
  static std::unique_ptr<AtomicOutput> Create(const std::string& destination, std::string* why);
  virtual ~AtomicOutput() = default;  // an uncommitted temporary is deleted
  // Writes every byte; false (with *why) on any failure. After a failure Commit fails too.
  virtual bool Write(std::span<const std::uint8_t> bytes, std::string* why) = 0;
  // Ignores mode, flushes the file to the disk, closes it and moves it over the destination
  // (MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). False (with *why) when
  // any step fails (a read-only destination, one held open without sharing); the temporary is
  // then deleted.
  virtual bool Commit(std::uint32_t mode, std::string* why) = 0;
};

}  // namespace platform::win32
