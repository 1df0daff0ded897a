// mkinstall build: an installer made of an installer stub and a package holding the script
// ("RULES") and every payload file that a file line of the script marks with "R:". A Linux stub
// gets the package appended; a Windows stub gets it as resources of its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands.h"
#include "core/cp1251.h"
#include "core/form_main.h"
#include "core/step_reader.h"
#include "formats/lzw.h"
#include "formats/package.h"
#include "formats/pe_resources.h"
#include "installer.h"
#include "platform/posix/self_package.h"
#include "script_paths.h"

namespace mkinstall {
namespace {

namespace pkg = formats::package;
namespace pe = formats::pe;

// One file line that names a package entry.
struct Embedded {
  std::string path;  // host path of the payload file
  std::string name;  // entry name, CP1251, upper case
  bool lzw = false;
};

std::string Errno() {
  return std::strerror(errno);
}

std::vector<std::uint8_t> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read payload file " + path + ": " + Errno());
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error("cannot read payload file " + path);
  return bytes;
}

// Walks the script as the installer would, block by block, and keeps the file lines with a
// resource name together with the source folder in force for their block.
std::vector<Embedded> EmbeddedFiles(const std::string& script, const std::string& script_folder) {
  core::InstallState state;
  state.RuleText = script;
  const core::LineIndex lines(state.RuleText);
  state.RuleLine = 1;
  std::vector<Embedded> out;
  for (;;) {
    const std::size_t before = state.FileList.size();
    const core::Step step = core::ReadStep(state, lines);
    if (step == core::Step::kEnd) break;
    if (step != core::Step::kCopyBlock) continue;
    std::string src_dir = state.SrcDir;
    // The installer adds the separator before joining; so do we.
    if (!src_dir.empty() && src_dir.back() != '\\' && src_dir.back() != '/') src_dir += '\\';
    for (std::size_t i = before; i < state.FileList.size(); ++i) {
      const core::TFileRec& r = state.FileList[i];
      if (r.ResName.empty()) continue;
      out.push_back({HostPath(script_folder, src_dir + r.SrcName), r.ResName, r.LzwFlag == 'y'});
    }
  }
  return out;
}

// One entry per name; lines that share a name must agree on packing and on the file's bytes.
std::vector<Embedded> Unique(const std::vector<Embedded>& lines) {
  std::vector<Embedded> out;
  std::map<std::string, std::size_t> by_name;
  for (const Embedded& e : lines) {
    struct stat st;
    if (::stat(e.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      throw std::runtime_error("payload file not found: " + e.path + " (entry " +
                               core::ToUtf8(e.name) + ")");
    }
    const auto [it, added] = by_name.emplace(e.name, out.size());
    if (added) {
      out.push_back(e);
      continue;
    }
    const Embedded& first = out[it->second];
    if (first.path == e.path && first.lzw == e.lzw) continue;
    if (first.lzw != e.lzw || ReadWhole(first.path) != ReadWhole(e.path)) {
      throw std::runtime_error("entry " + core::ToUtf8(e.name) + " named twice with different " +
                               "content: " + first.path + " and " + e.path);
    }
  }
  return out;
}

std::string SelfFolder() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  return FolderOf(std::string(buf, static_cast<std::size_t>(n)));
}

// A file written beside its destination and renamed over it only when complete.
class TempOutput {
 public:
  explicit TempOutput(const std::string& dest) : dest_(dest) {
    tmp_ = FolderOf(dest) + "/.mkinstall.XXXXXX";
    fd_ = ::mkstemp(tmp_.data());
    if (fd_ < 0) throw std::runtime_error("cannot create a file beside " + dest + ": " + Errno());
  }
  ~TempOutput() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(tmp_.c_str());
  }
  bool Write(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      const ssize_t n = ::write(fd_, data, size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }
  void Commit() {
    if (::fchmod(fd_, 0755) != 0 || ::fsync(fd_) != 0) {
      throw std::runtime_error("cannot finish " + dest_ + ": " + Errno());
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || ::rename(tmp_.c_str(), dest_.c_str()) != 0) {
      throw std::runtime_error("cannot write " + dest_ + ": " + Errno());
    }
    committed_ = true;
  }

 private:
  std::string dest_, tmp_;
  int fd_ = -1;
  bool committed_ = false;
};

// The Linux installer: the stub's bytes before any package it carries, then the package, written
// one entry at a time.
void WriteLinux(const platform::posix::SelfPackage& stub, const std::string& stub_path,
                const std::vector<Embedded>& entries, const std::string& script, TempOutput& out,
                const std::string& out_path) {
  if (stub.Damaged()) {
    throw std::runtime_error("the installer stub " + stub_path + " carries a damaged package (" +
                             stub.problem() + ")");
  }
  const auto stub_bytes = stub.file().first(static_cast<std::size_t>(stub.parsed().start));
  auto put = [&out](const std::uint8_t* data, std::size_t size) { return out.Write(data, size); };
  if (!put(stub_bytes.data(), stub_bytes.size())) {
    throw std::runtime_error("cannot write " + out_path + ": " + Errno());
  }
  pkg::Writer writer(put);
  std::string why;
  for (const Embedded& e : entries) {
    std::vector<std::uint8_t> data = ReadWhole(e.path);
    struct stat st;
    const std::uint32_t mode = ::stat(e.path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
    if (e.lzw) data = formats::lzw::PackLZW(data);
    if (!writer.Add(std::string(core::kPackageType), e.name, pkg::kDefaultLanguage, mode, data,
                    &why)) {
      throw std::runtime_error(why + " (" + out_path + ")");
    }
  }
  const std::span<const std::uint8_t> rules(reinterpret_cast<const std::uint8_t*>(script.data()),
                                            script.size());
  if (!writer.Add(std::string(core::kPackageType), std::string(core::kRulesEntry),
                  pkg::kDefaultLanguage, 0, rules, &why) ||
      !writer.Finish(&why)) {
    throw std::runtime_error(why + " (" + out_path + ")");
  }
}

[[noreturn]] void TooLarge(std::uint64_t bytes) {
  throw std::runtime_error("the package comes to " + std::to_string(bytes) +
                           " bytes or more; a Windows installer must stay below 2 GB (the sizes "
                           "and offsets of an executable are 32-bit)");
}

// The Windows installer: the stub's resources with the package type replaced by the package. The
// packed entries are held until the section is written, since its directory needs every size and
// the checksum every byte before the first byte goes out; payload files are read one at a time.
void WriteWindows(std::span<const std::uint8_t> stub, const std::string& stub_path,
                  const std::vector<Embedded>& entries, const std::string& script, TempOutput& out,
                  const std::string& out_path) {
  std::string why;
  pe::Image image;
  std::vector<pe::Resource> tree;
  if (pe::ReadImage(stub, &image, &why) != pe::Parse::kOk ||
      !pe::ReadResources(stub, image, &tree, &why)) {
    throw std::runtime_error("the installer stub " + stub_path +
                             " is not a usable PE image: " + why);
  }
  const pe::ResourceId type = pe::ResourceId::Name(core::ToUtf16(core::kPackageType));
  std::vector<std::vector<std::uint8_t>> held;  // the packed entries that added points into
  held.reserve(entries.size());
  std::vector<pe::Resource> added;
  std::uint64_t total = script.size();
  for (const Embedded& e : entries) {
    struct stat st;
    if (!e.lzw && ::stat(e.path.c_str(), &st) == 0 &&
        total + static_cast<std::uint64_t>(st.st_size) >= pe::kMaxImageSize) {
      TooLarge(total + static_cast<std::uint64_t>(st.st_size));
    }
    std::vector<std::uint8_t> data = ReadWhole(e.path);
    if (e.lzw) data = formats::lzw::PackLZW(data);
    total += data.size();
    if (total >= pe::kMaxImageSize) TooLarge(total);
    held.push_back(std::move(data));
    added.push_back(
        {type, pe::ResourceId::Name(core::ToUtf16(e.name)), pkg::kDefaultLanguage, 0, held.back()});
  }
  added.push_back({type, pe::ResourceId::Name(core::ToUtf16(core::kRulesEntry)),
                   pkg::kDefaultLanguage, 0,
                   std::span<const std::uint8_t>(
                       reinterpret_cast<const std::uint8_t*>(script.data()), script.size())});
  if (!pe::ReplaceTypes(&tree, std::move(added), &why)) throw std::runtime_error(why);
  const bool written = pe::WriteWithResources(
      stub, tree,
      [&out](std::span<const std::uint8_t> piece) { return out.Write(piece.data(), piece.size()); },
      &why);
  if (!written) {
    throw std::runtime_error("cannot make " + out_path + " from the stub " + stub_path + ": " +
                             why);
  }
}

}  // namespace

int CmdBuild(const Args& args) {
  std::string out_path, stub_path, script_path, target;
  bool out_given = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const bool takes_value = args[i] == "-o" || args[i] == "--stub" || args[i] == "--target";
    if (takes_value && i + 1 < args.size()) {
      if (args[i] == "-o") out_given = true;
      (args[i] == "-o" ? out_path : args[i] == "--stub" ? stub_path : target) = args[i + 1];
      ++i;
    } else if (script_path.empty() && !args[i].empty() && args[i][0] != '-') {
      script_path = args[i];
    } else {
      return Usage();
    }
  }
  if (script_path.empty() || (out_given && out_path.empty())) return Usage();
  if (!target.empty() && target != "linux" && target != "windows") return Usage();
  if (stub_path.empty())
    stub_path = SelfFolder() + (target == "windows" ? "/install.exe" : "/install");

  std::ifstream in(script_path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "mkinstall: cannot read %s: %s\n", script_path.c_str(), Errno().c_str());
    return 2;
  }
  const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    std::fprintf(stderr, "mkinstall: cannot read %s\n", script_path.c_str());
    return 2;
  }
  const std::vector<Embedded> entries = Unique(EmbeddedFiles(script, FolderOf(script_path)));

  // The stub's kind comes from its bytes; a Linux stub that already carries a package gives only
  // the bytes before it, a Windows stub its package type replaced.
  const platform::posix::SelfPackage stub(stub_path);
  if (stub.file().empty()) throw std::runtime_error("cannot read the installer stub " + stub_path);
  const std::optional<Kind> kind = KindOf(stub.file());
  if (!kind) {
    throw std::runtime_error("the installer stub " + stub_path +
                             " is neither a Linux (ELF) nor a Windows (PE) program");
  }
  if (!target.empty() && (target == "windows") != (*kind == Kind::kWindows)) {
    throw std::runtime_error("the installer stub " + stub_path + " is a " + KindName(*kind) +
                             " program, not one for --target " + target);
  }
  if (out_path.empty()) out_path = *kind == Kind::kWindows ? "setup.exe" : "setup";

  TempOutput out(out_path);
  if (*kind == Kind::kWindows) {
    WriteWindows(stub.file(), stub_path, entries, script, out, out_path);
  } else {
    WriteLinux(stub, stub_path, entries, script, out, out_path);
  }
  out.Commit();
  return 0;
}

}  // namespace mkinstall
