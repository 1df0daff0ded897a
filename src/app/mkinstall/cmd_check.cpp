// mkinstall check: runs the installer's step reader over a script, or over the "RULES" entry of an
// installer of either kind, and prints what each call read.
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "core/cp1251.h"
#include "core/form_main.h"
#include "core/step_reader.h"
#include "host.h"
#include "installer.h"

namespace mkinstall {
namespace {

// A value as the reader keeps it, in UTF-8 on one line: the CR LF between lines of a text shows as
// "\n", and every other control byte (a zero byte, a tab, a lone CR or LF) as "\xHH", so that a
// value is neither cut short on a terminal nor split across the tab-separated fields.
std::string Shown(const std::string& cp1251) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < cp1251.size(); ++i) {
    const auto c = static_cast<unsigned char>(cp1251[i]);
    if (c == '\r' && i + 1 < cp1251.size() && cp1251[i + 1] == '\n') {
      out += "\\n";
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      out += std::string("\\x") + kHex[c >> 4] + kHex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return core::ToUtf8(out);
}

std::string Flag(char flag) {
  return flag == core::kFlagUnset ? "-" : std::string(1, flag);
}

}  // namespace

int CmdCheck(const Args& args) {
  if (args.size() != 1) return Usage();
  std::string why;
  const std::optional<std::vector<std::uint8_t>> file = host::ReadWholeFile(args[0], &why);
  if (!file) {
    host::PrintErr("mkinstall: cannot read " + args[0] + ": " + why + "\n");
    return 2;
  }
  core::InstallState state;
  state.RuleText.assign(file->begin(), file->end());
  if (KindOf(*file)) {
    const Installer installer(args[0]);
    const InstallerEntry* rules = installer.Find(std::string(core::kRulesEntry));
    if (!rules) {
      host::PrintErr("mkinstall: " + args[0] + ": the package has no RULES entry\n");
      return 1;
    }
    state.RuleText.assign(rules->data.begin(), rules->data.end());
  }
  const core::LineIndex lines(state.RuleText);
  state.RuleLine = 1;
  std::string out;  // printed at the end, in one piece
  for (;;) {
    const std::size_t records_before = state.FileList.size();
    switch (core::ReadStep(state, lines)) {
      case core::Step::kCopyBlock:
        out += "block <cf>\ninfo\t" + Shown(state.InfoText) + "\nsrc\t" + Shown(state.SrcDir) +
               "\ndst\t" + Shown(state.DstDir) + "\nico\t" + Flag(state.IcoFlag) + "\t" +
               Shown(state.IcoFile) + "\n";
        for (std::size_t i = records_before; i < state.FileList.size(); ++i) {
          const core::TFileRec& r = state.FileList[i];
          out += "file\t" + Shown(r.SrcName) + "\t" + Shown(r.DstName) + "\t" + Shown(r.ResName) +
                 "\t" + std::string(1, r.LzwFlag) + "\n";
        }
        break;
      case core::Step::kStartBlock:
        out += "block <start>\ninfo\t" + Shown(state.InfoText) + "\nstart\t" +
               Flag(state.StartFlag) + "\t" + Shown(state.StartFile) + "\n";
        break;
      case core::Step::kSkip:
        out += "skip\n";
        break;
      case core::Step::kEnd:
        host::PrintOut(out + "end\n");
        return 0;
    }
  }
}

}  // namespace mkinstall
