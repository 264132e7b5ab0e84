#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "AudioEffects/AudioEffectsHooks.h"
#include "app/CorStatusBar.h"
#include "app/Heartbeat.h"
#include "app/HeartbeatCallees.h"
#include "app/HeartbeatWiring.h"
#include "app/MainFrame.h"
#include "app/SplashWnd.h"
#include "engine/TimecodeRing.h"
#include "core/Lists.h"
#include "core/NewProjectRequest.h"
#include "core/PathTable.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/SampleStore.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "core/SystemBase.h"
#include "platform/base/Paths.h"
#include "platform/ui/frame/MenuResources.h"
#include "platform/ui/wnd/StatusBar.h"
#include "platform/ui/wnd/Window.h"
#include "project/ProjectFileReader.h"
#include "project/ProjectLock.h"
#include "project/ProjectOpenSave.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/kit/TestKit.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string>& trace() {
  static std::vector<std::string> t;
  return t;
}
bool g_playing = false, g_preview = false, g_space = false, g_foreground = false;
bool g_continued = false;
ProjektInfo* g_active = nullptr;
PlayUnit* g_unit = reinterpret_cast<PlayUnit*>(0x1000);

std::string paneText(plat::HWND bar, int pane) {
  char text[512] = {};
  plat::SendMessage(bar, plat::SB_GETTEXT, static_cast<plat::WPARAM>(pane),
                    reinterpret_cast<plat::LPARAM>(text));
  return text;
}

class HeartbeatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    InstallAudioEffectsHooks();
    InstallProjectLockHooks();
    MissingSourceList().clear();
    plat::resetWindowSystemForTesting();
    plat::setMessageClock(&clock);
    plat::registerFrameKitClasses();
    plat::clearMenuResources();
    ASSERT_GT(plat::loadMenuResources(plat::programFolder() / "menus"), 0);
    SetMainSettingsFilePath(dir.path() / "corvadyne.ini");
    saved = MainSettings;
    MainSettings.Flags2 |= 0x8;
    MainSettings.Flags9 &= ~static_cast<int32_t>(kFlags9BackupFolder);
    MainSettings.AutoSaveTime = 0;
    savedSplash = SplashEnabled();
    EnableSplash(0);
    frame = std::make_unique<CMainFrame>();
    plat::Rect r{0, 0, 900, 600};
    ASSERT_TRUE(frame->loadFrame(kMainFrameResource,
                                 plat::WS_OVERLAPPEDWINDOW | plat::FWS_ADDTOTITLE, nullptr, &r));
    plat::ShowWindow(frame->hwnd(), plat::SW_SHOW);
    plat::pumpMessages();
    savedCallees = heartbeatCallees();
    InstallHeartbeat();
    heartbeatState() = HeartbeatState{};
    trace().clear();
    g_playing = g_preview = g_space = g_foreground = g_continued = false;
    g_active = nullptr;
  }
  void TearDown() override {
    heartbeatCallees() = savedCallees;
    heartbeatState() = HeartbeatState{};
    frame.reset();
    // The VIPs before the wave project their objects use.
    for (auto it = projects.rbegin(); it != projects.rend(); ++it)
      if (IsVIPProject(*it) || IsProjectLoaded(*it)) DeleteProjekt(*it);
    projects.clear();
    FreeSystemBase();
    MainSettings = saved;
    EnableSplash(savedSplash ? 1 : 0);
    plat::resetWindowSystemForTesting();
    plat::setMessageClock(nullptr);
    plat::clearMenuResources();
    SetMainSettingsFilePath({});
  }

  // One tick of timer 5173 at the given time, as the window gets it.
  void tick(int64_t at) {
    clock.set(at);
    plat::SendMessage(frame->hwnd(), plat::WM_TIMER, kHeartbeatTimer, 0);
  }
  std::string pane(int i) { return frame->statusPanes[static_cast<size_t>(i)].text; }
  plat::HWND bar() { return frame->statusBar()->hwnd(); }

  // A one-track VIP in its own folder holding an object of a mono wave
  // file that sox made, saved once by the project writer.
  ProjektInfo* SavedVip(const char* name, uint32_t options) {
    const fs::path audio = dir.path() / "Audio";
    fs::create_directories(audio);
    const fs::path wav = audio / "take.wav";
    if (!fs::exists(wav))
      testkit::expectTool({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", wav.string(),
                           "synth", "1000s", "sine", "440"});
    if (!wave) {
      NewProjektParams r;
      r.np_Kind = kProjektKindWave;
      r.np_Tracks = 1;
      r.np_Length = 1000;
      r.np_SampleFlags = kStorageExistingFile | kSiWaveFile | kSiMono;
      std::snprintf(r.np_SourceName, sizeof r.np_SourceName, "take.wav");
      r.np_Name = "take.wav";
      const std::string f = audio.string();
      r.np_Folder = f.c_str();
      wave = GlobalNewProjekt(&r);
      if (wave) projects.push_back(wave);
    }
    EXPECT_NE(wave, nullptr);
    const fs::path folder = dir.path() / "Songs";
    fs::create_directories(folder);
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 1;
    r.np_Name = name;
    const std::string f = folder.string();
    r.np_Folder = f.c_str();
    ProjektInfo* p = GlobalNewProjekt(&r);
    EXPECT_NE(p, nullptr);
    if (!p) return nullptr;
    projects.push_back(p);
    std::snprintf(p->pi_Path, sizeof p->pi_Path, "%s/", f.c_str());
    p->pi_HasFileName = 1;
    auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, 0));
    e->ple_Project = wave;
    e->ple_Sample = reinterpret_cast<SampleInfo*>(ListFirst(&wave->pi_Samples));
    e->ple_EndZeit = e->ple_SourceEnd = 1000;
    LockSample(e->ple_Sample);
    auto* track = reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
    ListAddTail(&track->si_Objects, &e->ple_Node, &track->si_ObjectCount, 0);
    p->pi_Length = 1000;
    EXPECT_EQ(SaveProject(p, 0, 0, 1, 0), 1);
    p->pi_Options |= options;
    return p;
  }
  fs::path songs() const { return dir.path() / "Songs"; }

  testkit::TempDir dir;
  testkit::ScriptedUiHook ui;
  plat::ManualClock clock;
  std::unique_ptr<CMainFrame> frame;
  ProgramSettings saved;
  bool savedSplash = true;
  HeartbeatCallees savedCallees;
  ProjektInfo* wave = nullptr;
  std::vector<ProjektInfo*> projects;
};

// The project a backup file holds, opened as the user opens it.
struct OpenedBackup {
  ProjektInfo* p = nullptr;
  explicit OpenedBackup(const fs::path& path)
      : p(OpenProjectFile(path.c_str(), 0, 0, 0, kOpenQuiet | kOpenNoLock)) {}
  ~OpenedBackup() {
    if (p && (IsVIPProject(p) || IsProjectLoaded(p))) DeleteProjekt(p);
  }
};

void expectSameArrangement(ProjektInfo* a, ProjektInfo* b) {
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->pi_Tempo, b->pi_Tempo);
  auto* ta = reinterpret_cast<SampleInfo*>(ListFirst(&a->pi_Samples));
  auto* tb = reinterpret_cast<SampleInfo*>(ListFirst(&b->pi_Samples));
  ASSERT_NE(ta, nullptr);
  ASSERT_NE(tb, nullptr);
  auto* ea = reinterpret_cast<PlayListEntry*>(ListFirst(&ta->si_Objects));
  auto* eb = reinterpret_cast<PlayListEntry*>(ListFirst(&tb->si_Objects));
  ASSERT_NE(ea, nullptr);
  ASSERT_NE(eb, nullptr);
  EXPECT_EQ(ea->ple_EndZeit, eb->ple_EndZeit);
  EXPECT_EQ(ea->ple_SourceEnd, eb->ple_SourceEnd);
  ASSERT_TRUE(ea->ple_Project && eb->ple_Project);
  EXPECT_STREQ(std::string(GetProjectFilePath(ea->ple_Project, 0)).c_str(),
               GetProjectFilePath(eb->ple_Project, 0))
      << "the backup names the same wave file";
}

// ---------------------------------------------------------------------------

TEST_F(HeartbeatTest, TheTimerRunsTheStepsInOrderAfterTheDeferredMessages) {
  int count = 0;
  const HeartbeatStep* steps = HeartbeatSteps(&count);
  ASSERT_EQ(count, 23);
  EXPECT_STREQ(steps[1].name, "play position and visualisation");
  EXPECT_STREQ(steps[15].name, "autosave");
  EXPECT_STREQ(steps[22].name, "master recording");

  HeartbeatCallees& c = heartbeatCallees();
  c.flushDeferredMessages = [](int mode) { trace().push_back("flush " + std::to_string(mode)); };
  c.playbackRunning = [] { return g_playing; };
  c.activeProject = [] { return g_active; };
  c.mainAudioOutUnit = [](ProjektInfo*) { return g_unit; };
  c.previewPlaying = [] { return g_preview; };
  c.updatePlayPosition = [](PlayUnit* u) { trace().push_back(u == g_unit ? "position" : "?"); };
  c.mixerProject = [] { return g_active; };
  c.continueFastWind = [](ProjektInfo*, int64_t) { trace().push_back("wind"); };
  c.updateTransportBlink = [](int64_t) { trace().push_back("blink"); };
  c.idlePluginEditors = [](int64_t) { trace().push_back("editors"); };
  c.flushSyncTrace = [] { return trace().push_back("sync trace"), true; };
  c.drainMasterRecording = [](int keep) {
    return trace().push_back("drain " + std::to_string(keep)), 0;
  };
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 1;
  r.np_Name = "Order.VIP";
  g_active = GlobalNewProjekt(&r);
  ASSERT_NE(g_active, nullptr);
  projects.push_back(g_active);
  g_playing = true;

  tick(1000);
  const std::vector<std::string> first = {"flush 0", "position", "wind",       "blink",
                                          "editors", "sync trace", "drain 1"};
  EXPECT_EQ(trace(), first);
  // 30 ms on: the drain waits for its 500 ms, the cursor moves again.
  trace().clear();
  tick(1030);
  EXPECT_EQ(trace(), (std::vector<std::string>{"flush 0", "position", "wind", "blink", "editors",
                                               "sync trace"}));
  // A preview playing leaves the cursor where it is.
  trace().clear();
  g_preview = true;
  tick(1060);
  EXPECT_EQ(std::count(trace().begin(), trace().end(), "position"), 0);
  // Another timer of the frame: only the deferred messages.
  trace().clear();
  plat::SendMessage(frame->hwnd(), plat::WM_TIMER, 4711, 0);
  EXPECT_EQ(trace(), (std::vector<std::string>{"flush 0"}));
}

TEST_F(HeartbeatTest, AChangedProjectIsBackedUpOncePerChangeAndKeepsItsName) {
  ProjektInfo* p = SavedVip("Song.VIP", kPiOptionAutoSave);
  ASSERT_NE(p, nullptr);
  const std::string original = testkit::readFile(songs() / "Song.VIP");
  const std::string name = p->pi_Name, folder = p->pi_Path;
  p->pi_Changes = 1;
  p->pi_HasFileName = 0;
  tick(100);
  ASSERT_TRUE(fs::exists(songs() / "Song_BAK.VIP"));
  EXPECT_EQ(pane(2), "AutoSave Backup");
  EXPECT_EQ(p->pi_Changes, kAutoSavedMarker) << "the title keeps its \" *\"";
  EXPECT_EQ(p->pi_Name, name);
  EXPECT_EQ(p->pi_Path, folder);
  EXPECT_EQ(p->pi_HasFileName, 0);
  EXPECT_EQ(testkit::readFile(songs() / "Song.VIP"), original) << "the project file is untouched";
  {
    OpenedBackup b(songs() / "Song_BAK.VIP");
    expectSameArrangement(p, b.p);
  }
  // Not again until the project changes.
  fs::remove(songs() / "Song_BAK.VIP");
  tick(200);
  EXPECT_FALSE(fs::exists(songs() / "Song_BAK.VIP"));
  p->pi_Changes = 2;
  tick(300);
  EXPECT_TRUE(fs::exists(songs() / "Song_BAK.VIP"));
  // Nothing while playback runs, and not within AutoSaveTime minutes.
  heartbeatCallees().playbackRunning = [] { return g_playing; };
  g_playing = true;
  p->pi_Changes = 3;
  fs::remove(songs() / "Song_BAK.VIP");
  tick(400);
  EXPECT_FALSE(fs::exists(songs() / "Song_BAK.VIP"));
  g_playing = false;
  MainSettings.AutoSaveTime = 1;
  tick(300 + 60000);  // the last pass ran at 300
  EXPECT_FALSE(fs::exists(songs() / "Song_BAK.VIP"));
  tick(300 + 60001);
  EXPECT_TRUE(fs::exists(songs() / "Song_BAK.VIP"));
}

TEST_F(HeartbeatTest, TheEleventhNumberedBackupDropsTheOldest) {
  ProjektInfo* p = SavedVip("Mix.VIP", kPiOptionAutoSave | kPiOptionAutoSaveNumbered);
  ASSERT_NE(p, nullptr);
  std::vector<double> tempos;
  for (int pass = 0; pass < 11; ++pass) {
    p->pi_Tempo = 100 + pass;  // each pass saves a different state
    p->pi_Changes = 1;
    tick(100 * (pass + 1));
    tempos.push_back(p->pi_Tempo);
    char text[32];
    std::snprintf(text, sizeof text, "AutoSave Backup %d", pass < 10 ? pass + 1 : 10);
    EXPECT_EQ(pane(2), text) << "pass " << pass;
  }
  EXPECT_FALSE(fs::exists(songs() / "Mix_BAK10.VIP"));
  // _BAK0 now holds the second pass, _BAK9 the eleventh.
  for (int i = 0; i < 10; ++i) {
    const fs::path f = songs() / ("Mix_BAK" + std::to_string(i) + ".VIP");
    ASSERT_TRUE(fs::exists(f)) << f;
    OpenedBackup b(f);
    ASSERT_NE(b.p, nullptr) << f;
    EXPECT_EQ(b.p->pi_Tempo, tempos[static_cast<size_t>(i + 1)]) << f;
  }
  {
    OpenedBackup b(songs() / "Mix_BAK9.VIP");
    expectSameArrangement(p, b.p);
  }
  EXPECT_EQ(AutoSaveBackupCounter(p), 10);
}

TEST_F(HeartbeatTest, TheProjectFileItselfWithItsBackupCopyButNotAfterAContinuedFault) {
  ProjektInfo* p = SavedVip("Own.VIP", kPiOptionAutoSave | kPiOptionAutoSaveOriginal);
  ASSERT_NE(p, nullptr);
  MainSettings.Flags9 |= static_cast<int32_t>(kFlags9BackupFolder);
  const std::string before = testkit::readFile(songs() / "Own.VIP");
  p->pi_Tempo = 122;
  p->pi_Changes = 1;
  tick(100);
  EXPECT_EQ(pane(2), "AutoSave VIP");
  EXPECT_EQ(p->pi_Changes, 0) << "a save into the project file is a real save";
  EXPECT_EQ(testkit::readFile(songs() / "Backup" / "Own.VIP"), before);
  const std::string written = testkit::readFile(songs() / "Own.VIP");
  EXPECT_NE(written, before);
  {
    // A copy: the project file itself is open.
    fs::copy_file(songs() / "Own.VIP", dir.path() / "OwnCopy.VIP");
    OpenedBackup b(dir.path() / "OwnCopy.VIP");
    ASSERT_NE(b.p, nullptr);
    EXPECT_EQ(b.p->pi_Tempo, 122);
  }

  // After the user went on from a fault: backups only.
  heartbeatCallees().continuedAfterFault = [] { return g_continued; };
  g_continued = true;
  p->pi_Tempo = 133;
  p->pi_Changes = 1;
  tick(200);
  EXPECT_EQ(testkit::readFile(songs() / "Own.VIP"), written);
  ASSERT_TRUE(fs::exists(songs() / "Backup" / "Own_BAK.VIP"));
  EXPECT_EQ(p->pi_Changes, kAutoSavedMarker);
  OpenedBackup b(songs() / "Backup" / "Own_BAK.VIP");
  ASSERT_NE(b.p, nullptr);
  EXPECT_EQ(b.p->pi_Tempo, 133);
}

TEST_F(HeartbeatTest, RefusedFoldersFallBackAndAllRefusedKeepTheMarker) {
  ProjektInfo* p = SavedVip("Far.VIP", kPiOptionAutoSave);
  ASSERT_NE(p, nullptr);
  // A folder below a plain file refuses every write.
  testkit::writeFile(dir.path() / "blocker", "x");
  const std::string refused = (dir.path() / "blocker" / "sub/").string();
  std::snprintf(p->pi_Path, sizeof p->pi_Path, "%s", refused.c_str());
  const fs::path hd = dir.path() / "HD", ram = dir.path() / "RAM";
  fs::create_directories(hd);
  fs::create_directories(ram);
  const std::string id41 = GetPathByIdStatic(41, p);
  SCOPED_TRACE("path id 41: " + id41);
  struct Case {
    bool hdWritable, ramWritable;
  };
  for (const Case c : {Case{true, true}, Case{false, true}, Case{false, false}}) {
    std::snprintf(MainSettings.HDDirectory, sizeof MainSettings.HDDirectory, "%s/",
                  c.hdWritable ? hd.c_str() : refused.c_str());
    std::snprintf(MainSettings.RamDirectory, sizeof MainSettings.RamDirectory, "%s/",
                  c.ramWritable ? ram.c_str() : refused.c_str());
    std::error_code ec;
    if (!id41.empty()) fs::remove(fs::path(id41) / "Far_BAK.VIP", ec);
    fs::remove(hd / "Far_BAK.VIP", ec);
    fs::remove(ram / "Far_BAK.VIP", ec);
    p->pi_Changes = 5;
    static int64_t at = 0;
    tick(at += 100);
    const bool in41 = !id41.empty() && fs::exists(fs::path(id41) / "Far_BAK.VIP");
    if (in41) {
      EXPECT_EQ(p->pi_Changes, kAutoSavedMarker);
      continue;  // path id 41 took it; the later folders were not tried
    }
    if (c.hdWritable) {
      EXPECT_TRUE(fs::exists(hd / "Far_BAK.VIP"));
      EXPECT_EQ(p->pi_Changes, kAutoSavedMarker);
    } else if (c.ramWritable) {
      EXPECT_FALSE(fs::exists(hd / "Far_BAK.VIP"));
      EXPECT_TRUE(fs::exists(ram / "Far_BAK.VIP"));
      EXPECT_EQ(p->pi_Changes, kAutoSavedMarker);
    } else {
      EXPECT_EQ(p->pi_Changes, 5) << "a failed pass keeps the marker";
      EXPECT_EQ(pane(2), "AutoSave failed");
    }
    EXPECT_STREQ(p->pi_Path, refused.c_str());
    EXPECT_STREQ(p->pi_Name, "Far.VIP");
  }
  // The next pass tries again once a folder takes it.
  std::snprintf(MainSettings.RamDirectory, sizeof MainSettings.RamDirectory, "%s/", ram.c_str());
  tick(100000);
  if (id41.empty() || !fs::exists(fs::path(id41) / "Far_BAK.VIP")) EXPECT_TRUE(fs::exists(ram / "Far_BAK.VIP"));
  EXPECT_EQ(p->pi_Changes, kAutoSavedMarker);
}

TEST_F(HeartbeatTest, AProjectOnAnUnsavedMemoryWaveIsNeverAutoSaved) {
  ProjektInfo* p = SavedVip("Ram.VIP", kPiOptionAutoSave);
  ASSERT_NE(p, nullptr);
  auto* source = reinterpret_cast<SampleInfo*>(ListFirst(&wave->pi_Samples));
  const uint32_t flags = source->si_Flags;
  const int32_t named = wave->pi_HasFileName;
  source->si_Flags |= kSiRam;
  wave->pi_HasFileName = 0;
  for (int pass = 1; pass <= 2; ++pass) {
    p->pi_Changes = 1;
    SetStatusBarText(frame.get(), "", 0, 0);
    SetStatusBarText(frame.get(), "", 2, 0);
    tick(pass * 100);
    EXPECT_EQ(pane(2), "No AutoSave");
    EXPECT_EQ(pane(0), "No AutoSave - Save RAM Projects manually !");
    EXPECT_EQ(p->pi_Changes, 1);
    EXPECT_FALSE(fs::exists(songs() / "Ram_BAK.VIP"));
  }
  source->si_Flags = flags;
  wave->pi_HasFileName = named;
}

TEST_F(HeartbeatTest, BlinkingHeldAndWarningTexts) {
  SetStatusBarText(frame.get(), "Rec", 1, 0x80000000u);
  const HeartbeatState& st = heartbeatState();
  // Phase 0 waits 300 ms and shows; phase 1 waits 1500 ms and hides.
  tick(300);
  EXPECT_EQ(st.blinkPhase, 0);
  tick(301);
  EXPECT_EQ(paneText(bar(), 1), "Rec");
  EXPECT_EQ(st.blinkPhase, 1);
  tick(301 + 1500);
  EXPECT_EQ(paneText(bar(), 1), "Rec");
  tick(301 + 1501);
  EXPECT_EQ(paneText(bar(), 1), "");
  EXPECT_STREQ(frame->statusPanes[1].text, "Rec") << "the record keeps its text";
  tick(301 + 1501 + 301);
  EXPECT_EQ(paneText(bar(), 1), "Rec");

  // A held text goes after 2000 ms.
  clock.set(10000);
  SetStatusBarText(frame.get(), "Locked", 0, kStatusLocked);
  tick(12000);
  EXPECT_STREQ(frame->statusPanes[0].text, "Locked");
  tick(12001);
  EXPECT_STREQ(frame->statusPanes[0].text, "");
  EXPECT_EQ(frame->statusPanes[0].held, 0);

  // The MIDI-device warning blinks its count and ends blank.
  heartbeatState().midiDeviceWarningCount = 3;
  std::vector<std::string> shown;
  int64_t at = 20000;
  for (int i = 0; i < 3; ++i) {
    at += 1600;
    tick(at);
    shown.push_back(pane(2));
  }
  EXPECT_EQ(heartbeatState().midiDeviceWarningCount, 0);
  EXPECT_EQ(shown.back(), "");
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Midi-Device not available !"), shown.end());
}

TEST_F(HeartbeatTest, SpaceStopsBackgroundPlaybackOnlyAfterItWasSeenReleased) {
  HeartbeatCallees& c = heartbeatCallees();
  c.playbackRunning = [] { return g_playing; };
  c.appInForeground = [] { return g_foreground; };
  c.spaceDown = [] { return g_space; };
  c.stopPlayback = [](unsigned f) {
    g_playing = false;
    trace().push_back("stop " + std::to_string(f));
  };
  MainSettings.Flags &= ~0x20000000;  // Space may stop from the background
  g_playing = true;
  g_space = true;  // the key press that started playback
  tick(100);
  tick(130);
  EXPECT_TRUE(trace().empty());
  g_space = false;
  tick(160);
  g_foreground = true;  // in front the view handles Space itself
  g_space = true;
  tick(190);
  EXPECT_TRUE(trace().empty());
  g_foreground = false;
  tick(220);
  EXPECT_EQ(trace(), (std::vector<std::string>{"stop 17"}));
  // A new start needs a release again.
  trace().clear();
  g_playing = true;
  tick(250);
  EXPECT_TRUE(trace().empty());
}

TEST_F(HeartbeatTest, TheTimedMidiOnlyStartFiresWithinSixtySeconds) {
  static int64_t secondsNow = 0;
  static int pauses = 0;
  HeartbeatCallees& c = heartbeatCallees();
  c.midiOnlyRecording = [] { return true; };
  c.recordPaused = [] { return true; };
  c.recordTimerOn = [] { return true; };
  c.localSecondsAfterMidnight = [] { return secondsNow; };
  c.setRecordPause = [](int on) { pauses += on == 0; };
  c.recordingProject = [] { return static_cast<ProjektInfo*>(nullptr); };
  MainSettings.RecordStartTime = 8 * 3600;
  struct Case {
    int64_t offset;
    int fires;
  };
  for (const Case k : {Case{-1, 0}, Case{0, 1}, Case{59, 1}, Case{60, 0}, Case{61, 0}}) {
    pauses = 0;
    secondsNow = MainSettings.RecordStartTime + k.offset;
    tick(1000);
    EXPECT_EQ(pauses, k.fires) << "at +" << k.offset << " s";
  }
}

TEST_F(HeartbeatTest, TheTimecodeRingDrainsIntoTheFrameInOrderAcrossTheWrap) {
  static std::vector<uint32_t> codes;
  codes.clear();
  TimecodeRing& ring = MainTimecodeRing();
  ring.Reset();
  TimecodeEntry e;
  for (uint32_t i = 0; i < 62; ++i) ASSERT_TRUE(ring.Push(e));
  tick(100);  // no handler yet: skipped with a log line
  EXPECT_EQ(ring.Count(), 0);
  heartbeatCallees().onSyncTimecode = [](uint32_t code, const void* entry) {
    EXPECT_EQ(static_cast<const TimecodeEntry*>(entry)->words[2], code);
    codes.push_back(code);
  };
  for (uint32_t i = 0; i < 5; ++i) {  // entries 62, 63, 0, 1, 2
    e.words[2] = 20 + i;
    ASSERT_TRUE(ring.Push(e));
  }
  tick(130);
  EXPECT_EQ(codes, (std::vector<uint32_t>{20, 21, 22, 23, 24}));
  ring.Reset();
}

TEST_F(HeartbeatTest, TheProgramInstallsTheBuiltCallees) {
  heartbeatCallees() = HeartbeatCallees{};
  EXPECT_FALSE(HeartbeatInstalled());
  InstallHeartbeat();
  EXPECT_TRUE(HeartbeatInstalled());
  for (const HeartbeatCalleeRow& row : HeartbeatCalleeRows()) {
    SCOPED_TRACE(row.name);
    if (row.waitingFor)
      EXPECT_FALSE(row.set()) << "a waiting entry is unset";
    else
      EXPECT_TRUE(row.set());
  }
}

}  // namespace
