#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "AudioEffects/ObjectEcho.h"
#include "AudioEffects/ChannelRecords.h"
#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/EffectPlayStart.h"
#include "DSP/DynamicsSetup.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "arranger/model/MarkerEntries.h"
#include "arranger/model/TrackObjectCopy.h"
#include "core/KeyState.h"
#include "core/PathTable.h"
#include "core/ProjectNotifications.h"
#include "core/ShellHooks.h"
#include "platform/base/Thread.h"
#include "core/ProjectLifecycle.h"
#include "core/Progress.h"
#include "core/SampleCursor.h"
#include "core/Settings.h"
#include "core/UndoCopies.h"
#include "core/UndoServices.h"
#include "core/SystemBase.h"
#include "core/WaveMode.h"
#include "core/WaveMetadata.h"
#include "core/SettingsSwitches.h"
#include "engine/ObjectEffects.h"
#include "engine/RenderWorkerCounters.h"
#include "engine/TrackAudibility.h"
#include "record/BounceRender.h"
#include "record/Bouncing.h"
#include "record/ChannelFiles.h"
#include "record/TrackBounce.h"
#include "formats/SubSamples.h"
#include "core/SampleStoreHooks.h"
#include "tests/engine/ArrangementFixture.h"
#include "tests/kit/ScriptedUiHook.h"

using namespace arrtest;
namespace fs = std::filesystem;

namespace {

int Collect(void* user, const float* frames, int count) {
  auto* out = static_cast<std::vector<float>*>(user);
  out->insert(out->end(), frames, frames + 2 * count);
  return 1;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// The bytes of the "data" chunk of a RIFF or RF64 file.
std::string DataChunk(const fs::path& p) {
  const std::string s = ReadAll(p);
  for (size_t at = 12; at + 8 <= s.size();) {
    uint32_t size;
    std::memcpy(&size, s.data() + at + 4, 4);
    if (s.compare(at, 4, "data") == 0)
      return s.substr(at + 8, std::min<size_t>(size, s.size() - at - 8));
    at += 8 + size + (size & 1);
  }
  return {};
}

// soxi's answer without its warnings (the 16-byte "fmt " of float files
// draws one).
std::string Soxi(const std::string& option, const fs::path& p) {
  const std::string all = testkit::expectTool({"soxi", option, p.string()});
  std::string out;
  size_t at = 0;
  while (at < all.size()) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    const std::string line = all.substr(at, end - at);
    if (line.rfind("soxi WARN", 0) != 0 && !line.empty()) out = line;
    at = end + 1;
  }
  return out;
}

// The program's main thread is the test's; log lines are kept.
class MainThreadShell : public ShellHook {
 public:
  MainThreadShell() { setShellHook(this); }
  ~MainThreadShell() override { setShellHook(nullptr); }
  int WriteLogEntry(std::string_view text, bool, const char*, const char*) override {
    log.emplace_back(text);
    return 1;
  }
  bool PostWindowMessage(WindowHandle, uint32_t, uintptr_t, intptr_t) override { return true; }
  WindowHandle MainFrame() override { return nullptr; }
  uint32_t MainThreadId() override { return thread; }
  uint32_t thread = plat::currentThreadId();
  std::vector<std::string> log;
};

uint32_t ManualClock() {
  static uint32_t now = 0;
  return now += 1000;
}

std::set<std::string> Files(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

class BounceEngine : public ArrangementTest {
 protected:
  void SetUp() override {
    ArrangementTest::SetUp();
    SetProgressClock(&ManualClock);
    savedTail = MainSettings.BounceTail;
    savedFlags = MainSettings.Flags;
    savedFlags2 = MainSettings.Flags2;
    MainSettings.BounceTail = 100;    // 4800 frames at 48 kHz
    MainSettings.Flags &= ~0x10;      // no level report unless a test asks
    MainSettings.Flags2 |= 0x800000;  // overwrite without asking
  }
  void TearDown() override {
    for (ProjektInfo* r : results) DeleteProjekt(r);
    MainSettings.BounceTail = savedTail;
    MainSettings.Flags = savedFlags;
    MainSettings.Flags2 = savedFlags2;
    SetProgressClock(nullptr);
    KeyStateReset();
    SetAppForegroundFlag(false);
    ArrangementTest::TearDown();
  }
  // Two tracks over 200000 frames: material from 1000 to 30000 on track 0
  // (with its equalizer and echo on) and from 0 to 25000 on track 1.
  void arrangement2() {
    auto& a = make(2, 200000);
    ProjektInfo* s0 = source(40000, 300, -200);
    ProjektInfo* s1 = source(40000, -100, 250);
    PlayListEntry* o0 = a.add(0, 1000, 30000, s0, enginetest::Channel(s0, 0));
    a.add(1, 0, 25000, s1, enginetest::Channel(s1, 0));
    ObjectFxState* fx = GetObjectFxState(o0);
    ASSERT_NE(fx, nullptr);
    fx->outputGainDb = 3.0f;
    o0->ple_Options |= kPleOptionEqOn;
    ObjectEchoBlock* echo = EnsureObjectEcho(a.vip, o0, nullptr, 0);
    ASSERT_NE(echo, nullptr);
    echo->settings.mode = 1;
    echo->settings.delayMs = 5.0f;
    ASSERT_EQ(PrepareObjectEffects(a.vip, o0), 0);
    echoed = o0;
  }
  void TearDownEcho() {
    if (echoed) {
      FreeObjectEcho(echoed);
      FreeObjectFxState(echoed);
      echoed = nullptr;
    }
  }
  ProjektInfo* bounce(int rangeMode, const std::string& name, int floatMix = 0, unsigned flags = 0,
                      int rate = 0, int channelMode = 0) {
    const std::string path = (dir / name).string();
    ProjektInfo* r =
        BouncingIntern(arrangement->vip, 0, 0, rangeMode, 0, floatMix, path.c_str(), 0, nullptr, 0,
                       nullptr, channelMode, flags, rate, -1, nullptr, nullptr);
    if (r) results.push_back(r);
    return r;
  }
  int savedTail = 0, savedFlags = 0, savedFlags2 = 0;
  MainThreadShell shell;
  std::vector<ProjektInfo*> results;
  PlayListEntry* echoed = nullptr;
};

TEST_F(BounceEngine, EachRangeModeBouncesItsSpanWithOrWithoutTheTail) {
  arrangement2();
  ProjektInfo* vip = arrangement->vip;
  MarkerListEntry cdTrack{}, cdEnd{};
  for (MarkerListEntry* m : {&cdTrack, &cdEnd}) {
    m->mle_Kind = kEntryMarker;
    m->mle_Name = m->mle_ShortName;
  }
  struct Row {
    const char* name;
    int mode;
    int64_t left, right;
    bool cdMarkers;
    unsigned flags;
    int64_t frames;
    int rate;
  } rows[] = {
      // The tail after the content end is silent: the result ends there.
      {"mode0", 0, 0, 0, false, 0, 30000, 48000},
      // An empty range bounces the whole project.
      {"mode1empty", 1, 7000, 7000, false, 0, 200000, 48000},
      {"mode1", 1, 2000, 12000, false, 0, 10000, 48000},
      // The tail of flag 0x8000 is material here: it is kept whole.
      {"mode1tail", 1, 2000, 12000, false, 0x8000, 14800, 48000},
      // Near the project end the tail is shortened to end there.
      {"mode2", 2, 0, 0, false, 0, 27562, 44100},
      {"mode4plain", 4, 0, 0, false, 0, 30000, 48000},
      // From the first CD track to the CD end marker, no tail after it.
      {"mode4cd", 4, 0, 0, true, 0, 15000, 48000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    vip->pi_RangeInfo.ri_Left = r.left;
    vip->pi_RangeInfo.ri_Right = r.right;
    if (r.cdMarkers) {
      cdTrack.mle_Start = 5000;
      cdTrack.mle_KindFlags = kMarkerCdTrack;
      cdEnd.mle_Start = 20000;
      cdEnd.mle_KindFlags = kMarkerCdEnd;
      ListAddTail(&vip->pi_Markers[0], &cdTrack.mle_Node, &vip->pi_MarkerCount[0], -2);
      ListAddTail(&vip->pi_Markers[0], &cdEnd.mle_Node, &vip->pi_MarkerCount[0], -2);
    }
    ProjektInfo* result = bounce(r.mode, std::string(r.name) + ".wav", 0, r.flags);
    if (r.cdMarkers) {
      ListRemove(&cdTrack.mle_Node, &vip->pi_MarkerCount[0], -2);
      ListRemove(&cdEnd.mle_Node, &vip->pi_MarkerCount[0], -2);
    }
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->pi_Length, r.frames);
    // The source's range comes back.
    EXPECT_EQ(vip->pi_RangeInfo.ri_Left, r.left);
    EXPECT_EQ(vip->pi_RangeInfo.ri_Right, r.right);
    const fs::path wav = dir / (std::string(r.name) + ".wav");
    ASSERT_TRUE(fs::exists(wav));
    EXPECT_TRUE(fs::exists(dir / (std::string(r.name) + ".HDP")));
    EXPECT_EQ(Soxi("-s", wav), std::to_string(r.frames));
    EXPECT_EQ(Soxi("-r", wav), std::to_string(r.rate));
    EXPECT_EQ(Soxi("-c", wav), "2");
    EXPECT_EQ(Soxi("-b", wav), "16");
  }
  // Nothing but the results: no temporary file is left behind.
  for (const std::string& f : Files(dir.path()))
    EXPECT_TRUE(f.find(".bounce-") == std::string::npos) << f;
  EXPECT_EQ(BounceRenderFlags, 0);
  EXPECT_EQ(PlayUnits[0].state, 0);
  TearDownEcho();
}

TEST_F(BounceEngine, AFloatBounceEqualsTheOfflineRenderSampleForSample) {
  arrangement2();
  // Track 1's strip runs its equalizer, a compressor and the echo. The
  // play start resets the strips it finds through the program's lookup.
  struct LookupGuard {
    TrackChannelLookup saved = GetTrackChannelLookup();
    ~LookupGuard() { SetTrackChannelLookup(saved); }
  } lookup;
  InstallMixerModelHooks();
  MixerChannel* strip = channel(1);
  strip->flags &= ~kStripEqOff;
  strip->eq.outputGainDb = 4.0f;
  strip->dynamics.w[kDynRatio].f = 4.0f;
  strip->dynamics.w[kDynThresholdDb].f = -30.0f;
  strip->dynamics.w[kDynFlags].u |= kDynDynamicsOn;
  InitDynamicsState(&strip->dynamics, 0, arrangement->vip->pi_SampleRate, 0);
  strip->echo.mode = 1;
  strip->echo.delayMs = 12.0f;
  strip->echo.feedback = 8000;
  strip->echo.flags |= kEchoActive;
  const int64_t total = 36000;
  std::vector<float> reference;
  ASSERT_EQ(BouncingIntern(arrangement->vip, 0, total, &Collect, &reference), 1);
  arrangement->vip->pi_RangeInfo.ri_Left = 0;
  arrangement->vip->pi_RangeInfo.ri_Right = total;
  ProjektInfo* result = bounce(1, "float.wav", 1);
  ASSERT_NE(result, nullptr);
  const fs::path wav = dir / "float.wav";
  EXPECT_EQ(Soxi("-b", wav), "32");
  EXPECT_EQ(Soxi("-e", wav), "Floating Point PCM");
  const std::string data = DataChunk(wav);
  ASSERT_EQ(data.size(), reference.size() * 4);
  std::vector<float> got(reference.size());
  std::memcpy(got.data(), data.data(), data.size());
  double energy = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i], reference[i]) << i;
    energy += std::fabs(got[i]);
  }
  EXPECT_GT(energy, 100.0);
  // The compressor worked on the render: its gain left 1.
  EXPECT_LT(strip->dynamics.w[kDynGain].f, 0.99f);
  TearDownEcho();
}

TEST_F(BounceEngine, ARateChangeFillsTheWholeResultAndChannelModesMixToMono) {
  auto& a = make(1, 100000);
  a.vip->pi_SampleRate = 44100;
  ProjektInfo* s = source(100000, 400, -300);
  a.add(0, 0, 100000, s, enginetest::Channel(s, 0));
  a.vip->pi_RangeInfo.ri_Left = 0;
  a.vip->pi_RangeInfo.ri_Right = 50000;
  ProjektInfo* r = bounce(1, "rate.wav", 1, 0, 48000);
  ASSERT_NE(r, nullptr);
  const int64_t expected = static_cast<int64_t>(48000.0 / 44100.0 * 50000);
  EXPECT_EQ(Soxi("-s", dir / "rate.wav"), std::to_string(expected));
  EXPECT_EQ(Soxi("-r", dir / "rate.wav"), "48000");
  const std::string data = DataChunk(dir / "rate.wav");
  ASSERT_EQ(data.size(), static_cast<size_t>(expected) * 8);
  std::vector<float> v(data.size() / 4);
  std::memcpy(v.data(), data.data(), data.size());
  // No zero tail: the material runs on past the range, so the last frames
  // hold sound.
  double last = 0;
  for (size_t i = v.size() - 200; i < v.size(); ++i) last += std::fabs(v[i]);
  EXPECT_GT(last, 0.1);

  // Near the project end the tail of flag 0x8000 is shortened to end one
  // block before the project length.
  MainSettings.BounceTail = 100;  // 4410 frames
  a.vip->pi_RangeInfo.ri_Left = 2000;
  a.vip->pi_RangeInfo.ri_Right = 98000;
  ASSERT_NE(bounce(1, "late.wav", 0, 0x8000), nullptr);
  EXPECT_EQ(Soxi("-s", dir / "late.wav"), std::to_string(96000 + 100000 - 98000 - 256));
  a.vip->pi_RangeInfo.ri_Left = 0;
  a.vip->pi_RangeInfo.ri_Right = 50000;

  // Mono modes of the same range at the project rate.
  std::vector<float> stereo;
  ASSERT_EQ(BouncingIntern(a.vip, 0, 50000, &Collect, &stereo), 1);
  struct Row {
    int mode;
    double l, r;  // the mono value as l x left + r x right
  } rows[] = {{1, 1, 0}, {2, 0, 1}, {3, 0.5, 0.5}, {6, 1, 1}, {7, 0.5, -0.5}};
  for (const Row& row : rows) {
    const std::string name = "mono" + std::to_string(row.mode) + ".wav";
    ASSERT_NE(bounce(1, name, 1, 0, 0, row.mode), nullptr) << row.mode;
    EXPECT_EQ(Soxi("-c", dir / name), "1");
    const std::string d = DataChunk(dir / name);
    ASSERT_EQ(d.size(), 50000u * 4) << row.mode;
    std::vector<float> m(50000);
    std::memcpy(m.data(), d.data(), d.size());
    for (size_t f = 0; f < m.size(); f += 113)
      ASSERT_FLOAT_EQ(m[f], static_cast<float>(row.l * stereo[2 * f] + row.r * stereo[2 * f + 1]))
          << row.mode << " " << f;
  }
}

// A float wave project of one interleaved stereo sample holding v.
ProjektInfo* FloatWave(const char* folder, const std::vector<float>& v) {
  NewProjektParams w;
  w.np_Kind = kProjektKindWave;
  w.np_Length = static_cast<int64_t>(v.size() / 2);
  w.np_Bits = 32;
  w.np_FileKind = 3;
  w.np_SampleFlags = kStorageRam | kSiStereo;
  w.np_SampleRate = 48000;
  w.np_Name = "level.wav";
  w.np_Folder = folder;
  ProjektInfo* p = GlobalNewProjekt(&w);
  if (!p) return nullptr;
  VPointer* c = CreateSamplePointer(enginetest::Channel(p, 0), 0, kVpWrite, __FILE__, __LINE__, 0);
  for (float x : v) PutNextSample(c, x);
  FreeVPointer(c, __FILE__, __LINE__);
  return p;
}

TEST_F(BounceEngine, TheLevelReportNamesThePeakAndWarnsOnlyAboveFullScale) {
  MainSettings.Flags |= 0x10;
  struct Row {
    float peak;
    int mode;
    const char* text;  // null: no report
  } rows[] = {
      {1.0f, 1, "Der maximale Pegel beträgt 0.00 dB."},
      {1.5f, 1, "Der maximale Pegel beträgt 3.52 dB.  ( > 0 dB !)"},
      {0.5f, 1, "Der maximale Pegel beträgt -6.02 dB."},
      {0.0f, 1, "Der Bereich ist still: es gibt nichts zu normalisieren."},
      {0.5f, 2, nullptr},  // range mode 2 measures nothing
  };
  for (const Row& r : rows) {
    std::vector<float> v(2 * 6000, 0.0f);
    v[2 * 3000 + 1] = r.peak;
    v[100] = r.peak * 0.25f;
    ProjektInfo* p = FloatWave(dir.path().c_str(), v);
    ASSERT_NE(p, nullptr);
    p->pi_RangeInfo.ri_Left = 0;
    p->pi_RangeInfo.ri_Right = 6000;
    testkit::ScriptedUiHook ui;
    const std::string path = (dir / "level-out.wav").string();
    ProjektInfo* out = BouncingIntern(p, 0, 0, r.mode, 0, 1, path.c_str(), 0, nullptr, 0, nullptr,
                                      0, 0, 0, -1, nullptr, nullptr);
    ASSERT_NE(out, nullptr) << r.peak;
    std::vector<std::string> boxes;
    for (const auto& rec : ui.records())
      if (rec.kind == testkit::ScriptedUiHook::Record::Kind::MessageBox) boxes.push_back(rec.text);
    if (r.text) {
      ASSERT_EQ(boxes.size(), 1u) << r.peak;
      EXPECT_EQ(boxes[0], r.text);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
    DeleteProjekt(out);
    DeleteProjekt(p);
  }
}

// Presses Escape once the progress passed half way.
class EscapeAtHalf : public testkit::ScriptedUiHook {
 public:
  void updateProgress(double fraction, const std::string& text) override {
    ScriptedUiHook::updateProgress(fraction, text);
    if (fraction >= 0.5 && !pressed) {
      pressed = true;
      KeyStateKeyDown(kVkEscape);
      KeyStateKeyUp(kVkEscape);
    }
  }
  bool pressed = false;
};

TEST_F(BounceEngine, EscapeConfirmedHalfWayKeepsTheOldTargetAndLeavesNoPartialFile) {
  arrangement2();
  arrangement->vip->pi_RangeInfo.ri_Left = 0;
  arrangement->vip->pi_RangeInfo.ri_Right = 160000;
  ASSERT_NE(bounce(1, "Mix.wav"), nullptr);
  DeleteProjekt(results.back());
  results.pop_back();
  const std::string before = ReadAll(dir / "Mix.wav");
  const std::string header = ReadAll(dir / "Mix.HDP");
  const auto files = Files(dir.path());
  ASSERT_GT(before.size(), 160000u * 4);
  fs::copy_file(dir / "Mix.wav", dir / "Mix.kept");
  SetAppForegroundFlag(true);
  {
    EscapeAtHalf ui;
    ui.queueRequesterAnswer(0);  // "&Abbrechen"
    EXPECT_EQ(bounce(1, "Mix.wav", 1), nullptr);
    EXPECT_TRUE(ui.pressed);
    bool asked = false;
    for (const auto& rec : ui.records())
      asked = asked || rec.text == "Soll der Bouncing-Vorgang abgebrochen werden?";
    EXPECT_TRUE(asked);
  }
  EXPECT_TRUE(ReadAll(dir / "Mix.wav") == before);
  EXPECT_TRUE(ReadAll(dir / "Mix.HDP") == header);
  auto now = Files(dir.path());
  now.erase("Mix.kept");
  EXPECT_EQ(now, files);
  {
    // "&Fortsetzen" goes on without loss.
    EscapeAtHalf ui;
    ui.queueRequesterAnswer(1);
    ProjektInfo* r = bounce(1, "Mix.wav");
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(ui.pressed);
    EXPECT_EQ(r->pi_Length, 160000);
  }
  DeleteProjekt(results.back());
  results.pop_back();
  EXPECT_TRUE(DataChunk(dir / "Mix.wav") == DataChunk(dir / "Mix.kept"));
  TearDownEcho();
}

// Writes past `bytes` fail as on a full disk while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit saved_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST_F(BounceEngine, AFullDiskEndsTheBounceAndKeepsTheOldTargets) {
  arrangement2();
  arrangement->vip->pi_RangeInfo.ri_Left = 0;
  arrangement->vip->pi_RangeInfo.ri_Right = 160000;
  struct Row {
    int channelMode;
    std::vector<const char*> targets;
  } rows[] = {{0, {"Mix.wav", "Mix.HDP"}}, {4, {"Mix_L.wav", "Mix_R.wav"}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.channelMode);
    ProjektInfo* first = bounce(1, "Mix.wav", 1, 0, 0, row.channelMode);
    if (row.channelMode == 0) {
      ASSERT_NE(first, nullptr);
      DeleteProjekt(results.back());
      results.pop_back();
    }
    std::vector<std::string> before;
    for (const char* name : row.targets) {
      before.push_back(ReadAll(dir / name));
      ASSERT_GT(before.back().size(), 16u) << name;
    }
    const auto files = Files(dir.path());
    {
      FileSizeLimit full(256 * 1024);
      EXPECT_EQ(bounce(1, "Mix.wav", 1, 0, 0, row.channelMode), nullptr);
    }
    for (size_t i = 0; i < row.targets.size(); ++i)
      EXPECT_TRUE(ReadAll(dir / row.targets[i]) == before[i]) << row.targets[i];
    EXPECT_EQ(Files(dir.path()), files);
  }
  TearDownEcho();
}

TEST_F(BounceEngine, ADamagedWaveSourceBouncesSilenceWhereItsDataIsMissing) {
  arrangement2();
  arrangement->vip->pi_RangeInfo.ri_Left = 0;
  arrangement->vip->pi_RangeInfo.ri_Right = 40000;
  // A temporary result: no overview is built, so none of its data sits in
  // the page cache when the file is damaged.
  ProjektInfo* mix = BouncingIntern(arrangement->vip, 0, 0, 1, 0, 1, (dir / "Mix.wav").c_str(), 1,
                                    nullptr, 0, nullptr, 0, 0, 0, -1, nullptr, nullptr);
  ASSERT_NE(mix, nullptr);
  results.push_back(mix);
  const std::string whole = DataChunk(dir / "Mix.wav");
  ASSERT_EQ(whole.size(), 2u * 4 * mix->pi_Length);
  // The file loses the second half of its data behind the project's back.
  const auto size = fs::file_size(dir / "Mix.wav");
  fs::resize_file(dir / "Mix.wav", size - whole.size() / 2);
  ProjektInfo* copy = BouncingIntern(mix, 0, 0, 0, 0, 1, (dir / "Copy.wav").string().c_str(), 0,
                                     nullptr, 0, nullptr, 0, 0, 0, -1, nullptr, nullptr);
  ASSERT_NE(copy, nullptr);
  results.push_back(copy);
  const std::string got = DataChunk(dir / "Copy.wav");
  ASSERT_GE(got.size(), whole.size() / 2);
  EXPECT_TRUE(got.compare(0, whole.size() / 2, whole, 0, whole.size() / 2) == 0);
  EXPECT_EQ(got.find_first_not_of('\0', whole.size() / 2), std::string::npos);
  TearDownEcho();
}

TEST_F(BounceEngine, TheResultTakesTheSourcesMarkersRangesAndATakeRange) {
  arrangement2();
  ProjektInfo* vip = arrangement->vip;
  std::snprintf(vip->pi_Path, sizeof vip->pi_Path, "%s/", dir.path().c_str());
  std::snprintf(vip->pi_Name, sizeof vip->pi_Name, "Song.VIP");
  for (const auto& [at, name] : {std::pair<int64_t, const char*>{5000, "A"}, {30000, "B"}}) {
    CursorEntryRequest request;
    request.position = at;
    request.name = name;
    ASSERT_NE(NewCursorEntry(vip, request, 0), nullptr);
  }
  ASSERT_NE(AddRange(vip, 2000, 8000, "Verse"), nullptr);
  struct Row {
    const char* name;
    int mode;
    int rate;
    unsigned flags;
    std::vector<int64_t> markers;
    bool take;
    int64_t takeOffset;
  } rows[] = {
      {"range", 1, 0, 0, {1000}, true, 4000},
      // The whole span at twice the rate: positions double.
      {"whole", 0, 96000, 0, {10000, 60000}, true, 0},
      {"notake", 1, 0, kBounceNoTakeRange, {1000}, false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    vip->pi_RangeInfo.ri_Left = 4000;
    vip->pi_RangeInfo.ri_Right = 20000;
    ProjektInfo* r = bounce(row.mode, std::string(row.name) + ".wav", 0, row.flags, row.rate);
    ASSERT_NE(r, nullptr);
    std::vector<int64_t> markers;
    for (ListNode* n = ListFirst(&r->pi_Markers[0]); n; n = ListNext(n))
      markers.push_back(MarkerFromNode(n)->mle_Start);
    EXPECT_EQ(markers, row.markers);
    std::vector<std::string> ranges;
    const MarkerListEntry* take = nullptr;
    for (ListNode* n = ListFirst(&r->pi_Ranges); n; n = ListNext(n)) {
      const MarkerListEntry* m = MarkerFromNode(n);
      ranges.emplace_back(m->mle_Name);
      if (ranges.back() == "Verse") {
        EXPECT_EQ(m->mle_Start, 2000);
        EXPECT_EQ(m->mle_End, 8000);
      }
      if (ranges.back() == "Take1") take = m;
    }
    const std::vector<std::string> expected =
        row.take ? std::vector<std::string>{"Verse", "Take1"} : std::vector<std::string>{"Verse"};
    EXPECT_EQ(ranges, expected);
    if (!row.take) continue;
    ASSERT_NE(take, nullptr);
    EXPECT_EQ(take->mle_Start, 0);
    EXPECT_EQ(take->mle_End, r->pi_Length);
    EXPECT_EQ(take->mle_KindFlags & 0x200u, 0x200u);
    EXPECT_EQ(take->mle_TakeOffset, row.takeOffset);
    ASSERT_NE(take->mle_Extra, nullptr);
    EXPECT_EQ(fs::path(take->mle_Extra), dir / "Song.VIP");
  }
  TearDownEcho();
}

TEST_F(BounceEngine, WithTheInsertOptionTheResultBecomesAnObjectOfTheSource) {
  arrangement2();
  ProjektInfo* vip = arrangement->vip;
  MainSettings.Flags2 |= 0x40;
  const uint32_t undoFlags = MainSettings.UndoFlags;
  MainSettings.UndoFlags |= 1;
  const UndoServices savedUndo = undoServices();
  InstallArrangerModelServices();
  struct Row {
    int mode;
    int64_t left, right;
    int targetTrack;
    unsigned flags;
    int track;
    int64_t at;
  } rows[] = {
      {1, 4000, 20000, 1, 0, 1, 4000},
      // No track named: the first where the span is free.
      {1, 40000, 60000, -1, 0, 0, 40000},
      // A whole bounce goes to the start; this one records no undo step.
      {0, 0, 0, 1, kBounceNoUndo, 1, 0},
  };
  // One track shows: a result on the second shows it too.
  const int display = vip->pi_CurrentDisplay;
  vip->pi_VisibleEndChannels[display] = 1;
  // The views hear of the inserted object.
  static PlayListEntry* g_selected;
  const ProjectNotificationHooks savedNotify = projectNotificationHooks();
  projectNotificationHooks().objectSelected = [](ProjektInfo*, PlayListEntry* o, int) {
    g_selected = o;
  };
  for (const Row& row : rows) {
    g_selected = nullptr;
    SCOPED_TRACE(row.at);
    vip->pi_RangeInfo.ri_Left = row.left;
    vip->pi_RangeInfo.ri_Right = row.right;
    PlayListEntry* object = nullptr;
    const std::string path = (dir / ("Take" + std::to_string(row.at) + ".wav")).string();
    const int undoSteps = vip->pi_UndoCount;
    ProjektInfo* r = BouncingIntern(vip, 0, 0, row.mode, 0, 0, path.c_str(), 0, nullptr, 0, nullptr,
                                    0, row.flags, 0, row.targetTrack, "Bounced", &object);
    ASSERT_NE(r, nullptr);
    results.push_back(r);
    EXPECT_EQ(vip->pi_UndoCount, undoSteps + (row.flags & kBounceNoUndo ? 0 : 1));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->ple_Project, r);
    EXPECT_EQ(object->ple_StartZeit, row.at);
    EXPECT_EQ(object->ple_EndZeit - object->ple_StartZeit, r->pi_Length);
    EXPECT_STREQ(object->ple_Name, "Bounced");
    bool onTrack = false;
    for (ListNode* n = ListFirst(&arrangement->tracks[row.track]->si_Objects); n; n = ListNext(n))
      onTrack = onTrack || reinterpret_cast<PlayListEntry*>(n) == object;
    EXPECT_TRUE(onTrack);
    EXPECT_EQ(vip->pi_VisibleEndChannels[display], 2) << "never past the track count";
    EXPECT_EQ(g_selected, object);
  }
  projectNotificationHooks() = savedNotify;
  // A project that keeps its view shows no more tracks.
  vip->pi_VisibleEndChannels[display] = 1;
  vip->pi_Flags |= 0x100000;
  {
    vip->pi_RangeInfo.ri_Left = 4000;
    vip->pi_RangeInfo.ri_Right = 8000;
    PlayListEntry* object = nullptr;
    const std::string path = (dir / "KeepsView.wav").string();
    ProjektInfo* r = BouncingIntern(vip, 0, 0, 1, 0, 0, path.c_str(), 0, nullptr, 0, nullptr, 0,
                                    kBounceNoUndo, 0, 1, nullptr, &object);
    ASSERT_NE(r, nullptr);
    results.push_back(r);
    EXPECT_NE(object, nullptr);
    EXPECT_EQ(vip->pi_VisibleEndChannels[display], 1);
  }
  vip->pi_Flags &= ~0x100000u;
  // Without the option nothing is placed.
  MainSettings.Flags2 &= ~0x40;
  vip->pi_RangeInfo.ri_Left = 4000;
  vip->pi_RangeInfo.ri_Right = 8000;
  PlayListEntry* object = reinterpret_cast<PlayListEntry*>(1);
  const std::string path = (dir / "Plain.wav").string();
  ProjektInfo* r = BouncingIntern(vip, 0, 0, 1, 0, 0, path.c_str(), 0, nullptr, 0, nullptr, 0, 0, 0,
                                  -1, nullptr, &object);
  ASSERT_NE(r, nullptr);
  results.push_back(r);
  EXPECT_EQ(object, nullptr);
  DeleteAllUndoCopies(vip);
  undoServices() = savedUndo;
  MainSettings.UndoFlags = undoFlags;
  TearDownEcho();
}

// With the insertion option a bus track that takes the result is not mixed
// into the bounce; the caller's flag 0x1000 leaves it mixed. The mark goes
// with the bounce.
TEST_F(BounceEngine, ABusTakingTheInsertedResultIsNotMixedIntoIt) {
  arrangement2();
  ProjektInfo* vip = arrangement->vip;
  SampleInfo* bus = arrangement->tracks[1];
  bus->si_TrackKind |= 0x4;
  const UndoServices savedUndo = undoServices();
  InstallArrangerModelServices();
  vip->pi_RangeInfo.ri_Left = 0;
  vip->pi_RangeInfo.ri_Right = 30000;
  // The mix without the bus.
  bus->si_TrackFlags |= kTrackMute;
  ASSERT_NE(bounce(1, "WithoutBus.wav", 1), nullptr);
  bus->si_TrackFlags &= ~kTrackMute;
  const std::string withoutBus = DataChunk(dir / "WithoutBus.wav");
  MainSettings.Flags2 |= 0x40;
  struct Row {
    const char* name;
    unsigned flags;
    bool busMixed;
  } rows[] = {{"Mixed.wav", kBounceNoUndo | kBounceNoDestinationMark, true},
              {"Left.wav", kBounceNoUndo, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PlayListEntry* object = nullptr;
    const std::string path = (dir / row.name).string();
    ProjektInfo* r = BouncingIntern(vip, 0, 0, 1, 0, 1, path.c_str(), 0, nullptr, 0, nullptr, 0,
                                    row.flags, 0, 1, nullptr, &object);
    ASSERT_NE(r, nullptr);
    results.push_back(r);
    ASSERT_NE(object, nullptr);
    const std::string data = DataChunk(dir / row.name);
    EXPECT_EQ(data.size(), withoutBus.size());
    EXPECT_EQ(data == withoutBus, !row.busMixed);
    EXPECT_FALSE(bus->si_State & kTrackBounceDestination);
  }
  MainSettings.Flags2 &= ~0x40;
  DeleteAllUndoCopies(vip);
  undoServices() = savedUndo;
  TearDownEcho();
}

TEST_F(BounceEngine, AnOpenedResultGetsAVipOfItsOwn) {
  arrangement2();
  arrangement->vip->pi_RangeInfo.ri_Left = 4000;
  arrangement->vip->pi_RangeInfo.ri_Right = 20000;
  const std::string path = (dir / "Open.wav").string();
  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE(open);
    ProjektInfo* r = BouncingIntern(arrangement->vip, 0, 0, 1, open, 0, path.c_str(), 0, nullptr, 0,
                                    nullptr, 0, 0, 0, -1, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    ProjektInfo* vip = FindVIPOfWaveProject(r);
    if (!open) {
      EXPECT_EQ(vip, nullptr);
      DeleteProjekt(r);
      continue;
    }
    ASSERT_NE(vip, nullptr);
    EXPECT_EQ(GetLinkedWaveProject(vip), r);
    // Its first track plays the result from its start.
    ListNode* track = ListFirst(&vip->pi_Samples);
    ASSERT_NE(track, nullptr);
    ListNode* first = ListFirst(&reinterpret_cast<SampleInfo*>(track)->si_Objects);
    ASSERT_NE(first, nullptr);
    const auto* object = reinterpret_cast<const PlayListEntry*>(first);
    EXPECT_EQ(object->ple_Project, r);
    EXPECT_EQ(object->ple_StartZeit, 0);
    EXPECT_EQ(object->ple_EndZeit, r->pi_Length);
    DeleteProjekt(vip);
    DeleteProjekt(r);
  }
  TearDownEcho();
}

TEST_F(BounceEngine, WithTheNewVipOptionTheResultIsTheObjectOfANewVip) {
  arrangement2();
  ProjektInfo* source = arrangement->vip;
  CursorEntryRequest request;
  request.position = 6000;
  request.name = "Chorus";
  ASSERT_NE(NewCursorEntry(source, request, 0), nullptr);
  source->pi_RangeInfo.ri_Left = 4000;
  source->pi_RangeInfo.ri_Right = 20000;
  MainSettings.Flags2 |= 0x80 | 0x40;  // the new VIP wins over inserting
  PlayListEntry* object = nullptr;
  const std::string path = (dir / "ForNew.wav").string();
  ProjektInfo* r = BouncingIntern(source, 0, 0, 1, 0, 0, path.c_str(), 0, nullptr, 0, nullptr, 0, 0,
                                  0, -1, "Mixdown", &object);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->ple_Project, r);
  EXPECT_EQ(object->ple_StartZeit, 0);
  EXPECT_STREQ(object->ple_Name, "Mixdown");
  // The source is left as it was.
  for (SampleInfo* t : arrangement->tracks) EXPECT_EQ(t->si_ObjectCount, 1);
  ProjektInfo* vip = nullptr;
  for (ListNode* n = ListFirst(&SysBase->sb_PLProjekts); n; n = ListNext(n)) {
    auto* p = reinterpret_cast<ProjektInfo*>(n);
    if (std::string(p->pi_Name) == "NEW.VIP") vip = p;
  }
  ASSERT_NE(vip, nullptr);
  EXPECT_EQ(vip->pi_SampleRate, r->pi_SampleRate);
  ListNode* marker = ListFirst(&vip->pi_Markers[0]);
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(MarkerFromNode(marker)->mle_Start, 2000);
  // The new VIP owns the result: closing it closes the result too (the
  // sources of the test's arrangement, which no listed VIP uses, stay).
  for (ProjektInfo* p : sources) p->pi_Flags2 |= kPiFlags2KeepOpen;
  DeleteProjekt(vip);
  for (ProjektInfo* p : sources) p->pi_Flags2 &= ~kPiFlags2KeepOpen;
  bool open = false;
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n))
    open = open || reinterpret_cast<ProjektInfo*>(n) == r;
  EXPECT_FALSE(open);
  TearDownEcho();
}

TEST_F(BounceEngine, BadRequestsGiveNullAndLeaveTheSourceAsItWas) {
  arrangement2();
  EXPECT_EQ(BouncingIntern(nullptr, 0, 0, 0, 0, 0, "/tmp/x.wav", 0, nullptr, 0, nullptr, 0, 0, 0,
                           -1, nullptr, nullptr),
            nullptr);
  arrangement->vip->pi_RangeInfo.ri_Left = 100;
  arrangement->vip->pi_RangeInfo.ri_Right = 900;
  // An unwritable target folder.
  EXPECT_EQ(bounce(1, "missing/folder/x.wav"), nullptr);
  EXPECT_EQ(arrangement->vip->pi_RangeInfo.ri_Left, 100);
  EXPECT_EQ(arrangement->vip->pi_RangeInfo.ri_Right, 900);
  EXPECT_EQ(PlayUnits[0].state, 0);
  EXPECT_EQ(MixFormat.load(), kMixFormatFloat);
  // Units that cannot open: logged, nothing left, the engine's 16-bit mix
  // mode back.
  MixFormat = kMixFormat16;
  const int64_t length = arrangement->vip->pi_Length;
  arrangement->vip->pi_Length = 0;
  shell.log.clear();
  EXPECT_EQ(bounce(1, "units.wav"), nullptr);
  arrangement->vip->pi_Length = length;
  EXPECT_EQ(MixFormat.load(), kMixFormat16);
  MixFormat = kMixFormatFloat;
  EXPECT_EQ(BounceRenderFlags, 0);
  EXPECT_EQ(PlayUnits[0].state, 0);
  bool logged = false;
  for (const std::string& line : shell.log)
    logged = logged || line == "BouncingIntern - PlayUnits not open";
  EXPECT_TRUE(logged);
  EXPECT_TRUE(Files(dir.path()).empty());
  // The requester cancelled: nothing made.
  {
    testkit::ScriptedUiHook ui;
    EXPECT_EQ(BouncingIntern(arrangement->vip, 0, 0, 1, 0, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0,
                             0, -1, nullptr, nullptr),
              nullptr);
  }
  TearDownEcho();
}

TEST_F(BounceEngine, ChannelFilesSplitTheMixIntoOneMonoFilePerChannel) {
  arrangement2();
  arrangement->vip->pi_RangeInfo.ri_Left = 0;
  arrangement->vip->pi_RangeInfo.ri_Right = 20000;
  std::vector<float> stereo;
  ASSERT_EQ(BouncingIntern(arrangement->vip, 0, 20000, &Collect, &stereo), 1);
  struct Row {
    unsigned flags;
    const char* left;
    const char* right;
  } rows[] = {{0, "Mix_L.wav", "Mix_R.wav"}, {0x400000, "Mix_SL.wav", "Mix_SR.wav"}};
  for (const Row& row : rows) {
    EXPECT_EQ(bounce(1, "Mix.wav", 1, row.flags, 0, 4), nullptr);  // placed, not returned
    for (int c = 0; c < 2; ++c) {
      const fs::path wav = dir / (c ? row.right : row.left);
      ASSERT_TRUE(fs::exists(wav)) << wav;
      EXPECT_EQ(Soxi("-c", wav), "1");
      EXPECT_EQ(Soxi("-s", wav), "20000");
      const std::string d = DataChunk(wav);
      ASSERT_EQ(d.size(), 20000u * 4);
      std::vector<float> m(20000);
      std::memcpy(m.data(), d.data(), d.size());
      for (size_t f = 0; f < m.size(); f += 101) ASSERT_EQ(m[f], stereo[2 * f + c]) << f;
    }
    EXPECT_FALSE(fs::exists(dir / "Mix.wav"));
  }
  for (const std::string& f : Files(dir.path()))
    EXPECT_TRUE(f.find(".bounce-") == std::string::npos) << f;
  // The results are open wave projects; close them.
  std::vector<ProjektInfo*> open;
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
    auto* p = reinterpret_cast<ProjektInfo*>(n);
    if (std::strncmp(p->pi_Name, "Mix_", 4) == 0) open.push_back(p);
  }
  EXPECT_EQ(open.size(), 4u);
  for (ProjektInfo* p : open) DeleteProjekt(p);
  TearDownEcho();
}

// DVD-Audio channel files: the requester offers "*.aob" files, and whatever
// name the user types the files are those of "Ats_01_1" in the chosen folder.
// The result takes the source's project texts into its file's INFO list,
// which ffprobe reads; the source keeps them.
TEST_F(BounceEngine, TheResultCarriesTheSourcesProjectTexts) {
  TESTKIT_REQUIRE_TOOL("ffprobe");
  arrangement2();
  ProjektInfo* vip = arrangement->vip;
  vip->pi_RangeInfo.ri_Left = 0;
  vip->pi_RangeInfo.ri_Right = 8000;
  SetWaveInfoTag(vip, 0, "Night Drive");  // INAM
  SetWaveInfoTag(vip, 8, "The Band");     // IART
  ProjektInfo* r = bounce(1, "Texts.wav", 0);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->pi_InfoTexts[0], nullptr);
  EXPECT_STREQ(r->pi_InfoTexts[0], "Night Drive");
  const std::string f = (dir / "Texts.wav").string();
  EXPECT_EQ(testkit::expectTool({"ffprobe", "-v", "error", "-show_entries", "format_tags=title",
                                 "-of", "default=nw=1:nk=1", f}),
            "Night Drive\n");
  EXPECT_EQ(testkit::expectTool({"ffprobe", "-v", "error", "-show_entries", "format_tags=artist",
                                 "-of", "default=nw=1:nk=1", f}),
            "The Band\n");
  EXPECT_STREQ(vip->pi_InfoTexts[0], "Night Drive");
  SetWaveInfoTag(vip, 0, nullptr);
  SetWaveInfoTag(vip, 8, nullptr);
  TearDownEcho();
}

TEST_F(BounceEngine, DvdAudioChannelFilesAreNamedAfterTheFirstTitleSetFile) {
  arrangement2();
  arrangement->vip->pi_RangeInfo.ri_Left = 0;
  arrangement->vip->pi_RangeInfo.ri_Right = 8000;
  const fs::path chosen = dir / "dvd";
  fs::create_directories(chosen);
  testkit::ScriptedUiHook ui;
  ui.queueFileAnswer({chosen / "Typed.aob"});
  EXPECT_EQ(BouncingIntern(arrangement->vip, 0, 0, 1, 0, 1, nullptr, 0, nullptr, 0, nullptr, 0,
                           0x1000000, 0, -1, nullptr, nullptr),
            nullptr);
  const auto records = ui.records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.front().kind, testkit::ScriptedUiHook::Record::Kind::FileRequester);
  EXPECT_NE(records.front().text.find("*.aob"), std::string::npos) << records.front().text;
  const auto made = Files(chosen);
  for (const std::string& f : made)
    if (f.find("Typed") != std::string::npos) ADD_FAILURE() << f;
  ASSERT_TRUE(fs::exists(chosen / "Ats_01_1_L.wav")) << testing::PrintToString(made);
  ASSERT_TRUE(fs::exists(chosen / "Ats_01_1_R.wav"));
  EXPECT_EQ(Soxi("-s", chosen / "Ats_01_1_L.wav"), "8000");
  std::vector<ProjektInfo*> open;
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
    auto* p = reinterpret_cast<ProjektInfo*>(n);
    if (std::strncmp(p->pi_Name, "Ats_01_1_", 9) == 0) open.push_back(p);
  }
  EXPECT_EQ(open.size(), 2u);
  for (ProjektInfo* p : open) DeleteProjekt(p);
  TearDownEcho();
}

TEST_F(BounceEngine, ChannelFilesTakeTheRangesMarkersAndATakeRange) {
  arrangement2();
  ProjektInfo* vip = arrangement->vip;
  std::snprintf(vip->pi_Path, sizeof vip->pi_Path, "%s/", dir.path().c_str());
  std::snprintf(vip->pi_Name, sizeof vip->pi_Name, "Song.VIP");
  for (const auto& [at, name] : {std::pair<int64_t, const char*>{5000, "A"}, {30000, "B"}}) {
    CursorEntryRequest request;
    request.position = at;
    request.name = name;
    ASSERT_NE(NewCursorEntry(vip, request, 0), nullptr);
  }
  for (const unsigned flags : {0u, kBounceNoTakeRange}) {
    SCOPED_TRACE(flags);
    vip->pi_RangeInfo.ri_Left = 4000;
    vip->pi_RangeInfo.ri_Right = 20000;
    EXPECT_EQ(bounce(1, "Mix.wav", 1, flags, 0, 4), nullptr);
    std::vector<ProjektInfo*> open;
    for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
      auto* p = reinterpret_cast<ProjektInfo*>(n);
      if (std::strncmp(p->pi_Name, "Mix_", 4) == 0) open.push_back(p);
    }
    ASSERT_EQ(open.size(), 2u);
    for (ProjektInfo* r : open) {
      SCOPED_TRACE(r->pi_Name);
      std::vector<int64_t> markers;
      for (ListNode* n = ListFirst(&r->pi_Markers[0]); n; n = ListNext(n))
        markers.push_back(MarkerFromNode(n)->mle_Start);
      // Only the range's marker, moved to the file's start.
      EXPECT_EQ(markers, std::vector<int64_t>{1000});
      const MarkerListEntry* take = nullptr;
      for (ListNode* n = ListFirst(&r->pi_Ranges); n; n = ListNext(n))
        if (std::string(MarkerFromNode(n)->mle_Name) == "Take1") take = MarkerFromNode(n);
      if (flags) {
        EXPECT_EQ(take, nullptr);
      } else {
        ASSERT_NE(take, nullptr);
        EXPECT_EQ(take->mle_End, r->pi_Length);
        EXPECT_EQ(take->mle_TakeOffset, 4000);
        ASSERT_NE(take->mle_Extra, nullptr);
        EXPECT_EQ(fs::path(take->mle_Extra), dir / "Song.VIP");
      }
    }
    for (ProjektInfo* p : open) DeleteProjekt(p);
  }
  TearDownEcho();
}

// The values of a result's first overview.
std::vector<int> OverviewValues(ProjektInfo* p) {
  auto* s = reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
  std::vector<int> out;
  if (!s || !s->si_Overview) return out;
  VPointer* c = CreateSamplePointer(s->si_Overview, 0, kVpRead, __FILE__, __LINE__, 0);
  if (!c) return out;
  for (int64_t i = 0; i < s->si_Overview->si_Size; ++i) out.push_back(GetNextSample16(c));
  FreeVPointer(c, __FILE__, __LINE__);
  return out;
}

TEST_F(BounceEngine, AResultGetsItsOverviewATemporaryOneDoesNot) {
  arrangement2();
  arrangement->vip->pi_RangeInfo.ri_Left = 0;
  arrangement->vip->pi_RangeInfo.ri_Right = 30000;
  ProjektInfo* kept = bounce(1, "kept.wav");
  ASSERT_NE(kept, nullptr);
  const std::vector<int> built = OverviewValues(kept);
  ASSERT_FALSE(built.empty());
  EXPECT_NE(std::count(built.begin(), built.end(), 0), static_cast<long>(built.size()));
  // What the bounce built is what the overview builder makes of the file.
  BuildProjectSubSamples(kept, 0, kept->pi_Length);
  EXPECT_EQ(OverviewValues(kept), built);
  const std::string path = (dir / "temp.wav").string();
  ProjektInfo* temp = BouncingIntern(arrangement->vip, 0, 0, 1, 0, 0, path.c_str(), 1, nullptr, 0,
                                     nullptr, 0, 0, 0, -1, nullptr, nullptr);
  ASSERT_NE(temp, nullptr);
  results.push_back(temp);
  const std::vector<int> none = OverviewValues(temp);
  EXPECT_EQ(std::count(none.begin(), none.end(), 0), static_cast<long>(none.size()));
  TearDownEcho();
}

int g_roomAnswer = 1;
std::string g_roomAskedFor;
int ScriptedRoom(const NewProjektParams* r) {
  const std::string folder = r->np_Folder ? r->np_Folder : "";
  if (r->np_Length > 1000) g_roomAskedFor = folder;  // the bounce's own check
  // Only the folder "small" is short of room.
  if (folder.find("small") == std::string::npos) return 1;
  return g_roomAnswer;
}

TEST_F(BounceEngine, WithoutRoomTheUserChoosesAnotherPlaceOrTheBounceEnds) {
  arrangement2();
  arrangement->vip->pi_RangeInfo.ri_Left = 0;
  arrangement->vip->pi_RangeInfo.ri_Right = 20000;
  fs::create_directories(dir / "small");
  fs::create_directories(dir / "big");
  const SampleStoreHooks saved = sampleStoreHooks();
  sampleStoreHooks().checkDiskSpaceForWave = &ScriptedRoom;
  const std::string target = (dir / "small" / "Mix.wav").string();
  {
    g_roomAnswer = 2;
    testkit::ScriptedUiHook ui;
    ui.queueFileAnswer({dir / "big" / "Elsewhere.wav"});
    ProjektInfo* r = BouncingIntern(arrangement->vip, 0, 0, 1, 0, 0, target.c_str(), 0, nullptr, 0,
                                    nullptr, 0, 0, 0, -1, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    results.push_back(r);
    EXPECT_EQ(ui.unanswered(), 0u);
    EXPECT_TRUE(fs::exists(dir / "big" / "Elsewhere.wav"));
    EXPECT_EQ(Soxi("-s", dir / "big" / "Elsewhere.wav"), "20000");
  }
  for (const int answer : {0, 2}) {
    SCOPED_TRACE(answer);
    // 0: the check has told the user; 2 and a cancelled requester: nothing.
    g_roomAnswer = answer;
    testkit::ScriptedUiHook ui;
    if (answer == 2) ui.queueFileAnswer({});
    EXPECT_EQ(BouncingIntern(arrangement->vip, 0, 0, 1, 0, 0, target.c_str(), 0, nullptr, 0,
                             nullptr, 0, 0, 0, -1, nullptr, nullptr),
              nullptr);
    EXPECT_TRUE(fs::is_empty(dir / "small"));
  }
  EXPECT_NE(g_roomAskedFor.find("small"), std::string::npos);
  sampleStoreHooks() = saved;
  TearDownEcho();
}

// A target on a CD-ROM mount is asked for again; a cancel ends the bounce.
TEST_F(BounceEngine, ATargetOnACdRomIsChosenAgain) {
  arrangement2();
  arrangement->vip->pi_RangeInfo.ri_Left = 0;
  arrangement->vip->pi_RangeInfo.ri_Right = 8000;
  fs::create_directories(dir / "disc");
  fs::create_directories(dir / "disk");
  testkit::writeFile(dir / "mounts", "/dev/sda1 / ext4 rw 0 0\n/dev/sr0 " +
                                         (dir / "disc").string() + " iso9660 ro 0 0\n");
  SetMountTableFile(dir / "mounts");
  const std::string target = (dir / "disc" / "Mix.wav").string();
  {
    testkit::ScriptedUiHook ui;
    ui.queueFileAnswer({dir / "disc" / "Again.wav"});  // still the disc: asked once more
    ui.queueFileAnswer({dir / "disk" / "Mix.wav"});
    ProjektInfo* r = BouncingIntern(arrangement->vip, 0, 0, 1, 0, 0, target.c_str(), 0, nullptr, 0,
                                    nullptr, 0, 0, 0, -1, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    results.push_back(r);
    EXPECT_EQ(ui.unanswered(), 0u);
    EXPECT_EQ(Soxi("-s", dir / "disk" / "Mix.wav"), "8000");
  }
  {
    testkit::ScriptedUiHook ui;  // cancelled
    EXPECT_EQ(BouncingIntern(arrangement->vip, 0, 0, 1, 0, 0, target.c_str(), 0, nullptr, 0,
                             nullptr, 0, 0, 0, -1, nullptr, nullptr),
              nullptr);
  }
  EXPECT_TRUE(fs::is_empty(dir / "disc"));
  SetMountTableFile({});
  TearDownEcho();
}

TEST_F(BounceEngine, TheDiscHandOffDescribesTheChannelFilesForTheConfiguredProgram) {
  arrangement2();
  arrangement->vip->pi_RangeInfo.ri_Left = 0;
  arrangement->vip->pi_RangeInfo.ri_Right = 12000;
  // The program copies the description it is handed, in its own folder; a
  // name with a space and a quote stays one argument (no shell).
  const fs::path program = dir / "tools" / "author";
  fs::create_directories(program.parent_path());
  testkit::writeFile(program.string(), "#!/bin/sh\ncat \"$1\" > seen.txt\necho $# > count.txt\n");
  fs::permissions(program, fs::perms::owner_all);
  TrackBounceExternalProgram() = program.string();
  const int32_t flags7 = MainSettings.Flags7;
  MainSettings.Flags7 |= 2;
  EXPECT_EQ(bounce(1, "My 'Mix.wav", 1, 0x400000, 0, 4), nullptr);
  MainSettings.Flags7 = flags7;
  TrackBounceExternalProgram().clear();
  const std::string wx = ReadAll(dir / "My 'Mix.WX");
  EXPECT_EQ(wx, "[Files]\nSampleRate=48000\nBitDepth=32\nLeftSurround=" +
                    (dir / "My 'Mix_SL.wav").string() +
                    "\nRightSurround=" + (dir / "My 'Mix_SR.wav").string() + "\n");
  EXPECT_EQ(ReadAll(program.parent_path() / "seen.txt"), wx);
  EXPECT_EQ(ReadAll(program.parent_path() / "count.txt"), "1\n");
  // The files went to the program, not into the project list.
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n))
    EXPECT_NE(std::strncmp(reinterpret_cast<ProjektInfo*>(n)->pi_Name, "My 'Mix_", 8), 0)
        << reinterpret_cast<ProjektInfo*>(n)->pi_Name;
  EXPECT_EQ(Soxi("-s", dir / "My 'Mix_SL.wav"), "12000");
  TearDownEcho();
}

TEST_F(BounceEngine, SplitStereoKeepsA16BitPairAsTwoMonoSamples) {
  TESTKIT_REQUIRE_TOOL("soxi");
  arrangement2();
  ProjektInfo* vip = arrangement->vip;
  vip->pi_RangeInfo.ri_Left = 0;
  vip->pi_RangeInfo.ri_Right = 20000;
  MixFormat = kMixFormat16;
  struct Row {
    int mixMode, splitStereo;
    int samples;
  } rows[] = {{1, 1, 2}, {1, 0, 1}, {5, 1, 1}};
  ProjektInfo* stereo = bounce(1, "Stereo.wav");
  ASSERT_NE(stereo, nullptr);
  const std::string pair = DataChunk(dir / "Stereo.wav");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mixMode * 10 + row.splitStereo);
    vip->pi_TemplateIndex = row.mixMode;
    for (int again = 0; again < 2; ++again) {  // a second bounce replaces the first
      const std::string path = (dir / "Split.wav").string();
      ProjektInfo* r = BouncingIntern(vip, 0, row.splitStereo, 1, 0, 0, path.c_str(), 0, nullptr, 0,
                                      nullptr, 0, 0, 0, -1, nullptr, nullptr);
      ASSERT_NE(r, nullptr);
      int samples = 0;
      for (ListNode* n = ListFirst(&r->pi_Samples); n; n = ListNext(n)) ++samples;
      EXPECT_EQ(samples, row.samples);
      EXPECT_EQ(r->pi_Length, 20000);
      if (row.samples == 2) {
        // One mono file per channel, each the pair's channel (to dither).
        for (int c = 0; c < 2; ++c) {
          const fs::path f = dir / (c ? "Split.wa1" : "Split.wa0");
          ASSERT_TRUE(fs::exists(f)) << f;
          // soxi goes by the extension: a copy named .wav.
          const fs::path probe = dir / "probe.wav";
          fs::copy_file(f, probe, fs::copy_options::overwrite_existing);
          EXPECT_EQ(Soxi("-c", probe), "1");
          EXPECT_EQ(Soxi("-s", probe), "20000");
          fs::remove(probe);
          const std::string d = DataChunk(f);
          ASSERT_EQ(d.size(), 20000u * 2);
          int worst = 0;
          for (size_t i = 0; i < 20000; i += 7) {
            int16_t got, want;
            std::memcpy(&got, d.data() + 2 * i, 2);
            std::memcpy(&want, pair.data() + 4 * i + 2 * c, 2);
            worst = std::max(worst, std::abs(got - want));
          }
          EXPECT_LE(worst, 1);
        }
      } else {
        EXPECT_EQ(Soxi("-c", dir / "Split.wav"), "2");
      }
      DeleteProjekt(r);
    }
    for (const char* f : {"Split.wav", "Split.wa0", "Split.wa1", "Split.HDP"}) fs::remove(dir / f);
  }
  for (const std::string& f : Files(dir.path()))
    EXPECT_TRUE(f.find(".bounce-") == std::string::npos && f.find(".old-") == std::string::npos)
        << f;
  TearDownEcho();
}

TEST_F(BounceEngine, TheOneFileVariantIsAnExtensibleStereoWave) {
  arrangement2();
  arrangement->vip->pi_RangeInfo.ri_Left = 0;
  arrangement->vip->pi_RangeInfo.ri_Right = 12000;
  struct Row {
    unsigned flags;
    int floatMix;
    uint32_t mask;
    const char* bits;
    uint16_t subFormat;
  } rows[] = {{0x2000000, 0, 0x3, "16", 1},
              {0x2000000 | 0x400000, 1, 0x30, "32", 3},
              {0x2000000 | kBounce24Bit, 0, 0x3, "24", 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bits);
    EXPECT_EQ(bounce(1, "One.wav", row.floatMix, row.flags), nullptr);
    const fs::path wav = dir / "One.wav";
    const std::string s = ReadAll(wav);
    ASSERT_GT(s.size(), 108u);
    ASSERT_EQ(s.compare(48, 4, "fmt "), 0);
    uint32_t fmtSize, mask;
    uint16_t tag, ext, sub;
    std::memcpy(&fmtSize, s.data() + 52, 4);
    std::memcpy(&tag, s.data() + 56, 2);
    std::memcpy(&ext, s.data() + 72, 2);
    std::memcpy(&mask, s.data() + 76, 4);
    std::memcpy(&sub, s.data() + 80, 2);
    EXPECT_EQ(fmtSize, 40u);
    EXPECT_EQ(tag, 0xFFFE);
    EXPECT_EQ(ext, 22);
    EXPECT_EQ(mask, row.mask);
    EXPECT_EQ(sub, row.subFormat);
    EXPECT_EQ(Soxi("-c", wav), "2");
    EXPECT_EQ(Soxi("-s", wav), "12000");
    EXPECT_EQ(Soxi("-b", wav), row.bits);
    const std::string info = testkit::expectTool({"sndfile-info", wav.string()});
    EXPECT_NE(info.find("Channels    : 2"), std::string::npos) << info;
    EXPECT_NE(info.find("0xFFFE => WAVE_FORMAT_EXTENSIBLE"), std::string::npos) << info;
  }
  for (const std::string& f : Files(dir.path()))
    EXPECT_TRUE(f.find(".bounce-") == std::string::npos) << f;
  TearDownEcho();
}

TEST_F(BounceEngine, AMonoTargetProjectTakesTheMixAppendedOrFromTheStart) {
  arrangement2();
  arrangement->vip->pi_RangeInfo.ri_Left = 2000;
  arrangement->vip->pi_RangeInfo.ri_Right = 7000;
  std::vector<float> stereo;
  ASSERT_EQ(BouncingIntern(arrangement->vip, 2000, 7000, &Collect, &stereo), 1);
  struct Row {
    unsigned flags;
    int64_t at, length;
  } rows[] = {{0, 1000, 6000}, {kBounceIntoTargetFromStart, 0, 5000}};
  for (const Row& row : rows) {
    ProjektInfo* target = enginetest::RamWaveProject(dir.path().c_str(), "target.wav",
                                                     std::vector<int16_t>(1000, 77), 1);
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(BouncingIntern(arrangement->vip, 0, 0, 1, 0, 0, nullptr, 0, nullptr, 0, target, 0,
                             row.flags, 0, -1, nullptr, nullptr),
              target);
    EXPECT_EQ(target->pi_Length, row.length);
    VPointer* c =
        CreateSamplePointer(enginetest::Channel(target, 0), 0, kVpRead, __FILE__, __LINE__, 0);
    std::vector<double> v;
    for (int64_t i = 0; i < target->pi_Length; ++i) v.push_back(GetNextSample16(c));
    FreeVPointer(c, __FILE__, __LINE__);
    if (row.at > 0) {
      EXPECT_EQ(v[999], 77);  // the old material stays before
    }
    for (int64_t f = 0; f < 5000; f += 37)
      ASSERT_NEAR(v[row.at + f], (stereo[2 * f] + stereo[2 * f + 1]) * 0.5 * 32768.0, 1.0) << f;
    DeleteProjekt(target);
  }
  TearDownEcho();
}

TEST(RiffWaveFile, APassedLimitTurnsTheHeaderIntoRf64) {
  testkit::TempDir dir;
  const fs::path path = dir / "big.wav";
  std::FILE* f = std::fopen(path.c_str(), "w+b");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(BeginRiffWaveFile(f, 2, 48000, 16, false, 0x3), 1);
  std::vector<int16_t> v(2 * 1000);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<int16_t>(i * 7);
  ASSERT_EQ(std::fwrite(v.data(), 2, v.size(), f), v.size());
  // A limit below the file's size stands in for 4 GB.
  ASSERT_EQ(FinishRiffWaveFile(f, 4000, 2, 16, 1000), 1);
  ASSERT_EQ(std::fclose(f), 0);
  const std::string s = ReadAll(path);
  EXPECT_EQ(s.substr(0, 4), "RF64");
  EXPECT_EQ(s.substr(12, 4), "ds64");
  uint64_t data = 0, frames = 0;
  std::memcpy(&data, s.data() + 28, 8);
  std::memcpy(&frames, s.data() + 36, 8);
  EXPECT_EQ(data, 4000u);
  EXPECT_EQ(frames, 1000u);
  const std::string probe =
      testkit::expectTool({"ffprobe", "-v", "error", "-show_entries", "stream=channels,duration_ts",
                           "-of", "default=nw=1", path.string()});
  EXPECT_NE(probe.find("channels=2"), std::string::npos) << probe;
  EXPECT_NE(probe.find("duration_ts=1000"), std::string::npos) << probe;
}

// A render worker that fails a step of kind `which` while the bounce runs
// (the first progress update), as a parallel render counts it.
class WorkerFailsDuringTheRender : public testkit::ScriptedUiHook {
 public:
  explicit WorkerFailsDuringTheRender(int which, bool escape = false)
      : which_(which), escape_(escape) {}
  void updateProgress(double fraction, const std::string& text) override {
    ScriptedUiHook::updateProgress(fraction, text);
    if (which_ >= 0 && !counted) {
      counted = true;
      CountRenderWorkerFailure(which_);
      CountRenderWorkerFailure(which_);
    }
    if (escape_ && fraction >= 0.5 && !pressed) {
      pressed = true;
      KeyStateKeyDown(kVkEscape);
      KeyStateKeyUp(kVkEscape);
    }
  }
  bool counted = false, pressed = false;

 private:
  int which_;
  bool escape_;
};

TEST_F(BounceEngine, RenderWorkerFailuresAreReportedAfterTheRenderBeforeTheLevel) {
  arrangement2();
  arrangement->vip->pi_RangeInfo.ri_Left = 0;
  arrangement->vip->pi_RangeInfo.ri_Right = 160000;
  SetAppForegroundFlag(true);
  // The numeric settings at their defaults, so that the test can set one
  // (the fixture's own settings stay).
  const ProgramSettings fixtureSettings = MainSettings;
  LoadIniSwitches((dir / "none.ini").c_str());
  LoadIniTypedSettings((dir / "none.ini").c_str());
  MainSettings = fixtureSettings;
  const std::string prefix = "Internal Error: Multi CPU Bouncing might have failed Code ";
  struct Row {
    const char* name;
    int failing;    // counter raised during the render, -1 none
    int stale;      // counter raised before the bounce, -1 none
    int multiCpu;   // "EnablePlaybackMultiCPU"
    bool escape;    // the render is aborted half way
    bool reported;  // the log has the line
    bool shown;     // and a message box shows it
  } rows[] = {
      {"a failed step is shown and logged", 2, -1, 0, false, true, true},
      {"with the setting at -2 only logged", 5, -1, -2, false, true, false},
      {"an aborted render still reports", 0, -1, 0, true, true, true},
      {"the eighth counter alone is not reported", 7, -1, 0, false, false, false},
      {"counts of an earlier render are cleared", -1, 3, 0, false, false, false},
      {"no failure, no report", -1, -1, 0, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    SetIniValue(104, r.multiCpu);
    if (r.stale >= 0) CountRenderWorkerFailure(r.stale);
    shell.log.clear();
    MainSettings.Flags |= 0x10;  // the level report too
    WorkerFailsDuringTheRender ui(r.failing, r.escape);
    if (r.escape) ui.queueRequesterAnswer(0);  // "&Abbrechen"
    ProjektInfo* out = bounce(1, std::string("Workers") + std::to_string(&r - rows) + ".wav");
    MainSettings.Flags &= ~0x10;
    EXPECT_EQ(out == nullptr, r.escape);
    const std::array<uint32_t, kRenderWorkerCounters> c = RenderWorkerFailureCounters();
    char expected[160];
    std::snprintf(expected, sizeof expected, "%s%02X %02X %02X %02X   %02X %02X %02X %02X",
                  prefix.c_str(), c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    if (r.failing >= 0 && r.failing < 7) {
      EXPECT_EQ(c[static_cast<size_t>(r.failing)], 2u);
    }
    int logged = 0;
    for (const std::string& line : shell.log) {
      if (line.rfind(prefix, 0) != 0) continue;
      ++logged;
      EXPECT_EQ(line, expected);
    }
    EXPECT_EQ(logged, r.reported ? 1 : 0);
    std::vector<std::string> boxes;
    for (const auto& rec : ui.records())
      if (rec.kind == testkit::ScriptedUiHook::Record::Kind::MessageBox) boxes.push_back(rec.text);
    if (r.shown) {
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes.front(), expected);
    }
    int shownReports = 0;
    for (const std::string& b : boxes) shownReports += b.rfind(prefix, 0) == 0 ? 1 : 0;
    EXPECT_EQ(shownReports, r.shown ? 1 : 0);
    // The level follows the report, for a bounce that ended.
    if (!r.escape) {
      ASSERT_FALSE(boxes.empty());
      EXPECT_NE(boxes.back().find("dB"), std::string::npos) << boxes.back();
    }
    // The next render starts from zero.
    ClearRenderWorkerFailureCounters();
  }
  ResetIniSwitches();
  TearDownEcho();
}

// The one-file writer puts each frame's left value before its right one in
// the file's width, counts each side's peak, and answers 0 for a write that
// failed (the bounce then stops).
TEST(ChannelBlockWriters, AnInterleavedBlockIsLeftThenRightPerFrameInTheFilesWidth) {
  testkit::TempDir dir;
  const float block[6] = {0.5f, -0.25f, 0.125f, 0.0f, -0.5f, 0.25f};
  struct Row {
    int bits;
    bool floatData;
    std::vector<int32_t> values;  // as the file holds them
  } rows[] = {
      {24, false, {0x400000, -0x200000, 0x100000, 0, -0x400000, 0x200000}},
      {32, true, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.bits);
    const fs::path path = dir / ("block" + std::to_string(r.bits) + ".raw");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::vector<uint8_t> buffer;
    int left = 0, right = 0;
    int64_t bytes = 0;
    EXPECT_EQ(WriteInterleavedChannelBlock(f, block, 3, r.bits, r.floatData, buffer, &left, &right,
                                           nullptr, &bytes),
              3);
    ASSERT_EQ(std::fclose(f), 0);
    const std::string s = ReadAll(path);
    const int per = r.floatData ? 4 : r.bits / 8;
    EXPECT_EQ(bytes, 6 * per);
    ASSERT_EQ(s.size(), static_cast<size_t>(6 * per));
    for (int i = 0; i < 6; ++i) {
      if (r.floatData) {
        float v;
        std::memcpy(&v, s.data() + 4 * i, 4);
        EXPECT_EQ(v, block[i]) << i;
      } else {
        const auto* b = reinterpret_cast<const uint8_t*>(s.data() + 3 * i);
        const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) << 8 |
                                               static_cast<uint32_t>(b[1]) << 16 |
                                               static_cast<uint32_t>(b[2]) << 24) >>
                          8;
        EXPECT_EQ(v, r.values[static_cast<size_t>(i)]) << i;
      }
    }
    EXPECT_EQ(left, 16384);  // 0.5 and -0.5 on the left
    EXPECT_EQ(right, 8192);  // -0.25 and 0.25 on the right
  }
  // A file that takes no writes.
  std::FILE* f = std::fopen((dir / "block24.raw").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> buffer;
  int left = 0, right = 0;
  int64_t bytes = 0;
  EXPECT_EQ(
      WriteInterleavedChannelBlock(f, block, 3, 24, false, buffer, &left, &right, nullptr, &bytes),
      0);
  EXPECT_EQ(bytes, 0);
  std::fclose(f);
  // The pair writer without destinations writes nothing.
  std::vector<float> l, r;
  EXPECT_EQ(WriteChannelPairFloat({}, {}, block, 3, l, r, &left, &right), 0);
}

}  // namespace
