// Files for the packer mkinstall, by host path (UTF-8; see tool_paths.h for the separators): a
// file's kind and permission bits, whole-file reads, read-only mappings, output written in place,
// and output that replaces its destination only once complete. On Windows paths become UTF-16 in
// the long "\\?\" form inside (so paths beyond MAX_PATH work), except a path whose last part is a
// device name (NUL, CON, ...), which is passed as given so that it names the device. Every *why
// (and error()) is the system's reason in UTF-8 (strerror, or the system's text for the error
// code), with nothing added; the caller names the file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

struct FileStatus {
  bool regular = false;    // a regular file, or a link to one (not a folder, not a device)
  std::uint32_t mode = 0;  // permission bits (st_mode & 0777); always 0 on Windows
  std::uint64_t size = 0;  // bytes
};

// One name in a folder, and what it is.
struct FolderEntry {
  enum class Kind {
    kFile,        // a regular file, or a link to one
    kFolder,      // a folder (not a link; on Windows no reparse point)
    kFolderLink,  // a link to a folder (on Windows also a junction or a mount point)
    kOther,       // anything else: fifo, socket, device, a link to nothing
  };
  std::string name;  // POSIX: the name's bytes as the system gives them; Windows: UTF-8
  Kind kind = Kind::kOther;
};

// Every name in the folder at path but "." and "..", in the system's order (readdir;
// FindFirstFileExW and FindNextFileW on Windows), links looked through once. False (with *why) when the folder cannot be opened or read; *entries is then unspecified.
bool ListFolder(const std::string& path, std::vector<FolderEntry>* entries, std::string* why);

// Writes every byte to standard output as it stands: no stdio buffer (nothing else of the program
// may be buffered there), no code page conversion and no line-end translation, to a console too. False (with *why) on any failure: a closed pipe, a full disk.
bool WriteStandardOutput(std::span<const std::uint8_t> bytes, std::string* why);

// What stat (links followed) says of path; nothing when it does not exist or cannot be looked at.
std::optional<FileStatus> StatFile(const std::string& path);

// Every byte of path, read to its end (pipes and devices too). Nothing, with *why, when it cannot
// be opened, is a folder, or a read fails.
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

// A whole file mapped read-only and shared; the bytes stay valid while the object lives. Nothing
// of the file is copied to the heap. On Windows, while it is mapped the system refuses to delete
// the file or to move another over it.
class MappedFile {
 public:
  // Maps path. Fails (ok() false, bytes() empty, error() set) when it cannot be opened, is not a
  // regular file, or cannot be mapped. An empty file is ok, with no bytes.
  explicit MappedFile(const std::string& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  const std::uint8_t* data_ = nullptr;  // the mapping, null when empty or failed
  std::size_t size_ = 0;
  std::string error_;
};

// A file written where it stands: created, or an existing one truncated.
class DirectOutput {
 public:
  enum class Links {
    kFollow,  // a link (a reparse point on Windows) at path is followed, as an ordinary open does
    kRefuse,  // a link at path fails the open (O_NOFOLLOW: ELOOP) and nothing is written
  };
  // Opens path for writing; a new file gets mode & 0777 less the umask (Windows: others may read
  // it meanwhile; mode is ignored). Nothing (with *why) when it cannot be opened (missing folder,
  // a folder at path, no right, a read-only file, a refused link).
  static std::unique_ptr<DirectOutput> Create(const std::string& path, std::uint32_t mode,
                                              Links links, std::string* why);
  virtual ~DirectOutput() = default;  // closes the file if Close was not called; errors unseen
  // Writes every byte, over partial writes and EINTR; false (with *why) on any failure (full disk,
  // I/O error). After a failure every later call fails.
  virtual bool Write(std::span<const std::uint8_t> bytes, std::string* why) = 0;
  // Closes the file; false (with *why) when closing reports an earlier write's failure.
  virtual bool Close(std::string* why) = 0;
};

// Output that replaces its destination only once complete: a new temporary file in the
// destination's folder (POSIX: ".mkinstall.XXXXXX", mode 0600 until Commit, known to the ending
// signals' handlers; Windows: ".mkinstall.<process>-<n>.tmp"), renamed over the destination by
// Commit. The destination stays as it was until then, and after any failure.
class AtomicOutput {
 public:
  // Creates the temporary. Nothing (with *why) when the destination exists but is not a regular
  // file (a folder, a device: a rename would replace it; *why "not a regular file" but for a
  // folder), or its folder is missing or not writable.
  static std::unique_ptr<AtomicOutput> Create(const std::string& destination, std::string* why);
  virtual ~AtomicOutput() = default;  // an uncommitted temporary is removed
  // Writes every byte; false (with *why) on any failure. After a failure Commit fails too.
  virtual bool Write(std::span<const std::uint8_t> bytes, std::string* why) = 0;
  // Sets mode & 0777, flushes the file to the disk (fsync), closes it and renames it over the
  // destination (Windows: mode ignored; MoveFileExW with MOVEFILE_REPLACE_EXISTING |
  // MOVEFILE_WRITE_THROUGH). False (with *why) when any step fails (on Windows also a read-only
  // destination, or one held open without sharing); the temporary is then removed.
  virtual bool Commit(std::uint32_t mode, std::string* why) = 0;
};

}  // namespace platform
