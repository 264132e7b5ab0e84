// The project windows on the real main frame, driven by messages: the
// new-project command and its request, the frame placement, the mixer after
// a new VIP, opening a VIP written by the project writer with command 32899
// and closing it with the save question, the recent files with their side
// files, the system menu's skin sets and the close veto, the help pages
// opened through xdg-open, and the CD writing log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "AudioEffects/AudioEffectsHooks.h"
#include "NewStyleMixer/model/MixerLayoutName.h"
#include "app/AppCommands.h"
#include "app/CommandLine.h"
#include "app/Cor4Doc.h"
#include "app/Cor4View.h"
#include "app/FrameCommands.h"
#include "app/CorMDIChildWnd.h"
#include "app/FrameToolCommands.h"
#include "app/MainFrame.h"
#include "app/QtShellHook.h"
#include "app/MessageLoop.h"
#include "app/SplashWnd.h"
#include "core/Lists.h"
#include "core/NewProjectRequest.h"
#include "core/PathTable.h"
#include "core/ProgramState.h"
#include "core/Progress.h"
#include "core/ProjectLifecycle.h"
#include "core/SampleStore.h"
#include "core/SampleStoreHooks.h"
#include "core/ShellHooks.h"
#include "core/Settings.h"
#include "core/SettingsFiles.h"
#include "core/SettingsIni.h"
#include "core/SystemBase.h"
#include "core/WaveMode.h"
#include "core/WaveProjectInsert.h"
#include "engine/CacheContentLog.h"
#include "engine/OutputUnits.h"
#include "engine/PlayPositionFollow.h"
#include "formats/VipPlacement.h"
#include "platform/base/Paths.h"
#include "platform/ui/frame/MenuBar.h"
#include "platform/ui/frame/MenuResources.h"
#include "platform/ui/wnd/Menu.h"
#include "platform/ui/wnd/Window.h"
#include "project/ObjectSources.h"
#include "project/ProjectOpenSave.h"
#include "tests/core/ScriptedFileRequester.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/kit/TestKit.h"

namespace {

namespace fs = std::filesystem;
using plat::HWND;
using plat::UINT;

// The application's route with a look at the commands the frame receives.
class RecordingTarget : public plat::CommandTarget {
 public:
  explicit RecordingTarget(CCor4AppCommands* next) : next_(next) {}
  bool onCmdMsg(UINT id, int code, plat::CommandUi* ui) override {
    // The mixer commands are answered here (their window is another part's).
    if (id == kCmdMixer || id == kCmdRecorderMixer) {
      if (ui)
        ui->enable(true);
      else if (code == plat::CN_COMMAND)
        seen.push_back(id);
      return true;
    }
    return next_->onCmdMsg(id, code, ui);
  }
  std::vector<UINT> seen;

 private:
  CCor4AppCommands* next_;
};

class ProjectWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    InstallAudioEffectsHooks();
    // This thread is the program's main thread.
    setShellHook(&shell);
    plat::resetWindowSystemForTesting();
    plat::setMessageClock(&clock);
    plat::registerFrameKitClasses();
    plat::clearMenuResources();
    ASSERT_GT(plat::loadMenuResources(plat::programFolder() / "menus"), 0);
    SetMainSettingsFilePath(dir.path() / "corvadyne.ini");
    savedFlags = MainSettings.Flags;
    savedFlags2 = MainSettings.Flags2;
    savedFlags3 = MainSettings.Flags3;
    savedFlags4 = MainSettings.Flags4;
    MainSettings.Flags2 |= 0x8;
    MainSettings.Flags &= ~0x2000000;
    EnableSplash(0);
    for (int& v : PendingFrameRect) v = -1;
    PendingNewProjekt = nullptr;
    CreatedNewProjekt = nullptr;
    processingCancelState().goOn = 1;
    frame = std::make_unique<CMainFrame>();
    frame->windowMenuPosition = 1;
    plat::Rect r{0, 0, 1000, 680};
    ASSERT_TRUE(frame->loadFrame(kMainFrameResource,
                                 plat::WS_OVERLAPPEDWINDOW | plat::FWS_ADDTOTITLE, nullptr, &r));
    plat::ShowWindow(frame->hwnd(), plat::SW_SHOW);
    commands = std::make_unique<CCor4AppCommands>();
    commands->AttachMainFrame(frame.get());
    route = std::make_unique<RecordingTarget>(commands.get());
    plat::setAppCommandTarget(route.get());
    InstallProjectWindowHooks();
    plat::pumpMessages();
  }
  void TearDown() override {
    plat::setMenuTestHook(nullptr);
    StretchDialogVetoesClose = nullptr;
    SetRecentFileOpener(nullptr);
    SetSkinSetFolder({});
    SetMixerLayoutName("");
    SetMountTableFile({});
    PlayToggleState.store(0);
    ClearProgramOptionBits(kModeKeepRecentEntry);
    plat::setAppCommandTarget(nullptr);
    PendingNewProjekt = nullptr;
    CreatedNewProjekt = nullptr;
    // The windows go first, then their documents and projects.
    frame.reset();
    route.reset();
    commands.reset();
    sampleStoreHooks().hasProjectWindow = nullptr;
    sampleStoreHooks().isProjectWindowVisible = nullptr;
    sampleStoreHooks().closeProjectWindow = nullptr;
    projectOpenSaveHooks() = ProjectOpenSaveHooks{};
    followServices() = FollowServices{};
    vipPlacementHooks().showProjectWindow = nullptr;
    MainSettings.Flags = savedFlags;
    MainSettings.Flags2 = savedFlags2;
    MainSettings.Flags3 = savedFlags3;
    MainSettings.Flags4 = savedFlags4;
    for (int& v : PendingFrameRect) v = -1;
    plat::resetWindowSystemForTesting();
    plat::setMessageClock(nullptr);
    plat::clearMenuResources();
    SetMainSettingsFilePath({});
    FreeSystemBase();
    setShellHook(nullptr);
  }

  HWND client() const { return frame->mdiClient(); }
  // Command 57648 with a request for a VIP of `tracks` tracks.
  ProjektInfo* newVip(const char* name, int show = 1, int tracks = 2) {
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = tracks;
    r.np_Name = name;
    r.np_Folder = folder.c_str();
    r.np_Length = 44100 * 5;
    r.np_Show = show;
    PendingNewProjekt = &r;
    plat::SendMessage(frame->hwnd(), plat::WM_COMMAND, kCmdNewProjekt, 0);
    PendingNewProjekt = nullptr;
    ProjektInfo* p = CreatedNewProjekt;
    CreatedNewProjekt = nullptr;
    return p;
  }
  HWND windowOf(ProjektInfo* p) {
    CCor4Doc* doc = DocumentOfProject(p);
    return doc && doc->frame() ? doc->frame()->hwnd() : nullptr;
  }
  plat::Rect placeInClient(HWND w) {
    plat::Rect r;
    plat::GetWindowRect(w, &r);
    plat::Point tl{r.left, r.top};
    plat::ScreenToClient(client(), &tl);
    return {tl.x, tl.y, tl.x + r.width(), tl.y + r.height()};
  }

  testkit::TempDir dir;
  std::string folder = dir.path().string();
  plat::ManualClock clock;
  std::unique_ptr<CMainFrame> frame;
  std::unique_ptr<CCor4AppCommands> commands;
  std::unique_ptr<RecordingTarget> route;
  testkit::ScriptedUiHook ui;
  QtShellHook shell;
  int32_t savedFlags = 0, savedFlags2 = 0, savedFlags3 = 0, savedFlags4 = 0;
};

TEST_F(ProjectWindowsTest, NewProjectCommandGivesAWindowBoundToTheNewProject) {
  ProjektInfo* p = newVip("Song.VIP");
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(IsVIPProject(p));
  const HWND w = windowOf(p);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(plat::GetParent(w), client());
  EXPECT_EQ(p->pi_Frame, plat::FrameWindow::fromHandle(w));
  EXPECT_EQ(ProjectOfFrame(w), p);
  EXPECT_EQ(plat::windowText(w), "Song.VIP");
  // Message 1146 marks it initialised once it is delivered.
  auto* child = dynamic_cast<CCorMDIChildWnd*>(plat::FrameWindow::fromHandle(w));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->initialised(), 0);
  plat::pumpMessages();
  EXPECT_EQ(child->initialised(), 1);
  // A virtual project's window shows frame menu 148.
  EXPECT_EQ(plat::GetMenu(frame->hwnd()), child->sharedMenu());
  EXPECT_EQ(plat::GetMenuItemCount(child->sharedMenu()), 6);
  // A change shows in the caption.
  p->pi_Changes = 1;
  projectOpenSaveHooks().updateProjectTitle(p);
  EXPECT_EQ(plat::windowText(w), "Song.VIP *");
  EXPECT_TRUE(sampleStoreHooks().hasProjectWindow(p));
  EXPECT_TRUE(sampleStoreHooks().isProjectWindowVisible(p));
}

TEST_F(ProjectWindowsTest, ShowFlagZeroGivesAMinimisedWindow) {
  ProjektInfo* shown = newVip("Shown.VIP");
  ProjektInfo* hidden = newVip("Hidden.VIP", 0);
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(plat::IsIconic(windowOf(shown)));
  EXPECT_TRUE(plat::IsIconic(windowOf(hidden)));
}

TEST_F(ProjectWindowsTest, HidingABottomBarKeepsAMinimisedWindowAtTheClientsLowerEdge) {
  const MainFrameServices saved = mainFrameServices();
  mainFrameServices().afterLayout = &KeepMinimisedWindowsAtTheBottom;
  ProjektInfo* low = newVip("Low.VIP", 0);
  ProjektInfo* open = newVip("Open.VIP");
  ASSERT_NE(low, nullptr);
  ASSERT_NE(open, nullptr);
  HWND w = windowOf(low);
  ASSERT_TRUE(plat::IsIconic(w));
  frame->recalcLayout();
  plat::Rect area;
  plat::GetClientRect(client(), &area);
  const plat::Rect before = placeInClient(w);
  const plat::Rect openBefore = placeInClient(windowOf(open));
  plat::DockBar* bottom = frame->dockBarOf(plat::AFX_IDW_DOCKBAR_BOTTOM);
  ASSERT_NE(bottom, nullptr);
  // Every bar of the bottom side goes (bars side by side share a row).
  std::vector<plat::ControlBar*> bars;
  for (UINT id : bottom->barIds())
    if (plat::ControlBar* b = id ? frame->getControlBar(id) : nullptr) bars.push_back(b);
  ASSERT_FALSE(bars.empty());
  for (plat::ControlBar* b : bars) frame->showControlBar(b, false, false);
  frame->recalcLayout();
  plat::Rect grown;
  plat::GetClientRect(client(), &grown);
  ASSERT_GT(grown.bottom, area.bottom) << "the MDI client grew downwards";
  const plat::Rect after = placeInClient(w);
  EXPECT_EQ(after.top - before.top, grown.bottom - area.bottom);
  EXPECT_EQ(after.left, before.left);
  EXPECT_EQ(after.width(), before.width());
  EXPECT_LE(after.bottom, grown.bottom);
  EXPECT_EQ(placeInClient(windowOf(open)).top, openBefore.top) << "open windows stay";
  // Showing them again moves the window back up, never below the edge.
  for (plat::ControlBar* b : bars) frame->showControlBar(b, true, false);
  frame->recalcLayout();
  plat::Rect shrunk;
  plat::GetClientRect(client(), &shrunk);
  ASSERT_LT(shrunk.bottom, grown.bottom);
  EXPECT_LE(placeInClient(w).bottom, shrunk.bottom) << "kept inside the client";
  EXPECT_LT(placeInClient(w).top, after.top);
  mainFrameServices() = saved;
}

TEST_F(ProjectWindowsTest, PendingFrameRectPlacesTheNextWindowOnce) {
  PendingFrameRect[0] = 10;
  PendingFrameRect[1] = 20;
  PendingFrameRect[2] = 410;
  PendingFrameRect[3] = 320;
  ProjektInfo* first = newVip("First.VIP");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(placeInClient(windowOf(first)), (plat::Rect{10, 20, 410, 320}));
  for (int v : PendingFrameRect) EXPECT_EQ(v, -1);
  ProjektInfo* second = newVip("Second.VIP");
  ASSERT_NE(second, nullptr);
  const plat::Rect r = placeInClient(windowOf(second));
  EXPECT_FALSE(r.left == 10 && r.top == 20 && r.width() == 400 && r.height() == 300);
  // The first stays where it was put.
  EXPECT_EQ(placeInClient(windowOf(first)), (plat::Rect{10, 20, 410, 320}));
}

TEST_F(ProjectWindowsTest, FirstNewVipOpensTheMixerWhenTheOptionIsSet) {
  ASSERT_NE(newVip("Plain.VIP"), nullptr);
  plat::pumpMessages();
  EXPECT_EQ(std::count(route->seen.begin(), route->seen.end(), kCmdMixer), 0);
  newVip("Second.VIP");
  MainSettings.Flags |= 0x2000000;
  // Two are open now: no mixer for a third.
  newVip("Third.VIP");
  plat::pumpMessages();
  EXPECT_EQ(std::count(route->seen.begin(), route->seen.end(), kCmdMixer), 0);
  // Alone, a new one opens the mixer.
  CloseAllProjects(0);
  ASSERT_EQ(SysBase->sb_PLProjektCount, 0);
  ASSERT_NE(newVip("Alone.VIP"), nullptr);
  plat::pumpMessages();
  EXPECT_EQ(std::count(route->seen.begin(), route->seen.end(), kCmdMixer), 1);
  EXPECT_EQ(std::count(route->seen.begin(), route->seen.end(), kCmdRecorderMixer), 0);
  // The mixer in the recorder layout opens with the recorder's command
  // instead; any other layout with the plain one.
  EXPECT_EQ(MixerLayoutName(), "") << "empty until the mixer sets it";
  for (const char* layout : {kRecorderMixerLayoutName, "Multitrack Recorder", "Studio"}) {
    SCOPED_TRACE(layout);
    CloseAllProjects(0);
    route->seen.clear();
    SetMixerLayoutName(layout);
    ASSERT_NE(newVip("Recorder.VIP"), nullptr);
    plat::pumpMessages();
    const bool recorder = MixerLayoutName() == kRecorderMixerLayoutName;
    EXPECT_EQ(route->seen, std::vector<UINT>{recorder ? kCmdRecorderMixer : kCmdMixer});
  }
}

TEST_F(ProjectWindowsTest, ARequestWithoutProjectLeavesNoWindow) {
  // Neither a pending request nor a made project: the document refuses.
  plat::SendMessage(frame->hwnd(), plat::WM_COMMAND, kCmdNewProjekt, 0);
  EXPECT_EQ(CreatedNewProjekt, nullptr);
  EXPECT_TRUE(plat::mdiChildren(client()).empty());
  const auto records = ui.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "No GlobalNewProjekt in OnNewDocument");
  // A request whose project cannot be made (no root record) leaves none
  // either, without a message of its own.
  FreeSystemBase();
  EXPECT_EQ(newVip("Never.VIP"), nullptr);
  EXPECT_TRUE(plat::mdiChildren(client()).empty());
  EXPECT_EQ(ui.records().size(), 1u);
  ASSERT_TRUE(StartupDefaults());
}

TEST_F(ProjectWindowsTest, OpenVipCommandOpensAWrittenProjectAndClosingAsksToSave) {
  // A VIP written by the project writer.
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 3;
  r.np_Name = "Song.VIP";
  r.np_Folder = folder.c_str();
  r.np_Length = 44100 * 4;
  ProjektInfo* written = GlobalNewProjekt(&r);
  ASSERT_NE(written, nullptr);
  written->pi_HasFileName = 1;
  ASSERT_EQ(SaveProject(written, 0, 0, 1, 0), 1);
  DeleteProjekt(written);
  const fs::path file = dir / "Song.VIP";
  ASSERT_TRUE(fs::exists(file));
  const std::string bytes = testkit::readFile(file);

  ScriptedFileRequester files;
  files.queue(file);
  plat::SendMessage(frame->hwnd(), plat::WM_COMMAND, kCmdOpenVip, 0);
  ASSERT_EQ(files.queries.size(), 1u);
  ASSERT_EQ(SysBase->sb_PLProjektCount, 1);
  ProjektInfo* p = reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_PLProjekts));
  const HWND w = windowOf(p);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(plat::windowText(w), "Song.VIP");
  // A virtual project read from its file shows frame menu 148 like a new one.
  auto* child = dynamic_cast<CCorMDIChildWnd*>(plat::FrameWindow::fromHandle(w));
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->sharedMenu(), commands->docTemplate().frameMenu(148));
  EXPECT_EQ(plat::GetMenu(frame->hwnd()), child->sharedMenu());
  EXPECT_EQ(testkit::readFile(file), bytes) << "opening never writes";
  // It went into the recent files.
  ASSERT_GE(commands->recentFiles().count(), 1);
  EXPECT_EQ(commands->recentFiles()[0], file.string());

  // Changed: "&Abbruch" keeps the window, and so does a requester closed
  // without a button.
  p->pi_Changes = 2;
  ui.queueRequesterAnswer(1);
  plat::SendMessage(w, plat::WM_CLOSE, 0, 0);
  ASSERT_TRUE(plat::IsWindow(w));
  ui.queueRequesterAnswer(-1);
  plat::SendMessage(w, plat::WM_CLOSE, 0, 0);
  ASSERT_TRUE(plat::IsWindow(w));
  EXPECT_TRUE(IsVIPProject(p));
  // After an aborted processing run the question still comes;
  // "&Nicht speichern" closes without saving.
  processingCancelState().goOn = 0;
  ui.queueRequesterAnswer(2);
  plat::SendMessage(w, plat::WM_CLOSE, 0, 0);
  processingCancelState().goOn = 1;
  EXPECT_FALSE(plat::IsWindow(w));
  EXPECT_EQ(SysBase->sb_PLProjektCount, 0);
  const auto records = ui.records();
  int questions = 0;
  for (const auto& rec : records)
    if (rec.kind == testkit::ScriptedUiHook::Record::Kind::Requester) {
      ++questions;
      EXPECT_NE(rec.text.find("Song.VIP"), std::string::npos);
      ASSERT_EQ(rec.buttons.size(), 3u);
      EXPECT_EQ(rec.buttons[1], "&Abbruch");
      EXPECT_EQ(rec.buttons[2], "&Nicht speichern");
    }
  EXPECT_EQ(questions, 3);
  EXPECT_EQ(testkit::readFile(file), bytes) << "not saved";

  // A file that is not a project: nothing opens and no window is left.
  const fs::path bad = dir / "Broken.VIP";
  testkit::writeFile(bad, "not a project at all");
  files.queue(bad);
  plat::SendMessage(frame->hwnd(), plat::WM_COMMAND, kCmdOpenVip, 0);
  EXPECT_TRUE(plat::mdiChildren(client()).empty());
  EXPECT_EQ(testkit::readFile(bad), "not a project at all");
}

// A VIP named on the command line opens through the hook the window layer
// installs and shows frame menu 148 (with "Bearbeiten" and "Objekt"); with
// ModeFlags 0x2000 (flag 2) and for a virtual project in wave mode the
// template's menu 3 stays.
TEST_F(ProjectWindowsTest, AVipNamedOnTheCommandLineShowsTheVipMenu) {
  auto write = [&](const char* name) {
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 2;
    r.np_Name = name;
    r.np_Folder = folder.c_str();
    r.np_Length = 44100 * 2;
    ProjektInfo* p = GlobalNewProjekt(&r);
    EXPECT_NE(p, nullptr);
    if (!p) return std::string();
    p->pi_HasFileName = 1;
    EXPECT_EQ(SaveProject(p, 0, 0, 1, 0), 1);
    DeleteProjekt(p);
    return (dir / name).string();
  };
  const std::string song = write("Song.VIP"), other = write("Other.VIP");
  const std::string bytes = testkit::readFile(song);
  CCorMultiDocTemplate& t = commands->docTemplate();
  auto menuOf = [&](ProjektInfo* p) -> plat::HMENU {
    auto* child =
        p ? dynamic_cast<CCorMDIChildWnd*>(plat::FrameWindow::fromHandle(windowOf(p))) : nullptr;
    return child ? child->sharedMenu() : nullptr;
  };
  auto titles = [](plat::HMENU m) {
    std::vector<std::string> out;
    for (int i = 0; i < plat::GetMenuItemCount(m); ++i) out.push_back(plat::menuString(m, static_cast<UINT>(i), plat::MF_BYPOSITION));
    return out;
  };
  CommandLineResult r = HandleCommandLine(CommandLine(std::vector<std::string>{song}));
  ASSERT_EQ(r.projectsOpened, 1);
  ProjektInfo* p = r.lastProject;
  ASSERT_NE(windowOf(p), nullptr);
  EXPECT_EQ(menuOf(p), t.frameMenu(148));
  plat::pumpMessages();
  EXPECT_EQ(plat::GetMenu(frame->hwnd()), t.frameMenu(148));
  const std::vector<std::string> shown = titles(plat::GetMenu(frame->hwnd()));
  EXPECT_NE(std::find(shown.begin(), shown.end(), "&Bearbeiten"), shown.end()) << shown.size();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "&Objekt"), shown.end()) << shown.size();
  EXPECT_EQ(testkit::readFile(song), bytes) << "opening never writes";

  // Flag 2 keeps the template's menu.
  SetProgramStateBits(0x2000);
  r = HandleCommandLine(CommandLine(std::vector<std::string>{other}));
  ClearProgramStateBits(0x2000);
  ASSERT_EQ(r.projectsOpened, 1);
  EXPECT_EQ(menuOf(r.lastProject), t.frameMenu(3));
  // So does a virtual project in wave mode that gets its window later.
  NewProjektParams w;
  w.np_Kind = kProjektKindWave;
  w.np_Tracks = 1;
  w.np_SampleFlags = kSiDisk;
  w.np_Length = 4410;
  w.np_Name = "Take.wav";
  w.np_Folder = folder.c_str();
  ProjektInfo* take = GlobalNewProjekt(&w);
  ASSERT_NE(take, nullptr);
  ProjektInfo* around = CreateVIPForWaveProject(take, nullptr, 1);
  ASSERT_NE(around, nullptr);
  ShowProjectWindow(around);
  EXPECT_EQ(menuOf(around), t.frameMenu(3));
}

TEST_F(ProjectWindowsTest, UnchangedProjectsCloseWithoutAQuestion) {
  ProjektInfo* p = newVip("Quiet.VIP");
  ASSERT_NE(p, nullptr);
  p->pi_Changes = 0;
  EXPECT_EQ(sampleStoreHooks().closeProjectWindow(p), 1);
  EXPECT_TRUE(ui.records().empty());
  // An internal project is never offered for saving either.
  ProjektInfo* clip = newVip("Clip");
  ASSERT_NE(clip, nullptr);
  clip->pi_Changes = 5;
  EXPECT_EQ(CloseAllProjects(0), 1);
  EXPECT_TRUE(ui.records().empty());
}

TEST_F(ProjectWindowsTest, ClosingTheMainFrameAsksForEveryChangedProject) {
  ProjektInfo* changed = newVip("Changed.VIP");
  ProjektInfo* plain = newVip("Plain.VIP");
  ASSERT_NE(changed, nullptr);
  ASSERT_NE(plain, nullptr);
  changed->pi_Changes = 1;
  plain->pi_Changes = 0;
  // "&Abbruch": the changed project and the frame stay.
  ui.queueRequesterAnswer(1);
  plat::SendMessage(frame->hwnd(), plat::WM_CLOSE, 0, 0);
  ASSERT_TRUE(plat::IsWindow(frame->hwnd()));
  EXPECT_TRUE(IsVIPProject(changed));
  EXPECT_NE(windowOf(changed), nullptr);
  // "&Nicht speichern": everything closes, the frame too.
  ui.queueRequesterAnswer(2);
  plat::SendMessage(frame->hwnd(), plat::WM_CLOSE, 0, 0);
  EXPECT_EQ(SysBase->sb_PLProjektCount, 0);
  int questions = 0;
  for (const auto& rec : ui.records())
    if (rec.kind == testkit::ScriptedUiHook::Record::Kind::Requester) {
      ++questions;
      EXPECT_NE(rec.text.find("Changed.VIP"), std::string::npos);
    }
  EXPECT_EQ(questions, 2) << "asked once per close, only for the changed project";
  ShellState = 0;
  ShellMode = 0;
}

TEST_F(ProjectWindowsTest, SideBySideKeepsThePlacementsThatRestoreGivesBack) {
  InstallFrameCommands();
  // The language commands through the frame's routing: English and back
  // (no project window yet: the frame's own menu bar).
  plat::SendMessage(frame->hwnd(), plat::WM_COMMAND, kCmdLanguage1, 0);
  const std::string english =
      plat::menuString(plat::GetMenu(frame->hwnd()), 0, plat::MF_BYPOSITION);
  plat::SendMessage(frame->hwnd(), plat::WM_COMMAND, kCmdLanguage0, 0);
  const std::string german =
      plat::menuString(plat::GetMenu(frame->hwnd()), 0, plat::MF_BYPOSITION);
  EXPECT_EQ(english, "&File");
  EXPECT_EQ(german, "&Datei");
  ProjektInfo* vips[] = {newVip("One.VIP"), newVip("Two.VIP"), newVip("Three.VIP")};
  std::vector<HWND> windows;
  for (ProjektInfo* p : vips) {
    ASSERT_NE(windowOf(p), nullptr);
    windows.push_back(windowOf(p));
  }
  for (size_t i = 0; i < windows.size(); ++i)
    plat::MoveWindow(windows[i], 20 + 40 * static_cast<int>(i), 10 + 30 * static_cast<int>(i),
                     300, 200, true);
  // Restore before any side-by-side arrangement does nothing.
  const plat::Rect moved = {50, 60, 350, 260};
  plat::MoveWindow(windows[0], moved.left, moved.top, moved.width(), moved.height(), true);
  plat::SendMessage(frame->hwnd(), plat::WM_COMMAND, kCmdRestorePlacements, 0);
  EXPECT_EQ(placeInClient(windows[0]), moved);
  std::vector<plat::Rect> before;
  for (HWND w : windows) before.push_back(placeInClient(w));
  plat::SendMessage(frame->hwnd(), plat::WM_COMMAND, kCmdTileSideBySide, 0);
  plat::pumpMessages();
  plat::Rect area;
  plat::GetClientRect(client(), &area);
  for (size_t i = 0; i < windows.size(); ++i) {
    SCOPED_TRACE(i);
    const plat::Rect tiled = placeInClient(windows[i]);
    EXPECT_NE(tiled, before[i]);
    EXPECT_EQ(tiled.height(), area.height()) << "side by side, each the client's height";
  }
  EXPECT_TRUE(plat::saveWindowPng(frame->hwnd(), "frame-side-by-side.png"));
  plat::SendMessage(frame->hwnd(), plat::WM_COMMAND, kCmdRestorePlacements, 0);
  for (size_t i = 0; i < windows.size(); ++i) EXPECT_EQ(placeInClient(windows[i]), before[i]) << i;

  // A file dropped on a VIP's window is that window's: nothing reaches the
  // frame's opening (an unknown file would be refused with a message).
  const fs::path junk = dir / "junk.bin";
  testkit::writeFile(junk, "no kind at all");
  plat::Rect wr;
  plat::GetWindowRect(windows[1], &wr);
  const size_t records = ui.records().size();
  plat::DragAcceptFiles(frame->hwnd(), true);
  plat::deliverFileDrop(frame->hwnd(), {wr.left + wr.width() / 2, wr.top + wr.height() / 2},
                        {junk.string()});
  plat::pumpMessages();
  EXPECT_EQ(ui.records().size(), records);

}

TEST_F(ProjectWindowsTest, ImportCommandOpensASoundFileAsAProjectInAWindow) {
  TESTKIT_REQUIRE_TOOL("sox");
  const fs::path wav = dir / "loop.wav";
  testkit::expectTool({"sox", "-r", "48000", "-n", "-b", "16", "-c", "1", wav.string(), "synth",
                       "0.25", "sine", "220"});
  const std::string before = testkit::readFile(wav);
  ScriptedFileRequester files;
  files.queue(wav);
  // The import asks where its wave project goes.
  files.queue(dir / "imported.wav");
  plat::SendMessage(frame->hwnd(), plat::WM_COMMAND, kCmdImportProject, 0);
  ASSERT_EQ(files.queries.size(), 2u);
  EXPECT_EQ(files.queries[0].titleId, 21275u);
  EXPECT_EQ(testkit::readFile(wav), before) << "the source is never written";
  // Whatever the import made has a window, and the file is in the list.
  int windows = 0;
  for (ListHead* list : {&SysBase->sb_Projekts, &SysBase->sb_PLProjekts})
    for (ListNode* n = ListFirst(list); n; n = ListNext(n))
      if (windowOf(reinterpret_cast<ProjektInfo*>(n))) ++windows;
  EXPECT_GE(windows, 1);
  ASSERT_GE(commands->recentFiles().count(), 1);
  EXPECT_EQ(commands->recentFiles()[0], wav.string());
  // A cancelled requester imports nothing.
  const int before2 = SysBase->sb_ProjektCount;
  files.queueCancel();
  plat::SendMessage(frame->hwnd(), plat::WM_COMMAND, kCmdImportProject, 0);
  EXPECT_EQ(SysBase->sb_ProjektCount, before2);
}

TEST_F(ProjectWindowsTest, SideFilesEnterTheRecentListUnderTheFileTheyStandFor) {
  struct Case {
    const char* path;
    const char* entered;
  } cases[] = {
      {"/m/a.HDP", "/m/a.wav"},       {"/m/a.hdp", "/m/a.wav"},      {"/m/b.WA0", "/m/b.HDP"},
      {"/m/b.WA1", "/m/b.HDP"},       {"/m/c.HMP", "/m/c.mp3"},      {"/m/d.HAP", "/m/d.aif"},
      {"/m/e.HGP", "/m/e.ogg"},       {"/m/f.HPP", "/m/f.MPG"},      {"/m/g.HFP", "/m/g.flac"},
      {"/m/Song.VIP", "/m/Song.VIP"}, {"/m/take.wav", "/m/take.wav"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(RecentFileEntryFor(c.path), c.entered);
  }
  AddPathToRecentFileList("/m/a.HDP");
  AddPathToRecentFileList("/m/b.WA1");
  AddPathToRecentFileList("");
  ASSERT_EQ(commands->recentFiles().count(), 2);
  EXPECT_EQ(commands->recentFiles()[0], "/m/b.HDP");
  EXPECT_EQ(commands->recentFiles()[1], "/m/a.wav");
}

TEST_F(ProjectWindowsTest, RecentEntriesThatNoLongerOpenAreDroppedUnlessKept) {
  AddPathToRecentFileList((dir / "gone.wav").c_str());
  AddPathToRecentFileList((dir / "kept.wav").c_str());
  AddPathToRecentFileList((dir / "also-gone.wav").c_str());
  ASSERT_EQ(commands->recentFiles().count(), 3);
  // Entry 2 (kept.wav) asks to stay although it did not open.
  SetRecentFileOpener([](const char*, unsigned flags) -> ProjektInfo* {
    EXPECT_EQ(flags, 0x40000u);
    SetProgramOptionBits(kModeKeepRecentEntry);
    return nullptr;
  });
  plat::SendMessage(frame->hwnd(), plat::WM_COMMAND, plat::ID_FILE_MRU_FILE1 + 1, 0);
  EXPECT_EQ(commands->recentFiles().count(), 3);
  EXPECT_EQ(GetProgramOptionWord() & kModeKeepRecentEntry, 0u) << "cleared after the opening";
  SetRecentFileOpener(nullptr);
  // The real opener: the file is not there, the entry goes.
  plat::SendMessage(frame->hwnd(), plat::WM_COMMAND, plat::ID_FILE_MRU_FILE1, 0);
  ASSERT_EQ(commands->recentFiles().count(), 2);
  EXPECT_EQ(commands->recentFiles()[0], (dir / "kept.wav").string());
  // An entry past the list's end does nothing.
  plat::SendMessage(frame->hwnd(), plat::WM_COMMAND, plat::ID_FILE_MRU_FILE1 + 9, 0);
  EXPECT_EQ(commands->recentFiles().count(), 2);
  // The list is saved as the settings' list, where crudini reads it; the
  // dropped entry's old key is gone.
  WriteIniStringToFile("Recent File List", "File3", "/stale/entry.wav", nullptr);
  commands->WriteRecentFilesToSettings();
  SaveRecentFileList(nullptr);
  const fs::path ini = MainSettingsFilePath();
  EXPECT_EQ(testkit::expectTool({"crudini", "--get", ini.string(), "Recent File List", "File1"}),
            (dir / "kept.wav").string() + "\n");
  EXPECT_EQ(testkit::expectTool({"crudini", "--get", ini.string(), "Recent File List", "File2"}),
            (dir / "gone.wav").string() + "\n");
  EXPECT_EQ(GetIniString("Recent File List", "File3", "", nullptr), "");
}

TEST_F(ProjectWindowsTest, RecentEntryOpensAWaveFileInAProjectWindow) {
  TESTKIT_REQUIRE_TOOL("sox");
  const fs::path wav = dir / "take.wav";
  testkit::expectTool({"sox", "-r", "44100", "-n", "-b", "16", "-c", "2", wav.string(), "synth",
                       "0.5", "sine", "440"});
  const std::string before = testkit::readFile(wav);
  AddPathToRecentFileList(wav.c_str());
  plat::SendMessage(frame->hwnd(), plat::WM_COMMAND, plat::ID_FILE_MRU_FILE1, 0);
  ASSERT_EQ(SysBase->sb_ProjektCount, 1);
  ProjektInfo* p = reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_Projekts));
  EXPECT_NE(windowOf(p), nullptr);
  EXPECT_EQ(p->pi_Length, 22050);
  ASSERT_EQ(commands->recentFiles().count(), 1);
  EXPECT_EQ(commands->recentFiles()[0], wav.string());
  EXPECT_EQ(testkit::readFile(wav), before);
}

TEST_F(ProjectWindowsTest, SystemMenuListsTheSkinSetsAndCloseWaitsForTheVeto) {
  const fs::path skins = dir / "bitmaps";
  for (const char* set : {"Amber", "Blue Steel"}) {
    fs::create_directories(skins / set);
    testkit::writeFile(skins / set / "surface.ini", "[Surface]\r\n");
  }
  fs::create_directories(skins / "ririd.4.0");  // not a skin set
  SetSkinSetFolder(skins);
  ProjektInfo* p = newVip("Skinned.VIP");
  const HWND w = windowOf(p);
  ASSERT_NE(w, nullptr);
  std::vector<std::string> items;
  plat::setMenuTestHook([&](HWND popup, plat::HMENU menu) -> UINT {
    for (int i = 0; i < plat::GetMenuItemCount(menu); ++i) {
      char text[128] = "";
      plat::GetMenuString(menu, static_cast<UINT>(i), text, sizeof text, plat::MF_BYPOSITION);
      items.push_back(text);
    }
    EXPECT_EQ(OpenSystemMenuKind, kSkinMenuKind);
    EXPECT_TRUE(plat::saveWindowPng(popup, "project-window-system-menu.png"));
    return kSkinSetCommandFirst + 1;
  });
  plat::SendMessage(w, plat::WM_SYSCOMMAND, plat::SC_MOUSEMENU, 0);
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items[items.size() - 2], "Amber");
  EXPECT_EQ(items.back(), "Blue Steel");
  EXPECT_EQ(items[items.size() - 3], "") << "a separator before the sets";
  EXPECT_EQ(ChosenSkinSet(0), 1);
  EXPECT_EQ(OpenSystemMenuKind, 0);
  // Opened again, the list is there once, with the chosen set checked.
  items.clear();
  plat::setMenuTestHook([&](HWND, plat::HMENU menu) -> UINT {
    items.assign(static_cast<size_t>(plat::GetMenuItemCount(menu)), "");
    EXPECT_TRUE(plat::GetMenuState(menu, kSkinSetCommandFirst + 1, plat::MF_BYCOMMAND) &
                plat::MF_CHECKED);
    return 0;
  });
  plat::SendMessage(w, plat::WM_SYSCOMMAND, plat::SC_KEYMENU, 0);
  EXPECT_EQ(items.size(), 9u + 1u + 2u);
  // A set that does not exist is not chosen.
  plat::SendMessage(w, plat::WM_SYSCOMMAND, kSkinSetCommandFirst + 7, 0);
  EXPECT_EQ(ChosenSkinSet(0), 1);

  // SC_CLOSE waits while the time-stretch dialog vetoes it.
  StretchDialogVetoesClose = [] { return 1; };
  plat::SendMessage(w, plat::WM_SYSCOMMAND, plat::SC_CLOSE, 0);
  EXPECT_TRUE(plat::IsWindow(w));
  StretchDialogVetoesClose = [] { return 0; };
  p->pi_Changes = 0;
  plat::SendMessage(w, plat::WM_SYSCOMMAND, plat::SC_CLOSE, 0);
  plat::pumpMessages();
  EXPECT_FALSE(plat::IsWindow(w));
}

TEST_F(ProjectWindowsTest, MenuSelectionsAreRecordedForTheMenuHelp) {
  ProjektInfo* p = newVip("Menus.VIP");
  const HWND w = windowOf(p);
  ASSERT_NE(w, nullptr);
  plat::HMENU menu = plat::CreatePopupMenu();
  LastInputKind = 0;
  plat::SendMessage(w, plat::WM_MENUSELECT, 0xFFFF0000u, 0);  // the menu closed
  EXPECT_EQ(LastInputKind, 0u);
  plat::SendMessage(w, plat::WM_MENUSELECT, 57600, reinterpret_cast<plat::LPARAM>(menu));
  EXPECT_EQ(LastInputKind, kInputMenu);
  EXPECT_EQ(MenuHelpMenu(), menu);
  LastInputKind = 0;
  clock.advance(1234);
  plat::SendMessage(client(), plat::WM_MENUSELECT, 57600, reinterpret_cast<plat::LPARAM>(menu));
  EXPECT_EQ(LastInputKind, kInputMenu);
  EXPECT_NE(LastMenuSelectTime, 0u);
  plat::DestroyMenu(menu);
}

TEST_F(ProjectWindowsTest, TheViewFollowsThePlayCursor) {
  ProjektInfo* p = newVip("Cursor.VIP");
  CCor4View* view = ViewOfProject(p);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->playCursor(), -1);
  followServices().drawPlayCursor(p, -1, 44100, 0);
  EXPECT_EQ(view->playCursor(), 44100);
  int64_t start = -1, width = -1;
  ASSERT_EQ(followServices().visibleArea(p, &start, &width), 1);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(width, p->pi_Length);
  EXPECT_EQ(FormatProjectTime(44100 * 61 + 441, 44100), "0:01:01.010");
}

TEST_F(ProjectWindowsTest, FrameWithTwoProjectWindowsOnTheTiledBackground) {
  PendingFrameRect[0] = 40;
  PendingFrameRect[1] = 30;
  PendingFrameRect[2] = 560;
  PendingFrameRect[3] = 300;
  ProjektInfo* song = newVip("Song.VIP", 1, 4);
  ASSERT_NE(song, nullptr);
  song->pi_RangeInfo.ri_Left = song->pi_Length / 4;
  song->pi_RangeInfo.ri_Right = song->pi_Length / 2;
  followServices().drawPlayCursor(song, -1, song->pi_Length * 3 / 8, 0);
  ProjektInfo* sketch = newVip("Sketch.VIP", 0);
  ASSERT_NE(sketch, nullptr);
  EXPECT_TRUE(plat::IsIconic(windowOf(sketch)));
  frame->mdiActivate(windowOf(song));
  plat::RedrawWindow(
      frame->hwnd(), nullptr, nullptr,
      plat::RDW_INVALIDATE | plat::RDW_ERASE | plat::RDW_UPDATENOW | plat::RDW_ALLCHILDREN);
  plat::pumpMessages();
  // The tile shows around the windows: the client's bottom-right corner is
  // the workspace bitmap's colour, not the client's plain grey.
  plat::HDC dc = plat::GetDC(client());
  plat::Rect c;
  plat::GetClientRect(client(), &c);
  const plat::ColorRef corner = plat::GetPixel(dc, c.right - 5, c.top + 5);
  plat::ReleaseDC(client(), dc);
  EXPECT_NE(corner, plat::GetSysColor(plat::COLOR_BTNSHADOW));
  EXPECT_TRUE(plat::saveWindowPng(frame->hwnd(), "project-windows.png"));
  // Maximised, the project window fills the client with the minimised
  // one's icon kept at the bottom.
  frame->mdiMaximize(windowOf(song));
  plat::pumpMessages();
  EXPECT_TRUE(plat::IsZoomed(windowOf(song)));
  EXPECT_TRUE(plat::IsIconic(windowOf(sketch)));
  EXPECT_TRUE(plat::saveWindowPng(frame->hwnd(), "project-windows-maximised.png"));
}

TEST_F(ProjectWindowsTest, HelpTopicsOpenTheirPageOrTheIndexThroughXdgOpen) {
  const fs::path bin = dir / "bin";
  fs::create_directories(bin);
  const fs::path log = dir / "opened.txt";
  testkit::writeFile(bin / "xdg-open",
                     "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.string() + "'\n");
  ::chmod((bin / "xdg-open").c_str(), 0755);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
  const fs::path help = plat::programFolder() / "help";
  struct Case {
    unsigned topic;
    const char* page;
  } cases[] = {
      {57616, "recent-files.html"}, {3, "projects.html"}, {0, "index.html"}, {41999, "index.html"}};
  std::string expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topic);
    EXPECT_EQ(HelpPageForTopic(c.topic), (help / c.page).string());
    EXPECT_TRUE(fs::exists(help / c.page));
    EXPECT_EQ(ShowHtmlHelpTopic(c.topic), 1);
    expected += (help / c.page).string() + "\n";
    // The viewer runs detached: wait for its line.
    for (int i = 0; i < 200 && testkit::readFile(log) != expected; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(testkit::readFile(log), expected);
  }
  // The help command of the menu opens the index.
  plat::SendMessage(frame->hwnd(), plat::WM_COMMAND, kCmdHelp, 0);
  expected += (help / "index.html").string() + "\n";
  for (int i = 0; i < 200 && testkit::readFile(log) != expected; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(testkit::readFile(log), expected);
  ::setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(ProjectWindowsTest, CdWriteLogNestsAndWithoutALogShowsABox) {
  const fs::path log = dir / "cdwrite.log";
  testkit::writeFile(log, "earlier run\n");
  std::snprintf(CdWriteLogPath, sizeof CdWriteLogPath, "%s", log.c_str());
  ASSERT_EQ(OpenCdWriteLog(2), 1);
  ASSERT_EQ(OpenCdWriteLog(2), 1);  // nested
  EXPECT_EQ(CdWriteLogNesting(), 2);
  ReportCdWriteMessage(0, "Brennvorgang gestartet");
  ReportCdWriteMessage(1, "Puffer fast leer");
  ReportCdWriteMessage(2, "Schreibfehler");
  ReportCdWriteMessage(3, "Medium unbrauchbar");
  ReportCdWriteMessage(7, "ignored");
  EXPECT_EQ(CloseCdWriteLog(0), 1);
  EXPECT_EQ(CdWriteLogNesting(), 1) << "still open for the outer user";
  EXPECT_EQ(CloseCdWriteLog(0), 1);
  EXPECT_EQ(CloseCdWriteLog(0), 0) << "closed";
  const std::string text = testkit::readFile(log);
  EXPECT_EQ(text.rfind("earlier run\n", 0), 0u) << "never truncated";
  EXPECT_NE(text.find("CD-Schreibprotokoll"), std::string::npos);
  EXPECT_NE(text.find("(Datei 2)"), std::string::npos);
  EXPECT_NE(text.find("\nBrennvorgang gestartet\n"), std::string::npos);
  EXPECT_NE(text.find("Warnung:\nPuffer fast leer\n"), std::string::npos);
  EXPECT_NE(text.find("FEHLER:\nSchreibfehler\n"), std::string::npos);
  EXPECT_NE(text.find("SCHWERER FEHLER:\nMedium unbrauchbar\n"), std::string::npos);
  EXPECT_EQ(text.find("ignored"), std::string::npos);
  // Force closes whatever the nesting.
  ASSERT_EQ(OpenCdWriteLog(1), 1);
  ASSERT_EQ(OpenCdWriteLog(1), 1);
  EXPECT_EQ(CloseCdWriteLog(1), 1);
  EXPECT_EQ(CdWriteLogNesting(), 0);
  EXPECT_EQ(CloseCdWriteLog(0), 0);
  // Without a log the text goes into a box.
  ReportCdWriteMessage(1, "Kein Medium");
  const auto records = ui.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "Kein Medium");
  EXPECT_EQ(records[0].caption, "corvadyne - CD schreiben");
  // A log that cannot be opened reports 0.
  std::snprintf(CdWriteLogPath, sizeof CdWriteLogPath, "%s", (dir / "no" / "such.log").c_str());
  EXPECT_EQ(OpenCdWriteLog(1), 0);
  CdWriteLogPath[0] = '\0';
}

}  // namespace

TEST_F(ProjectWindowsTest, ApplicationCommandsAnswerOrStayGreyed) {
  // Pages of the options dialogs wait for them; the about box and the
  // language items stay enabled.
  for (UINT page : {33880u, 34269u, 5158u, 32954u, 32808u, 33879u, 42370u, 42389u, 33816u}) {
    SCOPED_TRACE(page);
    EXPECT_FALSE(plat::isCommandEnabled(commands.get(), page));
  }
  for (UINT id : {kCmdAbout, kCmdLanguage0, kCmdLanguage1, kCmdNewProjekt, kCmdOpenVip,
                  kCmdImportProject, kCmdDriveAdmin, static_cast<UINT>(plat::ID_FILE_NEW)}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(plat::isCommandEnabled(commands.get(), id));
  }
  EXPECT_FALSE(plat::isCommandEnabled(commands.get(), plat::ID_FILE_OPEN));
  plat::SendMessage(frame->hwnd(), plat::WM_COMMAND, kCmdAbout, 0);
  auto records = ui.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text.rfind("corvadyne", 0), 0u);
  // 32975 writes the disk cache's content log.
  const std::string log = CacheContentLogPath();
  std::error_code ec;
  fs::remove(log, ec);
  plat::SendMessage(frame->hwnd(), plat::WM_COMMAND, kCmdDriveAdmin, 0);
  EXPECT_NE(testkit::readFile(log).find("Disk cache"), std::string::npos);
  // "New" without a pending request gives a new virtual project a window.
  plat::SendMessage(frame->hwnd(), plat::WM_COMMAND, plat::ID_FILE_NEW, 0);
  ASSERT_EQ(SysBase->sb_PLProjektCount, 1);
  ProjektInfo* p = reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_PLProjekts));
  EXPECT_NE(windowOf(p), nullptr);
  // 57648 with a request for a window-less project makes none.
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 1;
  r.np_Name = "Hidden.VIP";
  r.np_Folder = folder.c_str();
  r.np_Options = kNewProjectWithoutWindow;
  PendingNewProjekt = &r;
  ProjektInfo* hidden = RunNewProjectCommand();
  PendingNewProjekt = nullptr;
  ASSERT_NE(hidden, nullptr);
  EXPECT_EQ(windowOf(hidden), nullptr);
  EXPECT_EQ(plat::mdiChildren(client()).size(), 1u);
  // ShowProjectWindow gives it one later.
  ShowProjectWindow(hidden);
  EXPECT_NE(windowOf(hidden), nullptr);
  EXPECT_EQ(plat::mdiChildren(client()).size(), 2u);
}

TEST_F(ProjectWindowsTest, AStereoFileAMonoVipCannotTakeOpensInAWindowOfItsOwn) {
  ProjektInfo* vip = newVip("Mono.VIP", 1, 1);
  ASSERT_NE(vip, nullptr);
  auto* track = reinterpret_cast<SampleInfo*>(ListFirst(&vip->pi_Samples));
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->si_Flags & kSiStereo, 0u);
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Tracks = 1;
  r.np_Length = 4410;
  r.np_Bits = 16;
  r.np_SampleRate = 44100;
  r.np_SampleFlags = kStorageRam | kSiStereo;
  r.np_Name = "pair";
  r.np_Folder = folder.c_str();
  ProjektInfo* wave = GlobalNewProjekt(&r);
  ASSERT_NE(wave, nullptr);
  ASSERT_EQ(windowOf(wave), nullptr);
  // Without the wish to show it nothing opens.
  EXPECT_EQ(InsertSampleIntoVip(wave, vip, 0, 40, 0), nullptr);
  EXPECT_EQ(windowOf(wave), nullptr);
  EXPECT_EQ(InsertSampleIntoVip(wave, vip, 1, 40, 0), nullptr);
  EXPECT_NE(windowOf(wave), nullptr);
  EXPECT_EQ(ListFirst(&track->si_Objects), nullptr) << "nothing went into the VIP";
}

TEST_F(ProjectWindowsTest, WaveProjectRequestsFollowTheFlagRules) {
  // The test folder as a UDF mount of the mount table, for the CD-ROM rows.
  const fs::path mounts = dir / "mounts";
  std::string mountPoint;
  for (char ch : folder) mountPoint += ch == ' ' ? std::string("\\040") : std::string(1, ch);
  testkit::writeFile(mounts, "/dev/sda1 / ext4 rw 0 0\n/dev/sr0 " + mountPoint + " udf ro 0 0\n");
  constexpr uint32_t kWaveEditWorkspace = 0x40000000;  // Flags3
  constexpr uint32_t kWaveWindowsAllowed = 0x400;      // Flags4
  struct Case {
    const char* name;
    int show;
    uint32_t mode;   // program state word bits (ModeFlags)
    uint32_t mode2;  // program option word bits (ModeFlags2)
    uint8_t format;
    bool cdRom;       // the request's folder lies on a CD-ROM
    uint32_t flags3;  // settings words added for the row
    uint32_t flags4;
    uint32_t expectFlags;  // request flags after the command (of 0x7)
    bool marked;           // the view flags' protected-new mark
    bool waveWindow;
    int vips;  // virtual projects made around the wave project
  } cases[] = {
      {"shown", 1, 0, 0, 0, false, 0, 0, 0x1, false, true, 0},
      {"not shown: no window without Flags4 0x400", 0, 0, 0, 0, false, 0, 0, 0x0, false, false, 0},
      {"not shown with Flags4 0x400: a window all the same", 0, 0, 0, 0, false, 0,
       kWaveWindowsAllowed, 0x0, false, true, 0},
      {"no wave windows (0x800)", 1, 0x800, 0, 0, false, 0, 0, 0x0, false, false, 0},
      {"protected (0x1000)", 1, 0x1000, 0, 0, false, 0, 0, 0x5, false, true, 0},
      {"edited in a VIP (0x2000)", 1, 0x2000, 0, 0, false, 0, 0, 0x7, false, false, 1},
      {"in a VIP, but no VIP wanted (0x8000)", 1, 0x2000 | 0x8000, 0, 0, false, 0, 0, 0x7, false,
       false, 0},
      {"own menu: never in a VIP", 1, 0x2000, 0, kNewProjectFormatOwnMenu, false, 0, 0, 0x1, false,
       true, 0},
      {"in a VIP when shown (0x4000)", 1, 0x4000, 0, 0, false, 0, 0, 0x7, false, false, 1},
      {"0x4000 not shown: not in a VIP", 0, 0x4000, 0, 0, false, 0, 0, 0x0, false, false, 0},
      {"0x4000 in the wave-edit workspace: a window of its own", 1, 0x4000, 0, 0, false,
       kWaveEditWorkspace, 0, 0x1, false, true, 0},
      {"0x4000 with its own menu: not in a VIP", 1, 0x4000, 0, kNewProjectFormatOwnMenu, false, 0,
       0, 0x1, false, true, 0},
      {"folder on a CD-ROM: protected", 1, 0, 0, 0, true, 0, 0, 0x5, false, true, 0},
      {"ModeFlags2 4: protected and marked", 1, 0, 0x4, 0, false, 0, 0, 0x5, true, true, 0},
      {"ModeFlags2 4, already protected (0x1000): not marked", 1, 0x1000, 0x4, 0, false, 0, 0, 0x5,
       false, true, 0},
      {"ModeFlags2 4, folder on a CD-ROM: not marked", 1, 0, 0x4, 0, true, 0, 0, 0x5, false, true,
       0},
      {"ModeFlags2 4, in a VIP: protected by it, not marked", 1, 0x2000, 0x4, 0, false, 0, 0, 0x7,
       false, false, 1},
      {"ModeFlags2 4, not shown: marked without a window", 0, 0, 0x4, 0, false, 0, 0, 0x4, true,
       false, 0},
      {"quiet: no window", 1, kStateQuiet, 0, 0, false, 0, 0, 0x1, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewProjektParams r;
    r.np_Kind = kProjektKindWave;
    r.np_Tracks = 2;
    // An HD wave project over a new file (a VIP is made only around those).
    r.np_SampleFlags = kSiDisk;
    r.np_Length = 4410;
    r.np_Name = "Take.wav";
    r.np_Folder = folder.c_str();
    r.np_Show = c.show;
    r.np_Format = c.format;
    SetMountTableFile(c.cdRom ? mounts : dir / "no-mounts");
    ASSERT_EQ(IsPathOnCdRom(folder), c.cdRom);
    const int32_t flags3 = MainSettings.Flags3, flags4 = MainSettings.Flags4;
    MainSettings.Flags3 = static_cast<int32_t>(static_cast<uint32_t>(flags3) | c.flags3);
    MainSettings.Flags4 = static_cast<int32_t>(static_cast<uint32_t>(flags4) | c.flags4);
    SetProgramStateBits(c.mode);
    SetProgramOptionBits(c.mode2);
    PendingNewProjekt = &r;
    ProjektInfo* p = RunNewProjectCommand();
    PendingNewProjekt = nullptr;
    ClearProgramStateBits(c.mode);
    ClearProgramOptionBits(c.mode2);
    MainSettings.Flags3 = flags3;
    MainSettings.Flags4 = flags4;
    SetMountTableFile({});
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(IsProjectLoaded(p));
    EXPECT_EQ(r.np_Options & 0x7, c.expectFlags);
    EXPECT_EQ((p->pi_ViewFlags & kPiViewProtectedNew) != 0, c.marked);
    EXPECT_EQ(windowOf(p) != nullptr, c.waveWindow);
    EXPECT_EQ(SysBase->sb_PLProjektCount, c.vips);
    if (windowOf(p) && !c.show) {
      EXPECT_TRUE(plat::IsIconic(windowOf(p)));
    }
    CloseAllProjects(0);
    ASSERT_EQ(SysBase->sb_ProjektCount, 0);
    ASSERT_EQ(SysBase->sb_PLProjektCount, 0);
  }
}

// The frame menus by request: 148 for a virtual project, the template's 3
// for a wave project and for a request with flag 2 (editing in a virtual
// project), 387 for a request with format bit 3. Showing a wave project that
// a virtual project edits activates the virtual project's window instead.
TEST_F(ProjectWindowsTest, FrameMenusFollowTheRequestAndAWaveInAVipShowsItsVip) {
  CCorMultiDocTemplate& t = commands->docTemplate();
  const plat::HMENU wave = t.frameMenu(3), vip = t.frameMenu(148), own = t.frameMenu(387);
  ASSERT_NE(wave, nullptr);
  ASSERT_NE(vip, nullptr);
  ASSERT_NE(own, nullptr);
  EXPECT_NE(wave, vip);
  EXPECT_NE(wave, own);
  EXPECT_NE(vip, own);
  auto menuOf = [&](ProjektInfo* p) -> plat::HMENU {
    auto* child =
        p ? dynamic_cast<CCorMDIChildWnd*>(plat::FrameWindow::fromHandle(windowOf(p))) : nullptr;
    return child ? child->sharedMenu() : nullptr;
  };
  auto newWave = [&](const char* name, uint8_t format) {
    NewProjektParams r;
    r.np_Kind = kProjektKindWave;
    r.np_Tracks = 1;
    r.np_SampleFlags = kSiDisk;
    r.np_Length = 4410;
    r.np_Name = name;
    r.np_Folder = folder.c_str();
    r.np_Show = 1;
    r.np_Format = format;
    PendingNewProjekt = &r;
    ProjektInfo* p = RunNewProjectCommand();
    PendingNewProjekt = nullptr;
    return p;
  };
  ProjektInfo* song = newVip("Song.VIP");
  EXPECT_EQ(menuOf(song), vip);
  ProjektInfo* take = newWave("Take.wav", 0);
  EXPECT_EQ(menuOf(take), wave);
  ProjektInfo* solo = newWave("Solo.wav", kNewProjectFormatOwnMenu);
  EXPECT_EQ(menuOf(solo), own);
  // The frame shows the menu of the active child.
  frame->mdiActivate(windowOf(solo));
  plat::pumpMessages();
  EXPECT_EQ(plat::GetMenu(frame->hwnd()), own);

  // With ModeFlags 0x2000 a virtual project's request gets flag 2 and the
  // template's menu.
  SetProgramStateBits(0x2000);
  ProjektInfo* editing = newVip("Editing.VIP");
  ASSERT_NE(editing, nullptr);
  EXPECT_EQ(menuOf(editing), wave);
  // A wave project edited in a virtual project has no window of its own;
  // the virtual project made for it gets one when it is shown.
  ProjektInfo* edited = newWave("Edited.wav", 0);
  ClearProgramStateBits(0x2000);
  ASSERT_NE(edited, nullptr);
  EXPECT_EQ(windowOf(edited), nullptr);
  ProjektInfo* around = FindVIPOfWaveProject(edited);
  ASSERT_NE(around, nullptr);
  ShowProjectWindow(around);
  ASSERT_NE(windowOf(around), nullptr);
  // Another window is active; showing the wave project activates its VIP
  // and gives the wave project no window of its own.
  frame->mdiActivate(windowOf(song));
  plat::pumpMessages();
  ASSERT_EQ(frame->mdiGetActive()->hwnd(), windowOf(song));
  const size_t windows = plat::mdiChildren(client()).size();
  ShowProjectWindow(edited);
  plat::pumpMessages();
  EXPECT_EQ(frame->mdiGetActive()->hwnd(), windowOf(around));
  EXPECT_EQ(GetActiveProject(), around);
  EXPECT_EQ(windowOf(edited), nullptr);
  EXPECT_EQ(plat::mdiChildren(client()).size(), windows);
}

TEST_F(ProjectWindowsTest, SpaceInTheViewStartsOrStopsPlayback) {
  ProjektInfo* p = newVip("Space.VIP");
  CCor4View* view = ViewOfProject(p);
  ASSERT_NE(view, nullptr);
  // A toggle the transport left pending is what MySpace answers first: it
  // clears it without starting anything.
  PlayToggleState.store(2);
  plat::SendMessage(view->hwnd(), plat::WM_KEYDOWN, plat::VK_RETURN, 0);
  EXPECT_EQ(PlayToggleState.load(), 2) << "only Space plays";
  EXPECT_EQ(plat::SendMessage(view->hwnd(), plat::WM_KEYDOWN, plat::VK_SPACE, 0), 0);
  EXPECT_EQ(PlayToggleState.load(), 0);
}

#ifdef CORVADYNE_PROGRAM
// The program on a virtual X server: started with a VIP it shows the
// project's window; File > Exit ends it with status 0, and the
// project is in the recent-file list of its settings afterwards.
TEST(ProjectWindowsProgram, StartsWithAVipInAWindowAndExitsFromTheFileMenu) {
  TESTKIT_REQUIRE_TOOL("xvfb-run");
  TESTKIT_REQUIRE_TOOL("xdotool");
  TESTKIT_REQUIRE_TOOL("import");
  TESTKIT_REQUIRE_TOOL("crudini");
  testkit::TempDir dir;
  const fs::path song = dir / "song.VIP";
  {
    ASSERT_TRUE(StartupDefaults());
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 4;
    r.np_Name = "song.VIP";
    const std::string folder = dir.path().string();
    r.np_Folder = folder.c_str();
    r.np_Length = 44100 * 30;
    ProjektInfo* p = GlobalNewProjekt(&r);
    ASSERT_NE(p, nullptr);
    p->pi_HasFileName = 1;
    ASSERT_EQ(SaveProject(p, 0, 0, 1, 0), 1);
    DeleteProjekt(p);
    FreeSystemBase();
  }
  const std::string bytes = testkit::readFile(song);
  const fs::path shot = fs::current_path() / "program-with-song.png";
  const fs::path menuShot = fs::current_path() / "program-file-menu.png";
  fs::remove(shot);
  fs::remove(menuShot);
  const std::string script =
      "\"$1\" \"$2\" & pid=$!\n"
      "for i in $(seq 1 150); do\n"
      "  xdotool search --name 'song.VIP' >/dev/null 2>&1 && break; sleep 0.2\n"
      "done\n"
      "sleep 2\n"
      "import -window root \"$3\"\n"
      // A click on "Datei" in the menu bar opens the project window's file
      // menu; its last item, "&Beenden", lies below the one recent entry.
      "xdotool mousemove 25 32 click 1; sleep 1; xdotool mousemove 50 215; sleep 0.3\n"
      "import -window root \"$4\"; xdotool click 1\n"
      "for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done\n"
      "if kill -0 $pid 2>/dev/null; then kill $pid; wait $pid; echo still-running; exit 9; fi\n"
      "wait $pid; echo exit=$?\n";
  const testkit::ToolResult r = testkit::runTool(
      {"env", "HOME=" + dir.path().string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
       "XDG_DATA_HOME=" + (dir / "data").string(), "QT_QPA_PLATFORM=xcb", "LANG=de_DE.UTF-8",
       // The desktop bus library leaves a block at exit that is not ours.
       "ASAN_OPTIONS=detect_leaks=0", "xvfb-run", "-a", "-s", "-screen 0 1280x800x24", "sh", "-c",
       script, "run", CORVADYNE_PROGRAM, song.string(), shot.string(), menuShot.string()});
  EXPECT_NE(r.output.find("exit=0"), std::string::npos) << r.output;
  EXPECT_TRUE(fs::exists(shot));
  EXPECT_TRUE(fs::exists(menuShot));
  EXPECT_EQ(testkit::readFile(song), bytes) << "opening never writes";
  // The settings file of the run holds the project as its first recent entry.
  std::string ini;
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    if (e.path().extension() == ".ini" &&
        testkit::readFile(e.path()).find("[Recent File List]") != std::string::npos)
      ini = e.path().string();
  ASSERT_FALSE(ini.empty());
  EXPECT_EQ(testkit::expectTool({"crudini", "--get", ini, "Recent File List", "File1"}),
            song.string() + "\n");
}

// The program on a virtual X server, started with a VIP written by the
// project writer: the window shows the virtual project's menu, whose
// "&Bearbeiten" opens from the keyboard (the screen changes; with the wave
// project menu Alt+B opens nothing); Space plays, and the moving play
// cursor changes the screen while nothing else does; Space stops, and
// File > Exit from the keyboard ends the program with status 0.
TEST(ProjectWindowsProgram, AVipFromTheCommandLineOpensItsEditMenuAndPlaysWithSpace) {
  TESTKIT_REQUIRE_TOOL("xvfb-run");
  TESTKIT_REQUIRE_TOOL("xdotool");
  TESTKIT_REQUIRE_TOOL("import");
  TESTKIT_REQUIRE_TOOL("compare");
  TESTKIT_REQUIRE_TOOL("sox");
  testkit::TempDir dir;
  const fs::path song = dir / "song.VIP";
  // Twenty seconds of a tone made by sox, in the VIP's first track.
  const fs::path take = dir / "take.wav";
  testkit::expectTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", take.string(), "synth",
                       "20", "sine", "440", "vol", "0.3"});
  const std::string takeBytes = testkit::readFile(take);
  {
    ASSERT_TRUE(StartupDefaults());
    ProjektInfo* wave = LoadWaveFileAsProject(take.c_str());
    ASSERT_NE(wave, nullptr);
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 4;
    r.np_Name = "song.VIP";
    const std::string folder = dir.path().string();
    r.np_Folder = folder.c_str();
    r.np_Length = 44100 * 30;
    ProjektInfo* p = GlobalNewProjekt(&r);
    ASSERT_NE(p, nullptr);
    SysBase->sb_CurrentProjekt = wave;
    ASSERT_NE(InsertWaveProjectObject(p, 0, 0, 0, 0, 0, "take", 0, nullptr, 1, 0, 0), nullptr);
    SysBase->sb_CurrentProjekt = nullptr;
    p->pi_HasFileName = 1;
    ASSERT_EQ(SaveProject(p, 0, 0, 1, 0), 1);
    CloseAllProjects(0);
    FreeSystemBase();
  }
  const std::string bytes = testkit::readFile(song);
  const fs::path out = fs::current_path();
  const std::vector<std::string> shots = {"program-vip-window.png", "program-vip-idle.png",
                                          "program-vip-edit-menu.png", "program-vip-stopped.png",
                                          "program-vip-playing-1.png",
                                          "program-vip-playing-2.png", "program-vip-file-menu.png"};
  for (const auto& s : shots) fs::remove(out / s);
  // Pixels that differ between two screenshots ("compare" writes the count
  // to its error output).
  const std::string script =
      "cd \"$3\"\n"
      "diff() { compare -metric AE \"$1\" \"$2\" null: 2>&1 | cut -d' ' -f1; }\n"
      "\"$1\" \"$2\" & pid=$!\n"
      "for i in $(seq 1 150); do\n"
      "  xdotool search --name 'song.VIP' >/dev/null 2>&1 && break; sleep 0.2\n"
      "done\n"
      // Without a window manager the keyboard goes to the window under the
      // pointer.
      "xdotool mousemove 640 400; sleep 3\n"
      "import -window root program-vip-window.png; sleep 1\n"
      "import -window root program-vip-idle.png\n"
      "echo idle=$(diff program-vip-window.png program-vip-idle.png)\n"
      "xdotool key alt+b; sleep 1\n"
      "import -window root program-vip-edit-menu.png\n"
      "echo menu=$(diff program-vip-idle.png program-vip-edit-menu.png)\n"
      // A click outside closes the menu; the pointer goes back over the
      // project window.
      "xdotool mousemove 640 650 click 1; sleep 0.5; xdotool mousemove 640 400; sleep 1\n"
      "import -window root program-vip-stopped.png\n"
      "xdotool key space; sleep 1.5\n"
      "import -window root program-vip-playing-1.png; sleep 1.5\n"
      "import -window root program-vip-playing-2.png\n"
      "echo started=$(diff program-vip-stopped.png program-vip-playing-1.png)\n"
      "echo moved=$(diff program-vip-playing-1.png program-vip-playing-2.png)\n"
      "xdotool key space; sleep 1\n"
      // "Datei" in the menu bar; its last item, "&Beenden", lies below the
      // one recent entry.
      "xdotool mousemove 25 32 click 1; sleep 1; xdotool mousemove 50 215; sleep 0.3\n"
      "import -window root program-vip-file-menu.png; xdotool click 1\n"
      "for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done\n"
      "if kill -0 $pid 2>/dev/null; then kill $pid; wait $pid; echo still-running; exit 9; fi\n"
      "wait $pid; echo exit=$?\n";
  const testkit::ToolResult r = testkit::runTool(
      {"env", "HOME=" + dir.path().string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
       "XDG_DATA_HOME=" + (dir / "data").string(), "QT_QPA_PLATFORM=xcb", "LANG=de_DE.UTF-8",
       "ASAN_OPTIONS=detect_leaks=0", "xvfb-run", "-a", "-s", "-screen 0 1280x800x24", "sh", "-c",
       script, "run", CORVADYNE_PROGRAM, song.string(), out.string()});
  // The number after "name=" in the script's output; -1 when it is missing.
  auto count = [&](const std::string& name) -> long {
    const size_t at = r.output.find(name + "=");
    if (at == std::string::npos) return -1;
    return std::strtol(r.output.c_str() + at + name.size() + 1, nullptr, 10);
  };
  for (const auto& s : shots) EXPECT_TRUE(fs::exists(out / s)) << s;
  EXPECT_EQ(count("idle"), 0) << "nothing moves on its own\n" << r.output;
  EXPECT_GT(count("menu"), 0) << "the edit menu opened\n" << r.output;
  EXPECT_GT(count("started"), 0) << "Space started playback\n" << r.output;
  EXPECT_NE(r.output.find("exit=0"), std::string::npos) << r.output;
  EXPECT_EQ(testkit::readFile(song), bytes) << "opening never writes";
  EXPECT_EQ(testkit::readFile(take), takeBytes) << "playing never writes";
}
#endif
