// The destructive effect driver end to end, headless, through the document
// command table: wave projects and VIP objects made from sox fixtures, the
// results read back with sox, undo, the refusals with their messages, the
// "_FX" copies and appends of VIP objects, and the busy flag and input
// monitoring around a dialog that throws.
#include <gtest/gtest.h>

#include <cmath>
#include <strings.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "DSP/DestructiveEffect.h"
#include "DSP/EffectCodes.h"
#include "DSP/EffectProcessingHooks.h"
#include "DSP/NormalizeLevels.h"
#include "DSP/ProjectToolHooks.h"
#include "DSP/RangeCommandFrame.h"
#include "DSP/RangeCommandHooks.h"
#include "DSP/RoomSimSurround.h"
#include "DSP/SharedEffects.h"
#include "DSP/StretchRange.h"
#include "DSP/VipEffectObjects.h"
#include "app/DestructiveEffectWiring.h"
#include "app/EffectProcessingWiring.h"
#include "app/RangeCommandWiring.h"
#include "arranger/model/MarkerEntries.h"
#include "arranger/model/ObjectPositions.h"
#include "arranger/model/ObjectSplit.h"
#include "arranger/model/ObjectStretch.h"
#include "arranger/model/TrackObjectCopy.h"
#include "core/ProjectFileNames.h"
#include "core/ProjectNotifications.h"
#include "core/Settings.h"
#include "core/WaveMode.h"
#include "core/WaveProjectInsert.h"
#include "tests/DSP/RangeProjects.h"

namespace {

using namespace rangetest;

EffectMarkerTime fixedClock() {
  EffectMarkerTime t;
  t.local.tm_year = 2026 - 1900;
  t.local.tm_mon = 11;
  t.local.tm_mday = 24;
  t.local.tm_hour = 10;
  t.local.tm_min = 11;
  t.local.tm_sec = 12;
  t.seconds = 1798106472;
  return t;
}

double soxStat(const std::filesystem::path& file, const char* name) {
  const auto out = testkit::runTool({"sox", file.string(), "-n", "stats"});
  const size_t at = out.output.find(name);
  if (at == std::string::npos) {
    ADD_FAILURE() << out.output;
    return 0.0;
  }
  return std::stod(out.output.substr(at + std::strlen(name)));
}

class DestructiveEffect : public RangeCommandTest {
 protected:
  void SetUp() override {
    RangeCommandTest::SetUp();
    InstallEffectProcessingHooks();
    InstallRangeCommandHooks();
    InstallArrangerModelServices();
    SetEffectMarkerClock(&fixedClock);
    savedMask = EffectCopyMask();
    savedStamps = FxFileNameStamps;
    savedNumbers = FxFileNameNumbers;
    FxFileNameStamps = 0;
    FxFileNameNumbers = 0;
  }
  void TearDown() override {
    EffectCopyMask() = savedMask;
    FxFileNameStamps = savedStamps;
    FxFileNameNumbers = savedNumbers;
    SetEffectMarkerClock(nullptr);
    SetFileSystemTypeQuery(nullptr);
    ReleaseSharedEffectInstances();
    ResetSharedEffectTable();
    destructiveEffectHooks() = {};
    roomSimSurroundHooks() = {};
    rangeCommandHooks() = {};
    effectProcessingHooks() = {};
    KeepGoingFlag() = 1;
    RangeCommandTest::TearDown();
  }

  // A wave project on disk in the test folder, with the fixture's samples.
  ProjektInfo* diskProject(const WavData& w, const std::string& name, bool separate = false) {
    NewProjektParams r;
    r.np_Kind = kProjektKindWave;
    r.np_Length = w.frames();
    r.np_Bits = w.isFloat ? 32 : w.bits;
    r.np_FileKind = w.isFloat ? 3 : 1;
    const bool two = w.channels == 2;
    r.np_SampleFlags = kSiDisk | kSiWaveFile | ((two && !separate) ? kSiStereo : kSiMono);
    r.np_Tracks = (two && separate) ? 2 : 1;
    r.np_SampleRate = w.rate;
    r.np_Name = name.c_str();
    const std::string folder = dir.path().string() + "/";
    r.np_Folder = folder.c_str();
    ProjektInfo* p = GlobalNewProjekt(&r);
    EXPECT_NE(p, nullptr);
    if (!p) return nullptr;
    if (two && separate) {
      std::vector<double> l, rr;
      for (size_t i = 0; i + 1 < w.v.size(); i += 2) {
        l.push_back(w.v[i]);
        rr.push_back(w.v[i + 1]);
      }
      setChannelValues(channel(p, 0), l);
      setChannelValues(channel(p, 1), rr);
    } else {
      setChannelValues(channel(p, 0), w.v);
    }
    return p;
  }

  ProjektInfo* makeVip(int tracks = 2) {
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = tracks;
    r.np_Name = "Arr";
    r.np_SampleRate = 44100;
    const std::string folder = dir.path().string() + "/";
    r.np_Folder = folder.c_str();
    ProjektInfo* vip = GlobalNewProjekt(&r);
    EXPECT_NE(vip, nullptr);
    return vip;
  }

  // An object of the whole wave project at the position on the track.
  PlayListEntry* place(ProjektInfo* vip, ProjektInfo* wave, int64_t position, int track,
                       int64_t from = 0, int64_t to = -1) {
    SysBase->sb_CurrentProjekt = wave;
    setRange(wave, from, to < 0 ? wave->pi_Length : to);
    PlayListEntry* e = InsertWaveProjectObject(vip, position, track, 0, 0, 0, "Take", 0, nullptr, 1,
                                               0, kInsertNoDefaultFades);
    EXPECT_NE(e, nullptr);
    return e;
  }

  std::vector<PlayListEntry*> objects(ProjektInfo* vip, int track) {
    std::vector<PlayListEntry*> out;
    SampleInfo* t = channel(vip, track);
    for (ListNode* n = t ? ListFirst(&t->si_Objects) : nullptr; n; n = ListNext(n))
      out.push_back(reinterpret_cast<PlayListEntry*>(n));
    return out;
  }

  bool hasRangeNamed(ProjektInfo* p, const std::string& prefix) {
    for (ListNode* n = ListFirst(&p->pi_Ranges); n; n = ListNext(n)) {
      auto* e = reinterpret_cast<MarkerListEntry*>(n);
      if (e->mle_Name && std::string(e->mle_Name).rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  WavData stereoSine(const char* file, const char* seconds = "0.25", const char* extra = nullptr) {
    std::vector<std::string> args = {"-n",    "-r",    "44100", "-b",  "16",   "-c",  "2",   "@",
                                     "synth", seconds, "sine",  "440", "sine", "660", "vol", "0.4"};
    if (extra) {
      args.push_back("dcshift");
      args.push_back(extra);
    }
    return readWav(sox(file, args));
  }

  uint32_t savedMask = 0;
  int savedStamps = 0, savedNumbers = 0;
};

// --- Wave projects ----------------------------------------------------------

TEST_F(DestructiveEffect, WaveCommandsProcessTheWholeProjectAndUndoRestoresIt) {
  TESTKIT_REQUIRE_TOOL("sox");
  const WavData in = stereoSine("in.wav", "0.25", "0.05");
  // sox's own reverse of the same file.
  testkit::expectTool({"sox", (dir / "in.wav").string(), (dir / "rev.wav").string(), "reverse"});
  const WavData soxReversed = readWav(dir / "rev.wav");
  rangeCommandHooks().removeDcDialog = [](const DcMeasurement*, float*, int*) { return 1; };
  MainSettings.NormFaktorHotKey = 50.0f;  // -6.02 dB

  struct Row {
    int command;
    const char* what;
  } rows[] = {{33197, "dc"}, {32871, "reverse"}, {33266, "normalize"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ProjektInfo* p = makeProject(in);
    setRange(p, 0, 0);
    EXPECT_EQ(RunDestructiveEffectCommand(p, row.command, nullptr), 1);
    EXPECT_EQ(p->pi_RangeInfo.ri_Left, 0);
    EXPECT_EQ(p->pi_RangeInfo.ri_Right, p->pi_Length);
    EXPECT_EQ(EffectBusyFlag(), 0);
    const WavData out = projectData(p);
    writeWav(dir / "out.wav", out);
    if (row.command == 33197) {
      EXPECT_GT(soxStat(dir / "in.wav", "DC offset"), 0.04);
      EXPECT_LT(std::fabs(soxStat(dir / "out.wav", "DC offset")), 1.0 / 32768);
    } else if (row.command == 32871) {
      EXPECT_EQ(out.v, soxReversed.v);
    } else {
      EXPECT_NEAR(soxStat(dir / "out.wav", "Pk lev dB"), -6.02, 0.05);
      EXPECT_EQ(MainSettings.NormFaktor, 100.0f);  // the hot-key value held for the call only
    }
    EXPECT_NE(out.v, in.v);
    ASSERT_EQ(RestoreWaveUndoCopy(p), 1);
    EXPECT_EQ(projectData(p).v, in.v);
    DeleteProjekt(p);
  }
}

TEST_F(DestructiveEffect, CodesThatCannotRunHereChangeNothing) {
  const WavData in = values16({100, -200, 300, -400, 500, -600}, 2);
  struct Row {
    int code, noDialog;
  } rows[] = {{15, 0}, {5, 0}, {14, 0}, {999, 0}, {28, 0}, {10, 0}, {23, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    ProjektInfo* p = makeProject(in);
    EXPECT_EQ(ProcessDestructiveEffect(p, row.code, row.noDialog, 0, 0, nullptr), 0);
    EXPECT_EQ(projectData(p).v, in.v);
    EXPECT_EQ(WaveUndoCopyCount(p), 0);
    EXPECT_EQ(EffectBusyFlag(), 0);
    DeleteProjekt(p);
  }
  // The commands of codes 5 and 14 end at the dialog step as well.
  ProjektInfo* p = makeProject(in);
  EXPECT_EQ(RunDestructiveEffectCommand(p, 33241, nullptr), 0);
  EXPECT_EQ(RunDestructiveEffectCommand(p, 33280, nullptr), 0);
  EXPECT_EQ(RunDestructiveEffectCommand(p, 1, nullptr), -1);
  EXPECT_EQ(projectData(p).v, in.v);
}

TEST_F(DestructiveEffect, BadProjectsGetTheirMessageAndStayAsTheyWere) {
  WavData eight = values16({10, -20, 30, -40}, 1);
  eight.bits = 8;
  struct Row {
    const char* what;
    int code, noDialog;
    const char* text;
  } rows[] = {{"8-bit", 15, 1, "nur mit 16-Bit-Projekten"},
              {"midi", 27, 0, "Nicht verfügbar in MIDI-Projekten!"},
              {"read-only", 27, 0, "Read-Only Projekt"},
              {"recording", 27, 0, "gerade aufgenommen"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const WavData in = std::string(row.what) == "8-bit" ? eight : values16({1, 2, 3, 4}, 1);
    ProjektInfo* p = makeProject(in);
    if (std::string(row.what) == "midi") p->pi_Flags |= 8;
    if (std::string(row.what) == "read-only") p->pi_Flags3 |= kPiReadOnlyFiles;
    if (std::string(row.what) == "recording") p->pi_State |= kPiStateSamplesBusy;
    const size_t before = shownTexts().size();
    EXPECT_EQ(ProcessDestructiveEffect(p, row.code, row.noDialog, 0, 0, nullptr), 0);
    const auto texts = shownTexts();
    ASSERT_EQ(texts.size(), before + 1);
    EXPECT_NE(texts.back().find(row.text), std::string::npos) << texts.back();
    EXPECT_EQ(projectData(p).v, in.v);
    EXPECT_EQ(WaveUndoCopyCount(p), 0);
    DeleteProjekt(p);
  }
  // A VIP without a selected object: nothing to process.
  ProjektInfo* vip = makeVip();
  EXPECT_EQ(ProcessDestructiveEffect(vip, 27, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(ProcessDestructiveEffect(nullptr, 27, 0, 0, 0, nullptr), 0);
}

TEST_F(DestructiveEffect, ADialogThatThrowsStillClearsTheBusyFlagAndReopensMonitoring) {
  static int closed, opened, openedRate;
  closed = opened = openedRate = 0;
  DestructiveEffectHooks& h = destructiveEffectHooks();
  h.monitoringActive = [] { return 1; };
  h.closeMonitoring = [](ProjektInfo*) { ++closed; };
  h.openMonitoring = [](ProjektInfo*, int rate) {
    ++opened;
    openedRate = rate;
  };
  static bool busyInDialog;
  busyInDialog = false;
  h.normalizeDialog = [](ProjektInfo*, int64_t, int64_t) -> int {
    busyInDialog = EffectBusyFlag() == 1;
    throw std::runtime_error("dialog failed");
  };
  ProjektInfo* wave = diskProject(values16(std::vector<double>(400, 1000.0), 1), "Take");
  ProjektInfo* vip = makeVip();
  vip->pi_SampleRate = 48000;
  PlayListEntry* o = place(vip, wave, 0, 0);
  o->ple_Flags |= kPleSelected;
  EXPECT_THROW(ProcessDestructiveEffect(vip, 28, 0, 0, 0, nullptr), std::runtime_error);
  EXPECT_TRUE(busyInDialog);
  EXPECT_EQ(EffectBusyFlag(), 0);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(openedRate, 48000);
  // A cancelled dialog reopens as well.
  h.normalizeDialog = [](ProjektInfo*, int64_t, int64_t) { return 0; };
  EXPECT_EQ(ProcessDestructiveEffect(vip, 28, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(objects(vip, 0).front(), o);
}

TEST_F(DestructiveEffect, BatchRunsItsCodesOnTheStoredSettingsOnly) {
  std::vector<double> v;
  for (int i = 0; i < 200; ++i) v.insert(v.end(), {1000.0 + (i % 7), -300.0 - (i % 5)});
  const WavData in = values16(v, 2);
  ProjectToolHooks saved = projectToolHooks();
  // Code 8 runs without its dialog.
  ProjektInfo* p = makeProject(in);
  EXPECT_EQ(RunBatchDestructiveEffect(p, 8, 0), 1);
  EXPECT_NE(projectData(p).v, in.v);
  // Time stretching without a stored shared instance ends at once.
  ProjektInfo* q = makeProject(in);
  EXPECT_EQ(RunBatchDestructiveEffect(q, kEffectCodeFramework, 25), 0);
  EXPECT_EQ(projectData(q).v, in.v);
  // Other codes are not the batch's.
  EXPECT_EQ(RunBatchDestructiveEffect(q, 27, 0), 0);
  EXPECT_EQ(projectData(q).v, in.v);
  // Codes 10 and 34 have no engine in this build: they end without change.
  EXPECT_EQ(RunBatchDestructiveEffect(q, 10, 0), 0);
  EXPECT_EQ(projectData(q).v, in.v);
  projectToolHooks() = saved;
}

// A confirmed editor of the time-stretch effect that reports the object
// stretch factor 1 / stretch.
double g_stretch = 1.0;
bool g_slotHeld = false;
void scriptStretchEditor(double stretch) {
  g_stretch = stretch;
  g_slotHeld = false;
  DestructiveEffectHooks& h = destructiveEffectHooks();
  h.openEffectEditor = [](IAudioEffect* effect, ProjektInfo*, PlayListEntry* object, int) {
    // The object plays through the instance while its editor is open.
    g_slotHeld = object && object->ple_EffectCount == 1 &&
                 static_cast<IAudioEffect**>(object->ple_EffectChain)[0] == effect &&
                 (object->ple_State & kObjectStretchByFactor);
    return 1;
  };
  h.effectStretchFactor = [](IAudioEffect*) { return 1.0 / g_stretch; };
}

int (*g_render)(ProjektInfo*, PlayListEntry*, int, int64_t, double) = nullptr;

TEST_F(DestructiveEffect, AStretchedRangeMovesThePartBehindItAndItsMarkers) {
  TESTKIT_REQUIRE_TOOL("sox");
  const WavData in = readWav(sox("ramp.wav", {"-r", "44100", "-n", "-b", "16", "-c", "1", "@",
                                              "synth", "6000s", "sine", "50", "vol", "0.5"}));
  ASSERT_EQ(in.frames(), 6000);
  EffectCopyMask() |= 1u << 28;  // the time stretch's copy bit
  scriptStretchEditor(1.5);
  ProjektInfo* p = makeProject(in);
  setRange(p, 1000, 3000);
  CursorEntryRequest inside, behind;
  inside.position = 2000;
  inside.name = "in";
  behind.position = 5000;
  behind.name = "behind";
  NewCursorEntry(p, inside, 0);
  NewCursorEntry(p, behind, 0);
  EXPECT_EQ(RunDestructiveEffectCommand(p, 32918, nullptr), 1);
  EXPECT_EQ(p->pi_Length, 7000);  // half a range longer
  EXPECT_EQ(p->pi_RangeInfo.ri_Left, 1000);
  EXPECT_EQ(p->pi_RangeInfo.ri_Right, 4000);
  const auto out = projectData(p).v;
  ASSERT_EQ(out.size(), 7000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(out[i], in.v[i]) << i;
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(out[4000 + i], in.v[3000 + i]) << i;
  // The stretched block runs from the range's first to its last sample.
  EXPECT_EQ(out[1000], in.v[1000]);
  EXPECT_EQ(out[3999], in.v[2999]);
  for (int i = 1; i < 3000; i += 97) {
    const double at = i * 1999.0 / 2999.0;
    const int a = static_cast<int>(at);
    const double want = in.v[1000 + a] + (in.v[1000 + a + 1] - in.v[1000 + a]) * (at - a);
    ASSERT_NEAR(out[1000 + i], want, 0.51) << i;
  }
  std::vector<int64_t> markers;
  for (ListNode* n = ListFirst(&p->pi_Markers[0]); n; n = ListNext(n))
    markers.push_back(reinterpret_cast<MarkerListEntry*>(n)->mle_Start);
  EXPECT_EQ(markers, (std::vector<int64_t>{2500, 6000}));
  // The undo copy gives the old samples and length back.
  ASSERT_EQ(RestoreWaveUndoCopy(p), 1);
  EXPECT_EQ(p->pi_Length, 6000);
  EXPECT_EQ(projectData(p).v, in.v);
  markers.clear();
  for (ListNode* n = ListFirst(&p->pi_Markers[0]); n; n = ListNext(n))
    markers.push_back(reinterpret_cast<MarkerListEntry*>(n)->mle_Start);
  EXPECT_EQ(markers, (std::vector<int64_t>{2000, 5000}));
}

TEST_F(DestructiveEffect, ACancelledStretchLeavesTheOldLength) {
  EffectCopyMask() |= 1u << 28;
  scriptStretchEditor(1.5);
  // The render is cancelled while it runs.
  g_render = effectProcessingHooks().renderObjectWithEffects;
  effectProcessingHooks().renderObjectWithEffects = [](ProjektInfo* d, PlayListEntry* o, int u,
                                                       int64_t at, double f) {
    const int r = g_render(d, o, u, at, f);
    KeepGoingFlag() = 0;
    return r;
  };
  std::vector<double> v(3000);
  for (int i = 0; i < 3000; ++i) v[i] = (i % 200) * 10.0;
  ProjektInfo* p = makeProject(values16(v));
  setRange(p, 500, 1500);
  EXPECT_EQ(ProcessDestructiveEffect(p, kEffectCodeFramework, 0, 25, 0, nullptr), 0);
  EXPECT_EQ(p->pi_Length, 3000);
  EXPECT_EQ(projectData(p).v, v);
  EXPECT_EQ(WaveUndoCopyCount(p), 0);  // no undo step for an edit that did not happen
  EXPECT_EQ(KeepGoingFlag().load(), 1);
  EXPECT_EQ(EffectBusyFlag(), 0);
  // The batch runs on the stored instance without its editor.
  destructiveEffectHooks().openEffectEditor = nullptr;
  effectProcessingHooks().renderObjectWithEffects = g_render;
  EXPECT_EQ(RunBatchDestructiveEffect(p, kEffectCodeFramework, 25), 1);
  EXPECT_EQ(p->pi_Length, 3500);
}

// --- VIP objects --------------------------------------------------------------

TEST_F(DestructiveEffect, APlainSourceGetsADatedFxCopyAndTheObjectIsReplaced) {
  TESTKIT_REQUIRE_TOOL("sox");
  FxFileNameStamps = 1;
  MainSettings.NormFaktor = 50.0f;
  const WavData in = stereoSine("take.wav");
  ProjektInfo* wave = diskProject(in, "Take.wav");
  WriteHeader(wave);
  const std::string sourceBytes = testkit::readFile(dir / "Take.wav");
  ProjektInfo* vip = makeVip();
  PlayListEntry* o = place(vip, wave, 1000, 0, 2000, 8000);
  o->ple_Flags |= kPleSelected;
  PeakOfSelectedObjects(vip, 0, 0);
  EXPECT_EQ(ProcessDestructiveEffect(vip, 28, 1, 0, 0, nullptr), 1);

  const auto track = objects(vip, 0);
  ASSERT_EQ(track.size(), 1u);
  PlayListEntry* e = track.front();
  ASSERT_NE(e->ple_Project, wave);
  const std::string copyName =
      std::filesystem::path(GetProjectFilePath(e->ple_Project, 0)).filename().string();
  EXPECT_EQ(strcasecmp(copyName.c_str(), "Take_FX_Normal_12-24-2026_10-11-12.WAV"), 0) << copyName;
  EXPECT_EQ(e->ple_StartZeit, 1000);
  EXPECT_EQ(e->ple_EndZeit - e->ple_StartZeit, 6000);
  EXPECT_EQ(e->ple_SourceStart, 0);
  EXPECT_TRUE(hasRangeNamed(wave, "FX Original"));
  EXPECT_TRUE(hasRangeNamed(e->ple_Project, "Normal. 12/24/26 10:11:12"));
  // The source file is untouched; the copy is the normalized range.
  EXPECT_EQ(projectData(wave).v, in.v);
  FlushAllProjectPages();
  WriteHeader(e->ple_Project);
  EXPECT_EQ(testkit::readFile(dir / "Take.wav"), sourceBytes);
  const auto soxi = testkit::runTool({"soxi", "-s", (dir / copyName).string()});
  EXPECT_EQ(std::stoll(soxi.output), 6000);
  EXPECT_NEAR(soxStat(dir / copyName, "Pk lev dB"), -6.02, 0.05);
  // The undo step of the VIP is there.
  EXPECT_NE(ListFirst(&vip->pi_UndoList), nullptr);
}

TEST_F(DestructiveEffect, AnFxSourceGetsTheBlockAppendedAndPartnersAreUpdatedOnce) {
  TESTKIT_REQUIRE_TOOL("sox");
  const WavData in = stereoSine("pair.wav");
  ProjektInfo* wave = diskProject(in, "Pair_FX.wav", true);
  ASSERT_EQ(wave->pi_Mode, 2);
  const int64_t length = wave->pi_Length;
  ProjektInfo* vip = makeVip();
  place(vip, wave, 500, 0, 100, 1100);  // one object per channel file, tracks 0 and 1
  PlayListEntry* left = objects(vip, 0).front();
  PlayListEntry* right = objects(vip, 1).front();
  ASSERT_NE(left->ple_Sample, right->ple_Sample);
  left->ple_Flags |= kPleSelected;
  right->ple_Flags |= kPleSelected;
  EXPECT_EQ(FindPartnerChannelObject(vip, left), right);
  EXPECT_TRUE(IsFirstChannelObject(left));
  EXPECT_FALSE(IsFirstChannelObject(right));

  EXPECT_EQ(ProcessDestructiveEffect(vip, 27, 0, 0, 0, nullptr), 1);
  EXPECT_EQ(wave->pi_Length, length + 1000);  // one block, not two
  for (PlayListEntry* e : {left, right}) {
    EXPECT_EQ(objects(vip, e == left ? 0 : 1).front(), e);
    EXPECT_EQ(e->ple_Project, wave);
    EXPECT_EQ(e->ple_SourceStart, length);
    EXPECT_EQ(e->ple_SourceEnd, length + 1000);
    EXPECT_EQ(e->ple_StartZeit, 500);
    EXPECT_EQ(e->ple_EndZeit, 1500);
  }
  // The block is the reversed range; the range itself is unchanged.
  const auto l = channelValues(channel(wave, 0));
  for (int64_t i = 0; i < 1000; ++i) {
    ASSERT_EQ(l[static_cast<size_t>(length + i)], in.v[static_cast<size_t>(2 * (1099 - i))]) << i;
    ASSERT_EQ(l[static_cast<size_t>(100 + i)], in.v[static_cast<size_t>(2 * (100 + i))]);
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "Pair_FX_FX.WAV"));
}

TEST_F(DestructiveEffect, AForeignFileWithTheCopyNameIsLeftAndTheNextNameTaken) {
  TESTKIT_REQUIRE_TOOL("sox");
  const WavData in = stereoSine("take.wav");
  // A file with the name of the copy that this program never made, and an
  // empty one with the first numbered name.
  sox("Take_FX.WAV",
      {"-n", "-r", "44100", "-b", "16", "-c", "2", "@", "synth", "0.1", "sine", "100"});
  testkit::writeFile(dir / "Take_FX001.WAV", "");
  const std::string foreign = testkit::readFile(dir / "Take_FX.WAV");
  ProjektInfo* wave = diskProject(in, "Take.wav");
  ProjektInfo* vip = makeVip();
  PlayListEntry* o = place(vip, wave, 0, 0, 0, 4000);
  o->ple_Flags |= kPleSelected;
  EXPECT_EQ(ProcessDestructiveEffect(vip, 27, 0, 0, 0, nullptr), 1);
  PlayListEntry* e = objects(vip, 0).front();
  EXPECT_EQ(strcasecmp(GetProjectFileTitle(e->ple_Project, 0), "Take_FX002.WAV"), 0)
      << GetProjectFileTitle(e->ple_Project, 0);
  EXPECT_EQ(testkit::readFile(dir / "Take_FX.WAV"), foreign);
  EXPECT_EQ(std::filesystem::file_size(dir / "Take_FX001.WAV"), 0u);
  // A second run on the same source reuses the copy it made.
  ProjektInfo* copy = e->ple_Project;
  o = place(vip, wave, 10000, 0, 0, 4000);
  e->ple_Flags &= ~kPleSelected;
  o->ple_Flags |= kPleSelected;
  EXPECT_EQ(ProcessDestructiveEffect(vip, 27, 0, 0, 0, nullptr), 1);
  EXPECT_EQ(copy->pi_Length, 8000);
}

TEST_F(DestructiveEffect, WithoutItsCopyBitAnObjectIsNormalizedInPlace) {
  EffectCopyMask() &= ~1u;  // normalize's copy bit
  MainSettings.NormFaktor = 100.0f;
  ProjektInfo* wave = diskProject(values16(std::vector<double>(2000, 1000.0), 1), "Take.wav");
  ProjektInfo* vip = makeVip();
  PlayListEntry* o = place(vip, wave, 0, 0, 500, 1500);
  o->ple_Flags |= kPleSelected;
  PeakOfSelectedObjects(vip, 0, 0);
  EXPECT_EQ(ProcessDestructiveEffect(vip, 28, 1, 0, 0, nullptr), 1);
  EXPECT_EQ(objects(vip, 0).front(), o);
  EXPECT_EQ(o->ple_Project, wave);
  const auto v = channelValues(channel(wave, 0));
  EXPECT_EQ(v[499], 1000);
  EXPECT_NEAR(v[500], 32767, 1);
  EXPECT_NEAR(v[1499], 32767, 1);
  EXPECT_EQ(v[1500], 1000);
  EXPECT_EQ(wave->pi_Length, 2000);
}

TEST_F(DestructiveEffect, StretchingAnObjectDoublesItAndShiftsTheObjectsBehind) {
  EffectCopyMask() |= 1u << 28;
  scriptStretchEditor(2.0);
  InstallDestructiveEffectHooks();
  scriptStretchEditor(2.0);
  static int allow;
  allow = 1;
  destructiveEffectHooks().objectsMayShift = [](ProjektInfo*) { return allow; };
  std::vector<double> v(4000);
  for (int i = 0; i < 4000; ++i) v[i] = (i % 100) * 20.0;
  ProjektInfo* wave = diskProject(values16(v), "Take.wav");
  ProjektInfo* vip = makeVip();
  PlayListEntry* o = place(vip, wave, 0, 0, 0, 1000);
  PlayListEntry* later = place(vip, wave, 3000, 0, 0, 1000);
  PlayListEntry* other = place(vip, wave, 3000, 1, 0, 1000);
  o->ple_Flags |= kPleSelected;
  ASSERT_EQ(o->ple_EffectChain, nullptr);
  EXPECT_EQ(ProcessDestructiveEffect(vip, kEffectCodeFramework, 0, 25, 0, nullptr), 1);
  EXPECT_TRUE(g_slotHeld);
  const auto track = objects(vip, 0);
  ASSERT_EQ(track.size(), 2u);
  EXPECT_EQ(track.front()->ple_EffectChain, nullptr);  // its own (empty) slot again
  EXPECT_EQ(later->ple_EffectChain, nullptr);
  PlayListEntry* e = track.front();
  EXPECT_NE(e->ple_Project, wave);
  EXPECT_EQ(e->ple_StartZeit, 0);
  EXPECT_EQ(e->ple_EndZeit, 2000);
  EXPECT_EQ(e->ple_Project->pi_Length, 2000);
  EXPECT_EQ(later->ple_StartZeit, 4000);  // moved by the object's growth
  EXPECT_EQ(other->ple_StartZeit, 3000);  // another track stays
  // Without shifting the objects behind stay where they are.
  allow = 0;
  e->ple_Flags &= ~kPleSelected;
  later->ple_Flags |= kPleSelected;
  EXPECT_EQ(ProcessDestructiveEffect(vip, kEffectCodeFramework, 0, 25, 0, nullptr), 1);
  EXPECT_EQ(objects(vip, 0).back()->ple_EndZeit, 6000);
  EXPECT_EQ(objects(vip, 0).front()->ple_EndZeit, 2000);
}

TEST_F(DestructiveEffect, APairOfChannelFilesGetsOneCopyForBothObjects) {
  std::vector<double> v;
  for (int i = 0; i < 2000; ++i) v.insert(v.end(), {i * 1.0, -i * 1.0});
  ProjektInfo* wave = diskProject(values16(v, 2), "Pair.wav", true);
  ProjektInfo* vip = makeVip(3);
  place(vip, wave, 100, 1, 0, 1000);  // tracks 1 and 2
  PlayListEntry* left = objects(vip, 1).front();
  PlayListEntry* right = objects(vip, 2).front();
  left->ple_Flags |= kPleSelected;
  right->ple_Flags |= kPleSelected;
  EXPECT_EQ(ProcessDestructiveEffect(vip, 27, 0, 0, 0, nullptr), 1);
  ASSERT_EQ(objects(vip, 1).size(), 1u);
  ASSERT_EQ(objects(vip, 2).size(), 1u);
  PlayListEntry* l = objects(vip, 1).front();
  PlayListEntry* r = objects(vip, 2).front();
  ASSERT_NE(l->ple_Project, wave);
  EXPECT_EQ(l->ple_Project, r->ple_Project);
  EXPECT_EQ(l->ple_Project->pi_Length, 1000);
  EXPECT_TRUE(IsFirstChannelObject(l));
  EXPECT_FALSE(IsFirstChannelObject(r));
  EXPECT_EQ(channelValues(l->ple_Sample)[0], 999);
  EXPECT_EQ(channelValues(r->ple_Sample)[0], -999);
  EXPECT_EQ(r->ple_StartZeit, 100);
  EXPECT_EQ(r->ple_EndZeit, 1100);
  // A lone object of the second file keeps its track and its file.
  for (PlayListEntry* e : {l, r}) e->ple_Flags &= ~kPleSelected;
  r->ple_Flags |= kPleSelected;
  EXPECT_EQ(ProcessDestructiveEffect(vip, 27, 0, 0, 0, nullptr), 1);
  ASSERT_EQ(objects(vip, 1).size(), 1u);
  ASSERT_EQ(objects(vip, 2).size(), 1u);
  EXPECT_EQ(objects(vip, 1).front(), l);
  PlayListEntry* r2 = objects(vip, 2).front();
  EXPECT_FALSE(IsFirstChannelObject(r2));
  EXPECT_EQ(channelValues(r2->ple_Sample)[r2->ple_SourceStart], 0);  // reversed back
}

TEST_F(DestructiveEffect, ObjectsOfACdSourceBecomeObjectsOfACopyOnTheHardDisk) {
  SetFileSystemTypeQuery([](const char* path, char* type, int size) {
    std::snprintf(type, static_cast<size_t>(size), "%s",
                  std::strstr(path, "/cd/") ? "iso9660" : "ext4");
    return true;
  });
  // The CD has no room; the VIP's folder has.
  rangeCommandHooks().freeDiskSpace = [](const char* folder) -> int64_t {
    return std::strstr(folder, "/cd") ? 0 : (int64_t{1} << 40);
  };
  std::filesystem::create_directories(dir / "cd");
  std::vector<double> v(3000);
  for (int i = 0; i < 3000; ++i) v[i] = i % 300;
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Length = 3000;
  r.np_SampleFlags = kSiDisk | kSiWaveFile | kSiMono;
  r.np_SampleRate = 44100;
  r.np_Name = "Track01.wav";
  const std::string cdFolder = (dir / "cd").string() + "/";
  r.np_Folder = cdFolder.c_str();
  ProjektInfo* cd = GlobalNewProjekt(&r);
  ASSERT_NE(cd, nullptr);
  setChannelValues(channel(cd, 0), v);
  ProjektInfo* hd = diskProject(values16(v), "Local.wav");
  ProjektInfo* vip = makeVip();
  PlayListEntry* a = place(vip, cd, 0, 0, 0, 2000);
  PlayListEntry* b = place(vip, hd, 0, 1, 0, 2000);
  a->ple_Flags |= kPleSelected;
  b->ple_Flags |= kPleSelected;
  EXPECT_EQ(ProcessDestructiveEffect(vip, 26, 0, 0, 0, nullptr), 1);
  PlayListEntry* e = objects(vip, 0).front();
  ASSERT_NE(e->ple_Project, cd);
  EXPECT_EQ(std::filesystem::path(GetProjectFilePath(e->ple_Project, 0)).parent_path(), dir.path());
  EXPECT_EQ(channelValues(e->ple_Sample), std::vector<double>(v.begin(), v.begin() + 2000));
  EXPECT_EQ(objects(vip, 1).front(), b);  // not on a CD: skipped
  EXPECT_EQ(b->ple_Project, hd);
  EXPECT_EQ(ListFirst(&vip->pi_UndoList), nullptr);  // code 26 records no undo step
}

// The room simulator's dialog set to surround output.
int g_roomSim = 7;
int g_front = -1, g_rear = -1;
void scriptSurroundDialog() {
  destructiveEffectHooks().effectDialog = [](int code, ProjektInfo*, int64_t, int64_t,
                                             void** data) {
    *data = code == 30 ? &g_roomSim : nullptr;
    return 1;
  };
  roomSimSurroundHooks().wantsSurround = [](void* data) { return data == &g_roomSim ? 1 : 0; };
  g_front = g_rear = -1;
  roomSimSurroundHooks().assignFrontRearTracks = [](ProjektInfo*, int front, int rear, int) {
    g_front = front;
    g_rear = rear;
  };
}

TEST_F(DestructiveEffect, SurroundOutputMakesAFrontAndARearObject) {
  scriptSurroundDialog();
  std::vector<double> v;
  for (int i = 0; i < 3000; ++i) v.insert(v.end(), {i % 400 * 1.0, -(i % 300) * 1.0});
  ProjektInfo* wave = diskProject(values16(v, 2), "Take.wav");
  ProjektInfo* vip = makeVip(3);
  PlayListEntry* o = place(vip, wave, 200, 0, 1000, 2000);
  // Without a selected object nothing happens.
  EXPECT_EQ(ProcessDestructiveEffect(vip, 30, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(objects(vip, 0).front(), o);
  EXPECT_TRUE(objects(vip, 1).empty());

  o->ple_Flags |= kPleSelected;
  ui.queueRequesterAnswer(0);  // "&Weiter"
  EXPECT_EQ(ProcessDestructiveEffect(vip, 30, 0, 0, 0, nullptr), 1);
  ASSERT_EQ(objects(vip, 0).size(), 1u);
  ASSERT_EQ(objects(vip, 1).size(), 1u);
  PlayListEntry* front = objects(vip, 0).front();
  PlayListEntry* rear = objects(vip, 1).front();
  ASSERT_NE(front->ple_Project, wave);
  EXPECT_EQ(front->ple_Project, rear->ple_Project);
  EXPECT_TRUE(IsEffectCopyName(GetProjectFilePath(front->ple_Project, 0)));
  EXPECT_EQ(front->ple_StartZeit, 200);
  EXPECT_EQ(rear->ple_StartZeit, 200);
  EXPECT_EQ(rear->ple_EndZeit, 1200);
  EXPECT_NE(front->ple_SourceStart, rear->ple_SourceStart);  // two rendered blocks
  // The passes of this build copy their input: both play the old range.
  const auto copied = channelValues(front->ple_Sample);
  for (int64_t i = 0; i < 1000; i += 37) {
    EXPECT_EQ(copied[2 * (front->ple_SourceStart + i)], v[2 * (1000 + i)]);
    EXPECT_EQ(copied[2 * (rear->ple_SourceStart + i) + 1], v[2 * (1000 + i) + 1]);
  }
  EXPECT_EQ(g_front, 0);
  EXPECT_EQ(g_rear, 1);
  EXPECT_EQ(projectData(wave).v, v);  // the source stays as it was
  EXPECT_NE(ListFirst(&vip->pi_UndoList), nullptr);
}

TEST_F(DestructiveEffect, AnFxSourceIsRenderedInPlaceForSurround) {
  scriptSurroundDialog();
  std::vector<double> v(2 * 2000, 500.0);
  ProjektInfo* wave = diskProject(values16(v, 2), "Take_FX.wav");
  ProjektInfo* vip = makeVip(2);
  PlayListEntry* o = place(vip, wave, 0, 0, 0, 1000);
  o->ple_Flags |= kPleSelected;
  ui.queueRequesterAnswer(1);  // "Keine Änderung"
  EXPECT_EQ(ProcessDestructiveEffect(vip, 30, 0, 0, 0, nullptr), 1);
  EXPECT_EQ(objects(vip, 0).front(), o);
  ASSERT_EQ(objects(vip, 1).size(), 1u);
  EXPECT_EQ(objects(vip, 1).front()->ple_Project, wave);
  EXPECT_EQ(o->ple_Project, wave);
  EXPECT_EQ(wave->pi_Length, 4000);  // front and rear blocks behind the old end
  EXPECT_EQ(o->ple_SourceStart, 2000);
  EXPECT_EQ(objects(vip, 1).front()->ple_SourceStart, 3000);
  EXPECT_EQ(g_front, -1);  // the panner is left alone
  EXPECT_FALSE(std::filesystem::exists(dir / "Take_FX_FX.WAV"));
}

TEST_F(DestructiveEffect, ACopyWithoutRoomAsksAndACancelChangesNothing) {
  rangeCommandHooks().freeDiskSpace = [](const char*) -> int64_t { return 1000; };
  std::vector<double> v(2 * 3000, 300.0);
  ProjektInfo* wave = diskProject(values16(v, 2), "Take.wav");
  ProjektInfo* vip = makeVip();
  PlayListEntry* o = place(vip, wave, 0, 0, 0, 3000);
  o->ple_Flags |= kPleSelected;
  ui.queueRequesterAnswer(1);  // "&Abbruch"
  EXPECT_EQ(ProcessDestructiveEffect(vip, 27, 0, 0, 0, nullptr), 0);
  const auto texts = shownTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts.back().find("nicht genügend freier Festplattenspeicher"), std::string::npos);
  EXPECT_EQ(objects(vip, 0).front(), o);
  EXPECT_EQ(o->ple_Project, wave);
  EXPECT_EQ(ListFirst(&wave->pi_Ranges), nullptr);
  EXPECT_EQ(ListFirst(&vip->pi_UndoList), nullptr);
  EXPECT_EQ(projectData(wave).v, v);
  for (const auto& f : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(f.path().filename().string().find("_FX"), std::string::npos) << f.path();
  EXPECT_EQ(EffectBusyFlag(), 0);
}

TEST_F(DestructiveEffect, InObjectModeTheObjectUnderTheRangeIsProcessedAndTheSoundFileStays) {
  TESTKIT_REQUIRE_TOOL("sox");
  InstallWaveProjectServices();
  InstallDestructiveEffectHooks();
  const std::filesystem::path central = dir / "central";
  std::filesystem::create_directories(central / "temp");
  std::snprintf(SysBase->sb_TempPath, sizeof SysBase->sb_TempPath, "%s",
                (central / "temp/").c_str());
  std::snprintf(MainSettings.HDDirectory, sizeof MainSettings.HDDirectory, "%s",
                (central.string() + "/").c_str());
  sox("Take.wav", {"-r", "44100", "-n", "-b", "16", "-c", "1", "@", "synth", "4410s", "sine", "441",
                   "vol", "0.5"});
  const std::string original = testkit::readFile(dir / "Take.wav");
  const WavData in = readWav(dir / "Take.wav");
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Length = 4410;
  r.np_SampleFlags = kStorageExistingFile | kSiWaveFile | kSiMono;
  std::strcpy(r.np_SourceName, "Take.wav");
  r.np_Name = "Take.wav";
  const std::string folder = dir.path().string();
  r.np_Folder = folder.c_str();
  ProjektInfo* w = GlobalNewProjekt(&r);
  ASSERT_NE(w, nullptr);
  ProjektInfo* vip = CreateVIPForWaveProject(w, nullptr, 1);
  ASSERT_NE(vip, nullptr);
  setRange(vip, 1000, 2000);
  EXPECT_EQ(ProcessDestructiveEffect(vip, 27, 0, 0, 0, nullptr), 1);
  const auto track = objects(vip, 0);
  ASSERT_EQ(track.size(), 3u);
  EXPECT_EQ(track[0]->ple_EndZeit, 1000);
  EXPECT_EQ(track[2]->ple_StartZeit, 2000);
  PlayListEntry* e = track[1];
  EXPECT_EQ(e->ple_StartZeit, 1000);
  EXPECT_EQ(e->ple_EndZeit, 2000);
  ASSERT_NE(e->ple_Project, w);
  const auto v = channelValues(e->ple_Sample);
  for (int64_t i = 0; i < 1000; ++i)
    ASSERT_EQ(v[static_cast<size_t>(e->ple_SourceStart + i)], in.v[static_cast<size_t>(1999 - i)])
        << i;
  FlushAllProjectPages();
  EXPECT_EQ(testkit::readFile(dir / "Take.wav"), original);
  EXPECT_EQ(track[0]->ple_Project, w);
  // A framework effect's editor plays every object of the first track
  // through the instance, and each gets its own slot back.
  auto* effect = reinterpret_cast<IAudioEffect*>(&g_roomSim);
  AttachEffectToWaveEditObjects(vip, effect, 25);
  for (PlayListEntry* o : objects(vip, 0)) {
    ASSERT_EQ(o->ple_EffectCount, 1);
    EXPECT_EQ(static_cast<IAudioEffect**>(o->ple_EffectChain)[0], effect);
    EXPECT_TRUE(o->ple_State & kObjectStretchByFactor);
  }
  DetachEffectFromWaveEditObjects(vip);
  for (PlayListEntry* o : objects(vip, 0)) {
    EXPECT_EQ(o->ple_EffectChain, nullptr);
    EXPECT_EQ(o->ple_EffectCount, 0);
    EXPECT_FALSE(o->ple_State & kObjectStretchByFactor);
  }
}

TEST_F(DestructiveEffect, CopyNamesDropAnOldFxPartAndFollowTheOptions) {
  ProjektInfo* wave = makeProject(values16({1, 2}, 1), false, "Song_FX_Stereo.wav");
  ProjektInfo* vip = makeVip();
  char out[kPathBytes];
  ASSERT_EQ(BuildEffectCopyFileName(wave, out, 0, 1, 0, vip, 28), 1);
  EXPECT_EQ(std::string(out), std::string(wave->pi_Path) + "Song_FX.WAV");
  ASSERT_EQ(BuildEffectCopyFileName(wave, out, 7, 1, 1, vip, 28), 1);
  EXPECT_EQ(std::string(out), std::string(vip->pi_Path) + "Song_FX007.WAV");
  // With the numbering option the first free number.
  FxFileNameNumbers = 1;
  testkit::writeFile(dir / "Song_FX001.wav", "");
  ASSERT_EQ(BuildEffectCopyFileName(wave, out, 0, 1, 1, vip, 28), 1);
  EXPECT_EQ(std::string(out), std::string(vip->pi_Path) + "Song_FX002.WAV");
  FxFileNameNumbers = 0;
  FxFileNameStamps = 1;
  ASSERT_EQ(BuildEffectCopyFileName(wave, out, 0, 1, 0, vip, 27), 1);
  EXPECT_EQ(std::filesystem::path(out).filename().string(),
            "Song_FX_Backwards_12-24-2026_10-11-12.WAV");
  // A further try within the same second takes a number behind the stamp.
  ASSERT_EQ(BuildEffectCopyFileName(wave, out, 2, 1, 0, vip, 27), 1);
  EXPECT_EQ(std::filesystem::path(out).filename().string(),
            "Song_FX_Backwards_12-24-2026_10-11-12002.WAV");
  ASSERT_EQ(BuildEffectCopyFileName(wave, out, 0, 1, 0, vip, 255), 1);
  EXPECT_EQ(std::filesystem::path(out).filename().string(), "Song_FX.WAV");
  struct Row {
    const char* name;
    bool copy;
  } rows[] = {{"a_FX.wav", true},        {"a_fx.WAV", true},      {"a_FX002.wav", true},
              {"a_FX_Stereo.wav", true}, {"a_FX_Mono.wav", true}, {"a.wav", false},
              {"_FX.wav", false},        {"a_FXtras.wav", false}, {"a_FXtra.wav", true}};
  for (const Row& r : rows) EXPECT_EQ(IsEffectCopyName(r.name), r.copy) << r.name;
}

TEST_F(DestructiveEffect, CdFileSystemsAreToldByTheMountType) {
  SetFileSystemTypeQuery([](const char* path, char* type, int size) {
    std::snprintf(type, static_cast<size_t>(size), "%s",
                  std::strncmp(path, "/media/cdrom", 12) == 0 ? "iso9660" : "ext4");
    return true;
  });
  EXPECT_TRUE(IsCdRomPath("/media/cdrom/Track01.wav"));
  EXPECT_FALSE(IsCdRomPath("/home/user/Track01.wav"));
  SetFileSystemTypeQuery(nullptr);
  EXPECT_FALSE(IsCdRomPath(dir.path().string().c_str()));
}

}  // namespace
