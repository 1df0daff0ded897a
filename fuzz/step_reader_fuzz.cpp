// Fuzzes the step reader with arbitrary scripts: every call must consume at least one line, the
// end must come within as many calls as the text has lines, and the line index must give exactly
// what the scanning GetLine gives.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/step_reader.h"
#include "core/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  core::InstallState state;
  state.RuleText.assign(reinterpret_cast<const char*>(data), size);
  state.RuleLine = 1;
  const core::LineIndex lines(state.RuleText);

  // The index against the scan, for the first lines (the scan costs the text's length per line).
  for (std::int32_t n = -1; n < 64; ++n) {
    if (lines.Line(n) != core::GetLine(state.RuleText, n)) __builtin_trap();
  }
  // A text of k CRs has at most k + 1 lines: every call consumes at least one of them, so the
  // end comes within k + 2 calls.
  std::int32_t limit = 2;
  for (std::size_t i = 0; i < size; ++i) limit += data[i] == '\r';
  for (std::int32_t calls = 1;; ++calls) {
    if (calls > limit) __builtin_trap();
    const std::int32_t before = state.RuleLine;
    const core::Step step = core::ReadStep(state, lines);
    if (state.RuleLine <= before) __builtin_trap();
    if (step == core::Step::kEnd) break;
  }
  for (const auto& rec : state.FileList) {
    if (rec.LzwFlag != 'y' && rec.LzwFlag != 'n') __builtin_trap();
  }
  return 0;
}
