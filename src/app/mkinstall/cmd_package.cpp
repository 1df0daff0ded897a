// mkinstall list and extract: the entries of an installer's package, as stored.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

#include "commands.h"
#include "core/cp1251.h"
#include "platform/posix/self_package.h"

namespace mkinstall {
namespace {

namespace pkg = formats::package;

// Maps the installer and insists on a sound package (an installer without one has no entries).
const platform::posix::SelfPackage& Open(const platform::posix::SelfPackage& p,
                                         const std::string& path) {
  if (p.file().empty()) throw std::runtime_error("cannot read " + path);
  if (p.Damaged()) throw std::runtime_error(path + ": damaged package: " + p.problem());
  return p;
}

// Entry names come from the file: only plain names are written as files.
bool SafeName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos &&
         name.find("..") == std::string::npos && name.find('\0') == std::string::npos &&
         name != ".";
}

void WriteFile(const std::string& path, std::span<const std::uint8_t> bytes, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) throw std::runtime_error("cannot create " + path + ": " + std::strerror(errno));
  const std::uint8_t* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::string why = std::strerror(errno);
      ::close(fd);
      throw std::runtime_error("cannot write " + path + ": " + why);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0)
    throw std::runtime_error("cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace

int CmdList(const Args& args) {
  if (args.size() != 1) return Usage();
  const platform::posix::SelfPackage mapped(args[0]);
  for (const pkg::Entry& e : Open(mapped, args[0]).parsed().entries) {
    std::printf("%s\t%s\t%u\t%llu\n", core::ToUtf8(e.type).c_str(), core::ToUtf8(e.name).c_str(),
                unsigned{e.language}, static_cast<unsigned long long>(e.size));
  }
  return 0;
}

int CmdExtract(const Args& args) {
  if (args.size() != 2) return Usage();
  const platform::posix::SelfPackage mapped(args[0]);
  const auto& p = Open(mapped, args[0]);
  std::set<std::string> written;
  for (const pkg::Entry& e : p.parsed().entries) {
    const std::string name = core::ToUtf8(e.name);
    if (!SafeName(name)) throw std::runtime_error("refusing entry name " + name);
    if (!written.insert(name).second) throw std::runtime_error("two entries named " + name);
    const mode_t mode = (e.mode & 0777) != 0 ? (e.mode & 0777) : 0644;
    WriteFile(args[1] + "/" + name, pkg::Bytes(p.file(), e), mode);
  }
  return 0;
}

}  // namespace mkinstall
