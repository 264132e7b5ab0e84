// The project document's command tables on real project windows of the main
// frame: each command id is sent to the window as WM_COMMAND (which asks
// the update handler first), over fixture projects of every kind. The
// callees that are not built yet are recorded through DocumentServices;
// those that exist are seen in the project.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "AudioEffects/AudioEffectsHooks.h"
#include "app/AppCommands.h"
#include "app/Cor4Doc.h"
#include "app/CorMDIChildWnd.h"
#include "app/DocCommands.h"
#include "app/DocumentChecks.h"
#include "app/MainFrame.h"
#include "app/MessageLoop.h"
#include "app/QtShellHook.h"
#include "app/SplashWnd.h"
#include "arranger/model/MarkerEntries.h"
#include "arranger/model/CurvePoints.h"
#include "arranger/model/ObjectPositions.h"
#include "arranger/model/ObjectSplit.h"
#include "arranger/model/TrackObjectCopy.h"
#include "core/Lists.h"
#include "core/NewProjectRequest.h"
#include "core/Progress.h"
#include "core/ProjectLifecycle.h"
#include "core/Settings.h"
#include "core/SettingsFiles.h"
#include "core/ShellHooks.h"
#include "core/SystemBase.h"
#include "core/TrackCurves.h"
#include "core/UndoCopies.h"
#include "core/UndoServices.h"
#include "core/UsageStatistics.h"
#include "core/WaveProjectInsert.h"
#include "engine/OutputDevices.h"
#include "engine/OutputUnits.h"
#include "engine/PlayUnit.h"
#include "engine/PlaybackControl.h"
#include "engine/PlaybackThread.h"
#include "platform/audio/AudioDeviceList.h"
#include "platform/base/Paths.h"
#include "platform/ui/frame/MenuResources.h"
#include "platform/ui/wnd/Menu.h"
#include "platform/ui/wnd/Window.h"
#include "project/ProjectNotifications.h"
#include "tests/core/ScriptedFileRequester.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/kit/TestKit.h"

namespace {

using plat::HWND;

// Every call that reached a DocumentServices entry, as "name(args)".
std::vector<std::string> Calls;
ProjektInfo* Fixture = nullptr;

std::string show(ProjektInfo* p) { return p == Fixture ? "P" : (p ? p->pi_Name : "null"); }
std::string show(const char* s) { return s ? s : "null"; }
template <typename T>
std::string show(T v) {
  if constexpr (std::is_pointer_v<T>)
    return v ? "ptr" : "null";
  else
    return std::to_string(v);
}

template <typename R, typename... A>
void record(std::function<R(A...)>& entry, const char* name) {
  entry = [name](A... args) -> R {
    std::string s = std::string(name) + "(";
    bool first = true;
    ((s += (first ? "" : ",") + show(args), first = false), ...);
    Calls.push_back(s + ")");
    if constexpr (!std::is_void_v<R>) return R{};
  };
}

#define REC(entry) record(s.entry, #entry)

void recordAll() {
  DocumentServices& s = documentServices();
  REC(zoomDisplayToProject); REC(scrollDisplayPageLeft); REC(scrollDisplayToStart);
  REC(scrollDisplayHalfLeft); REC(zoomDisplayToRange); REC(scrollDisplayPageRight);
  REC(scrollDisplayToEnd); REC(scrollDisplayHalfRight); REC(zoomDisplayOneToOne);
  REC(zoomDisplayIn); REC(zoomDisplayOut); REC(zoomDisplayVerticalAll);
  REC(scrollDisplayHalfDown); REC(zoomDisplayVerticalToRange); REC(zoomDisplayVerticalOneToOne);
  REC(scrollDisplayToTop); REC(scrollDisplayHalfUp); REC(zoomDisplayVerticalIn);
  REC(zoomDisplayVerticalOut); REC(scrollDisplayToBottom); REC(zoomDisplayVerticalDefault);
  REC(scrollDisplayUp); REC(scrollDisplayDown); REC(moveRangeByType); REC(moveRangeByTypeAlt);
  REC(setRangeTrackSpan); REC(moveCursorScrollLeft); REC(moveCursorScrollRight);
  REC(moveToMarkerLeft); REC(moveToMarkerRight); REC(moveToObjectEdgeLeft);
  REC(moveToObjectEdgeRight); REC(getPlayPosOrRangeLeft); REC(stopPosition);
  REC(getEditRangeAlt); REC(copyObjectsToClip); REC(cutObjectsToClip); REC(cutVipRange);
  REC(cutWaveRange); REC(extractRange); REC(insertSilence); REC(pasteClipToVip);
  REC(insertClipIntoWave); REC(deleteWaveRange); REC(deleteSelectedAutomationPoints);
  REC(checkCdMarkersBeforeDelete); REC(deleteObjects); REC(deleteVipTracks);
  REC(lastRangeChangeTick); REC(lastObjectSelectionTick); REC(stripSilenceFromObjects);
  REC(openCrossfadeEditor); REC(crossfadeWithClip); REC(mixWithClip); REC(overwriteWithClip);
  REC(showUndoHistory); REC(groupSelectedObjects); REC(lockObjects); REC(unlockObjects);
  REC(invertObjectSelection); REC(setObjectBackgroundColor); REC(setObjectForegroundColor);
  REC(editObjectName); REC(ungroupSelected); REC(setObjectHotspot); REC(selectObjectsByRange);
  REC(makeLoopedObject); REC(runOfflineProcess); REC(invertPhase); REC(scaleRangeAmplitude);
  REC(silenceRange); REC(halveSampleCountInObjects); REC(showFadeDialog); REC(showFilterDialog);
  REC(exportProject); REC(checkProjectStateForSave); REC(exportObjectList); REC(exportTrackList);
  REC(isMetronomeOn); REC(setMetronome); REC(updateTransportTempoDisplay);
  REC(ungroupObject); REC(deselectObjectsInRange); REC(objectMuteState); REC(openBeatwright);
  REC(bounceMidi); REC(exportBouncedMidi); REC(saveWaveProjectAsWav); REC(isSyncAvailable);
  REC(updateTransportSync); REC(openAutoRiffmoot); REC(showSyncSettings);
  REC(prepareVipForExport); REC(releaseVipExport); REC(exportAcmWave); REC(exportAiffQuickTime);
  REC(isQuickTimeAvailable); REC(exportMp3External); REC(exportRawDump); REC(exportMixFile);
  REC(exportPodcast); REC(exportMarkerList); REC(bounceProject); REC(isInternetConnected);
  REC(hasDialUpConnection); REC(hangUpInternet); REC(dialInternet); REC(showDeleteProjectDialog);
  REC(burnProjectBackup); REC(showCopyOutsideWaves); REC(storeRangeWithName);
  REC(selectNamedRange); REC(splitStereoToMono); REC(askDeleteUnusedSamples);
  REC(deleteUnusedWaveSamples); REC(deleteUnusedVipSamples); REC(deleteFreezeFiles);
  REC(convertBitDepth); REC(pasteObjects); REC(showManagerPage); REC(refreshObjectSelectionMarks);
  REC(applyObjectGroupOp); REC(splitObjects); REC(rejoinObjects); REC(isObjectEditorOpen);
  REC(closeObjectEditor); REC(openObjectEditor); REC(duplicateAndMoveObjects);
  REC(getGridPosition); REC(paintProjectTracks); REC(copyDisplayView);
  REC(mixerDeleteCommand); REC(hasCopiedTrackSettings); REC(bounceMidiSelection);
  REC(showObjectCurveEffects); REC(isSingleCardMode); REC(setMultiCardPlayback);
  REC(showWebPublishing); REC(isCdRomPath); REC(publishProject);
}

// The calls apart from the bookkeeping questions a handler asks on its way.
std::string joined(const std::vector<std::string>& calls) {
  std::string all;
  for (const std::string& c : calls) {
    if (c.rfind("lastRangeChangeTick", 0) == 0 || c.rfind("lastObjectSelectionTick", 0) == 0 ||
        c.rfind("checkCdMarkersBeforeDelete", 0) == 0 ||
        c.rfind("deleteSelectedAutomationPoints(P,-1)", 0) == 0 ||
        c.rfind("isMetronomeOn", 0) == 0 || c.rfind("isSyncAvailable", 0) == 0 ||
        c.rfind("objectMuteState(P,2)", 0) == 0 || c.rfind("hasDialUpConnection", 0) == 0 ||
        c.rfind("deleteFreezeFiles(P,1)", 0) == 0 || c.rfind("rejoinObjects(P,1)", 0) == 0 ||
        c.rfind("isObjectEditorOpen", 0) == 0 || c.rfind("isSingleCardMode", 0) == 0)
      continue;
    all += (all.empty() ? "" : ";") + c;
  }
  return all;
}

class PitchViewCounter : public ProjectViewReceivers {
 public:
  void RefreshAdvPitchShifterView() override { ++refreshes; }
  int refreshes = 0;
};

enum class Kind { Vip, RamWave, HdWave, Protected, Midi, WaveVip, VipSel };
const char* kindName(Kind k) {
  switch (k) {
    case Kind::Vip: return "VIP";
    case Kind::RamWave: return "RAM wave";
    case Kind::HdWave: return "HD wave";
    case Kind::Protected: return "write-protected HD wave";
    case Kind::Midi: return "MIDI wave";
    case Kind::WaveVip: return "VIP in wave mode";
    case Kind::VipSel: return "VIP with a selected object";
  }
  return "?";
}

class DocCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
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
    MainSettings.Flags |= 0x80;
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
    SetProjectViewReceivers(&pitch);
    savedUndo = undoServices();
    InstallArrangerModelServices();
    documentServices() = DocumentServices{};
    Calls.clear();
    KeyRepeatState = 0;
    KeyIsDown = 0;
    HeldKeyCommand = 0;
  }
  void TearDown() override {
    // A test that stopped at a failed assertion still closes its windows the
    // way the user does, arrangements before the wave projects their
    // objects lock.
    closeAll();
    documentServices() = DocumentServices{};
    undoServices() = savedUndo;
    SetProjectViewReceivers(nullptr);
    Fixture = nullptr;
    KeyRepeatState = 0;
    HeldKeyCommand = 0;
    StopPlayback(0x3);
    CloseAllAudioOutUnits();
    plat::setAppCommandTarget(nullptr);
    PendingNewProjekt = nullptr;
    CreatedNewProjekt = nullptr;
    frame.reset();
    commands.reset();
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
  ProjektInfo* make(Kind k) {
    ProjektInfo* p = nullptr;
    switch (k) {
      case Kind::Vip: p = openVip("Song.VIP"); break;
      case Kind::RamWave: p = openWave("Ram.wav", kStorageRam); break;
      case Kind::HdWave: p = openWave("Hd.wav", kSiDisk); break;
      case Kind::Protected:
        p = openWave("Locked.wav", kSiDisk);
        if (p) p->pi_State |= kPiStateFilesProtected | 0x20;
        break;
      case Kind::Midi:
        p = openWave("Song.mid", kStorageRam);
        if (p) p->pi_Flags |= kPiFlagMidi;
        break;
      case Kind::WaveVip:
        p = openVip("Edit.VIP");
        if (p) p->pi_State |= kPiStateWaveMode;
        break;
      case Kind::VipSel: {
        ProjektInfo* wave = openWave("Src.wav", kStorageRam);
        p = openVip("Song.VIP");
        if (!wave || !p) break;
        SysBase->sb_CurrentProjekt = wave;
        PlayListEntry* e = InsertWaveProjectObject(p, 0, 0, 0, 0, 0, "Src", 0, nullptr, 1, 0, 0);
        SysBase->sb_CurrentProjekt = nullptr;
        if (e) e->ple_Flags |= kPleSelected;
        InvalidateSelectionCountCache();
        break;
      }
    }
    if (p) {
      p->pi_RangeInfo.ri_Left = 1000;
      p->pi_RangeInfo.ri_Right = 5000;
      p->pi_RangeInfo.ri_StartChannel = -1;
      p->pi_Changes = 0;
    }
    Fixture = p;
    return p;
  }
  CCorMDIChildWnd* frameOf(ProjektInfo* p) {
    CCor4Doc* doc = DocumentOfProject(p);
    return doc ? doc->frame() : nullptr;
  }
  void send(ProjektInfo* p, plat::UINT id) {
    plat::SendMessage(frameOf(p)->hwnd(), plat::WM_COMMAND, id, 0);
    plat::pumpMessages();
  }
  struct State {
    bool enabled;
    int checked;
  };
  State state(ProjektInfo* p, plat::UINT id) {
    plat::CommandUi ui(id);
    ui.doUpdate(frameOf(p), true);
    return {ui.enabled(), ui.checked()};
  }
  void closeAll() {
    while (SysBase && (SysBase->sb_ProjektCount > 0 || SysBase->sb_PLProjektCount > 0)) {
      ProjektInfo* p = SysBase->sb_PLProjektCount > 0
                           ? reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_PLProjekts))
                           : reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_Projekts));
      CCorMDIChildWnd* f = frameOf(p);
      if (!f) break;
      p->pi_Changes = 0;
      plat::SendMessage(f->hwnd(), plat::WM_CLOSE, 0, 0);
      plat::pumpMessages();
    }
  }
  testkit::TempDir dir;
  std::string folder = dir.path().string();
  plat::ManualClock clock;
  std::unique_ptr<CMainFrame> frame;
  std::unique_ptr<CCor4AppCommands> commands;
  testkit::ScriptedUiHook ui;
  QtShellHook shell;
  ProgramSettings saved;
  PitchViewCounter pitch;
  UndoServices savedUndo;
};

struct Row {
  plat::UINT id;
  Kind kind;
  const char* calls;  // what execute reaches ("" nothing)
  bool enabled;
  int checked;
};

// The Part's arguments for each command id, with the update state.
const Row kRows[] = {
    // Horizontal view.
    {32775, Kind::Vip, "zoomDisplayToProject(P,1,1)", true, 0},
    {32769, Kind::Vip, "scrollDisplayPageLeft(P)", true, 0},
    {32768, Kind::RamWave, "scrollDisplayToStart(P)", true, 0},
    {32770, Kind::Vip, "scrollDisplayHalfLeft(P)", true, 0},
    {32773, Kind::Vip, "zoomDisplayToRange(P,1)", true, 0},
    {32777, Kind::HdWave, "scrollDisplayPageRight(P)", true, 0},
    {32778, Kind::Vip, "scrollDisplayToEnd(P)", true, 0},
    {32776, Kind::Vip, "scrollDisplayHalfRight(P)", true, 0},
    {32771, Kind::Vip, "zoomDisplayOneToOne(P)", true, 0},
    {32772, Kind::Vip, "zoomDisplayIn(P,0)", true, 0},
    {32774, Kind::Vip, "zoomDisplayOut(P,0)", true, 0},
    {33872, Kind::Vip, "getEditRangeAlt(P,-2)", true, 0},
    {33873, Kind::RamWave, "getEditRangeAlt(P,-2)", true, 0},
    {33655, Kind::Vip, "stopPosition(P)", true, 0},
    // Vertical view.
    {32797, Kind::Vip, "zoomDisplayVerticalAll(P)", true, 0},
    {32798, Kind::Vip, "scrollDisplayHalfDown(P)", true, 0},
    {32795, Kind::Vip, "zoomDisplayVerticalToRange(P)", true, 0},
    {32795, Kind::RamWave, "zoomDisplayVerticalToRange(P)", true, 0},
    {32793, Kind::Vip, "zoomDisplayVerticalOneToOne(P)", true, 0},
    {33866, Kind::Vip, "zoomDisplayVerticalDefault(P,1)", true, 0},
    {32791, Kind::Vip, "scrollDisplayUp(P,0)", true, 0},
    {32790, Kind::Vip, "scrollDisplayToTop(P)", true, 0},
    {32792, Kind::Vip, "scrollDisplayHalfUp(P)", true, 0},
    {32794, Kind::Vip, "zoomDisplayVerticalIn(P)", true, 0},
    {32796, Kind::Vip, "zoomDisplayVerticalOut(P)", true, 0},
    {32799, Kind::Vip, "scrollDisplayDown(P,0)", true, 0},
    {32800, Kind::Vip, "scrollDisplayToBottom(P)", true, 0},
    // Range and cursor.
    {32781, Kind::Vip, "moveRangeByType(P,7,0,0)", true, 0},
    {32781, Kind::RamWave, "moveRangeByType(P,7,0,0)", true, 0},
    {32783, Kind::Vip, "moveRangeByType(P,6,0,0)", true, 0},
    {32782, Kind::Vip, "moveRangeByTypeAlt(P,6,0,0)", true, 0},
    {32779, Kind::Vip, "moveRangeByTypeAlt(P,5,0,0)", true, 0},
    {32780, Kind::Vip, "moveRangeByType(P,5,0,0)", true, 0},
    {33024, Kind::Vip, "moveRangeByTypeAlt(P,3,0,0)", true, 0},
    {33025, Kind::RamWave, "moveRangeByType(P,3,0,0)", true, 0},
    {32784, Kind::Vip, "moveCursorScrollLeft(P,1,0)", true, 0},
    {32785, Kind::Vip, "moveCursorScrollRight(P,1,0)", true, 0},
    {42486, Kind::Vip, "setRangeTrackSpan(P,0)", true, 0},
    {42487, Kind::Vip, "setRangeTrackSpan(P,1)", true, 0},
    {42485, Kind::Vip, "setRangeTrackSpan(P,2)", true, 0},
    {32976, Kind::Vip, "moveToObjectEdgeLeft(P,0,-1)", true, 0},
    {32977, Kind::Vip, "moveToObjectEdgeRight(P,0,-1)", true, 0},
    {33805, Kind::Vip, "moveToObjectEdgeLeft(P,1,-1)", true, 0},
    {33806, Kind::Vip, "moveToObjectEdgeRight(P,1,-1)", true, 0},
    {32976, Kind::RamWave, "", false, 0},
    {33805, Kind::RamWave, "", false, 0},
    // Markers: greyed without markers (the fixtures have none).
    {32978, Kind::Vip, "", false, 0},
    {33808, Kind::RamWave, "", false, 0},
    // Display counts: a new project has one display.
    {32787, Kind::Vip, "", true, 1},
    {32788, Kind::Vip, "", true, 0},
    {32789, Kind::RamWave, "", true, 0},
    // Edit.
    {57635, Kind::Vip, "cutVipRange(P,0,18)", true, 0},
    {57635, Kind::RamWave, "cutWaveRange(P,15)", true, 0},
    {57635, Kind::Protected, "", true, 0},
    {33799, Kind::Vip, "cutVipRange(P,0,18)", true, 0},
    {33799, Kind::Protected, "", false, 0},
    {32806, Kind::RamWave, "extractRange(P)", true, 0},
    {32806, Kind::Protected, "", false, 0},
    {32807, Kind::Vip, "insertSilence(P,-1,-1,-1,-1)", true, 0},
    {32807, Kind::RamWave, "insertSilence(P,-1,-1,-1,-1)", true, 0},
    {39743, Kind::Vip, "", true, 0},
    {32921, Kind::Vip, "openCrossfadeEditor(P)", true, 0},
    {32921, Kind::RamWave, "", false, 0},
    {33893, Kind::RamWave, "crossfadeWithClip(P,1000,5000)", true, 0},
    {33893, Kind::Vip, "", false, 0},
    {32922, Kind::RamWave, "mixWithClip(P)", true, 0},
    {32922, Kind::Midi, "", false, 0},
    {32804, Kind::RamWave, "deleteWaveRange(P,21378,19)", true, 0},
    {32804, Kind::Protected, "", true, 0},
    {32804, Kind::Vip, "deleteVipTracks(P,0,146,0)", true, 0},  // past the content end
    {32804, Kind::WaveVip, "deleteVipTracks(P,0,146,0)", true, 0},
    {33798, Kind::WaveVip, "deleteVipTracks(P,0,146,0)", true, 0},
    {33046, Kind::RamWave, "", false, 0},
    {33383, Kind::Vip, "showUndoHistory(P)", true, 0},
    {33383, Kind::RamWave, "", false, 0},
    // Without a selection and without a readable range: greyed.
    {39922, Kind::Vip, "", false, 0},
    {39921, Kind::WaveVip, "", false, 0},
    {39922, Kind::RamWave, "", false, 0},
    // Objects.
    {32812, Kind::VipSel, "groupSelectedObjects(P)", true, 0},
    {32812, Kind::RamWave, "", false, 0},
    {32910, Kind::VipSel, "setObjectBackgroundColor(P)", true, 0},
    {32933, Kind::VipSel, "setObjectForegroundColor(P)", true, 0},
    {32911, Kind::VipSel, "editObjectName(P)", true, 0},
    {32810, Kind::VipSel, "copyObjectsToClip(P,0)", true, 0},
    {32811, Kind::VipSel, "cutObjectsToClip(P,34)", true, 0},
    {32819, Kind::VipSel, "deleteObjects(P,1)", true, 0},
    {32864, Kind::Vip, "deleteObjects(P,9)", true, 0},
    {32818, Kind::VipSel, "setObjectHotspot(P,0)", true, 0},
    {42054, Kind::VipSel, "setObjectHotspot(P,1)", true, 0},
    {32815, Kind::VipSel, "lockObjects(P)", true, 0},
    {32817, Kind::VipSel, "unlockObjects(P)", true, 0},
    {32940, Kind::Vip, "selectObjectsByRange(P,0,0)", true, 0},
    {33951, Kind::Vip, "selectObjectsByRange(P,1,0)", true, 0},
    {42536, Kind::Vip, "selectObjectsByRange(P,0,1)", true, 0},
    {32941, Kind::Vip, "invertObjectSelection(P)", true, 0},
    {32994, Kind::Vip, "makeLoopedObject(P)", true, 0},
    {32814, Kind::Vip, "", false, 0},  // no virtual clipboard
    {32981, Kind::Vip, "showManagerPage(1)", true, 0},
    {32942, Kind::VipSel, "splitObjects(P,1000,5000,1,0)", true, 0},
    {33973, Kind::VipSel, "splitObjects(P,1000,5000,1,1)", true, 0},
    {32942, Kind::RamWave, "", false, 0},
    {33941, Kind::Vip, "", false, 0},  // nothing to rejoin
    {32973, Kind::Vip, "selectObjectsByRange(P,0,0)", true, 0},  // no object: none to open
    {39834, Kind::Vip, "duplicateAndMoveObjects(P)", true, 0},
    {32960, Kind::Vip, "bounceProject(P,0)", true, 0},
    {32960, Kind::WaveVip, "", false, 0},
    {33954, Kind::Vip, "", true, 0},  // no objects: no neighbour
    {36729, Kind::Vip, "bounceMidi(P,1)", true, 0},  // the question's default: the whole project
    {36729, Kind::WaveVip, "", false, 0},
    {33054, Kind::Vip, "", true, 0},  // no last selected object
    {33001, Kind::Vip, "setMultiCardPlayback(P,0)", true, 1},
    {33001, Kind::WaveVip, "", false, 1},
    {33744, Kind::Vip, "showWebPublishing(P,ptr,256)", true, 0},  // the dialog cancelled
    {33744, Kind::RamWave, "", false, 0},
    {32994, Kind::WaveVip, "", false, 0},
    // Processing.
    {32871, Kind::RamWave, "runOfflineProcess(P,27,0,0)", true, 0},
    {32919, Kind::RamWave, "runOfflineProcess(P,200,0,80)", true, 0},
    {32873, Kind::RamWave, "runOfflineProcess(P,28,0,0)", true, 0},
    {32918, Kind::RamWave, "runOfflineProcess(P,200,0,25)", true, 0},
    {33993, Kind::RamWave, "runOfflineProcess(P,23,0,0)", true, 0},
    {33993, Kind::Vip, "", false, 0},
    {32998, Kind::RamWave, "runOfflineProcess(P,200,0,78)", true, 0},
    {32920, Kind::RamWave, "", true, 0},
    {32872, Kind::RamWave, "showFadeDialog(P)", true, 0},
    {32872, Kind::WaveVip, "showFadeDialog(P)", true, 0},
    {32936, Kind::RamWave, "showFilterDialog(P)", true, 0},
    {32870, Kind::RamWave, "invertPhase(P,3)", true, 0},
    {33264, Kind::RamWave, "invertPhase(P,1)", true, 0},
    {33265, Kind::RamWave, "invertPhase(P,2)", true, 0},
    {33265, Kind::Vip, "", false, 0},
    {32867, Kind::RamWave, "silenceRange(P,0)", true, 0},
    {32869, Kind::RamWave, "scaleRangeAmplitude(P,1)", true, 0},
    {32868, Kind::RamWave, "scaleRangeAmplitude(P,-1)", true, 0},
    {32868, Kind::Midi, "", false, 0},
    {32952, Kind::Vip, "", false, 0},
    // Export and tools.
    {57603, Kind::Vip, "checkProjectStateForSave(P)", true, 0},
    {33003, Kind::RamWave, "exportProject(P,0)", true, 0},
    {33555, Kind::Vip, "exportProject(P,1)", true, 0},
    {33269, Kind::RamWave, "exportProject(P,2)", true, 0},
    {33269, Kind::Midi, "", false, 0},
    {33554, Kind::Vip, "exportProject(P,3)", true, 0},
    {33726, Kind::Vip, "exportProject(P,4)", true, 0},
    {39688, Kind::RamWave, "exportProject(P,7)", true, 0},
    {42240, Kind::Vip, "exportProject(P,10)", true, 0},
    {42583, Kind::HdWave, "exportProject(P,12)", true, 0},
    {42541, Kind::Vip, "exportObjectList(P)", true, 0},
    {42542, Kind::Vip, "exportTrackList(P)", true, 0},
    {39824, Kind::Vip, "setMetronome(P,1);updateTransportTempoDisplay(-1,-1,1)", true, 0},
    {32903, Kind::Vip, "openAutoRiffmoot(P)", true, 0},
    {33538, Kind::RamWave, "splitStereoToMono(P,1000,5000,1)", true, 0},
    {33017, Kind::Vip, "deleteUnusedVipSamples(P)", true, 0},
    {33017, Kind::HdWave, "askDeleteUnusedSamples(P)", true, 0},
    {33017, Kind::RamWave, "", true, 0},  // RAM projects keep their samples
    {39758, Kind::Vip, "", false, 0},     // no freeze files
    {32914, Kind::RamWave, "convertBitDepth(P)", true, 0},
    {32914, Kind::WaveVip, "bounceProject(P,1)", true, 0},
    {33518, Kind::RamWave, "exportAcmWave(P,Ram.wav)", true, 0},
    {33518, Kind::Vip, "prepareVipForExport(P,0)", true, 0},
    {33518, Kind::Midi, "", false, 0},
    {33558, Kind::RamWave, "isQuickTimeAvailable(0)", true, 0},
    {33809, Kind::Vip, "exportMp3External(P,Song.VIP)", true, 0},
    {33809, Kind::RamWave, "", false, 0},
    {33004, Kind::HdWave, "exportRawDump(P)", true, 0},
    {33004, Kind::Midi, "", false, 0},
    {33725, Kind::Vip, "exportMixFile(P)", true, 0},
    {33725, Kind::RamWave, "", false, 0},
    {32984, Kind::RamWave, "bounceProject(P,1)", true, 0},
    {32984, Kind::Vip, "", false, 0},  // nothing selected
    {42329, Kind::Vip, "exportPodcast(P)", true, 0},
    {42540, Kind::Vip, "exportMarkerList(P)", true, 0},
    {33747, Kind::Vip, "", false, 0},  // no dial-up connection
    {33782, Kind::Vip, "showDeleteProjectDialog(P)", true, 0},
    {33871, Kind::Vip, "burnProjectBackup(P)", true, 0},
    {39814, Kind::RamWave, "burnProjectBackup(null)", true, 0},
    {39789, Kind::Vip, "showCopyOutsideWaves(P)", true, 0},
    {39789, Kind::WaveVip, "", false, 0},
    {33007, Kind::RamWave, "showSyncSettings(P)", true, 0},
    {39703, Kind::Vip, "", false, 0},  // no synchronisation
    {33530, Kind::Vip, "", false, 0},  // no MIDI objects
    {42572, Kind::Vip, "", true, 0},   // no objects: the mode goes on over none
    {42572, Kind::WaveVip, "", false, 0},
    {39871, Kind::RamWave, "", true, 0},  // refused with 21250
    {33676, Kind::Vip, "", false, 0},     // nothing selected
};

TEST_F(DocCommandsTest, EveryCommandReachesItsCalleeWithThePartsArguments) {
  recordAll();
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::to_string(row.id) + " on a " + kindName(row.kind));
    ProjektInfo* p = make(row.kind);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(frameOf(p), nullptr);
    const State st = state(p, row.id);
    EXPECT_EQ(st.enabled, row.enabled) << "id " << row.id;
    EXPECT_EQ(st.checked, row.checked) << "id " << row.id;
    Calls.clear();
    send(p, row.id);
    EXPECT_EQ(joined(Calls), row.calls) << "id " << row.id;
    closeAll();
  }
}

// Without "Flags" bit 0x80 the update handlers leave every item as the
// framework has it: a command that would be greyed stays enabled and a
// checked one is not checked.
TEST_F(DocCommandsTest, UpdateHandlersActOnlyWithTheUpdateFlag) {
  recordAll();
  const struct {
    plat::UINT id;
    Kind kind;
    bool enabled;
    int checked;
  } cases[] = {
      {32812, Kind::RamWave, false, 0},
      {33001, Kind::Vip, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " on a " + kindName(c.kind));
    ProjektInfo* p = make(c.kind);
    ASSERT_NE(p, nullptr);
    MainSettings.Flags |= 0x80;
    State st = state(p, c.id);
    EXPECT_EQ(st.enabled, c.enabled);
    EXPECT_EQ(st.checked, c.checked);
    MainSettings.Flags &= ~0x80;
    st = state(p, c.id);
    EXPECT_TRUE(st.enabled);
    EXPECT_EQ(st.checked, 0);
    MainSettings.Flags |= 0x80;
    closeAll();
  }
}

// The document's commands that count in the usage statistics file their
// event in the functions list; the others file nothing.
TEST_F(DocCommandsTest, CommandsFileTheirUsageEvents) {
  recordAll();
  const struct {
    plat::UINT id;
    Kind kind;
    const char* entry;  // "" when the command files nothing
  } cases[] = {
      {32873, Kind::RamWave, "Object Normalization"},
      {33538, Kind::RamWave, "SplitStereoProject"},
      {39871, Kind::RamWave, "Beatwright Opened"},  // filed before the object is looked for
      {32871, Kind::RamWave, ""},
      {32775, Kind::Vip, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " on a " + kindName(c.kind));
    ProjektInfo* p = make(c.kind);
    ASSERT_NE(p, nullptr);
    ResetUsageStatistics();
    send(p, c.id);
    const std::vector<std::string> expected =
        *c.entry ? std::vector<std::string>{c.entry} : std::vector<std::string>{};
    EXPECT_EQ(UsageEventList(UsageFunctions), expected);
    for (int list = 0; list < UsageListCount; ++list)
      if (list != UsageFunctions)
        EXPECT_TRUE(UsageEventList(static_cast<UsageList>(list)).empty()) << "list " << list;
    closeAll();
  }
  ResetUsageStatistics();
}

TEST_F(DocCommandsTest, AnUnsetEntryGreysItsCommandAndTheCommandDoesNothing) {
  ProjektInfo* p = make(Kind::Vip);
  ASSERT_NE(p, nullptr);
  for (const plat::UINT id : {32775u, 32781u, 33067u, 32812u, 32871u, 33555u, 57603u}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(state(p, id).enabled);
  }
  record(documentServices().zoomDisplayToProject, "zoomDisplayToProject");
  EXPECT_TRUE(state(p, 32775).enabled);
  send(p, 32775);
  EXPECT_EQ(joined(Calls), "zoomDisplayToProject(P,1,1)");
  EXPECT_EQ(pitch.refreshes, 1) << "the horizontal view refreshes the pitch shifter's view";
  documentServices().zoomDisplayToProject = nullptr;
  Calls.clear();
  send(p, 32775);
  EXPECT_TRUE(Calls.empty());
}

TEST_F(DocCommandsTest, WholeRangeOnAVipThenStepsTheTrackSpan) {
  recordAll();
  ProjektInfo* p = make(Kind::Vip);
  ASSERT_NE(p, nullptr);
  // The mover of the arranger selects the whole length; the span stepper
  // moves none -> current -> all -> none.
  int span = 0;
  documentServices().moveRangeByType = [](ProjektInfo* q, int type, int64_t, int) {
    if (type == 7) {
      q->pi_RangeInfo.ri_Left = 0;
      q->pi_RangeInfo.ri_Right = q->pi_Length;
    }
  };
  documentServices().setRangeTrackSpan = [&span](ProjektInfo*, int how) {
    if (how == -1) span = (span + 1) % 3;
  };
  EXPECT_EQ(state(p, 32781).checked, 0);
  send(p, 32781);
  EXPECT_EQ(p->pi_RangeInfo.ri_Right, p->pi_Length);
  EXPECT_EQ(state(p, 32781).checked, 1);
  EXPECT_EQ(span, 0);
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    send(p, 32781);
    seen.push_back(span);
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 0}));
}

TEST_F(DocCommandsTest, PageMovesStepBySamplesPerPixelAndAtLeastOneSample) {
  recordAll();
  ProjektInfo* p = make(Kind::Vip);
  ASSERT_NE(p, nullptr);
  auto* track = reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
  ASSERT_NE(track, nullptr);
  p->pi_CurrentDisplay = -1;
  struct Case {
    int width;
    int64_t span;
    int repeat;
    const char* calls;
  } cases[] = {
      {0, 1000, 0, ""},                                    // no width: nothing
      {100, 100, 0, "moveRangeByType(P,1,1,0)"},           // one sample per pixel
      {100, 100, 1, "moveRangeByType(P,1,5,0)"},           // key repeat: five
      {1000, 10, 0, "moveRangeByType(P,1,1,0)"},           // below one: one
      {100, 44100, 0, "moveRangeByType(P,1,441,0)"},       // 441 per pixel
      {100, 100, -2, ""},                                  // blocked key repeat
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("width ") + std::to_string(c.width) + " repeat " +
                 std::to_string(c.repeat));
    for (TrackView& v : track->si_Displays) {
      v.w = c.width;
      v.s0 = 0;
      v.s1 = c.span;
    }
    KeyRepeatState = c.repeat;
    Calls.clear();
    send(p, 33068);
    EXPECT_EQ(joined(Calls), c.calls);
  }
  EXPECT_EQ(p->pi_CurrentDisplay, 0) << "display 0 was made current";
  // A cursor moves whole, to the left by the negative step.
  KeyRepeatState = 0;
  p->pi_RangeInfo.ri_Right = p->pi_RangeInfo.ri_Left;
  Calls.clear();
  send(p, 33067);
  EXPECT_EQ(joined(Calls), "moveRangeByTypeAlt(P,0,-1,0)");
}

TEST_F(DocCommandsTest, BuiltCalleesChangeTheProject) {
  ProjektInfo* p = make(Kind::Vip);
  ASSERT_NE(p, nullptr);
  // Collapse to the start.
  send(p, 42484);
  EXPECT_EQ(p->pi_RangeInfo.ri_Left, 1000);
  EXPECT_EQ(p->pi_RangeInfo.ri_Right, 1000);
  // Auto crossfade on, toggled off, cleared; the ticks follow.
  send(p, 33049);
  EXPECT_EQ(p->pi_AutoFade, 1);
  EXPECT_EQ(state(p, 33050).checked, 1);
  EXPECT_EQ(state(p, 33051).checked, 0);
  send(p, 33050);
  EXPECT_EQ(p->pi_AutoFade, 0);
  EXPECT_EQ(state(p, 33051).checked, 1);
  send(p, 33049);
  send(p, 33051);
  EXPECT_EQ(p->pi_AutoFade, 0);
  // A numbered marker at the play position.
  const int markers = p->pi_MarkerCount[0] + p->pi_MarkerCount[1];
  send(p, 33028);
  EXPECT_EQ(p->pi_MarkerCount[0] + p->pi_MarkerCount[1], markers + 1);
}

TEST_F(DocCommandsTest, ClearingTheUndoChainLeavesNoStep) {
  ProjektInfo* p = make(Kind::Vip);
  ASSERT_NE(p, nullptr);
  MainSettings.UndoFlags |= 1;
  ASSERT_TRUE(state(p, 33046).enabled);
  CreateUndoProjekt(p, 0x100000 + 32812, 0, 0, nullptr);
  ASSERT_GT(p->pi_UndoCount, 0);
  send(p, 33046);
  EXPECT_EQ(p->pi_UndoCount, 0);
  EXPECT_FALSE(state(p, 32968).enabled) << "nothing left to undo";
  EXPECT_FALSE(state(p, 32969).enabled);
}

TEST_F(DocCommandsTest, RefusedCommandsShowTheirMessageAndChangeNothing) {
  recordAll();
  // A VIP-only command on a wave project is greyed; reached past the menu
  // (another part's accelerator) it refuses with 21255.
  ProjektInfo* wave = make(Kind::RamWave);
  ASSERT_NE(wave, nullptr);
  EXPECT_FALSE(state(wave, 32812).enabled);
  CCor4Doc* doc = DocumentOfProject(wave);
  ASSERT_NE(doc, nullptr);
  const int64_t left = wave->pi_RangeInfo.ri_Left, right = wave->pi_RangeInfo.ri_Right;
  EXPECT_TRUE(doc->onCmdMsg(32812, plat::CN_COMMAND, nullptr));
  EXPECT_TRUE(Calls.empty());
  ASSERT_FALSE(ui.records().empty());
  EXPECT_NE(ui.records().back().text.find("nur bei virtuellen Projekten"), std::string::npos)
      << ui.records().back().text;
  EXPECT_EQ(wave->pi_RangeInfo.ri_Left, left);
  EXPECT_EQ(wave->pi_RangeInfo.ri_Right, right);
  EXPECT_EQ(wave->pi_Changes, 0);
  closeAll();
  // Strip silence without a selected object: 21250.
  ProjektInfo* vip = make(Kind::Vip);
  ASSERT_NE(vip, nullptr);
  send(vip, 39743);
  EXPECT_TRUE(Calls.empty());
  ASSERT_FALSE(ui.records().empty());
  EXPECT_NE(ui.records().back().text.find("keine Objekte markiert"), std::string::npos)
      << ui.records().back().text;
  // A destructive edit on a write-protected wave project: nothing runs.
  closeAll();
  ProjektInfo* locked = make(Kind::Protected);
  ASSERT_NE(locked, nullptr);
  DocumentOfProject(locked)->onCmdMsg(32870, plat::CN_COMMAND, nullptr);
  EXPECT_TRUE(Calls.empty());
}

TEST_F(DocCommandsTest, HalvingAWaveProjectAVipUsesShowsTheMessageAndChangesNothing) {
  ProjektInfo* wave = make(Kind::RamWave);
  ProjektInfo* vip = openVip("Uses.VIP");
  ASSERT_TRUE(wave && vip);
  SysBase->sb_CurrentProjekt = wave;
  PlayListEntry* object = InsertWaveProjectObject(vip, 0, 0, 0, 0, 0, "Used", 0, nullptr, 1, 0, 0);
  SysBase->sb_CurrentProjekt = nullptr;
  ASSERT_NE(object, nullptr);
  ASSERT_EQ(IsProjectInUse(wave), 1);
  Fixture = wave;
  const int64_t length = wave->pi_Length;
  const size_t before = ui.records().size();
  send(wave, 32952);
  EXPECT_EQ(wave->pi_Length, length);
  ASSERT_EQ(ui.records().size(), before + 1);
  EXPECT_NE(ui.records().back().text.find("virtuellen Projekt genutzt"), std::string::npos)
      << ui.records().back().text;
  // The reverb entry checks only: the samples stay.
  send(wave, 32920);
  EXPECT_EQ(wave->pi_Length, length);
  auto* track = reinterpret_cast<SampleInfo*>(ListFirst(&vip->pi_Samples));
  ASSERT_EQ(RemovePlayListEntry(vip, track, object), 1);
}

TEST_F(DocCommandsTest, DeleteOnAVipTakesTheObjectsWhenTheyWereSelectedAfterTheRange) {
  recordAll();
  ProjektInfo* wave = openWave("Src.wav", kStorageRam);
  ProjektInfo* vip = make(Kind::Vip);
  ASSERT_TRUE(wave && vip);
  SysBase->sb_CurrentProjekt = wave;
  PlayListEntry* object = InsertWaveProjectObject(vip, 0, 0, 0, 0, 0, "Src", 0, nullptr, 1, 0, 0);
  SysBase->sb_CurrentProjekt = nullptr;
  ASSERT_NE(object, nullptr);
  object->ple_Flags |= kPleSelected;
  InvalidateSelectionCountCache();
  uint32_t rangeTick = 10, selectTick = 20;
  documentServices().lastRangeChangeTick = [&rangeTick](ProjektInfo*) { return rangeTick; };
  documentServices().lastObjectSelectionTick = [&selectTick](ProjektInfo*) { return selectTick; };
  send(vip, 32804);
  EXPECT_EQ(joined(Calls), "deleteObjects(P,1)") << "selected after the range";
  Calls.clear();
  rangeTick = 30;
  send(vip, 32804);
  EXPECT_EQ(joined(Calls), "") << "the range goes: without a track span nothing for the tracks";
  vip->pi_RangeInfo.ri_StartChannel = 0;
  send(vip, 32804);
  EXPECT_EQ(joined(Calls), "deleteVipTracks(P,0,18,0)") << "inside the content";
  // An empty range always deletes the objects.
  Calls.clear();
  vip->pi_RangeInfo.ri_Right = vip->pi_RangeInfo.ri_Left;
  send(vip, 33798);
  EXPECT_EQ(joined(Calls), "deleteObjects(P,1)");
  // The selection enables 39921 and 39922.
  EXPECT_TRUE(state(vip, 39921).enabled);
  EXPECT_TRUE(state(vip, 39922).enabled);
  closeAll();
}

TEST_F(DocCommandsTest, PasteAndCutDoNothingWhileTheSameCommandIsHeld) {
  recordAll();
  ProjektInfo* p = make(Kind::Vip);
  ASSERT_NE(p, nullptr);
  for (const plat::UINT id : {57635u, 57637u, 33797u, 32929u}) {
    SCOPED_TRACE(id);
    HeldKeyCommand = static_cast<int>(id);
    Calls.clear();
    DocumentOfProject(p)->onCmdMsg(id, plat::CN_COMMAND, nullptr);
    EXPECT_EQ(joined(Calls), "");
    HeldKeyCommand = 0;
    DocumentOfProject(p)->onCmdMsg(id, plat::CN_COMMAND, nullptr);
    EXPECT_NE(joined(Calls), "") << "runs once the key is let go";
  }
}

// The output of a program this project did not write.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* f = ::popen(command.c_str(), "r")) {
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    ::pclose(f);
  }
  return out;
}

TEST_F(DocCommandsTest, MidiExportOfAProjectWithTempoZeroWrites120Bpm) {
  ProjektInfo* p = make(Kind::Midi);
  ASSERT_NE(p, nullptr);
  p->pi_Tempo = 0.0;
  ASSERT_TRUE(state(p, 33530).enabled);
  ScriptedFileRequester files;
  const std::filesystem::path out = dir.path() / "Song.mid";
  files.queue(out);
  send(p, 33530);
  EXPECT_EQ(p->pi_Tempo, 120.0);
  ASSERT_EQ(files.queries.size(), 1u) << "the MIDI file writer asked for the file";
  ASSERT_TRUE(std::filesystem::exists(out));
  const std::string csv = run("midicsv '" + out.string() + "' 2>&1");
  EXPECT_NE(csv.find("Header"), std::string::npos) << csv;
  // The tempo event, where the writer puts one, says 120 BPM.
  const size_t tempo = csv.find("Tempo,");
  if (tempo != std::string::npos) EXPECT_NE(csv.find("Tempo, 500000"), std::string::npos) << csv;
  // A VIP without the MIDI bounce is greyed.
  closeAll();
  ProjektInfo* vip = make(Kind::Vip);
  ASSERT_NE(vip, nullptr);
  EXPECT_FALSE(state(vip, 33530).enabled);
}

TEST_F(DocCommandsTest, TheSamplerExportDeletesNoCompanionThatWasThereBefore) {
  ProjektInfo* p = make(Kind::Vip);
  ASSERT_NE(p, nullptr);
  // Another project's files of the companion names.
  const std::filesystem::path chosen = dir.path() / "Zone.wav";
  const std::filesystem::path h0 = dir.path() / "Zone.H0", hdp = dir.path() / "Zone.HDP";
  std::ofstream(h0) << "other project";
  std::ofstream(hdp) << "other project";
  ScriptedFileRequester files;
  files.queue(chosen);
  send(p, 33902);
  ASSERT_EQ(files.queries.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(h0));
  EXPECT_TRUE(std::filesystem::exists(hdp));
  for (const auto& f : {h0, hdp}) {
    std::ifstream in(f);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "other project") << f << " is byte for byte as it was";
  }
  EXPECT_TRUE(std::filesystem::exists(chosen)) << "the bounce wrote the WAVE file";
  // Without files of those names before, the bounce's own companions go.
  std::filesystem::remove(h0);
  std::filesystem::remove(hdp);
  files.queue(chosen);
  send(p, 33902);
  EXPECT_FALSE(std::filesystem::exists(h0));
  EXPECT_FALSE(std::filesystem::exists(hdp));
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().string().find(".kept") != std::string::npos) ++entries;
  EXPECT_EQ(entries, 0u) << "nothing left aside";
  // Cancelling stops before anything is written.
  files.queueCancel();
  send(p, 33902);
  EXPECT_EQ(files.queries.size(), 3u);
}

TEST_F(DocCommandsTest, SynchronisationWithoutSyncClearsTheSuspensionAndShowsNoTick) {
  ProjektInfo* p = make(Kind::Vip);
  ASSERT_NE(p, nullptr);
  MainSettings.Flags5 |= 0x4000;
  MainSettings.Flags7 |= 0x1000000;
  EXPECT_FALSE(state(p, 39703).enabled);
  EXPECT_EQ(state(p, 39703).checked, 0);
  DocumentOfProject(p)->onCmdMsg(39703, plat::CN_COMMAND, nullptr);
  EXPECT_EQ(MainSettings.Flags5 & 0x4000, 0);
  EXPECT_EQ(MainSettings.Flags7 & 0x1000000, 0);
  // With synchronisation the command toggles the suspension.
  documentServices().isSyncAvailable = [](ProjektInfo*) { return 1; };
  EXPECT_TRUE(state(p, 39703).enabled);
  EXPECT_EQ(state(p, 39703).checked, 1);
  send(p, 39703);
  EXPECT_NE(MainSettings.Flags5 & 0x4000, 0);
  EXPECT_NE(MainSettings.Flags7 & 0x1000000, 0);
  EXPECT_EQ(state(p, 39703).checked, 0);
}

TEST_F(DocCommandsTest, UngroupWithAltAndShiftSwitchesTheGroupsDissolvedMode) {
  recordAll();
  ProjektInfo* wave = openWave("Src.wav", kStorageRam);
  ProjektInfo* vip = make(Kind::Vip);
  ASSERT_TRUE(wave && vip);
  SysBase->sb_CurrentProjekt = wave;
  PlayListEntry* object = InsertWaveProjectObject(vip, 0, 0, 0, 0, 0, "Src", 0, nullptr, 1, 0, 0);
  SysBase->sb_CurrentProjekt = nullptr;
  ASSERT_NE(object, nullptr);
  object->ple_Flags |= kPleSelected;
  LastSelectedObject = object;
  InvalidateSelectionCountCache();
  MainSettings.UndoFlags |= 1;
  const auto keys = [](bool alt, bool shift, bool ctrl) {
    plat::setKeyStateForTesting(plat::VK_MENU, alt);
    plat::setKeyStateForTesting(plat::VK_SHIFT, shift);
    plat::setKeyStateForTesting(plat::VK_CONTROL, ctrl);
  };
  LastInputKind = 0;
  // Neither key: the selection is ungrouped.
  keys(false, false, false);
  send(vip, 32813);
  EXPECT_EQ(joined(Calls), "ungroupSelected(P,0)");
  // Alt and Ctrl: mode 1; Shift alone: the last selected object's group.
  Calls.clear();
  keys(true, false, true);
  DocumentOfProject(vip)->onCmdMsg(32813, plat::CN_COMMAND, nullptr);
  EXPECT_EQ(joined(Calls), "ungroupSelected(P,1)");
  Calls.clear();
  keys(false, true, false);
  DocumentOfProject(vip)->onCmdMsg(32813, plat::CN_COMMAND, nullptr);
  EXPECT_EQ(joined(Calls), "ungroupObject(P,ptr,1,1)");
  // Alt and Shift: the mode goes on, every object is ungrouped, one undo step.
  Calls.clear();
  const int undo = vip->pi_UndoCount;
  keys(true, true, false);
  DocumentOfProject(vip)->onCmdMsg(32813, plat::CN_COMMAND, nullptr);
  EXPECT_EQ(joined(Calls), "ungroupObject(P,ptr,0,0)");
  EXPECT_NE(vip->pi_Options & 0x1000, 0u);
  EXPECT_EQ(state(vip, 42572).checked, 1);
  EXPECT_EQ(vip->pi_UndoCount, undo + 1);
  // While it is on, the command switches it off whatever keys are held.
  for (const bool alt : {false, true}) {
    Calls.clear();
    keys(alt, false, false);
    DocumentOfProject(vip)->onCmdMsg(32813, plat::CN_COMMAND, nullptr);
    EXPECT_EQ(vip->pi_Options & 0x1000, 0u);
    EXPECT_EQ(joined(Calls), "deselectObjectsInRange(P,0,0," + std::to_string(vip->pi_Length) +
                                 ",1);ungroupObject(P,ptr,1,0)");
    // On again for the next round.
    DocumentOfProject(vip)->onCmdMsg(42572, plat::CN_COMMAND, nullptr);
    EXPECT_NE(vip->pi_Options & 0x1000, 0u);
  }
  keys(false, false, false);
  LastSelectedObject = nullptr;
  closeAll();
}

TEST_F(DocCommandsTest, BeatwrightRefusesASourceOfTwoToTheThirtyFirstSamples) {
  recordAll();
  ProjektInfo* wave = openWave("Loop.wav", kStorageRam);
  ProjektInfo* vip = make(Kind::Vip);
  ASSERT_TRUE(wave && vip);
  // No object: 21250.
  send(vip, 39871);
  EXPECT_EQ(joined(Calls), "");
  ASSERT_FALSE(ui.records().empty());
  EXPECT_NE(ui.records().back().text.find("keine Objekte markiert"), std::string::npos);
  SysBase->sb_CurrentProjekt = wave;
  PlayListEntry* object = InsertWaveProjectObject(vip, 0, 0, 0, 0, 0, "Loop", 0, nullptr, 1, 0, 0);
  SysBase->sb_CurrentProjekt = nullptr;
  ASSERT_NE(object, nullptr);
  LastSelectedObject = object;
  const int64_t length = wave->pi_Length;
  wave->pi_Length = int64_t{1} << 31;
  send(vip, 39871);
  EXPECT_EQ(joined(Calls), "") << "refused";
  EXPECT_NE(ui.records().back().text.find("Files over 2GB"), std::string::npos)
      << ui.records().back().text;
  wave->pi_Length = (int64_t{1} << 31) - 1;
  send(vip, 39871);
  EXPECT_EQ(joined(Calls), "openBeatwright(Loop.wav,P,0,0)");
  wave->pi_Length = length;
  LastSelectedObject = nullptr;
  closeAll();
}

TEST_F(DocCommandsTest, MutingTheSelectionWritesOneUndoStep) {
  ProjektInfo* vip = make(Kind::Vip);
  ASSERT_NE(vip, nullptr);
  MainSettings.UndoFlags |= 1;
  int muted = 0;
  std::vector<int> asked;
  documentServices().objectMuteState = [&](ProjektInfo*, int how) {
    asked.push_back(how);
    if (how != 2) muted = how;
    return muted;
  };
  const int undo = vip->pi_UndoCount;
  DocumentOfProject(vip)->onCmdMsg(33676, plat::CN_COMMAND, nullptr);
  EXPECT_EQ(asked, (std::vector<int>{2, 1}));
  EXPECT_EQ(vip->pi_UndoCount, undo + 1);
  EXPECT_EQ(UndoBracketDepth(vip), 0);
  EXPECT_GT(vip->pi_Changes, 0);
  DocumentOfProject(vip)->onCmdMsg(33676, plat::CN_COMMAND, nullptr);
  EXPECT_EQ(muted, 0) << "the opposite of the state";
}

TEST_F(DocCommandsTest, TheCurveQuestionAnsweredNoLeavesThePointsAndTheUndoList) {
  ProjektInfo* vip = make(Kind::Vip);
  ASSERT_NE(vip, nullptr);
  MainSettings.UndoFlags |= 1;
  SampleInfo* track = GetVipTrack(vip, GetCurrentTrackIndex(vip));
  ASSERT_NE(track, nullptr);
  RubberCurve* volume = GetTrackRubberCurve(track, 0, 1);
  ASSERT_NE(volume, nullptr);
  for (int64_t pos : {0, 2000, 8000}) ASSERT_NE(InsertRubberPointSorted(volume, pos, 0.5f, 0, 0.0), nullptr);
  ASSERT_EQ(volume->rc_PointCount, 3);
  // The panorama curve is not asked about and keeps its point in the range.
  RubberCurve* pan = GetTrackRubberCurve(track, 1, 1);
  ASSERT_NE(pan, nullptr);
  ASSERT_NE(InsertRubberPointSorted(pan, 2000, 0.5f, 0, 0.0), nullptr);
  struct Case {
    int answer;  // button index of "Ja", "Nein", "Bereich"
    int points;
    bool undoStep;
  } cases[] = {{1, 3, false}, {2, 2, true}, {0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    const int undo = vip->pi_UndoCount;
    ui.queueRequesterAnswer(c.answer);
    send(vip, 32993);
    EXPECT_EQ(volume->rc_PointCount, c.points);
    EXPECT_EQ(vip->pi_UndoCount, undo + (c.undoStep ? 1 : 0));
    EXPECT_EQ(pan->rc_PointCount, 1);
  }
}

TEST_F(DocCommandsTest, TheVipExportsThroughAWaveProjectLeaveNoTemporaryProject) {
  recordAll();
  ProjektInfo* vip = make(Kind::Vip);
  ASSERT_NE(vip, nullptr);
  // The mix-down: a temporary wave project with a file of its own.
  static ProjektInfo temporary;
  temporary = ProjektInfo{};
  temporary.pi_Kind = kProjektKindWave;
  std::snprintf(temporary.pi_Name, sizeof temporary.pi_Name, "Mixdown");
  const std::filesystem::path file = dir.path() / "Mixdown.wav";
  int open = 0;
  documentServices().prepareVipForExport = [&](ProjektInfo*, int) {
    std::ofstream(file) << "mix";
    ++open;
    return &temporary;
  };
  documentServices().releaseVipExport = [&](ProjektInfo* t) {
    Calls.push_back(std::string("releaseVipExport(") + t->pi_Name + ")");
    std::filesystem::remove(file);
    --open;
  };
  documentServices().isQuickTimeAvailable = [](int) { return 1; };
  for (const plat::UINT id : {33518u, 33558u}) {
    SCOPED_TRACE(id);
    Calls.clear();
    send(vip, id);
    EXPECT_EQ(joined(Calls), id == 33518 ? "exportAcmWave(Mixdown,Song.VIP);releaseVipExport(Mixdown)"
                                         : "exportAiffQuickTime(Mixdown,0,Song.VIP);"
                                           "releaseVipExport(Mixdown)");
    EXPECT_EQ(open, 0);
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  // A mix-down that is no wave project is refused and still goes.
  temporary.pi_Kind = kProjektKindVip;
  Calls.clear();
  send(vip, 33518);
  EXPECT_EQ(joined(Calls), "releaseVipExport(Mixdown)");
  EXPECT_EQ(open, 0);
}

// The range at the moment the wave clipboard copy ran.
RangeInfo CopiedRange{};
int Copies = 0;

TEST_F(DocCommandsTest, LoopBuildingCrossfadesFromHalfTheLoopBeforeItsStart) {
  recordAll();
  documentServices().copyRangeToWaveClip = [](ProjektInfo* q) {
    CopiedRange = q->pi_RangeInfo;
    ++Copies;
    return 1;
  };
  ProjektInfo* p = make(Kind::RamWave);
  ASSERT_NE(p, nullptr);
  struct Case {
    int64_t start, end, marker;  // marker -1: none
    int64_t from;
  } cases[] = {
      {40000, 60000, -1, 30000},  // half the loop before S
      {5000, 30000, -1, 0},       // clamped at 0
      {40000, 60000, 15000, 30000},  // too far before S
      {40000, 60000, 35000, 35000},  // the nearest marker after S - (E - S)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end) + " marker " +
                 std::to_string(c.marker));
    if (c.marker >= 0) ASSERT_NE(SetMarkerAtPosition(p, 1, 0, 0, c.marker, nullptr), nullptr);
    p->pi_RangeInfo.ri_Left = c.start;
    p->pi_RangeInfo.ri_Right = c.end;
    Calls.clear();
    Copies = 0;
    send(p, 32967);
    ASSERT_EQ(Copies, 1);
    EXPECT_EQ(CopiedRange.ri_Left, c.from);
    EXPECT_EQ(CopiedRange.ri_Right, c.start);
    EXPECT_EQ(joined(Calls), "storeRangeWithName(P,F1,1);crossfadeWithClip(P," +
                                 std::to_string(c.start) + "," + std::to_string(c.end) +
                                 ");selectNamedRange(P,F1,1)");
    EXPECT_EQ(ProcessingRuns.load(), 0);
    EXPECT_EQ(processingCancelState().goOn, 1);
  }
}

TEST_F(DocCommandsTest, NeighbourObjectsAndTheSplitAtTheCursor) {
  recordAll();
  ProjektInfo* wave = openWave("Part.wav", kStorageRam);
  ProjektInfo* vip = make(Kind::Vip);
  ASSERT_TRUE(wave && vip);
  SysBase->sb_CurrentProjekt = wave;
  PlayListEntry* a = InsertWaveProjectObject(vip, 0, 0, 0, 0, 0, "A", 0, nullptr, 1, 0, 0);
  PlayListEntry* b =
      InsertWaveProjectObject(vip, 200000, 0, 0, 0, 0, "B", 0, nullptr, 1, 0, 0);
  SysBase->sb_CurrentProjekt = nullptr;
  ASSERT_TRUE(a && b);
  ASSERT_LT(a->ple_StartZeit, b->ple_StartZeit);
  vip->pi_CurrentTrack = 0;
  // None selected: the object at the range end (5000 lies in A).
  send(vip, 33954);
  EXPECT_TRUE(a->ple_Flags & kPleSelected);
  EXPECT_EQ(LastSelectedObject, a);
  // Next: B alone; previous, keeping: A joins.
  send(vip, 33954);
  EXPECT_FALSE(a->ple_Flags & kPleSelected);
  EXPECT_TRUE(b->ple_Flags & kPleSelected);
  send(vip, 42613);
  EXPECT_TRUE(a->ple_Flags & kPleSelected);
  EXPECT_TRUE(b->ple_Flags & kPleSelected);
  // A split at a cursor over B with only A selected makes B the selection.
  a->ple_Flags &= ~kPleSelected;
  b->ple_Flags &= ~kPleSelected;
  a->ple_Flags |= kPleSelected;
  const int64_t inB = b->ple_StartZeit + 100;
  vip->pi_RangeInfo.ri_Left = vip->pi_RangeInfo.ri_Right = inB;
  Calls.clear();
  send(vip, 32942);
  EXPECT_FALSE(a->ple_Flags & kPleSelected);
  EXPECT_TRUE(b->ple_Flags & kPleSelected);
  EXPECT_EQ(joined(Calls), "refreshObjectSelectionMarks(P);applyObjectGroupOp(P,ptr,13);splitObjects(P," +
                               std::to_string(inB) + "," + std::to_string(inB) + ",1,0)");
  LastSelectedObject = nullptr;
  closeAll();
}

TEST_F(DocCommandsTest, TheObjectMenuOverAVipShowsGreyedAndTickedItems) {
  recordAll();
  documentServices().groupSelectedObjects = nullptr;  // not built: greyed
  documentServices().objectMuteState = [](ProjektInfo*, int) { return 1; };
  ProjektInfo* wave = openWave("Take.wav", kStorageRam);
  ProjektInfo* vip = make(Kind::Vip);
  ASSERT_TRUE(wave && vip);
  SysBase->sb_CurrentProjekt = wave;
  PlayListEntry* object = InsertWaveProjectObject(vip, 0, 0, 0, 0, 0, "Take", 0, nullptr, 1, 0, 0);
  SysBase->sb_CurrentProjekt = nullptr;
  ASSERT_NE(object, nullptr);
  object->ple_Flags |= kPleSelected;
  LastSelectedObject = object;
  InvalidateSelectionCountCache();
  CCorMDIChildWnd* child = frameOf(vip);
  ASSERT_NE(child, nullptr);
  frame->mdiActivate(child->hwnd());
  plat::pumpMessages();
  plat::HMENU bar = child->sharedMenu();
  ASSERT_NE(bar, nullptr);
  plat::HMENU objekt = nullptr;
  for (int i = 0; i < plat::GetMenuItemCount(bar); ++i)
    if (plat::menuString(bar, static_cast<plat::UINT>(i), plat::MF_BYPOSITION) == "&Objekt")
      objekt = plat::GetSubMenu(bar, i);
  ASSERT_NE(objekt, nullptr);
  const auto stateOf = [&](plat::UINT id) { return plat::GetMenuState(objekt, id, plat::MF_BYCOMMAND); };
  plat::UINT grouped = 0, muted = 0, split = 0;
  plat::setMenuTestHook([&](plat::HWND popup, plat::HMENU) -> plat::UINT {
    grouped = stateOf(32812);
    muted = stateOf(33676);
    split = stateOf(32942);
    EXPECT_TRUE(plat::saveWindowPng(popup, "project-window-object-menu.png"));
    return 0;
  });
  plat::Rect fr;
  plat::GetWindowRect(frame->hwnd(), &fr);
  plat::TrackPopupMenu(objekt, plat::TPM_RETURNCMD, fr.left + 200, fr.top + 40, 0, frame->hwnd());
  plat::setMenuTestHook(nullptr);
  EXPECT_TRUE(grouped & plat::MF_GRAYED) << "GroupSelectedObjects is not there yet";
  EXPECT_TRUE(muted & plat::MF_CHECKED) << "the selection is muted";
  EXPECT_FALSE(muted & plat::MF_GRAYED);
  EXPECT_FALSE(split & plat::MF_GRAYED);
  LastSelectedObject = nullptr;
  closeAll();
}

TEST_F(DocCommandsTest, GridCommandsSetTheGridAndTheRangeGridNeedsARange) {
  recordAll();
  static ProjectGrid grid;
  grid = ProjectGrid{};
  documentServices().projectGrid = [](ProjektInfo*) { return &grid; };
  ProjektInfo* p = make(Kind::Vip);
  ASSERT_NE(p, nullptr);
  p->pi_SampleRate = 44100;
  p->pi_Tempo = 120.0;
  EXPECT_EQ(state(p, 32944).checked, 1) << "off";
  send(p, 33980);
  EXPECT_EQ(grid.type, 3);
  EXPECT_EQ(grid.spacing, 22050.0);
  EXPECT_TRUE(grid.flags & 1);
  EXPECT_EQ(state(p, 33980).checked, 1);
  EXPECT_EQ(state(p, 33978).checked, 0);
  EXPECT_EQ(state(p, 33048).checked, 1);
  EXPECT_EQ(joined(Calls), "updateTransportTempoDisplay(-1,-1,0)");
  // The range grid with an empty range: the message, type 2, the spacing kept.
  p->pi_RangeInfo.ri_Right = p->pi_RangeInfo.ri_Left;
  const size_t before = ui.records().size();
  send(p, 33979);
  ASSERT_EQ(ui.records().size(), before + 1);
  EXPECT_NE(ui.records().back().text.find("Bereich"), std::string::npos) << ui.records().back().text;
  EXPECT_EQ(grid.type, 2);
  EXPECT_EQ(grid.spacing, 22050.0);
  // With a range: its length and its start modulo the length.
  p->pi_RangeInfo.ri_Left = 9000;
  p->pi_RangeInfo.ri_Right = 13000;
  send(p, 33979);
  EXPECT_EQ(grid.spacing, 4000.0);
  EXPECT_EQ(grid.offset, 1000);
  // The beat grid at 48000 Hz and 90 BPM; off; the toggle repaints.
  p->pi_SampleRate = 48000;
  p->pi_Tempo = 90.0;
  send(p, 42383);
  EXPECT_EQ(grid.type, 4);
  EXPECT_EQ(grid.spacing, 32000.0);
  send(p, 32944);
  EXPECT_FALSE(grid.flags & 1);
  Calls.clear();
  send(p, 33048);
  EXPECT_TRUE(grid.flags & 1);
  EXPECT_EQ(joined(Calls), "paintProjectTracks(P,1);updateTransportTempoDisplay(-1,-1,0)");
  // A page move on the bar grid steps to the next grid position.
  auto* track = reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
  for (TrackView& v : track->si_Displays) {
    v.w = 100;
    v.s0 = 0;
    v.s1 = 100;
  }
  grid.type = 3;
  documentServices().getGridPosition = [](ProjektInfo*, int64_t at, int dir) {
    return at + dir * 22050;
  };
  Calls.clear();
  send(p, 33068);
  EXPECT_EQ(joined(Calls), "moveRangeByType(P,1,22050,0)");
}

TEST_F(DocCommandsTest, TheOverviewModeGoesToTwoDisplaysAndBack) {
  recordAll();
  static uint32_t displayFlags = 0;
  displayFlags = 0;
  documentServices().displayFlags = [](ProjektInfo*) { return &displayFlags; };
  ProjektInfo* p = make(Kind::Vip);
  ASSERT_NE(p, nullptr);
  p->pi_Displays = 1;
  p->pi_CurrentDisplay = 0;
  send(p, 42495);
  EXPECT_EQ(p->pi_Displays, 2);
  EXPECT_NE(displayFlags & 0x80, 0u);
  EXPECT_EQ(p->pi_CurrentDisplay, 1);
  EXPECT_EQ(state(p, 42495).checked, 1);
  EXPECT_EQ(joined(Calls), "copyDisplayView(P,0,1);zoomDisplayVerticalAll(P);zoomDisplayToProject(P,0,1)");
  send(p, 42495);
  EXPECT_EQ(p->pi_Displays, 1);
  EXPECT_EQ(p->pi_CurrentDisplay, 0);
  EXPECT_EQ(state(p, 42495).checked, 0);
  // Three displays with the third current: two, the first current, marked.
  displayFlags = 0;
  p->pi_Displays = 3;
  p->pi_CurrentDisplay = 2;
  send(p, 42495);
  EXPECT_EQ(p->pi_Displays, 2);
  EXPECT_EQ(p->pi_CurrentDisplay, 0);
  EXPECT_NE(displayFlags & 0x80, 0u);
  // The overview lock leaves everything as it is.
  p->pi_Flags2 |= 0x100000;
  send(p, 42495);
  EXPECT_EQ(p->pi_Displays, 2);
}

TEST_F(DocCommandsTest, WithTheMixerFocusedCopyPasteAndDeleteActOnTrackSettings) {
  recordAll();
  ProjektInfo* p = make(Kind::Vip);
  ASSERT_NE(p, nullptr);
  // The project window stands in for the mixer window here.
  static plat::HWND mixer = nullptr;
  mixer = frameOf(p)->hwnd();
  documentServices().getProjectMixerWindow = [](ProjektInfo*) -> void* { return mixer; };
  CCor4Doc* doc = DocumentOfProject(p);
  std::vector<plat::UINT> trackSettings;
  doc->addCommand(33882, [&] { trackSettings.push_back(33882); });
  doc->addCommand(33883, [&] { trackSettings.push_back(33883); });
  plat::SetFocus(mixer);
  ASSERT_EQ(plat::GetFocus(), mixer);
  for (const plat::UINT id : {57634u, 57637u, 32804u}) doc->onCmdMsg(id, plat::CN_COMMAND, nullptr);
  EXPECT_EQ(trackSettings, (std::vector<plat::UINT>{33882, 33883}));
  EXPECT_EQ(joined(Calls), "mixerDeleteCommand(P,32804)") << "no audio was touched";
  // Paste follows the copied track settings.
  EXPECT_FALSE(state(p, 57637).enabled);
  documentServices().hasCopiedTrackSettings = [] { return 1; };
  EXPECT_TRUE(state(p, 57637).enabled);
  // Without the focus the audio paths run again.
  plat::SetFocus(nullptr);
  Calls.clear();
  doc->onCmdMsg(57637, plat::CN_COMMAND, nullptr);
  EXPECT_EQ(joined(Calls), "pasteClipToVip(P,0,19)");
}

TEST_F(DocCommandsTest, MidiBouncingAsksWholeProjectOrTheMarkedObjects) {
  recordAll();
  ProjektInfo* p = make(Kind::Vip);
  ASSERT_NE(p, nullptr);
  ui.queueRequesterAnswer(1);  // "Markier. in Bereich"
  send(p, 36729);
  EXPECT_EQ(joined(Calls), "bounceMidiSelection(P,1,1)");
  Calls.clear();
  ui.queueRequesterAnswer(0);  // "gesamtes Projekt"
  send(p, 36729);
  EXPECT_EQ(joined(Calls), "bounceMidi(P,1)");
}

}  // namespace
