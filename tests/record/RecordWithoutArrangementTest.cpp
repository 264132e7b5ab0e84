// Recording without an arrangement, the way the record dialog records a
// wave project on one input unit: the unit's targets get the take file name
// in the record folder (or a RAM take), the update after recording keeps
// the take as a wave project of its own with a numbered "Take" range, its
// project file and a place in the recent-file list, and the unit's next
// take continues it; a discarded take leaves the files as they were. Driven
// by the null device's manual clock, checked with sox.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "arranger/model/ObjectSplit.h"
#include "core/PathTable.h"
#include "core/ProjectLifecycle.h"
#include "core/Settings.h"
#include "core/SettingsFiles.h"
#include "core/StartupDefaults.h"
#include "core/SystemBase.h"
#include "core/WaveMode.h"
#include "core/WaveProjectServices.h"
#include "platform/audio/AudioDeviceList.h"
#include "platform/base/Thread.h"
#include "record/InputUnits.h"
#include "record/RecordStart.h"
#include "record/RecordState.h"
#include "record/TakeNames.h"
#include "tests/record/TakeRecordingSupport.h"

namespace {

using namespace takes;

constexpr int kRate = 44100;
constexpr int kFeedFrames = 4 * 16384;  // ends on a unit buffer end

ProjektInfo* g_shown = nullptr;

class RecordWithoutArrangement : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    InstallWaveProjectServices();
    char tmpl[] = "/tmp/corva_recwave_XXXXXX";
    dir = ::mkdtemp(tmpl);
    window.mainThread = plat::currentThreadId();
    setShellHook(&window);
    plat::AudioDeviceList::setBackends(plat::AudioBackends::NullOnly);
    plat::NullDeviceClock::setManual(true);
    InitRecordCacheLists();
    ClearRecordAbortFlags();
    RecordSampleFormat = 0;
    flags = MainSettings.Flags;
    // No VIP record mode, live input or play while recording; takes are not
    // made arrangement objects (0x400).
    MainSettings.Flags &= ~0x60Cu;
    SetPathById(43, nullptr, (dir.string() + "/takes/").c_str());
    std::snprintf(TakeFileName, sizeof TakeFileName, "%s", "Vocal.HDP");
    RecentFileList.assign(kRecentFileCount, std::string());
    g_shown = nullptr;
    recordStartHooks().showProjectWindow = [](ProjektInfo* p) { g_shown = p; };
  }
  void TearDown() override {
    recordStartHooks() = RecordStartHooks{};
    MainSettings.Flags = flags;
    plat::NullDeviceClock::setInputFrames({}, 0, plat::SampleEncoding::Int16);
    plat::NullDeviceClock::setManual(false);
    RecordRunning.store(0);
    StopRecordThread();
    FlushRecordCache();
    TakeFileName[0] = 0;
    SetWaveEditOverride(0);
    waveProjectServices() = WaveProjectServices{};
    FreeSystemBase();
    setShellHook(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  // Left: a 1 kHz sine, right: 300 Hz (`gain` apart from take to take).
  std::vector<uint8_t> feed(double gain = 0.7) {
    const fs::path raw = dir / "feed.raw";
    run("sox -r 44100 -n -r 44100 -c 2 -b 16 -e signed-integer -t raw '" + raw.string() +
        "' synth " + std::to_string(kFeedFrames) + "s sine 1000 sine 300 vol " +
        std::to_string(gain));
    return readAll(raw);
  }
  std::vector<uint8_t> channelOf(int channel) {
    const fs::path raw = dir / ("ch" + std::to_string(channel) + ".raw");
    run("sox -r 44100 -c 2 -b 16 -e signed-integer -t raw '" + (dir / "feed.raw").string() +
        "' -t raw '" + raw.string() + "' remix " + std::to_string(channel));
    return readAll(raw);
  }
  // The record dialog's start of a unit: mono on the left channel (two
  // targets, target 0 in use) or stereo (one target), on disk or in RAM.
  InputDeviceEntry* start(bool stereo, bool disk) {
    InputDeviceEntry* unit = GetRecordUnit(0);
    unit->project = nullptr;
    unit->clockMaster = 1;
    const uint32_t storage = disk ? kRuRecordToDisk : kRuRecordToMemory;
    if (!OpenAIU(unit, kRate, 16, (stereo ? kRuStereo : 0x240u) | storage, stereo ? 1 : 2, 0,
                 &window, 16384, 8, 1, 0))
      return nullptr;
    unit->ru_TargetOn[0] = 1;
    unit->ru_TargetOn[1] = 0;
    if (!PrepareRecordTargets(unit, 0, nullptr, -1)) {
      CloseAIU(unit);
      return nullptr;
    }
    RecordRunning.store(1);
    if (!PreloadAIU(unit, 2) || !StartAIU(unit, 0)) return nullptr;
    givenBack = recordThreadStats().headersGivenBack.load();
    return unit;
  }
  void record(InputDeviceEntry* unit, int frameBytes) {
    runFeed(window, unit, givenBack, kFeedFrames,
            unit->ru_StartLen[0] * frameBytes + static_cast<int64_t>(kFeedFrames) * frameBytes);
  }
  // The dialog's stop: the unit stops, the takes are kept or discarded.
  void stop(InputDeviceEntry* unit, int keep) {
    StopAIU(unit);
    window.deliver();
    FlushRecordCache();
    RecordRunning.store(0);
    EXPECT_EQ(UpdateAfterRecording(unit, keep, 1, 1, nullptr, nullptr, -1, 0), nullptr)
        << "no arrangement, no object";
    CloseAIU(unit);
  }
  ProjektInfo* openProject(const char* name) {
    for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
      auto* p = reinterpret_cast<ProjektInfo*>(n);
      if (p->pi_Kind == kProjektKindWave && strcasecmp(p->pi_Name, name) == 0) return p;
    }
    return nullptr;
  }
  std::vector<std::pair<std::string, std::pair<int64_t, int64_t>>> ranges(ProjektInfo* p) {
    std::vector<std::pair<std::string, std::pair<int64_t, int64_t>>> out;
    for (ListNode* n = ListFirst(&p->pi_Ranges); n; n = ListNext(n)) {
      auto* r = reinterpret_cast<MarkerListEntry*>(n);
      out.push_back({r->mle_Name ? r->mle_Name : "", {r->mle_Start, r->mle_End}});
    }
    return out;
  }
  fs::path takes() { return dir / "takes"; }
  fs::path dir;
  FrameWindow window;
  int64_t givenBack = 0;
  int32_t flags = 0;
};

// Three takes of one unit: the first makes Vocal00 (the take file name made
// unique), the second continues it and gets "Take2" over its frames, the
// third is discarded and the files are as they were after the second.
TEST_F(RecordWithoutArrangement, TakesGoIntoAWaveProjectThatTheNextTakeContinues) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  std::vector<uint8_t> left[2];
  for (int take = 0; take < 2; ++take) {
    SCOPED_TRACE(take + 1);
    plat::NullDeviceClock::setInputFrames(feed(take ? 0.4 : 0.7), 2,
                                          plat::SampleEncoding::Int16);
    left[take] = channelOf(1);
    InputDeviceEntry* unit = start(false, true);
    ASSERT_NE(unit, nullptr);
    EXPECT_STREQ(unit->ru_TakePath[0], (takes() / "Vocal00.wav").c_str());
    record(unit, 2);
    stop(unit, 1);
  }
  const fs::path wav = takes() / "Vocal00.wav";
  const std::string q = "'" + wav.string() + "'";
  EXPECT_EQ(run("soxi -c " + q), "1");
  EXPECT_EQ(run("soxi -s " + q), std::to_string(2 * kFeedFrames));
  const fs::path back = dir / "back.raw";
  run("sox " + q + " -t raw '" + back.string() + "'");
  std::vector<uint8_t> both = left[0];
  both.insert(both.end(), left[1].begin(), left[1].end());
  EXPECT_TRUE(readAll(back) == both) << "the takes are not the two feeds' left channels";
  ASSERT_TRUE(fs::exists(takes() / "Vocal00.HDP")) << "the take's project file";
  ProjektInfo* wave = openProject("Vocal00.HDP");
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->pi_Length, 2 * kFeedFrames);
  const auto r = ranges(wave);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].first, "Take1");
  EXPECT_EQ(r[0].second, std::make_pair(int64_t{0}, int64_t{kFeedFrames}));
  EXPECT_EQ(r[1].first, "Take2");
  EXPECT_EQ(r[1].second, std::make_pair(int64_t{kFeedFrames}, int64_t{2 * kFeedFrames}));
  // A marker at each take's start.
  std::vector<std::pair<std::string, int64_t>> marks;
  for (ListNode* n = ListFirst(&wave->pi_Markers[0]); n; n = ListNext(n)) {
    auto* m = reinterpret_cast<MarkerListEntry*>(n);
    marks.push_back({m->mle_Name ? m->mle_Name : "", m->mle_Start});
  }
  EXPECT_EQ(marks, (std::vector<std::pair<std::string, int64_t>>{{"Take1", 0},
                                                                 {"Take2", kFeedFrames}}));
  EXPECT_EQ(RecentFileList[0], (takes() / "Vocal00.HDP").string());
  EXPECT_EQ(RecentFileList[1], "") << "one entry for the one project";
  // Wave projects open in wave mode: an arrangement holding the take is
  // shown.
  ASSERT_NE(g_shown, nullptr);
  EXPECT_EQ(g_shown->pi_Kind, kProjektKindVip);
  EXPECT_EQ(GetLinkedWaveProject(g_shown), wave);

  // The third take is discarded: nothing of it stays.
  const std::vector<uint8_t> before = readAll(wav);
  plat::NullDeviceClock::setInputFrames(feed(0.2), 2, plat::SampleEncoding::Int16);
  InputDeviceEntry* unit = start(false, true);
  ASSERT_NE(unit, nullptr);
  EXPECT_STREQ(unit->ru_TakePath[0], wav.c_str()) << "the take continues the project";
  record(unit, 2);
  stop(unit, 0);
  EXPECT_TRUE(readAll(wav) == before) << "the discarded take left data behind";
  EXPECT_EQ(wave->pi_Length, 2 * kFeedFrames);
  EXPECT_EQ(ranges(wave).size(), 2u);
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(takes())) files.push_back(e.path().filename());
  std::sort(files.begin(), files.end());
  // The take, its project file and its overview.
  EXPECT_EQ(files, (std::vector<std::string>{"Vocal00.H2", "Vocal00.HDP", "Vocal00.wav"}));
}

// A stereo RAM take: a RAM wave project holding the feed, with its take
// range, and no file; in a wave-edit workspace the project itself is
// shown. Discarded, the project goes.
TEST_F(RecordWithoutArrangement, ARamTakeIsARamWaveProjectWithoutAFile) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  SetWaveEditOverride(1);
  for (const int keep : {1, 0}) {
    SCOPED_TRACE(keep ? "kept" : "discarded");
    const std::vector<uint8_t> input = feed();
    plat::NullDeviceClock::setInputFrames(input, 2, plat::SampleEncoding::Int16);
    InputDeviceEntry* unit = start(true, false);
    ASSERT_NE(unit, nullptr);
    SampleInfo* sample = unit->ru_SI[0];
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->si_Flags & kSiDisk, 0u) << "a RAM sample";
    record(unit, 4);
    std::vector<uint8_t> held;
    for (ListNode* n = ListFirst(&sample->si_BlockList); n; n = ListNext(n)) {
      const auto* b = reinterpret_cast<const BlockEntry*>(n);
      held.insert(held.end(), b->be_Memory, b->be_Memory + (b->be_ByteEnd - b->be_ByteStart));
    }
    EXPECT_TRUE(held == input) << "the RAM take is not the feed";
    const std::string name = fs::path(unit->ru_TakePath[0]).filename().string();
    EXPECT_EQ(name, keep ? "Vocal00.rap" : "Vocal01.rap");
    stop(unit, keep);
    ProjektInfo* ram = openProject(name.c_str());
    if (keep) {
      ASSERT_NE(ram, nullptr);
      EXPECT_EQ(ram->pi_Length, kFeedFrames);
      const auto r = ranges(ram);
      ASSERT_EQ(r.size(), 1u);
      EXPECT_EQ(r[0].first, "Take1");
      EXPECT_EQ(g_shown, ram) << "a wave-edit workspace shows the project itself";
    } else {
      EXPECT_EQ(ram, nullptr) << "the discarded RAM take's project is gone";
    }
  }
  EXPECT_FALSE(fs::exists(takes() / "Vocal00.wav"));
  EXPECT_FALSE(fs::exists(takes() / "Vocal00.HDP"));
}

// Record files that lie in the folder and cannot be continued are never
// written over: a damaged 1500-byte project file and a wave file of another
// rate keep their bytes, and the take goes under the next free name. The
// take file name is user text: "a/../b" records as b00 in the record folder.
TEST_F(RecordWithoutArrangement, FilesInTheFolderAreNeverWrittenOver) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  fs::create_directories(takes());
  const fs::path damaged = takes() / "Vocal00.HDP";
  {
    std::FILE* f = std::fopen(damaged.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string junk(1500, 'x');
    std::fwrite(junk.data(), 1, junk.size(), f);
    std::fclose(f);
  }
  const fs::path other = takes() / "Vocal01.wav";
  run("sox -n -r 48000 -c 1 -b 16 '" + other.string() + "' synth 0.1 sine 440");
  const std::vector<uint8_t> damagedBytes = readAll(damaged), otherBytes = readAll(other);
  ASSERT_EQ(damagedBytes.size(), 1500u);
  plat::NullDeviceClock::setInputFrames(feed(), 2, plat::SampleEncoding::Int16);
  InputDeviceEntry* unit = start(false, true);
  ASSERT_NE(unit, nullptr);
  EXPECT_STREQ(unit->ru_TakePath[0], (takes() / "Vocal02.wav").c_str());
  EXPECT_TRUE(window.logged(damaged.string())) << "the damaged file's path is logged";
  record(unit, 2);
  stop(unit, 1);
  EXPECT_TRUE(readAll(damaged) == damagedBytes);
  EXPECT_TRUE(readAll(other) == otherBytes);
  EXPECT_EQ(run("soxi -s '" + (takes() / "Vocal02.wav").string() + "'"),
            std::to_string(kFeedFrames));

  std::snprintf(TakeFileName, sizeof TakeFileName, "%s", "a/../b.HDP");
  plat::NullDeviceClock::setInputFrames(feed(), 2, plat::SampleEncoding::Int16);
  GetRecordUnit(0)->ru_TargetProject[0] = nullptr;  // not continuing Vocal02
  unit = start(false, true);
  ASSERT_NE(unit, nullptr);
  EXPECT_STREQ(unit->ru_TakePath[0], (takes() / "b00.wav").c_str());
  record(unit, 2);
  stop(unit, 0);
  EXPECT_FALSE(fs::exists(dir / "b00.wav"));
  EXPECT_FALSE(fs::exists(takes() / "b00.wav")) << "discarded";
}

// A record folder that cannot be made (a file stands where its parent
// folder should be): the targets are not prepared and nothing is left open
// or written.
TEST_F(RecordWithoutArrangement, AnUnwritableRecordFolderPreparesNothing) {
  {
    std::FILE* f = std::fopen((dir / "file").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  SetPathById(43, nullptr, (dir / "file" / "takes").string().append("/").c_str());
  InputDeviceEntry* unit = GetRecordUnit(0);
  unit->project = nullptr;
  ASSERT_EQ(OpenAIU(unit, kRate, 16, 0x240u | kRuRecordToDisk, 2, 0, &window, 16384, 8, 1, 0), 1);
  unit->ru_TargetOn[0] = 1;
  EXPECT_EQ(PrepareRecordTargets(unit, 0, nullptr, -1), 0);
  EXPECT_TRUE(window.logged("cannot create"));
  EXPECT_EQ(unit->ru_SI[0], nullptr);
  DropPreparedTakes();
  CloseAIU(unit);
  EXPECT_EQ(IsAnyInputUnitOpen(), 0);
  EXPECT_EQ(fs::file_size(dir / "file"), 0u);
}

// With takes made arrangement objects (Flags 0x400) a recording without an
// arrangement gets a new one, "NEW.VIP" at the unit's rate, whose first
// track holds the take as an object over the whole take.
TEST_F(RecordWithoutArrangement, WithObjectsOnANewArrangementHoldsTheTake) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  MainSettings.Flags |= 0x400;
  plat::NullDeviceClock::setInputFrames(feed(), 2, plat::SampleEncoding::Int16);
  InputDeviceEntry* unit = start(false, true);
  ASSERT_NE(unit, nullptr);
  ProjektInfo* vip = unit->project;
  ASSERT_NE(vip, nullptr);
  EXPECT_EQ(vip->pi_Kind, kProjektKindVip);
  EXPECT_STRCASEEQ(vip->pi_Name, "NEW.VIP");
  EXPECT_EQ(vip->pi_SampleRate, kRate);
  record(unit, 2);
  StopAIU(unit);
  window.deliver();
  FlushRecordCache();
  RecordRunning.store(0);
  PlayListEntry* left = nullptr;
  PlayListEntry* right = nullptr;
  PlayListEntry* last = UpdateAfterRecording(unit, 1, 1, 1, &left, &right, -1, 0);
  CloseAIU(unit);
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(right, nullptr) << "the right channel was not in use";
  EXPECT_EQ(last, left);
  auto* first = reinterpret_cast<PlayListEntry*>(ListFirst(&GetVipTrack(vip, 0)->si_Objects));
  EXPECT_EQ(first, left) << "on the first track";
  EXPECT_EQ(left->ple_StartZeit, 0);
  EXPECT_EQ(left->ple_EndZeit - left->ple_StartZeit, kFeedFrames);
  ASSERT_NE(left->ple_Project, nullptr);
  EXPECT_STRCASEEQ(left->ple_Project->pi_Name, "Vocal00.HDP");
  EXPECT_EQ(run("soxi -s '" + (takes() / "Vocal00.wav").string() + "'"),
            std::to_string(kFeedFrames));
  unit->project = nullptr;
}

}  // namespace
