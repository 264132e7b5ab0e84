// The main frame's own commands, sent as WM_COMMAND to the real frame and
// asked for their state through the frame's update handlers; the dither
// texts; the language switch of the menu bar.
#include "app/FrameCommands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/AppCommands.h"
#include "app/MainFrame.h"
#include "app/QtShellHook.h"
#include "app/SplashWnd.h"
#include "core/PathTable.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "core/ShellHooks.h"
#include "platform/base/Paths.h"
#include "platform/base/TextCatalogue.h"
#include "platform/ui/frame/CommandTarget.h"
#include "platform/ui/frame/FrameWindow.h"
#include "platform/ui/frame/MenuBar.h"
#include "platform/ui/frame/MenuResources.h"
#include "platform/ui/wnd/Menu.h"
#include "platform/ui/wnd/Window.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/kit/TestKit.h"

namespace {

namespace fs = std::filesystem;
using plat::UINT;

bool g_playing = false;
int g_stops = 0;

class FrameCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::resetWindowSystemForTesting();
    plat::setMessageClock(&clock);
    plat::registerFrameKitClasses();
    plat::clearMenuResources();
    ASSERT_GT(plat::loadMenuResources(plat::programFolder() / "menus"), 0);
    SetMainSettingsFilePath(dir.path() / "corvadyne.ini");
    saved = MainSettings;
    savedServices = mainFrameServices();
    g_playing = false;
    g_stops = 0;
    mainFrameServices().playbackRunning = [] { return g_playing; };
    mainFrameServices().stopPlayback = [](unsigned flags) {
      EXPECT_EQ(flags, 17u);
      g_playing = false;
      ++g_stops;
    };
    EnableSplash(0);
    frame = std::make_unique<CMainFrame>();
    plat::Rect r{0, 0, 1000, 640};
    ASSERT_TRUE(frame->loadFrame(kMainFrameResource,
                                 plat::WS_OVERLAPPEDWINDOW | plat::FWS_ADDTOTITLE, nullptr, &r));
    plat::ShowWindow(frame->hwnd(), plat::SW_SHOW);
    plat::pumpMessages();
    InstallFrameCommands();
  }
  void TearDown() override {
    if (plat::languageCatalogueLoaded()) plat::unloadLanguageCatalogue();
    frame.reset();
    SwitchLanguageDllHook = nullptr;
    CountVipPluginsHook = nullptr;
    mainFrameServices() = savedServices;
    MainSettings = saved;
    if (resourcesSet) ::unsetenv("CORVADYNE_RESOURCES");
    plat::resetWindowSystemForTesting();
    plat::setMessageClock(nullptr);
    plat::clearMenuResources();
    SetMainSettingsFilePath({});
  }
  void command(UINT id) {
    plat::SendMessage(frame->hwnd(), plat::WM_COMMAND, id, 0);
    plat::pumpMessages();
  }
  // The state the frame's update handler gives the item.
  // (Asked so that an item nobody answers stays enabled.)
  plat::CommandUi state(UINT id) {
    plat::CommandUi ui(id);
    EXPECT_TRUE(ui.doUpdate(frame.get(), false)) << id << " has no update handler";
    return ui;
  }
  std::string menuBarTitle(int index) {
    return plat::menuString(plat::GetMenu(frame->hwnd()), static_cast<UINT>(index),
                            plat::MF_BYPOSITION);
  }

  testkit::TempDir dir;
  testkit::ScriptedUiHook ui;
  plat::ManualClock clock;
  std::unique_ptr<CMainFrame> frame;
  ProgramSettings saved;
  MainFrameServices savedServices;
  bool resourcesSet = false;
};

uint32_t flagsWord() { return static_cast<uint32_t>(MainSettings.Flags); }
uint32_t flags2Word() { return static_cast<uint32_t>(MainSettings.Flags2); }

TEST(DitherTexts, DescriptionByTypePrecisionAndOutput) {
  const ProgramSettings saved = MainSettings;
  const struct {
    int kind, type;
    bool sixteenBitInternal;
    uint32_t flags2, flags6;
    const char* expected;
  } cases[] = {
      {0, 4, false, 0x200, 0, ""},
      {-2, 4, false, 0x200, 0, " (POW-R 1,16 Bit in/out)"},
      {-1, 4, false, 0x200, 0, " (POW-R 1)"},
      {-2, 2, false, 0, 0x80000000u, " (Linear,16 Bit out)"},
      {-2, 6, false, 0, 0, " (POW-R 3)"},
      {3, 1, false, 0, 0, " (Triang.)"},
      {-2, 4, true, 0x200, 0, " (16 Bit internal)"},
      {-2, 7, false, 0x200, 0, ""},
      {-2, 0, true, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    MainSettings.DitherFlags = c.type;
    MainSettings.Flags = static_cast<int32_t>(c.sixteenBitInternal ? 0x40u : 0u);
    MainSettings.Flags2 = static_cast<int32_t>(c.flags2);
    MainSettings.Flags6 = static_cast<int32_t>(c.flags6);
    EXPECT_STREQ(GetDitherDescription(c.kind), c.expected);
  }
  // The menu item keeps its shortcut at the end; the old description goes.
  MainSettings.DitherFlags = 4;
  MainSettings.Flags = 0;
  MainSettings.Flags2 = 0x200;
  EXPECT_EQ(DitherMenuText("&Dither (Linear)\tCtrl+D"), "&Dither (POW-R 1,16 Bit in/out)\tCtrl+D");
  EXPECT_EQ(DitherMenuText("&Dither"), "&Dither (POW-R 1,16 Bit in/out)");
  EXPECT_EQ(DitherMenuText("&Dither\tAlt+D"), "&Dither (POW-R 1,16 Bit in/out)\tAlt+D");
  MainSettings = saved;
}

TEST_F(FrameCommandsTest, OptionCommandsFlipAndTickTheirBits) {
  const struct {
    UINT id;
    bool second;  // Flags2
    uint32_t bit;
    bool tickedWhenSet;
  } toggles[] = {
      {kCmdFollowPlay, false, 0x1, true},
      {kCmdFollowPlayCentred, false, 0x2, false},
      {kCmdVipToolTips, true, 0x400, false},
  };
  for (const auto& t : toggles) {
    SCOPED_TRACE(t.id);
    int32_t& word = t.second ? MainSettings.Flags2 : MainSettings.Flags;
    word = static_cast<int32_t>(static_cast<uint32_t>(word) & ~t.bit);
    EXPECT_EQ(state(t.id).checked(), t.tickedWhenSet ? 0 : 1);
    command(t.id);
    EXPECT_NE(static_cast<uint32_t>(word) & t.bit, 0u);
    EXPECT_EQ(state(t.id).checked(), t.tickedWhenSet ? 1 : 0);
    command(t.id);
    EXPECT_EQ(static_cast<uint32_t>(word) & t.bit, 0u);
  }
}

TEST_F(FrameCommandsTest, OutputResolutionAndPrecisionStopPlaybackAndTick) {
  const struct {
    UINT id;
    uint32_t bits;  // Flags2 bits 8 and 9 afterwards
  } outputs[] = {{kCmdOutput32, 0x100}, {kCmdOutput16, 0x200}, {kCmdOutput24, 0}};
  for (const auto& o : outputs) {
    SCOPED_TRACE(o.id);
    g_playing = true;
    const int stops = g_stops;
    command(o.id);
    EXPECT_EQ(g_stops, stops + 1);
    EXPECT_EQ(flags2Word() & 0x300, o.bits);
    for (const auto& other : outputs)
      EXPECT_EQ(state(other.id).checked(), other.id == o.id ? 1 : 0) << other.id;
  }
  // Precision: without plug-ins nothing is asked.
  command(kCmdPrecision16);
  EXPECT_NE(flagsWord() & 0x40, 0u);
  EXPECT_EQ(state(kCmdPrecision16).checked(), 1);
  EXPECT_EQ(state(kCmdPrecisionFloat).checked(), 0);
  command(kCmdPrecisionFloat);
  EXPECT_EQ(flagsWord() & 0x40, 0u);
  EXPECT_EQ(state(kCmdPrecisionFloat).checked(), 1);
  EXPECT_TRUE(ui.records().empty());
  // With plug-ins the requester decides; keeping the format changes nothing.
  CountVipPluginsHook = [] { return 2; };
  ui.queueRequesterAnswer(1);
  command(kCmdPrecision16);
  EXPECT_EQ(flagsWord() & 0x40, 0u);
  ui.queueRequesterAnswer(0);
  command(kCmdPrecision16);
  EXPECT_NE(flagsWord() & 0x40, 0u);
  ASSERT_EQ(ui.records().size(), 2u);
  EXPECT_EQ(ui.records()[0].kind, testkit::ScriptedUiHook::Record::Kind::Requester);
}

TEST_F(FrameCommandsTest, CommandsWhoseOwnerIsMissingAreGreyedAndDoNothing) {
  for (UINT id : {33232u, 33521u, 39820u, 42260u, 42265u, 42407u, 42025u, 33743u}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(state(id).enabled());
  }
  EXPECT_TRUE(state(kCmdRestorePlacements).enabled());
  EXPECT_TRUE(state(kCmdFollowPlay).enabled());
}

TEST_F(FrameCommandsTest, LanguageCommandsSwitchTheMenuBarAndBack) {
  ASSERT_NE(SwitchLanguageDllHook, nullptr);
  EXPECT_EQ(menuBarTitle(0), "&Datei");
  // 32988 and 32987 of the application's commands call the hook with 1 and 0.
  SwitchLanguageDllHook(1);
  EXPECT_TRUE(plat::languageCatalogueLoaded());
  EXPECT_EQ(menuBarTitle(0), "&File");
  EXPECT_EQ(menuBarTitle(1), "&Window");
  SwitchLanguageDllHook(0);
  EXPECT_FALSE(plat::languageCatalogueLoaded());
  EXPECT_EQ(menuBarTitle(0), "&Datei");
  EXPECT_TRUE(ui.records().empty());

  // Without the English catalogue the message comes and German stays.
  const fs::path copy = dir / "program";
  fs::create_directories(copy);
  fs::copy(plat::programFolder() / "menus", copy / "menus", fs::copy_options::recursive);
  ::setenv("CORVADYNE_RESOURCES", copy.c_str(), 1);
  resourcesSet = true;
  EXPECT_EQ(SwitchLanguageDll(1), 0);
  ::unsetenv("CORVADYNE_RESOURCES");
  resourcesSet = false;
  EXPECT_FALSE(plat::languageCatalogueLoaded());
  EXPECT_EQ(menuBarTitle(0), "&Datei");
  ASSERT_EQ(ui.records().size(), 1u);
  EXPECT_EQ(ui.records()[0].text, kLanguageLoadError);
}

// The desktop's opener, recorded.
class OpenerShell : public QtShellHook {
 public:
  bool OpenDocument(const char* path) override {
    opened.push_back(path);
    return true;
  }
  std::vector<std::string> opened;
};

TEST_F(FrameCommandsTest, TheManualOpensWithTheDesktopOpenerAndVideosWaitForTheirFinder) {
  OpenerShell shell;
  setShellHook(&shell);
  command(kCmdOpenManual);
  setShellHook(nullptr);
  char manual[260] = "";
  ASSERT_GT(GetPathById(66, manual, sizeof manual, nullptr, nullptr), 0);
  EXPECT_EQ(shell.opened, std::vector<std::string>{manual});
  EXPECT_EQ(fs::path(manual).filename(), "manual.pdf");
  EXPECT_TRUE(state(kCmdOpenManual).enabled());
  for (UINT id : {33783u, 33784u, 39828u}) EXPECT_FALSE(state(id).enabled()) << id;
}

std::vector<std::string>& registered() {
  static std::vector<std::string> list;
  return list;
}

TEST_F(FrameCommandsTest, DroppedFilesOfOtherKindsAreIgnoredOrRefusedAndLibrariesAsked) {
  registered().clear();
  RegisterDroppedPluginDllHook = [](const char* path) {
    registered().push_back(path);
    return 1;
  };
  const fs::path notes = dir / "notes.TXT";
  testkit::writeFile(notes, "just text");
  const fs::path junk = dir / "data.bin";
  testkit::writeFile(junk, "\x13\x37garbage that names no kind");
  // An ELF header of a shared library (little-endian, ET_DYN).
  std::string elf(64, '\0');
  elf[0] = 0x7F, elf[1] = 'E', elf[2] = 'L', elf[3] = 'F', elf[4] = 2, elf[5] = 1, elf[16] = 3;
  const fs::path library = dir / "effect.so";
  testkit::writeFile(library, elf);
  const std::string junkBefore = testkit::readFile(junk);

  // Dropped on the frame as the desktop delivers it.
  plat::Rect wr;
  plat::GetWindowRect(frame->hwnd(), &wr);
  const plat::Point inside{wr.left + 300, wr.top + 300};
  plat::DragAcceptFiles(frame->hwnd(), true);
  ASSERT_TRUE(plat::deliverFileDrop(frame->hwnd(), inside, {notes.string(), junk.string()}));
  plat::pumpMessages();
  // The note is ignored; the unknown file is refused, not loaded.
  ASSERT_EQ(ui.records().size(), 1u);
  EXPECT_EQ(ui.records()[0].text, "Falsches Datei-Format!");
  EXPECT_TRUE(registered().empty());
  EXPECT_EQ(testkit::readFile(junk), junkBefore);

  // A library: registered only after a yes; a missing file is refused.
  ui.queueRequesterAnswer(1);
  EXPECT_EQ(OpenDroppedFile(library.c_str(), 1), nullptr);
  EXPECT_TRUE(registered().empty());
  ui.queueRequesterAnswer(0);
  OpenDroppedFile(library.c_str(), 1);
  EXPECT_EQ(registered(), std::vector<std::string>{library.string()});
  OpenDroppedFile((dir / "gone.so").c_str(), 1);
  const auto records = ui.records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[1].kind, testkit::ScriptedUiHook::Record::Kind::Requester);
  EXPECT_EQ(records[3].text, "Falsches Datei-Format!");
  RegisterDroppedPluginDllHook = nullptr;
}

}  // namespace
