// The ports: what the core needs of the window and of the host, as abstract interfaces. The real
// windows (ui/) and host services (platform/) implement them; tests use fakes that record calls.
// All strings crossing a port are CP1251, host text with its characters outside the code page
// escaped (core/cp1251.h); paths are script paths (backslash separators).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The abstract window: the operations the controller, step reader and file copying perform on
// the thirteen controls. Texts are CP1251; a caption may hold several CR LF separated lines.
class Window {
 public:
  virtual ~Window() = default;

  virtual void SetDoubleBuffered() = 0;
  virtual void Close() = 0;
  virtual void RepaintNow() = 0;  // whole window redrawn before the call returns

  virtual void SetMessCaption(const std::string& text) = 0;

  virtual void ShowGauge(bool visible) = 0;
  virtual void SetGaugeMax(int max) = 0;
  virtual void SetGaugeProgress(int progress) = 0;

  virtual void ShowPanelDST(bool visible) = 0;
  virtual void SetEditDST(const std::string& text) = 0;
  virtual std::string GetEditDST() const = 0;
  virtual void SetCheckSC(bool checked) = 0;
  virtual void EnableCheckSC(bool enabled) = 0;
  virtual bool IsCheckSC() const = 0;

  virtual void ShowPanelSTA(bool visible) = 0;
  virtual void SetCheckSTA(bool checked) = 0;
  virtual bool IsCheckSTA() const = 0;

  virtual void EnableNext(bool enabled) = 0;
  virtual void ShowNext(bool visible) = 0;
  virtual void RepaintNext() = 0;  // a paint of Next handled before the call returns

  virtual void SetCancelCaption(const std::string& text) = 0;
  virtual void FocusCancel() = 0;

  // Install and remove the painted faces of Next and Cancel.
  virtual void SetNN() = 0;
  virtual void FreeNN() = 0;
};

// One entry of the installer's own package, read in place (never copied by the lookup).
struct PackageEntry {
  std::span<const std::uint8_t> bytes;
  std::uint32_t mode = 0;  // permission bits stored with the entry; 0 when none were stored
};

class Package {
 public:
  virtual ~Package() = default;
  // The entry of this type string and exact name, in any language; nothing when there is none.
  virtual std::optional<PackageEntry> Find(std::string_view type, std::string_view name) const = 0;
  // True when a package is present but failed its integrity check (then Find finds nothing).
  virtual bool Damaged() const { return false; }
  // When the installer could not read its own file at all, so that nothing is known of a package
  // (Damaged() is false then, Find finds nothing): the host's reason, CP1251, never empty.
  // Empty when the file was read.
  virtual std::string ReadFailure() const { return {}; }
};

// Every call that can fail has one shape: it gives false, nothing or -1, and sets *why (when why
// is not null) to the host's reason in CP1251 ("Permission denied", the system's text).

// A file opened for reading.
class InputFile {
 public:
  virtual ~InputFile() = default;
  // Reads up to size bytes; the count read (0 at the end), or -1 (with *why set) on failure.
  virtual std::int64_t Read(void* buffer, std::size_t size, std::string* why) = 0;
  // The file's size in bytes as it was when opened (an open that cannot tell it fails).
  virtual std::int64_t Size() = 0;
  // The file's permission bits on hosts that have them, else 0.
  virtual std::uint32_t Mode() { return 0; }
};

// A destination file being written. Nothing is visible under the destination's name until
// Commit succeeds; destroying an uncommitted file removes what was written.
// A host may defer the flush and the rename that put a file in place (FileSystem::CommitPending):
// its Commit then ends the file (written, its bits given) and queues it. A queued file is still
// invisible under its destination's name, and its temporary is removed if it never goes in place.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes all size bytes; false (with *why set) when they could not all be written.
  virtual bool Write(const void* data, std::size_t size, std::string* why) = 0;
  // Gives the file its permission bits (0: the host's default) and puts it in place of the
  // destination, or queues it for that on a host that defers (see above); false (with *why set)
  // on failure, the old destination then stays as it was.
  virtual bool Commit(std::uint32_t mode, std::string* why) = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // True when a file (not a folder) of that name exists; relative names from the current folder.
  virtual bool FileExists(const std::string& path) = 0;
  // Opens an existing file for reading; nothing (with *why set) when it cannot be opened.
  virtual std::unique_ptr<InputFile> OpenRead(const std::string& path, std::string* why) = 0;
  // Starts writing the file path (its folder must exist); nothing (with *why set) on failure.
  virtual std::unique_ptr<OutputFile> CreateReplacing(const std::string& path, std::string* why) = 0;
  // Creates every missing folder of the path, outermost first; a trailing separator is ignored.
  // Each folder this call created is appended to *made (when not null) as a path that
  // RemoveEmptyFolder takes, outermost first, also when the call then fails further in.
  virtual bool MakeFolders(const std::string& path, std::string* why,
                           std::vector<std::string>* made = nullptr) = 0;
  // Removes the folder when it is empty; false when it is not, or cannot be removed.
  virtual bool RemoveEmptyFolder(const std::string& path) = 0;
  // Puts the files whose Commit queued them in place, each with its data on the disk before its
  // name, in the order of their Commits: all of them when all is true, else only when the host's
  // batch is full (so that one flush serves many files). The copy calls it after each file, with
  // all after the last one and before it reports any failure, so that every file counted as done
  // is in place. On failure: the files queued before the one that failed are in place, that one
  // and those after it are not (their temporaries removed, their old destinations as they were),
  // *failed is that file's destination in the host's form (HostPath) and *why the reason. The
  // default, for hosts whose Commit puts each file in place itself, has nothing to do.
  virtual bool CommitPending(bool all, std::string* failed, std::string* why) {
    (void)all;
    (void)failed;
    (void)why;
    return true;
  }
  // True when a file queued by Commit and not yet in place would be put in place at path's name
  // (however path is spelled): reading path now would find the old file, or none. The default,
  // for hosts that queue nothing, is false.
  virtual bool Pending(const std::string& path) {
    (void)path;
    return false;
  }
  // The path as the user knows it on this host, for messages: the host's separators, a run of
  // them shown as one. The default, for hosts whose paths are script paths, is the path itself.
  virtual std::string HostPath(const std::string& path) const { return path; }
};

class Desktop {
 public:
  virtual ~Desktop() = default;
  // The named per-user shell folder ("Desktop"). Throws InstallError with the fixed messages
  // when the folder key cannot be opened or the value is missing or empty.
  virtual std::string GetShellFolder(const std::string& name) = 0;
  // Writes a shell link file at link_path whose target is target; false (with *why) on failure.
  virtual bool WriteShortcut(const std::string& link_path, const std::string& target,
                             std::string* why) = 0;
  // What ends a shortcut's file name on this host's desktop: a Windows shell link's ".lnk", or
  // what the host's desktops launch instead.
  virtual std::string LinkExtension() const { return ".lnk"; }
};

class Processes {
 public:
  virtual ~Processes() = default;
  // Starts program (zero-terminated, as the script gives it) with no arguments in folder (may be
  // empty: the current folder) and waits without a time limit. True when the program ran and the
  // wait ended normally, with *exit_code its exit status (a program ended by a signal: 128 + the
  // signal's number); false (with *why set) when nothing could be started or the wait failed.
  // exit_code and why must not be null. Never throws.
  virtual bool StartAndWait(const char* program, const char* folder, int* exit_code,
                            std::string* why) = 0;
};

// Failures after which the installation goes on: the window shows each in a message box and
// returns when the user has seen it; a silent install writes each to stderr as a warning.
class Notices {
 public:
  virtual ~Notices() = default;
  virtual void Warn(const std::string& cp1251_message) = 0;
};

class Tone {
 public:
  virtual ~Tone() = default;
  virtual void Beep(unsigned hertz, unsigned milliseconds) = 0;
};

}  // namespace core
