// The package of an executable mapped from disk: a real ELF file's image end, entries served in
// place from a built installer, and the damaged and absent cases.
#include "platform/posix/self_package.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace platform::posix {
namespace {

namespace pkg = formats::package;

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
}

class TempFile {
 public:
  explicit TempFile(const std::vector<std::uint8_t>& bytes) {
    char name[] = "/tmp/self_package_test.XXXXXX";
    const int fd = ::mkstemp(name);
    path_ = name;
    if (fd >= 0) {
      EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
      ::close(fd);
    }
  }
  ~TempFile() { ::unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// This test program is an ordinary linked executable: its image must end where its file ends,
// or a stub would look as if it carried a cut package.
TEST(SelfPackage, OwnExecutableHasNoPackage) {
  const std::vector<std::uint8_t> self = ReadFile("/proc/self/exe");
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(pkg::ElfImageEnd(self), std::optional<std::uint64_t>(self.size()));
  const SelfPackage p;
  EXPECT_EQ(p.status(), pkg::Status::kAbsent);
  EXPECT_FALSE(p.Damaged());
  EXPECT_FALSE(p.Find("RT_RCDATA", "RULES"));
}

std::vector<std::uint8_t> Installer() {
  std::vector<std::uint8_t> out = ReadFile("/proc/self/exe");
  pkg::Writer w([&out](const std::uint8_t* d, std::size_t n) {
    out.insert(out.end(), d, d + n);
    return true;
  });
  std::string why;
  const std::string rules = "<cf>\r\n<end>\r\n", adm = "\xFF\x01\x02";
  EXPECT_TRUE(w.Add("RT_RCDATA", "ADM", 1033, 0755,
                    {reinterpret_cast<const std::uint8_t*>(adm.data()), adm.size()}, &why));
  EXPECT_TRUE(w.Add("RT_RCDATA", "RULES", 1049, 0,
                    {reinterpret_cast<const std::uint8_t*>(rules.data()), rules.size()}, &why));
  EXPECT_TRUE(w.Finish(&why));
  return out;
}

TEST(SelfPackage, FindsEntriesInPlaceWhateverTheLanguage) {
  const TempFile file(Installer());
  const SelfPackage p(file.path());
  ASSERT_EQ(p.status(), pkg::Status::kValid) << p.problem();
  const auto adm = p.Find("RT_RCDATA", "ADM");
  ASSERT_TRUE(adm);
  EXPECT_EQ(std::string(adm->bytes.begin(), adm->bytes.end()), "\xFF\x01\x02");
  EXPECT_EQ(adm->mode, 0755u);
  // In place: the bytes lie inside the mapping.
  EXPECT_GE(adm->bytes.data(), p.file().data());
  EXPECT_LE(adm->bytes.data() + adm->bytes.size(), p.file().data() + p.file().size());
  EXPECT_TRUE(p.Find("RT_RCDATA", "RULES"));
  EXPECT_FALSE(p.Find("RT_RCDATA", "adm"));  // names match exactly
  EXPECT_FALSE(p.Find("10", "ADM"));         // another type
  EXPECT_FALSE(p.Find("RT_RCDATA", "AD"));
}

TEST(SelfPackage, CutOrFlippedPackageIsDamagedAndFindsNothing) {
  const std::vector<std::uint8_t> good = Installer();
  const std::size_t stub = ReadFile("/proc/self/exe").size();
  std::vector<std::vector<std::uint8_t>> bad;
  for (std::size_t cut : {stub + 1, stub + 3, good.size() - 41, good.size() - 1}) {
    bad.emplace_back(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
  }
  bad.push_back(good);
  bad.back()[stub + 1] ^= 0x40;
  for (const auto& bytes : bad) {
    const TempFile file(bytes);
    const SelfPackage p(file.path());
    EXPECT_TRUE(p.Damaged()) << bytes.size();
    EXPECT_FALSE(p.Find("RT_RCDATA", "RULES")) << bytes.size();
  }
}

// A file the installer cannot read is not a damaged package: the reason is kept for the message,
// and nothing is found. An empty file is damaged: whatever it carried is gone. Root reads any
// file, so as root the unreadable one is read by user nobody, in a child.
TEST(SelfPackage, UnreadableFileIsNotDamagedAndSaysWhy) {
  TempFile unreadable({0x7F, 'E', 'L', 'F'});
  ASSERT_EQ(::chmod(unreadable.path().c_str(), 0), 0);
  const bool as_root = ::geteuid() == 0;
  const passwd* nobody = ::getpwnam("nobody");
  if (as_root && nobody == nullptr) GTEST_SKIP() << "as root, the unreadable file needs a user nobody";
  struct Case {
    std::string what, path, reason;
  } const cases[] = {
      {"missing", "/nonexistent/installer", "No such file or directory"},
      {"a folder", "/tmp", "not a regular file"},
      {"no read permission", unreadable.path(), "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 0 when the package says what the case expects, else which part did not.
    auto read = [&c]() -> int {
      const SelfPackage p(c.path);
      if (p.Damaged()) return 1;
      if (p.ReadFailure() != c.reason) return 2;
      if (p.Find("RT_RCDATA", "RULES")) return 3;
      return p.file().empty() ? 0 : 4;
    };
    if (as_root && c.what == "no read permission") {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        if (::setegid(nobody->pw_gid) != 0 || ::seteuid(nobody->pw_uid) != 0) ::_exit(9);
        ::_exit(read());
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 0);
    } else {
      EXPECT_EQ(read(), 0) << SelfPackage(c.path).ReadFailure();
    }
  }
  TempFile empty({});
  const SelfPackage p(empty.path());
  EXPECT_TRUE(p.Damaged());
  EXPECT_EQ(p.ReadFailure(), "");
}

}  // namespace
}  // namespace platform::posix
