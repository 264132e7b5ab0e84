// The record start into an arrangement in the low-latency driver mode, on
// a JACK server with the dummy backend that the test starts: two armed mono
// tracks on the driver's input pair (left and right) record 24-bit takes
// named after the tracks; a JACK client plays a click and then a sine and
// its negation into the program's inputs. The dummy server is not paced
// and a loaded machine makes it skip periods, so the takes are checked by
// what they hold (the click, then the played frames, a skipped period
// stepped over), not by when it arrived. Skipped without jackd or sox, or
// when no server comes up.
#include <gtest/gtest.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "arranger/model/ObjectSplit.h"
#include "core/DeferredMessages.h"
#include "core/PathTable.h"
#include "core/ProjectLifecycle.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "core/StartupDefaults.h"
#include "core/SystemBase.h"
#include "core/WaveProjectServices.h"
#include "engine/ASIO/AsioHost.h"
#include "engine/AsioPlayback.h"
#include "engine/DeviceLayer.h"
#include "platform/audio/LowLatencyDriverList.h"
#include "platform/base/Thread.h"
#include "platform/base/Time.h"
#include "record/AsioUnitTable.h"
#include "record/InputDeviceTables.h"
#include "record/InputUnits.h"
#include "record/RecordCacheWriter.h"
#include "record/RecordStart.h"
#include "record/RecordState.h"
#include "record/TakeNames.h"
#include "tests/engine/AsioTestSupport.h"
#include "tests/kit/ScriptedUiHook.h"
#include "tests/record/JackPlayer.h"
#include "tests/record/TakeRecordingSupport.h"

namespace {

using namespace takes;
using namespace jackplay;

// A take's frames as floats (full scale 1.0), read by sox.
std::vector<float> framesOf(const fs::path& take, const fs::path& raw) {
  run("sox '" + take.string() + "' -t raw -e floating-point -b 32 '" + raw.string() + "'");
  const std::vector<uint8_t> bytes = readAll(raw);
  std::vector<float> out(bytes.size() / 4);
  if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 4);
  return out;
}

// The frames after the click that equal what the player played on
// `channel` (within a 24-bit step and a little), a period the server
// skipped on either side stepped over; -1 when there is no click.
int64_t matchedAfterClick(const std::vector<float>& take, int channel, int64_t wanted,
                          int64_t* click, std::string* where = nullptr) {
  size_t at = 0;
  while (at < take.size() && std::fabs(take[at] - 0.75f) > 1e-3f) ++at;
  *click = static_cast<int64_t>(at);
  if (at >= take.size()) return -1;
  const auto same = [&](size_t p, int64_t i) {
    return p < take.size() && std::fabs(take[p] - played(i, channel)) < 1e-4f;
  };
  int64_t i = 0;
  int gaps = 0;
  while (i < wanted && at < take.size()) {
    if (same(at, i)) {
      ++at;
      ++i;
      continue;
    }
    bool stepped = false;
    for (size_t skip = 256; skip <= 1024 && !stepped; skip += 256) {
      if (same(at + skip, i) && same(at + skip + 8, i + 8)) {
        at += skip;
        stepped = true;
      } else if (same(at, i + static_cast<int64_t>(skip)) &&
                 same(at + 8, i + static_cast<int64_t>(skip) + 8)) {
        i += static_cast<int64_t>(skip);
        stepped = true;
      }
    }
    if (!stepped || ++gaps > 8) break;
  }
  if (where != nullptr && i < wanted) {
    // Where the take stopped matching, for a failure message.
    char text[200];
    std::snprintf(
        text, sizeof text, "take frame %zu of %zu, %d gaps; take %.5f %.5f, played %.5f %.5f", at,
        take.size(), gaps, at < take.size() ? take[at] : 0.0f,
        at + 1 < take.size() ? take[at + 1] : 0.0f, played(i, channel), played(i + 1, channel));
    *where = text;
  }
  return i;
}

class RecordStartJack : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    InstallWaveProjectServices();
    plat::setInstalledDriversSource({});
    setShellHook(&window);
    flags = MainSettings.Flags;
    flags4 = MainSettings.Flags4;
    MainSettings.Flags &= ~0x20Cu;  // no VIP record mode, live input or play while recording
    InstallAsioDeviceServices();
    InstallAsioUnitTable();
    InitRecordCacheLists();
    ClearRecordAbortFlags();
    NewProjektParams r;
    r.np_Kind = kProjektKindVip;
    r.np_Tracks = 3;
    r.np_Name = "Song.VIP";
    vip = GlobalNewProjekt(&r);
    ASSERT_NE(vip, nullptr);
    vip->pi_SampleRate = kRate;
    SetPathById(43, vip, (dir.path() / "takes").string().append("/").c_str());
  }
  void TearDown() override {
    if (RecordRunning.load() && vip) StopRecording(vip, 0);
    player.frame.store(-1);
    AsioRecordingActive.store(0);
    RecordRunning.store(0);
    CloseAsio(1);
    SetAsioUnitTable(nullptr);
    asioDeviceServices() = AsioDeviceServices{};
    StopRecordThread();
    FlushRecordCache();
    if (vip) DeleteProjekt(vip);
    waveProjectServices() = WaveProjectServices{};
    FreeSystemBase();
    setShellHook(nullptr);
    MainSettings.Flags = flags;
    MainSettings.Flags4 = flags4;
    MainSettings.AsioDriverName[0] = 0;
    RecordSampleFormat = 0;
    g_AsioFirstOpenPending = 0;
    // The unpaced server may have lost buffers and warned: later tests
    // start with the run's warning not shown.
    ResetLostBufferWarningForTesting();
    ResetInputDeviceTables();
    server.reset();
  }
  void arm(int track, const char* name, int mode, int input = 0) {
    SampleInfo* t = GetVipTrack(vip, track);
    std::snprintf(t->si_Name, kPathBytes, "%s", name);
    t->si_RecordInput = input;
    t->si_RecordChannelMode = mode;
    t->si_TrackFlags |= kTrackRecordArmed;
  }
  PlayListEntry* firstObject(int track) {
    return reinterpret_cast<PlayListEntry*>(ListFirst(&GetVipTrack(vip, track)->si_Objects));
  }

  testkit::TempDir dir;
  FrameWindow window;
  Player player;
  ProjektInfo* vip = nullptr;
  int32_t flags = 0, flags4 = 0;
  std::unique_ptr<asiotest::JackServer> server;
};

TEST_F(RecordStartJack, TwoArmedTracksRecordTheirChannelsInto24BitTakes) {
  asiotest::startJackDriver(server, {.needsJackd = true, .needsSox = true});
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(player.open());
  ASSERT_TRUE(player.connectProgram());

  RecordSampleFormat = 0x2;  // 24 bit
  arm(0, "Guitar", 1);
  arm(2, "Bass", 2);
  vip->pi_RangeInfo.ri_Left = 4800;
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  EXPECT_EQ(RecordTrackCount, 2);
  InputDeviceEntry* unit = GetRecordUnit(0);
  EXPECT_EQ(unit->ru_Targets, 2) << "the two tracks share the input pair's unit";
  player.frame.store(0);
  // Until a second after the click reached both takes, or 20 s.
  const int64_t wanted = kSilence + 2 * int64_t{kRate};
  waitFor(
      [&] {
        FlushDeferredMessages(0);
        window.deliver();
        WriteFullestRecordCache(0);
        return unit->ru_Total[0] >= wanted && unit->ru_Total[1] >= wanted;
      },
      20000);
  ASSERT_EQ(StopRecording(vip, 0), 1);
  player.frame.store(-1);
  EXPECT_EQ(IsAnyInputUnitOpen(), 0);

  const struct {
    int track;
    const char* file;
    int channel;
  } rows[] = {{0, "Guitar_M24.wav", 0}, {2, "Bass_M24.wav", 1}};
  int64_t clicks[2] = {};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.file);
    const fs::path take = dir.path() / "takes" / row.file;
    ASSERT_TRUE(fs::exists(take));
    const std::string q = "'" + take.string() + "'";
    EXPECT_EQ(run("soxi -b " + q), "24");
    EXPECT_EQ(run("soxi -r " + q), "48000");
    EXPECT_EQ(run("soxi -c " + q), "1");
    const std::vector<float> frames = framesOf(take, dir.path() / "take.raw");
    int64_t& click = clicks[&row - rows];
    std::string where;
    const int64_t matched = matchedAfterClick(frames, row.channel, kRate / 2, &click, &where);
    ASSERT_GE(matched, 0) << "no click in the take";
    EXPECT_GE(matched, kRate / 2) << "the take differs from the played frames after " << matched
                                  << " (" << where << ")";
    PlayListEntry* object = firstObject(row.track);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->ple_StartZeit, 4800) << "at the record start";
    EXPECT_EQ(object->ple_EndZeit - object->ple_StartZeit, static_cast<int64_t>(frames.size()));
  }
  EXPECT_EQ(clicks[0], clicks[1]) << "the channels of one unit arrive together";
  ASSERT_NE(firstObject(0), nullptr);
  ASSERT_NE(firstObject(2), nullptr);
  EXPECT_NE(firstObject(0)->ple_Group, 0);
  EXPECT_EQ(firstObject(0)->ple_Group, firstObject(2)->ple_Group);
}

// The mono track on the first input pair's left channel and a stereo track
// on the second pair: Guitar_M24 and Bass_24, the stereo take holding both
// played channels; both objects at the record start.
TEST_F(RecordStartJack, AMonoAndAStereoTrackOnTwoInputPairsRecord24BitTakes) {
  asiotest::startJackDriver(server, {.channels = 4, .needsJackd = true, .needsSox = true});  // two capture pairs
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(player.open());
  ASSERT_TRUE(player.connectProgram(2)) << "the driver has two input pairs";

  RecordSampleFormat = 0x2;  // 24 bit
  arm(0, "Guitar", 1, 0);
  arm(2, "Bass", 4, 1);
  vip->pi_RangeInfo.ri_Left = 4800;
  ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
  EXPECT_EQ(RecordTrackCount, 2);
  InputDeviceEntry* units[2] = {GetTrackInputEntry(GetVipTrack(vip, 0)),
                                GetTrackInputEntry(GetVipTrack(vip, 2))};
  ASSERT_NE(units[0], units[1]) << "one unit per input pair";
  player.frame.store(0);
  const int64_t wanted = kSilence + 2 * int64_t{kRate};
  waitFor(
      [&] {
        FlushDeferredMessages(0);
        window.deliver();
        WriteFullestRecordCache(0);
        return units[0]->ru_Total[0] >= wanted && units[1]->ru_Total[0] >= wanted;
      },
      20000);
  ASSERT_EQ(StopRecording(vip, 0), 1);
  player.frame.store(-1);
  EXPECT_EQ(IsAnyInputUnitOpen(), 0);

  const fs::path folder = dir.path() / "takes";
  const fs::path mono = folder / "Guitar_M24.wav", stereo = folder / "Bass_24.wav";
  ASSERT_TRUE(fs::exists(mono));
  ASSERT_TRUE(fs::exists(stereo));
  EXPECT_TRUE(fs::exists(folder / "Guitar_M24.HDP"));
  EXPECT_TRUE(fs::exists(folder / "Bass_24.HDP"));
  EXPECT_EQ(run("soxi -b '" + stereo.string() + "'"), "24");
  EXPECT_EQ(run("soxi -c '" + mono.string() + "'"), "1");
  EXPECT_EQ(run("soxi -c '" + stereo.string() + "'"), "2");
  const std::vector<float> left = framesOf(mono, dir.path() / "mono.raw");
  const std::vector<float> both = framesOf(stereo, dir.path() / "stereo.raw");
  std::vector<float> channels[2];
  for (size_t i = 0; i + 1 < both.size(); i += 2) {
    channels[0].push_back(both[i]);
    channels[1].push_back(both[i + 1]);
  }
  const struct {
    const std::vector<float>* frames;
    int channel;
  } rows[] = {{&left, 0}, {&channels[0], 0}, {&channels[1], 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(&row - rows);
    int64_t click = 0;
    const int64_t matched = matchedAfterClick(*row.frames, row.channel, kRate / 2, &click);
    ASSERT_GE(matched, 0) << "no click in the take";
    EXPECT_GE(matched, kRate / 2) << "the take differs from the played frames after " << matched;
  }
  for (int track : {0, 2}) {
    ASSERT_NE(firstObject(track), nullptr);
    EXPECT_EQ(firstObject(track)->ple_StartZeit, 4800) << "at the record start";
  }
}

// Without an arrangement, as the record dialog records a wave project: one
// unit on the driver's input pair, mono on the right channel, 24 bits; the
// kept take is the wave project Vocal00 with its "Take1" range and project
// file, and it holds what the player sent on that channel.
TEST_F(RecordStartJack, ATakeWithoutAnArrangementRecordsIntoAWaveProjectOfItsOwn) {
  asiotest::startJackDriver(server, {.needsJackd = true, .needsSox = true});
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_TRUE(player.open());
  ASSERT_TRUE(player.connectProgram());

  MainSettings.Flags &= ~0x400;  // the take stays a wave project
  const fs::path folder = dir.path() / "wave takes";
  SetPathById(43, nullptr, (folder.string() + "/").c_str());
  std::snprintf(TakeFileName, sizeof TakeFileName, "%s", "Vocal.HDP");
  RecordSampleFormat = 0x2;  // 24 bit
  InputDeviceEntry* unit = GetRecordUnit(0);
  unit->project = nullptr;
  unit->clockMaster = 1;
  ASSERT_EQ(OpenAIU(unit, kRate, 16, 0x240u | kRuRecordToDisk, 2, 0, &window, 4096, 8, 1, 0), 1);
  unit->ru_TargetOn[0] = 0;
  unit->ru_TargetOn[1] = 1;  // the right channel
  ASSERT_EQ(PrepareRecordTargets(unit, 0, nullptr, -1), 1);
  EXPECT_EQ(unit->ru_SI[0], nullptr);
  ASSERT_NE(unit->ru_SI[1], nullptr);
  RecordRunning.store(1);
  ASSERT_EQ(PreloadAIU(unit, 2), 1);
  ASSERT_EQ(StartAIU(unit, 0), 1);
  player.frame.store(0);
  const int64_t wanted = kSilence + int64_t{kRate};
  waitFor(
      [&] {
        FlushDeferredMessages(0);
        window.deliver();
        WriteFullestRecordCache(0);
        return unit->ru_Total[1] >= wanted;
      },
      20000);
  StopAIU(unit);
  window.deliver();
  FlushRecordCache();
  RecordRunning.store(0);
  EXPECT_EQ(UpdateAfterRecording(unit, 1, 1, 1, nullptr, nullptr, -1, 0), nullptr);
  CloseAIU(unit);
  player.frame.store(-1);
  TakeFileName[0] = 0;

  const fs::path take = folder / "Vocal00.wav";
  ASSERT_TRUE(fs::exists(take));
  EXPECT_TRUE(fs::exists(folder / "Vocal00.HDP"));
  const std::string q = "'" + take.string() + "'";
  EXPECT_EQ(run("soxi -b " + q), "24");
  EXPECT_EQ(run("soxi -c " + q), "1");
  EXPECT_EQ(run("soxi -r " + q), std::to_string(kRate));
  const std::vector<float> frames = framesOf(take, dir.path() / "take.raw");
  int64_t click = 0;
  const int64_t matched = matchedAfterClick(frames, 1, kRate / 2, &click);
  ASSERT_GE(matched, 0) << "no click in the take";
  EXPECT_GE(matched, kRate / 2) << "the take differs from the played frames after " << matched;
  ProjektInfo* wave = nullptr;
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n))
    if (strcasecmp(reinterpret_cast<ProjektInfo*>(n)->pi_Name, "Vocal00.HDP") == 0)
      wave = reinterpret_cast<ProjektInfo*>(n);
  ASSERT_NE(wave, nullptr);
  EXPECT_EQ(wave->pi_Length, static_cast<int64_t>(frames.size()));
  auto* range = reinterpret_cast<MarkerListEntry*>(ListFirst(&wave->pi_Ranges));
  ASSERT_NE(range, nullptr);
  EXPECT_STREQ(range->mle_Name, "Take1");
  EXPECT_EQ(range->mle_End - range->mle_Start, static_cast<int64_t>(frames.size()));
}

// The record start asks the driver for the rate and records at the rate it
// runs at: the dummy server runs at 48 kHz, a start asked for 44.1 kHz
// gives 48 kHz takes.
TEST_F(RecordStartJack, TheTakesHaveTheRateTheDriverRunsAt) {
  asiotest::startJackDriver(server, {.needsJackd = true, .needsSox = true});
  if (IsSkipped() || HasFatalFailure()) return;
  arm(0, "Guitar", 4);
  ASSERT_NE(StartRecording(vip, 44100, kStartNoRecordDisplay), 0);
  EXPECT_EQ(AsioRecordRate, kRate);
  InputDeviceEntry* unit = GetRecordUnit(0);
  EXPECT_EQ(unit->rate, kRate);
  waitFor(
      [&] {
        FlushDeferredMessages(0);
        window.deliver();
        WriteFullestRecordCache(0);
        return unit->ru_Total[0] >= kRate / 4;
      },
      20000);
  ASSERT_EQ(StopRecording(vip, 0), 1);
  const fs::path take = dir.path() / "takes" / "Guitar.wav";
  ASSERT_TRUE(fs::exists(take));
  EXPECT_EQ(run("soxi -r '" + take.string() + "'"), std::to_string(kRate));
  EXPECT_EQ(run("soxi -c '" + take.string() + "'"), "2");
}

// Periods that come late make the driver lose buffers while the recording
// runs: the stop warns once (message 1220), and the next recording's stop,
// though it loses buffers as well, does not warn again in this run of the
// program. Without the driver's buffer index the switch times its calls by
// the engine's counter, which runs here eight times as fast as the server.
TEST_F(RecordStartJack, BuffersLostDuringARecordingWarnOnceAtItsStop) {
  testkit::ScriptedUiHook ui;
  window.mainThread = plat::currentThreadId();  // the stop's message box is shown here
  asiotest::startJackDriver(server, {.needsJackd = true, .open = false});
  if (IsSkipped() || HasFatalFailure()) return;
  const std::string switches = (dir.path() / "switches.ini").string();
  LoadIniSwitches(switches.c_str());
  LoadIniTypedSettings(switches.c_str());
  SetIniValue(56, 1);  // "DisableDroppedASIOBufferHWDetection"
  asioHostHooks().counter = [] { return plat::highResCounter() * 8; };
  struct Restore {
    ~Restore() {
      ResetIniSwitches();
      asioHostHooks().counter = nullptr;
    }
  } restore;
  ASSERT_EQ(EnsureAsioOpen(1), 1);
  ResetLostBufferWarningForTesting();
  const auto warnings = [&] {
    int n = 0;
    for (const auto& r : ui.records())
      n += r.kind == testkit::ScriptedUiHook::Record::Kind::MessageBox &&
           r.text.find("ASIO buffer size") != std::string::npos;
    return n;
  };
  arm(0, "Guitar", 4);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_NE(StartRecording(vip, kRate, kStartNoRecordDisplay), 0);
    InputDeviceEntry* unit = GetRecordUnit(0);
    waitFor(
        [&] {
          FlushDeferredMessages(0);
          window.deliver();
          WriteFullestRecordCache(0);
          return g_AsioLostBuffers.load() > 5 && unit->ru_Total[0] >= 4096;
        },
        20000);
    EXPECT_GT(g_AsioLostBuffers.load(), 5) << "the late periods were counted as lost";
    EXPECT_EQ(warnings(), pass) << "nothing is shown while recording";
    ASSERT_EQ(StopRecording(vip, 0), 1);
    EXPECT_EQ(warnings(), 1) << "the first stop warns, the second does not";
  }
  EXPECT_TRUE(fs::exists(dir.path() / "takes" / "Guitar.wav"));
}

}  // namespace
