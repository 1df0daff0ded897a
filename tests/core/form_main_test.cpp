// The wizard controller on a recording window: start-up, the screens, and what Next does.
#include "core/form_main.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "core/cp1251.h"
#include "core/error.h"
#include "formats/lzw.h"
#include "support/recording_window.h"

namespace core {
namespace {

using testing_support::FakeDesktop;
using testing_support::FakeFileSystem;
using testing_support::FakeNotices;
using testing_support::FakePackage;
using testing_support::FakeProcesses;
using testing_support::FakeTone;
using testing_support::RecordingWindow;

// One controller with its fakes.
struct Wizard {
  RecordingWindow window;
  FakePackage package;
  FakeFileSystem files;
  FakeDesktop desktop;
  FakeProcesses processes;
  FakeTone tone;
  TFormMain form{Ports{window, package, files, desktop, processes, tone}};

  // Operations recorded since the last call.
  std::vector<std::string> TakeOps() {
    std::vector<std::string> ops;
    ops.swap(window.ops);
    return ops;
  }
};

const std::string kNoScriptUtf8 = "Mess(отсутствуют необходимые для установки файлы)";

TEST(FormCreate, NoScriptAnywhereShowsTheNoScriptScreen) {
  Wizard w;
  w.form.FormCreate();
  EXPECT_EQ(w.TakeOps(), (std::vector<std::string>{"SetDoubleBuffered", "SetNN", kNoScriptUtf8,
                                                   "EnableNext(0)"}));
  EXPECT_EQ(w.form.State().RuleLine, 1);
  EXPECT_EQ(w.window.cancel_caption, "\xEE\xF2\xEC\xE5\xED\xE0");  // still "отмена"
  w.form.NextClick();  // nothing but the repaint: no block on screen
  EXPECT_EQ(w.TakeOps(), (std::vector<std::string>{"RepaintNext"}));
  w.form.CancelClick();
  EXPECT_TRUE(w.window.closed);
}

// Where the script comes from at start-up: {the package's RULES entry, the script file, the
// package itself} -> {Mess, Next, the block on screen, RuleText, the error raised}. A package
// that is damaged or cannot be read is not looked into at all.
TEST(FormCreate, ScriptSourcesTable) {
  // The script file exists but cannot be opened when unopenable is set.
  struct Files : FakeFileSystem {
    bool unopenable = false;
    std::unique_ptr<InputFile> OpenRead(const std::string& path, std::string* why) override {
      if (!unopenable) return FakeFileSystem::OpenRead(path, why);
      *why = "Permission denied";
      return nullptr;
    }
  };
  enum class Next { kEnabled, kDisabled, kHidden };
  const std::string with_zero("<start>\r\n!info\r\na\0b\r\n<end>\r\n", 26);
  const std::string cf = "<cf>\r\n<end>\r\n", start = "<start>\r\n<end>\r\n";
  struct Case {
    const char* what;
    std::optional<std::string> entry;  // the RULES entry; empty: none
    const char* entry_type;
    std::optional<std::string> file;  // install.rules.cfg.ini; empty: none
    bool unopenable;
    bool damaged;
    const char* read_failure;  // the installer's own file could not be read: why
    // What start-up gives:
    std::string mess;  // UTF-8
    Next next;
    const char* block;
    std::string rule_text;
    const char* error;  // UTF-8; empty: none
  };
  const std::string no_script = "отсутствуют необходимые для установки файлы";
  const Case cases[] = {
      {"an empty RULES entry wins over a script file", "", "RT_RCDATA", start, false, false, "",
       no_script, Next::kDisabled, "", "", ""},
      {"the RULES entry byte for byte, zero bytes included; the file not looked at", with_zero,
       "RT_RCDATA", cf, false, false, "", std::string("a\0b", 3), Next::kEnabled, "<start>",
       with_zero, ""},
      {"RULES under another type is not found: the file is read", cf, "10", start, false, false, "",
       "", Next::kEnabled, "<start>", start, ""},
      {"an empty script file: the finished screen at once", std::nullopt, "", "", false, false, "",
       "Установка завершена", Next::kHidden, "", "", ""},
      {"a script file that cannot be read is an error, not the finished screen", std::nullopt, "",
       cf, true, false, "", no_script, Next::kDisabled, "", "",
       "Не удалось прочитать файл install.rules.cfg.ini: Permission denied"},
      {"an installer that cannot read its own file says so, not that it is damaged", std::nullopt,
       "", cf, false, false, "Permission denied",
       "Не удалось прочитать файл установки: Permission denied", Next::kDisabled, "", "", ""},
      {"a damaged package installs nothing", std::nullopt, "", cf, false, true, "",
       "Файл установки повреждён. Загрузите его заново.", Next::kDisabled, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingWindow window;
    FakePackage package;
    if (c.entry) package.Add("RULES", *c.entry, c.entry_type);
    package.damaged = c.damaged;
    package.read_failure = c.read_failure;
    Files files;
    if (c.file) files.files[InstallState::RulesFileName] = *c.file;
    files.unopenable = c.unopenable;
    FakeDesktop desktop;
    FakeProcesses processes;
    FakeTone tone;
    TFormMain form(Ports{window, package, files, desktop, processes, tone});
    std::string error;
    try {
      form.FormCreate();
    } catch (const InstallError& e) {
      error = ToUtf8(e.what());
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(ToUtf8(window.mess), c.mess);
    EXPECT_EQ(window.next_enabled, c.next != Next::kDisabled);
    EXPECT_EQ(window.next_visible, c.next != Next::kHidden);
    EXPECT_EQ(form.State().RuleBlock, c.block);
    EXPECT_EQ(form.State().RuleText, c.rule_text);
    EXPECT_EQ(package.lookups.empty(), c.damaged || *c.read_failure != '\0');
  }
}

// The finished screen that an empty script gives, operation by operation.
TEST(FormCreate, EmptyScriptFileGivesTheFinishedScreenAtOnce) {
  Wizard w;
  w.files.files[InstallState::RulesFileName] = "";
  w.form.FormCreate();
  EXPECT_EQ(w.TakeOps(),
            (std::vector<std::string>{"SetDoubleBuffered", "SetNN", "Mess(Установка завершена)",
                                      "ShowPanelDST(0)", "ShowPanelSTA(0)", "ShowNext(0)",
                                      "CancelCaption(закрыть)", "FocusCancel"}));
}

TEST(Screens, CopyScreenShortcutBox) {
  struct Case {
    const char* ico;  // the "!ico" part of the block, or empty
    bool checked, enabled;
  } const cases[] = {
      {"", false, false},                 // no "!ico" so far: unchecked and disabled
      {"!ico\r\ny|a.exe\r\n", true, true},
      {"!ico\r\nn|a.exe\r\n", false, true},
      {"!ico\r\ny|\r\n", false, false},   // an empty file offers no shortcut
  };
  for (const auto& c : cases) {
    Wizard w;
    w.package.Add("RULES", std::string("<cf>\r\n!info\r\nT\r\n!dst\r\nd:\\x\r\n") + c.ico + "<end>\r\n");
    w.form.FormCreate();
    w.TakeOps();
    EXPECT_EQ(w.window.check_sc, c.checked) << c.ico;
    EXPECT_EQ(w.window.check_sc_enabled, c.enabled) << c.ico;
    EXPECT_TRUE(w.window.panel_dst);
    EXPECT_FALSE(w.window.panel_sta);
    EXPECT_EQ(w.window.edit_dst, "d:\\x");
    EXPECT_EQ(w.window.mess, "T");
  }
}

// The run box: checked only by the flag "y" exactly. No "!start" (the flag still the zero
// character), "n", or "Y" leave it unchecked, and Next then starts nothing. The box starts
// checked here, as an earlier screen may have left it.
TEST(Screens, StartScreenRunBoxByFlag) {
  struct Case {
    const char* start;  // the "!start" part of the block, or empty
    bool checked;
  } const cases[] = {
      {"", false},
      {"!start\r\nn|p\r\n", false},
      {"!start\r\nY|p\r\n", false},
      {"!start\r\ny|p\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    Wizard w;
    w.window.check_sta = true;
    w.package.Add("RULES", std::string("<start>\r\n!info\r\nT\r\n") + c.start + "<end>\r\n");
    w.form.FormCreate();
    EXPECT_TRUE(w.window.panel_sta);
    EXPECT_EQ(w.window.check_sta, c.checked);
    w.form.NextClick();
    EXPECT_EQ(w.processes.started.size(), c.checked ? 1u : 0u);
    EXPECT_FALSE(w.window.next_visible);
  }
}

TEST(Screens, CopyAndStartScreenOperationsInOrder) {
  Wizard w;
  w.package.Add("RULES", "<cf>\r\n!info\r\nI\r\n!dst\r\nD\r\n!ico\r\ny|p\r\n<end>\r\n<start>\r\n!start\r\ny|D\\p\r\n<end>\r\n");
  w.form.FormCreate();
  EXPECT_EQ(w.TakeOps(),
            (std::vector<std::string>{"SetDoubleBuffered", "SetNN", "Mess(I)", "ShowPanelSTA(0)",
                                      "ShowPanelDST(1)", "EditDST(D)", "CheckSC(1)",
                                      "EnableCheckSC(1)"}));
  w.form.NextClick();
  const auto ops = w.TakeOps();
  ASSERT_GE(ops.size(), 3u);
  EXPECT_EQ(ops[0], "RepaintNext");
  EXPECT_EQ(ops[1], "Mess(Подождите, идёт копирование файлов.)");
  const std::vector<std::string> start_screen = {"Mess(I)", "ShowPanelSTA(1)", "ShowPanelDST(0)",
                                                 "ShowGauge(0)", "CheckSTA(1)"};
  EXPECT_EQ(std::vector<std::string>(ops.end() - 5, ops.end()), start_screen);
  // The shortcut: DstDir (now with its backslash) followed by IcoFile.
  ASSERT_EQ(w.desktop.shortcuts.size(), 1u);
  EXPECT_EQ(w.desktop.shortcuts[0].second, "D\\p");
  EXPECT_EQ(w.desktop.shortcuts[0].first, "C:\\Users\\u\\Desktop\\p.lnk");
  w.form.NextClick();
  ASSERT_EQ(w.processes.started.size(), 1u);
  EXPECT_EQ(w.processes.started[0], (std::pair<std::string, std::string>{"D\\p", "D\\"}));
  EXPECT_FALSE(w.window.next_visible);
  EXPECT_TRUE(w.window.cancel_focused);
}

TEST(NextClick, TakesTheEditBoxAsTypedAndHonoursTheBoxes) {
  Wizard w;
  w.package.Add("RULES", "<cf>\r\n!dst\r\nD\r\n!ico\r\ny|p\r\n<end>\r\n<start>\r\n!start\r\ny|prog\r\n<end>\r\n");
  w.form.FormCreate();
  w.window.edit_dst = " other ";
  w.window.check_sc = false;
  w.form.NextClick();
  EXPECT_EQ(w.form.State().DstDir, " other \\");
  EXPECT_TRUE(w.desktop.shortcuts.empty());
  w.window.check_sta = false;  // the user unticks "run"
  w.form.NextClick();
  EXPECT_TRUE(w.processes.started.empty());
  EXPECT_FALSE(w.window.next_visible);
}

// A destination box that the user emptied is refused, never taken as the script's "!dst":
// nothing is written, and the copy block stays on screen as it was, its info text included
// (no waiting text while nothing runs).
TEST(NextClick, AnEmptiedDestinationBoxIsRefused) {
  Wizard w;
  w.package.Add("RULES",
                "<cf>\r\n!info\r\nInfo\r\n!dst\r\nD\r\n!files\r\na|r:a\r\n!ico\r\ny|a\r\n<end>\r\n");
  w.package.Add("A", "1");
  w.form.FormCreate();
  w.window.edit_dst = "";
  const std::size_t ops_before = w.window.ops.size();
  std::string error;
  try {
    w.form.NextClick();
  } catch (const InstallError& e) {
    error = ToUtf8(e.what());
  }
  EXPECT_EQ(error, "Не указана папка для установки");
  EXPECT_TRUE(w.files.files.empty());
  EXPECT_TRUE(w.files.folders_made.empty());
  EXPECT_TRUE(w.desktop.shortcuts.empty());
  EXPECT_EQ(w.form.State().RuleBlock, "<cf>");
  EXPECT_EQ(w.window.mess, "Info");
  EXPECT_EQ(std::vector<std::string>(w.window.ops.begin() + ops_before, w.window.ops.end()),
            std::vector<std::string>{"RepaintNext"});
}

TEST(NextClick, UnrecognisedFirstBlockLineLeavesNextDoingNothing) {
  Wizard w;
  w.package.Add("RULES", "<copy>\r\n<start>\r\n<end>\r\n");
  w.form.FormCreate();
  EXPECT_EQ(w.TakeOps(), (std::vector<std::string>{"SetDoubleBuffered", "SetNN"}));
  for (int i = 0; i < 3; ++i) {
    w.form.NextClick();
    EXPECT_EQ(w.TakeOps(), (std::vector<std::string>{"RepaintNext"}));
  }
  EXPECT_EQ(w.form.State().RuleLine, 2);
}

TEST(NextClick, LaterUnrecognisedLineRepeatsThePreviousBlocksAction) {
  Wizard w;
  w.package.Add("RULES", "<start>\r\n!start\r\ny|prog\r\n<end>\r\noops\r\n<start>\r\n!start\r\ny|next\r\n<end>\r\n");
  w.form.FormCreate();
  w.form.NextClick();  // runs prog, then consumes "oops": the start screen stays
  EXPECT_EQ(w.form.State().RuleBlock, "<start>");
  w.form.NextClick();  // runs prog again, then reads the second block
  w.form.NextClick();  // runs next, then the end
  ASSERT_EQ(w.processes.started.size(), 3u);
  EXPECT_EQ(w.processes.started[0].first, "prog");
  EXPECT_EQ(w.processes.started[1].first, "prog");
  EXPECT_EQ(w.processes.started[2].first, "next");
  EXPECT_FALSE(w.window.next_visible);
}

// A file system whose host writes paths with "/": what messages must show.
class SlashedFileSystem : public FakeFileSystem {
 public:
  std::string HostPath(const std::string& path) const override {
    std::string out = path;
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
  }
};

// A shortcut file that cannot be written is a notice and the installation goes on to the next
// block; the desktop lookup's own failures stay errors that leave the block on screen. Without a
// place for notices, the notice is raised rather than lost. The notice names the shortcut in the
// host's form (HostPath), the desktop folder and the name joined to it alike.
TEST(NextClick, ShortcutFailures) {
  struct Case {
    const char* what;
    bool write_ok;
    const char* lookup_error;
    bool with_notices;
    std::vector<std::string> warnings;
    std::string error;  // UTF-8; empty: none
  };
  const std::string kWriteFailure = "Не удалось создать ярлык C:/Users/u/Desktop/p.lnk: denied";
  const Case cases[] = {
      {"file cannot be written", false, "", true, {kWriteFailure}, ""},
      {"file cannot be written, no notices", false, "", false, {}, kWriteFailure},
      {"lookup fails", true, "\"Desktop\" item not found in registry", true, {},
       "\"Desktop\" item not found in registry"},
      {"shortcut written", true, "", true, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingWindow window;
    FakePackage package;
    package.Add("RULES",
                "<cf>\r\n!dst\r\nD\r\n!ico\r\ny|p.exe\r\n<end>\r\n"
                "<start>\r\n!start\r\ny|prog\r\n<end>\r\n");
    SlashedFileSystem files;
    FakeDesktop desktop;
    desktop.write_ok = c.write_ok;
    desktop.lookup_error = c.lookup_error;
    FakeProcesses processes;
    FakeTone tone;
    FakeNotices notices;
    TFormMain form(Ports{window, package, files, desktop, processes, tone,
                         c.with_notices ? &notices : nullptr});
    form.FormCreate();
    std::string error;
    try {
      form.NextClick();
    } catch (const InstallError& e) {
      error = ToUtf8(e.what());
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(notices.warnings, c.warnings);
    EXPECT_EQ(desktop.shortcuts.size(), c.write_ok && c.error.empty() ? 1u : 0u);
    if (c.error.empty()) {
      EXPECT_EQ(form.State().RuleBlock, "<start>");  // went on to the next block
      EXPECT_TRUE(window.panel_sta);
    } else {
      EXPECT_EQ(form.State().RuleBlock, "<cf>");  // MakeRule did not run
      EXPECT_EQ(form.State().RuleLine, 7);
    }
    EXPECT_EQ(files.folders_made.front(), "D\\");  // the files were installed either way
  }
}

std::string Fixture(const char* name) {
  std::ifstream in(std::string(INSTALL_FIXTURES) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The package's own script from start-up through two presses of Next: twelve files installed
// from the package (eight unpacked, four as they are), the shortcut, and the finished screen.
TEST(WorkedExample, FormCreateAndTwoPressesOfNext) {
  Wizard w;
  w.package.Add("RULES", Fixture("quorvane.rules.cfg.ini"));
  struct Payload {
    const char* entry;
    bool packed;
    const char* installed_as;
  } const payload[] = {
      {"ADM", true, "admin.exe"},           {"ZQV", true, "quorvane.exe"},
      {"ZQB", true, "quorvane.baza"},       {"ABO", true, "quorvane.howto.doc"},
      {"GDS", true, "gds32.dll"},           {"INT", true, "\\intl\\fbintl.dll"},
      {"JCW", false, "\\skinz\\coloredwaves.jpg"}, {"JGW", false, "\\skinz\\graywaves.jpg"},
      {"JCU", false, "\\skinz\\cubes.jpg"},     {"JDR", false, "\\skinz\\drops.jpg"},
      {"WBO", true, "\\souns\\bom.wav"},        {"WPO", true, "\\souns\\pora.wav"},
  };
  std::map<std::string, std::string> contents;
  for (const auto& p : payload) {
    std::string data = std::string(p.entry) + " contents ";
    for (int i = 0; i < 300; ++i) data += static_cast<char>((i * 7 + p.entry[0]) % 256);
    contents[p.installed_as] = data;
    if (p.packed) {
      const auto packed = formats::lzw::PackLZW(
          std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
      w.package.Add(p.entry, std::string(packed.begin(), packed.end()));
    } else {
      w.package.Add(p.entry, data);
    }
  }

  w.form.FormCreate();
  EXPECT_EQ(w.window.edit_dst, "c:\\program files\\quorvane\\");
  EXPECT_TRUE(w.window.check_sc);
  EXPECT_TRUE(w.window.check_sc_enabled);
  EXPECT_TRUE(w.window.panel_dst);
  w.TakeOps();

  w.form.NextClick();
  const auto ops = w.TakeOps();
  // Busy state: the waiting text, then the gauge from 0 of 12 up to 12, repainted each time.
  ASSERT_GE(ops.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(ops.begin(), ops.begin() + 6),
            (std::vector<std::string>{"RepaintNext", "Mess(Подождите, идёт копирование файлов.)",
                                      "ShowGauge(1)", "GaugeProgress(0)", "GaugeMax(12)",
                                      "RepaintNow"}));
  EXPECT_NE(std::find(ops.begin(), ops.end(), "GaugeProgress(12)"), ops.end());
  EXPECT_FALSE(w.window.gauge_visible);
  for (const auto& [name, data] : contents) {
    const std::string path = "c:\\program files\\quorvane\\" + name;
    ASSERT_EQ(w.files.files.count(path), 1u) << path;
    EXPECT_EQ(w.files.files[path], data) << path;
  }
  ASSERT_EQ(w.desktop.shortcuts.size(), 1u);
  EXPECT_EQ(w.desktop.shortcuts[0],
            (std::pair<std::string, std::string>{"C:\\Users\\u\\Desktop\\quorvane.lnk",
                                                 "c:\\program files\\quorvane\\quorvane.exe"}));
  // The second call of the step reader finds only blank lines and the end.
  EXPECT_EQ(w.window.mess, texts::kFinished);
  EXPECT_FALSE(w.window.next_visible);
  EXPECT_EQ(w.window.cancel_caption, texts::kClose);
  EXPECT_TRUE(w.window.cancel_focused);
  EXPECT_EQ(w.tone.beeps, 0);
  w.form.CancelClick();
  EXPECT_TRUE(w.window.closed);
}

TEST(NextClick, SecondCopyBlockInstallsTheFirstBlocksFilesAgain) {
  Wizard w;
  w.package.Add("RULES", "<cf>\r\n!dst\r\none\r\n!files\r\na|r:a\r\n<end>\r\n<cf>\r\n!dst\r\ntwo\r\n!files\r\nb|r:b\r\n<end>\r\n");
  w.package.Add("A", "1");
  w.package.Add("B", "2");
  w.form.FormCreate();
  w.form.NextClick();
  EXPECT_EQ(w.window.edit_dst, "two");
  w.TakeOps();
  w.form.NextClick();
  EXPECT_NE(std::find(w.window.ops.begin(), w.window.ops.end(), "GaugeMax(2)"), w.window.ops.end());
  EXPECT_EQ(w.files.files["one\\a"], "1");
  EXPECT_EQ(w.files.files["two\\a"], "1");
  EXPECT_EQ(w.files.files["two\\b"], "2");
  EXPECT_FALSE(w.window.next_visible);
}

TEST(FormDestroy, GivesTheButtonsBack) {
  Wizard w;
  w.form.FormDestroy();
  EXPECT_EQ(w.TakeOps(), (std::vector<std::string>{"FreeNN"}));
}

TEST(StrToCharArray, ZeroTerminated) {
  TAChar a{'x'};
  StrToCharArray("", a);
  EXPECT_EQ(a, TAChar{'\0'});
  StrToCharArray("ab", a);
  EXPECT_EQ(a, (TAChar{'a', 'b', '\0'}));
}

TEST(StartAndWait, FolderPartOfThePathIsTheWorkingFolder) {
  struct Case {
    const char* path;
    const char* folder;
  } const cases[] = {
      {"c:\\program files\\quorvane\\quorvane.exe", "c:\\program files\\quorvane\\"},
      {"tool.exe", ""},
      {"c:tool.exe", "c:"},
  };
  for (const auto& c : cases) {
    Wizard w;
    w.form.StartAndWait(c.path);
    ASSERT_EQ(w.processes.started.size(), 1u);
    EXPECT_EQ(w.processes.started[0].second, c.folder) << c.path;
  }
}

}  // namespace
}  // namespace core
