// File copying on the real POSIX file system: a whole copy block into a temporary folder, and a
// failing record that must leave the old file and no temporary behind.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/cp1251.h"
#include "core/error.h"
#include "core/form_main.h"
#include "formats/lzw.h"
#include "platform/posix/file_system.h"
#include "support/posix_temp_dir.h"
#include "support/recording_window.h"

namespace platform::posix {
namespace {

using native_test::List;
using native_test::ModeOf;
using native_test::ReadFile;
using native_test::ScriptPath;
using native_test::TempDir;
using native_test::WriteFile;

std::string Packed(const std::string& data) {
  const auto packed = formats::lzw::PackLZW(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  return std::string(packed.begin(), packed.end());
}

struct Installer {
  testing_support::RecordingWindow window;
  testing_support::FakePackage package;
  PosixFileSystem files{022};  // the modes below are those of an installer under umask 022
  testing_support::FakeDesktop desktop;
  testing_support::FakeProcesses processes;
  testing_support::FakeTone tone;
  core::TFormMain form{core::Ports{window, package, files, desktop, processes, tone}};
  core::InstallState& state() { return form.State(); }
  void Add(std::string src, std::string dst, std::string res, char lzw) {
    state().FileList.push_back(core::TFileRec{src, dst, res, lzw});
  }
};

TEST(PosixCopyFiles, InstallsACopyBlockBelowTheDestination) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(mkdir((dir / "data").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "data/bin").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "data/bin/dat").c_str(), 0755), 0);
  const std::string big(2500000, 'b');
  WriteFile(dir / "data/bin/big.bin", big, 0640);
  WriteFile(dir / "data/bin/dat/filename.ext", Packed("unpacked filename.ext"), 0644);
  WriteFile(dir / "data/bin/run.lzw", Packed("#!/bin/sh\n"), 0755);

  Installer t;
  t.package.Add("QUORVANE.EXE", Packed(std::string(300000, 'q')));
  t.package.entries["QUORVANE.EXE"].mode = 0755;
  t.package.Add("LOGO.BMP", "BM....");
  t.state().SrcDir = ScriptPath(dir / "data\\bin");
  t.state().DstDir = "\\" + ScriptPath(dir.path().substr(1)) + "\\program files\\quorvane";
  t.Add("quorvane.exe", "quorvane.exe", "QUORVANE.EXE", 'y');
  t.Add("logo.bmp", "\\img\\logo.bmp", "LOGO.BMP", 'n');
  t.Add("big.bin", "big.bin", "", 'n');
  t.Add("\\dat\\filename.ext", "\\exe\\dat\\filename.ext", "", 'y');
  t.Add("run.lzw", "run", "", 'y');
  t.form.CopyFiles();

  const std::string q = dir / "program files/quorvane/";
  EXPECT_EQ(ReadFile(q + "quorvane.exe"), std::string(300000, 'q'));
  EXPECT_EQ(ModeOf(q + "quorvane.exe"), 0755u);
  EXPECT_EQ(ReadFile(q + "img/logo.bmp"), "BM....");
  EXPECT_EQ(ModeOf(q + "img/logo.bmp"), 0644u);
  EXPECT_TRUE(ReadFile(q + "big.bin") == big);
  EXPECT_EQ(ModeOf(q + "big.bin"), 0644u);  // not executable by its owner
  EXPECT_EQ(ReadFile(q + "exe/dat/filename.ext"), "unpacked filename.ext");
  EXPECT_EQ(ModeOf(q + "exe/dat/filename.ext"), 0644u);
  EXPECT_EQ(ModeOf(q + "run"), 0755u);
  EXPECT_EQ(List(q), (std::vector<std::string>{"big.bin", "exe", "img", "quorvane.exe", "run"}));
  EXPECT_FALSE(t.window.gauge_visible);
}

TEST(PosixCopyFiles, AFailedRecordKeepsTheOldFileAndLeavesNoTemporary) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_EQ(mkdir((dir / "q").c_str(), 0755), 0);
  WriteFile(dir / "q/a.exe", "old a");
  WriteFile(dir / "q/blocker", "a file where a folder is wanted");

  Installer t;
  const std::string whole = Packed(std::string(100000, 'a'));
  t.package.Add("A", whole.substr(0, whole.size() / 2));  // cut short
  t.package.Add("B", "b");
  t.state().DstDir = ScriptPath(dir / "q");
  // The block goes in place whole or not at all: the files before the failed record are not put
  // in place, and the folder made for one of them goes again.
  t.Add("b", "one", "B", 'n');
  t.Add("b", "\\sub\\two", "B", 'n');
  t.Add("a.exe", "a.exe", "A", 'y');
  try {
    t.form.CopyFiles();
    ADD_FAILURE() << "a damaged stream was installed";
  } catch (const core::InstallError& e) {
    EXPECT_EQ(core::ToUtf8(e.what()), "Файл a.exe повреждён");
  }
  EXPECT_TRUE(ReadFile(dir / "q/a.exe") == "old a");
  EXPECT_EQ(List(dir / "q"), (std::vector<std::string>{"a.exe", "blocker"}));

  t.state().FileList.clear();
  t.Add("b", "\\blocker\\b", "B", 'n');
  try {
    t.form.CopyFiles();
    ADD_FAILURE() << "a folder below a file was made";
  } catch (const core::InstallError& e) {
    // The path as the host knows it: "/" separators, the doubled one as one.
    EXPECT_EQ(core::ToUtf8(e.what()), "Не удалось создать папку " + dir / "q" +
                                          "/blocker/: Not a directory; выберите другую папку");
  }
  EXPECT_EQ(List(dir / "q"), (std::vector<std::string>{"a.exe", "blocker"}));
}

// A name too long for the host fails with the host's reason before anything is written; a folder
// that was there before stays.
TEST(PosixCopyFiles, ANameTooLongLeavesNoEmptyFoldersBehind) {
  const std::string long_name(300, 'n');  // over NAME_MAX (255)
  const struct {
    const char* what;
    std::string dst_name;
  } cases[] = {
      {"file name", "\\a\\b\\c\\" + long_name},
      {"folder name", "\\a\\b\\" + long_name + "\\f"},
      {"within a folder that was there", "\\old\\b\\" + long_name},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_EQ(mkdir((dir / "q").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir / "q/old").c_str(), 0755), 0);
    Installer t;
    t.package.Add("F", "f");
    t.state().DstDir = ScriptPath(dir / "q");
    t.Add("ok", "\\kept\\ok", "F", 'n');
    t.Add("f", c.dst_name, "F", 'n');
    try {
      t.form.CopyFiles();
      ADD_FAILURE() << "a name over the limit was written";
    } catch (const core::InstallError& e) {
      const std::string message = core::ToUtf8(e.what());
      EXPECT_EQ(message.rfind("Не удалось записать файл " + dir / "q/", 0), 0u) << message;
      EXPECT_NE(message.find(": File name too long"), std::string::npos) << message;
    }
    EXPECT_EQ(List(dir / "q"), (std::vector<std::string>{"old"}));
    EXPECT_EQ(List(dir / "q/old"), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace platform::posix
