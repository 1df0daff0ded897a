// Test doubles for the ports: a window that records every operation in order and keeps the
// controls' state, and fakes of the host services that record their calls.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/ports.h"

namespace testing_support {

class RecordingWindow : public core::Window {
 public:
  // Every operation, in order, as "Op" or "Op(argument)"; texts as UTF-8 for readable failures.
  std::vector<std::string> ops;

  // The controls' state as the operations left it (texts in CP1251).
  std::string mess, edit_dst, cancel_caption = "\xEE\xF2\xEC\xE5\xED\xE0";  // "отмена"
  bool gauge_visible = false, panel_dst = false, panel_sta = false;
  bool check_sc = false, check_sc_enabled = true, check_sta = false;
  bool next_enabled = true, next_visible = true, cancel_focused = false, closed = false;
  int gauge_max = 100, gauge_progress = 13;

  void SetDoubleBuffered() override { Record("SetDoubleBuffered"); }
  void Close() override { closed = true; Record("Close"); }
  void RepaintNow() override { Record("RepaintNow"); }
  void SetMessCaption(const std::string& text) override { mess = text; Record("Mess", text); }
  void ShowGauge(bool v) override { gauge_visible = v; Record("ShowGauge", v); }
  void SetGaugeMax(int max) override { gauge_max = max; Record("GaugeMax", std::to_string(max)); }
  void SetGaugeProgress(int p) override { gauge_progress = p; Record("GaugeProgress", std::to_string(p)); }
  void ShowPanelDST(bool v) override { panel_dst = v; Record("ShowPanelDST", v); }
  void SetEditDST(const std::string& text) override { edit_dst = text; Record("EditDST", text); }
  std::string GetEditDST() const override { return edit_dst; }
  void SetCheckSC(bool c) override { check_sc = c; Record("CheckSC", c); }
  void EnableCheckSC(bool e) override { check_sc_enabled = e; Record("EnableCheckSC", e); }
  bool IsCheckSC() const override { return check_sc; }
  void ShowPanelSTA(bool v) override { panel_sta = v; Record("ShowPanelSTA", v); }
  void SetCheckSTA(bool c) override { check_sta = c; Record("CheckSTA", c); }
  bool IsCheckSTA() const override { return check_sta; }
  void EnableNext(bool e) override { next_enabled = e; Record("EnableNext", e); }
  void ShowNext(bool v) override { next_visible = v; Record("ShowNext", v); }
  void RepaintNext() override { Record("RepaintNext"); }
  void SetCancelCaption(const std::string& t) override { cancel_caption = t; Record("CancelCaption", t); }
  void FocusCancel() override { cancel_focused = true; Record("FocusCancel"); }
  void SetNN() override { Record("SetNN"); }
  void FreeNN() override { Record("FreeNN"); }

 private:
  void Record(const char* op) { ops.emplace_back(op); }
  void Record(const char* op, bool v) { Record(op, std::string(v ? "1" : "0"), false); }
  void Record(const char* op, const std::string& arg, bool convert = true);
};

// A package held in memory: entries by name, all of type "RT_RCDATA" unless given otherwise.
class FakePackage : public core::Package {
 public:
  struct Entry {
    std::string type = "RT_RCDATA";
    std::vector<std::uint8_t> bytes;
    std::uint32_t mode = 0;
  };
  std::map<std::string, Entry> entries;
  bool damaged = false;
  std::string read_failure;  // the installer's own file could not be read: the reason
  mutable std::vector<std::string> lookups;

  void Add(const std::string& name, const std::string& bytes, const std::string& type = "RT_RCDATA") {
    entries[name] = Entry{type, std::vector<std::uint8_t>(bytes.begin(), bytes.end()), 0};
  }
  std::optional<core::PackageEntry> Find(std::string_view type, std::string_view name) const override;
  bool Damaged() const override { return damaged; }
  std::string ReadFailure() const override { return read_failure; }
};

class FakeDesktop : public core::Desktop {
 public:
  std::string folder = "C:\\Users\\u\\Desktop";
  bool write_ok = true;
  std::string lookup_error;  // not empty: the lookup raises this (CP1251) message
  std::vector<std::pair<std::string, std::string>> shortcuts;  // (link path, target)
  std::string GetShellFolder(const std::string& name) override;
  bool WriteShortcut(const std::string& link, const std::string& target, std::string* why) override;
};

class FakeProcesses : public core::Processes {
 public:
  std::vector<std::pair<std::string, std::string>> started;  // (program, folder)
  bool start_ok = true;  // false: nothing can be started, for the reason below
  int exit_code = 0;
  std::string why = "No such file or directory";
  bool StartAndWait(const char* program, const char* folder, int* code,
                    std::string* reason) override {
    started.emplace_back(program, folder);
    if (!start_ok) *reason = why;
    if (start_ok) *code = exit_code;
    return start_ok;
  }
};

// Notices as UTF-8 texts, in order.
class FakeNotices : public core::Notices {
 public:
  std::vector<std::string> warnings;
  void Warn(const std::string& cp1251_message) override;
};

class FakeTone : public core::Tone {
 public:
  int beeps = 0;
  void Beep(unsigned, unsigned) override { ++beeps; }
};

// A file system in memory: files by script path, exactly as written (no path mapping).
class FakeFileSystem : public core::FileSystem {
 public:
  std::map<std::string, std::string> files;
  std::vector<std::string> folders_made;
  bool FileExists(const std::string& path) override { return files.count(path) != 0; }
  std::unique_ptr<core::InputFile> OpenRead(const std::string& path, std::string* why) override;
  std::unique_ptr<core::OutputFile> CreateReplacing(const std::string& path, std::string* why) override;
  std::vector<std::string> folders_removed;
  bool MakeFolders(const std::string& path, std::string*, std::vector<std::string>*) override {
    folders_made.push_back(path);
    return true;
  }
  bool RemoveEmptyFolder(const std::string& path) override {
    folders_removed.push_back(path);
    return true;
  }
  // Room without end, nothing in the way: the checks pass. A block writes through at once.
  bool Space(const std::string&, core::VolumeSpace* space, std::string*) override {
    space->volume = "C:";
    space->id = "C:";
    space->free_bytes = UINT64_MAX / 2;
    return true;
  }
  bool CanReplace(const std::string&, std::string*) override { return true; }
  bool CanMakeFolders(const std::string&, std::string*) override { return true; }
  bool BeginBlock(const std::string&, std::string*) override { return true; }
  bool EndBlock(std::string*, std::string*) override { return true; }
  void AbortBlock() override {}
};

// Commits out outside any block: the file is in place when this returns true.
inline bool CommitNow(core::FileSystem& files, core::OutputFile& out, std::uint32_t mode,
                      std::string* why) {
  (void)files;
  return out.Commit(mode, why);
}

}  // namespace testing_support
