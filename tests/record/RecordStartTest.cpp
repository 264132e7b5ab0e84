// Recording into an arrangement: the record start opens one unit per used
// input and a take file per armed track, named after the track in the
// record folder; the stop keeps the takes as objects at the common start or
// discards them. Driven by the null device's manual clock, checked with sox.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MIDI/Metronome.h"
#include "MIDI/MidiPlayback.h"
#include "engine/OutputUnits.h"
#include "record/PunchMarkers.h"
#include "arranger/model/ObjectSplit.h"
#include "arranger/model/TrackObjectCopy.h"
#include "core/Memory.h"
#include "core/WaveProjectInsert.h"
#include "engine/PlayPosition.h"
#include "core/UsageStatistics.h"
#include "arranger/model/MarkerEntries.h"
#include "arranger/model/VipTracks.h"
#include "core/SampleFileIO.h"
#include "core/PathTable.h"
#include "core/ProjectLifecycle.h"
#include "core/Settings.h"
#include "core/SettingsIni.h"
#include "core/StartupDefaults.h"
#include "core/SystemBase.h"
#include "core/UndoServices.h"
#include "core/WaveProjectServices.h"
#include "engine/ASIO/AsioMonitoring.h"
#include "engine/MtcSync.h"
#include "engine/ObjectRender.h"
#include "platform/audio/AudioDeviceList.h"
#include "platform/base/Thread.h"
#include "formats/AudioInterfaces.h"
#include "formats/FormatsHooks.h"
#include "formats/WaveExporter.h"
#include "record/InputMonitoring.h"
#include "record/RecordFormat.h"
#include "record/LiveInputFeed.h"
#include "record/LiveTakeObjects.h"
#include "record/PunchRecording.h"
#include "record/RecordModes.h"
#include "record/RecordProjects.h"
#include "record/RecordStart.h"
#include "record/TakeNames.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/record/TakeRecordingSupport.h"

namespace {

using namespace takes;

constexpr int kRate = 44100;
constexpr int kFeedFrames = 6 * 16384;  // ends on a unit buffer end

// The overview entries of a sample as magnitudes of full scale (its
// storage: RAM blocks or the file's pages).
std::vector<double> overviewPeaks(SampleInfo* s) {
  std::string bytes;
  int64_t pos = 0;
  for (ListNode* n = ListFirst(&s->si_BlockList); n; n = ListNext(n)) {
    auto* b = reinterpret_cast<BlockEntry*>(n);
    const int count = static_cast<int>(b->be_ByteEnd - b->be_ByteStart);
    std::string chunk(static_cast<size_t>(count), '\0');
    if (s->si_Flags & kSiDisk)
      ReadPosition(s, chunk.data(), count, pos);
    else
      std::memcpy(chunk.data(), b->be_Memory, static_cast<size_t>(count));
    bytes += chunk;
    pos += count;
  }
  std::vector<double> out;
  if (s->si_SampleBytes == 4) {
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
      float v;
      std::memcpy(&v, bytes.data() + i, 4);
      out.push_back(std::fabs(v));
    }
  } else {
    for (size_t i = 0; i + 2 <= bytes.size(); i += 2) {
      int16_t v;
      std::memcpy(&v, bytes.data() + i, 2);
      out.push_back(std::abs(int(v)) / 32768.0);
    }
  }
  return out;
}

class RecordStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    InstallWaveProjectServices();
    char tmpl[] = "/tmp/corva_recstart_XXXXXX";
    dir = ::mkdtemp(tmpl);
    window.mainThread = plat::currentThreadId();
    setShellHook(&window);
    plat::AudioDeviceList::setBackends(plat::AudioBackends::NullOnly);
    plat::NullDeviceClock::setManual(true);
    InitRecordCacheLists();
    ClearRecordAbortFlags();
    RecordSampleFormat = 0;
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 3;
    r.np_Name = "Song.VIP";
    vip = GlobalNewProjekt(&r);
    ASSERT_NE(vip, nullptr);
    vip->pi_SampleRate = kRate;
    SetPathById(43, vip, (dir.string() + "/takes/").c_str());
    flags = MainSettings.Flags;
    flags4 = MainSettings.Flags4;
    MainSettings.Flags &= ~0x20Cu;  // no VIP record mode, live input or play while recording
  }
  void TearDown() override {
    if (RecordRunning.load()) StopRecording(vip, 0);
    recordStartHooks() = RecordStartHooks{};
    recordEngineHooks().updatePunchState = nullptr;
    MainSettings.Flags = flags;
    MainSettings.Flags4 = flags4;
    plat::NullDeviceClock::setInputFrames({}, 0, plat::SampleEncoding::Int16);
    plat::NullDeviceClock::setManual(false);
    RecordRunning.store(0);
    StopRecordThread();
    FlushRecordCache();
    if (vip) DeleteProjekt(vip);
    waveProjectServices() = WaveProjectServices{};
    FreeSystemBase();
    setShellHook(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void arm(int track, const char* name, int input, int mode) {
    SampleInfo* t = GetVipTrack(vip, track);
    std::snprintf(t->si_Name, kPathBytes, "%s", name);
    t->si_RecordInput = input;
    t->si_RecordChannelMode = mode;
    t->si_TrackFlags |= kTrackRecordArmed;
  }
  // Left: a 1 kHz sine, right: 300 Hz, 16-bit stereo from sox.
  std::vector<uint8_t> feed() {
    const fs::path raw = dir / "feed.raw";
    run("sox -r 44100 -n -r 44100 -c 2 -b 16 -e signed-integer -t raw '" + raw.string() +
        "' synth " + std::to_string(kFeedFrames) + "s sine 1000 sine 300 vol 0.7");
    return readAll(raw);
  }
  std::vector<uint8_t> channelOf(int channel) {
    const fs::path raw = dir / ("ch" + std::to_string(channel) + ".raw");
    run("sox -r 44100 -c 2 -b 16 -e signed-integer -t raw '" + (dir / "feed.raw").string() +
        "' -t raw '" + raw.string() + "' remix " + std::to_string(channel));
    return readAll(raw);
  }
  void record() {
    const int64_t givenBack = recordThreadStats().headersGivenBack.load();
    runFeed(window, GetRecordUnit(0), givenBack, kFeedFrames,
            static_cast<int64_t>(kFeedFrames) * 2);
  }
  std::vector<PlayListEntry*> objects(int track) {
    std::vector<PlayListEntry*> out;
    for (ListNode* n = ListFirst(&GetVipTrack(vip, track)->si_Objects); n; n = ListNext(n))
      out.push_back(reinterpret_cast<PlayListEntry*>(n));
    return out;
  }
  fs::path takes() { return dir / "takes"; }
  // A 24-bit start on the null device, whose feed is 16-bit: query 2135 is
  // answered "Keine \xC3\x84nderung" (the device stays limited to 16 bits,
  // the takes are 24-bit).
  void keep16BitDevice() { ui.queueRequesterAnswer(1); }
  fs::path dir;
  FrameWindow window;
  testkit::ScriptedUiHook ui;
  ProjektInfo* vip = nullptr;
  int32_t flags = 0, flags4 = 0;
};

TEST_F(RecordStartTest, TwoMonoTracksOnOneInputRecordTheirChannelsIntoNamedTakes) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  const std::vector<uint8_t> input = feed();
  ASSERT_EQ(input.size(), static_cast<size_t>(kFeedFrames) * 4);
  plat::NullDeviceClock::setInputFrames(input, 2, plat::SampleEncoding::Int16);
  arm(0, "Guitar", 0, 1);
  arm(2, "Bass.2", 0, 2);
  vip->pi_RangeInfo.ri_Left = 22050;
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  EXPECT_EQ(RecordingProject, vip);
  EXPECT_EQ(RecordTrackCount, 2);
  EXPECT_EQ(GetRecordUnit(0)->ru_Targets, 2) << "the two tracks share the input's unit";
  record();
  ASSERT_EQ(StopRecording(vip, 0), 1);
  EXPECT_EQ(RecordRunning.load(), 0);
  EXPECT_EQ(IsAnyInputUnitOpen(), 0);
  EXPECT_EQ(StopRecording(vip, 0), 0) << "nothing runs any more";

  const struct {
    int track;
    const char* file;
    int channel;
  } rows[] = {{0, "GuitarM.wav", 1}, {2, "Bass2M.wav", 2}};
  for (const auto& row : rows) {
    const fs::path take = takes() / row.file;
    ASSERT_TRUE(fs::exists(take)) << row.file;
    const std::string q = "'" + take.string() + "'";
    EXPECT_EQ(run("soxi -c " + q), "1") << row.file;
    EXPECT_EQ(run("soxi -r " + q), "44100") << row.file;
    EXPECT_EQ(run("soxi -s " + q), std::to_string(kFeedFrames)) << row.file;
    const fs::path back = dir / "back.raw";
    run("sox " + q + " -t raw '" + back.string() + "'");
    EXPECT_TRUE(readAll(back) == channelOf(row.channel)) << row.file << " is not its channel";
    const std::vector<PlayListEntry*> placed = objects(row.track);
    ASSERT_EQ(placed.size(), 1u) << row.file;
    EXPECT_EQ(placed[0]->ple_StartZeit, 22050) << "at the record start";
    EXPECT_EQ(placed[0]->ple_EndZeit - placed[0]->ple_StartZeit, kFeedFrames);
    ASSERT_NE(placed[0]->ple_Project, nullptr);
    EXPECT_EQ(placed[0]->ple_Project->pi_Length, kFeedFrames);
  }
  EXPECT_TRUE(objects(1).empty());
  EXPECT_NE(objects(0)[0]->ple_Group, 0) << "the takes of one recording are grouped";
  EXPECT_EQ(objects(0)[0]->ple_Group, objects(2)[0]->ple_Group);
  // Object flag 0x20 goes from every object, the other flags stay.
  objects(0)[0]->ple_Flags |= 0x21;
  objects(2)[0]->ple_Flags |= 0x20;
  ClearObjectFlag20(vip);
  EXPECT_EQ(objects(0)[0]->ple_Flags & 0x21, 0x1u);
  EXPECT_EQ(objects(2)[0]->ple_Flags & 0x20, 0u);
}

// The record dialog's stop updates one unit by itself: the unit's start
// places the objects, the end limit cuts the takes, undo makes the step
// "Aufnahme"; the unit is done once, so the record stop after it finds
// nothing more to place.
TEST_F(RecordStartTest, UpdatingAUnitByItselfPlacesItsTakesUpToTheEndLimit) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  InstallArrangerModelServices();
  const auto undoFlags = MainSettings.UndoFlags;
  MainSettings.UndoFlags |= 1;
  plat::NullDeviceClock::setInputFrames(feed(), 2, plat::SampleEncoding::Int16);
  arm(0, "Guitar", 0, 1);
  arm(2, "Bass", 0, 2);
  vip->pi_RangeInfo.ri_Left = 1000;
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  record();
  InputDeviceEntry* unit = GetRecordUnit(0);
  StopInputUnits(vip);
  window.deliver();
  FlushRecordCache();
  const int undoBefore = vip->pi_UndoCount;
  PlayListEntry* left = nullptr;
  PlayListEntry* right = nullptr;
  constexpr int64_t kLimit = 30000;
  PlayListEntry* last = UpdateAfterRecording(unit, 1, 1, 0, &left, &right, kLimit, 0);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(last, right);
  EXPECT_EQ(vip->pi_UndoCount - undoBefore, 1) << "the step Aufnahme";
  const struct {
    int track;
    PlayListEntry* object;
  } rows[] = {{0, left}, {2, right}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.track);
    const std::vector<PlayListEntry*> placed = objects(row.track);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0], row.object);
    EXPECT_EQ(row.object->ple_StartZeit, 1000) << "the unit's start";
    EXPECT_EQ(row.object->ple_EndZeit - row.object->ple_StartZeit, kLimit);
  }
  EXPECT_EQ(UpdateAfterRecording(unit, 1, 1, 0, &left, &right, -1, 0), nullptr) << "done once";
  EXPECT_EQ(left, nullptr);
  ASSERT_EQ(StopRecording(vip, 0), 1);
  EXPECT_EQ(objects(0).size(), 1u);
  EXPECT_EQ(objects(2).size(), 1u);
  EXPECT_TRUE(fs::exists(takes() / "GuitarM.wav"));
  EXPECT_TRUE(fs::exists(takes() / "BassM.wav"));
  MainSettings.UndoFlags = undoFlags;
  undoServices() = UndoServices{};
}

// Every input stream of the null device gets the same 16-bit stereo frames
// from its own first period on (the streams are told apart by their
// buffers).
struct StreamFeed {
  static inline std::vector<int16_t> frames;
  static inline const void* inputs[4] = {};
  static inline uint64_t positions[4] = {};
  static void fill(void*, void* input, uint32_t count, unsigned channels,
                   plat::SampleEncoding encoding) {
    if (channels != 2 || encoding != plat::SampleEncoding::Int16) return;
    int slot = 0;
    while (slot < 4 && inputs[slot] && inputs[slot] != input) ++slot;
    if (slot == 4) return;
    inputs[slot] = input;
    uint64_t& at = positions[slot];
    const uint64_t total = frames.size() / 2;
    const uint64_t n = at < total ? std::min<uint64_t>(count, total - at) : 0;
    std::memcpy(input, frames.data() + 2 * at, n * 4);
    std::memset(static_cast<int16_t*>(input) + 2 * n, 0, (count - n) * 4);
    at += count;
  }
  static uint64_t fed() {
    uint64_t least = positions[0];
    for (int i = 1; i < 4 && inputs[i]; ++i) least = std::min(least, positions[i]);
    return inputs[0] ? least : 0;
  }
};

// Two inputs, 24 bits: a mono track on the first input's left channel and
// a stereo track on the second input record into Guitar_M24 and Bass_24,
// each a wave file with its record project file; the takes hold the
// feed's channels sample for sample and start together at the record
// start. The project's highest take number is 4: recorded again at 48 kHz
// (the takes cannot go on in the 44.1 kHz files), the mono take goes into
// Guitar_M24_T005.
TEST_F(RecordStartTest, AMonoAndAStereoTrackOnTwoInputsRecord24BitTakes) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  const std::vector<uint8_t> input = feed();
  StreamFeed::frames.assign(input.size() / 2, 0);
  std::memcpy(StreamFeed::frames.data(), input.data(), input.size());
  RecordSampleFormat = 0x2;  // 24 bit
  arm(0, "Guitar", 0, 1);
  arm(2, "Bass", 1, 4);
  vip->pi_RangeInfo.ri_Left = 2205;
  MarkerListEntry* four = CreateMarkerListEntry(__FILE__, __LINE__);
  ASSERT_NE(four, nullptr);
  SetMarkerName(four, "Take4");
  ListAddTail(&vip->pi_Markers[0], &four->mle_Node, &vip->pi_MarkerCount[0], -2);
  const auto recordOnce = [&](int rate) {
    for (auto& p : StreamFeed::inputs) p = nullptr;
    for (auto& p : StreamFeed::positions) p = 0;
    plat::NullDeviceClock::setInputFeed(&StreamFeed::fill, nullptr);
    keep16BitDevice();
    ASSERT_NE(StartRecording(vip, rate, kStartNoRecordDisplay), 0);
    InputDeviceEntry* units[2] = {GetTrackInputEntry(GetVipTrack(vip, 0)),
                                  GetTrackInputEntry(GetVipTrack(vip, 2))};
    ASSERT_NE(units[0], units[1]) << "one unit per input";
    const int64_t givenBack = recordThreadStats().headersGivenBack.load();
    uint64_t stepped = 0;
    while (StreamFeed::fed() < kFeedFrames && stepped < 4 * kFeedFrames) {
      plat::NullDeviceClock::step(1);
      stepped += 512;
      const int64_t headers = 2 * static_cast<int64_t>(stepped / 4096);
      waitFor([&] { return recordThreadStats().headersGivenBack.load() - givenBack >= headers; },
              2000);
      if (window.deliver() > 0) WriteFullestRecordCache(0);
    }
    WaitRecordThreadIdle(2000);
    waitFor(
        [&] {
          window.deliver();
          WriteFullestRecordCache(0);
          return units[0]->ru_Total[0] >= kFeedFrames && units[1]->ru_Total[0] >= kFeedFrames;
        },
        5000);
    ASSERT_EQ(StopRecording(vip, 0), 1);
    plat::NullDeviceClock::setInputFeed(nullptr, nullptr);
  };
  recordOnce(kRate);
  if (HasFatalFailure()) return;
  const struct {
    int track;
    const char* file;
    const char* project;
    const char* channels;
    const char* remix;
  } rows[] = {{0, "Guitar_M24.wav", "Guitar_M24.HDP", "1", "remix 1"},
              {2, "Bass_24.wav", "Bass_24.HDP", "2", ""}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const fs::path take = takes() / row.file;
    ASSERT_TRUE(fs::exists(take));
    EXPECT_TRUE(fs::exists(takes() / row.project));
    const std::string q = "'" + take.string() + "'";
    EXPECT_EQ(run("soxi -b " + q), "24");
    EXPECT_EQ(run("soxi -c " + q), row.channels);
    // The take, cut to the feed's length, is the feed's channels.
    const fs::path back = dir / "back.raw", want = dir / "want.raw";
    run("sox -D " + q + " -b 16 -e signed-integer -t raw '" + back.string() + "' trim 0 " +
        std::to_string(kFeedFrames) + "s");
    run("sox -r 44100 -c 2 -b 16 -e signed-integer -t raw '" + (dir / "feed.raw").string() +
        "' -t raw '" + want.string() + "' " + row.remix);
    EXPECT_TRUE(readAll(back) == readAll(want)) << "the take is not its feed";
    const std::vector<PlayListEntry*> placed = objects(row.track);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0]->ple_StartZeit, 2205) << "the common start";
  }
  // The take counter came from the highest take number, 4: the name in use
  // gets the next.
  recordOnce(48000);
  if (HasFatalFailure()) return;
  const fs::path next = takes() / "Guitar_M24_T005.wav";
  ASSERT_TRUE(fs::exists(next));
  EXPECT_EQ(run("soxi -r '" + next.string() + "'"), "48000");
  EXPECT_EQ(run("soxi -r '" + (takes() / "Guitar_M24.wav").string() + "'"), "44100");
  RecordSampleFormat = 0;
}

// Live input mode outside record state 32: the recording passes the input
// through and writes no take; the armed track plays the unit's copies of
// the input, and the stop gives the track back to its objects.
TEST_F(RecordStartTest, InLiveInputModeTheArmedTrackPlaysItsInputAndNothingIsWritten) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  const std::vector<uint8_t> input = feed();
  plat::NullDeviceClock::setInputFrames(input, 2, plat::SampleEncoding::Int16);
  MainSettings.Flags |= 0x8;  // live input (stereo tracks only)
  arm(0, "Guitar", 0, 4);
  SampleInfo* track = GetVipTrack(vip, 0);
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  EXPECT_TRUE(track->si_Flags2 & kSiFlags2MonitorInput) << "the renderer plays its input";
  InputDeviceEntry* unit = GetRecordUnit(0);
  // 23 buffers: the ring (4 copies) holds unread copies (a whole number of
  // laps would read as caught up).
  runFeed(window, unit, recordThreadStats().headersGivenBack.load(), 23 * 4096, 0);
  EXPECT_EQ(unit->ru_CopyPos, 23 % GetRecordBufferCount());
  int kind = -1, frames = 0;
  const auto* first = static_cast<const uint8_t*>(LiveInputOfTrack(track, &kind, &frames));
  ASSERT_NE(first, nullptr) << "a copy of the input";
  EXPECT_EQ(kind, 0) << "16-bit";
  ASSERT_GT(frames, 0);
  // The copy is a stretch of the feed (the ring holds the latest buffers).
  const std::string copy(first, first + 4 * frames);
  const std::string all(input.begin(), input.end());
  EXPECT_NE(all.find(copy), std::string::npos) << "the copy is not the input";
  ASSERT_EQ(StopRecording(vip, 0), 1);
  EXPECT_FALSE(track->si_Flags2 & kSiFlags2MonitorInput);
  EXPECT_TRUE(objects(0).empty());
  EXPECT_FALSE(fs::exists(takes() / "Guitar.wav")) << "nothing was written";
}

// The keep-take question says discard: the new take files go, a file that
// was in the way (an unreadable leftover of the same name) stays as it was.
TEST_F(RecordStartTest, DiscardingDeletesOnlyTheNewTakeFiles) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  plat::NullDeviceClock::setInputFrames(feed(), 2, plat::SampleEncoding::Int16);
  fs::create_directories(takes());
  const std::string junk(1500, '\x5A');
  { std::ofstream(takes() / "Keys.wav", std::ios::binary) << junk; }
  arm(1, "Keys", 0, 4);
  static int asked = 0;
  asked = 0;
  recordStartHooks().keepTakeQuery = [](ProjektInfo*, int) {
    ++asked;
    EXPECT_EQ(KeepTakeQueryOpen, 1);
    EXPECT_EQ(StopRecording(RecordingProject, 0), 0) << "a second stop is ignored";
    return 0;
  };
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  EXPECT_TRUE(fs::exists(takes() / "Keys_T001.wav")) << "recorded under the next free name";
  EXPECT_TRUE(window.logged("cannot open record file")) << "the unreadable leftover is logged";
  const int64_t givenBack = recordThreadStats().headersGivenBack.load();
  runFeed(window, GetRecordUnit(0), givenBack, kFeedFrames, static_cast<int64_t>(kFeedFrames) * 4);
  ASSERT_EQ(StopRecording(vip, 0), 1);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(fs::exists(takes() / "Keys_T001.wav"));
  const std::vector<uint8_t> left = readAll(takes() / "Keys.wav");
  EXPECT_EQ(std::string(left.begin(), left.end()), junk) << "the leftover is untouched";
  EXPECT_TRUE(objects(1).empty());
}

// Slaved to external sync the start only waits: no unit, no take file.
// When the sync arrives the units are opened and armed with their take
// files, the chase starts them, and the take holds the feed. A start that
// fails then ends the waiting with nothing open; with synchronisation
// suspended the start records at once.
TEST_F(RecordStartTest, WithExternalSyncNothingRecordsUntilTheSyncArrives) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  const uint32_t syncFlags = SyncRunFlags.load();
  const int32_t flags5 = MainSettings.Flags5;
  SyncRunFlags.store(syncFlags | 0x1);  // MTC in
  MainSettings.Flags5 &= ~0x4000;
  plat::NullDeviceClock::setInputFrames(feed(), 2, plat::SampleEncoding::Int16);
  arm(0, "Guitar", 0, 1);
  EXPECT_EQ(StartRecordingOnSync(), 0) << "nothing waits yet";
  ASSERT_EQ(StartRecording(vip, kRate, kStartNoRecordDisplay), 1);
  EXPECT_EQ(WaitingForSync, 1);
  ASSERT_FALSE(window.status.empty());
  EXPECT_EQ(window.status.back(), "Waiting for Sync...");
  EXPECT_EQ(RecordRunning.load(), 0);
  EXPECT_EQ(IsAnyInputUnitOpen(), 0);
  EXPECT_FALSE(fs::exists(takes() / "GuitarM.wav"));
  EXPECT_EQ(RecordingProject, vip);
  ASSERT_EQ(StartRecordingOnSync(), 1);
  EXPECT_EQ(WaitingForSync, 0);
  EXPECT_EQ(RecordRunning.load(), 1);
  EXPECT_TRUE(fs::exists(takes() / "GuitarM.wav"));
  EXPECT_EQ(RunFlags.load() & 0x10000u, 0u);
  ASSERT_EQ(StartInputUnits(vip, 0, 0), 1);  // as the chase does
  record();
  ASSERT_EQ(StopRecording(vip, 0), 1);
  const std::string take = "'" + (takes() / "GuitarM.wav").string() + "'";
  EXPECT_EQ(run("soxi -s " + take), std::to_string(kFeedFrames));
  const fs::path back = dir / "back.raw";
  run("sox " + take + " -t raw '" + back.string() + "'");
  EXPECT_TRUE(readAll(back) == channelOf(1)) << "the take is not the feed's left channel";
  ASSERT_EQ(objects(0).size(), 1u);

  // The input is gone when the sync arrives.
  ASSERT_EQ(StartRecording(vip, kRate, kStartNoRecordDisplay), 1);
  plat::NullDeviceClock::setPresent(0, false);
  EXPECT_EQ(StartRecordingOnSync(), 0);
  plat::NullDeviceClock::setPresent(0, true);
  EXPECT_EQ(WaitingForSync, 0);
  EXPECT_EQ(RecordingProject, nullptr);
  EXPECT_EQ(IsAnyInputUnitOpen(), 0);
  EXPECT_EQ(RecordRunning.load(), 0);

  // Synchronisation suspended: the start records at once.
  MainSettings.Flags5 |= 0x4000;
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  EXPECT_EQ(WaitingForSync, 0);
  EXPECT_EQ(RecordRunning.load(), 1);
  ASSERT_EQ(StopRecording(vip, 0), 1);
  SyncRunFlags.store(syncFlags);
  MainSettings.Flags5 = flags5;
}

TEST_F(RecordStartTest, AStartThatCannotMakeItsTakeFilesLeavesNothingOpen) {
  // The record folder's parent is a file: no take file can be made.
  { std::ofstream(dir / "blocker") << "x"; }
  SetPathById(43, vip, (dir / "blocker" / "takes").string().append("/").c_str());
  arm(0, "Guitar", 0, 4);
  EXPECT_EQ(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  EXPECT_EQ(IsAnyInputUnitOpen(), 0);
  EXPECT_EQ(RecordRunning.load(), 0);
  EXPECT_EQ(RecordingProject, nullptr);
  EXPECT_EQ(RunFlags.load() & 0x10000u, 0u);
  EXPECT_EQ(GetRecordUnit(0)->ru_SI[0], nullptr);
}

TEST_F(RecordStartTest, ARecordFolderOnACdRomIsRefusedWithItsMessage) {
  const fs::path mounts = dir / "mounts";
  std::ofstream(mounts) << "/dev/sr0 " << (dir / "cd").string() << " iso9660 ro 0 0\n";
  SetMountTableFile(mounts);
  SetPathById(43, vip, (dir / "cd" / "takes").string().append("/").c_str());
  arm(0, "Guitar", 0, 4);
  EXPECT_EQ(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  SetMountTableFile({});
  EXPECT_EQ(IsAnyInputUnitOpen(), 0);
  EXPECT_EQ(RecordRunning.load(), 0);
  EXPECT_FALSE(fs::exists(dir / "cd" / "takes")) << "nothing was made there";
  ASSERT_FALSE(ui.records().empty());
  EXPECT_NE(ui.records().back().text.find("CD-ROM"), std::string::npos) << ui.records().back().text;
}

TEST_F(RecordStartTest, AMissingInputStopsTheStartWithNothingOpenOrWritten) {
  arm(0, "Guitar", 0, 4);
  plat::NullDeviceClock::setPresent(0, false);  // the input device is gone
  EXPECT_EQ(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  plat::NullDeviceClock::setPresent(0, true);
  EXPECT_EQ(IsAnyInputUnitOpen(), 0);
  EXPECT_EQ(RecordRunning.load(), 0);
  EXPECT_FALSE(fs::exists(takes()) && !fs::is_empty(takes())) << "no take file was left";
}

TEST_F(RecordStartTest, WithoutArmedTracksTheVipPlaysOrTheCurrentTrackIsArmed) {
  static int played = 0, asked = 0;
  played = asked = 0;
  recordStartHooks().startPlayback = [](ProjektInfo*, int) { return ++played; };
  recordStartHooks().noRecordTrackQuery = [](int* showAgain) {
    ++asked;
    *showAgain = 0;  // the user unticks the box
    return 1;
  };
  // In VIP record mode the start plays instead.
  MainSettings.Flags |= 0x4;
  EXPECT_EQ(StartRecording(vip, kRate, kStartNoRecordDisplay), 1);
  EXPECT_EQ(played, 1);
  EXPECT_EQ(RecordRunning.load(), 0);
  MainSettings.Flags &= ~0x4;
  // Otherwise query 324; the current track is armed and records.
  MainSettings.Flags4 &= ~0x80;
  vip->pi_CurrentTrack = 1;
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(GetVipTrack(vip, 1)->si_TrackFlags & kTrackRecordArmed);
  EXPECT_TRUE(MainSettings.Flags4 & 0x80) << "the unticked box is remembered";
  ASSERT_EQ(StopRecording(vip, 0), 1);
  EXPECT_TRUE(objects(1).empty()) << "nothing was recorded, nothing is kept";
  // Next time no question: the current track is armed directly.
  GetVipTrack(vip, 1)->si_TrackFlags &= ~kTrackRecordArmed;
  vip->pi_CurrentTrack = 2;
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(GetVipTrack(vip, 2)->si_TrackFlags & kTrackRecordArmed);
  ASSERT_EQ(StopRecording(vip, 0), 1);
}

// MIDI inputs that cannot be opened end a start of only MIDI tracks; with
// an audio track too the audio records. Without MIDI recording the answer
// is 0 and a MIDI-only start finds no input to record.
TEST_F(RecordStartTest, MidiInputsThatCannotOpenEndAMidiOnlyStart) {
  static int asked = 0, mode = 0;
  asked = mode = 0;
  recordStartHooks().openMidiRecordInputs = [](ProjektInfo*, int m) {
    ++asked;
    mode = m;
    return -1;
  };
  GetVipTrack(vip, 1)->si_TrackFlags |= kTrackMidiRecordArmed;
  EXPECT_EQ(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(mode, 16) << "without playback";
  EXPECT_EQ(IsAnyInputUnitOpen(), 0);
  EXPECT_EQ(RecordingProject, nullptr);
  EXPECT_EQ(RunFlags.load() & 0x10000u, 0u);
  arm(0, "Guitar", 0, 4);
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0) << "the audio track records";
  EXPECT_EQ(asked, 2);
  ASSERT_EQ(StopRecording(vip, 0), 1);
  GetVipTrack(vip, 0)->si_TrackFlags &= ~kTrackRecordArmed;
  recordStartHooks().openMidiRecordInputs = nullptr;
  EXPECT_EQ(OpenMidiRecordInputs(vip, 16), 0) << "no MIDI inputs";
  EXPECT_EQ(StartRecording(vip, kRate, kStartNoRecordDisplay), 0) << "no MIDI takes yet";
  EXPECT_EQ(IsAnyInputUnitOpen(), 0);
  GetVipTrack(vip, 1)->si_TrackFlags &= ~kTrackMidiRecordArmed;
}

TEST_F(RecordStartTest, TracksBeyondSixteenChannelsAreDisarmed) {
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 20;
  r.np_Name = "Many.VIP";
  ProjektInfo* many = GlobalNewProjekt(&r);
  ASSERT_NE(many, nullptr);
  struct Free {
    ProjektInfo* p;
    ~Free() { DeleteProjekt(p); }
  } freeMany{many};
  for (int i = 0; i < 20; ++i) {
    SampleInfo* t = GetVipTrack(many, i);
    t->si_RecordInput = i;
    t->si_RecordChannelMode = 1;
    t->si_TrackFlags |= kTrackRecordArmed;
  }
  EXPECT_EQ(LimitRecordChannels(many), 16);
  int audio = 0;
  CountRecordTracks(many, 0, &audio, nullptr);
  EXPECT_EQ(audio, 16);
  EXPECT_FALSE(GetVipTrack(many, 16)->si_TrackFlags & kTrackRecordArmed);
  ASSERT_FALSE(ui.records().empty());
  EXPECT_NE(ui.records().back().text.find("16 Mono"), std::string::npos);
  EXPECT_NE(ui.records().back().text.find("8 Stereo"), std::string::npos);
  // A stereo track counts two: one that no longer fits is disarmed, a later
  // mono one that does stays armed.
  for (int i = 0; i < 20; ++i) GetVipTrack(many, i)->si_TrackFlags |= kTrackRecordArmed;
  for (int i = 0; i < 20; ++i) GetVipTrack(many, i)->si_RecordChannelMode = i < 15 ? 1 : 8;
  GetVipTrack(many, 15)->si_RecordChannelMode = 4;
  EXPECT_EQ(LimitRecordChannels(many), 16);
  EXPECT_FALSE(GetVipTrack(many, 15)->si_TrackFlags & kTrackRecordArmed);
  EXPECT_TRUE(GetVipTrack(many, 16)->si_TrackFlags & kTrackRecordArmed);
}

TEST_F(RecordStartTest, InputConflictsAndTheUnitHelpers) {
  arm(0, "A", 3, 1);  // left of input 3
  arm(1, "B", 3, 2);  // right of input 3: shares the unit
  arm(2, "C", 3, 4);  // stereo on input 3: both channels are taken
  EXPECT_EQ(ResolveInputConflicts(vip), 1);
  EXPECT_TRUE(GetVipTrack(vip, 0)->si_TrackFlags & kTrackRecordArmed);
  EXPECT_TRUE(GetVipTrack(vip, 1)->si_TrackFlags & kTrackRecordArmed);
  EXPECT_FALSE(GetVipTrack(vip, 2)->si_TrackFlags & kTrackRecordArmed);
  EXPECT_EQ(IsFirstTrackOnInput(vip, GetVipTrack(vip, 0)), 1);
  EXPECT_EQ(IsFirstTrackOnInput(vip, GetVipTrack(vip, 1)), 0);
  EXPECT_EQ(IsLastTrackOnInput(vip, GetVipTrack(vip, 0)), 0);
  EXPECT_EQ(IsLastTrackOnInput(vip, GetVipTrack(vip, 1)), 1);
  EXPECT_EQ(IsInputOwner(vip, GetVipTrack(vip, 0)), 1);
  EXPECT_EQ(IsInputOwner(vip, GetVipTrack(vip, 1)), 0);
  GetVipTrack(vip, 0)->si_TrackFlags &= ~kTrackRecordArmed;
  GetVipTrack(vip, 1)->si_TrackFlags &= ~kTrackRecordArmed;
  EXPECT_EQ(ResolveInputConflicts(vip), 0) << "nothing armed: no input used";
  const int saved = MainSettings.RecordBufferNumber;
  for (const auto& [given, used] : {std::pair{15, 10}, {8, 8}, {10, 10}}) {
    MainSettings.RecordBufferNumber = given;
    EXPECT_EQ(GetRecordBufferCount(), used) << given;
  }
  MainSettings.RecordBufferNumber = saved;
  // The buffer size: the studio buffer for play while recording, unless the
  // arrangement has more tracks than VIPTracksForBufferUse.
  const auto studio = MainSettings.StudioBuffer, transfer = MainSettings.RecordTransferBuffer;
  const auto useFor = MainSettings.VIPTracksForBufferUse;
  MainSettings.StudioBuffer = 4000;
  MainSettings.RecordTransferBuffer = 16384;
  EXPECT_EQ(GetRecordBufferSize(vip), 16384);
  MainSettings.Flags |= 0x200;
  MainSettings.VIPTracksForBufferUse = 3;
  EXPECT_EQ(GetRecordBufferSize(vip), 4000) << "three tracks";
  MainSettings.VIPTracksForBufferUse = 2;
  EXPECT_EQ(GetRecordBufferSize(vip), 16384);
  MainSettings.Flags &= ~0x200;
  MainSettings.StudioBuffer = studio;
  MainSettings.RecordTransferBuffer = transfer;
  MainSettings.VIPTracksForBufferUse = useFor;
}

TEST_F(RecordStartTest, TheCommonStartIsTheEarliestWithinASecond) {
  const struct {
    std::vector<int64_t> starts;
    int64_t common;
  } rows[] = {
      {{10000, 9700}, 9700},               // 300 samples earlier: the earlier
      {{100000, 100000 - 88200}, 100000},  // two seconds earlier: not moved
      {{5000}, 5000},
      {{}, -1},
  };
  for (const auto& row : rows)
    EXPECT_EQ(CommonRecordStart(row.starts.data(), static_cast<int>(row.starts.size()), kRate),
              row.common);
}

struct Transport {
  static inline bool playing = false;
  static inline std::vector<int> calls;  // stop flags, or 0 for a start
};

TEST_F(RecordStartTest, PauseTogglesKeepTheirTicksInPairsAndStopThePlayback) {
  recordStartHooks().playbackRunning = [] { return Transport::playing ? 1 : 0; };
  recordStartHooks().stopPlayback = [](ProjektInfo*, int f) {
    Transport::playing = false;
    Transport::calls.push_back(f);
  };
  recordStartHooks().startPlayback = [](ProjektInfo*, int) {
    Transport::playing = true;
    Transport::calls.push_back(0);
    return 1;
  };
  const int32_t flags8 = MainSettings.Flags8;
  MainSettings.Flags8 &= ~0x60;
  RecordingProject = vip;
  RecordRunning.store(1);
  RecordPauseTimes.clear();
  Transport::playing = true;
  Transport::calls.clear();
  SetRecordPause(1);
  EXPECT_FALSE(Transport::playing) << "pause stops the playback";
  SetRecordPause(1);  // no change
  SetRecordPause(0);
  EXPECT_TRUE(Transport::playing) << "and starts it again";
  SetRecordPause(1);
  EXPECT_EQ(RecordPauseTimes.size(), 3u) << "on, off, on";
  EXPECT_EQ(Transport::calls, (std::vector<int>{74, 0, 74}));
  SetRecordPause(0);
  // With "NoPlayStopForRecordPause" = 1 the playback runs on through the
  // pause; the ticks are still kept.
  SetMainSettingsFilePath(dir / "corvadyne.ini");
  ASSERT_TRUE(WriteIniInt("Setup", "NoPlayStopForRecordPause", 1));
  Transport::playing = true;
  Transport::calls.clear();
  RecordPauseTimes.clear();
  SetRecordPause(1);
  EXPECT_EQ(RecordPaused.load(), 1);
  EXPECT_TRUE(Transport::playing) << "the playback runs on during the pause";
  SetRecordPause(0);
  EXPECT_TRUE(Transport::calls.empty());
  EXPECT_EQ(RecordPauseTimes.size(), 2u);
  SetMainSettingsFilePath({});
  // Recording without playback: the playback runs on.
  MainSettings.Flags8 |= 0x20;
  Transport::playing = true;
  Transport::calls.clear();
  SetRecordPause(1);
  SetRecordPause(0);
  EXPECT_TRUE(Transport::calls.empty());
  // A range decides: outside loop playback no pause at all.
  MainSettings.Flags8 &= ~0x60;
  vip->pi_RangeInfo.ri_Left = 100;
  vip->pi_RangeInfo.ri_Right = 200;
  SetRecordPause(1);
  EXPECT_EQ(RecordPaused.load(), 0);
  EXPECT_TRUE(Transport::calls.empty());
  MainSettings.Flags8 = flags8;
  RecordRunning.store(0);
  RecordPaused.store(0);
  RecordingProject = nullptr;
}

// A kept take gets its record project file (".HDP") beside its wave file;
// the project reader opens it again as the track's record project, which
// decides whether a later recording may go into it.
TEST_F(RecordStartTest, AKeptTakeIsARecordProjectTheReaderOpensAgain) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  plat::NullDeviceClock::setInputFrames(feed(), 2, plat::SampleEncoding::Int16);
  RecordSampleFormat = 0x2;  // 24 bit
  arm(0, "Guitar", 0, 1);
  keep16BitDevice();
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  const int64_t givenBack = recordThreadStats().headersGivenBack.load();
  runFeed(window, GetRecordUnit(0), givenBack, kFeedFrames, static_cast<int64_t>(kFeedFrames) * 4);
  ASSERT_EQ(StopRecording(vip, 0), 1);
  const fs::path wav = takes() / "Guitar_M24.wav", hdp = takes() / "Guitar_M24.HDP";
  ASSERT_TRUE(fs::exists(wav));
  ASSERT_TRUE(fs::exists(hdp)) << "the record project file is written";
  EXPECT_EQ(run("soxi -s '" + wav.string() + "'"), std::to_string(kFeedFrames));
  const std::vector<uint8_t> wavBytes = readAll(wav), hdpBytes = readAll(hdp);
  ASSERT_EQ(objects(0).size(), 1u);
  EXPECT_STRCASEEQ(objects(0)[0]->ple_Project->pi_Name, "Guitar_M24.HDP");

  // Everything unloaded; a new arrangement with a track of that name.
  DeleteProjekt(vip);
  vip = nullptr;
  while (SysBase && ListFirst(&SysBase->sb_Projekts))
    DeleteProjekt(reinterpret_cast<ProjektInfo*>(ListFirst(&SysBase->sb_Projekts)));
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 2;
  r.np_Name = "Again.VIP";
  vip = GlobalNewProjekt(&r);
  ASSERT_NE(vip, nullptr);
  vip->pi_SampleRate = kRate;
  SetPathById(43, vip, (takes().string() + "/").c_str());
  std::snprintf(GetVipTrack(vip, 0)->si_Name, kPathBytes, "%s", "Guitar");
  const uint32_t mono = kRuRecordToDisk | kSiWaveFile | kSiMono;
  EXPECT_EQ(FindPhysicalProjectForThisMultiTrack(vip, 1, 0, 0, mono, 0, 0), nullptr)
      << "without open only a loaded project counts";
  int loaded = 0;
  ProjektInfo* record = FindPhysicalProjectForThisMultiTrack(vip, 1, 0, 0, mono, 0, 1, &loaded);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(loaded, 1);
  EXPECT_EQ(record->pi_Kind, kProjektKindWave);
  EXPECT_EQ(record->pi_Length, kFeedFrames);
  EXPECT_EQ(record->pi_SampleRate, kRate);
  EXPECT_STRCASEEQ(record->pi_Name, "Guitar_M24.HDP");
  // While it is open its name is in use: the lookup names the next take,
  // and the open record project itself is found under its own name.
  char next[kPathBytes];
  ASSERT_EQ(MakeTakeFileName(vip, next, 0, mono, 0, kTakeNameLookup), 1);
  EXPECT_STREQ(next, "Guitar_M24_T001.HDP");
  loaded = 1;
  EXPECT_EQ(FindPhysicalProjectForThisMultiTrack(vip, 1, 0, 0, mono, 0, 1, &loaded), record);
  EXPECT_EQ(loaded, 0) << "found open, not loaded again";

  // Reuse: the rate, the channels, the width and the folder must match.
  const std::string folder = takes().string() + "/";
  const struct {
    int rate, stereo, bits;
    const char* folder;
    int reusable;
  } rows[] = {
      {kRate, 0, 24, folder.c_str(), 1},    {48000, 0, 24, folder.c_str(), 0},
      {kRate, 1, 24, folder.c_str(), 0},    {kRate, 0, 16, folder.c_str(), 0},
      {kRate, 0, 24, "/tmp/elsewhere/", 0},
  };
  for (const auto& row : rows)
    EXPECT_EQ(IsRecordProjectReusable(record, row.rate, row.stereo, row.bits, row.folder),
              row.reusable)
        << row.rate << " " << row.stereo << " " << row.bits << " " << row.folder;
  MainSettings.Flags4 |= static_cast<int32_t>(kFlags4EveryTakeNewFile);
  EXPECT_EQ(IsRecordProjectReusable(record, kRate, 0, 24, folder.c_str()), 0);
  MainSettings.Flags4 = flags4;

  // The mode check: channels (21418) before storage (21420); the wave bit
  // alone only warns.
  const size_t before = ui.records().size();
  EXPECT_EQ(CheckRecordProjectMode(record, record->pi_Flags), 1);
  EXPECT_EQ(ui.records().size(), before) << "the same mode asks nothing";
  const struct {
    uint32_t flip;
    int result;
    const char* says;
  } modes[] = {{kSiMono | kSiStereo, 0, "Mono-/Stereo"},
               {kSiMono | kSiStereo | kSiRam | kSiDisk, 0, "Mono-/Stereo"},
               {kSiRam | kSiDisk, 0, "RAM-/HD"},
               {kSiWaveFile, 1, "anderes Wave"}};
  for (const auto& m : modes) {
    EXPECT_EQ(CheckRecordProjectMode(record, record->pi_Flags ^ m.flip), m.result) << m.says;
    ASSERT_FALSE(ui.records().empty());
    const std::string said = ui.records().back().text;
    EXPECT_NE(said.find(m.says), std::string::npos) << said;
    if (!m.result) {
      EXPECT_NE(said.find("Guitar_M24.HDP"), std::string::npos) << said;
    }
  }
  EXPECT_TRUE(readAll(wav) == wavBytes) << "opening wrote nothing";
  EXPECT_TRUE(readAll(hdp) == hdpBytes) << "opening wrote nothing";
}

// A stereo record file where a mono track records: the start stops with
// message 21418, leaves no unit open and writes nothing.
TEST_F(RecordStartTest, ARecordProjectOfAnotherChannelModeStopsTheStart) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  fs::create_directories(takes());
  const fs::path stereo = takes() / "GuitarM.wav";
  run("sox -n -r 44100 -c 2 -b 16 '" + stereo.string() + "' synth 1000s sine 440");
  ASSERT_TRUE(fs::exists(stereo));
  const std::vector<uint8_t> bytes = readAll(stereo);
  arm(0, "Guitar", 0, 1);
  EXPECT_EQ(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  EXPECT_EQ(IsAnyInputUnitOpen(), 0);
  EXPECT_EQ(RecordRunning.load(), 0);
  EXPECT_EQ(RecordingProject, nullptr);
  ASSERT_FALSE(ui.records().empty());
  EXPECT_NE(ui.records().back().text.find("Mono-/Stereo"), std::string::npos)
      << ui.records().back().text;
  int files = 0;
  for (const auto& e : fs::directory_iterator(takes())) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1) << "no take file was made";
  EXPECT_TRUE(readAll(stereo) == bytes) << "the record file is as it was";
  EXPECT_FALSE(IsTakeNameInUse("GuitarM.HDP", nullptr)) << "the checked project is let go";
}

// A record project that would take the recording but for its width stops
// the start: 24 bits into a 16-bit project (294), 16 bits into a 32-bit
// float one (293); one the recording would use twice, for two tracks on
// the two channels of one input, stops it too (337). Nothing is opened or
// written, the record file stays as it was.
TEST_F(RecordStartTest, ARecordProjectOfAnotherWidthOrUsedTwiceStopsTheStart) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  const struct {
    const char* file;
    const char* sox;  // the record file's width
    uint32_t format;  // RecordSampleFormat
    bool twice;
    const char* message;
  } rows[] = {
      {"Guitar_M24.wav", "-b 16", 0x2, false, "16 Bit Audiodaten"},
      {"GuitarM.wav", "-b 32 -e floating-point", 0x0, false, "32 Bit Float"},
      {"GuitarM.wav", "-b 16", 0x0, true, "doppelt verwendet"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.message);
    fs::remove_all(takes());
    fs::create_directories(takes());
    const fs::path file = takes() / row.file;
    run(std::string("sox -n -r 44100 -c 1 ") + row.sox + " '" + file.string() +
        "' synth 1000s sine 440");
    ASSERT_TRUE(fs::exists(file));
    const std::vector<uint8_t> bytes = readAll(file);
    for (int t = 0; t < 3; ++t) GetVipTrack(vip, t)->si_TrackFlags &= ~kTrackRecordArmed;
    arm(0, "Guitar", 0, 1);
    if (row.twice) arm(2, "Guitar", 0, 2);
    RecordSampleFormat = row.format;
    if (row.format & 0x6) keep16BitDevice();
    const size_t shown = ui.records().size();
    EXPECT_EQ(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
    RecordSampleFormat = 0;
    EXPECT_EQ(IsAnyInputUnitOpen(), 0);
    EXPECT_EQ(RecordRunning.load(), 0);
    ASSERT_GT(ui.records().size(), shown);
    EXPECT_NE(ui.records().back().text.find(row.message), std::string::npos)
        << ui.records().back().text;
    int files = 0;
    for (const auto& e : fs::directory_iterator(takes())) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1) << "no take file was made";
    EXPECT_TRUE(readAll(file) == bytes) << "the record file is as it was";
  }
}

// VIP record mode: the buffers before the punch-in and after the punch-out
// are not written; a punch-in and a punch-out inside buffers make the take
// object start on the punch-in frame and hold exactly the punched frames.
TEST_F(RecordStartTest, APunchInsideABufferStartsTheTakeOnItsFrame) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  const fs::path raw = dir / "noise.raw";
  run("sox -R -r 44100 -n -r 44100 -c 2 -b 16 -e signed-integer -t raw '" + raw.string() +
      "' synth " + std::to_string(kFeedFrames) + "s whitenoise vol 0.5");
  const std::vector<uint8_t> input = readAll(raw);
  ASSERT_EQ(input.size(), static_cast<size_t>(kFeedFrames) * 4);
  plat::NullDeviceClock::setInputFrames(input, 2, plat::SampleEncoding::Int16);
  InstallPunchRecordingHooks();
  MainSettings.Flags |= 0x4;  // VIP record mode
  vip->pi_Length = 10 * kRate;
  constexpr int64_t kStart = 22050, kIn = kStart + 10123, kOut = kIn + 30011;
  vip->pi_RangeInfo.ri_Left = kStart;
  vip->pi_RangeInfo.ri_Right = 0;  // no edit range
  arm(0, "Guitar", 0, 1);
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  InputDeviceEntry* unit = GetRecordUnit(0);
  RecordPunchIn = kIn;
  RecordPunchOut = kOut;
  const int64_t givenBack = recordThreadStats().headersGivenBack.load();
  runFeed(window, unit, givenBack, kFeedFrames, 0);
  EXPECT_EQ(unit->ru_RangeRight, 11 * kRate) << "an empty edit range ends a second past the end";
  EXPECT_EQ(unit->ru_Punch[0].state, kPunchTakeFinished);
  EXPECT_EQ(unit->ru_PunchInCount, 1);
  const int64_t from = unit->ru_TakeFrom[0];
  ASSERT_EQ(StopRecording(vip, 0), 1);

  const fs::path take = takes() / "GuitarM.wav";
  ASSERT_TRUE(fs::exists(take));
  const int64_t written = std::stoll(run("soxi -s '" + take.string() + "'"));
  EXPECT_LT(written, kFeedFrames - 16384) << "the buffers outside the punch are not written";
  EXPECT_GE(written, from + (kOut - kIn));
  EXPECT_GT(from, 0) << "the punch-in lies inside a buffer";
  const std::vector<PlayListEntry*> placed = objects(0);
  ASSERT_EQ(placed.size(), 1u);
  EXPECT_EQ(placed[0]->ple_StartZeit, kIn);
  EXPECT_EQ(placed[0]->ple_EndZeit - placed[0]->ple_StartZeit, kOut - kIn);
  EXPECT_EQ(placed[0]->ple_SourceStart, from);
  EXPECT_EQ(placed[0]->ple_SourceEnd, from + (kOut - kIn));
  // The object's first frame is the feed's frame at the punch-in.
  const fs::path got = dir / "got.raw", want = dir / "want.raw";
  run("sox '" + take.string() + "' -t raw '" + got.string() + "' trim " + std::to_string(from) +
      "s " + std::to_string(kOut - kIn) + "s");
  run("sox -r 44100 -c 2 -b 16 -e signed-integer -t raw '" + raw.string() + "' -t raw '" +
      want.string() + "' remix 1 trim " + std::to_string(kIn - kStart) + "s " +
      std::to_string(kOut - kIn) + "s");
  const std::vector<uint8_t> a = readAll(got), b = readAll(want);
  EXPECT_EQ(a.size(), static_cast<size_t>(kOut - kIn) * 2);
  EXPECT_TRUE(a == b) << "the punched frames are not the feed's";
}

// The undo steps of a punch recording: kept, the punch-in's step, the
// punch-out's and the stop's remain, unmarked; discarded, only the
// punch-in's step (the arrangement as it was) remains.
TEST_F(RecordStartTest, ADiscardedPunchRecordingLeavesOnlyThePunchInsUndoStep) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  InstallArrangerModelServices();
  const auto undoFlags = MainSettings.UndoFlags;
  MainSettings.UndoFlags |= 1;
  InstallPunchRecordingHooks();
  MainSettings.Flags |= 0x4;  // VIP record mode
  vip->pi_Length = 10 * kRate;
  vip->pi_RangeInfo.ri_Left = 0;
  vip->pi_RangeInfo.ri_Right = 0;
  arm(0, "Guitar", 0, 1);
  static int keepIt = 0;
  recordStartHooks().keepTakeQuery = [](ProjektInfo*, int) { return keepIt; };
  const struct {
    int keep;
    int steps;
    size_t objects;
  } rows[] = {{1, 3, 1}, {0, 1, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.keep);
    keepIt = row.keep;
    for (ListNode* n = ListFirst(&GetVipTrack(vip, 0)->si_Objects); n;
         n = ListFirst(&GetVipTrack(vip, 0)->si_Objects))
      RemovePlayListEntry(vip, GetVipTrack(vip, 0), reinterpret_cast<PlayListEntry*>(n));
    plat::NullDeviceClock::setInputFrames(feed(), 2, plat::SampleEncoding::Int16);
    const int before = vip->pi_UndoCount;
    ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
    RecordPunchIn = 20000;
    RecordPunchOut = 50000;
    const int64_t givenBack = recordThreadStats().headersGivenBack.load();
    runFeed(window, GetRecordUnit(0), givenBack, kFeedFrames, 0);
    ASSERT_EQ(StopRecording(vip, 0), 1);
    EXPECT_EQ(vip->pi_UndoCount - before, row.steps);
    EXPECT_EQ(vip->pi_RedoCount, 0);
    for (ListNode* n = ListFirst(&vip->pi_UndoList); n; n = ListNext(n))
      EXPECT_EQ(reinterpret_cast<ProjektInfo*>(n)->pi_Flags2 & kUndoCopyMarked, 0u);
    EXPECT_EQ(objects(0).size(), row.objects);
  }
  MainSettings.UndoFlags = undoFlags;
  undoServices() = UndoServices{};
}

// A kept take becomes the track's record project; the next recording of the
// track continues its wave file (24-bit PCM, as soxi reads it) and places
// an object over only the new frames; a discarded one gives the file back
// its earlier data byte for byte; a recording at another rate gets a file
// of its own.
TEST_F(RecordStartTest, ATrackRecordsIntoItsRecordProjectAgainAndADiscardGivesItBack) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  RecordSampleFormat = 0x2;  // 24 bit
  constexpr int kFrames = 4 * 16384;
  // 16-bit stereo feeds (the device records 16 bits), one per pass; the
  // take records the left channel, which sox widens to 24 bits to compare.
  const auto feed24 = [&](const char* name, const char* synth, int rate) {
    const fs::path raw = dir / name;
    run("sox -R -r " + std::to_string(rate) + " -n -c 2 -b 16 -e signed-integer -t raw '" +
        raw.string() + "' synth " + std::to_string(kFrames) + "s " + synth);
    return raw;
  };
  const auto left24 = [&](const fs::path& raw, int rate) {
    const fs::path out = dir / (raw.stem().string() + "_left.raw");
    run("sox -r " + std::to_string(rate) + " -c 2 -b 16 -e signed-integer -t raw '" + raw.string() +
        "' -b 24 -t raw '" + out.string() + "' remix 1");
    return readAll(out);
  };
  const auto pass = [&](const fs::path& raw, int rate, int64_t at) {
    plat::NullDeviceClock::setInputFrames(readAll(raw), 2, plat::SampleEncoding::Int16);
    vip->pi_RangeInfo.ri_Left = at;
    keep16BitDevice();
    if (StartRecording(vip, rate, kStartNoRecordDisplay) == 0) return false;
    InputDeviceEntry* unit = GetRecordUnit(0);
    const int64_t givenBack = recordThreadStats().headersGivenBack.load();
    runFeed(window, unit, givenBack, kFrames, unit->ru_FilePos[0] + int64_t{kFrames} * 4);
    return StopRecording(vip, 0) == 1;
  };
  const auto framesOf = [&](const fs::path& take, int64_t from) {
    const fs::path out = dir / "frames.raw";
    run("sox '" + take.string() + "' -t raw -b 24 -e signed-integer '" + out.string() + "' trim " +
        std::to_string(from) + "s");
    return readAll(out);
  };
  arm(0, "Guitar", 0, 1);
  const fs::path wav = takes() / "Guitar_M24.wav", hdp = takes() / "Guitar_M24.HDP";
  const std::string q = "'" + wav.string() + "'";

  const fs::path one = feed24("one.raw", "sine 1000 sine 300 vol 0.7", kRate);
  ASSERT_TRUE(pass(one, kRate, 1000));
  ASSERT_TRUE(fs::exists(wav));
  EXPECT_EQ(run("soxi -b " + q), "24");
  EXPECT_EQ(run("soxi -s " + q), std::to_string(kFrames));
  EXPECT_TRUE(framesOf(wav, 0) == left24(one, kRate)) << "the first take is not its feed";
  ASSERT_EQ(objects(0).size(), 1u);
  ProjektInfo* record = objects(0)[0]->ple_Project;
  ASSERT_NE(record, nullptr);

  const fs::path two = feed24("two.raw", "whitenoise vol 0.5", kRate);
  ASSERT_TRUE(pass(two, kRate, 5 * kRate));
  EXPECT_FALSE(fs::exists(takes() / "Guitar_M24_T001.wav")) << "no new take file";
  EXPECT_EQ(run("soxi -s " + q), std::to_string(2 * kFrames));
  std::vector<uint8_t> both = left24(one, kRate);
  const std::vector<uint8_t> second = left24(two, kRate);
  both.insert(both.end(), second.begin(), second.end());
  EXPECT_TRUE(framesOf(wav, 0) == both) << "the second take does not follow the first";
  const std::vector<PlayListEntry*> placed = objects(0);
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(record->pi_Length, 2 * kFrames) << "the record project grew";
  // The overview covers the new frames: the loudest entry of each take's
  // part is about the loudness of its feed.
  {
    SampleInfo* sample = reinterpret_cast<SampleInfo*>(ListFirst(&record->pi_Samples));
    ASSERT_NE(sample, nullptr);
    SampleInfo* overview = sample->si_Overview;
    ASSERT_NE(overview, nullptr);
    const std::vector<double> peaks = overviewPeaks(overview);
    ASSERT_GE(peaks.size(), static_cast<size_t>(2 * kFrames / 128 - 1));
    const auto loudest = [&](size_t from, size_t to) {
      double m = 0;
      for (size_t i = from; i < to && i < peaks.size(); ++i) m = std::max(m, peaks[i]);
      return m;
    };
    EXPECT_GT(loudest(0, kFrames / 128), 0.5) << "the first take's overview";
    EXPECT_GT(loudest(kFrames / 128 + 1, 2 * kFrames / 128), 0.3) << "the second take's overview";
  }
  const struct { int64_t start, sourceStart; } want[] = {{1000, 0}, {5 * kRate, kFrames}};
  for (const auto& w : want) {
    const PlayListEntry* o = placed[0]->ple_StartZeit == w.start ? placed[0] : placed[1];
    EXPECT_EQ(o->ple_StartZeit, w.start);
    EXPECT_EQ(o->ple_Project, record) << "both takes play the one record project";
    EXPECT_EQ(o->ple_SourceStart, w.sourceStart) << w.start;
    EXPECT_EQ(o->ple_SourceEnd, w.sourceStart + kFrames) << w.start;
    EXPECT_EQ(o->ple_EndZeit - o->ple_StartZeit, kFrames) << w.start;
  }

  // Discarded: the file, its project file and the project are as before.
  const std::vector<uint8_t> wavBytes = readAll(wav), hdpBytes = readAll(hdp);
  recordStartHooks().keepTakeQuery = [](ProjektInfo*, int) { return 0; };
  ASSERT_TRUE(pass(feed24("three.raw", "sine 440", kRate), kRate, 9 * kRate));
  recordStartHooks().keepTakeQuery = nullptr;
  EXPECT_TRUE(readAll(wav) == wavBytes) << "the discard left the record file changed";
  EXPECT_TRUE(readAll(hdp) == hdpBytes);
  EXPECT_EQ(record->pi_Length, 2 * kFrames);
  EXPECT_EQ(objects(0).size(), 2u);

  // 48 kHz does not go into the 44.1 kHz record project.
  const fs::path four = feed24("four.raw", "sine 700", 48000);
  ASSERT_TRUE(pass(four, 48000, 12 * kRate));
  const fs::path other = takes() / "Guitar_M24_T001.wav";
  ASSERT_TRUE(fs::exists(other));
  EXPECT_EQ(run("soxi -r '" + other.string() + "'"), "48000");
  EXPECT_TRUE(framesOf(other, 0) == left24(four, 48000));
  EXPECT_TRUE(readAll(wav) == wavBytes) << "the 44.1 kHz file was touched";
}

// Loop recording over an edit range: each pass ends at the range end and
// the next starts on the following frame at the range start; every pass is
// a take with the next "Take" number (after the arrangement's highest),
// the last pass's object replaces the earlier ones on the track, and the
// kept takes are one undo step.
TEST_F(RecordStartTest, LoopRecordingMakesATakeWithTheNextNumberEachPass) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  const fs::path raw = dir / "noise.raw";
  run("sox -R -r 44100 -n -r 44100 -c 2 -b 16 -e signed-integer -t raw '" + raw.string() +
      "' synth " + std::to_string(kFeedFrames) + "s whitenoise vol 0.5");
  plat::NullDeviceClock::setInputFrames(readAll(raw), 2, plat::SampleEncoding::Int16);
  InstallPunchRecordingHooks();
  InstallArrangerModelServices();
  const auto undoFlags = MainSettings.UndoFlags;
  MainSettings.UndoFlags |= 1;
  MainSettings.Flags |= 0x4;  // VIP record mode
  vip->pi_Length = 10 * kRate;
  constexpr int64_t kLeft = 22050, kPass = 2 * 16384;  // three passes in the feed
  vip->pi_RangeInfo.ri_Left = kLeft;
  vip->pi_RangeInfo.ri_Right = kLeft + kPass;
  MarkerListEntry* seven = CreateMarkerListEntry(__FILE__, __LINE__);
  ASSERT_NE(seven, nullptr);
  SetMarkerName(seven, "Take7");
  ListAddTail(&vip->pi_Markers[0], &seven->mle_Node, &vip->pi_MarkerCount[0], -2);
  arm(0, "Guitar", 0, 1);
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  InputDeviceEntry* unit = GetRecordUnit(0);
  const int64_t givenBack = recordThreadStats().headersGivenBack.load();
  runFeed(window, unit, givenBack, kFeedFrames, int64_t{kFeedFrames} * 2);
  EXPECT_EQ(unit->recordPosition, kLeft + kPass) << "the position wrapped twice";
  const int undoBefore = vip->pi_UndoCount;
  ASSERT_EQ(StopRecording(vip, 0), 1);
  EXPECT_EQ(vip->pi_UndoCount - undoBefore, 1) << "the kept takes are one undo step";
  MainSettings.UndoFlags = undoFlags;

  const std::vector<PunchTake>& passes = GetPunchTakes(unit, 0);
  ASSERT_EQ(passes.size(), 3u);
  for (size_t i = 0; i < passes.size(); ++i) {
    EXPECT_EQ(passes[i].from, static_cast<int64_t>(i) * kPass) << i;
    EXPECT_EQ(passes[i].to, static_cast<int64_t>(i + 1) * kPass) << i;
    EXPECT_EQ(passes[i].start, kLeft) << i;
    EXPECT_EQ(passes[i].number, static_cast<int>(8 + i)) << i;
  }
  const fs::path take = takes() / "GuitarM.wav";
  ASSERT_TRUE(fs::exists(take));
  EXPECT_EQ(run("soxi -s '" + take.string() + "'"), std::to_string(kFeedFrames))
      << "every pass is in the one take file";
  const std::vector<PlayListEntry*> placed = objects(0);
  ASSERT_EQ(placed.size(), 1u) << "the last pass replaced the earlier ones";
  EXPECT_EQ(placed[0]->ple_StartZeit, kLeft);
  EXPECT_EQ(placed[0]->ple_SourceStart, 2 * kPass);
  EXPECT_EQ(placed[0]->ple_SourceEnd, 3 * kPass);
  ProjektInfo* wave = placed[0]->ple_Project;
  ASSERT_NE(wave, nullptr);
  std::vector<std::string> names;
  for (ListNode* n = ListFirst(&wave->pi_Ranges); n; n = ListNext(n)) {
    const auto* r = reinterpret_cast<MarkerListEntry*>(n);
    names.push_back(r->mle_Name ? r->mle_Name : "");
    EXPECT_EQ(r->mle_End - r->mle_Start, kPass) << names.back();
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Take8", "Take9", "Take10"}));
  EXPECT_EQ(GetHighestTakeNumber(vip, 1), 10);
  // The second pass's frames are the feed's.
  const fs::path got = dir / "got.raw", want = dir / "want.raw";
  run("sox '" + take.string() + "' -t raw '" + got.string() + "' trim " + std::to_string(kPass) +
      "s " + std::to_string(kPass) + "s");
  run("sox -r 44100 -c 2 -b 16 -e signed-integer -t raw '" + raw.string() + "' -t raw '" +
      want.string() + "' remix 1 trim " + std::to_string(kPass) + "s " + std::to_string(kPass) +
      "s");
  EXPECT_TRUE(readAll(got) == readAll(want)) << "the second pass is not the feed's";
}

// A punch take's live object: while the take records it starts on the
// punch-in and ends 8192 samples before the written end; a split hands the
// take to the right part, and a removed live object is made anew from the
// punch-in (replacing the split's left part); at the punch-out it covers the
// take whole and the stop keeps that very object.
struct LiveCheck {
  InputDeviceEntry* unit = nullptr;
  ProjektInfo* vip = nullptr;
  int64_t punchIn = 0;
  int checked = 0, lagging = 0, splits = 0, removals = 0;
  int32_t removedId = 0;
  std::string failure;
};
LiveCheck g_live;

void checkLiveObject() {
  LiveCheck& c = g_live;
  InputDeviceEntry* u = c.unit;
  if (!c.failure.empty() || u->ru_Punch[0].state != kPunchTakeRunning) return;
  UpdateLiveTakeObject(u, 0, 0, 0);
  const int64_t end = std::min(u->ru_TakeTo[0], u->ru_Total[0] - kLiveTakeLag);
  PlayListEntry* live = FindLiveTakeObject(u, 0);
  if (end <= u->ru_TakeFrom[0]) {
    if (live) c.failure = "a live object before any frame was due";
    return;
  }
  if (!live) {
    c.failure = "no live object";
    return;
  }
  ++c.checked;
  if (live->ple_SourceEnd != end || live->ple_SourceStart != u->ru_TakeFrom[0] ||
      live->ple_StartZeit + (live->ple_SourceEnd - live->ple_SourceStart) != live->ple_EndZeit) {
    c.failure = "the live object does not cover the take up to the lag";
    return;
  }
  if (c.splits == 0 && live->ple_StartZeit == c.punchIn) {
    if (u->ru_Total[0] - live->ple_SourceEnd == kLiveTakeLag) ++c.lagging;
    if (c.checked == 3) {
      // The object editing splits the live object: the right part goes on.
      SampleInfo* track = GetVipTrack(c.vip, 0);
      PlayListEntry* right = SplitPlayListEntry(
          c.vip, track, live, live->ple_StartZeit + (live->ple_EndZeit - live->ple_StartZeit) / 2,
          0, 0);
      ++c.splits;
      if (!right || FindLiveTakeObject(u, 0) != right) c.failure = "the right part is not live";
    }
  } else if (c.splits == 1 && c.removals == 0) {
    SampleInfo* track = GetVipTrack(c.vip, 0);
    c.removedId = live->ple_Id;
    RemovePlayListEntry(c.vip, track, live);
    ++c.removals;
    if (FindLiveTakeObject(u, 0)) c.failure = "a removed live object is still known";
  }
}

TEST_F(RecordStartTest, APunchTakesLiveObjectLagsTheWrittenEndUntilItIsFinished) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  plat::NullDeviceClock::setInputFrames(feed(), 2, plat::SampleEncoding::Int16);
  InstallPunchRecordingHooks();
  InstallLiveTakeObjectHooks();
  MainSettings.Flags |= 0x4;  // VIP record mode
  vip->pi_Length = 10 * kRate;
  constexpr int64_t kStart = 0, kIn = 5000, kOut = kIn + 70000;
  vip->pi_RangeInfo.ri_Left = kStart;
  vip->pi_RangeInfo.ri_Right = 0;
  arm(0, "Guitar", 0, 1);
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  RecordPunchIn = kIn;
  RecordPunchOut = kOut;
  g_live = LiveCheck{};
  g_live.unit = GetRecordUnit(0);
  g_live.vip = vip;
  g_live.punchIn = kIn;
  const int64_t givenBack = recordThreadStats().headersGivenBack.load();
  runFeed(window, g_live.unit, givenBack, kFeedFrames, 0, &checkLiveObject);
  liveTakeObjectHooks() = LiveTakeObjectHooks{};
  EXPECT_EQ(g_live.failure, "");
  EXPECT_GE(g_live.lagging, 3) << "the object lagged the written end by 8192 samples";
  EXPECT_EQ(g_live.splits, 1);
  EXPECT_EQ(g_live.removals, 1);
  EXPECT_EQ(FindLiveTakeObject(g_live.unit, 0), nullptr) << "the finished take has no live object";
  const std::vector<PunchTake>& done = GetPunchTakes(g_live.unit, 0);
  ASSERT_EQ(done.size(), 1u);
  ASSERT_NE(done[0].objectId, 0);
  EXPECT_NE(done[0].objectId, g_live.removedId) << "the removed object came back";
  ASSERT_EQ(StopRecording(vip, 0), 1);
  const std::vector<PlayListEntry*> placed = objects(0);
  ASSERT_EQ(placed.size(), 1u) << "the renewed object replaced the split's left part";
  EXPECT_EQ(placed[0]->ple_Id, done[0].objectId) << "the stop kept the live object";
  EXPECT_EQ(placed[0]->ple_StartZeit, kIn);
  EXPECT_EQ(placed[0]->ple_SourceStart, done[0].from);
  EXPECT_EQ(placed[0]->ple_SourceEnd, done[0].from + (kOut - kIn));
  EXPECT_EQ(placed[0]->ple_EndZeit, kOut);
}

TEST(LiveTakeObjects, ObjectColoursComeFromThePaletteByChannelAndCounter) {
  ObjectPalette = nullptr;
  EXPECT_EQ(GetObjectColor(2, 5), 0x804000u) << "no palette loaded";
  uint32_t palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = 0x010203u * static_cast<uint32_t>(i) + 0x100000u;
  ObjectPalette = palette;
  const struct {
    int channel, counter, entry;
  } rows[] = {{0, 0, 20}, {1, 3, 39}, {3, 15, 83}, {15, 15, (15 * 16 + 20 + 15) % 256}};
  for (const auto& row : rows) {
    const uint32_t rgb = palette[row.entry];
    const uint32_t bgr = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    EXPECT_EQ(GetObjectColor(row.channel, row.counter), bgr) << row.channel << " " << row.counter;
  }
  ObjectPalette = nullptr;
}

// Each kept recording counts the track's colour counter up, and the stop's
// objects take the palette colour it picks; a child project's objects keep
// the default colour.
TEST_F(RecordStartTest, EachKeptRecordingGivesTheTracksObjectsTheNextColour) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  uint32_t palette[256];
  for (int i = 0; i < 256; ++i) palette[i] = 0x030507u * static_cast<uint32_t>(i);
  ObjectPalette = palette;
  // No live objects (they take the counter as it stands when they are
  // made, which the wall clock decides): the stop makes the objects.
  const int32_t flags3 = MainSettings.Flags3;
  MainSettings.Flags3 |= 0x10000000;
  arm(2, "Keys", 0, 4);
  const std::vector<uint8_t> input = feed();
  const int counter = GetTrackColourCounter(2);
  const struct {
    bool child;
    uint32_t colour;
  } rows[] = {{false, GetObjectColor(2, (counter + 1) % 16)},
              {false, GetObjectColor(2, (counter + 2) % 16)},
              {true, 0x804000u}};
  for (const auto& row : rows) {
    vip->pi_Flags = row.child ? (vip->pi_Flags | 0x4000000u) : (vip->pi_Flags & ~0x4000000u);
    plat::NullDeviceClock::setInputFrames(input, 2, plat::SampleEncoding::Int16);
    ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
    runFeed(window, GetRecordUnit(0), recordThreadStats().headersGivenBack.load(), kFeedFrames,
            static_cast<int64_t>(kFeedFrames) * 4);
    ASSERT_EQ(StopRecording(vip, 0), 1);
    const std::vector<PlayListEntry*> placed = objects(2);
    ASSERT_FALSE(placed.empty());
    EXPECT_EQ(placed.back()->ple_Colour, row.colour) << "recording " << &row - rows;
  }
  EXPECT_NE(rows[0].colour, rows[1].colour);
  EXPECT_EQ(GetTrackColourCounter(2), (counter + 3) % 16);
  MainSettings.Flags3 = flags3;
  vip->pi_Flags &= ~0x4000000u;
  ObjectPalette = nullptr;
}

// A compressed record format records through its exporter: here the wave
// exporter stands in for the exporters of MP3 and FLAC. The take is named
// without a format suffix and ends in the format's file; MP3 records 16
// bits, FLAC keeps 24; the recording's wave file goes, and a discarded take
// leaves no file. A take file no reader opens is kept without an object.
TEST_F(RecordStartTest, ACompressedRecordFormatEncodesTheTakeThroughItsExporter) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  const std::vector<uint8_t> input = feed();
  arm(0, "Guitar", 0, 1);
  static int keepIt = 1;
  recordStartHooks().keepTakeQuery = [](ProjektInfo*, int) { return keepIt; };
  const struct {
    int kind;
    const char* file;
    const char* bits;
    uint32_t format;
  } rows[] = {{kExportMp3, "Guitar.mp3", "16", 0}, {kExportFlac, "Guitar.flac", "24", 0x2}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    RegisterVideoExportFactory(row.kind, &CreateACMExport);
    RecordFormatKind = row.kind;
    RecordSampleFormat = 0x2;  // 24 bit asked for
    keepIt = 1;
    plat::NullDeviceClock::setInputFrames(input, 2, plat::SampleEncoding::Int16);
    if (row.format) keep16BitDevice();  // FLAC keeps the 24 bits
    ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
    EXPECT_EQ(RecordSampleFormat & 0x6u, row.format);
    ASSERT_NE(RecordEncoder, nullptr);
    // The format the user chose for the encoder (the wave exporter's
    // preset): PCM of the recording's width.
    WAVEFORMATEX chosen{};
    chosen.wFormatTag = 1;
    chosen.nChannels = 1;
    chosen.nSamplesPerSec = kRate;
    chosen.wBitsPerSample = row.format ? 24 : 16;
    chosen.nBlockAlign = static_cast<uint16_t>(chosen.wBitsPerSample / 8);
    chosen.nAvgBytesPerSec = kRate * chosen.nBlockAlign;
    ASSERT_EQ(RecordEncoder->Setup(&chosen, 0, 0), 0);
    EXPECT_TRUE(fs::exists(takes() / "Guitar_rec.wav")) << "the recording's wave file";
    runFeed(window, GetRecordUnit(0), recordThreadStats().headersGivenBack.load(), kFeedFrames,
            GetRecordUnit(0)->ru_FilePos[0] + int64_t{kFeedFrames} * (row.format ? 3 : 2));
    ASSERT_EQ(StopRecording(vip, 0), 1);
    const fs::path take = takes() / row.file;
    ASSERT_TRUE(fs::exists(take));
    EXPECT_FALSE(fs::exists(takes() / "Guitar_rec.wav")) << "the wave file went";
    // The stand-in exporter writes wave data: sox reads them under a wave
    // name.
    const fs::path asWave = dir / "encoded.wav";
    fs::copy_file(take, asWave, fs::copy_options::overwrite_existing);
    const std::string q = "'" + asWave.string() + "'";
    EXPECT_EQ(run("soxi -b " + q), row.bits);
    EXPECT_EQ(run("soxi -s " + q), std::to_string(kFeedFrames));
    if (row.format == 0) {
      const fs::path back = dir / "back.raw";
      run("sox " + q + " -t raw '" + back.string() + "'");
      EXPECT_TRUE(readAll(back) == channelOf(1)) << "the take is not the feed's left channel";
    }
    EXPECT_TRUE(window.logged("kept without object")) << "no reader of the format here";
    // Discarded: no file of this recording is left.
    keepIt = 0;
    plat::NullDeviceClock::setInputFrames(input, 2, plat::SampleEncoding::Int16);
    const auto before = std::distance(fs::directory_iterator(takes()), fs::directory_iterator());
    if (row.format) keep16BitDevice();
    ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
    runFeed(window, GetRecordUnit(0), recordThreadStats().headersGivenBack.load(), kFeedFrames,
            GetRecordUnit(0)->ru_FilePos[0] + int64_t{kFeedFrames} * (row.format ? 3 : 2));
    ASSERT_EQ(StopRecording(vip, 0), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(takes()), fs::directory_iterator()), before);
    ReleaseRecordEncoder();
    RegisterVideoExportFactory(row.kind, nullptr);
    fs::remove(take);
  }
  RecordFormatKind = kExportWave;
  RecordSampleFormat = 0;
  // A format without an exporter ends the start with nothing open (Ogg
  // Vorbis has one once the Ogg formats are registered in this process).
  RecordFormatKind = kExportRealAudio;
  EXPECT_EQ(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  EXPECT_EQ(IsAnyInputUnitOpen(), 0);
  EXPECT_EQ(RecordEncoder, nullptr);
  RecordFormatKind = kExportWave;
}

// An exporter that takes two blocks and fails on the third, as a disk that
// fills up mid-way would.
class FailingMidwayExport : public CACMExport {
 public:
  static inline int blocks = 0;
  HRESULT WriteAudio(int streamKind, int64_t framePosition, const void* pcm, int frameCount,
                     int* bytesWritten, void* writer) override {
    const HRESULT hr =
        CACMExport::WriteAudio(streamKind, framePosition, pcm, frameCount, bytesWritten, writer);
    return ++blocks >= 3 ? E_FAIL : hr;
  }
};
VideoExport2* CreateFailingMidwayExport() { return new FailingMidwayExport; }

// A compressed take whose encode fails keeps the recording: the wave file
// stays with every recorded frame, the half-written take file goes, and the
// take is logged as kept.
TEST_F(RecordStartTest, AFailedEncodeOfACompressedTakeKeepsItsWaveFile) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  const std::vector<uint8_t> input = feed();
  arm(0, "Guitar", 0, 1);
  recordStartHooks().keepTakeQuery = [](ProjektInfo*, int) { return 1; };
  RegisterVideoExportFactory(kExportMp3, &CreateFailingMidwayExport);
  RecordFormatKind = kExportMp3;
  RecordSampleFormat = 0;
  plat::NullDeviceClock::setInputFrames(input, 2, plat::SampleEncoding::Int16);
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  ASSERT_NE(RecordEncoder, nullptr);
  WAVEFORMATEX chosen{};
  chosen.wFormatTag = 1;
  chosen.nChannels = 1;
  chosen.nSamplesPerSec = kRate;
  chosen.wBitsPerSample = 16;
  chosen.nBlockAlign = 2;
  chosen.nAvgBytesPerSec = kRate * 2;
  ASSERT_EQ(RecordEncoder->Setup(&chosen, 0, 0), 0);
  const fs::path wave = takes() / "Guitar_rec.wav";
  ASSERT_TRUE(fs::exists(wave));
  FailingMidwayExport::blocks = 0;
  runFeed(window, GetRecordUnit(0), recordThreadStats().headersGivenBack.load(), kFeedFrames,
          GetRecordUnit(0)->ru_FilePos[0] + int64_t{kFeedFrames} * 2);
  ASSERT_EQ(StopRecording(vip, 0), 1);
  ReleaseRecordEncoder();
  RegisterVideoExportFactory(kExportMp3, nullptr);
  RecordFormatKind = kExportWave;
  EXPECT_EQ(FailingMidwayExport::blocks, 3) << "the encode failed after two blocks";
  EXPECT_FALSE(fs::exists(takes() / "Guitar.mp3")) << "the half-written take file went";
  ASSERT_TRUE(fs::exists(wave)) << "the recording is lost";
  EXPECT_TRUE(window.logged("not encoded, kept as " + wave.string()));
  const std::string q = "'" + wave.string() + "'";
  EXPECT_EQ(run("soxi -s " + q), std::to_string(kFeedFrames));
  const fs::path back = dir / "kept.raw";
  run("sox " + q + " -t raw '" + back.string() + "'");
  EXPECT_TRUE(readAll(back) == channelOf(1)) << "the kept wave file is not the feed's left channel";
}

// An MP3 recording through the MP3 exporter of the formats: 16 bits
// whatever was asked for, a take named after the track with the MP3
// project file beside it; mpg123 decodes the take, which plays as the
// track's object at the record start.
TEST_F(RecordStartTest, AnMp3RecordingRecords16BitsIntoAnMp3TakeWithItsProjectFile) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  if (run("command -v mpg123 >/dev/null && echo yes") != "yes") GTEST_SKIP() << "no mpg123";
  InstallFormatsHooks();  // the MP3 exporter and reader, as at start-up
  const std::vector<uint8_t> input = feed();
  arm(0, "Guitar", 0, 1);
  vip->pi_RangeInfo.ri_Left = 4410;
  RecordFormatKind = kExportMp3;
  RecordSampleFormat = 0x2;  // 24 bit asked for
  plat::NullDeviceClock::setInputFrames(input, 2, plat::SampleEncoding::Int16);
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  EXPECT_EQ(RecordSampleFormat & 0x6u, 0u) << "MP3 records 16 bits";
  ASSERT_NE(RecordEncoder, nullptr);
  EXPECT_EQ(RecordEncoderKind, kExportMp3);
  runFeed(window, GetRecordUnit(0), recordThreadStats().headersGivenBack.load(), kFeedFrames,
          GetRecordUnit(0)->ru_FilePos[0] + int64_t{kFeedFrames} * 2);
  ASSERT_EQ(StopRecording(vip, 0), 1);
  ReleaseRecordEncoder();
  RecordFormatKind = kExportWave;
  RecordSampleFormat = 0;

  const fs::path mp3 = takes() / "Guitar.mp3";
  ASSERT_TRUE(fs::exists(mp3));
  EXPECT_TRUE(fs::exists(takes() / "Guitar.HMP")) << "the take's project file";
  EXPECT_FALSE(fs::exists(takes() / "Guitar_rec.wav")) << "the recording's wave file went";
  EXPECT_EQ(std::system(("mpg123 -q -t '" + mp3.string() + "' 2>/dev/null").c_str()), 0);
  // mpg123 decodes about the recorded length (the encoder's padding aside)
  // and the 1 kHz sine of the left channel.
  const fs::path decoded = dir / "decoded.wav";
  run("mpg123 -q -w '" + decoded.string() + "' '" + mp3.string() + "' 2>/dev/null");
  const long frames = std::atol(run("soxi -s '" + decoded.string() + "'").c_str());
  EXPECT_NEAR(frames, kFeedFrames, 4096);
  const std::string stat = run("sox '" + decoded.string() +
                               "' -n remix 1 stat -freq 2>&1 | "
                               "awk '$1 ~ /^[0-9.]+$/ && $2+0 > m {m=$2; f=$1} END {print f}'");
  EXPECT_NEAR(std::atof(stat.c_str()), 1000.0, 30.0) << "the loudest frequency";
  const std::vector<PlayListEntry*> placed = objects(0);
  ASSERT_EQ(placed.size(), 1u) << "the MP3 take plays as the track's object";
  EXPECT_EQ(placed[0]->ple_StartZeit, 4410);
}

// The record toggle while the arrangement plays: the first press starts a
// recording armed for a punch-in (nothing written), the second punches in
// at the play position, the third punches out there; the object holds only
// the punched segment from its exact frame (mid-buffer). The punch-out
// stops playback unless "punch-out keeps playing" is set.
struct ToggleRun {
  InputDeviceEntry* unit = nullptr;
  ProjektInfo* vip = nullptr;
  int buffers = 0, played = 0, stopped = 0;
  int64_t offset = 0, in = -1, out = -1;
  uint32_t armedState = 0;
};
ToggleRun g_toggle;

void toggleDuringPlayback() {
  ToggleRun& t = g_toggle;
  ++t.buffers;
  if (t.buffers == 2) {
    t.armedState = sb_RecordState.load();
    t.offset = 1234;  // the play position lies inside the next buffer
    t.in = t.unit->recordPosition + t.offset;
    ToggleVipRecording(t.vip, 0, 0, -1, 0);
  } else if (t.buffers == 4) {
    t.offset = 777;
    t.out = t.unit->recordPosition + t.offset;
    ToggleVipRecording(t.vip, 0, 0, -1, 0);
  }
}

TEST_F(RecordStartTest, ThreeTogglesDuringPlaybackRecordOnlyThePunchedSegment) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  const fs::path raw = dir / "noise.raw";
  run("sox -R -r 44100 -n -r 44100 -c 2 -b 16 -e signed-integer -t raw '" + raw.string() +
      "' synth " + std::to_string(kFeedFrames) + "s whitenoise vol 0.5");
  InstallPunchRecordingHooks();
  recordStartHooks().startPlayback = [](ProjektInfo*, int) { return ++g_toggle.played; };
  recordStartHooks().stopPlayback = [](ProjektInfo*, int) { ++g_toggle.stopped; };
  recordStartHooks().playbackRunning = [] { return g_toggle.played > g_toggle.stopped ? 1 : 0; };
  recordStartHooks().playPosition = [](ProjektInfo*) {
    return g_toggle.unit ? g_toggle.unit->recordPosition + g_toggle.offset : 0;
  };
  MainSettings.Flags &= ~0x4;  // the toggle switches the VIP record mode on
  const int32_t flags8 = MainSettings.Flags8;
  vip->pi_Length = 10 * kRate;
  constexpr int64_t kStart = 3000;
  const struct {
    const char* track;
    const char* take;
    bool keepsPlaying;
    int stoppedAtPunchOut;
  } rows[] = {{"Guitar", "GuitarM.wav", false, 1}, {"Keys", "KeysM.wav", true, 0}};
  int index = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.track);
    MainSettings.Flags8 = row.keepsPlaying
                              ? (flags8 | static_cast<int32_t>(kFlags8PunchOutKeepsPlaying))
                              : (flags8 & ~static_cast<int32_t>(kFlags8PunchOutKeepsPlaying));
    MainSettings.Flags8 &= ~0x60;  // the standard mode
    for (int t = 0; t < 3; ++t) GetVipTrack(vip, t)->si_TrackFlags &= ~kTrackRecordArmed;
    arm(index, row.track, 0, 1);
    plat::NullDeviceClock::setInputFrames(readAll(raw), 2, plat::SampleEncoding::Int16);
    vip->pi_RangeInfo.ri_Left = kStart;
    vip->pi_RangeInfo.ri_Right = 0;
    g_toggle = ToggleRun{};
    g_toggle.vip = vip;
    const int64_t givenBack = recordThreadStats().headersGivenBack.load();
    ToggleVipRecording(vip, kRate, 0, -1, 0);  // 1: armed
    ASSERT_EQ(RecordRunning.load(), 1);
    EXPECT_NE(MainSettings.Flags & 0x4, 0) << "the toggle switched the VIP record mode on";
    EXPECT_EQ(g_toggle.played, 1) << "the arrangement plays along";
    g_toggle.unit = GetRecordUnit(0);
    runFeed(window, g_toggle.unit, givenBack, kFeedFrames, 0, &toggleDuringPlayback);
    EXPECT_NE(g_toggle.armedState & 0x1, 0u) << "armed before the punch-in";
    EXPECT_EQ(g_toggle.stopped, row.stoppedAtPunchOut);
    ASSERT_GT(g_toggle.out, g_toggle.in);
    const int64_t from = g_toggle.unit->ru_TakeFrom[0];
    const int64_t earlier = g_toggle.unit->ru_StartLen[0];
    ASSERT_EQ(StopRecording(vip, 0), 1);
    EXPECT_EQ(g_toggle.stopped, 1) << "playback stopped once, at the punch-out or the stop";
    EXPECT_EQ(sb_RecordState.load() & 0x1447u, 0u) << "the stop ends the toggle's state";
    const std::vector<PlayListEntry*> placed = objects(index);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0]->ple_StartZeit, g_toggle.in);
    EXPECT_EQ(placed[0]->ple_EndZeit, g_toggle.out);
    EXPECT_EQ(placed[0]->ple_SourceStart, from);
    const fs::path take = takes() / row.take;
    ASSERT_TRUE(fs::exists(take));
    EXPECT_LT(std::stoll(run("soxi -s '" + take.string() + "'")) - earlier, kFeedFrames - 16384)
        << "nothing was written while armed";
    const fs::path got = dir / "got.raw", want = dir / "want.raw";
    const std::string length = std::to_string(g_toggle.out - g_toggle.in) + "s";
    run("sox '" + take.string() + "' -t raw '" + got.string() + "' trim " + std::to_string(from) +
        "s " + length);
    run("sox -r 44100 -c 2 -b 16 -e signed-integer -t raw '" + raw.string() + "' -t raw '" +
        want.string() + "' remix 1 trim " + std::to_string(g_toggle.in - kStart) + "s " + length);
    const std::vector<uint8_t> a = readAll(got), b = readAll(want);
    EXPECT_EQ(a.size(), static_cast<size_t>(g_toggle.out - g_toggle.in) * 2);
    EXPECT_TRUE(a == b) << "the punched segment is not the feed's from the punch-in frame";
    ++index;
  }
  MainSettings.Flags8 = flags8;
  g_toggle = ToggleRun{};
}

// What the MIDI playback and the metronome read of the recording, as the
// record start installs it: the punch by markers of the record options,
// the punch markers' window, the punch count-in's record start as the
// punch range, and the position the record input reached.
TEST_F(RecordStartTest, TheMidiSideReadsThePunchAndTheRecordInputOfTheRecording) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  InstallRecordStartHooks();
  const MidiPlaybackServices& midi = midiPlaybackServices();
  const MetronomeServices& metronome = metronomeServices();
  ASSERT_TRUE(midi.recordOptions && midi.punchMarkers);
  ASSERT_TRUE(metronome.recordInputPosition && metronome.setRecordStartPositions);
  const int32_t flags8 = MainSettings.Flags8;
  MainSettings.Flags8 |= 0x40;
  EXPECT_EQ(midi.recordOptions(), 0x40u) << "punch by markers";
  MainSettings.Flags8 &= ~0x40;
  EXPECT_EQ(midi.recordOptions(), 0u);
  MainSettings.Flags8 = flags8;
  int64_t in = -7, out = -7;
  EXPECT_FALSE(midi.punchMarkers(vip, &in, &out)) << "no punch markers";
  EXPECT_EQ(in, -7);
  vip->pi_Length = 50000;
  vip->pi_RangeInfo.ri_Left = vip->pi_RangeInfo.ri_Right = 100;
  SetPunchMarker(vip, kPunchIn, 2000);
  ASSERT_TRUE(midi.punchMarkers(vip, &in, &out));
  EXPECT_EQ(in, 2000);
  EXPECT_EQ(out, 50000) << "without PO: the project's end";
  SetPunchMarker(vip, kPunchOut, 9000);
  ASSERT_TRUE(midi.punchMarkers(vip, &in, &out));
  EXPECT_EQ(out, 9000);
  DeletePunchMarkers(vip, 3);
  metronome.setRecordStartPositions(4410, -1);
  EXPECT_EQ(RecordPunchIn.load(), 4410);
  EXPECT_EQ(RecordPunchOut.load(), -1);

  EXPECT_EQ(metronome.recordInputPosition(vip), -1) << "nothing records";
  plat::NullDeviceClock::setInputFrames(feed(), 2, plat::SampleEncoding::Int16);
  arm(0, "Guitar", 0, 1);
  vip->pi_RangeInfo.ri_Left = vip->pi_RangeInfo.ri_Right = 3000;
  recordStartHooks().startPlayback = nullptr;  // the engine's playback is not set up here
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  record();
  InputDeviceEntry* unit = GetRecordUnit(0);
  EXPECT_GT(unit->recordPosition, 3000);
  EXPECT_EQ(metronome.recordInputPosition(vip), unit->recordPosition);
  ASSERT_EQ(StopRecording(vip, 0), 1);
  EXPECT_EQ(metronome.recordInputPosition(vip), -1);
  playbackServices().stopRecordingRun = nullptr;
  midiPlaybackServices().recordOptions = nullptr;
  midiPlaybackServices().punchMarkers = nullptr;
  metronomeServices().recordInputPosition = nullptr;
  metronomeServices().setRecordStartPositions = nullptr;
}

// More than five lost driver buffers warn, once per run of the program.
TEST_F(RecordStartTest, LostDriverBuffersWarnOncePerRun) {
  // A recording on the driver before this test may have warned already.
  ResetLostBufferWarningForTesting();
  const size_t before = ui.records().size();
  EXPECT_EQ(WarnLostAsioBuffers(5), 0) << "five are tolerated";
  EXPECT_EQ(ui.records().size(), before);
  EXPECT_EQ(WarnLostAsioBuffers(6), 1);
  ASSERT_EQ(ui.records().size(), before + 1);
  EXPECT_NE(ui.records().back().text.find("ASIO buffer size"), std::string::npos)
      << ui.records().back().text;
  EXPECT_EQ(WarnLostAsioBuffers(40), 0) << "shown once per run";
  EXPECT_EQ(ui.records().size(), before + 1);
}

// A stop with monitoring on, asked to reopen it, opens monitoring again for
// the arrangement at the arrangement's rate, not the recording's.
TEST_F(RecordStartTest, AStopWithMonitoringOnReopensMonitoringAtTheProjectsRate) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  static MonitorTrack tracks[3];
  static MonitorProject view{tracks, 3};
  for (MonitorTrack& t : tracks) t = MonitorTrack{};
  tracks[0].inputPair = 0;
  tracks[0].flags |= kTrackArmed;
  SetMonitorProjectSource([](ProjektInfo*) { return &view; });
  RunFlags.fetch_or(0x4);
  plat::NullDeviceClock::setInputFrames(feed(), 2, plat::SampleEncoding::Int16);
  vip->pi_SampleRate = 48000;
  arm(0, "Guitar", 0, 1);
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  EXPECT_EQ(GetRecordUnit(0)->rate, kRate) << "the recording runs at its own rate";
  record();
  ASSERT_EQ(StopRecording(vip, 1), 1);
  InputDeviceEntry* unit = GetRecordUnit(0);
  EXPECT_NE(unit->deviceHandle, nullptr) << "monitoring is open again";
  EXPECT_EQ(unit->rate, 48000);
  EXPECT_EQ(unit->state, kRecordUnitStarted);
  EXPECT_TRUE(MonitoringOpen);
  EXPECT_EQ(RecordRunning.load(), 0);
  CloseInputMonitoringDevices(vip, 0);
  EXPECT_EQ(unit->deviceHandle, nullptr);
  SetMonitorProjectSource(nullptr);
  RunFlags.fetch_and(~0x4u);
}

// A track that records into RAM gets a RAM take: a RAM wave project (".rap")
// that holds the track's channel sample for sample, no file on disk; kept,
// its object plays it; discarded, the project goes.
TEST_F(RecordStartTest, ATrackRecordingIntoRamGetsARamTake) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  arm(0, "Guitar", 0, 1);
  GetVipTrack(vip, 0)->si_TrackFlags |= 0x20000000;  // record into RAM
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "discarded");
    plat::NullDeviceClock::setInputFrames(feed(), 2, plat::SampleEncoding::Int16);
    recordStartHooks().keepTakeQuery = keep ? nullptr : +[](ProjektInfo*, int) { return 0; };
    ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
    InputDeviceEntry* unit = GetRecordUnit(0);
    EXPECT_EQ(unit->ru_Flags & (kRuRecordToDisk | kRuRecordToMemory), kRuRecordToMemory);
    SampleInfo* sample = unit->ru_SI[0];
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->si_Flags & kSiDisk, 0u) << "a RAM sample";
    record();
    // The sample's blocks hold the left channel.
    std::vector<uint8_t> held;
    for (ListNode* n = ListFirst(&sample->si_BlockList); n; n = ListNext(n)) {
      const auto* b = reinterpret_cast<const BlockEntry*>(n);
      held.insert(held.end(), b->be_Memory, b->be_Memory + (b->be_ByteEnd - b->be_ByteStart));
    }
    EXPECT_TRUE(held == channelOf(1)) << "the RAM take is not the track's channel";
    ASSERT_EQ(StopRecording(vip, 0), 1);
    EXPECT_FALSE(fs::exists(takes() / "GuitarM.wav")) << "a RAM take writes no file";
    const std::vector<PlayListEntry*> placed = objects(0);
    if (keep) {
      ASSERT_EQ(placed.size(), 1u);
      ASSERT_NE(placed[0]->ple_Project, nullptr);
      EXPECT_STRCASEEQ(placed[0]->ple_Project->pi_Name, "GuitarM.rap");
      EXPECT_EQ(placed[0]->ple_Project->pi_Length, kFeedFrames);
      EXPECT_EQ(placed[0]->ple_EndZeit - placed[0]->ple_StartZeit, kFeedFrames);
    } else {
      ASSERT_EQ(placed.size(), 1u) << "the discarded take left no object";
      EXPECT_FALSE(IsTakeNameInUse("GuitarM_T001.rap", nullptr)) << "its project is gone";
    }
  }
  recordStartHooks().keepTakeQuery = nullptr;
}

// The start's smaller steps: live input records stereo tracks only (33399),
// the record format's usage event, the cursor moved behind the arrangement
// for a recording there, a running playback stopped first, and query 2135
// for a 24-bit recording on a device limited to 16 bits.
TEST_F(RecordStartTest, TheStartChecksLiveInputFormatCursorAndDeviceWidth) {
  // Live input with a mono track: refused with nothing open.
  arm(0, "Guitar", 0, 1);
  MainSettings.Flags |= 0x8;
  EXPECT_EQ(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  MainSettings.Flags &= ~0x8u;
  EXPECT_EQ(IsAnyInputUnitOpen(), 0);
  ASSERT_FALSE(ui.records().empty());
  EXPECT_NE(ui.records().back().text.find("Stereomodus"), std::string::npos);

  // The usage event names the width and the rate.
  ResetUsageStatistics();
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  ASSERT_EQ(StopRecording(vip, 0), 1);
  ASSERT_FALSE(UsageEventList(UsageRecordFormats).empty());
  EXPECT_EQ(UsageEventList(UsageRecordFormats).back(), "16Bit 44100");

  // Recording behind the end: the cursor goes to the end of the content.
  const auto flags5 = MainSettings.Flags5;
  vip->pi_RangeInfo.ri_Left = 0;
  const int64_t end = GetVipContentEnd(vip, 0);
  SetPlayCursor(vip, 12345, 3, -1);
  MainSettings.Flags5 |= 0x10000000;
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  EXPECT_EQ(GetPlayCursor(vip), end);
  ASSERT_EQ(StopRecording(vip, 0), 1);
  MainSettings.Flags5 = flags5;

  // Recording with playback stops a running playback (flags 10) first.
  static std::vector<int> stops;
  stops.clear();
  recordStartHooks().playbackRunning = [] { return 1; };
  recordStartHooks().stopPlayback = [](ProjektInfo*, int f) { stops.push_back(f); };
  MainSettings.Flags |= 0x200;
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  ASSERT_FALSE(stops.empty());
  EXPECT_EQ(stops.front(), 10);
  ASSERT_EQ(StopRecording(vip, 0), 1);
  MainSettings.Flags &= ~0x200u;
  recordStartHooks() = RecordStartHooks{};

  // 24 bits on a device limited to 16: "Ja" lifts the limit, "Keine
  // Änderung" keeps it.
  const auto flags2 = MainSettings.Flags2;
  RecordSampleFormat = 0x2;
  for (const int answer : {1, 0}) {
    MainSettings.Flags2 |= 0x200;
    ui.queueRequesterAnswer(answer);
    ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
    ASSERT_EQ(StopRecording(vip, 0), 1);
    EXPECT_NE(ui.records().back().buttons.size(), 0u);
    EXPECT_EQ((MainSettings.Flags2 & 0x200) != 0, answer == 1) << "answer " << answer;
  }
  RecordSampleFormat = 0;
  MainSettings.Flags2 = flags2;
}

TEST_F(RecordStartTest, ThePunchWindowOfTheStartNeedsRoomBehindThePosition) {
  const auto state = sb_RecordState.load();
  const struct {
    uint32_t state;
    int64_t in, out, position;
    int inside;
  } rows[] = {
      {0x2, 1000, 5000, 1000, 1},  // at the punch-in
      {0x2, 1000, 5000, 3975, 1},  // 1025 samples left
      {0x2, 1000, 5000, 3976, 0},  // only 1024 left
      {0x2, 1000, 5000, 999, 0},   // before the punch-in
      {0x3, 1000, 5000, 2000, 0},  // armed, waiting for the punch-in
      {0x0, 1000, 5000, 2000, 0},  // no record state
      {0x2, 0, 5000, 2000, 0},     // no punch-in
      {0x2, 1000, -1, 2000, 0},    // no punch-out
  };
  for (const auto& row : rows) {
    sb_RecordState.store(row.state);
    RecordPunchIn = row.in;
    RecordPunchOut = row.out;
    EXPECT_EQ(IsInsidePunchWindow(vip, row.position, 0), row.inside)
        << std::hex << row.state << std::dec << " " << row.in << ".." << row.out << " at "
        << row.position;
  }
  sb_RecordState.store(state);
  RecordPunchIn = 0;
  RecordPunchOut = -1;
}

// The clean-ups: unit project words that name closed projects go, record
// markers behind a project's end go, object flag 0x20 goes, and the end of
// external sync ends a waiting start and stops a running recording.
TEST_F(RecordStartTest, CleanUpsAfterARecording) {
  InputDeviceEntry* unit = GetRecordUnit(5);
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 1;
  r.np_Name = "Gone.VIP";
  ProjektInfo* gone = GlobalNewProjekt(&r);
  ASSERT_NE(gone, nullptr);
  unit->project = gone;
  unit->ru_TargetProject[1] = gone;
  unit->ru_TargetProject[0] = vip;
  DeleteProjekt(gone);
  ValidateInputUnitProjects();
  EXPECT_EQ(unit->project, nullptr);
  EXPECT_EQ(unit->ru_TargetProject[1], nullptr);
  EXPECT_EQ(unit->ru_TargetProject[0], vip) << "an open project stays";
  unit->ru_TargetProject[0] = nullptr;

  vip->pi_Length = 44100;
  const struct {
    int64_t start, end;
    uint32_t flags;
    bool stays;
  } markers[] = {{1000, 1000, 0x10000, true},
                 {44100, 44100, 0x10000, false},
                 {40000, 44100 + 11025, 0x10000, false},
                 {40000, 44100 + 11024, 0x10000, true},
                 {50000, 50000, 0, true}};
  for (const auto& m : markers) {
    CursorEntryRequest request;
    request.position = m.start;
    request.mode = 1;
    MarkerListEntry* e = NewCursorEntry(vip, request, 0);
    ASSERT_NE(e, nullptr);
    e->mle_End = m.end;
    e->mle_Flags = m.flags;
  }
  RemoveStaleRecordMarkers(vip);
  std::vector<int64_t> left;
  for (ListNode* n = ListFirst(&vip->pi_Markers[0]); n; n = ListNext(n))
    left.push_back(reinterpret_cast<MarkerListEntry*>(n)->mle_End);
  EXPECT_EQ(left, (std::vector<int64_t>{1000, 44100 + 11024, 50000}));
  EXPECT_EQ(vip->pi_MarkerCount[0], 3);

  // A start slaved to external sync ends when the sync ends.
  arm(0, "Guitar", 0, 1);
  const uint32_t sync = SyncRunFlags.load();
  const int32_t flags5 = MainSettings.Flags5;
  SyncRunFlags.store(sync | 0x1);
  MainSettings.Flags5 &= ~0x4000;
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  EXPECT_EQ(WaitingForSync, 1);
  EndRecordDisplay();
  EXPECT_EQ(WaitingForSync, 0);
  EXPECT_EQ(RecordDialogOpen, 0);
  EXPECT_EQ(StartRecordingOnSync(), 0) << "nothing waits any more";
  SyncRunFlags.store(sync);
  MainSettings.Flags5 = flags5;
  // A running recording is stopped.
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  EXPECT_EQ(RecordRunning.load(), 1);
  EndRecordDisplay();
  EXPECT_EQ(RecordRunning.load(), 0);
  EXPECT_EQ(IsAnyInputUnitOpen(), 0);
}

// A record project file in the record folder that cannot be opened (1500
// bytes of junk) is left as it is and its path logged; the take records
// under the next free take name.
TEST_F(RecordStartTest, ADamagedRecordFileIsLeftAndTheTakeGetsTheNextName) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  fs::create_directories(takes());
  const fs::path damaged = takes() / "Guitar_M24.HDP";
  {
    std::FILE* f = std::fopen(damaged.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    const std::string junk(1500, 'j');
    std::fwrite(junk.data(), 1, junk.size(), f);
    std::fclose(f);
  }
  const std::vector<uint8_t> before = readAll(damaged);
  plat::NullDeviceClock::setInputFrames(feed(), 2, plat::SampleEncoding::Int16);
  RecordSampleFormat = 0x2;
  arm(0, "Guitar", 0, 1);
  keep16BitDevice();
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  EXPECT_TRUE(window.logged(damaged.string())) << "the damaged file's path is logged";
  runFeed(window, GetRecordUnit(0), recordThreadStats().headersGivenBack.load(), kFeedFrames,
          static_cast<int64_t>(kFeedFrames) * 3);
  ASSERT_EQ(StopRecording(vip, 0), 1);
  RecordSampleFormat = 0;
  EXPECT_TRUE(readAll(damaged) == before) << "the damaged file was written over";
  EXPECT_FALSE(fs::exists(takes() / "Guitar_M24.wav"));
  const fs::path take = takes() / "Guitar_M24_T001.wav";
  ASSERT_TRUE(fs::exists(take));
  EXPECT_TRUE(fs::exists(takes() / "Guitar_M24_T001.HDP"));
  EXPECT_EQ(run("soxi -s '" + take.string() + "'"), std::to_string(kFeedFrames));
}

// The record toggle with external sync: the recording only waits for the
// sync (record state 0x4, nothing open), and the end of the sync ends it.
TEST_F(RecordStartTest, AToggleWithExternalSyncStartsARecordingThatWaits) {
  const uint32_t sync = SyncRunFlags.load();
  const int32_t flags5 = MainSettings.Flags5;
  SyncRunFlags.store(sync | 0x2);  // MIDI clock in
  MainSettings.Flags5 &= ~0x4000;
  arm(0, "Guitar", 0, 1);
  ToggleVipRecording(vip, kRate, 0, -1, 0);
  EXPECT_EQ(WaitingForSync, 1);
  EXPECT_EQ(sb_RecordState.load(), 0x4u);
  EXPECT_EQ(RecordRunning.load(), 0);
  EXPECT_EQ(IsAnyInputUnitOpen(), 0);
  EndRecordDisplay();
  EXPECT_EQ(WaitingForSync, 0);
  EXPECT_EQ(RecordingProject, nullptr);
  sb_RecordState.store(0);
  SyncRunFlags.store(sync);
  MainSettings.Flags5 = flags5;
}

// Outside VIP record mode the live take objects of all units grow in step:
// the first refresh makes the objects of the unit (at the record start,
// as long as the shortest take), later ones lengthen them, and the stop
// keeps them as the takes' objects.
TEST_F(RecordStartTest, LiveTakeObjectsGrowInStepAndBecomeTheTakesObjects) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  plat::NullDeviceClock::setInputFrames(feed(), 2, plat::SampleEncoding::Int16);
  arm(0, "Guitar", 0, 1);
  arm(2, "Bass", 0, 2);
  vip->pi_RangeInfo.ri_Left = 3000;
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  InputDeviceEntry* unit = GetRecordUnit(0);
  UpdateRecordObjects(vip);
  EXPECT_TRUE(objects(0).empty()) << "nothing recorded yet, no object";
  record();
  // The right side is a little behind: the objects follow the shorter one.
  const int64_t total1 = unit->ru_Total[1];
  unit->ru_Total[1] = unit->ru_StartLen[1] + 20000;
  int created = 0;
  UpdateUnitTakeObjects(vip, unit, 20000, &created);
  EXPECT_EQ(created, 2) << "the unit's two objects";
  for (int track : {0, 2}) {
    SCOPED_TRACE(track);
    ASSERT_EQ(objects(track).size(), 1u);
    EXPECT_TRUE(IsLiveTakeObject(objects(track)[0]));
    EXPECT_EQ(objects(track)[0]->ple_StartZeit, 3000);
    EXPECT_EQ(objects(track)[0]->ple_EndZeit - objects(track)[0]->ple_StartZeit, 20000);
  }
  unit->ru_Total[1] = total1;
  UpdateRecordObjects(vip);
  PlayListEntry* made[2] = {};
  CreateLiveTakeObjects(unit, &made[0], &made[1]);
  EXPECT_EQ(made[0], nullptr) << "the objects exist: none is made";
  for (int track : {0, 2}) {
    ASSERT_EQ(objects(track).size(), 1u);
    EXPECT_EQ(objects(track)[0]->ple_EndZeit - objects(track)[0]->ple_StartZeit, kFeedFrames);
  }
  PlayListEntry* live = objects(0)[0];
  ASSERT_EQ(StopRecording(vip, 0), 1);
  ASSERT_EQ(objects(0).size(), 1u);
  EXPECT_EQ(objects(0)[0], live) << "the live object is the take's object";
  EXPECT_FALSE(IsLiveTakeObject(live));
  EXPECT_EQ(live->ple_EndZeit - live->ple_StartZeit, kFeedFrames);
}

// Recording with playback whose playback cannot be prepared: the start
// ends with no unit open and no take file.
TEST_F(RecordStartTest, APlaybackThatCannotStartEndsTheRecordStart) {
  recordStartHooks().startPlayback = [](ProjektInfo*, int) { return 0; };
  MainSettings.Flags |= 0x200;  // play while recording
  arm(0, "Guitar", 0, 1);
  EXPECT_EQ(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  MainSettings.Flags &= ~0x200u;
  EXPECT_EQ(RecordRunning.load(), 0);
  EXPECT_EQ(IsAnyInputUnitOpen(), 0);
  EXPECT_EQ(RecordingProject, nullptr);
  EXPECT_FALSE(fs::exists(takes() / "GuitarM.wav")) << "no take file is left";
  recordStartHooks() = RecordStartHooks{};
}

}  // namespace
