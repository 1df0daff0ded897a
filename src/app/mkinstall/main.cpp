// mkinstall: builds installers and inspects their parts. This file chooses the command and holds
// the help texts: the short usage (on stderr for a bad command line, exit 2) and one page per
// command (stdout, exit 0, for --help).
#include <exception>
#include <string>
#include <string_view>

#include "commands.h"
#include "platform/tool_console.h"

namespace mkinstall {
namespace {

// Goes to stderr through Usage() and, with kOverview after it, to stdout for a general --help. The
// compiler joins the literals into one text, so each line has to bring its own \n. A command's
// synopsis stands here and again at the top of its page in kCommandHelp; a changed option has to
// be edited in both.
constexpr std::string_view kUsage =
    "usage: mkinstall check [--strict] SCRIPT|INSTALLER\n"
    "       mkinstall build [-o OUT] [--target linux|windows] [--stub PATH] [--quiet] [--strict]\n"
    "                       [--icon FILE.ico] [--product-name TEXT] [--product-version A.B.C.D]\n"
    "                       [--company TEXT] [--description TEXT] [--copyright TEXT] SCRIPT\n"
    "       mkinstall list INSTALLER\n"
    "       mkinstall extract INSTALLER DIR\n"
    "       mkinstall unpack INSTALLER DIR\n"
    "       mkinstall verify INSTALLER\n"
    "       mkinstall lzw pack|unpack IN OUT\n"
    "       mkinstall script [--name NAME] [--dst DIR] [--info TEXT] [--shortcut FILE]\n"
    "                        [--start FILE] [--lower-folders] [-o SCRIPT] FOLDER\n"
    "       mkinstall [COMMAND] --help\n";

// Printed only after kUsage and a blank line, which is why it lists the commands without their
// arguments.
constexpr std::string_view kOverview =
    "mkinstall builds installers from an install script and its payload files, and inspects them.\n"
    "\n"
    "commands:\n"
    "  check    how the installer reads a script, block by block\n"
    "  build    an installer: a stub with the script and the payload added\n"
    "  list     the entries of an installer's package\n"
    "  extract  each entry's stored bytes into a folder\n"
    "  unpack   the files an installer installs, into a folder, without running it\n"
    "  verify   the package's CRC-32 (and a Windows installer's PE checksum)\n"
    "  lzw      pack or unpack one LZW stream\n"
    "  script   an install script for every file below a folder\n"
    "\n"
    "exit status: 0 done, 1 failed (the reason on stderr), 2 bad command line or unreadable input\n"
    "`mkinstall COMMAND --help` describes one command.\n";

// Both views point at string literals, which last as long as the program, so a row owns nothing
// and can be constexpr.
struct CommandHelp {
  std::string_view name;
  std::string_view text;
};

// This table also decides which commands exist: main turns away a name without a row here before
// it tries to run anything. A new command therefore needs a row here and a branch in main. With
// the row alone its --help would work, but running it would end in the usage text and exit 2.
constexpr CommandHelp kCommandHelp[] = {
    {"check",
     "usage: mkinstall check [--strict] SCRIPT|INSTALLER\n"
     "\n"
     "Reads the script (a file, or the RULES entry of a Linux or Windows installer) as the\n"
     "installer will, and prints one paragraph per step:\n"
     "  block <cf>     info, src, dst, ico FLAG FILE, then one line per file line of this block:\n"
     "                 file SRCNAME DSTNAME RESNAME LZWFLAG\n"
     "  block <start>  info, start FLAG FILE\n"
     "  skip           a line between blocks that is no block line (Next repeats the last block)\n"
     "  end            the end of the script\n"
     "Fields are separated by tabs and shown in UTF-8; \\n marks a line break inside a value, \\xHH\n"
     "any other control byte, - a flag that no line has set.\n"
     "\n"
     "Warnings go to stderr, one per line as SCRIPT:LINE: warning: TEXT: line ends of LF alone\n"
     "(the installer ends lines at CR LF only); a script saved as UTF-8 (it reads code page 1251);\n"
     "no block the installer reaches (it installs nothing); a file from disk that is missing or,\n"
     "marked lzw, no packed stream; one R: name for two files that differ (or one packed, one\n"
     "not); an R: name in small letters or empty; a shortcut or start program that no file line\n"
     "installs; a line that is no block line; for an installer, an entry its package lacks. Files\n"
     "from disk are looked for below the script's folder (an installer's: below its own).\n"
     "\n"
     "  --strict          exit 1 when there is any warning\n"
     "\n"
     "exit status: 0 read, 1 an installer without a RULES entry or with a damaged package, or a\n"
     "warning under --strict, 2 bad command line or unreadable file\n"},
    {"build",
     "usage: mkinstall build [-o OUT] [--target linux|windows] [--stub PATH] [--quiet] [--strict]\n"
     "                       [--icon FILE.ico] [--product-name TEXT] [--product-version A.B.C.D]\n"
     "                       [--company TEXT] [--description TEXT] [--copyright TEXT] SCRIPT\n"
     "\n"
     "Writes an installer: the stub with a package holding SCRIPT (entry RULES) and every payload\n"
     "file that a file line marks with R:NAME (packed when the line says lzw). Payload files are\n"
     "found below the block's !src, taken from the script's own folder when relative.\n"
     "\n"
     "  -o OUT            the installer to write (default ./setup, or ./setup.exe for a Windows\n"
     "                    stub); it is replaced only once it is complete\n"
     "  --target KIND     linux: the stub `install`, windows: `install.exe`, both taken from\n"
     "                    the folder of mkinstall's own file (once installed: PREFIX/lib/install,\n"
     "                    which PREFIX/bin/mkinstall links to); default: this host's kind\n"
     "  --stub PATH       any stub; its kind (ELF or PE) is read from its bytes\n"
     "  --quiet           no progress and no summary (progress is shown on a terminal only;\n"
     "                    the summary line, on stderr, says entries, bytes in and packed, time)\n"
     "  --strict          any warning fails the build: nothing is written, exit 1\n"
     "\n"
     "A Windows installer's look in Explorer (else the stub's; not for a Linux stub):\n"
     "  --icon FILE.ico   its icon (every image of the file), also the window's title-bar icon\n"
     "  --product-version A.B.C.D  file and product version, four numbers 0..65535\n"
     "  --product-name TEXT, --company TEXT, --description TEXT (default: the product name),\n"
     "  --copyright TEXT  the version texts, in Unicode (any character); the fields not given\n"
     "                    keep the stub's; OriginalFilename names OUT. A bad icon file or version\n"
     "                    is refused with the reason, before any payload file is read.\n"
     "\n"
     "The script's warnings (see mkinstall check --help) go to stderr first, --quiet or not.\n"
     "\n"
     "A Windows installer holds at most 65534 payload entries beside RULES (one level of its\n"
     "resources counts them in 16 bits); more are refused: share entries, ship files beside it\n"
     "(lines without R:), or build for Linux.\n"
     "\n"
     "exit status: 0 written, 1 failed (missing payload file, unusable stub, write error, a\n"
     "warning under --strict, too many entries for Windows), 2 bad command line or unreadable\n"
     "script\n"},
    {"list",
     "usage: mkinstall list INSTALLER\n"
     "\n"
     "Prints one line per package entry: type, name, language and stored size in bytes, then\n"
     "each path below the destination folder that a silent install writes the entry to (\"/\"\n"
     "separators; none for RULES and for entries no file line installs), separated by tabs.\n"
     "\n"
     "exit status: 0 listed, 1 no installer or a damaged package, 2 bad command line\n"},
    {"extract",
     "usage: mkinstall extract INSTALLER DIR\n"
     "\n"
     "Writes each entry's stored bytes (packed entries stay packed) as a file named after the\n"
     "entry into DIR, which must exist. Entry names that are not plain file names are refused.\n"
     "\n"
     "exit status: 0 written, 1 failed, 2 bad command line\n"},
    {"unpack",
     "usage: mkinstall unpack INSTALLER DIR\n"
     "\n"
     "Writes into DIR (made when missing; it must be empty) the files that\n"
     "`INSTALLER --silent --dir=DIR` would install, byte for byte and with the same permission\n"
     "bits, without running the installer: no shortcut is made, no program started. The script\n"
     "is read with the installer's own reader; files from disk (lines without R:) are read below\n"
     "the current folder, as an installer started here reads them.\n"
     "\n"
     "exit status: 0 written, 1 failed (a damaged package, an entry or file the installer would\n"
     "stop at, a write error; files already written stay), 2 bad command line\n"},
    {"verify",
     "usage: mkinstall verify INSTALLER\n"
     "\n"
     "Checks the package as the installer does when it starts: the CRC-32 of every entry (a\n"
     "Windows installer's also its PE checksum and its resource tree), and prints the verdict,\n"
     "e.g. \"Linux installer: package CRC-32 valid\". A Windows installer without its CRC-32\n"
     "table (made by an older mkinstall) counts as damaged.\n"
     "\n"
     "exit status: 0 sound (or no package at all), 1 damaged, 2 bad command line\n"},
    {"lzw",
     "usage: mkinstall lzw pack|unpack IN OUT\n"
     "\n"
     "pack writes IN as one LZW stream, as build stores a file marked lzw; unpack writes the\n"
     "bytes of the stream IN. A damaged stream's bytes up to the damage are written.\n"
     "\n"
     "exit status: 0 done, 1 damaged stream or write error, 2 bad command line or unreadable IN\n"},
    {"script",
     "usage: mkinstall script [--name NAME] [--dst DIR] [--info TEXT] [--shortcut FILE]\n"
     "                        [--start FILE] [--lower-folders] [-o SCRIPT] FOLDER\n"
     "\n"
     "Writes an install script (CP1251, CR LF) for every file below FOLDER, for `mkinstall build`:\n"
     "one copy block whose file lines name each file, its sub-folder and an entry R:NAME made from\n"
     "its path (ASCII capitals, digits and _, at most 24 characters, numbered when taken), with lzw\n"
     "where packing makes the file smaller. Files with the same bytes (copies, links to a file)\n"
     "share the first one's entry (on Linux only with the same permission bits). Files come depth\n"
     "first, each folder's files before its sub-folders, sorted by the bytes of their names. Empty\n"
     "folders are left out (with a note).\n"
     "\n"
     "  -o SCRIPT         write SCRIPT (replaced only once complete; !src relative to its folder)\n"
     "                    instead of stdout (!src as FOLDER is given: save it in this folder)\n"
     "  --name NAME       the program's name, for the default destination and the texts of both\n"
     "                    screens (default: FOLDER's own name)\n"
     "  --dst DIR         the destination offered (default c:\\Program Files\\NAME\\)\n"
     "  --info TEXT       the text shown, lines split at line ends (default: a short Russian text\n"
     "                    naming NAME); no line may begin with !, < or #\n"
     "  --shortcut FILE   a desktop shortcut to FILE (a path below FOLDER)\n"
     "  --start FILE      a start block that offers to run FILE from the default destination\n"
     "  --lower-folders   accept folder names with capitals, which install lower-cased\n"
     "\n"
     "Refused, each named on stderr: names CP1251 cannot hold, names with |, :, a control\n"
     "character, a leading or trailing blank, or (not on Windows) \\; folders with capitals (without\n"
     "--lower-folders); links to folders; anything neither a file nor a folder.\n"
     "\n"
     "exit status: 0 written, 1 refused or write error (nothing written), 2 bad command line,\n"
     "unreadable FOLDER, or FILE not found below it\n"},
};

// The whole argument has to match. The bare word "help" is left out on purpose of this test and
// accepted by main in the command's place only, because elsewhere it can be a file name:
// `mkinstall list help` hands "help" to the list command.
bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// Finds a row by its exact name, so "Build" or an empty string finds none. The null result is how
// main recognises an unknown command; any other result points into the static table and stays
// valid.
const CommandHelp* FindHelp(std::string_view command) {
  // The loop variable has to be a reference: the address returned below would otherwise be that of
  // a copy that is gone after the loop.
  for (const CommandHelp& h : kCommandHelp) {
    if (h.name == command) return &h;
  }
  return nullptr;
}

}  // namespace

// Returns the exit status as well as printing, so that a caller can end with `return Usage()`. It
// gives no reason itself; a caller that has one prints it first, as main does for an unknown
// command.
int Usage() {
  platform::PrintErr(kUsage);
  return 2;
}

}  // namespace mkinstall

// Settles the cases that run nothing first, in this order: no arguments, general help, an unknown
// command, a command's own help. Only then is a command called, and its return value becomes the
// exit status.
int main(int argc, char** argv) {
  using namespace mkinstall;
  // The list starts with the command, not with the program's name as argv does.
  const Args all = platform::ToolArguments(argc, argv);
  // Has to come before all[0] and begin() + 1 below, which both need at least one element.
  if (all.empty()) return Usage();
  const std::string& command = all[0];
  // May be empty, as for a plain `mkinstall list`; the command gets the empty list and has to deal
  // with it.
  const Args args(all.begin() + 1, all.end());
  // `mkinstall help build` and `mkinstall --help build` both show the page of build; without a
  // second word the general help appears. Words after the second are ignored.
  if (IsHelp(command) || command == "help") {
    // Null has two meanings here, no topic asked for and a topic without a page; the next test
    // tells them apart by looking at args again.
    const CommandHelp* page = args.empty() ? nullptr : FindHelp(args[0]);
    if (!args.empty() && !page) {
      platform::PrintErr("mkinstall: no command " + args[0] + "\n");
      return Usage();
    }
    // The two branches differ in type, so the joined std::string is turned into a string_view of a
    // temporary. That temporary lives until the end of this statement, long enough for the call;
    // keeping the result in a variable for later would leave a dangling view.
    platform::PrintOut(page ? page->text : std::string(kUsage) + "\n" + std::string(kOverview));
    return 0;
  }
  // Looked up before the arguments are searched for --help, so an unknown command fails with exit
  // 2 even when --help follows it, and page is not null in the loop below.
  const CommandHelp* page = FindHelp(command);
  if (!page) {
    platform::PrintErr("mkinstall: no command " + command + "\n");
    return Usage();
  }
  // Searches every argument before the command sees any, so `mkinstall build -o out --help` prints
  // the page and builds nothing. The position does not matter: an option's value that is exactly
  // -h counts as well.
  for (const std::string& arg : args) {
    if (IsHelp(arg)) {
      platform::PrintOut(page->text);
      return 0;
    }
  }
  // One handler serves all the commands, so they can report a failure by throwing, as Installer's
  // constructor does for a file it cannot read. Statuses they return pass through unchanged.
  try {
    if (command == "check") return CmdCheck(args);
    if (command == "lzw") return CmdLzw(args);
    if (command == "build") return CmdBuild(args);
    if (command == "list") return CmdList(args);
    if (command == "extract") return CmdExtract(args);
    if (command == "unpack") return CmdUnpack(args);
    if (command == "verify") return CmdVerify(args);
    if (command == "script") return CmdScript(args);
  } catch (const std::exception& e) {
    // The message gets the program's name in front, e.g. "mkinstall: cannot read setup: " and the
    // system's reason. The status is 1 whatever the cause, so a command whose page promises 2 for
    // unreadable input has to return 2 itself and not let the exception reach this point.
    platform::PrintErr(std::string("mkinstall: ") + e.what() + "\n");
    return 1;
  }
  // Reached only by a name that has a row in kCommandHelp and no branch above; at present every
  // row has one. Without this line such a command would fall off the end of main, which means exit
  // 0, and look as if it had succeeded.
  return Usage();
}
