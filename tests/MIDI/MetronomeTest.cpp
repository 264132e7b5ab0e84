// The metronome, the count-in and the MIDI clock output: the engine's
// parameters, MIDI clicks and clock ticks where they leave for the MIDI
// engine and at the loopback input, the audio click rendered offline and
// read back by numpy, and the count-in before a record start. Time is the
// sample position handed to each block; nothing here reads a clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "MIDI/Metronome.h"
#include "MIDI/Midi1.h"
#include "MIDI/MidiEvents.h"
#include "MIDI/MidiPlayback.h"
#include "MIDI/MidiPortTables.h"
#include "MIDI/TempoMap.h"
#include "core/Memory.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "platform/base/Paths.h"
#include "platform/midi/MidiEngine.h"
#include "platform/midi/MidiIn.h"
#include "platform/midi/MidiPorts.h"
#include "tests/MIDI/MidiTestProject.h"
#include "tests/MIDI/SmfTestFiles.h"
#include "tests/kit/TestKit.h"

namespace {

constexpr int kRate = 44100;
constexpr int64_t kBeat = 22050;  // 120 BPM

struct Sent {
  uint32_t ms;
  uint32_t message;
  int port;
};
std::mutex g_mutex;
std::vector<Sent> g_sent;

int captureJob(int count, int, const plat::MidiEngineEvent* events, int port) {
  std::lock_guard lock(g_mutex);
  for (int i = 0; i < count; ++i)
    g_sent.push_back({plat::midiEventTimeMs(events[i]), events[i].message, port});
  return 0;
}

// The click files through sox, as stereo floats of the click memory type.
float* soxLoader(const char* path, int* frames) {
  *frames = 0;
  testkit::TempDir dir;
  const auto raw = dir / "click.raw";
  if (testkit::runTool({"sox", path, "-t", "f32", "-c", "2", "-r", "44100", raw.string()})
          .exitCode != 0)
    return nullptr;
  const std::string bytes = testkit::readFile(raw);
  const int n = static_cast<int>(bytes.size() / 8);
  if (n <= 0) return nullptr;
  auto* out = static_cast<float*>(MyGlobalAllocMemPtr(static_cast<unsigned>(n) * 8u, 13));
  std::memcpy(out, bytes.data(), static_cast<size_t>(n) * 8);
  *frames = n;
  return out;
}

std::string clickFile(int i) {
  const auto p = plat::resourcePath(i == 1 ? "fx-preset/Metronom1.wav" : "fx-preset/Metronom2.wav");
  return p ? p->string() : std::string();
}

int32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 |
                              uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24);
}

class Metronome : public ::testing::Test {
 protected:
  ProgramSettings saved;
  MidiVip vip{1};
  void SetUp() override {
    saved = MainSettings;
    SetMidiDeviceNameSource(nullptr);
    plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
    ScanMidiDevicesAtStart();
    SetMidiJobStarterForTesting(captureJob);
    midiPlaybackServices() = MidiPlaybackServices{};
    metronomeServices() = MetronomeServices{};
    FreeClickWaves();
    FreeTempoSnapshots();  // no map of an earlier test's project
    metronomeState() = MetronomeState{};
    g_sent.clear();
    MainSettings.Flags2 =
        static_cast<int32_t>(static_cast<uint32_t>(MainSettings.Flags2) | kFlags2ClickPlaying);
    MainSettings.Flags6 &= ~static_cast<int32_t>(kFlags6MidiMetronome | kFlags6ClickOnlyCountIn);
    MainSettings.Flags &= ~static_cast<int32_t>(kFlagsPunch);
    MainSettings.MetronomDeviceID = 0;
    MainSettings.MetronomChannel = 9;
    MainSettings.MetronomNote1 = MainSettings.MetronomNote2 = 37;
    MainSettings.MetronomVelocity1 = 127;
    MainSettings.MetronomVelocity2 = 64;
    MainSettings.MetronomVolume = 1.0f;
    MainSettings.SyncMidiOut = 0;
  }
  void TearDown() override {
    SetMidiJobStarterForTesting(nullptr);
    FreeClickWaves();
    metronomeState() = MetronomeState{};
    metronomeServices() = MetronomeServices{};
    midiPlaybackServices() = MidiPlaybackServices{};
    plat::stopMetronom();
    ResetIniSwitches();  // a test may have loaded the settings' switches
    MainSettings = saved;
  }
  void midiMetronome() { MainSettings.Flags6 |= static_cast<int32_t>(kFlags6MidiMetronome); }
  // Blocks of `block` frames from `from` to `to` into `out` (float stereo).
  void render(int64_t from, int64_t to, int block, unsigned flags, std::vector<float>* out) {
    std::vector<float> scratch(2 * static_cast<size_t>(block));
    for (int64_t at = from; at < to; at += block) {
      const int n = static_cast<int>(std::min<int64_t>(block, to - at));
      std::fill(scratch.begin(), scratch.end(), 0.0f);
      MetronomeBlock(vip.vip, nullptr, scratch.data(), n, at, flags);
      if (out) out->insert(out->end(), scratch.begin(), scratch.begin() + 2 * n);
    }
  }
  std::vector<Sent> notesOn() {
    std::vector<Sent> out;
    for (const Sent& s : g_sent)
      if ((s.message & 0xF0) == 0x90) out.push_back(s);
    return out;
  }
};

}  // namespace

// The parameters handed to the engine: 28 bytes at their offsets, the beat
// at 120 BPM and the bar phase by position and offsets.
TEST_F(Metronome, ParametersCarryTheBeatAndTheBarPhase) {
  vip.vip->pi_BeatsPerBar = 4;
  UpdateMetronomeParameters(vip.vip, 0, 0);
  EXPECT_FALSE(plat::midiEngine().metronomRunning());  // only for the MIDI metronome
  midiMetronome();
  MainSettings.MetronomDeviceID = 3;
  MainSettings.MetronomNote1 = 36;
  struct Case {
    int64_t position;
    int32_t clickOffset;
    int offset;
    int32_t phase;
  } cases[] = {
      {0, 0, 0, 500000 - 1},
      {0, 441, 882, 500000 - 1 - 10000 - 20000},
      {kBeat, 0, 0, 500000 - 3 * 500000 - 1},
      {4 * kBeat, 0, 0, 500000 - 1},  // the next bar starts again
  };
  for (const Case& c : cases) {
    metronomeState().clickOffset = c.clickOffset;
    UpdateMetronomeParameters(vip.vip, c.position, c.offset);
    const std::vector<uint8_t> p = plat::midiEngine().metronomParam();
    ASSERT_EQ(p.size(), 28u);
    EXPECT_EQ(le32(p, 0), 3);
    EXPECT_EQ(p[4], 9);
    EXPECT_EQ(p[5], 36);
    EXPECT_EQ(p[6], 37);
    EXPECT_EQ(p[7], 127);
    EXPECT_EQ(p[8], 64);
    EXPECT_EQ(le32(p, 12), 4);
    EXPECT_EQ(le32(p, 16), 50000);
    EXPECT_EQ(le32(p, 20), 500000);
    EXPECT_EQ(le32(p, 24), c.phase) << "position " << c.position;
  }
  // Without a project: 120 BPM in 4/4 from 0.
  UpdateMetronomeParameters(nullptr, 12345, 99);
  EXPECT_EQ(le32(plat::midiEngine().metronomParam(), 24), 499999);
}

// A block holding two beats: two clicks, the bar's first accented, each
// with its note-off 50 ms later, timed from the block's engine time.
TEST_F(Metronome, TwoBeatsInABlockGiveTwoMidiClicksTheFirstOfTheBarAccented) {
  midiMetronome();
  metronomeState().clickMs = 1000.0;
  std::vector<float> buffer(2 * 2 * kBeat);
  EXPECT_EQ(MetronomeBlock(vip.vip, nullptr, buffer.data(), 2 * kBeat, 4 * kBeat - 10, 0),
            2 * kBeat);
  ASSERT_EQ(g_sent.size(), 4u);
  const uint32_t on = 0x99u | 37u << 8;
  const double msPerSample = 1000.0 / kRate;
  const uint32_t first = uint32_t(1000.0 + 10 * msPerSample);
  EXPECT_EQ(g_sent[0].message, on | 127u << 16);
  EXPECT_EQ(g_sent[0].ms, first);
  EXPECT_EQ(g_sent[1].message, 0x89u | 37u << 8);
  EXPECT_EQ(g_sent[1].ms, first + 50);
  EXPECT_EQ(g_sent[2].message, on | 64u << 16);
  EXPECT_EQ(g_sent[2].ms, first + 500);
  EXPECT_EQ(g_sent[3].ms, first + 550);
  for (const Sent& s : g_sent) EXPECT_EQ(s.port, 0);
  // The clock went on by the block; the last click is not sent twice.
  EXPECT_DOUBLE_EQ(metronomeState().clickMs, 1000.0 + 2 * kBeat * msPerSample);
  g_sent.clear();
  MetronomeBlock(vip.vip, nullptr, buffer.data(), 20, 5 * kBeat - 10, 0);
  EXPECT_TRUE(g_sent.empty());
  // Switched off for playing: nothing.
  ResetClickState();
  g_sent.clear();
  MainSettings.Flags2 &= ~static_cast<int32_t>(kFlags2ClickPlaying);
  MetronomeBlock(vip.vip, nullptr, buffer.data(), 2 * kBeat, 4 * kBeat - 10, 0);
  EXPECT_TRUE(g_sent.empty());
}

namespace {
struct Arrivals {
  std::mutex mutex;
  std::vector<uint32_t> messages;
};
void onInput(plat::HMIDIIN, uint32_t message, uintptr_t instance, uintptr_t param1, uintptr_t) {
  if (message != plat::MIM_DATA) return;
  auto* a = reinterpret_cast<Arrivals*>(instance);
  std::lock_guard lock(a->mutex);
  a->messages.push_back(static_cast<uint32_t>(param1));
}
// Waits (bounded) until `count` messages arrived; the order and content
// are what the test checks, not when they came.
size_t waitFor(Arrivals& a, size_t count) {
  for (int i = 0; i < 300; ++i) {
    {
      std::lock_guard lock(a.mutex);
      if (a.messages.size() >= count) return a.messages.size();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::lock_guard lock(a.mutex);
  return a.messages.size();
}
}  // namespace

// Through the engine to the loopback pair: the clicks' notes, and MIDI
// clock ticks of the beat scheduler.
TEST_F(Metronome, ClicksAndClockTicksArriveAtTheLoopbackInput) {
  SetMidiJobStarterForTesting(nullptr);
  midiMetronome();
  Arrivals arrivals;
  plat::HMIDIIN in = nullptr;
  ASSERT_EQ(
      plat::midiInOpen(&in, static_cast<uint32_t>(plat::findMidiInDevice(plat::kLoopbackInName)),
                       &onInput, reinterpret_cast<uintptr_t>(&arrivals), plat::CALLBACK_FUNCTION),
      plat::MMSYSERR_NOERROR);
  ASSERT_EQ(plat::midiInStart(in), plat::MMSYSERR_NOERROR);
  const int usersBefore = plat::midiEngine().deviceUsers(0);
  ASSERT_EQ(EnsureMidiOutputRunning(vip.vip) & 1, 1);
  ASSERT_EQ(EnsureMidiOutputRunning(vip.vip) & 1, 1);
  ASSERT_TRUE(plat::midiEngine().timerRunning());
  ASSERT_EQ(plat::midiEngine().deviceUsers(0), usersBefore + 1);
  metronomeState().clickMs = 0;
  std::vector<float> buffer(2 * 2 * kBeat);
  MetronomeBlock(vip.vip, nullptr, buffer.data(), 2 * kBeat, 0, 0);
  ASSERT_EQ(waitFor(arrivals, 4), 4u);
  {
    std::lock_guard lock(arrivals.mutex);
    EXPECT_EQ(arrivals.messages[0], 0x99u | 37u << 8 | 127u << 16);
    EXPECT_EQ(arrivals.messages[1] & 0xFFFF, 0x89u | 37u << 8);
    EXPECT_EQ(arrivals.messages[2], 0x99u | 37u << 8 | 64u << 16);
    EXPECT_EQ(arrivals.messages[3] & 0xFFFF, 0x89u | 37u << 8);
    arrivals.messages.clear();
  }
  // One second of MIDI clock at 120 BPM: 48 ticks.
  metronomeState().clockMs = plat::midiEngine().positionMs();
  render(0, kRate, 256, kMetronomeMidiClock, nullptr);
  EXPECT_EQ(waitFor(arrivals, 48), 48u);
  {
    std::lock_guard lock(arrivals.mutex);
    for (uint32_t m : arrivals.messages) EXPECT_EQ(m & 0xFF, 0xF8u);
  }
  StopMetronome(true);
  EXPECT_EQ(metronomeState().stateWord & 1, 0u);
  EXPECT_FALSE(plat::midiEngine().timerRunning());
  // The metronome held one user of its port, however often it was made to run.
  EXPECT_EQ(plat::midiEngine().deviceUsers(0), usersBefore);
  plat::midiInReset(in);
  plat::midiInClose(in);
}

// 24 ticks per quarter: 48 per second at 120 BPM, evenly spaced, on the
// sync output, whatever the block size; no clicks come with them.
TEST_F(Metronome, MidiClockGives48TicksPerSecondAt120Bpm) {
  MainSettings.SyncMidiOut = 0;
  for (int block : {64, 256, 1000}) {
    g_sent.clear();
    metronomeState() = MetronomeState{};
    render(0, 2 * kRate, block, kMetronomeMidiClock, nullptr);
    ASSERT_EQ(g_sent.size(), 96u) << "block " << block;
    for (size_t i = 0; i < g_sent.size(); ++i) {
      EXPECT_EQ(g_sent[i].message, 0xF8u);
      EXPECT_NEAR(double(g_sent[i].ms), i * 1000.0 / 48.0, 1.0) << "tick " << i;
    }
  }
}

// Four bars of the audio click rendered in blocks of 256 frames and written
// as a WAV file: numpy finds the onsets every 22050 samples, each click
// whole (so it went on across blocks), the bar's first one from
// "Metronom1.wav" and the others from "Metronom2.wav".
TEST_F(Metronome, TheAudioClickOverFourBarsHasItsOnsetsOnTheBeats) {
  TESTKIT_REQUIRE_TOOL("sox");
  const std::string one = clickFile(1), two = clickFile(2);
  ASSERT_FALSE(one.empty());
  ASSERT_FALSE(two.empty());
  std::snprintf(MainSettings.MetronomWave1, sizeof MainSettings.MetronomWave1, "%s", one.c_str());
  std::snprintf(MainSettings.MetronomWave2, sizeof MainSettings.MetronomWave2, "%s", two.c_str());
  metronomeServices().loadWave = soxLoader;
  LoadClickWaves();
  ASSERT_NE(metronomeState().sounds[0], nullptr);
  ASSERT_GT(metronomeState().soundFrames[0], 256);  // longer than a block
  std::vector<float> out;
  render(0, 16 * kBeat, 256, 0, &out);
  ASSERT_EQ(out.size(), size_t(2 * 16 * kBeat));

  testkit::TempDir dir;
  const auto raw = dir / "click.raw";
  const auto wav = dir / "click.wav";
  testkit::writeFile(raw, std::string(reinterpret_cast<const char*>(out.data()), out.size() * 4));
  testkit::expectTool(
      {"sox", "-t", "f32", "-r", "44100", "-c", "2", raw.string(), "-D", "-b", "16", wav.string()});
  const std::string report = RunPython(
      "import wave, numpy as np\n"
      "def read(p):\n"
      "    w = wave.open(p)\n"
      "    d = np.frombuffer(w.readframes(w.getnframes()), dtype='<i2').astype(float) / 32768\n"
      "    return d.reshape(-1, w.getnchannels())[:, 0]\n"
      "x = read('" +
      wav.string() +
      "')\n"
      "a, b = read('" +
      one + "'), read('" + two +
      "')\n"
      "idx = np.flatnonzero(np.abs(x) > 0)\n"
      "on = idx[np.insert(np.diff(idx) > 2000, 0, True)]\n"
      "fa, fb = np.flatnonzero(a)[0], np.flatnonzero(b)[0]\n"
      "starts, kinds = [], ''\n"
      "for i in on:\n"
      "    if i >= fa and np.max(np.abs(x[i - fa:i - fa + len(a)] - a)) < 1e-4:\n"
      "        starts.append(i - fa); kinds += '1'\n"
      "    elif i >= fb and np.max(np.abs(x[i - fb:i - fb + len(b)] - b)) < 1e-4:\n"
      "        starts.append(i - fb); kinds += '2'\n"
      "    else:\n"
      "        starts.append(i); kinds += '?'\n"
      "print(' '.join(str(int(v)) for v in np.diff(starts)))\n"
      "print(kinds)\n"
      "print(starts[0])\n");
  EXPECT_EQ(report,
            "22050 22050 22050 22050 22050 22050 22050 22050 22050 22050 22050 22050 22050 22050 "
            "22050\n1222122212221222\n0\n");
}

// The playback preparation (main thread) makes the project's base tempo
// record, so that the scheduler's first tempo look-up on the audio thread
// finds it and allocates nothing.
TEST_F(Metronome, ThePlaybackPreparationMakesTheBaseTempoRecord) {
  ASSERT_EQ(vip.vip->pi_BaseTempo, nullptr);
  vip.vip->pi_RangeInfo.ri_Left = 0;
  EXPECT_EQ(PrepareMidiPlayback(vip.vip, 0), 1);
  ASSERT_NE(vip.vip->pi_BaseTempo, nullptr);
  const MarkerListEntry* base = vip.vip->pi_BaseTempo;
  EXPECT_EQ(TempoMarkerAt(vip.vip, 1000), base);
  EXPECT_EQ(vip.vip->pi_BaseTempo, base);
  StopMidiPlayback(vip.vip);
}

// The scheduler reads the tempo map the main thread published for its
// project: an edit of the live map not yet recomputed (and so not yet
// published) does not reach it, the recomputation does; another project's
// published map is not read (its own live map is).
TEST_F(Metronome, TheSchedulerReadsTheTempoMapPublishedForItsProject) {
  MetronomeState& m = metronomeState();
  for (int i = 0; i < 2; ++i) {
    auto* click = static_cast<float*>(MyGlobalAllocMemPtr(4 * 8, 13));
    std::fill(click, click + 8, 0.5f);
    m.sounds[i] = click;
    m.soundFrames[i] = 4;
  }
  const auto onsets = [&](int64_t to) {
    ResetClickState();
    std::vector<float> out;
    render(0, to, 256, 0, &out);
    std::vector<int64_t> at;
    for (size_t i = 0; i < out.size() / 2; ++i)
      if (out[2 * i] != 0 && (i == 0 || out[2 * i - 2] == 0)) at.push_back(int64_t(i));
    return at;
  };
  ProjektInfo* p = vip.vip;
  TempoRecalcMap(p, 0, nullptr);  // 120 BPM published
  p->pi_Tempo = 60;
  BaseTempo(p)->mle_Tempo = 60;  // the live map, not yet recomputed
  EXPECT_EQ(onsets(4 * kBeat), (std::vector<int64_t>{0, kBeat, 2 * kBeat, 3 * kBeat}));
  TempoRecalcMap(p, 0, nullptr);  // 60 BPM published
  EXPECT_EQ(onsets(8 * kBeat), (std::vector<int64_t>{0, 2 * kBeat, 4 * kBeat, 6 * kBeat}));
  MidiVip other{1};
  other.vip->pi_Tempo = 120;
  TempoRecalcMap(other.vip, 0, nullptr);  // the other project's map published last
  EXPECT_EQ(onsets(8 * kBeat), (std::vector<int64_t>{0, 2 * kBeat, 4 * kBeat, 6 * kBeat}));
}

// Mixing: float adds the gain-scaled click; 16-bit saturates; a sound not
// loaded mixes nothing.
TEST_F(Metronome, MixClickAddsOrSaturatesByTheOutputFormat) {
  MetronomeState& m = metronomeState();
  auto* click = static_cast<float*>(MyGlobalAllocMemPtr(4 * 8, 13));
  const float samples[8] = {0.5f, -0.5f, 1.0f, -1.0f, 0.25f, 0.25f, 0.0f, 0.0f};
  std::memcpy(click, samples, sizeof samples);
  m.sounds[0] = click;
  m.soundFrames[0] = 4;
  MainSettings.MetronomVolume = 0.5f;
  float f[6] = {0.1f, 0.1f, 0, 0, 0, 0};
  EXPECT_EQ(MixClick(1, 1, f, 3, 0, false), 3);  // from frame 1: three frames fit
  EXPECT_FLOAT_EQ(f[0], 0.6f);
  EXPECT_FLOAT_EQ(f[1], -0.4f);
  EXPECT_FLOAT_EQ(f[2], 0.125f);
  int16_t s[4] = {32000, -32000, 100, 0};
  EXPECT_EQ(MixClick(1, 0, s, 2, 0, true), 2);
  EXPECT_EQ(s[0], 32767);
  EXPECT_EQ(s[1], -32768);
  EXPECT_EQ(s[2], 100 + 16384);
  EXPECT_EQ(s[3], -16384);
  EXPECT_EQ(MixClick(1, 0, f, 3, 2, false), 1);  // only one frame left in the block
  EXPECT_EQ(MixClick(2, 0, f, 3, 0, false), 0);
}

namespace {
int g_loads = 0;
float* countingLoader(const char* path, int* frames) {
  ++g_loads;
  return soxLoader(path, frames);
}
}  // namespace

// A missing or unreadable click file leaves its sound unloaded: the audio
// click is silent and nothing breaks. The blocks never try the files
// again: only the main thread's LoadClickWaves reads them.
TEST_F(Metronome, AMissingClickFileGivesASilentClick) {
  TESTKIT_REQUIRE_TOOL("sox");
  testkit::TempDir dir;
  testkit::writeFile(dir / "broken.wav", "RIFF....WAVEjunk");
  std::snprintf(MainSettings.MetronomWave1, sizeof MainSettings.MetronomWave1, "%s",
                (dir / "broken.wav").c_str());
  std::snprintf(MainSettings.MetronomWave2, sizeof MainSettings.MetronomWave2, "%s",
                (dir / "missing.wav").c_str());
  metronomeServices().loadWave = countingLoader;
  g_loads = 0;
  LoadClickWaves();
  EXPECT_EQ(g_loads, 2);
  EXPECT_EQ(metronomeState().sounds[0], nullptr);
  EXPECT_EQ(metronomeState().sounds[1], nullptr);
  std::vector<float> out;
  render(0, 4 * kBeat, 256, 0, &out);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(g_loads, 2);
}

// The count-in without a tempo marker, 2 bars in 4/4 at 120 BPM: where it
// starts and how many clicks it counts, by the record start; before 0 it
// becomes a pre-roll of whole audio blocks.
TEST_F(Metronome, TheCountInStartsTwoBarsBeforeTheRecordStart) {
  MainSettings.Flags2 |= static_cast<int32_t>(kFlags2ClickRecording);
  MainSettings.MetronomPreCount = 2;
  metronomeServices().audioBlockFrames = [] { return 256; };
  struct Case {
    int64_t recordStart;
    int64_t start;  // the count-in start position
    int clicks;
    int result;
    int64_t preRoll;
  } cases[] = {
      {18 * kBeat, 12 * kBeat, 6, int(6 * kBeat), 0},  // beat 3 of bar 5: from bar 4
      {16 * kBeat, 8 * kBeat, 8, int(8 * kBeat), 0},   // beat 1 of bar 5: from bar 3
      {4 * kBeat, 0, 8, int(8 * kBeat + 120), 88320},  // bar 2: 4 beats before 0
  };
  for (const Case& c : cases) {
    vip.vip->pi_Flags &= ~kPiCountIn;
    vip.vip->pi_RangeInfo.ri_Left = c.recordStart;
    vip.vip->pi_RangeInfo.ri_Right = c.recordStart + kRate;
    int64_t preRoll = -1;
    EXPECT_EQ(ComputeCountIn(vip.vip, &preRoll), c.result) << c.recordStart;
    EXPECT_EQ(metronomeState().countInStart, c.start) << c.recordStart;
    EXPECT_EQ(metronomeState().countInClicks, c.clicks) << c.recordStart;
    EXPECT_EQ(preRoll, c.preRoll) << c.recordStart;
    EXPECT_EQ(midiPlayState().countInLength, c.preRoll) << c.recordStart;
    EXPECT_TRUE(vip.vip->pi_Flags & kPiCountIn);
  }
  EXPECT_EQ(metronomeState().clickOffset, 120);
  // Off without the record click or without bars to count.
  MainSettings.MetronomPreCount = 0;
  EXPECT_EQ(ComputeCountIn(vip.vip, nullptr), 0);
  EXPECT_EQ(metronomeState().countInStart, -1);
  EXPECT_EQ(midiPlayState().countInLength, 0);
}

// While recording with "click only during the count-in", the clicks stop
// once the count-in's clicks are counted; without it they go on.
TEST_F(Metronome, ClicksStopAfterTheCountInWhenAskedTo) {
  midiMetronome();
  MainSettings.Flags2 |= static_cast<int32_t>(kFlags2ClickRecording);
  MainSettings.MetronomPreCount = 2;
  metronomeServices().recordingRuns = [] { return true; };
  for (bool onlyCountIn : {true, false}) {
    if (onlyCountIn)
      MainSettings.Flags6 |= static_cast<int32_t>(kFlags6ClickOnlyCountIn);
    else
      MainSettings.Flags6 &= ~static_cast<int32_t>(kFlags6ClickOnlyCountIn);
    metronomeState() = MetronomeState{};
    g_sent.clear();
    vip.vip->pi_RangeInfo.ri_Left = 16 * kBeat;
    vip.vip->pi_RangeInfo.ri_Right = 32 * kBeat;
    ComputeCountIn(vip.vip, nullptr);
    ASSERT_EQ(metronomeState().countInClicks, 8);
    // Playback runs from bar 2 on; the clicks wait for the count-in's start.
    render(4 * kBeat, 24 * kBeat, 512, 0, nullptr);
    const std::vector<Sent> on = notesOn();
    ASSERT_EQ(on.size(), onlyCountIn ? 8u : 16u) << onlyCountIn;
    // The first count-in click is accented, as each bar's first.
    EXPECT_EQ((on[0].message >> 16) & 0x7F, 127u);
    EXPECT_EQ((on[1].message >> 16) & 0x7F, 64u);
    EXPECT_EQ((on[4].message >> 16) & 0x7F, 127u);
  }
}

// The switch: both click bits with the audio click, the situation's bit
// by recording and punch mode.
TEST_F(Metronome, TheClickSwitchAndTheSituationsBits) {
  static bool recording = false, vipRecording = false;
  metronomeServices().recordingRuns = [] { return recording; };
  metronomeServices().isVipRecording = [](ProjektInfo*) { return vipRecording; };
  SetAudioClickEnabled(vip.vip, false);
  EXPECT_EQ(uint32_t(MainSettings.Flags2) & (kFlags2ClickPlaying | kFlags2ClickRecording), 0u);
  EXPECT_FALSE(IsAudioClickActive());
  SetAudioClickEnabled(vip.vip, true);
  EXPECT_EQ(uint32_t(MainSettings.Flags2) & (kFlags2ClickPlaying | kFlags2ClickRecording),
            kFlags2ClickPlaying | kFlags2ClickRecording);
  struct Case {
    bool recording, punch, vipRecording;
    uint32_t flags2;
    bool forProject, active;
  } cases[] = {
      {false, false, false, kFlags2ClickPlaying, true, true},
      {true, false, false, kFlags2ClickPlaying, false, false},
      {true, false, false, kFlags2ClickRecording, true, true},
      {true, true, false, kFlags2ClickRecording, false, false},  // another project punches
      {true, true, true, kFlags2ClickRecording, true, false},
  };
  for (const Case& c : cases) {
    recording = c.recording;
    vipRecording = c.vipRecording;
    MainSettings.Flags = c.punch ? (MainSettings.Flags | int32_t(kFlagsPunch))
                                 : (MainSettings.Flags & ~int32_t(kFlagsPunch));
    MainSettings.Flags2 =
        int32_t((uint32_t(MainSettings.Flags2) & ~(kFlags2ClickPlaying | kFlags2ClickRecording)) |
                c.flags2);
    EXPECT_EQ(IsClickOnForProject(vip.vip), c.forProject);
    EXPECT_EQ(IsAudioClickActive(), c.active);
  }
  midiMetronome();
  EXPECT_FALSE(IsAudioClickActive());
  recording = vipRecording = false;
}

// A metronome device that is gone: nothing is reported, the clicks go
// nowhere and the scheduler carries on.
TEST_F(Metronome, AGoneMetronomeDeviceLeavesTheClicksSilent) {
  SetMidiJobStarterForTesting(nullptr);
  midiMetronome();
  MainSettings.MetronomDeviceID = 99;
  EXPECT_EQ(EnsureMidiOutputRunning(vip.vip) & 1, 1);
  std::vector<float> buffer(2 * 512);
  midiPlayState().lastJobResult = 0;
  for (int64_t at = 0; at < 2 * kBeat; at += 512)
    EXPECT_EQ(MetronomeBlock(vip.vip, nullptr, buffer.data(), 512, at, 0), 512);
  EXPECT_NE(midiPlayState().lastJobResult, 0);
  EXPECT_EQ(metronomeState().lastClick, 2 * kBeat);  // the last block reaches the third beat
  StopMetronome(true);
  midiPlayState().lastJobResult = 0;
}

// With a tempo marker in force at the record start (and the settings'
// "NewTempoMapMetronome" on), the count-in counts whole bars of that
// marker back from the bar of the record start, and its clicks follow the
// marker's tempo before the record start.
TEST_F(Metronome, TheCountInFollowsTheTempoMarkerInForce) {
  testkit::TempDir dir;
  const std::string none = (dir / "none.ini").string();
  LoadIniSwitches(none.c_str());
  LoadIniTypedSettings(none.c_str());
  ASSERT_EQ(GetIniValue(120), 1);
  midiMetronome();
  MainSettings.Flags2 |= static_cast<int32_t>(kFlags2ClickRecording);
  MainSettings.MetronomPreCount = 2;
  metronomeServices().recordingRuns = [] { return true; };
  // 120 BPM for the first bar, then 60 BPM: bars of 176400 samples.
  ASSERT_NE(InsertTempoMarker(vip.vip, 4 * kBeat, 0, 60.0), nullptr);
  TempoRecalcMap(vip.vip, 0, nullptr);
  const int64_t bar = 4 * kRate;
  const int64_t S = 4 * kBeat + 2 * bar;  // the start of the fourth bar
  vip.vip->pi_RangeInfo.ri_Left = S;
  vip.vip->pi_RangeInfo.ri_Right = S + bar;
  EXPECT_EQ(ComputeCountIn(vip.vip, nullptr), 2 * bar);
  EXPECT_EQ(metronomeState().countInStart, 4 * kBeat);
  EXPECT_EQ(metronomeState().countInClicks, 8);
  EXPECT_TRUE(metronomeState().countInTempoValid);
  render(0, S, 512, 0, nullptr);
  const std::vector<Sent> on = notesOn();
  ASSERT_EQ(on.size(), 8u);
  for (size_t i = 0; i < on.size(); ++i) {
    // One beat a second from the count-in's start, on the engine's clock.
    EXPECT_NEAR(double(on[i].ms), (4 * kBeat + int64_t(i) * kRate) * 1000.0 / kRate, 1.0) << i;
    EXPECT_EQ((on[i].message >> 16) & 0x7F, i % 4 == 0 ? 127u : 64u) << i;
  }
}
