// mkinstall check: runs the installer's step reader over a script, or over the "RULES" entry of an
// installer of either kind, and prints what each call read.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

#include "commands.h"
#include "core/cp1251.h"
#include "core/form_main.h"
#include "core/step_reader.h"
#include "installer.h"

namespace mkinstall {
namespace {

std::string Shown(const std::string& cp1251) {
  std::string out;
  for (std::size_t i = 0; i < cp1251.size(); ++i) {
    if (cp1251[i] == '\r' && i + 1 < cp1251.size() && cp1251[i + 1] == '\n') {
      out += "\\n";
      ++i;
    } else {
      out += cp1251[i];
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
  std::ifstream in(args[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mkinstall: cannot read %s\n", args[0].c_str());
    return Usage();
  }
  core::InstallState state;
  state.RuleText.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::fprintf(stderr, "mkinstall: cannot read %s\n", args[0].c_str());
    return Usage();
  }
  const std::span<const std::uint8_t> head(
      reinterpret_cast<const std::uint8_t*>(state.RuleText.data()), state.RuleText.size());
  if (KindOf(head)) {
    const Installer installer(args[0]);
    const InstallerEntry* rules = installer.Find(std::string(core::kRulesEntry));
    if (!rules) {
      std::fprintf(stderr, "mkinstall: %s: the package has no RULES entry\n", args[0].c_str());
      return 1;
    }
    state.RuleText.assign(rules->data.begin(), rules->data.end());
  }
  const core::LineIndex lines(state.RuleText);
  state.RuleLine = 1;
  for (;;) {
    const std::size_t records_before = state.FileList.size();
    switch (core::ReadStep(state, lines)) {
      case core::Step::kCopyBlock:
        std::printf("block <cf>\ninfo\t%s\nsrc\t%s\ndst\t%s\nico\t%s\t%s\n",
                    Shown(state.InfoText).c_str(), Shown(state.SrcDir).c_str(),
                    Shown(state.DstDir).c_str(), Flag(state.IcoFlag).c_str(),
                    Shown(state.IcoFile).c_str());
        for (std::size_t i = records_before; i < state.FileList.size(); ++i) {
          const core::TFileRec& r = state.FileList[i];
          std::printf("file\t%s\t%s\t%s\t%c\n", Shown(r.SrcName).c_str(), Shown(r.DstName).c_str(),
                      Shown(r.ResName).c_str(), r.LzwFlag);
        }
        break;
      case core::Step::kStartBlock:
        std::printf("block <start>\ninfo\t%s\nstart\t%s\t%s\n", Shown(state.InfoText).c_str(),
                    Flag(state.StartFlag).c_str(), Shown(state.StartFile).c_str());
        break;
      case core::Step::kSkip:
        std::printf("skip\n");
        break;
      case core::Step::kEnd:
        std::printf("end\n");
        return 0;
    }
  }
}

}  // namespace mkinstall
