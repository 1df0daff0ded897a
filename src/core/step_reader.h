// The step reader: reads one block of the install script per call into the install state.
#pragma once

#include <string>

#include "core/install_state.h"
#include "core/text.h"

namespace core {

// What one call of the step reader found.
enum class Step {
  kCopyBlock,   // a "<cf>" block was read; the copy screen follows
  kStartBlock,  // a "<start>" block was read; the start screen follows
  kEnd,         // the end of the script; the finished screen follows
  kSkip,        // one line that is no block line was consumed; nothing else changed
};

// Reads from state.RuleLine on, through lines (an index of state.RuleText), advancing RuleLine
// past what it read. Never fails: every line of any text is read in one of the script's ways.
Step ReadStep(InstallState& state, const LineIndex& lines);

// One line of a "!files" list as a record (fields split at "|"; see the script format).
TFileRec ParseFileLine(std::string line);

// A "!ico" or "!start" value line: flag 'y' only for exactly "y" before the first "|", else 'n';
// the file is what follows the "|", trimmed (empty without one).
void ParseFlagLine(std::string line, char& flag, std::string& file);

}  // namespace core
