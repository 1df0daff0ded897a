// File copying on fakes: the routine chosen per record, the gauge, chunked and streamed writes,
// permission bits, the backslash rules, and every failure with its exact message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

#include "core/cp1251.h"
#include "core/error.h"
#include "core/form_main.h"
#include "core/step_reader.h"
#include "formats/lzw.h"
#include "support/recording_window.h"

// Under AddressSanitizer an allocation larger than it supports ends the program instead of
// failing as the host's allocator does (std::bad_alloc); the installer's answer to a packed file
// larger than memory allows is tested here, so this program gets the host's behaviour.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }

namespace core {
namespace {

using testing_support::FakeDesktop;
using testing_support::FakeFileSystem;
using testing_support::FakePackage;
using testing_support::FakeProcesses;
using testing_support::FakeTone;
using testing_support::RecordingWindow;

// ---- Packed streams made independently of the decoder under test ----

// Codes least significant bit first, in sub-blocks of up to 255 data bytes.
class CodeWriter {
 public:
  void Put(unsigned code, unsigned width) {
    bits_ |= static_cast<std::uint64_t>(code) << count_;
    count_ += width;
    while (count_ >= 8) {
      data_.push_back(static_cast<std::uint8_t>(bits_));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  std::string Finish() {
    if (count_ > 0) data_.push_back(static_cast<std::uint8_t>(bits_));
    std::string out;
    for (std::size_t at = 0; at < data_.size(); at += 255) {
      const std::size_t n = std::min<std::size_t>(255, data_.size() - at);
      out += static_cast<char>(n);
      out.append(data_.begin() + static_cast<std::ptrdiff_t>(at),
                 data_.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    return out;
  }

 private:
  std::vector<std::uint8_t> data_;
  std::uint64_t bits_ = 0;
  unsigned count_ = 0;
};

constexpr unsigned kClear = 256, kEnd = 257;

// A clean stream of literals only: each literal after the first following a clear adds a table
// entry, widening the codes at 512, 1024 and 2048 and clearing when the table is full.
std::string PackLiterals(const std::string& data) {
  CodeWriter w;
  unsigned width = 9, next = 258;
  bool first = true;
  w.Put(kClear, width);
  for (unsigned char c : data) {
    w.Put(c, width);
    if (!first) {
      ++next;
      if (next == 4096) {
        w.Put(kClear, width);
        width = 9, next = 258, first = true;
        continue;
      }
      if (next == (1u << width) && width < 12) ++width;
    }
    first = false;
  }
  w.Put(kEnd, width);
  return w.Finish();
}

// Nine-bit codes as given (a short stream whose table never grows past 511).
std::string Codes9(std::initializer_list<unsigned> codes) {
  CodeWriter w;
  for (unsigned c : codes) w.Put(c, 9);
  return w.Finish();
}

// ---- A file system with a log and failures to inject ----

class ScriptedFiles : public FakeFileSystem {
 public:
  std::vector<std::string> log;
  std::set<std::string> fail_open, fail_folders, fail_create, fail_commit;
  std::map<std::string, std::size_t> fail_read_after;  // reads that succeed before one fails
  std::map<std::string, std::size_t> space;            // bytes a destination may take
  std::size_t max_read = SIZE_MAX;                     // longest single read
  std::map<std::string, std::uint32_t> source_modes, committed_modes;
  std::map<std::string, std::int64_t> sizes;  // what Size() tells instead of the data's size
  std::map<std::string, std::vector<std::size_t>> reads, writes;  // sizes per path

  std::unique_ptr<InputFile> OpenRead(const std::string& path, std::string* why) override;
  std::unique_ptr<OutputFile> CreateReplacing(const std::string& path, std::string* why) override;
  bool MakeFolders(const std::string& path, std::string* why,
                   std::vector<std::string>* made) override {
    log.push_back("folders " + path);
    if (fail_folders.count(path)) {
      *why = "denied";
      return false;
    }
    if (auto it = new_folders.find(path); it != new_folders.end() && made != nullptr) {
      made->insert(made->end(), it->second.begin(), it->second.end());
    }
    return FakeFileSystem::MakeFolders(path, why, made);
  }
  bool RemoveEmptyFolder(const std::string& path) override {
    log.push_back("rmdir " + path);
    return !not_empty.count(path);
  }
  // The block: Commit inside one logs "queue PATH"; EndBlock logs "place all" and puts the queue
  // in place ("commit PATH" each, in order), or none of it when a path of fail_placing is queued
  // ("busy"); AbortBlock logs "abort" and drops the queue.
  bool in_block = false;
  std::set<std::string> fail_placing;
  struct Queued {
    std::string path, data;
    std::uint32_t mode;
  };
  std::vector<Queued> queue;
  bool BeginBlock(const std::string& dst_dir, std::string* why) override {
    log.push_back("begin " + dst_dir);
    if (fail_begin) {
      *why = "journal unreadable";
      return false;
    }
    in_block = true;
    return true;
  }
  bool EndBlock(std::string* failed, std::string* why) override {
    log.push_back("place all");
    in_block = false;
    for (const Queued& q : queue) {
      if (fail_placing.count(q.path)) {
        *failed = HostPath(q.path);
        *why = "busy";
        queue.clear();
        return false;
      }
    }
    for (const Queued& q : queue) Place(q.path, q.data, q.mode);
    queue.clear();
    return true;
  }
  void AbortBlock() override {
    if (!in_block) return;
    log.push_back("abort");
    in_block = false;
    queue.clear();
  }
  // The checks before writing: free bytes on the one volume (unit 4096), destinations that may
  // not be replaced ("in use"), folders that cannot be made ("denied").
  bool fail_begin = false;
  std::uint64_t free_bytes = UINT64_MAX / 2;
  std::set<std::string> fail_replace, fail_make;
  std::vector<std::string> checked_folders;
  std::optional<std::string> fail_space;  // the reason Space gives, when it fails
  bool Space(const std::string&, VolumeSpace* space, std::string* why) override {
    if (fail_space) {
      *why = core::FromUtf8(*fail_space);
      return false;
    }
    space->volume = "C:";
    space->id = "C";
    space->free_bytes = free_bytes;
    space->unit = 4096;
    return true;
  }
  bool CanReplace(const std::string& path, std::string* why) override {
    if (!fail_replace.count(path)) return true;
    *why = "in use";
    return false;
  }
  bool CanMakeFolders(const std::string& path, std::string* why) override {
    checked_folders.push_back(path);
    if (!fail_make.count(path)) return true;
    *why = "denied";
    return false;
  }
  void Place(const std::string& path, const std::string& data, std::uint32_t mode) {
    files[path] = data;
    committed_modes[path] = mode;
    log.push_back("commit " + path);
  }
  // What MakeFolders says it made for a path; folders RemoveEmptyFolder finds not empty.
  std::map<std::string, std::vector<std::string>> new_folders;
  std::set<std::string> not_empty;
  // The host's form of a path in messages: "/" for "\", as on POSIX.
  bool slash_host = false;
  std::string HostPath(const std::string& path) const override {
    if (!slash_host) return path;
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
  }
};

class ScriptedInput : public InputFile {
 public:
  ScriptedInput(ScriptedFiles& fs, std::string path, std::string data)
      : fs_(fs), path_(std::move(path)), data_(std::move(data)) {}
  std::int64_t Read(void* buffer, std::size_t size, std::string* why) override {
    auto limit = fs_.fail_read_after.find(path_);
    if (limit != fs_.fail_read_after.end() && fs_.reads[path_].size() >= limit->second) {
      *why = "Input/output error";
      return -1;
    }
    const std::size_t n = std::min({size, fs_.max_read, data_.size() - pos_});
    std::copy_n(data_.data() + pos_, n, static_cast<char*>(buffer));
    pos_ += n;
    fs_.reads[path_].push_back(n);
    return static_cast<std::int64_t>(n);
  }
  std::int64_t Size() override {
    auto it = fs_.sizes.find(path_);
    return it == fs_.sizes.end() ? static_cast<std::int64_t>(data_.size()) : it->second;
  }
  std::uint32_t Mode() override {
    auto it = fs_.source_modes.find(path_);
    return it == fs_.source_modes.end() ? 0644 : it->second;
  }

 private:
  ScriptedFiles& fs_;
  std::string path_, data_;
  std::size_t pos_ = 0;
};

class ScriptedOutput : public OutputFile {
 public:
  ScriptedOutput(ScriptedFiles& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  ~ScriptedOutput() override {
    if (!committed_) fs_.log.push_back("discard " + path_);
  }
  bool Write(const void* data, std::size_t size, std::string* why) override {
    fs_.writes[path_].push_back(size);
    auto space = fs_.space.find(path_);
    if (space != fs_.space.end() && data_.size() + size > space->second) {
      *why = "No space left on device";
      return false;
    }
    data_.append(static_cast<const char*>(data), size);
    return true;
  }
  bool Commit(std::uint32_t mode, std::string* why) override {
    if (fs_.fail_commit.count(path_)) {
      *why = "busy";
      return false;
    }
    committed_ = true;
    if (fs_.in_block) {
      fs_.queue.push_back({path_, data_, mode});
      fs_.log.push_back("queue " + path_);
    } else {
      fs_.Place(path_, data_, mode);
    }
    return true;
  }

 private:
  ScriptedFiles& fs_;
  std::string path_, data_;
  bool committed_ = false;
};

std::unique_ptr<InputFile> ScriptedFiles::OpenRead(const std::string& path, std::string* why) {
  log.push_back("open " + path);
  // A file the block queued is read as written.
  for (auto q = queue.rbegin(); q != queue.rend(); ++q) {
    if (q->path == path) return std::make_unique<ScriptedInput>(*this, path, q->data);
  }
  if (fail_open.count(path) || !files.count(path)) {
    *why = "No such file or directory";
    return nullptr;
  }
  return std::make_unique<ScriptedInput>(*this, path, files.at(path));
}

std::unique_ptr<OutputFile> ScriptedFiles::CreateReplacing(const std::string& path,
                                                           std::string* why) {
  log.push_back("create " + path);
  if (fail_create.count(path)) {
    *why = "Permission denied";
    return nullptr;
  }
  return std::make_unique<ScriptedOutput>(*this, path);
}

// ---- The controller with its fakes ----

struct Installer {
  RecordingWindow window;
  FakePackage package;
  ScriptedFiles files;
  FakeDesktop desktop;
  FakeProcesses processes;
  FakeTone tone;
  TFormMain form{Ports{window, package, files, desktop, processes, tone}};

  InstallState& state() { return form.State(); }
  void Add(std::string src, std::string dst, std::string res, char lzw) {
    state().FileList.push_back(TFileRec{std::move(src), std::move(dst), std::move(res), lzw});
  }
  // The message of the InstallError CopyFiles throws, as UTF-8; empty when it throws none.
  std::string CopyError() {
    try {
      form.CopyFiles();
    } catch (const InstallError& e) {
      return ToUtf8(e.what());
    }
    return "";
  }
  std::vector<std::string> Commits() const {
    std::vector<std::string> out;
    for (const std::string& entry : files.log) {
      if (entry.rfind("commit ", 0) == 0) out.push_back(entry.substr(7));
    }
    return out;
  }
};

const std::string kDst = "c:\\q\\";

TEST(CopyFiles, EachRecordTakesItsRoutineInListOrder) {
  Installer t;
  t.state().SrcDir = "data";
  t.state().DstDir = "c:\\q";
  t.package.Add("PACKED", PackLiterals("unpacked from the package"));
  t.package.Add("PLAIN", "stored as is");
  t.files.files["data\\a.txt"] = "plain on disk";
  t.files.files["data\\b.lzw"] = PackLiterals("unpacked from disk");
  t.Add("x.exe", "x.exe", "PACKED", 'y');
  t.Add("y.bmp", "\\img\\y.bmp", "PLAIN", 'n');
  t.Add("a.txt", "a.txt", "", 'n');
  t.Add("b.lzw", "b.dat", "", 'y');

  EXPECT_EQ(t.CopyError(), "");
  // Checked first (the sources opened, the entries looked up), then written, then put in place
  // together.
  EXPECT_EQ(t.files.log,
            (std::vector<std::string>{
                "begin c:\\q\\", "open data\\a.txt", "open data\\b.lzw", "folders c:\\q\\",
                "folders c:\\q\\", "create c:\\q\\x.exe", "queue c:\\q\\x.exe",
                "folders c:\\q\\\\img\\", "create c:\\q\\\\img\\y.bmp",
                "queue c:\\q\\\\img\\y.bmp", "open data\\a.txt", "folders c:\\q\\",
                "create c:\\q\\a.txt", "queue c:\\q\\a.txt", "open data\\b.lzw", "folders c:\\q\\",
                "create c:\\q\\b.dat", "queue c:\\q\\b.dat", "place all", "commit c:\\q\\x.exe",
                "commit c:\\q\\\\img\\y.bmp", "commit c:\\q\\a.txt", "commit c:\\q\\b.dat"}));
  EXPECT_EQ(t.files.checked_folders,
            (std::vector<std::string>{"c:\\q\\", "c:\\q\\\\img\\"}));
  EXPECT_EQ(t.package.lookups, (std::vector<std::string>{"PACKED", "PLAIN", "PACKED", "PLAIN"}));
  EXPECT_EQ(t.files.files.at("c:\\q\\x.exe"), "unpacked from the package");
  EXPECT_EQ(t.files.files.at("c:\\q\\\\img\\y.bmp"), "stored as is");
  EXPECT_EQ(t.files.files.at("c:\\q\\a.txt"), "plain on disk");
  EXPECT_EQ(t.files.files.at("c:\\q\\b.dat"), "unpacked from disk");
  EXPECT_EQ(t.window.ops,
            (std::vector<std::string>{
                "ShowGauge(1)", "GaugeProgress(0)", "GaugeMax(4)", "RepaintNow", "GaugeProgress(1)",
                "RepaintNow", "GaugeProgress(2)", "RepaintNow", "GaugeProgress(3)", "RepaintNow",
                "GaugeProgress(4)", "RepaintNow", "ShowGauge(0)"}));
  EXPECT_EQ(t.tone.beeps, 0);
}

// A file line of blanks gives a record with an empty SrcName: it installs nothing and says nothing,
// whatever its other fields hold, and the records around it are installed; the gauge counts it.
TEST(CopyFiles, RecordsWithoutASourceNameArePassedOver) {
  Installer t;
  t.state().SrcDir = "data";
  t.state().DstDir = "c:\\q";
  t.files.files["data\\a.txt"] = "a";
  t.package.Add("X", "x");
  t.Add("", "", "", 'n');         // a line of blanks
  t.Add("a.txt", "a.txt", "", 'n');
  t.Add("", "\\sub\\", "X", 'y');  // blanks before the other fields
  t.Add("", "", "", 'y');

  EXPECT_EQ(t.CopyError(), "");
  EXPECT_EQ(t.files.log,
            (std::vector<std::string>{"begin c:\\q\\", "open data\\a.txt", "folders c:\\q\\",
                                      "open data\\a.txt", "folders c:\\q\\", "create c:\\q\\a.txt",
                                      "queue c:\\q\\a.txt", "place all", "commit c:\\q\\a.txt"}));
  EXPECT_TRUE(t.package.lookups.empty());
  EXPECT_EQ(t.window.gauge_progress, 4);
  EXPECT_EQ(t.window.gauge_max, 4);
}

// However many invalid codes a stream holds, it sounds the tone once.
TEST(CopyFiles, TheInvalidCodeToneSoundsOncePerStream) {
  CodeWriter w;
  w.Put(kClear, 9);
  w.Put('a', 9);
  for (int i = 0; i < 100; ++i) w.Put(511, 9);  // never defined: the table stays below 511
  w.Put(kEnd, 9);
  Installer t;
  t.state().DstDir = kDst;
  t.package.Add("ONE", w.Finish());
  t.Add("one", "one", "ONE", 'y');
  EXPECT_EQ(t.CopyError(), "Файл one повреждён");
  EXPECT_EQ(t.tone.beeps, 1);
}

TEST(CopyFiles, EmptyFileListStillMakesTheDestinationAndShowsTheGauge) {
  Installer t;
  t.state().DstDir = "c:\\q";
  EXPECT_EQ(t.CopyError(), "");
  EXPECT_EQ(t.files.folders_made, (std::vector<std::string>{"c:\\q\\"}));
  EXPECT_EQ(t.window.ops, (std::vector<std::string>{"ShowGauge(1)", "GaugeProgress(0)",
                                                    "GaugeMax(0)", "RepaintNow", "ShowGauge(0)"}));
}

TEST(CopyFiles, FolderBackslashRules) {
  struct Case {
    const char* src_in;
    const char* dst_in;
    const char* src_out;
    const char* dst_out;
    const char* read;  // the path opened for SrcName "f.txt"
  };
  const Case cases[] = {
      {"data\\bin", "c:\\q", "data\\bin\\", "c:\\q\\", "data\\bin\\f.txt"},
      {"data\\bin\\", "c:\\q\\", "data\\bin\\", "c:\\q\\", "data\\bin\\f.txt"},
      {"", "q", "", "q\\", "f.txt"},  // empty SrcDir: the current folder, not the root
      {"c:", "d:", "c:\\", "d:\\", "c:\\f.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.src_in);
    Installer t;
    t.state().SrcDir = c.src_in;
    t.state().DstDir = c.dst_in;
    t.files.files[c.read] = "x";
    t.Add("f.txt", "f.txt", "", 'n');
    EXPECT_EQ(t.CopyError(), "");
    EXPECT_EQ(t.state().SrcDir, c.src_out);
    EXPECT_EQ(t.state().DstDir, c.dst_out);
    EXPECT_EQ(t.files.files.at(std::string(c.dst_out) + "f.txt"), "x");
  }
}

// Without !src, a SrcName that begins with a separator (either one: both separate on every host)
// is read from below the current folder, never from the root.
TEST(CopyFiles, EmptySrcDirWithALeadingSeparatorReadsFromTheCurrentFolder) {
  const struct {
    const char* src_name;
    const char* read;
  } cases[] = {
      {"\\dat\\f.txt", "dat\\f.txt"},
      {"/dat/f.txt", "dat/f.txt"},
      {"\\/dat\\f.txt", "dat\\f.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src_name);
    Installer t;
    t.state().DstDir = "q";
    t.files.files[c.read] = "x";
    t.Add(c.src_name, "f.txt", "", 'n');
    EXPECT_EQ(t.CopyError(), "");
    EXPECT_EQ(t.files.log.at(1), std::string("open ") + c.read);
  }
}

TEST(CopyFiles, DoubledSeparatorsArePassedToTheFileSystemAsJoined) {
  Installer t;
  t.state().SrcDir = "data\\bin\\";
  t.state().DstDir = "c:\\program files\\quorvane\\";
  t.files.files["data\\bin\\\\dat\\filename.ext"] = PackLiterals("payload");
  t.Add("\\dat\\filename.ext", "\\exe\\dat\\filename.ext", "", 'y');
  EXPECT_EQ(t.CopyError(), "");
  EXPECT_EQ(t.files.folders_made,
            (std::vector<std::string>{"c:\\program files\\quorvane\\",
                                      "c:\\program files\\quorvane\\\\exe\\dat\\"}));
  EXPECT_EQ(t.files.files.at("c:\\program files\\quorvane\\\\exe\\dat\\filename.ext"), "payload");
}

TEST(CopyFiles, PlainFilesAreReadInChunksOfAMillionBytes) {
  struct Case {
    std::size_t size;
    std::vector<std::size_t> reads;
  };
  const Case cases[] = {
      {2500000, {1000000, 1000000, 500000}},
      {1000000, {1000000, 0}},
      {2000000, {1000000, 1000000, 0}},
      {0, {0}},
      {1, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Installer t;
    t.state().SrcDir = "s";
    t.state().DstDir = kDst;
    std::string data(c.size, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 999);
    t.files.files["s\\f"] = data;
    t.Add("f", "f", "", 'n');
    EXPECT_EQ(t.CopyError(), "");
    EXPECT_EQ(t.files.reads["s\\f"], c.reads);
    EXPECT_TRUE(t.files.files.at(kDst + "f") == data);
    for (std::size_t w : t.files.writes[kDst + "f"]) EXPECT_LE(w, 1000000u);
  }
}

TEST(CopyFiles, ShortReadsBeforeTheEndDoNotTruncateAPlainFile) {
  Installer t;
  t.state().SrcDir = "s";
  t.state().DstDir = kDst;
  t.files.max_read = 300000;  // a source that never fills the buffer in one read
  const std::string data(1234567, 'z');
  t.files.files["s\\f"] = data;
  t.Add("f", "f", "", 'n');
  EXPECT_EQ(t.CopyError(), "");
  EXPECT_EQ(t.files.files.at(kDst + "f").size(), data.size());
}

TEST(CopyFiles, UnpackedDataIsStreamedInBoundedChunks) {
  Installer t;
  t.state().DstDir = kDst;
  std::string data(700000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i % 251);
  t.package.Add("BIG", PackLiterals(data));
  t.Add("big", "big", "BIG", 'y');
  EXPECT_EQ(t.CopyError(), "");
  EXPECT_TRUE(t.files.files.at(kDst + "big") == data);
  const std::vector<std::size_t>& writes = t.files.writes[kDst + "big"];
  EXPECT_GT(writes.size(), 1u);
  for (std::size_t w : writes) EXPECT_LE(w, formats::lzw::kChunkSize);
}

// The copy hands the host the source's own bits, whichever way the file was copied; the host
// turns them into the installed file's (one rule for both, see the host's tests).
TEST(CopyFiles, PermissionBitsFollowTheSource) {
  Installer t;
  t.state().SrcDir = "s";
  t.state().DstDir = kDst;
  t.package.Add("TOOL", "#!/bin/sh\n");
  t.package.entries["TOOL"].mode = 0755;
  t.package.Add("DOC", PackLiterals("doc"));
  t.files.files["s\\run"] = "x";
  t.files.source_modes["s\\run"] = 0700;
  t.files.files["s\\exe.lzw"] = PackLiterals("exe");
  t.files.source_modes["s\\exe.lzw"] = 0750;
  t.files.files["s\\dat.lzw"] = PackLiterals("dat");
  t.files.source_modes["s\\dat.lzw"] = 0600;
  t.Add("tool", "tool", "TOOL", 'n');
  t.Add("doc", "doc", "DOC", 'y');
  t.Add("run", "run", "", 'n');
  t.Add("exe.lzw", "exe", "", 'y');
  t.Add("dat.lzw", "dat", "", 'y');
  EXPECT_EQ(t.CopyError(), "");
  const std::map<std::string, std::uint32_t> expected = {
      {kDst + "tool", 0755}, {kDst + "doc", 0},    {kDst + "run", 0700},
      {kDst + "exe", 0750},  {kDst + "dat", 0600},
  };
  EXPECT_EQ(t.files.committed_modes, expected);
}

// What a record's failure must leave: the exact message, the old destination untouched, nothing of
// the block in place (not even the record before it), later records not written. A failure the
// checks find comes before anything is written and before the gauge shows; one met while writing
// leaves the gauge at the records done.
TEST(CopyFiles, EachFailureStopsTheCopyWithItsMessage) {
  struct Case {
    const char* what;
    std::function<void(Installer&)> arrange;
    char lzw;
    const char* res;
    std::string message;  // UTF-8
    int beeps = 0;
    int written = -1;  // the records done when it failed; -1: found by the checks, before any
  };
  const std::string dst = kDst + "\\sub\\f.bin";  // DstName begins with a backslash
  const Case cases[] = {
      {"missing entry", [](Installer&) {}, 'n', "GONE", "Не найден файл пакета: GONE"},
      {"missing plain source", [](Installer& t) { t.files.files.erase("s\\f.bin"); }, 'n', "",
       "Не удалось прочитать файл s\\f.bin: No such file or directory"},
      {"missing packed source", [](Installer& t) { t.files.files.erase("s\\f.bin"); }, 'y', "",
       "Не удалось прочитать файл s\\f.bin: No such file or directory"},
      {"plain read error after the first chunk",
       [](Installer& t) {
         t.files.files["s\\f.bin"] = std::string(2500000, 'p');
         t.files.fail_read_after["s\\f.bin"] = 1;
       },
       'n', "", "Не удалось прочитать файл s\\f.bin: Input/output error", 0, 1},
      {"packed read error", [](Installer& t) { t.files.fail_read_after["s\\f.bin"] = 0; }, 'y', "",
       "Не удалось прочитать файл s\\f.bin: Input/output error"},
      {"packed file larger than memory allows",
       [](Installer& t) { t.files.sizes["s\\f.bin"] = INT64_MAX; }, 'y', "",
       "Не удалось прочитать файл s\\f.bin: недостаточно памяти"},
      {"zero byte in the source name",
       [](Installer& t) { t.state().FileList[1].SrcName = std::string("f.b\0in", 6); }, 'n', "",
       "Имя файла в сценарии содержит нулевой байт: s\\f.b<NUL>in"},
      {"zero byte in the destination name",
       [](Installer& t) { t.state().FileList[1].DstName = std::string("\\sub\\f\0.bin", 11); },
       'n', "", "Имя файла в сценарии содержит нулевой байт: c:\\q\\\\sub\\f<NUL>.bin"},
      {"zero byte in the entry name",
       [](Installer& t) { t.state().FileList[1].ResName = std::string("R\0ES", 4); }, 'n', "RES",
       "Имя файла в сценарии содержит нулевой байт: R<NUL>ES"},
      {"truncated stream in the package",
       [](Installer& t) {
         std::string s = PackLiterals(std::string(5000, 'a'));
         t.package.Add("RES", s.substr(0, s.size() / 2));
       },
       'y', "RES", "Файл sub\\f.bin повреждён"},
      {"truncated stream on disk",
       [](Installer& t) {
         std::string s = PackLiterals(std::string(5000, 'a'));
         t.files.files["s\\f.bin"] = s.substr(0, s.size() / 2);
       },
       'y', "", "Файл sub\\f.bin повреждён"},
      {"invalid codes",
       [](Installer& t) {
         t.package.Add("RES", Codes9({kClear, 'a', 300, 'b', 400, kEnd}));
       },
       'y', "RES", "Файл sub\\f.bin повреждён", 1},  // two invalid codes, one tone
      {"empty packed entry", [](Installer& t) { t.package.Add("RES", ""); }, 'y', "RES",
       "Файл sub\\f.bin повреждён"},
      {"folder cannot be made", [](Installer& t) { t.files.fail_folders.insert(kDst + "\\sub\\"); },
       'n', "", "Не удалось записать файл c:\\q\\\\sub\\f.bin: denied", 0, 1},
      {"file cannot be created", [dst](Installer& t) { t.files.fail_create.insert(dst); }, 'n', "",
       "Не удалось записать файл c:\\q\\\\sub\\f.bin: Permission denied", 0, 1},
      {"disk full, plain", [dst](Installer& t) { t.files.space[dst] = 10; }, 'n', "",
       "Не удалось записать файл c:\\q\\\\sub\\f.bin: No space left on device", 0, 1},
      {"disk full, package entry",
       [dst](Installer& t) {
         t.package.Add("RES", std::string(100, 'r'));
         t.files.space[dst] = 10;
       },
       'n', "RES", "Не удалось записать файл c:\\q\\\\sub\\f.bin: No space left on device", 0, 1},
      {"disk full, unpacking",
       [dst](Installer& t) {
         t.package.Add("RES", PackLiterals(std::string(200000, 'u')));
         t.files.space[dst] = 70000;
       },
       'y', "RES", "Не удалось записать файл c:\\q\\\\sub\\f.bin: No space left on device", 0, 1},
      {"folder cannot be made, checked",
       [](Installer& t) { t.files.fail_make.insert(kDst + "\\sub\\"); }, 'n', "",
       "Не удалось создать папку c:\\q\\\\sub\\: denied"},
      {"file to replace in use", [dst](Installer& t) { t.files.fail_replace.insert(dst); }, 'n',
       "", "Не удалось записать файл c:\\q\\\\sub\\f.bin: in use"},
      {"a later file to replace in use",
       [](Installer& t) { t.files.fail_replace.insert(kDst + "later"); }, 'n', "",
       "Не удалось записать файл c:\\q\\later: in use"},
      {"no room", [](Installer& t) { t.files.free_bytes = 100; }, 'n', "",
       "Недостаточно места на диске C:; освободите ещё 2 МБ или выберите другую папку"},
      {"a file cannot be put in place", [dst](Installer& t) { t.files.fail_placing.insert(dst); },
       'n', "", "Не удалось записать файл c:\\q\\\\sub\\f.bin: busy", 0, 3},
      {"commit fails", [dst](Installer& t) { t.files.fail_commit.insert(dst); }, 'n', "",
       "Не удалось записать файл c:\\q\\\\sub\\f.bin: busy", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installer t;
    t.state().SrcDir = "s";
    t.state().DstDir = kDst;
    t.files.files["s\\ok"] = "ok";
    t.files.files["s\\f.bin"] = c.lzw == 'y' ? PackLiterals("new contents") : "new contents";
    t.files.files["s\\later"] = "later";
    t.files.files[dst] = "old contents";
    t.Add("ok", "ok", "", 'n');
    t.Add("f.bin", "\\sub\\f.bin", c.res, c.lzw);
    t.Add("later", "later", "", 'n');
    c.arrange(t);

    EXPECT_EQ(t.CopyError(), c.message);
    EXPECT_EQ(t.files.files.at(dst), "old contents");
    EXPECT_TRUE(t.Commits().empty());
    EXPECT_EQ(t.files.files.count(kDst + "ok"), 0u);
    const auto creates = std::count_if(t.files.log.begin(), t.files.log.end(), [](const auto& e) {
      return e.rfind("create ", 0) == 0;
    });
    if (c.written < 0) {
      EXPECT_EQ(creates, 0);
    }
    EXPECT_EQ(std::count(t.files.log.begin(), t.files.log.end(), "create " + kDst + "later"),
              c.written == 3 ? 1 : 0);
    EXPECT_EQ(t.window.gauge_visible, c.written >= 0);
    if (c.written >= 0) {
      EXPECT_EQ(t.window.gauge_progress, c.written);
    }
    EXPECT_EQ(t.tone.beeps, c.beeps);
    EXPECT_TRUE(t.files.queue.empty());
    EXPECT_FALSE(t.files.in_block);
  }
}

// The room asked for is what the block will write: unpacked sizes for packed files (the package's
// and those on disk), each file rounded up to the volume's unit, and a margin of 1 MiB; a file
// written twice counts once per record, a record without names not at all.
TEST(CopyFiles, TheRoomAskedIsWhatTheBlockWrites) {
  // 4096 (1000 plain bytes) + 8192 (5000 unpacked) + 4096 (10 stored) + 12288 (9000 unpacked from
  // disk) + 4096 (the plain file again, under another name) + 1 MiB.
  constexpr std::uint64_t kNeed = 4096 + 8192 + 4096 + 12288 + 4096 + (1u << 20);
  const struct {
    std::uint64_t free_bytes;
    std::string message;
  } cases[] = {
      {kNeed, ""},
      {kNeed - 1, "Недостаточно места на диске C:; освободите ещё 1 МБ или выберите другую папку"},
      {kNeed - (1u << 20) - 1,
       "Недостаточно места на диске C:; освободите ещё 2 МБ или выберите другую папку"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.free_bytes);
    Installer t;
    t.files.free_bytes = c.free_bytes;
    t.state().SrcDir = "s";
    t.state().DstDir = kDst;
    t.files.files["s\\plain"] = std::string(1000, 'p');
    t.files.files["s\\packed"] = PackLiterals(std::string(9000, 'd'));
    t.package.Add("PACKED", PackLiterals(std::string(5000, 'e')));
    t.package.Add("STORED", std::string(10, 's'));
    t.Add("plain", "plain", "", 'n');
    t.Add("x", "x", "PACKED", 'y');
    t.Add("", "", "", 'n');
    t.Add("y", "y", "STORED", 'n');
    t.Add("packed", "z", "", 'y');
    t.Add("plain", "\\again\\plain", "", 'n');
    EXPECT_EQ(t.CopyError(), c.message);
    EXPECT_EQ(t.Commits().size(), c.message.empty() ? 5u : 0u);
  }
}

// A record whose file on disk is one that an earlier record of the block wrote reads what that
// record wrote, though it is not in place yet: the checks take it as written, and the host reads
// it where it waits.
TEST(CopyFiles, AFileWrittenEarlierIsReadAsWrittenThoughQueued) {
  {
    Installer t;
    t.state().SrcDir = kDst;
    t.state().DstDir = kDst;
    t.files.files[kDst + "a"] = "old";
    t.package.Add("A", "new");
    t.Add("a", "a", "A", 'n');
    t.Add("a", "\\copy\\a", "", 'n');
    EXPECT_EQ(t.CopyError(), "");
    EXPECT_EQ(t.files.files.at(kDst + "\\copy\\a"), "new");
    EXPECT_EQ(t.Commits(), (std::vector<std::string>{kDst + "a", kDst + "\\copy\\a"}));
  }
}

TEST(CopyFiles, AnEmptyDestinationIsRefusedBeforeAnythingIsMade) {
  Installer t;
  t.state().SrcDir = "s";
  t.files.files["s\\f"] = "x";
  t.Add("f", "f", "", 'n');
  EXPECT_EQ(t.CopyError(), "Не указана папка для установки");
  EXPECT_TRUE(t.files.log.empty());
  EXPECT_TRUE(t.window.ops.empty());
  EXPECT_EQ(t.state().SrcDir, "s");
  EXPECT_EQ(t.state().DstDir, "");
}

// A zero byte read from a file line is refused with the line it stands on, counted from 1
// (comments and blank lines count), so the packager can find it.
TEST(CopyFiles, AZeroByteInAFileLineNamesItsScriptLine) {
  Installer t;
  using namespace std::string_literals;
  t.state().RuleText =
      "<cf>\r\n!dst\r\nc:\\q\r\n!files\r\n# tools\r\n\r\nok.txt\r\nbad.txt | | R:B\0AD\r\n<end>\r\n"s;
  t.state().RuleLine = 1;
  ASSERT_EQ(ReadStep(t.state(), LineIndex(t.state().RuleText)), Step::kCopyBlock);
  t.files.files["ok.txt"] = "ok";
  EXPECT_EQ(t.CopyError(),
            "Имя файла в сценарии содержит нулевой байт: B<NUL>AD (строка сценария 8)");
  EXPECT_TRUE(t.Commits().empty());
}

// The destination folder itself failing (its journal, its room, the folder made) is named as a
// folder, with what the user can do unless the host's reason says it already; on either host's
// form of the path. Nothing is shown or written.
TEST(CopyFiles, ADestinationFolderThatCannotBeWrittenIsNamedAsAFolderWithAHint) {
  const std::string hint = "запустите установку с правами администратора или выберите другую папку";
  const std::string host_hint = "нет прав на запись: " + hint;
  const struct {
    const char* what;
    std::function<void(ScriptedFiles&)> fail;
    std::string windows, posix;
  } cases[] = {
      {"the folder cannot be made", [](ScriptedFiles& f) { f.fail_folders.insert("c:\\q\\"); },
       "Не удалось записать в папку c:\\q\\: denied; " + hint,
       "Не удалось записать в папку c:/q/: denied; " + hint},
      {"an earlier run's journal cannot be read", [](ScriptedFiles& f) { f.fail_begin = true; },
       "Не удалось записать в папку c:\\q\\: journal unreadable; " + hint,
       "Не удалось записать в папку c:/q/: journal unreadable; " + hint},
      {"its room cannot be asked", [](ScriptedFiles& f) { f.fail_space = "unknown"; },
       "Не удалось записать в папку c:\\q\\: unknown; " + hint,
       "Не удалось записать в папку c:/q/: unknown; " + hint},
      {"the host's reason carries its hint",
       [&](ScriptedFiles& f) { f.fail_space = "Permission denied; " + host_hint; },
       "Не удалось записать в папку c:\\q\\: Permission denied; " + host_hint,
       "Не удалось записать в папку c:/q/: Permission denied; " + host_hint},
      {"no reason at all", [](ScriptedFiles& f) { f.fail_space = ""; },
       "Не удалось записать в папку c:\\q\\: " + hint, "Не удалось записать в папку c:/q/: " + hint},
  };
  for (const auto& c : cases) {
    for (const bool slash_host : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (slash_host ? ", POSIX form" : ", Windows form"));
      Installer t;
      t.files.slash_host = slash_host;
      t.state().DstDir = "c:\\q";
      t.files.files["f"] = "f";
      c.fail(t.files);
      t.Add("f", "f", "", 'n');
      EXPECT_EQ(t.CopyError(), slash_host ? c.posix : c.windows);
      EXPECT_TRUE(t.window.ops.empty());
      EXPECT_TRUE(t.Commits().empty());
    }
  }
}

TEST(CopyFiles, ASecondCopyBlockReinstallsTheFirstBlocksFiles) {
  Installer t;
  t.state().SrcDir = "s";
  t.state().DstDir = "c:\\one";
  t.files.files["s\\a"] = "a";
  t.files.files["s\\b"] = "b";
  t.Add("a", "a", "", 'n');
  EXPECT_EQ(t.CopyError(), "");
  t.Add("b", "b", "", 'n');
  t.state().DstDir = "c:\\two\\";
  t.window.ops.clear();
  EXPECT_EQ(t.CopyError(), "");
  EXPECT_EQ(t.Commits(), (std::vector<std::string>{"c:\\one\\a", "c:\\two\\a", "c:\\two\\b"}));
  EXPECT_EQ(t.window.ops.at(2), "GaugeMax(2)");
}

TEST(CopyFiles, NextRetriesTheWholeBlockAfterAFailure) {
  Installer t;
  t.state().RuleBlock = "<cf>";
  t.state().SrcDir = "s";
  t.window.edit_dst = "c:\\q";
  t.files.files["s\\a"] = "a";
  t.Add("a", "a", "", 'n');
  t.Add("b", "b", "", 'n');
  EXPECT_THROW(t.form.NextClick(), InstallError);
  EXPECT_EQ(t.state().RuleBlock, "<cf>");
  EXPECT_FALSE(t.window.gauge_visible);  // the missing file was found before anything was written
  EXPECT_TRUE(t.Commits().empty());
  EXPECT_EQ(t.window.mess, texts::kCopying);

  t.files.files["s\\b"] = "b";
  t.form.NextClick();
  EXPECT_EQ(t.Commits(), (std::vector<std::string>{"c:\\q\\a", "c:\\q\\b"}));
  EXPECT_FALSE(t.window.gauge_visible);
}

// Messages name paths in the host's form (the file system's HostPath), while the paths handed to
// the file system stay the script's, backslashes and all.
TEST(CopyFiles, MessagesNamePathsInTheHostsForm) {
  const struct {
    const char* what;
    std::function<void(Installer&)> arrange;
    char lzw;
    const char* message;
  } cases[] = {
      {"read", [](Installer& t) { t.files.fail_open.insert("s\\d\\f"); }, 'n',
       "Не удалось прочитать файл s/d/f: No such file or directory"},
      {"write", [](Installer& t) { t.files.fail_create.insert("c:\\q\\\\sub\\f"); }, 'n',
       "Не удалось записать файл c:/q//sub/f: Permission denied"},
      {"damaged", [](Installer& t) { t.files.files["s\\d\\f"] = "\x05xxxxx"; }, 'y',
       "Файл sub/f повреждён"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Installer t;
    t.files.slash_host = true;
    t.state().SrcDir = "s";
    t.state().DstDir = "c:\\q";
    t.files.files["s\\d\\f"] = "data";
    t.Add("d\\f", "\\sub\\f", "", c.lzw);
    c.arrange(t);
    EXPECT_EQ(t.CopyError(), c.message);
    EXPECT_EQ(t.files.log.at(1), "open s\\d\\f");
  }
}

}  // namespace
}  // namespace core
