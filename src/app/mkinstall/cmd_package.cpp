// mkinstall list, extract and verify: the entries of an installer's package as stored, and its
// integrity, for Linux and Windows installers alike.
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
#include "installer.h"

namespace mkinstall {
namespace {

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
  const Installer installer(args[0]);
  for (const InstallerEntry& e : installer.entries()) {
    std::printf("%s\t%s\t%u\t%llu\n", core::ToUtf8(e.type).c_str(), core::ToUtf8(e.name).c_str(),
                e.language, static_cast<unsigned long long>(e.data.size()));
  }
  return 0;
}

int CmdExtract(const Args& args) {
  if (args.size() != 2) return Usage();
  const Installer installer(args[0]);
  std::set<std::string> written;
  for (const InstallerEntry& e : installer.entries()) {
    const std::string name = core::ToUtf8(e.name);
    if (!SafeName(name)) throw std::runtime_error("refusing entry name " + name);
    if (!written.insert(name).second) throw std::runtime_error("two entries named " + name);
    const mode_t mode = (e.mode & 0777) != 0 ? (e.mode & 0777) : 0644;
    WriteFile(args[1] + "/" + name, e.data, mode);
  }
  return 0;
}

int CmdVerify(const Args& args) {
  if (args.size() != 1) return Usage();
  const Installer installer(args[0]);  // a damaged package throws: exit 1 with the reason
  std::printf("%s installer: %s\n", KindName(installer.kind()), installer.integrity().c_str());
  return 0;
}

}  // namespace mkinstall
