// The install script that `mkinstall script` writes for a folder: which names a script can carry
// and the script's text (its entry names from resource_names.h), decided from a list of what the
// host found below the folder. Pure: the host walks the folder and measures packing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace packaging {

// What the walk found at one path below the folder.
enum class Kind {
  kFile,         // a file, or a link to one (packaged as the file it points to)
  kFolderLink,   // a link to a folder, or a reparse-point folder: refused, it may loop
  kOther,        // neither a file nor a folder (fifo, socket, device): refused
  kEmptyFolder,  // a folder with nothing at all below it: left out, with a note
  kUnlisted,     // a folder that could not be listed: refused, with the system's reason
  kUnreadable,   // a file that could not be read to measure its packing: refused, the same
};

struct Found {
  std::string path;  // below the folder: the host's names (UTF-8 on Windows, raw bytes on POSIX)
                     // joined by "/", as found
  Kind kind = Kind::kFile;
  bool lzw = false;  // files: packing makes the file strictly smaller
  std::string why;   // kUnlisted, kUnreadable: the system's reason
  // Files: the index (in the list) of an earlier file with the same bytes and, where the host
  // keeps them, the same permission bits (a copy, or a link to a file below the folder); the two
  // share one entry. Always the first file of those bytes, never one that itself shares.
  std::optional<std::size_t> same_as;
};

struct Options {
  std::string name;                     // the program's name (UTF-8), for !dst and the texts
  bool name_given = false;              // name is --name's (else the folder's own name)
  std::string src;                      // the !src line (UTF-8), as SourceFolder gives it
  std::optional<std::string> dst;       // --dst (UTF-8)
  std::optional<std::string> info;      // --info (UTF-8; lines split at LF)
  std::optional<std::string> shortcut;  // --shortcut: a file below the folder, "/" or "\"
  std::optional<std::string> start;     // --start: the same
  bool lower_folders = false;           // --lower-folders: capitals in folder names accepted
  bool backslash_in_names = true;       // the host allows "\" inside a name (POSIX): refused
};

// One line for stderr: path is below the folder ("/"-joined, as found), text the reason or the
// note, which follows the path. A remark on no path (the folder's own name, an option's value)
// names what it is about in its text.
struct Remark {
  std::string path;
  std::string text;
};

struct Outcome {
  std::string script;            // the CP1251, CR LF script; empty whenever anything is refused
  std::vector<Remark> problems;  // refusals (exit 1), in the walk's order
  std::vector<Remark> notes;     // left-out empty folders, lower-cased folders (exit 0)
  std::optional<Remark> usage;   // --shortcut/--start naming no file found (exit 2)
};

// Why one file or folder name (host bytes, UTF-8) cannot stand in a script; empty when it can.
// Refused: characters CP1251 cannot hold, "|" (the field separator), control characters (bytes
// below 32, 127), a leading or trailing blank (the reader trims them), ":" (the installer's
// folder part ends at a colon), and "\" when backslash_in_names (the reader splits there).
std::string NameProblem(std::string_view utf8_name, bool backslash_in_names);

// The parts of a path ("/" or "\" separators), "." dropped and ".." taking back the part before
// it, lexically (links are not looked at). The first part says where the path begins and is never
// taken back: "" for the root, "\" for the two separators that open a network path, else what
// comes first (a drive "c:"; meant for absolute paths).
std::vector<std::string> LexicalParts(std::string_view path);

// The !src line for a folder, the script to be read from script_folder: folder relative to it,
// lexically, with "\" separators and a final "\" (".\" for the same folder). Both are absolute
// host paths ("/" or "\" separators; a first part such as "c:" is a drive, compared without
// case); when their first parts differ the folder stays absolute. "." and ".." are resolved
// lexically.
std::string SourceFolder(std::string_view folder, std::string_view script_folder);

// The script for what the walk found (in its order: depth first, in each folder the files by the
// bytes of their names, then the sub-folders likewise), or the problems that refuse it. Files with
// the same bytes get one entry: the file lines of the later ones name the first one's.
Outcome WriteScript(const std::vector<Found>& found, const Options& options);

}  // namespace packaging
