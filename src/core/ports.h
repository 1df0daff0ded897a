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
  // For an LZW-packed entry, the bytes it unpacks to as the packer counted them (checked with the
  // entry's CRC); nothing when the package does not say (a Linux package) or the entry is plain.
  std::optional<std::uint64_t> unpacked_size;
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

// A destination file being written. Nothing is visible under the destination's name until it is
// put in place; destroying a file not yet committed removes what was written.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  // Writes all size bytes; false (with *why set) when they could not all be written.
  virtual bool Write(const void* data, std::size_t size, std::string* why) = 0;
  // Gives the file its permission bits (0: the host's default) and ends it. Inside a block
  // (FileSystem::BeginBlock) the file is queued and goes in place with the block; outside one it
  // is put in place at once. False (with *why set) on failure; the destination is then as it was.
  virtual bool Commit(std::uint32_t mode, std::string* why) = 0;
};

// Room on the volume a destination lies on.
struct VolumeSpace {
  std::string volume;            // the host's name for the volume, for messages
  std::string id;                // the same id for every path on one volume
  std::uint64_t free_bytes = 0;  // what an unprivileged write may still take
  std::uint64_t unit = 4096;     // a file takes a whole number of these
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // True when a file (not a folder) of that name exists; relative names from the current folder.
  virtual bool FileExists(const std::string& path) = 0;
  // Opens an existing file for reading; nothing (with *why set) when it cannot be opened. Inside
  // a block, a file the block has queued is read as it was written.
  virtual std::unique_ptr<InputFile> OpenRead(const std::string& path, std::string* why) = 0;
  // Starts writing the file path (its folder must exist); nothing (with *why set) on failure.
  virtual std::unique_ptr<OutputFile> CreateReplacing(const std::string& path, std::string* why) = 0;
  // Creates every missing folder of the path, outermost first; a trailing separator is ignored.
  // Each folder this call created is appended to *made (when not null) as a path that
  // RemoveEmptyFolder takes, outermost first, also when the call then fails further in. Inside a
  // block, the folders made are removed again when the block does not go in place.
  virtual bool MakeFolders(const std::string& path, std::string* why,
                           std::vector<std::string>* made = nullptr) = 0;
  // Removes the folder when it is empty; false when it is not, or cannot be removed.
  virtual bool RemoveEmptyFolder(const std::string& path) = 0;

  // Checks made before a block writes anything; each false comes with *why: the reason and what
  // the user can do about it (free room, close a program, choose another folder).
  // The room on the volume of path (or of its nearest existing folder).
  virtual bool Space(const std::string& path, VolumeSpace* space, std::string* why) = 0;
  // Whether the file at path, if any, could be replaced now: not a folder, not read-only, not in
  // use by a program (named in *why where the host can tell), no foreign link on the way.
  virtual bool CanReplace(const std::string& path, std::string* why) = 0;
  // Whether every missing folder of path could be made: what exists of it are folders, and the
  // innermost of them takes new entries.
  virtual bool CanMakeFolders(const std::string& path, std::string* why) = 0;

  // One copy block, put in place as a whole. BeginBlock first undoes (or finishes) what an
  // interrupted block left in dst_dir, then opens a block: the files committed until EndBlock are
  // queued. false (with *why) when the leftovers could not be dealt with; nothing is open then.
  virtual bool BeginBlock(const std::string& dst_dir, std::string* why) = 0;
  // Puts every queued file in place and closes the block, or (false) none of them: each
  // destination as before the block, the folders it made removed, *failed the destination that
  // failed in the host's form (HostPath) and *why the reason.
  virtual bool EndBlock(std::string* failed, std::string* why) = 0;
  // Closes the block without putting anything in place: temporaries and folders made removed.
  virtual void AbortBlock() = 0;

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
