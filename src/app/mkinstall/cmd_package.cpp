// mkinstall list, extract and verify: the entries of an installer's package as stored, and its
// integrity, for Linux and Windows installers alike.
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "commands.h"
#include "core/cp1251.h"
#include "core/form_main.h"
#include "install_plan.h"
#include "installer.h"
#include "platform/tool_console.h"
#include "platform/tool_files.h"
#include "platform/tool_paths.h"

namespace mkinstall {
namespace {

// Entry names come from the file: only names that stay one file inside the folder on this host
// are written (on Windows also no drive, stream or device names).
bool SafeName(const std::string& name) {
  return name.find("..") == std::string::npos && platform::IsPlainFileName(name);
}

// Writes one entry; an existing link at path is refused, never followed out of the folder.
void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes, std::uint32_t mode) {
  std::string why;
  const std::unique_ptr<platform::DirectOutput> file =
      platform::DirectOutput::Create(path, mode, platform::DirectOutput::Links::kRefuse, &why);
  if (!file) throw std::runtime_error("cannot create " + path + ": " + why);
  if (!file->Write(bytes, &why) || !file->Close(&why)) {
    throw std::runtime_error("cannot write " + path + ": " + why);
  }
}

// list and verify report a Windows package without its CRC-32 table as damaged, as install.exe
// does; extract still takes the entries out (the way to rescue the files of an installer made
// before mkinstall wrote the table) and says what was not checked.
void RefuseUnchecked(const Installer& installer) {
  if (!installer.unchecked().empty()) {
    throw std::runtime_error(installer.path() + ": damaged package: " + installer.unchecked());
  }
}

}  // namespace

int CmdList(const Args& args) {
  if (args.size() != 1) return Usage();
  const Installer installer(args[0]);
  RefuseUnchecked(installer);
  // Where a silent install puts each entry, below its destination: each path once, in the order
  // the installer writes it. A script the installer stops in shows no paths.
  std::map<std::string, std::vector<std::string>> installed;
  if (const InstallerEntry* rules = installer.Find(std::string(core::kRulesEntry))) {
    std::vector<PlannedFile> plan;
    try {
      plan = InstallPlan(std::string(rules->data.begin(), rules->data.end()));
    } catch (const std::runtime_error&) {
    }
    std::set<std::pair<std::string, std::string>> seen;
    for (const PlannedFile& f : plan) {
      const std::string path = Joined(f.parts);
      if (!f.entry.empty() && seen.emplace(f.entry, path).second) {
        installed[f.entry].push_back(path);
      }
    }
  }
  std::string out;
  for (const InstallerEntry& e : installer.entries()) {
    out += core::ToUtf8(e.type) + "\t" + core::ToUtf8(e.name) + "\t" + std::to_string(e.language) +
           "\t" + std::to_string(e.data.size());
    for (const std::string& path : installed[e.name]) out += "\t" + path;
    out += "\n";
  }
  platform::PrintOut(out);
  return 0;
}

int CmdExtract(const Args& args) {
  if (args.size() != 2) return Usage();
  const Installer installer(args[0]);
  if (!installer.unchecked().empty()) {
    platform::PrintErr("mkinstall: warning: " + installer.path() + ": " + installer.unchecked() + "\n");
  }
  std::set<std::string> written;  // CP1251 names, upper case where the host ignores case
  for (const InstallerEntry& e : installer.entries()) {
    const std::string name = core::ToUtf8(e.name);
    if (!SafeName(name)) throw std::runtime_error("refusing entry name " + name);
    if (!written.insert(platform::kNamesIgnoreCase ? core::UpperCase(e.name) : e.name).second) {
      throw std::runtime_error("two entries named " + name);
    }
    const std::uint32_t mode = (e.mode & 0777) != 0 ? (e.mode & 0777) : 0644;
    WriteFile(platform::JoinPath(args[1], name), e.data, mode);
  }
  return 0;
}

int CmdVerify(const Args& args) {
  if (args.size() != 1) return Usage();
  const Installer installer(args[0]);  // a damaged package throws: exit 1 with the reason
  RefuseUnchecked(installer);
  platform::PrintOut(std::string(KindName(installer.kind())) + " installer: " + installer.integrity() +
                 "\n");
  return 0;
}

}  // namespace mkinstall
