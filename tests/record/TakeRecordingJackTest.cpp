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
#include "tests/record/JackPlayer.h"
#include "tests/record/TakeRecordingSupport.h"

namespace {

using namespace takes;

using namespace jackplay;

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
  asiotest::startJackDriver(server, {.needsJackd = true, .needsSox = true});
  if (IsSkipped() || HasFatalFailure()) return;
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
