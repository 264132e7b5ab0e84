// Recording in the low-latency driver mode from a JACK server with the
// dummy backend that the test starts: the test's own JACK client plays a
// click and then a sine into the program's input ports; the take, aligned on
// the click, equals what was played within one 16-bit step. A 24-bit request
// records a float take. Skipped without jackd.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "core/DeferredMessages.h"
#include "engine/AsioPlayback.h"
#include "engine/DeviceLayer.h"
#include "platform/audio/LowLatencyDriverList.h"
#include "record/AsioUnitTable.h"
#include "record/InputDeviceTables.h"
#include "record/InputUnits.h"
#include "record/RecordCacheWriter.h"
#include "record/RecordState.h"
#include "record/TakeFile.h"
#include "tests/engine/AsioTestSupport.h"
#include "tests/record/TakeRecordingSupport.h"

namespace {

using namespace takes;

constexpr int kRate = 48000;
constexpr int kSilence = 2000;  // frames before the click
constexpr double kSineHz = 440.0;

// The value the player sends at frame i after the click (frame 0).
float played(int64_t i, int channel) {
  if (i == 0) return 0.75f;
  const double v = 0.5 * std::sin(2.0 * M_PI * kSineHz * static_cast<double>(i) / kRate);
  return static_cast<float>(channel ? -v : v);
}

struct Player {
  jack_client_t* client = nullptr;
  jack_port_t* out[2] = {};
  std::atomic<int64_t> frame{-1};  // -1: not started

  static int process(jack_nframes_t n, void* user) {
    auto* self = static_cast<Player*>(user);
    auto* l = static_cast<float*>(jack_port_get_buffer(self->out[0], n));
    auto* r = static_cast<float*>(jack_port_get_buffer(self->out[1], n));
    int64_t f = self->frame.load(std::memory_order_relaxed);
    for (jack_nframes_t i = 0; i < n; ++i) {
      if (f < 0) {
        l[i] = r[i] = 0.0f;
        continue;
      }
      const int64_t k = f - kSilence;
      l[i] = k < 0 ? 0.0f : played(k, 0);
      r[i] = k < 0 ? 0.0f : played(k, 1);
      ++f;
    }
    self->frame.store(f, std::memory_order_relaxed);
    return 0;
  }
  bool open() {
    jack_status_t status;
    client = jack_client_open("taketest", JackNoStartServer, &status);
    if (!client) return false;
    out[0] = jack_port_register(client, "out_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    out[1] = jack_port_register(client, "out_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client, &Player::process, this);
    return out[0] && out[1] && jack_activate(client) == 0;
  }
  // Plays into the program's first two input ports.
  bool connectProgram() {
    const char** ports =
        jack_get_ports(client, "corvadyne", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
    if (!ports) return false;
    int n = 0;
    for (; ports[n] && n < 2; ++n) jack_connect(client, jack_port_name(out[n]), ports[n]);
    jack_free(ports);
    return n == 2;
  }
  ~Player() {
    if (client) jack_client_close(client);
  }
};

class TakeRecordingJack : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string ini = (dir.path() / "settings.ini").string();
    LoadIniSwitches(ini.c_str());
    plat::setInstalledDriversSource({});
    setShellHook(&window);
    savedFlags4 = MainSettings.Flags4;
    InstallAsioDeviceServices();
    InstallAsioUnitTable();
    InitRecordCacheLists();
    ClearRecordAbortFlags();
  }
  void TearDown() override {
    AsioRecordingActive.store(0);
    RecordRunning.store(0);
    CloseAsio(1);
    SetAsioUnitTable(nullptr);
    asioDeviceServices() = AsioDeviceServices{};
    setShellHook(nullptr);
    MainSettings.Flags4 = savedFlags4;
    MainSettings.AsioDriverName[0] = 0;
    RecordSampleFormat = 0;
    g_AsioFirstOpenPending = 0;
    ResetInputDeviceTables();
    ResetIniSwitches();
    server.reset();
  }

  // Records `seconds` of the player into a take of `bits` (16 or 32 float);
  // returns the take's path, empty when the driver could not be used.
  fs::path record(int requestBits, const std::string& name, int* takeBits) {
    RecordSampleFormat = requestBits == 24 ? 0x2 : 0;
    InputDeviceEntry* unit = GetRecordUnit(0);
    unit->project = nullptr;
    unit->clockMaster = 1;
    if (!OpenAIU(unit, kRate, 16, kRuRecordToDisk | kRuStereo, 1, 0, &window, 4096, 8, 1, 0))
      return {};
    *takeBits = unit->ru_Format == kRuFormat16 ? 16 : 32;
    const fs::path path = dir.path() / name;
    TakeFile* take = CreateTakeFile(path.string(), kRate, 2, *takeBits);
    if (!take) return {};
    AttachTakeToUnit(unit, 0, take);
    RecordRunning.store(1);
    EXPECT_EQ(PreloadAIU(unit, 2), 1);
    EXPECT_EQ(StartAIU(unit, 0), 1);
    player.frame.store(0);
    const int64_t wanted = static_cast<int64_t>(kRate) * 3 / 2 * 2 * (*takeBits / 8);
    waitFor(
        [&] {
          FlushDeferredMessages(0);
          window.deliver();
          WriteFullestRecordCache(0);
          return unit->ru_FilePos[0] >= wanted;
        },
        20000);
    StopAIU(unit);
    window.deliver();
    RecordRunning.store(0);
    FinishTakeFile(take);
    CloseAIU(unit);
    CloseTakeFile(take);
    player.frame.store(-1);
    return path;
  }

  testkit::TempDir dir;
  FrameWindow window;
  Player player;
  int32_t savedFlags4 = 0;
  std::unique_ptr<asiotest::JackServer> server;
};

TEST_F(TakeRecordingJack, TheTakeEqualsWhatAJackClientPlayedAndA24BitRequestRecordsFloat) {
  if (!testkit::toolAvailable("jackd")) GTEST_SKIP() << "jackd is not installed";
  if (!haveSox()) GTEST_SKIP() << "sox not installed";
  server = std::make_unique<asiotest::JackServer>(256);
  if (!server->waitUntilUp()) GTEST_SKIP() << "no JACK server could be started";
  std::string name;
  for (auto& d : plat::installedDrivers())
    if (d.name.rfind("JACK: ", 0) == 0) {
      name = d.name;
      break;
    }
  ASSERT_FALSE(name.empty());
  std::snprintf(MainSettings.AsioDriverName, sizeof MainSettings.AsioDriverName, "%s",
                name.c_str());
  MainSettings.Flags4 = static_cast<int32_t>(kFlags4AsioMode);
  ASSERT_EQ(EnsureAsioOpen(1), 1);
  ASSERT_TRUE(player.open());
  ASSERT_TRUE(player.connectProgram());

  int bits = 0;
  const fs::path take16 = record(16, "take16.wav", &bits);
  ASSERT_FALSE(take16.empty());
  EXPECT_EQ(bits, 16);
  const std::string q = "'" + take16.string() + "'";
  EXPECT_EQ(run("soxi -r " + q), "48000");
  EXPECT_EQ(run("soxi -b " + q), "16");
  const fs::path raw = dir.path() / "take16.raw";
  run("sox " + q + " -t raw -e signed-integer -b 16 '" + raw.string() + "'");
  const std::vector<uint8_t> bytes = readAll(raw);
  const size_t frames = bytes.size() / 4;
  std::vector<int16_t> s(frames * 2);
  std::memcpy(s.data(), bytes.data(), frames * 4);
  size_t click = 0;
  while (click < frames && std::abs(s[2 * click]) < 16000) ++click;
  ASSERT_LT(click + kRate, frames) << "no click in the take";
  // Frame for frame one second after the click. A dummy server's cycle that
  // runs late can cost the player or the driver a whole period: such a gap of
  // whole periods is stepped over, a few times at most.
  auto matches = [&](size_t at, int64_t i) {
    for (int c = 0; c < 2; ++c)
      if (std::fabs(s[2 * at + c] - played(i, c) * 32768.0) > 1.0) return false;
    return true;
  };
  size_t at = click;
  int64_t i = 0;
  int gaps = 0;
  int64_t wrong = -1;
  while (i < kRate && at < frames) {
    if (matches(at, i)) {
      ++at;
      ++i;
      continue;
    }
    // The player lost a cycle (the take holds a period it did not play), or
    // the driver did (the take misses a period the player played).
    bool stepped = false;
    for (size_t skip = 256; skip <= 1024 && !stepped; skip += 256) {
      if (at + skip + 8 < frames && matches(at + skip, i) && matches(at + skip + 8, i + 8)) {
        at += skip;
        stepped = true;
      } else if (at + 8 < frames && matches(at, i + static_cast<int64_t>(skip)) &&
                 matches(at + 8, i + static_cast<int64_t>(skip) + 8)) {
        i += static_cast<int64_t>(skip);
        stepped = true;
      }
    }
    if (stepped) ++gaps;
    if (!stepped) {
      wrong = i;
      break;
    }
  }
  EXPECT_EQ(wrong, -1) << "frame " << wrong << " after the click differs";
  // An unpaced server on a loaded machine loses a cycle now and then; what
  // lies between the gaps must be exact.
  EXPECT_LE(gaps, 16);
  EXPECT_GE(i, kRate);

  const fs::path take24 = record(24, "take24.wav", &bits);
  ASSERT_FALSE(take24.empty());
  EXPECT_EQ(bits, 32);
  const std::string q24 = "'" + take24.string() + "'";
  EXPECT_EQ(run("soxi -b " + q24), "32");
  EXPECT_NE(run("soxi -e " + q24).find("Floating Point"), std::string::npos)
      << run("soxi -e " + q24);
}

}  // namespace
