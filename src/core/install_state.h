// The install state: everything the installer knows about the installation, filled block by
// block by the step reader and read by the controller and the actions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace core {

// One file to install. LzwFlag is 'y' or 'n' once the step reader has made the record.
struct TFileRec {
  std::string SrcName;  // field 1 trimmed, written case; may hold a sub-path; below SrcDir
  std::string DstName;  // [\sub-path\ lower-cased] + bare file name; below DstDir
  std::string ResName;  // package entry name, upper case; empty: the file lies below SrcDir
  char LzwFlag = 'n';
  std::int32_t Line = 0;  // the script line it was read from, from 1; 0: not read from a script

  // Two records are the same when they install the same; where they were read is not compared.
  bool operator==(const TFileRec& other) const {
    return SrcName == other.SrcName && DstName == other.DstName && ResName == other.ResName &&
           LzwFlag == other.LzwFlag;
  }
};

// Flags taken from the script are 'y' or 'n'; a flag never set holds the zero character.
inline constexpr char kFlagUnset = '\0';

struct InstallState {
  std::int32_t RuleLine = 0;  // next script line to read, from 1
  std::string RuleText;       // the whole script, CR LF lines; written once at start-up
  std::string RuleBlock;      // "<cf>" or "<start>" of the block on screen; empty until found
  std::string InfoText;       // lines of the last "!info" list joined with CR LF
  std::string SrcDir;
  std::string DstDir;
  std::vector<TFileRec> FileList;  // only grows, across all copy blocks
  char IcoFlag = kFlagUnset;
  std::string IcoFile;
  char StartFlag = kFlagUnset;
  std::string StartFile;
  // The script lines (from 1) of the flag lines that last set IcoFlag/IcoFile and
  // StartFlag/StartFile; 0 while none has. Only diagnostics read them.
  std::int32_t IcoLine = 0;
  std::int32_t StartLine = 0;

  static constexpr const char* RulesFileName = "install.rules.cfg.ini";
};

}  // namespace core
