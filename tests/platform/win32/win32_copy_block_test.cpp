// A copy block on real Windows files: its files go in place together at its end or not at all,
// the destination as it was after any failure, and what a run cut short at any step leaves is
// undone (or finished) by the next block into the same folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "platform/win32/block_host.h"
#include "platform/win32/file_system.h"
#include "platform/win32/paths.h"
#include "win32_test_support.h"

namespace platform::win32 {

using host::win32::Cp1251FromWide;
using host::win32::ErrorText;
using host::win32::ScopedFile;
using host::win32::WideFromCp1251;
using host::win32::WideFromWtf8;
using host::win32::Wtf8FromWide;
namespace {

using win32_test::Exists;
using win32_test::List;
using win32_test::Long;
using win32_test::ReadFile;
using win32_test::TempDir;
using win32_test::Utf8;
using win32_test::WriteFile;

// The script spelling of a host path: through the project's table, so that any wide name,
// lone surrogates included, has one (tests of the table itself are in win32_paths_test).
std::string Script(const std::wstring& path) {
  return Cp1251FromWide(path);
}

// Everything below a folder: each name (relative, "\"-separated) with "<folder>" or the file's
// bytes, and " [hidden]" / " [read-only]" for those marks.
std::map<std::wstring, std::string> Snapshot(const std::wstring& root,
                                             const std::wstring& below = L"") {
  std::map<std::wstring, std::string> out;
  const std::wstring folder = below.empty() ? root : root + L"\\" + below;
  for (const std::wstring& name : List(folder)) {
    const std::wstring relative = below.empty() ? name : below + L"\\" + name;
    const std::wstring path = root + L"\\" + relative;
    const DWORD a = win32_test::Attributes(path);
    std::string& entry = out[relative];
    entry = (a & FILE_ATTRIBUTE_DIRECTORY) ? "<folder>" : ReadFile(path);
    if (a & FILE_ATTRIBUTE_HIDDEN) entry += " [hidden]";
    if (a & FILE_ATTRIBUTE_READONLY) entry += " [read-only]";
    if (a & FILE_ATTRIBUTE_DIRECTORY) out.merge(Snapshot(root, relative));
  }
  return out;
}

std::string Show(const std::map<std::wstring, std::string>& tree) {
  std::string out;
  for (const auto& [name, entry] : tree) out += "\n  " + Utf8(name) + ": " + entry.substr(0, 40);
  return out;
}

// Writes data to path through CreateReplacing and commits it; the failure's text, or "".
std::string Write(Win32FileSystem& fs, const std::wstring& path, const std::string& data) {
  std::string why;
  auto out = fs.CreateReplacing(Script(path), &why);
  if (!out) return "create: " + why;
  if (!out->Write(data.data(), data.size(), &why)) return "write: " + why;
  if (!out->Commit(0, &why)) return "commit: " + why;
  return "";
}

bool HasBlockNames(const std::wstring& folder) {
  for (const auto& [name, entry] : Snapshot(folder)) {
    const std::size_t sep = name.find_last_of(L'\\');
    if (name.compare(sep == std::wstring::npos ? 0 : sep + 1, 9, L".install-") == 0) return true;
  }
  return false;
}

TEST(Win32CopyBlock, ItsFilesGoInPlaceTogetherAtItsEnd) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  ASSERT_TRUE(WriteFile(dir / L"a.exe", "old a"));
  ASSERT_TRUE(::CreateDirectoryW((dir / L"sub").c_str(), nullptr));
  ASSERT_TRUE(WriteFile(dir / L"sub\\b.dll", "old b"));
  Win32FileSystem fs;
  std::string why;
  ASSERT_TRUE(fs.BeginBlock(Script(dir.path()) + "\\", &why)) << why;
  std::vector<std::string> made;
  ASSERT_TRUE(fs.MakeFolders(Script(dir / L"new\\deep"), &why, &made)) << why;
  EXPECT_EQ(made.size(), 2u);
  EXPECT_EQ(Write(fs, dir / L"a.exe", "new a"), "");
  EXPECT_EQ(Write(fs, dir / L"sub\\b.dll", "new b"), "");
  EXPECT_EQ(Write(fs, dir / L"c.txt", "new c"), "");
  const std::string big(200000, 'd');
  EXPECT_EQ(Write(fs, dir / L"new\\deep\\d.txt", big), "");
  EXPECT_EQ(Write(fs, dir / L"C.TXT", "newer c"), "") << "the same file in other letters";

  // Nothing in place yet: the old files as they were, no new ones; each file written waits
  // beside its destination under a name that says what it is, and the journal records them.
  EXPECT_EQ(ReadFile(dir / L"a.exe"), "old a");
  EXPECT_EQ(ReadFile(dir / L"sub\\b.dll"), "old b");
  EXPECT_FALSE(Exists(dir / L"c.txt"));
  EXPECT_TRUE(Exists(dir / L".install-journal"));
  std::size_t temporaries = 0;
  for (const auto& [name, entry] : Snapshot(dir.path())) {
    if (name.find(L".install-") != std::wstring::npos && name.ends_with(L".new")) ++temporaries;
  }
  EXPECT_EQ(temporaries, 4u) << Show(Snapshot(dir.path()));
  // The block's own files are read as it wrote them, in any letters.
  auto in = fs.OpenRead(Script(dir / L"A.EXE"), &why);
  ASSERT_TRUE(in) << why;
  char buffer[16] = {};
  EXPECT_EQ(in->Read(buffer, sizeof buffer, &why), 5);
  EXPECT_EQ(std::string(buffer, 5), "new a");
  in.reset();

  std::string failed;
  ASSERT_TRUE(fs.EndBlock(&failed, &why)) << failed << ": " << why;
  const std::map<std::wstring, std::string> want = {
      {L"a.exe", "new a"},
      {L"C.TXT", "newer c"},  // the later name, as a move over the earlier file gives it
      {L"new", "<folder>"},
      {L"new\\deep", "<folder>"},
      {L"new\\deep\\d.txt", big},
      {L"sub", "<folder>"},
      {L"sub\\b.dll", "new b"},
  };
  EXPECT_TRUE(Snapshot(dir.path()) == want) << Show(Snapshot(dir.path()));
  // Outside a block, a file goes in place at once again.
  EXPECT_EQ(Write(fs, dir / L"c.txt", "alone"), "");
  EXPECT_EQ(ReadFile(dir / L"c.txt"), "alone");
}

// Whatever fails once the block's files are written, and however, the destination is put back as
// it was: replaced files restored, new files and the folders the block made gone, no temporaries,
// no journal; the message names the file that failed.
TEST(Win32CopyBlock, AFailurePutsTheDestinationBackAsItWas) {
  struct Case {
    const char* what;
    const wchar_t* last;  // the block's last file, the one that fails
    // Done between the writes and EndBlock; gives what must be released afterwards.
    std::function<void(const TempDir&, ScopedFile*)> meanwhile;
    bool abort;  // the block is given up (a write failed) instead of ended
    std::vector<DWORD> reasons;  // the system's text the reason begins with
  };
  const Case cases[] = {
      {"the last file marked read-only", L"z.txt",
       [](const TempDir& d, ScopedFile*) {
         ::SetFileAttributesW((d / L"z.txt").c_str(), FILE_ATTRIBUTE_READONLY);
       },
       false, {ERROR_ACCESS_DENIED}},
      {"the last file held open without sharing", L"z.txt",
       [](const TempDir& d, ScopedFile* held) {
         held->Reset(::CreateFileW((d / L"z.txt").c_str(), GENERIC_READ, 0, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
       },
       false, {ERROR_SHARING_VIOLATION}},
      {"a folder in the last new file's place", L"y.txt",
       [](const TempDir& d, ScopedFile*) {
         ::CreateDirectoryW((d / L"y.txt").c_str(), nullptr);
         WriteFile(d / L"y.txt\\inside", "x");
       },
       false, {ERROR_DIRECTORY}},
      {"the last file's temporary gone before the flush", L"y.txt",
       [](const TempDir& d, ScopedFile*) {
         for (const std::wstring& name : List(d.path())) {
           if (name.ends_with(L"-4.new")) ::DeleteFileW((d / name).c_str());
         }
       },
       false, {ERROR_FILE_NOT_FOUND}},
      {"given up after the writes", L"z.txt", nullptr, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(WriteFile(dir / L"a.txt", "old a"));
    ASSERT_TRUE(WriteFile(dir / L"z.txt", "old z"));
    ASSERT_TRUE(::CreateDirectoryW((dir / L"sub").c_str(), nullptr));
    ASSERT_TRUE(WriteFile(dir / L"sub\\b.txt", "old b"));
    const auto before = Snapshot(dir.path());
    Win32FileSystem fs;
    std::string why;
    ASSERT_TRUE(fs.BeginBlock(Script(dir.path()), &why)) << why;
    ASSERT_TRUE(fs.MakeFolders(Script(dir / L"new\\deep"), &why)) << why;
    EXPECT_EQ(Write(fs, dir / L"a.txt", "new a"), "");
    EXPECT_EQ(Write(fs, dir / L"sub\\b.txt", "new b"), "");
    EXPECT_EQ(Write(fs, dir / L"c.txt", "new c"), "");
    EXPECT_EQ(Write(fs, dir / L"new\\deep\\d.txt", "new d"), "");
    EXPECT_EQ(Write(fs, dir / c.last, "new last"), "");
    ScopedFile held;
    if (c.meanwhile) c.meanwhile(dir, &held);
    if (c.abort) {
      fs.AbortBlock();
    } else {
      std::string failed;
      EXPECT_FALSE(fs.EndBlock(&failed, &why));
      EXPECT_EQ(failed, Script(dir / c.last));
      EXPECT_EQ(why.substr(0, ErrorText(c.reasons[0]).size()), ErrorText(c.reasons[0]))
          << Utf8(WideFromCp1251(why));
    }
    held.Reset();
    auto after = Snapshot(dir.path());
    // What the case itself put there stays, as it was.
    after.erase(L"y.txt");
    after.erase(L"y.txt\\inside");
    if (after[L"z.txt"].ends_with(" [read-only]")) {
      after[L"z.txt"].resize(after[L"z.txt"].size() - 12);
      ::SetFileAttributesW((dir / L"z.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    EXPECT_EQ(after, before) << Show(after);
    // The block is over: a new one starts clean.
    ASSERT_TRUE(fs.BeginBlock(Script(dir.path()), &why)) << why;
    EXPECT_EQ(Write(fs, dir / L"a.txt", "again"), "");
    std::string failed;
    EXPECT_TRUE(fs.EndBlock(&failed, &why)) << failed << ": " << why;
    EXPECT_EQ(ReadFile(dir / L"a.txt"), "again");
    EXPECT_FALSE(HasBlockNames(dir.path()));
  }
}

// A file of a block that has ended is put nowhere: its Commit fails and its temporary goes, as
// does that of a file given up while written.
TEST(Win32CopyBlock, AFileOutlivingItsBlockIsNotPutInPlace) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  Win32FileSystem fs;
  std::string why;
  std::string failed;
  ASSERT_TRUE(fs.BeginBlock(Script(dir.path()), &why)) << why;
  auto late = fs.CreateReplacing(Script(dir / L"late"), &why);
  ASSERT_TRUE(late) << why;
  {
    auto dropped = fs.CreateReplacing(Script(dir / L"dropped"), &why);
    ASSERT_TRUE(dropped && dropped->Write("x", 1, &why)) << why;
  }
  ASSERT_TRUE(fs.EndBlock(&failed, &why)) << why;
  ASSERT_TRUE(fs.BeginBlock(Script(dir.path()), &why)) << why;  // another block, same folder
  ASSERT_TRUE(late->Write("late", 4, &why)) << why;
  EXPECT_FALSE(late->Commit(0, &why));
  EXPECT_EQ(why, ErrorText(ERROR_INVALID_HANDLE));
  ASSERT_TRUE(fs.EndBlock(&failed, &why)) << why;
  EXPECT_EQ(List(dir.path()), std::vector<std::wstring>{});
}

// The block's primitives where Windows and Wine differ from the plain reading of their calls.
TEST(Win32CopyBlock, ThePrimitivesOnWindowsFiles) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  Win32BlockHost host;
  const auto path = [&](const wchar_t* name) { return Wtf8FromWide(Long(dir / name)); };
  std::string why;

  // A backup kept as a second name and moved back over its file (the undo of a move that did
  // not happen): the file as it was, and the backup's name gone, also where the move of a name
  // over another name of the same file does nothing (Wine).
  ASSERT_TRUE(WriteFile(dir / L"kept.exe", "old"));
  ASSERT_TRUE(host.Keep(path(L"kept.exe"), path(L".install-t-1.old"), &why)) << why;
  EXPECT_EQ(ReadFile(dir / L".install-t-1.old"), "old");
  EXPECT_TRUE(host.Rename(path(L".install-t-1.old"), path(L"kept.exe"), &why)) << why;
  EXPECT_EQ(ReadFile(dir / L"kept.exe"), "old");
  EXPECT_FALSE(Exists(dir / L".install-t-1.old"));
  // Kept, then replaced: the backup holds the old file.
  ASSERT_TRUE(host.Keep(path(L"kept.exe"), path(L".install-t-2.old"), &why)) << why;
  ASSERT_TRUE(WriteFile(dir / L".install-t-2.new", "new"));
  ASSERT_TRUE(host.Rename(path(L".install-t-2.new"), path(L"kept.exe"), &why)) << why;
  EXPECT_EQ(ReadFile(dir / L"kept.exe"), "new");
  EXPECT_EQ(ReadFile(dir / L".install-t-2.old"), "old");
  // A folder is never kept (a move would take the user's folder away).
  ASSERT_TRUE(::CreateDirectoryW((dir / L"folder").c_str(), nullptr));
  EXPECT_FALSE(host.Keep(path(L"folder"), path(L".install-t-3.old"), &why));
  EXPECT_FALSE(Exists(dir / L".install-t-3.old"));

  // A read-only mark is cleared to remove the block's own files only.
  ASSERT_TRUE(WriteFile(dir / L"user.txt", "mine"));
  for (const wchar_t* name : {L".install-t-2.old", L"user.txt"}) {
    ASSERT_TRUE(::SetFileAttributesW((dir / name).c_str(), FILE_ATTRIBUTE_READONLY));
  }
  EXPECT_TRUE(host.Remove(path(L".install-t-2.old")));
  EXPECT_FALSE(host.Remove(path(L"user.txt")));
  EXPECT_EQ(ReadFile(dir / L"user.txt"), "mine");
  ::SetFileAttributesW((dir / L"user.txt").c_str(), FILE_ATTRIBUTE_NORMAL);

  // The journal: appended to, read back whole; none where there is none.
  EXPECT_EQ(host.ReadJournal(path(L"j")), std::nullopt);
  ASSERT_TRUE(host.AppendJournal(path(L"j"), "one\n", false, &why)) << why;
  ASSERT_TRUE(host.AppendJournal(path(L"j"), "two\n", true, &why)) << why;
  EXPECT_EQ(host.ReadJournal(path(L"j")), std::optional<std::string>("one\ntwo\n"));

  // Flushing many files (several at once): the first that cannot be flushed is named.
  std::vector<std::string> many;
  for (int i = 0; i < 40; ++i) {
    const std::wstring name = L"flush\\" + std::to_wstring(i);
    if (i == 0) {
      ASSERT_TRUE(::CreateDirectoryW((dir / L"flush").c_str(), nullptr));
    }
    if (i != 17 && i != 30) {
      ASSERT_TRUE(WriteFile(dir / name, "x"));
    }
    many.push_back(path(name.c_str()));
  }
  std::size_t failed = 0;
  EXPECT_FALSE(host.FlushFiles(many, &failed, &why));
  EXPECT_EQ(failed, 17u);
  EXPECT_EQ(why, ErrorText(ERROR_FILE_NOT_FOUND));
  many.erase(many.begin() + 30);
  many.erase(many.begin() + 17);
  EXPECT_TRUE(host.FlushFiles(many, &failed, &why)) << why;
  win32_test::RemoveTree(dir / L"flush");

  // Names: every entry, hidden ones and those beginning with a dot included.
  std::vector<std::string> names = host.Names(Wtf8FromWide(Long(dir.path())));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folder", "j", "kept.exe", "user.txt"}));
  EXPECT_EQ(host.NewToken().size(), 16u);
  EXPECT_NE(host.NewToken(), host.NewToken());
}

// A host that stops, as a killed run does, before its step number `at` (counting the steps that
// change the disk): from then on it does nothing at all.
class KilledHost : public core::BlockHost {
 public:
  explicit KilledHost(std::size_t at) : at_(at) {}
  bool killed() const { return steps_ >= at_; }
  std::size_t steps() const { return steps_; }
  bool finished() const { return finished_; }

  char Separator() const override { return '\\'; }
  std::string NewToken() override { return real_.NewToken(); }
  bool Exists(const std::string& path) override { return !killed() && real_.Exists(path); }
  bool Rename(const std::string& from, const std::string& to, std::string* why) override {
    return Step() && real_.Rename(from, to, why);
  }
  bool Keep(const std::string& path, const std::string& backup, std::string* why) override {
    return Step() && real_.Keep(path, backup, why);
  }
  bool CanReplaceNow(const std::string& path, std::string* why) override {
    return !killed() && real_.CanReplaceNow(path, why);
  }
  bool Remove(const std::string& path) override { return Step() && real_.Remove(path); }
  bool RemoveEmptyFolder(const std::string& path) override {
    return Step() && real_.RemoveEmptyFolder(path);
  }
  std::vector<std::string> Names(const std::string& folder) override {
    return killed() ? std::vector<std::string>{} : real_.Names(folder);
  }
  bool FlushFiles(const std::vector<std::string>& paths, std::size_t* failed,
                  std::string* why) override {
    return Step() && real_.FlushFiles(paths, failed, why);
  }
  void FlushFolders(const std::vector<std::string>& folders) override {
    if (Step()) real_.FlushFolders(folders);
  }
  bool AppendJournal(const std::string& path, std::string_view bytes, bool durable,
                     std::string* why) override {
    if (!Step()) return false;
    const bool ok = real_.AppendJournal(path, bytes, durable, why);
    if (ok && bytes.ends_with("D\n")) finished_ = true;
    return ok;
  }
  std::optional<std::string> ReadJournal(const std::string& path) override {
    return killed() ? std::nullopt : real_.ReadJournal(path);
  }

 private:
  bool Step() {
    if (killed()) return false;
    ++steps_;
    return true;
  }
  Win32BlockHost real_;
  std::size_t at_;
  std::size_t steps_ = 0;
  bool finished_ = false;
};

// A run killed at any step of its block leaves every destination either its old file or its new
// one, complete; the next block into the folder undoes the run (before its files were all in
// place) or finishes it, leaving no trace of it.
TEST(Win32CopyBlock, ARunKilledAtAnyStepIsUndoneOrFinishedByTheNext) {
  struct File {
    const wchar_t* name;
    const char* old;  // nullptr: a new file
    const char* data;
  };
  const File files[] = {
      {L"a.exe", "old a", "new a"},
      {L"sub\\b.dll", "old b", "new b"},
      {L"c.txt", nullptr, "new c"},
      {L"new\\d.txt", nullptr, "new d"},
      {L"z.txt", "old z", "new z"},
  };
  std::size_t all_steps = 1000;
  for (std::size_t at = 0; at <= all_steps; ++at) {
    SCOPED_TRACE("killed before step " + std::to_string(at));
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(::CreateDirectoryW((dir / L"sub").c_str(), nullptr));
    for (const File& f : files) {
      if (f.old != nullptr) {
        ASSERT_TRUE(WriteFile(dir / f.name, f.old));
      }
    }
    const auto before = Snapshot(dir.path());
    KilledHost host(at);
    {
      // Left as a killed run leaves it: nothing runs after the kill.
      auto* block = new core::BlockCommit(host, Wtf8FromWide(Long(dir.path())));
      ASSERT_TRUE(::CreateDirectoryW((dir / L"new").c_str(), nullptr));
      block->FolderMade(Wtf8FromWide(Long(dir / L"new")));
      for (const File& f : files) {
        std::string temp;
        if (!block->Temporary(Wtf8FromWide(Long(dir / f.name)), &temp, nullptr)) break;
        ASSERT_TRUE(WriteFile(WideFromWtf8(temp), f.data));
        block->Queue(temp, Wtf8FromWide(Long(dir / f.name)), Utf8(f.name));
      }
      std::string failed;
      std::string why;
      const bool ok = block->Commit(&failed, &why);
      if (!host.killed()) {
        EXPECT_TRUE(ok) << failed << ": " << why;
        all_steps = host.steps();
      }
    }
    for (const File& f : files) {
      const std::string now = ReadFile(dir / f.name);
      EXPECT_TRUE(now == f.data || (f.old != nullptr ? now == f.old : now == "<unreadable>"))
          << Utf8(f.name) << ": " << now;
    }
    // The next run.
    Win32FileSystem next;
    std::string why;
    ASSERT_TRUE(next.BeginBlock(Script(dir.path()), &why)) << why;
    next.AbortBlock();
    auto want = before;
    // Killed before its journal's first record: the folder it had made is not known to be its
    // own, and stays (empty).
    if (at == 0) want[L"new"] = "<folder>";
    if (host.finished() || !host.killed()) {
      for (const File& f : files) want[f.name] = f.data;
      want[L"new"] = "<folder>";
    }
    EXPECT_EQ(Snapshot(dir.path()), want) << Show(Snapshot(dir.path()));
  }
  EXPECT_LT(all_steps, 1000u) << "the block never ran to its end";
}

// What BeginBlock finds: a journal cut short in its first line (the run had made nothing yet)
// goes; a file there that is no journal at all is left alone, and the block is refused.
TEST(Win32CopyBlock, BeginBlockTakesOnlyItsOwnJournals) {
  struct Case {
    const char* journal;
    bool begins;
  };
  const Case cases[] = {
      {"install-jour", true},
      {"", true},
      {"my own notes\r\nkept here\r\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.journal);
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(WriteFile(dir / L".install-journal", c.journal));
    Win32FileSystem fs;
    std::string why;
    EXPECT_EQ(fs.BeginBlock(Script(dir.path()), &why), c.begins);
    if (c.begins) {
      EXPECT_EQ(Write(fs, dir / L"f", "new"), "");
      std::string failed;
      EXPECT_TRUE(fs.EndBlock(&failed, &why)) << failed << ": " << why;
      EXPECT_EQ(List(dir.path()), std::vector<std::wstring>{L"f"});
    } else {
      EXPECT_EQ(why, ErrorText(ERROR_FILE_CORRUPT));
      EXPECT_EQ(ReadFile(dir / L".install-journal"), c.journal);
    }
  }
}

// Names beyond the code page (Cyrillic, a character outside the BMP) and longer than MAX_PATH go
// through a block and its journal unchanged, also when the next run has to undo it. (Lone
// surrogates, which the journal's conversion keeps too, make no names on Wine.)
TEST(Win32CopyBlock, AnyWindowsNameSurvivesTheJournal) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::wstring odd = std::wstring(L"x\xD83D\xDE00y-") + std::wstring(120, L'\u0436');
  const std::wstring deep = dir / (odd + L"\\" + std::wstring(150, L'q') + L"\\" + odd);
  ASSERT_GT(deep.size(), 400u);
  for (const bool undone : {false, true}) {
    SCOPED_TRACE(undone ? "undone by the next run" : "put in place");
    Win32FileSystem fs;
    std::string why;
    std::string failed;
    ASSERT_TRUE(fs.BeginBlock(Script(dir.path()), &why)) << why;
    ASSERT_TRUE(fs.MakeFolders(Script(deep.substr(0, deep.find_last_of(L'\\'))), &why)) << why;
    EXPECT_EQ(Write(fs, deep, "new"), "");
    if (!undone) {
      ASSERT_TRUE(fs.EndBlock(&failed, &why)) << failed << ": " << why;
      EXPECT_EQ(ReadFile(Long(deep)), "new");
      EXPECT_FALSE(HasBlockNames(dir.path()));
      win32_test::RemoveTree(dir / odd);
      continue;
    }
    // Killed with its temporary written: the next run finds the folders and the temporary by
    // the names the journal holds, and removes them.
    ASSERT_TRUE(Exists(dir / L".install-journal"));
    Win32FileSystem next;
    ASSERT_TRUE(next.BeginBlock(Script(dir.path()), &why)) << why;
    next.AbortBlock();
    EXPECT_EQ(List(dir.path()), std::vector<std::wstring>{}) << Show(Snapshot(dir.path()));
    // The first file system still thinks it has a block; ending it must not bring anything back.
    fs.AbortBlock();
    EXPECT_EQ(List(dir.path()), std::vector<std::wstring>{});
  }
}

}  // namespace
}  // namespace platform::win32
