// The document commands' shared checks as tables over fixture projects: a
// VIP with objects, a RAM and an HD wave project, a write-protected HD one
// (with and without the protection override), a MIDI project, a VIP in wave
// mode and the wave clipboard. Also the selection-count cache on the manual
// clock, and the processing, monitoring and undo brackets.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "DSP/RangeCommandHooks.h"
#include "NewStyleMixer/model/InternalProjects.h"
#include "app/DocumentChecks.h"
#include "arranger/model/ObjectPositions.h"
#include "core/Lists.h"
#include "core/NewProjectRequest.h"
#include "core/Progress.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectLifecycle.h"
#include "core/SampleStore.h"
#include "core/Settings.h"
#include "core/SystemBase.h"
#include "core/Texts.h"
#include "core/UndoCopies.h"
#include "core/UndoServices.h"
#include "arranger/model/TrackObjectCopy.h"
#include "core/FileOperations.h"
#include "core/WaveMode.h"
#include "core/WaveProjectInsert.h"
#include "platform/ui/wnd/Window.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/kit/TestKit.h"

namespace {

namespace fs = std::filesystem;

class DocumentChecksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    plat::setMessageClock(&clock);
    clock.set(10000);
    saved = MainSettings;
    InvalidateSelectionCountCache();

    ram = wave("Ram.wav", kStorageRam, 2);
    hd = wave("Hd.wav", kSiDisk, 2);
    hdProtected = wave("Protected.wav", kSiDisk, 1);
    hdProtected->pi_State |= kPiStateWriteProtected;
    hdOverride = wave("Override.wav", kSiDisk, 1);
    hdOverride->pi_State |= kPiStateWriteProtected | kPiStateProtectionOverride;
    midi = wave("Notes.wav", kStorageRam, 1);
    midi->pi_Flags |= kPiFlagMidi;
    clip = wave("Clip", kStorageRam, 2);

    vip = newVip("Song.VIP");
    // Three objects of the RAM wave project on track 0, one of the
    // protected HD project on track 1.
    for (int64_t at : {0, 50000, 100000}) objects.push_back(insert(vip, ram, at, 0));
    objects.push_back(insert(vip, hdProtected, 0, 1));

    waveVip = newVip("Wave.VIP");
    waveVip->pi_State |= kPiStateWaveMode;
    waveVip->pi_LinkedWave = hd;
    ASSERT_TRUE(ram && hd && hdProtected && hdOverride && midi && clip && vip && waveVip);
  }
  void TearDown() override {
    rangeCommandHooks().reopenSampleFiles = nullptr;
    documentServices() = DocumentServices{};
    undoServices() = UndoServices{};
    MainSettings = saved;
    waveVip->pi_LinkedWave = nullptr;
    CloseAllProjects(0);
    FreeSystemBase();
    plat::setMessageClock(nullptr);
  }

  ProjektInfo* wave(const char* name, uint32_t storage, int channels) {
    NewProjektParams r;
    r.np_Kind = kProjektKindWave;
    r.np_Tracks = channels;
    r.np_SampleFlags = storage | (channels == 2 ? kSiStereo : kSiMono);
    r.np_Length = 44100;
    r.np_Name = name;
    r.np_Folder = folder.c_str();
    return GlobalNewProjekt(&r);
  }
  ProjektInfo* newVip(const char* name) {
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 2;
    r.np_Length = 44100 * 5;
    r.np_Name = name;
    r.np_Folder = folder.c_str();
    return GlobalNewProjekt(&r);
  }
  static PlayListEntry* insert(ProjektInfo* into, ProjektInfo* source, int64_t at, int track) {
    SysBase->sb_CurrentProjekt = source;
    source->pi_RangeInfo = {};
    PlayListEntry* e = InsertWaveProjectObject(into, at, track, 0, 0, 0, "", 0, nullptr, 1, 0, 0);
    SysBase->sb_CurrentProjekt = nullptr;
    return e;
  }
  void selectOnly(std::initializer_list<PlayListEntry*> chosen) {
    for (PlayListEntry* e : objects) e->ple_Flags &= ~kPleSelected;
    for (PlayListEntry* e : chosen) e->ple_Flags |= kPleSelected;
  }
  // The message texts shown since the last call.
  std::vector<std::string> takeMessages() {
    std::vector<std::string> out;
    const auto records = ui.records();
    for (size_t i = seen; i < records.size(); ++i)
      if (records[i].kind == testkit::ScriptedUiHook::Record::Kind::MessageBox)
        out.push_back(records[i].text);
    seen = records.size();
    return out;
  }
  static std::string text(uint32_t id) { return LoadTextById(id, ""); }

  testkit::TempDir dir;
  std::string folder = dir.path().string();
  plat::ManualClock clock;
  testkit::ScriptedUiHook ui;
  size_t seen = 0;
  ProgramSettings saved;
  ProjektInfo *ram = nullptr, *hd = nullptr, *hdProtected = nullptr, *hdOverride = nullptr,
              *midi = nullptr, *clip = nullptr, *vip = nullptr, *waveVip = nullptr;
  std::vector<PlayListEntry*> objects;
};

bool enabled(void (*check)(ProjektInfo*, plat::CommandUi*, int), ProjektInfo* p, int arg) {
  plat::CommandUi ui(1);
  ui.enable(false);
  check(p, &ui, arg);
  return ui.enabled();
}

bool enabled(void (*check)(ProjektInfo*, plat::CommandUi*), ProjektInfo* p) {
  plat::CommandUi ui(1);
  ui.enable(false);
  check(p, &ui);
  return ui.enabled();
}

TEST_F(DocumentChecksTest, DestructiveEditAnswersAndMessagesPerProject) {
  struct Case {
    const char* name;
    ProjektInfo* project;
    int allowWaveVip;
    int expected;
    uint32_t message;  // 0: none
  } cases[] = {
      {"RAM wave project", ram, 0, 1, 0},
      {"HD wave project", hd, 0, 1, 0},
      {"write-protected HD", hdProtected, 0, 0, kTextReadOnlyProjectInfo},
      {"write-protected HD again", hdProtected, 1, 0, kTextReadOnlyProjectInfo},
      {"protected with the override", hdOverride, 0, 1, 0},
      {"MIDI project", midi, 1, 0, kTextNotInMidiProjects},
      {"VIP", vip, 1, 0, kTextDestructiveWaveOnly},
      {"VIP in wave mode, allowed", waveVip, 1, 1, 0},
      {"VIP in wave mode, not allowed", waveVip, 0, 0, kTextDestructiveWaveOnly},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CheckDestructiveEdit(c.project, c.allowWaveVip), c.expected);
    const auto messages = takeMessages();
    if (c.message) {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_EQ(messages[0], text(c.message));
    } else {
      EXPECT_TRUE(messages.empty());
    }
  }
  EXPECT_EQ(CheckDestructiveEdit(nullptr, 1), 0);
  EXPECT_TRUE(takeMessages().empty());
}

TEST_F(DocumentChecksTest, MidiTestsFollowTheSelectedObjectOfAVip) {
  selectOnly({});
  EXPECT_EQ(IsMidiProject(vip, 0, 0), 0) << "no selection";
  EXPECT_EQ(IsMidiProject(midi, 0, 0), 1);
  EXPECT_EQ(IsMidiProject(ram, 0, 1), 0);
  // The MIDI-derived flag counts only in the extended test.
  ram->pi_Flags |= 0x8000;
  EXPECT_EQ(IsMidiProject(ram, 0, 0), 0);
  EXPECT_EQ(IsMidiProject(ram, 0, 1), 1);
  selectOnly({objects[1]});
  EXPECT_EQ(IsMidiProject(vip, 0, 1), 1) << "the selected object's source";
  EXPECT_EQ(IsMidiProject(vip, 1, 1), 0) << "a VIP gives false when asked to";
  ram->pi_Flags &= ~0x8000u;
  EXPECT_EQ(IsMidiProject(vip, 0, 1), 0);
}

TEST_F(DocumentChecksTest, EnableRulesAsATable) {
  selectOnly({objects[0]});
  struct Case {
    const char* name;
    bool got, expected;
  } cases[] = {
      {"wave edit: RAM", enabled(&EnableForWaveEdit, ram, 0), true},
      {"wave edit: protected HD", enabled(&EnableForWaveEdit, hdProtected, 0), false},
      {"wave edit: override", enabled(&EnableForWaveEdit, hdOverride, 0), true},
      {"wave edit: MIDI", enabled(&EnableForWaveEdit, midi, 0), false},
      {"wave edit: wave VIP allowed", enabled(&EnableForWaveEdit, waveVip, 1), true},
      {"wave edit: wave VIP", enabled(&EnableForWaveEdit, waveVip, 0), false},
      {"wave edit: no project", enabled(&EnableForWaveEdit, nullptr, 1), false},
      {"unless protected: protected", enabled(&EnableUnlessWriteProtected, hdProtected), false},
      {"unless protected: override", enabled(&EnableUnlessWriteProtected, hdOverride), true},
      {"unless protected: VIP", enabled(&EnableUnlessWriteProtected, vip), true},
      {"wave project: HD", enabled(&EnableForWaveProject, hd, 0), true},
      {"wave project: VIP", enabled(&EnableForWaveProject, vip, 1), false},
      {"wave project: wave VIP", enabled(&EnableForWaveProject, waveVip, 1), true},
      {"VIP: VIP", enabled(&EnableForVip, vip, 1), true},
      {"VIP: wave VIP excluded", enabled(&EnableForVip, waveVip, 1), false},
      {"VIP: wave VIP", enabled(&EnableForVip, waveVip, 0), true},
      {"VIP: wave project", enabled(&EnableForVip, ram, 0), false},
      {"object processing: VIP with selection", enabled(&EnableForObjectProcessing, vip), true},
      {"object processing: protected HD", enabled(&EnableForObjectProcessing, hdProtected), false},
      {"object processing: MIDI", enabled(&EnableForObjectProcessing, midi), false},
      {"stereo: RAM stereo", enabled(&EnableForStereoProcessing, ram), true},
      {"stereo: override does not count", enabled(&EnableForStereoProcessing, hdOverride), false},
      {"stereo: wave VIP over a stereo HD", enabled(&EnableForStereoProcessing, waveVip), true},
      {"stereo: VIP with a stereo object", enabled(&EnableForStereoProcessing, vip), true},
      {"selected: VIP", enabled(&EnableIfObjectsSelected, vip, 0), true},
      {"selected: wave VIP", enabled(&EnableIfObjectsSelected, waveVip, 0), false},
      {"clip paste: RAM wave", enabled(&EnableForClipPaste, ram), true},
      {"clip paste: the clipboard itself", enabled(&EnableForClipPaste, clip), false},
      {"clip paste: protected", enabled(&EnableForClipPaste, hdProtected), false},
      {"clip paste: VIP without a VIP clipboard", enabled(&EnableForClipPaste, vip), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;

  // Without a selection the object commands grey out.
  selectOnly({});
  InvalidateSelectionCountCache();
  EXPECT_FALSE(enabled(&EnableForObjectProcessing, vip));
  EXPECT_FALSE(enabled(&EnableIfObjectsSelected, vip, 1));
  EXPECT_FALSE(enabled(&EnableForStereoProcessing, vip));
  // A mono object among the selected ones: no stereo processing.
  selectOnly({objects[0], objects[3]});
  EXPECT_EQ(CountStereoObjects(vip), 0);
  selectOnly({objects[0], objects[2]});
  EXPECT_EQ(CountStereoObjects(vip), 2);
}

TEST_F(DocumentChecksTest, TrackRangeNeedsAVipRangeWithAValidStartChannel) {
  struct Case {
    int64_t left, right;
    int32_t startChannel;
    int orCurrentTrack;
    bool expected;
  } cases[] = {
      {0, 0, 0, 0, false},   {10, 20, 0, 0, true}, {10, 20, -1, 0, false},
      {10, 20, -1, 1, true}, {0, 0, -1, 1, true},  // the current track is never negative
  };
  for (const Case& c : cases) {
    vip->pi_RangeInfo.ri_Left = c.left;
    vip->pi_RangeInfo.ri_Right = c.right;
    vip->pi_RangeInfo.ri_StartChannel = c.startChannel;
    EXPECT_EQ(enabled(&EnableForTrackRange, vip, c.orCurrentTrack), c.expected)
        << c.left << ".." << c.right << " channel " << c.startChannel;
  }
  waveVip->pi_RangeInfo = vip->pi_RangeInfo;
  EXPECT_FALSE(enabled(&EnableForTrackRange, waveVip, 1));
}

TEST_F(DocumentChecksTest, RangePredicates) {
  for (ProjektInfo* p : {ram, hdProtected, hdOverride, midi}) {
    p->pi_RangeInfo.ri_Left = 100;
    p->pi_RangeInfo.ri_Right = 200;
  }
  EXPECT_EQ(HasRangeNoMidi(ram), 1);
  EXPECT_EQ(HasRangeNoMidi(midi), 0);
  EXPECT_EQ(HasWritableRange(ram), 1);
  EXPECT_EQ(HasWritableRange(hdProtected), 0);
  EXPECT_EQ(HasWritableRange(hdOverride), 1);
  EXPECT_EQ(HasWritableRange(midi), 0);
  EXPECT_EQ(HasEditableRange(midi), 0);
  EXPECT_EQ(HasRangeNoMidi(hd), 0) << "an empty range";
  EXPECT_EQ(HasRangeNoMidi(nullptr), 0);
}

TEST_F(DocumentChecksTest, WritableChecksClearTheProtectionOnlyWhenTheFilesReopen) {
  // Without the override the protected project stays protected.
  EXPECT_EQ(CheckProjectWritable(hdProtected, 1, 0), 0);
  EXPECT_EQ(takeMessages(), std::vector<std::string>{text(kTextReadOnlyProjectInfo)});
  EXPECT_EQ(hdProtected->pi_State & kPiStateWriteProtected, kPiStateWriteProtected);

  // The reopen of the sample files: every channel's file for reading and
  // writing, as the file layer will.
  rangeCommandHooks().reopenSampleFiles = [](ProjektInfo* p, int mode) -> int {
    EXPECT_EQ(mode, 2);
    for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n)) {
      const SampleExtension* x = reinterpret_cast<SampleInfo*>(n)->si_Extension;
      if (!x || !x->se_Path[0]) continue;
      uint32_t attributes = 0;
      if (GetFileAttributesChecked(x->se_Path, &attributes) != 0 ||
          (attributes & kFileAttributeReadOnly))
        return 0;
      const int fd = ::open(x->se_Path, O_RDWR);
      if (fd < 0) return 0;
      ::close(fd);
    }
    return 1;
  };
  // A read-only file keeps the bits, and the message comes.
  const SampleExtension* x =
      reinterpret_cast<SampleInfo*>(ListFirst(&hdOverride->pi_Samples))->si_Extension;
  ASSERT_NE(x, nullptr);
  const std::string file = x->se_Path;
  ASSERT_TRUE(fs::exists(file)) << file;
  ::chmod(file.c_str(), 0444);
  EXPECT_EQ(CheckProjectWritable(hdOverride, 1, 0), 0);
  EXPECT_EQ(hdOverride->pi_State & kPiStateWriteProtected, kPiStateWriteProtected);
  EXPECT_EQ(takeMessages(), std::vector<std::string>{text(kTextReadOnlyProjectInfo)});
  ::chmod(file.c_str(), 0644);
  // Writable again: the bits go, the override stays.
  EXPECT_EQ(CheckProjectWritable(hdOverride, 1, 0), 1);
  EXPECT_EQ(hdOverride->pi_State & kPiStateWriteProtected, 0u);
  EXPECT_NE(hdOverride->pi_State & kPiStateProtectionOverride, 0u);
  EXPECT_TRUE(takeMessages().empty());

  // Unprotected projects: MIDI refused (the message only when asked).
  EXPECT_EQ(CheckProjectWritable(ram, 1, 0), 1);
  EXPECT_EQ(CheckProjectWritable(midi, 0, 0), 0);
  EXPECT_TRUE(takeMessages().empty());
  EXPECT_EQ(CheckProjectWritable(midi, 1, 0), 0);
  EXPECT_EQ(takeMessages(), std::vector<std::string>{text(kTextNotInMidiProjects)});

  // A VIP: refused when a selected object plays a protected HD project.
  EXPECT_EQ(CheckProjectWritable(vip, 1, 1), 0);
  selectOnly({objects[0]});
  EXPECT_EQ(CheckProjectWritable(vip, 1, 0), 1);
  selectOnly({objects[3]});
  EXPECT_EQ(CheckProjectWritable(vip, 1, 0), 0);
  EXPECT_EQ(takeMessages(), std::vector<std::string>{text(kTextVipSourcesProtected)});
  // Every object counts for the sources check, selected or not.
  selectOnly({});
  EXPECT_EQ(CheckVipSourcesWritable(vip), 0);
  EXPECT_EQ(takeMessages(), std::vector<std::string>{text(kTextVipSourcesProtected)});
  EXPECT_EQ(CheckVipSourcesWritable(ram), 0);
  EXPECT_TRUE(takeMessages().empty());
}

TEST_F(DocumentChecksTest, CachedSelectionCountHoldsFor500MsOrUntilTheIdleReset) {
  selectOnly({objects[0]});
  EXPECT_EQ(CountSelectedObjects(vip, 256), 1);
  // Changed within 500 ms: the cached answer.
  selectOnly({objects[0], objects[1], objects[2]});
  clock.advance(499);
  EXPECT_EQ(CountSelectedObjects(vip, 256), 1);
  // Uncached questions always count.
  EXPECT_EQ(CountSelectedObjects(vip, 0), 3);
  // The idle processing's reset: a fresh count.
  InvalidateSelectionCountCache();
  EXPECT_NE(SecondDocumentCacheReset().load(), 0);
  EXPECT_EQ(CountSelectedObjects(vip, 256), 3);
  // 500 ms later the count is fresh as well.
  selectOnly({});
  clock.advance(499);
  EXPECT_EQ(CountSelectedObjects(vip, 256), 3);
  clock.advance(1);
  EXPECT_EQ(CountSelectedObjects(vip, 256), 0);
  // Another project in the same slot is counted anew.
  EXPECT_EQ(CountSelectedObjects(ram, 256), 0) << "not a VIP";

  // The slots are separate, and the flags filter.
  selectOnly({objects[0], objects[3]});
  InvalidateSelectionCountCache();
  objects[3]->ple_Project->pi_Flags |= kPiFlagMidi;
  EXPECT_EQ(CountSelectedObjects(vip, 264), 1) << "MIDI sources left out";
  EXPECT_EQ(CountSelectedObjects(vip, 256), 2);
  EXPECT_EQ(CountMidiObjects(vip), 1);
  objects[3]->ple_Project->pi_Flags &= ~kPiFlagMidi;
  objects[3]->ple_Flags &= ~kPleSelected;
  EXPECT_EQ(CountSelectedObjects(vip, 264), 1) << "slot 1 keeps its answer";
  EXPECT_EQ(CountSelectedObjects(vip, 256), 2) << "slot 0 keeps its answer";
}

TEST_F(DocumentChecksTest, StereoSplitAndMidiInTheOpenProjects) {
  EXPECT_EQ(CanSplitStereo(ram), 1);
  EXPECT_EQ(CanSplitStereo(hdProtected), 0);
  EXPECT_EQ(CanSplitStereo(midi), 0);
  EXPECT_EQ(CanSplitStereo(waveVip), 1);
  selectOnly({objects[3]});
  EXPECT_EQ(CanSplitStereo(vip), 0) << "the first selected object is mono";
  selectOnly({objects[0]});
  EXPECT_EQ(CanSplitStereo(vip), 1);
  EXPECT_EQ(AnyProjectHasMidi(), 1);
  midi->pi_Flags &= ~kPiFlagMidi;
  EXPECT_EQ(AnyProjectHasMidi(), 0);
  ram->pi_Flags |= kPiFlagMidi;
  EXPECT_EQ(AnyProjectHasMidi(), 1) << "a VIP object's source";
  ram->pi_Flags &= ~kPiFlagMidi;
}

TEST_F(DocumentChecksTest, CopyToClipClaimsNothingWithoutTheEditOperations) {
  EXPECT_EQ(CopyWaveRangeToClip(midi), 0);
  EXPECT_EQ(takeMessages(), std::vector<std::string>{text(kTextNotInMidiProjects)});
  EXPECT_EQ(CopyWaveRangeToClip(ram), 0);
  // With the copy: it runs inside the processing bracket.
  static int runsSeen = -1;
  documentServices().copyRangeToWaveClip = [](ProjektInfo*) {
    runsSeen = ProcessingRuns.load();
    return 1;
  };
  EXPECT_EQ(CopyWaveRangeToClip(ram), 1);
  EXPECT_EQ(runsSeen, 1);
  EXPECT_EQ(ProcessingRuns.load(), 0);
}

TEST_F(DocumentChecksTest, BracketsRestoreTheirStateAlsoOnAnException) {
  processingCancelState().goOn = 1;
  {
    ProcessingBracket bracket(true);
    EXPECT_EQ(ProcessingRuns.load(), 1);
    EXPECT_EQ(ProcessingSilent.load(), 1);
    processingCancelState().goOn = 0;  // the abort window
    EXPECT_EQ(bracket.result(), 0);
  }
  EXPECT_EQ(processingCancelState().goOn.load(), 1);
  EXPECT_EQ(ProcessingRuns.load(), 0);
  EXPECT_EQ(ProcessingSilent.load(), 0);

  // The undo group: nested brackets write one step, from the outermost.
  InstallArrangerModelServices();
  MainSettings.UndoFlags |= 1;
  const int before = vip->pi_UndoCount;
  {
    UndoBracket outer(vip, UndoCodeForCommand(33676));
    EXPECT_TRUE(outer.outermost());
    {
      UndoBracket inner(vip, UndoCodeForCommand(1));
      EXPECT_FALSE(inner.outermost());
      EXPECT_EQ(UndoBracketDepth(vip), 2);
    }
    EXPECT_EQ(vip->pi_UndoCount, before) << "the inner one writes nothing";
  }
  EXPECT_EQ(UndoBracketDepth(vip), 0);
  EXPECT_EQ(vip->pi_UndoCount, before + 1);
  EXPECT_EQ(UndoCodeForCommand(33676), 0x10838C);
  try {
    UndoBracket b(vip, 0x100000 + 2);
    throw std::runtime_error("the edit failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(UndoBracketDepth(vip), 0);

  // The monitoring pause: nothing to pause with monitoring off; with it on
  // the guard reopens only a VIP that is still listed.
  MainSettings.Flags3 &= ~0x2;
  {
    InputMonitoringPause pause(vip);
    EXPECT_FALSE(pause.paused());
  }
  MainSettings.Flags3 |= 0x2;
  try {
    InputMonitoringPause pause(vip);
    EXPECT_TRUE(pause.paused());
    throw std::runtime_error("the operation failed");
  } catch (const std::runtime_error&) {
  }
  InputMonitoringPause onWave(ram);
  EXPECT_FALSE(onWave.paused());
  ProjektInfo* holder = vip;
  ReopenInputMonitoring(&holder);
  EXPECT_EQ(holder, nullptr) << "the guard acts once";
}

TEST_F(DocumentChecksTest, InternalProjectsAreTheClipboardsTheMarkedAndAllWhileSuppressed) {
  EXPECT_EQ(IsInternalProject(clip), 1);
  EXPECT_EQ(IsInternalProject(vip), 0);
  vip->pi_State |= kPiStateInternal;
  EXPECT_EQ(IsInternalProject(vip), 1);
  vip->pi_State &= ~kPiStateInternal;
  ProjektInfo* virtClip = newVip("virtclip");
  EXPECT_EQ(IsInternalProject(virtClip), 1) << "the name in any case";
  SuppressInternalProjects = 1;
  EXPECT_EQ(IsInternalProject(vip), 1);
  SuppressInternalProjects = 0;
  EXPECT_EQ(IsInternalProject(nullptr), 0);
}

}  // namespace
