// A recording while the arrangement really plays: the record start's
// playback hooks as the program installs them (InstallRecordStartHooks)
// preload and start the engine's output units on the null device, the
// manual clock runs the input and the output streams period by period, and
// the record toggle punches in and out at the engine's play position. The
// take holds the fed frames from the punch-in frame on, checked with sox.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "arranger/model/ObjectSplit.h"
#include "arranger/model/TrackArming.h"
#include "arranger/model/VipTracks.h"
#include "core/PathTable.h"
#include "core/ProjectLifecycle.h"
#include "core/WaveProjectInsert.h"
#include "core/WaveProjectServices.h"
#include "MIDI/Metronome.h"
#include "engine/MidiPlaybackLink.h"
#include "formats/ClickWaveLoader.h"
#include "platform/audio/WaveApi.h"
#include "platform/base/Paths.h"
#include "engine/EngineServices.h"
#include "engine/PlayPosition.h"
#include "engine/VipRender.h"
#include "record/PunchRecording.h"
#include "record/InputUnits.h"
#include "record/RecordModes.h"
#include "record/RecordStart.h"
#include "record/TakeNames.h"
#include "tests/engine/PlaybackFixture.h"
#include "tests/record/TakeRecordingSupport.h"
#include "tests/kit/TestKit.h"

namespace {

using namespace takes;

constexpr int kRate = 44100;
constexpr int kPlayFrames = 4096;       // "StudioBuffer": one output buffer
constexpr int kFeedFrames = 6 * 16384;  // ends on a unit buffer end
constexpr int64_t kStart = 3000;

class RecordWithPlayback : public enginetest::PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    MainSettings.StudioBuffer = kPlayFrames;
    MainSettings.BufferNumber = 4;
    InstallVipRenderer();
    InstallWaveProjectServices();
    window.mainThread = plat::currentThreadId();
    setShellHook(&window);
    InitRecordCacheLists();
    ClearRecordAbortFlags();
    RecordSampleFormat = 0;
    // The record start's hooks as the program's start-up installs them.
    InstallRecordStartHooks();
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 3;
    r.np_Name = "Song.VIP";
    vip = GlobalNewProjekt(&r);
    ASSERT_NE(vip, nullptr);
    vip->pi_SampleRate = kRate;
    vip->pi_Length = 10 * kRate;
    SetPathById(43, vip, (dir.path() / "takes").string().append("/").c_str());
    // Track 2 plays a backing object over the whole recording.
    backing = StereoProject(8 * kRate, kRate, false);
    ASSERT_NE(backing, nullptr);
    SysBase->sb_CurrentProjekt = backing;
    ASSERT_NE(InsertWaveProjectObject(vip, 0, 1, 0, 0, 0, "Backing", 0, nullptr, 1, 0, 0), nullptr);
    SysBase->sb_CurrentProjekt = nullptr;
    MainSettings.Flags &= ~0x20C;  // the toggle switches the VIP record mode on
  }
  void TearDown() override {
    if (RecordRunning.load()) StopRecording(vip, 0);
    StopPlayback(0x3);
    CloseAllAudioOutUnits();
    DispatchFrameMessages();
    plat::NullDeviceClock::setInputFrames({}, 0, plat::SampleEncoding::Int16);
    RecordRunning.store(0);
    StopRecordThread();
    FlushRecordCache();
    for (PlayUnit& u : PlayUnits) u.project = nullptr;
    SetPlayProject(nullptr);
    if (vip) DeleteProjekt(vip);
    // The arrangement's close closes the wave project it alone used.
    for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n && backing; n = ListNext(n))
      if (reinterpret_cast<ProjektInfo*>(n) == backing) {
        DeleteProjekt(backing);
        break;
      }
    recordStartHooks() = RecordStartHooks{};
    recordEngineHooks() = RecordEngineHooks{};
    trackArmingHooks() = TrackArmingHooks{};
    waveProjectServices() = WaveProjectServices{};
    setShellHook(&log);
    PlaybackTest::TearDown();
    // The playback thread reads the services until the system base is freed.
    engineServices() = EngineServices{};
  }
  // Waits until the playback thread refilled every buffer the device gave
  // back (the play position stands still until the next period). The unit's
  // count of queued buffers drops only when the playback thread handles the
  // device's "done", which a loaded machine delays: it alone would let the
  // clock step on until the device runs dry and plays silence. So the wait
  // also asks the device how far it played and needs the buffers rendered
  // to reach a full queue beyond that.
  static void waitPlaybackIdle() {
    PlayUnit& u = PlayUnits[0];
    const bool idle = waitFor(
        [&] {
          DispatchFrameMessages();
          if (!PlaybackRunning.load()) return true;
          if (std::atomic_ref<int32_t>(u.queuedBuffers).load() < u.bufferCount) return false;
          plat::MMTIME t{};
          t.wType = plat::TIME_SAMPLES;
          if (plat::waveOutGetPosition(u.deviceHandle, &t, sizeof t) != plat::MMSYSERR_NOERROR)
            return true;
          const int64_t frames = u.framesPerBuffer;
          if (frames <= 0) return true;
          const int64_t given = static_cast<int64_t>(t.u.sample) / frames;
          const int64_t rendered =
              std::atomic_ref<int64_t>(u.outputCounter).load() / frames;
          return rendered >= given + u.bufferCount;
        },
        10000);
    EXPECT_TRUE(idle) << "the playback thread did not refill the device's buffers";
  }
  // One period of both streams; the record buffers it filled are handled
  // as the main frame does and the record cache is written. The buffers
  // handled.
  int period() {
    plat::NullDeviceClock::step(1);
    stepped += 512;
    const int64_t headers = static_cast<int64_t>(stepped / 4096);
    if (RecordRunning.load())
      waitFor([&] { return recordThreadStats().headersGivenBack.load() - givenBack >= headers; },
              2000);
    waitPlaybackIdle();
    // The main frame's heartbeat: the heard position.
    UpdatePlayPosition(&PlayUnits[0]);
    const int n = window.deliver();
    if (n > 0) WriteFullestRecordCache(0);
    return n;
  }

  FrameWindow window;
  ProjektInfo* vip = nullptr;
  ProjektInfo* backing = nullptr;
  uint64_t stepped = 0;
  int64_t givenBack = 0;
};

// Three toggles while the arrangement plays: armed, punch-in and punch-out
// at the position the engine's heartbeat reports as heard. A punch-out that
// stops playback ends the recording through the engine's stop; with
// "punch-out keeps playing" the arrangement plays on and the transport's
// stop ends it. Either way the kept take holds only the punched segment.
TEST_F(RecordWithPlayback, TogglesPunchAtTheHeardPlayPositionWhileTheArrangementPlays) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  const fs::path raw = dir.path() / "noise.raw";
  run("sox -R -r 44100 -n -r 44100 -c 2 -b 16 -e signed-integer -t raw '" + raw.string() +
      "' synth " + std::to_string(kFeedFrames) + "s whitenoise vol 0.5");
  const std::vector<uint8_t> noise = readAll(raw);
  ASSERT_EQ(noise.size(), size_t{kFeedFrames} * 4);
  const int32_t flags8 = MainSettings.Flags8;
  const struct {
    int track;
    const char* name;
    const char* take;
    bool keepsPlaying;
  } rows[] = {{0, "Guitar", "GuitarM.wav", false}, {2, "Keys", "KeysM.wav", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MainSettings.Flags8 = (row.keepsPlaying ? flags8 | int32_t{kFlags8PunchOutKeepsPlaying}
                                            : flags8 & ~int32_t{kFlags8PunchOutKeepsPlaying}) &
                          ~0x60;  // the standard record mode
    for (int t = 0; t < 3; ++t) GetVipTrack(vip, t)->si_TrackFlags &= ~kTrackRecordArmed;
    SampleInfo* track = GetVipTrack(vip, row.track);
    std::snprintf(track->si_Name, kPathBytes, "%s", row.name);
    track->si_RecordInput = 0;
    track->si_RecordChannelMode = 1;  // the left channel
    track->si_TrackFlags |= kTrackRecordArmed;
    vip->pi_RangeInfo.ri_Left = vip->pi_RangeInfo.ri_Right = kStart;  // the cursor
    plat::NullDeviceClock::setInputFrames(noise, 2, plat::SampleEncoding::Int16);
    stepped = 0;
    givenBack = recordThreadStats().headersGivenBack.load();
    capture.samples.clear();

    // 1: armed for the punch-in; the arrangement plays along on the engine.
    ToggleVipRecording(vip, kRate, 0, -1, 0);
    ASSERT_EQ(RecordRunning.load(), 1);
    ASSERT_EQ(PlaybackRunning.load(), 1) << "the arrangement plays through the engine";
    EXPECT_EQ(PlayUnits[0].project, vip);
    EXPECT_NE(sb_RecordState.load() & 0x1, 0u) << "armed";
    InputDeviceEntry* unit = GetRecordUnit(0);
    ASSERT_NE(unit, nullptr);
    const int64_t playedBefore = std::atomic_ref<int64_t>(PlayUnits[0].outputCounter).load();

    // Toggles just before a record buffer comes in, so that the heard
    // position usually lies ahead of the position the inputs reached; a
    // punch behind that position takes effect at once, at the inputs'
    // position.
    int64_t in = -1, out = -1, inputsAtIn = -1, inputsAtOut = -1;
    bool stopped = false;
    while (RecordRunning.load() &&
           plat::NullDeviceClock::inputFramesFed() < static_cast<uint64_t>(kFeedFrames)) {
      period();
      if (stepped % 16384 != 16384 - 512) continue;
      const int64_t heard = std::atomic_ref<int64_t>(PlayUnits[0].heardPosition).load();
      if (in < 0 && stepped > 32768) {
        // 2: the punch-in where the arrangement is heard.
        ASSERT_GT(heard, kStart) << "the heartbeat keeps the heard position";
        in = heard;
        inputsAtIn = unit->recordPosition;
        ToggleVipRecording(vip, 0, 0, -1, 0);
        EXPECT_EQ(RecordPunchIn.load(), in);
      } else if (in >= 0 && out < 0 && stepped > 65536) {
        // 3: the punch-out there.
        ASSERT_GT(heard, in);
        out = heard;
        inputsAtOut = unit->recordPosition;
        ToggleVipRecording(vip, 0, 0, -1, 0);
        EXPECT_EQ(RecordPunchOut.load(), out);
        if (!row.keepsPlaying) {
          EXPECT_EQ(PlaybackRunning.load(), 0) << "the punch-out stopped playback";
          EXPECT_EQ(RecordRunning.load(), 0) << "and with it the recording";
          stopped = true;
        } else {
          EXPECT_EQ(PlaybackRunning.load(), 1) << "the arrangement plays on";
          EXPECT_EQ(RecordRunning.load(), 1);
        }
      } else if (out >= 0 && row.keepsPlaying && stepped > 81920) {
        // The transport's stop ends the recording with the playback.
        StopPlayback(0x10);
        EXPECT_EQ(RecordRunning.load(), 0) << "the stop of the playback ended the recording";
        stopped = true;
      }
    }
    ASSERT_TRUE(stopped);
    ASSERT_GT(in, kStart);
    ASSERT_GT(out, in);
    EXPECT_EQ(PlaybackRunning.load(), 0);
    EXPECT_EQ(IsAnyInputUnitOpen(), 0) << "the record stop closed the inputs";
    // The engine rendered the arrangement past the punch-out, and the
    // output device played it.
    EXPECT_GE(std::atomic_ref<int64_t>(PlayUnits[0].outputCounter).load(), out - kStart);
    EXPECT_GT(std::atomic_ref<int64_t>(PlayUnits[0].outputCounter).load(), playedBefore);
    EXPECT_GE(capture.snapshot().size(), static_cast<size_t>(out - kStart) * 2);

    // The object holds only the punched segment, from the punch-in frame.
    const int64_t first = std::max(in, inputsAtIn);
    int64_t last = std::max(out, inputsAtOut);
    ASSERT_GT(last, first);
    auto* object = reinterpret_cast<PlayListEntry*>(ListFirst(&track->si_Objects));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(ListNext(&object->ple_Node), nullptr) << "one object";
    EXPECT_EQ(object->ple_StartZeit, first);
    if (row.keepsPlaying) {
      EXPECT_EQ(object->ple_EndZeit, last);
    } else {
      // The stop at the punch-out ends the inputs at once: a device buffer
      // they were still filling may be cut short.
      EXPECT_LE(object->ple_EndZeit, last);
      EXPECT_GT(object->ple_EndZeit, last - 4096);
      last = object->ple_EndZeit;
    }
    const int64_t from = object->ple_SourceStart;
    const fs::path take = dir.path() / "takes" / row.take;
    ASSERT_TRUE(fs::exists(take));
    const fs::path got = dir.path() / "got.raw", want = dir.path() / "want.raw";
    const std::string length = std::to_string(last - first) + "s";
    run("sox '" + take.string() + "' -t raw '" + got.string() + "' trim " + std::to_string(from) +
        "s " + length);
    run("sox -r 44100 -c 2 -b 16 -e signed-integer -t raw '" + raw.string() + "' -t raw '" +
        want.string() + "' remix 1 trim " + std::to_string(first - kStart) + "s " + length);
    const std::vector<uint8_t> a = readAll(got), b = readAll(want);
    EXPECT_EQ(a.size(), static_cast<size_t>(last - first) * 2);
    EXPECT_TRUE(a == b) << "the punched segment is not the feed's from the punch-in frame";
  }
  MainSettings.Flags8 = flags8;
}

// A record pause while the arrangement plays along stops the playback and
// keeps the recording (nothing is written meanwhile); its end starts the
// playback again, and the recording goes on into the same take.
TEST_F(RecordWithPlayback, APauseStopsAndRestartsThePlaybackAndTheRecordingGoesOn) {
  MainSettings.Flags |= 0x200;  // record with playback
  const int32_t flags8 = MainSettings.Flags8;
  MainSettings.Flags8 &= ~0x60;
  SampleInfo* track = GetVipTrack(vip, 0);
  std::snprintf(track->si_Name, kPathBytes, "%s", "Guitar");
  track->si_RecordInput = 0;
  track->si_RecordChannelMode = 1;
  track->si_TrackFlags |= kTrackRecordArmed;
  vip->pi_RangeInfo.ri_Left = vip->pi_RangeInfo.ri_Right = kStart;
  givenBack = recordThreadStats().headersGivenBack.load();
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  ASSERT_EQ(PlaybackRunning.load(), 1);
  InputDeviceEntry* unit = GetRecordUnit(0);
  for (int i = 0; i < 40; ++i) period();
  const int64_t before = unit->ru_Total[0];
  EXPECT_GT(before, 0);
  SetRecordPause(1);
  EXPECT_EQ(PlaybackRunning.load(), 0) << "the pause stopped the playback";
  EXPECT_EQ(RecordRunning.load(), 1) << "and kept the recording";
  // While paused the input's buffers are dropped.
  const int64_t paused = unit->ru_Total[0];
  for (int i = 0; i < 40; ++i) period();
  EXPECT_EQ(unit->ru_Total[0], paused);
  SetRecordPause(0);
  EXPECT_EQ(PlaybackRunning.load(), 1) << "the pause's end starts the playback again";
  for (int i = 0; i < 40; ++i) period();
  EXPECT_GT(unit->ru_Total[0], paused) << "the recording went on";
  ASSERT_EQ(StopRecording(vip, 0), 1);
  EXPECT_EQ(PlaybackRunning.load(), 0);
  EXPECT_EQ(IsAnyInputUnitOpen(), 0);
  auto* object = reinterpret_cast<PlayListEntry*>(ListFirst(&track->si_Objects));
  ASSERT_NE(object, nullptr) << "the take was kept";
  EXPECT_EQ(object->ple_StartZeit, kStart);
  MainSettings.Flags8 = flags8;
}

// The count-in before a recording with playback, at 120 BPM in 4/4 (a
// beat is 22050 frames), clicking only in the count-in:
// - one bar before a record start on beat 3 of the first bar (1.5 s): the
//   cursor moves back to the count-in's start (0), the arrangement plays
//   from there with the audio click, and the inputs run along but record
//   from the record start on;
// - two bars before beat 3 of the first bar would start before 0: the
//   count-in is cut at 0 (the output plays no pre-roll), and the clicks
//   still stop at the record start.
// The take's object starts at the record start and holds the fed frames
// from that frame on (sox); numpy finds the count-in's clicks on their
// beats in the rendered output, the bar's first from "Metronom1.wav", and
// nothing else. The cursor returns to the record start.
TEST_F(RecordWithPlayback, ACountInPlaysEarlierAndTheTakeStartsAtTheRecordStart) {
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  const auto one = plat::resourcePath("fx-preset/Metronom1.wav");
  const auto two = plat::resourcePath("fx-preset/Metronom2.wav");
  ASSERT_TRUE(one && two);
  struct Restore {
    ProgramSettings settings = MainSettings;
    ~Restore() {
      metronomeServices().loadWave = nullptr;
      FreeClickWaves();
      metronomeState() = MetronomeState{};
      MainSettings = settings;
    }
  } restore;
  InstallMetronomeServices();
  InstallClickWaveLoader();
  std::snprintf(MainSettings.MetronomWave1, sizeof MainSettings.MetronomWave1, "%s",
                one->c_str());
  std::snprintf(MainSettings.MetronomWave2, sizeof MainSettings.MetronomWave2, "%s",
                two->c_str());
  MainSettings.MetronomVolume = 1.0f;
  MainSettings.Flags2 = static_cast<int32_t>(
      (static_cast<uint32_t>(MainSettings.Flags2) | kFlags2ClickRecording) & ~kFlags2ClickPlaying);
  MainSettings.Flags6 = static_cast<int32_t>(
      (static_cast<uint32_t>(MainSettings.Flags6) | kFlags6ClickOnlyCountIn) &
      ~kFlags6MidiMetronome);
  MainSettings.Flags |= 0x200;  // record with playback
  MainSettings.Flags8 &= ~0x60;
  vip->pi_Tempo = 120;
  vip->pi_BeatsPerBar = vip->pi_BeatUnit = 4;
  // The backing is muted: the output holds only the clicks.
  GetVipTrack(vip, 1)->si_TrackFlags |= kTrackFlagMute;
  constexpr int kFeed = 8 * 16384;
  const fs::path raw = dir.path() / "noise.raw";
  run("sox -R -r 44100 -n -r 44100 -c 2 -b 16 -e signed-integer -t raw '" + raw.string() +
      "' synth " + std::to_string(kFeed) + "s whitenoise vol 0.5");
  const std::vector<uint8_t> noise = readAll(raw);
  const struct {
    int bars;
    int64_t recordStart;
    int track;
    const char* name;
    const char* take;
    const char* clicks;  // the expected clicks: position and sound
  } rows[] = {{1, 66150, 0, "Guitar", "GuitarM.wav", "((0, a), (22050, b), (44100, b))"},
              {2, 44100, 2, "Keys", "KeysM.wav", "((0, a), (22050, b))"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MainSettings.MetronomPreCount = row.bars;
    for (int t = 0; t < 3; ++t) GetVipTrack(vip, t)->si_TrackFlags &= ~kTrackRecordArmed;
    SampleInfo* track = GetVipTrack(vip, row.track);
    std::snprintf(track->si_Name, kPathBytes, "%s", row.name);
    track->si_RecordInput = 0;
    track->si_RecordChannelMode = 1;
    track->si_TrackFlags |= kTrackRecordArmed;
    vip->pi_RangeInfo.ri_Left = vip->pi_RangeInfo.ri_Right = row.recordStart;
    plat::NullDeviceClock::setInputFrames(noise, 2, plat::SampleEncoding::Int16);
    stepped = 0;
    givenBack = recordThreadStats().headersGivenBack.load();
    capture.samples.clear();

    ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
    ASSERT_EQ(PlaybackRunning.load(), 1);
    EXPECT_EQ(vip->pi_RangeInfo.ri_Left, 0) << "the cursor moved back to the count-in's start";
    EXPECT_EQ(PlayUnits[0].startPosition, 0) << "the playback starts with the count-in";
    InputDeviceEntry* unit = GetRecordUnit(0);
    ASSERT_NE(unit, nullptr);
    EXPECT_EQ(unit->ru_RecStart, row.recordStart);
    while (RecordRunning.load() &&
           plat::NullDeviceClock::inputFramesFed() < static_cast<uint64_t>(kFeed))
      period();
    ASSERT_EQ(StopRecording(vip, 0), 1);
    EXPECT_EQ(vip->pi_RangeInfo.ri_Left, row.recordStart) << "the cursor returned";
    EXPECT_EQ(vip->pi_Flags & kPiCountIn, 0u);

    // The take: at the record start, the feed from the record start's frame.
    auto* object = reinterpret_cast<PlayListEntry*>(ListFirst(&track->si_Objects));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->ple_StartZeit, row.recordStart);
    const int64_t length = object->ple_EndZeit - object->ple_StartZeit;
    ASSERT_GT(length, 16384);
    EXPECT_LE(length, kFeed - row.recordStart);
    const fs::path take = dir.path() / "takes" / row.take;
    ASSERT_TRUE(fs::exists(take));
    const fs::path got = dir.path() / "got.raw", want = dir.path() / "want.raw";
    const std::string frames = std::to_string(length) + "s";
    run("sox '" + take.string() + "' -t raw '" + got.string() + "' trim " +
        std::to_string(object->ple_SourceStart) + "s " + frames);
    run("sox -r 44100 -c 2 -b 16 -e signed-integer -t raw '" + raw.string() + "' -t raw '" +
        want.string() + "' remix 1 trim " + std::to_string(row.recordStart) + "s " + frames);
    const std::vector<uint8_t> a = readAll(got), b = readAll(want);
    EXPECT_EQ(a.size(), static_cast<size_t>(length) * 2);
    EXPECT_TRUE(a == b) << "the take is not the feed from the record start's frame";

    // The clicks of the rendered output (left channel).
    const std::vector<int16_t> out = capture.snapshot();
    ASSERT_EQ(capture.channels, 2u);
    ASSERT_GT(out.size(), size_t{2} * static_cast<size_t>(row.recordStart + 22050));
    const fs::path played = dir.path() / "played.raw";
    {
      std::FILE* f = std::fopen(played.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(out.data(), 2, out.size(), f);
      std::fclose(f);
    }
    // The output as it should be: silence but for the clicks. Its start
    // fades in over its first frames, so the comparison begins behind.
    const std::string report = testkit::expectTool(
        {"/usr/bin/python3", "-c",
         "import wave, numpy as np\n"
         "def read(p):\n"
         "    w = wave.open(p)\n"
         "    d = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').astype(int)\n"
         "    return d.reshape(-1, w.getnchannels())[:, 0]\n"
         "x = np.fromfile('" + played.string() +
             "', dtype='<i2').reshape(-1, 2)[:, 0].astype(int)\n"
         "a, b = read('" + one->string() + "'), read('" + two->string() + "')\n"
         "e = np.zeros(len(x), dtype=int)\n"
         "for at, c in " + row.clicks + ":\n"
         "    e[at:at + len(c)] += c[:len(e) - at]\n"
         "idx = np.flatnonzero(np.abs(x) > 64)\n"
         "on = idx[np.insert(np.diff(idx) > 2000, 0, True)]\n"
         "print(len(on), np.array_equal(a, b))\n"
         "print(int(np.max(np.abs(x[512:] - e[512:]))) <= 2)\n"});
    EXPECT_EQ(report, std::to_string(row.bars == 1 ? 3 : 2) + " False\nTrue\n");
    StopPlayback(0x3);
    CloseAllAudioOutUnits();
    DispatchFrameMessages();
  }
}

}  // namespace
