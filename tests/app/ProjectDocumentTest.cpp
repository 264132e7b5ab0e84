// The project document on the real main frame, driven by messages: closing
// a project that plays or records, a wave project that an open VIP still
// uses, the save question and who is spared it, a failed save, the control
// surface's notice for the last ordinary VIP (read on the other end of a
// local socket, as a connected client would), the HD wave project's header
// and closed-path notice from the destructor, and file opening through the
// template, which only plays a preview. Playback runs on the null devices.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "AudioEffects/AudioEffectsHooks.h"
#include "app/AppCommands.h"
#include "app/Cor4Doc.h"
#include "app/DocCommands.h"
#include "app/CorMDIChildWnd.h"
#include "app/DocumentChecks.h"
#include "app/Heartbeat.h"
#include "app/HeartbeatCallees.h"
#include "app/HeartbeatWiring.h"
#include "engine/EngineServices.h"
#include "engine/VipRender.h"
#include "app/Cor4View.h"
#include "app/CorStatusBar.h"
#include "app/MainFrame.h"
#include "app/MessageLoop.h"
#include "app/QtShellHook.h"
#include "app/QtUiHook.h"
#include "app/SplashWnd.h"
#include "arranger/model/ObjectPositions.h"
#include "arranger/model/ObjectSplit.h"
#include "core/KeyState.h"
#include "core/Lists.h"
#include "core/NewProjectRequest.h"
#include "core/Progress.h"
#include "core/ProjectLifecycle.h"
#include "core/SampleCursor.h"
#include "core/SampleStore.h"
#include "core/SampleStoreHooks.h"
#include "core/Settings.h"
#include "core/SettingsFiles.h"
#include "core/SettingsIni.h"
#include "dialogs/model/WaveUndoCopies.h"
#include "core/ShellHooks.h"
#include "core/SystemBase.h"
#include "core/WaveProjectInsert.h"
#include "engine/MtcSync.h"
#include "engine/OutputDevices.h"
#include "engine/OutputUnits.h"
#include "engine/PlayPositionFollow.h"
#include "engine/PlaySpeed.h"
#include "engine/PlayUnit.h"
#include "engine/PlaybackControl.h"
#include "engine/PlaybackThread.h"
#include "platform/audio/AudioDeviceList.h"
#include "platform/base/Paths.h"
#include "platform/ui/frame/MdiWindows.h"
#include "platform/ui/frame/MenuResources.h"
#include "platform/ui/wnd/CommonDialogs.h"
#include "platform/ui/wnd/Dialog.h"
#include "platform/ui/wnd/Window.h"
#include "project/ProjectFileReader.h"
#include "project/ProjectOpenSave.h"
#include "record/InputMonitoring.h"
#include "record/RecordState.h"
#include "record/RecordUnit.h"
#include "platform/ui/wnd/ToolTips.h"
#include "tests/core/ScriptedFileRequester.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/kit/TestKit.h"
#include "transport/ControlSurface.h"

namespace {

namespace fs = std::filesystem;
using plat::HWND;

// The other end of a control-surface client's connection.
class SurfaceClient {
 public:
  SurfaceClient() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) == 0) AddControlSurfacePeer(fds_[0]);
  }
  ~SurfaceClient() {
    RemoveControlSurfacePeer(fds_[0]);
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  // Everything sent so far.
  std::string received() {
    std::string all;
    char buffer[512];
    pollfd p{fds_[1], POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = ::read(fds_[1], buffer, sizeof buffer);
      if (n <= 0) break;
      all.append(buffer, static_cast<size_t>(n));
    }
    return all;
  }

 private:
  int fds_[2] = {-1, -1};
};

class ProjectDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The null devices: playback runs on a stereo device at 44100 Hz.
    plat::AudioDeviceDesc stereo;
    stereo.name = "Null Stereo";
    stereo.outputChannels = 2;
    stereo.inputChannels = 2;
    stereo.sampleRates = {44100, 48000};
    stereo.nativeEncodings = {plat::SampleEncoding::Int16};
    plat::setNullDevices({stereo});
    plat::AudioDeviceList::setBackends(plat::AudioBackends::NullOnly);
    plat::NullDeviceClock::setManual(true);
    ASSERT_TRUE(StartupDefaults());
    NumberOutputUnits();
    ClearOutputDeviceTables();
    ASSERT_EQ(StartPlaybackThread(), 1);
    SysBase->sb_OutputDevice = 0;

    InstallAudioEffectsHooks();
    setShellHook(&shell);
    plat::resetWindowSystemForTesting();
    plat::setMessageClock(&clock);
    plat::registerFrameKitClasses();
    plat::clearMenuResources();
    ASSERT_GT(plat::loadMenuResources(plat::programFolder() / "menus"), 0);
    SetMainSettingsFilePath(dir.path() / "corvadyne.ini");
    saved = MainSettings;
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
    plat::setAppCommandTarget(commands.get());
    InstallProjectWindowHooks();
    plat::pumpMessages();
  }
  void TearDown() override {
    plat::setModalTestHook(nullptr);
    StopPlayback(0x3);
    CloseAllAudioOutUnits();
    RecordRunning.store(0);
    RecordingProject = nullptr;
    plat::setAppCommandTarget(nullptr);
    PendingNewProjekt = nullptr;
    CreatedNewProjekt = nullptr;
    frame.reset();
    commands.reset();
    sampleStoreHooks().hasProjectWindow = nullptr;
    sampleStoreHooks().isProjectWindowVisible = nullptr;
    sampleStoreHooks().closeProjectWindow = nullptr;
    projectOpenSaveHooks() = ProjectOpenSaveHooks{};
    followServices() = FollowServices{};
    keyRoutingServices() = KeyRoutingServices{};
    MainSettings = saved;
    plat::resetWindowSystemForTesting();
    plat::setMessageClock(nullptr);
    plat::clearMenuResources();
    SetMainSettingsFilePath({});
    SetPlayProject(nullptr);
    for (PlayUnit& u : PlayUnits) u.project = nullptr;
    FreeSystemBase();
    setShellHook(nullptr);
    plat::NullDeviceClock::setManual(false);
    plat::setNullDevices({});
    plat::AudioDeviceList::refresh();
    ClearOutputDeviceTables();
  }

  HWND client() const { return frame->mdiClient(); }
  ProjektInfo* open(NewProjektParams& r) {
    r.np_Folder = folder.c_str();
    PendingNewProjekt = &r;
    ProjektInfo* p = RunNewProjectCommand();
    PendingNewProjekt = nullptr;
    plat::pumpMessages();
    return p;
  }
  ProjektInfo* openVip(const char* name) {
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 2;
    r.np_Name = name;
    r.np_Length = 44100 * 5;
    return open(r);
  }
  ProjektInfo* openWave(const char* name, uint32_t storage) {
    NewProjektParams r;
    r.np_Kind = kProjektKindWave;
    r.np_Tracks = 1;
    r.np_SampleFlags = storage | kSiStereo;
    r.np_Length = 44100 * 2;
    r.np_Name = name;
    return open(r);
  }
  HWND windowOf(ProjektInfo* p) {
    CCor4Doc* doc = DocumentOfProject(p);
    return doc && doc->frame() ? doc->frame()->hwnd() : nullptr;
  }
  void close(HWND w) {
    plat::SendMessage(w, plat::WM_CLOSE, 0, 0);
    plat::pumpMessages();
  }
  int questions() const {
    int n = 0;
    for (const auto& r : ui.records())
      if (r.kind == testkit::ScriptedUiHook::Record::Kind::Requester) ++n;
    return n;
  }
  static bool listed(ProjektInfo* p) { return IsVIPProject(p) || IsProjectLoaded(p); }

  testkit::TempDir dir;
  std::string folder = dir.path().string();
  plat::ManualClock clock;
  std::unique_ptr<CMainFrame> frame;
  std::unique_ptr<CCor4AppCommands> commands;
  testkit::ScriptedUiHook ui;
  QtShellHook shell;
  ProgramSettings saved;
};

// The program's heartbeat on the frame's timer: numbered autosaves of a
// changed VIP, then every tick moves the play cursor of the playing VIP
// that its view draws; a preview playing leaves the cursor where it is.
TEST_F(ProjectDocumentTest, TheHeartbeatBacksUpAndMovesThePlayCursorOfAPlayingVip) {
  const HeartbeatCallees savedCallees = heartbeatCallees();
  InstallHeartbeat();
  const EngineServices savedEngine = engineServices();
  InstallVipRenderer();  // as the program's start-up does
  PreviewWithoutCursor.store(0);
  SetActiveProject(nullptr);  // no window activation named one yet
  KeyStateReset();            // no key held from before
  SetPlaySpeed(1.0);          // other tests leave other speeds behind
  heartbeatState() = HeartbeatState{};
  MainSettings.AutoSaveTime = 0;
  MainSettings.Flags9 &= ~static_cast<int32_t>(kFlags9BackupFolder);
  ASSERT_NE(openWave("Source.wav", kStorageRam), nullptr);  // a VIP saves with a wave loaded
  ProjektInfo* p = openVip("Beat.VIP");
  ASSERT_NE(p, nullptr);
  CCor4View* view = ViewOfProject(p);
  ASSERT_NE(view, nullptr);
  p->pi_HasFileName = 1;
  p->pi_Options |= kPiOptionAutoSave | kPiOptionAutoSaveNumbered;
  int64_t now = 1000;
  auto tick = [&] {
    now += kHeartbeatMs;
    clock.set(now);
    plat::SendMessage(frame->hwnd(), plat::WM_TIMER, kHeartbeatTimer, 0);
  };
  for (int pass = 0; pass < 3; ++pass) {
    p->pi_Changes = 1;
    tick();
  }
  EXPECT_STREQ(frame->statusPanes[2].text, "AutoSave Backup 3");
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(fs::exists(dir.path() / ("Beat_BAK" + std::to_string(i) + ".VIP"))) << i;
  EXPECT_EQ(p->pi_Changes, kAutoSavedMarker);

  p->pi_Changes = 0;
  ASSERT_EQ(StartProjectPlayback(p, 0), 1);
  ASSERT_EQ(PlaybackRunning.load(), 1);
  PlayUnit* unit = GetMainAudioOutUnit(p);
  ASSERT_NE(unit, nullptr);
  // One buffer (eight 512-frame periods) played, and the playback thread
  // has refilled it.
  auto playOneBuffer = [&] {
    const int64_t before = std::atomic_ref<int64_t>(unit->outputCounter).load();
    plat::NullDeviceClock::step(8);
    for (int i = 0; i < 600 && std::atomic_ref<int64_t>(unit->outputCounter).load() <= before &&
                    PlaybackRunning.load();
         ++i) {
      plat::pumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  std::vector<int64_t> cursors;
  for (int i = 0; i < 6; ++i) {
    playOneBuffer();
    tick();
    cursors.push_back(view->playCursor());
  }
  EXPECT_GT(cursors.back(), 0) << "the cursor moved";
  for (size_t i = 1; i < cursors.size(); ++i) EXPECT_GE(cursors[i], cursors[i - 1]) << i;
  EXPECT_GT(cursors.back(), cursors.front());
  plat::InvalidateRect(view->hwnd(), nullptr, true);
  plat::pumpMessages();
  EXPECT_TRUE(plat::saveWindowPng(frame->hwnd(), "heartbeat-autosave-and-cursor.png"));

  // With a preview playing the cursor stays.
  PreviewWithoutCursor.store(1);
  const int64_t held = view->playCursor();
  for (int i = 0; i < 3; ++i) {
    playOneBuffer();
    tick();
  }
  EXPECT_EQ(view->playCursor(), held);
  PreviewWithoutCursor.store(0);
  StopPlayback(0x3);
  heartbeatCallees() = savedCallees;
  heartbeatState() = HeartbeatState{};
  engineServices() = savedEngine;
}

TEST_F(ProjectDocumentTest, ClosingWhileTheProjectPlaysOnlyStopsPlayback) {
  ProjektInfo* p = openWave("Play.wav", kStorageRam);
  ASSERT_NE(p, nullptr);
  const HWND w = windowOf(p);
  ASSERT_NE(w, nullptr);
  p->pi_Changes = 0;
  ASSERT_EQ(StartProjectPlayback(p, 0), 1);
  ASSERT_EQ(PlaybackRunning.load(), 1);
  close(w);
  EXPECT_EQ(PlaybackRunning.load(), 0) << "the close stopped playback";
  EXPECT_TRUE(plat::IsWindow(w)) << "and kept the window";
  EXPECT_TRUE(listed(p));
  EXPECT_EQ(questions(), 0);
  // The second close goes on; the destructor let go of the play project.
  close(w);
  EXPECT_FALSE(plat::IsWindow(w));
  EXPECT_EQ(SysBase->sb_ProjektCount, 0);
  EXPECT_EQ(GetPlayProject(), nullptr);
}

TEST_F(ProjectDocumentTest, AWaveProjectAnOpenVipUsesIsHiddenUntilTheVipLetsGo) {
  ProjektInfo* wave = openWave("Used.wav", kStorageRam);
  ProjektInfo* vip = openVip("Uses.VIP");
  ASSERT_TRUE(wave && vip);
  wave->pi_Changes = 0;
  const HWND waveWindow = windowOf(wave), vipWindow = windowOf(vip);
  ASSERT_TRUE(waveWindow && vipWindow);
  SysBase->sb_CurrentProjekt = wave;
  PlayListEntry* object = InsertWaveProjectObject(vip, 0, 0, 0, 0, 0, "Used", 0, nullptr, 1, 0, 0);
  SysBase->sb_CurrentProjekt = nullptr;
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(IsProjectInUse(wave), 1);
  frame->mdiActivate(waveWindow);
  plat::pumpMessages();

  close(waveWindow);
  EXPECT_TRUE(plat::IsWindow(waveWindow)) << "hidden, not closed";
  EXPECT_FALSE(plat::IsWindowVisible(waveWindow));
  EXPECT_NE(DocumentOfProject(wave), nullptr) << "the document survives";
  EXPECT_TRUE(listed(wave));
  plat::MdiChildWindow* active = frame->mdiGetActive();
  EXPECT_EQ(active ? active->hwnd() : nullptr, vipWindow) << "the next window is active";
  // Its placement was stored for the next wave project's window.
  EXPECT_NE(GetIniInt("Windows", "WaveProjectRightEdge", -12345), -12345);

  // The VIP lets go of its object: the next close is for real.
  auto* track = reinterpret_cast<SampleInfo*>(ListFirst(&vip->pi_Samples));
  ASSERT_EQ(RemovePlayListEntry(vip, track, object), 1);
  ASSERT_EQ(IsProjectInUse(wave), 0);
  close(waveWindow);
  EXPECT_FALSE(plat::IsWindow(waveWindow));
  EXPECT_FALSE(listed(wave));
  EXPECT_TRUE(plat::IsWindow(vipWindow));
}

TEST_F(ProjectDocumentTest, ClosingWhileRecordingStopsTheRecordingAndRefuses) {
  ProjektInfo* vip = openVip("Take.VIP");
  ASSERT_NE(vip, nullptr);
  vip->pi_Changes = 0;
  const HWND w = windowOf(vip);
  // The recording state of a running multitrack recording of this VIP.
  RecordingProject = vip;
  RecordRunning.store(1);
  close(w);
  EXPECT_EQ(RecordRunning.load(), 0) << "stopped";
  EXPECT_EQ(RecordingProject, nullptr);
  EXPECT_TRUE(plat::IsWindow(w)) << "refused";
  close(w);
  EXPECT_FALSE(plat::IsWindow(w));
}

TEST_F(ProjectDocumentTest, TheSaveQuestionSparesHdWaveAndInternalAndUnchangedProjects) {
  struct Case {
    const char* name;
    bool wave;
    int changes;
  } spared[] = {
      {"Hd.wav", true, 3}, {"Preview", false, 1},  {"undo", false, 1},
      {"Clip", false, 1},  {"VIRTCLIP", false, 1}, {"Plain.VIP", false, 0},
  };
  for (const Case& c : spared) {
    SCOPED_TRACE(c.name);
    ProjektInfo* p = c.wave ? openWave(c.name, kSiDisk) : openVip(c.name);
    ASSERT_NE(p, nullptr);
    const HWND w = windowOf(p);
    ASSERT_NE(w, nullptr);
    p->pi_Changes = c.changes;
    close(w);
    EXPECT_FALSE(plat::IsWindow(w));
    EXPECT_EQ(questions(), 0);
  }
}

TEST_F(ProjectDocumentTest, AnswersToTheSaveQuestionAndAFailedSave) {
  ProjektInfo* p = openVip("Changed.VIP");
  ASSERT_NE(p, nullptr);
  const HWND w = windowOf(p);
  p->pi_Changes = 4;
  // "&Abbruch" keeps the window.
  ui.queueRequesterAnswer(1);
  close(w);
  EXPECT_TRUE(plat::IsWindow(w));
  EXPECT_EQ(questions(), 1);
  // "Projekt &speichern" with a save that fails (the save-as is cancelled):
  // the window and the project stay as they were.
  p->pi_HasFileName = 0;
  ScriptedFileRequester files;
  files.queueCancel();
  ui.queueRequesterAnswer(0);
  close(w);
  EXPECT_EQ(questions(), 2);
  EXPECT_TRUE(plat::IsWindow(w));
  EXPECT_TRUE(IsVIPProject(p));
  EXPECT_EQ(p->pi_Changes, 4);
  EXPECT_EQ(p->pi_State & kPiStateWindowClosed, 0u);
  EXPECT_FALSE(fs::exists(dir / "Changed.VIP"));
  // "&Nicht speichern" closes without saving.
  ui.queueRequesterAnswer(2);
  close(w);
  EXPECT_EQ(questions(), 3);
  EXPECT_FALSE(plat::IsWindow(w));
  EXPECT_EQ(SysBase->sb_PLProjektCount, 0);
  EXPECT_FALSE(fs::exists(dir / "Changed.VIP"));
}

// "Projekt &speichern" brings the mixer state up to date (the track name
// still typed in the mixer's edit) before the file is written.
namespace {
ProjektInfo* g_committedFor = nullptr;
bool g_fileExistedAtCommit = false;
std::string g_savedPath;
void commitTypedTrackName(ProjektInfo* p) {
  g_committedFor = p;
  g_fileExistedAtCommit = fs::exists(g_savedPath);
}
}  // namespace

TEST_F(ProjectDocumentTest, SavingFromTheQuestionCommitsTheMixerStateFirst) {
  ProjektInfo* p = openVip("Mixed.VIP");
  ASSERT_NE(p, nullptr);
  const HWND w = windowOf(p);
  g_savedPath = (dir / "Mixed.VIP").string();
  g_committedFor = nullptr;
  g_fileExistedAtCommit = true;
  projectOpenSaveHooks().commitMixerNameEdit = &commitTypedTrackName;
  p->pi_HasFileName = 1;
  p->pi_Changes = 2;
  ui.queueRequesterAnswer(0);
  close(w);
  EXPECT_EQ(questions(), 1);
  EXPECT_EQ(g_committedFor, p);
  EXPECT_FALSE(g_fileExistedAtCommit) << "the mixer state is taken before the write";
  EXPECT_FALSE(plat::IsWindow(w)) << "a successful save lets the window close";
  EXPECT_TRUE(fs::exists(g_savedPath));
  // Without a project nothing is saved and the mixer is not asked.
  g_committedFor = p;
  EXPECT_EQ(CheckProjectStateForSave(nullptr), 0);
  EXPECT_EQ(g_committedFor, p);
}

TEST_F(ProjectDocumentTest, ANewWindowMarksItsDisplayAndClosingReleasesTheRecordInputs) {
  ProjektInfo* p = openVip("Inputs.VIP");
  ASSERT_NE(p, nullptr);
  const HWND w = windowOf(p);
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n)) {
    const auto* t = reinterpret_cast<SampleInfo*>(n);
    EXPECT_NE(t->si_Displays[p->pi_CurrentDisplay].flags & 1u, 0u);
    EXPECT_EQ(t->si_Displays[p->pi_CurrentDisplay].s1, p->pi_Length - 1);
  }
  EXPECT_TRUE(plat::toolTipsEnabled(w)) << "tool tips unless Flags2 0x400";
  ProjektInfo* other = openVip("Other.VIP");
  ASSERT_NE(other, nullptr);
  GetRecordUnit(5)->ru_TargetProject[1] = p;
  GetRecordUnit(127)->ru_TargetProject[0] = p;
  GetRecordUnit(6)->ru_TargetProject[0] = other;
  p->pi_Changes = 0;
  close(w);
  ASSERT_FALSE(plat::IsWindow(w));
  EXPECT_EQ(GetRecordUnit(5)->ru_TargetProject[1], nullptr);
  EXPECT_EQ(GetRecordUnit(127)->ru_TargetProject[0], nullptr);
  EXPECT_EQ(GetRecordUnit(6)->ru_TargetProject[0], other) << "another project's input stays";
  GetRecordUnit(6)->ru_TargetProject[0] = nullptr;
  // Without tool tips by the setting.
  MainSettings.Flags2 |= kFlags2NoToolTips;
  ProjektInfo* plain = openVip("Plain.VIP");
  EXPECT_FALSE(plat::toolTipsEnabled(windowOf(plain)));
  for (ProjektInfo* q : {other, plain}) q->pi_Changes = 0;
}

TEST_F(ProjectDocumentTest, TheSyncOutputLetsGoOfAClosedProject) {
  syncHooks().post = [](uint32_t, uintptr_t, intptr_t) {};
  struct Case {
    const char* name;
    bool flags;
  } cases[] = {{"MTC out re-set with no project", true},
               {"without the flags the project is still released", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainSettings.Flags9 = c.flags ? (MainSettings.Flags9 | 0x100) : (MainSettings.Flags9 & ~0x100);
    MainSettings.SyncFlags = c.flags ? 0x800 : 0;
    ProjektInfo* p = openVip("Synced.VIP");
    ASSERT_NE(p, nullptr);
    p->pi_Changes = 0;
    SetupSync(p, kSyncMtcOut, 44100, 120.0, 4, 0.0, -1.0, 0.0);
    ASSERT_EQ(GetSyncProject(), p);
    ASSERT_NE(SyncStateWord.load() & kSyncMtcOut, 0u);
    close(windowOf(p));
    EXPECT_EQ(SysBase->sb_PLProjektCount, 0);
    EXPECT_EQ(GetSyncProject(), nullptr);
    if (c.flags) EXPECT_EQ(SyncStateWord.load() & kSyncMtcOut, 0u) << "the output was re-set";
  }
  SetupSync(nullptr, 0, 44100, 120.0, 4, 0.0, -1.0, 0.0);
  syncHooks() = SyncHooks{};
}

TEST_F(ProjectDocumentTest, AProjectDeletedBehindTheDocumentIsNotDeletedAgain) {
  ProjektInfo* p = openVip("Behind.VIP");
  ASSERT_NE(p, nullptr);
  const HWND w = windowOf(p);
  ASSERT_NE(w, nullptr);
  DeleteProjekt(p);
  ASSERT_EQ(SysBase->sb_PLProjektCount, 0);
  // The close asks nothing and frees nothing twice (the sanitizer watches).
  close(w);
  EXPECT_FALSE(plat::IsWindow(w));
  EXPECT_EQ(questions(), 0);
}

TEST_F(ProjectDocumentTest, WhileRecordingABlockedCommandIsAnsweredAndGoesNowhere) {
  ProjektInfo* p = openVip("Route.VIP");
  ASSERT_NE(p, nullptr);
  CCor4Doc* doc = DocumentOfProject(p);
  ASSERT_NE(doc, nullptr);
  // Ids that no document table handles.
  constexpr plat::UINT kBlocked = 30001, kFree = 30002;
  RecordingCommandFilter = [](plat::UINT id) { return id == kBlocked; };
  EXPECT_FALSE(doc->onCmdMsg(kBlocked, plat::CN_COMMAND, nullptr)) << "not recording";
  // A multitrack recording of a VIP runs.
  monitoringHooks().playbackRuns = [] { return true; };
  MainSettings.Flags = (MainSettings.Flags | 0x4) & ~0x8;
  sb_RecordState.fetch_or(0x80);
  RecordRunning.store(1);
  ASSERT_TRUE(RecordingRuns());
  EXPECT_TRUE(doc->onCmdMsg(kBlocked, plat::CN_COMMAND, nullptr)) << "answered as handled";
  EXPECT_FALSE(doc->onCmdMsg(kFree, plat::CN_COMMAND, nullptr)) << "other commands route on";
  RecordRunning.store(0);
  sb_RecordState.fetch_and(~0x80u);
  monitoringHooks() = MonitoringHooks{};
  RecordingCommandFilter = nullptr;
  p->pi_Changes = 0;
}

TEST_F(ProjectDocumentTest, ADocumentWithoutProjectRefusesToBindAndTakesNothingDown) {
  ProjektInfo* vip = openVip("Stays.VIP");
  ASSERT_NE(vip, nullptr);
  vip->pi_Changes = 0;
  SurfaceClient surface;
  {
    std::unique_ptr<plat::Document> doc = CCor4Doc::CreateObject();
    auto* own = dynamic_cast<CCor4Doc*>(doc.get());
    ASSERT_NE(own, nullptr);
    // The created-project slot still names the open VIP, which has its
    // document: it is not bound twice.
    ASSERT_EQ(CreatedNewProjekt, vip);
    EXPECT_FALSE(own->onNewDocument()) << "no request, no project";
    EXPECT_EQ(own->project(), nullptr);
    EXPECT_EQ(own->getDefaultMenu(), nullptr) << "the template's menu serves";
    EXPECT_TRUE(own->OnSaveDocument("/nowhere/at/all.VIP"));
    EXPECT_TRUE(own->canCloseFrame(nullptr));
    EXPECT_EQ(surface.received(), "") << "an ordinary VIP is still open";
  }
  EXPECT_TRUE(IsVIPProject(vip)) << "nothing was taken down";
  EXPECT_NE(windowOf(vip), nullptr);
  const auto records = ui.records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back().text, "No GlobalNewProjekt in OnNewDocument");
  EXPECT_FALSE(fs::exists("/nowhere/at/all.VIP"));
}

TEST_F(ProjectDocumentTest, TheLastOrdinaryVipTellsTheControlSurface) {
  SurfaceClient surface;
  ASSERT_EQ(ControlSurfacePeerCount(), 1);
  ProjektInfo* first = openVip("First.VIP");
  ProjektInfo* second = openVip("Second.VIP");
  ProjektInfo* clip = openVip("VirtClip");
  ASSERT_TRUE(first && second && clip);
  for (ProjektInfo* p : {first, second, clip}) p->pi_Changes = 0;
  close(windowOf(first));
  EXPECT_EQ(surface.received(), "") << "another ordinary VIP is open";
  // The clipboard VIP does not count.
  close(windowOf(second));
  EXPECT_EQ(surface.received(), "406 3 -1 0 -1 0 0 0 -1 -1.000 -1\n");
  close(windowOf(clip));
  EXPECT_EQ(surface.received(), "406 3 -1 0 -1 0 0 0 -1 -1.000 -1\n");
}

TEST_F(ProjectDocumentTest, AnHdWaveProjectsDestructorWritesItsHeaderAndAnnouncesThePath) {
  SurfaceClient surface;
  ProjektInfo* p = openWave("Take.wav", kSiDisk);
  ASSERT_NE(p, nullptr);
  const HWND w = windowOf(p);
  p->pi_Changes = 0;
  const fs::path header = dir / "Take.HDP";
  fs::remove(header);
  const int refreshes = TransportRefreshCount();
  close(w);
  ASSERT_FALSE(plat::IsWindow(w));
  EXPECT_EQ(SysBase->sb_ProjektCount, 0);
  EXPECT_GT(TransportRefreshCount(), refreshes);
  // No VIP is open: the control surface hears that no project is left.
  const std::string none = "406 3 -1 0 -1 0 0 0 -1 -1.000 -1\n";
  EXPECT_EQ(surface.received(), none + "302 " + header.string() + "\n");
  // The project code reads the header back: the wave project as it was.
  ASSERT_TRUE(fs::exists(header));
  EXPECT_GT(PeekProjectFileHeader(header.c_str(), 3), 0);
  ProjektInfo* back = ReadProjectFile(header.c_str(), nullptr, 0, nullptr, 0, 0, 0, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->pi_Kind, kProjektKindWave);
  EXPECT_EQ(back->pi_Length, 44100 * 2);
  EXPECT_NE(back->pi_Flags & kSiDisk, 0u);
  CloseAllProjects(0);

  // A RAM wave project announces its path unchanged, with code 303; with
  // "SyncFlags" bit 0x400 nothing is announced.
  ProjektInfo* ram = openWave("Memo.wav", kStorageRam);
  ASSERT_NE(ram, nullptr);
  ram->pi_Changes = 0;
  close(windowOf(ram));
  EXPECT_EQ(surface.received(), none + "303 " + (dir / "Memo.wav").string() + "\n");
  MainSettings.SyncFlags |= kSyncFlagsNoProjectNotices;
  ram = openWave("Quiet.wav", kStorageRam);
  ram->pi_Changes = 0;
  close(windowOf(ram));
  EXPECT_EQ(surface.received(), none);
}

TEST_F(ProjectDocumentTest, OpeningThroughTheTemplatePlaysThePreviewAndMakesNoWindow) {
  TESTKIT_REQUIRE_TOOL("sox");
  const fs::path wav = dir / "take.wav";
  testkit::expectTool({"sox", "-r", "44100", "-n", "-b", "16", "-c", "2", wav.string(), "synth",
                       "0.2", "sine", "440"});
  const std::string bytes = testkit::readFile(wav);
  plat::Document* doc = commands->docTemplate().openDocumentFile((dir / "take").c_str(), true);
  EXPECT_EQ(doc, nullptr) << "answered FALSE";
  EXPECT_TRUE(plat::mdiChildren(client()).empty());
  EXPECT_EQ(LastPlayedFile(), wav.string());
  EXPECT_EQ(testkit::readFile(wav), bytes);
  StopPlayback(0x3);
}

TEST_F(ProjectDocumentTest, KeysAndButtonsResetTheSelectionCountCache) {
  ProjektInfo* vip = openVip("Count.VIP");
  ProjektInfo* wave = openWave("Src.wav", kStorageRam);
  ASSERT_TRUE(vip && wave);
  SysBase->sb_CurrentProjekt = wave;
  PlayListEntry* a = InsertWaveProjectObject(vip, 0, 0, 0, 0, 0, "", 0, nullptr, 1, 0, 0);
  PlayListEntry* b = InsertWaveProjectObject(vip, 0, 1, 0, 0, 0, "", 0, nullptr, 1, 0, 0);
  SysBase->sb_CurrentProjekt = nullptr;
  ASSERT_TRUE(a && b);
  a->ple_Flags |= kPleSelected;
  b->ple_Flags &= ~kPleSelected;
  EXPECT_EQ(CountSelectedObjects(vip, 256), 1);
  b->ple_Flags |= kPleSelected;
  plat::MSG move{};
  move.message = plat::WM_MOUSEMOVE;
  app::IsIdleMessage(&move);
  EXPECT_EQ(CountSelectedObjects(vip, 256), 1) << "a mouse move keeps the cache";
  plat::MSG click{};
  click.message = plat::WM_LBUTTONDOWN;
  app::IsIdleMessage(&click);
  EXPECT_EQ(CountSelectedObjects(vip, 256), 2);
  for (ProjektInfo* p : {vip, wave}) p->pi_Changes = 0;
}

TEST_F(ProjectDocumentTest, TheSaveQuestionOverAChangedVipOnTheFrame) {
  // The real boxes of the window layer, answered by the modal test hook.
  QtUiHook boxes;
  setUiHook(&boxes);
  boxes.setOwner(frame->hwnd());
  ProjektInfo* p = openVip("Song.VIP");
  ASSERT_NE(p, nullptr);
  const HWND w = windowOf(p);
  p->pi_Changes = 1;
  std::string text;
  std::vector<std::string> buttons;
  plat::setModalTestHook([&](HWND box) {
    text = plat::windowText(plat::GetDlgItem(box, plat::kMessageBoxTextId));
    for (int i = 0; i < 3; ++i)
      buttons.push_back(plat::windowText(plat::GetDlgItem(box, plat::kFirstRequesterButtonId + i)));
    plat::RedrawWindow(frame->hwnd(), nullptr, nullptr,
                       plat::RDW_INVALIDATE | plat::RDW_UPDATENOW | plat::RDW_ALLCHILDREN);
    plat::Rect r;
    plat::GetWindowRect(frame->hwnd(), &r);
    EXPECT_TRUE(plat::saveScreenPng(r, "project-save-question.png"));
    plat::SendMessage(plat::GetDlgItem(box, plat::kFirstRequesterButtonId + 2), plat::BM_CLICK, 0,
                      0);
  });
  close(w);
  plat::setModalTestHook(nullptr);
  setUiHook(&ui);
  EXPECT_NE(text.find("Song.VIP"), std::string::npos) << text;
  EXPECT_EQ(buttons,
            (std::vector<std::string>{"Projekt &speichern", "&Abbruch", "&Nicht speichern"}));
  EXPECT_FALSE(plat::IsWindow(w)) << "closed without saving";
  EXPECT_FALSE(fs::exists(dir / "Song.VIP"));
}

}  // namespace

#ifdef CORVADYNE_PROGRAM
// The program on a virtual X server, started with a VIP whose sound file
// it finds moved (which changes the VIP): File > Exit brings the save
// question; "&Nicht speichern", chosen from the keyboard, lets the program
// end with status 0, and neither the VIP nor the sound file is written.
TEST(ProjectDocumentProgram, ExitAfterAChangeAsksAndNotSavingEndsTheProgram) {
  TESTKIT_REQUIRE_TOOL("xvfb-run");
  TESTKIT_REQUIRE_TOOL("xdotool");
  TESTKIT_REQUIRE_TOOL("import");
  testkit::TempDir dir;
  const fs::path song = dir / "song.VIP";
  // A VIP playing a sound file that has since moved into a subfolder: the
  // program finds it there when it opens the VIP, which changes the VIP.
  fs::create_directories(dir / "takes");
  fs::create_directories(dir / "moved");
  {
    ASSERT_TRUE(StartupDefaults());
    NewProjektParams w;
    w.np_Kind = kProjektKindWave;
    w.np_Tracks = 1;
    w.np_SampleFlags = kSiDisk | kSiStereo;
    w.np_Length = 44100;
    w.np_Name = "take.wav";
    const std::string takes = (dir / "takes").string();
    w.np_Folder = takes.c_str();
    ProjektInfo* wave = GlobalNewProjekt(&w);
    ASSERT_NE(wave, nullptr);
    ASSERT_EQ(SaveProject(wave, 0, 0, 1, 0), 1);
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
  for (const auto& e : fs::directory_iterator(dir / "takes"))
    fs::rename(e.path(), dir / "moved" / e.path().filename());
  fs::remove(dir / "takes");
  const std::string bytes = testkit::readFile(song);
  const fs::path shot = fs::current_path() / "program-exit-question.png";
  fs::remove(shot);
  const std::string script =
      "\"$1\" \"$2\" & pid=$!\n"
      "for i in $(seq 1 150); do\n"
      "  w=$(xdotool search --name 'song.VIP' 2>/dev/null | head -1); [ -n \"$w\" ] && break; "
      "sleep 0.2\n"
      "done\n"
      "sleep 2\n"
      "xdotool mousemove 25 32 click 1; sleep 1; xdotool mousemove 50 215 click 1; sleep 1.5\n"
      // Without a question the exit would be over by now.
      "kill -0 $pid 2>/dev/null && echo question\n"
      "import -window root \"$3\"\n"
      "xdotool key Tab; sleep 0.2; xdotool key Tab; sleep 0.2; xdotool key Return\n"
      "for i in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.2; done\n"
      "if kill -0 $pid 2>/dev/null; then kill $pid; wait $pid; echo still-running; exit 9; fi\n"
      "wait $pid; echo exit=$?\n";
  const testkit::ToolResult r = testkit::runTool(
      {"env", "HOME=" + dir.path().string(), "XDG_CONFIG_HOME=" + (dir / "config").string(),
       "XDG_DATA_HOME=" + (dir / "data").string(), "QT_QPA_PLATFORM=xcb", "LANG=de_DE.UTF-8",
       "ASAN_OPTIONS=detect_leaks=0", "xvfb-run", "-a", "-s", "-screen 0 1280x800x24", "sh", "-c",
       script, "run", CORVADYNE_PROGRAM, song.string(), shot.string()});
  EXPECT_NE(r.output.find("question"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("exit=0"), std::string::npos) << r.output;
  EXPECT_TRUE(fs::exists(shot));
  EXPECT_EQ(testkit::readFile(song), bytes) << "the opened VIP is never written";
  EXPECT_FALSE(fs::exists(dir / "takes")) << "nothing saved where the file was";
}
#endif

namespace {

TEST_F(ProjectDocumentTest, TheReverseCommandOfAWaveWindowRunsTheDestructiveEffect) {
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Tracks = 1;
  r.np_SampleFlags = kStorageRam | kSiMono;
  r.np_Length = 4;
  r.np_Name = "Rev";
  ProjektInfo* p = open(r);
  ASSERT_NE(p, nullptr);
  CCor4Doc* doc = DocumentOfProject(p);
  ASSERT_NE(doc, nullptr);
  auto* s = reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
  VPointer* c = CreateSamplePointer(s, 0, kVpRead | kVpWrite, __FILE__, __LINE__, 0);
  ASSERT_NE(c, nullptr);
  for (double v : {1.0, 2.0, 3.0, 4.0}) PutNextSample(c, v);
  FreeVPointer(c, __FILE__, __LINE__);
  p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = 0;
  // The processing table's commands reach the driver through the service the
  // application object installs at its step 18.
  InstallDocumentProcessingServices();
  EXPECT_TRUE(doc->onCmdMsg(32871, plat::CN_COMMAND, nullptr));
  std::vector<double> out;
  c = CreateSamplePointer(s, 0, kVpRead, __FILE__, __LINE__, 0);
  ASSERT_NE(c, nullptr);
  for (int i = 0; i < 4; ++i) out.push_back(GetNextSample(c));
  FreeVPointer(c, __FILE__, __LINE__);
  EXPECT_EQ(out, (std::vector<double>{4, 3, 2, 1}));
  DiscardWaveUndoCopies(p);
  p->pi_Changes = 0;
}

}  // namespace
