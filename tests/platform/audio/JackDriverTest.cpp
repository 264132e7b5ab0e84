// The low-latency driver against a real JACK server with the dummy backend,
// which this test starts under a name of its own and always stops. Without
// jackd, or when the server does not come up, the test is skipped.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/audio/LowLatencyDriver.h"
#include "tests/platform/audio/JackTestServer.h"

using namespace plat;

namespace {

struct SwitchCheck {
  std::atomic<int> count{0};
  std::atomic<bool> wrongIndex{false};
  std::atomic<bool> wrongPosition{false};
  int32_t lastIndex = 1;
  int64_t lastPosition = -256;

  static void bufferSwitch(const DriverTimeInfo& time, int32_t index, bool, void* user) {
    auto* self = static_cast<SwitchCheck*>(user);
    if (index != (self->lastIndex ^ 1)) self->wrongIndex = true;
    if (time.samplePosition != self->lastPosition + 256) self->wrongPosition = true;
    self->lastIndex = index;
    self->lastPosition = time.samplePosition;
    self->count.fetch_add(1);
  }
};

TEST(JackDriver, RunsTheBufferSwitchForHundredsOfPeriodsOnADummyServer) {
  testkit::JackTestServer server("test", 256);
  if (!server.waitUntilUp()) GTEST_SKIP() << "no JACK server could be started";
  const auto devices = rtAudioDevices(BackendKind::Jack);
  if (devices.empty()) GTEST_SKIP() << "no JACK server could be started";

  LowLatencyDriver driver(devices.front());
  ASSERT_TRUE(driver.init());
  int32_t minSize, maxSize, preferred, granularity;
  ASSERT_EQ(driver.getBufferSize(minSize, maxSize, preferred, granularity), DriverResult::Ok);
  EXPECT_EQ(preferred, 256);
  EXPECT_EQ(minSize, maxSize);
  double rate = 0;
  ASSERT_EQ(driver.getSampleRate(rate), DriverResult::Ok);
  EXPECT_EQ(rate, 48000);
  EXPECT_EQ(driver.canSampleRate(44100), DriverResult::NoClock);
  EXPECT_EQ(driver.sampleType(), DriverSampleType::Float32LSB);

  int32_t inputs = 0, outputs = 0;
  ASSERT_EQ(driver.getChannels(inputs, outputs), DriverResult::Ok);
  ASSERT_GE(inputs, 1);
  ASSERT_GE(outputs, 1);
  DriverBufferInfo infos[2] = {{true, 0, {}}, {false, 0, {}}};
  SwitchCheck check;
  ASSERT_EQ(driver.createBuffers(infos, 2, preferred, {&SwitchCheck::bufferSwitch, &check}),
            DriverResult::Ok);
  int32_t inLatency = 0, outLatency = 0;
  ASSERT_EQ(driver.getLatencies(inLatency, outLatency), DriverResult::Ok);
  EXPECT_GE(outLatency, 256);
  ASSERT_EQ(driver.start(), DriverResult::Ok);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (check.count.load() < 300 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  int64_t position = 0, time = 0;
  EXPECT_EQ(driver.getSamplePosition(position, time), DriverResult::Ok);
  ASSERT_EQ(driver.stop(), DriverResult::Ok);
  EXPECT_GE(check.count.load(), 300);
  EXPECT_GE(position, 299 * 256);
  EXPECT_FALSE(check.wrongIndex);
  EXPECT_FALSE(check.wrongPosition);
  EXPECT_EQ(driver.disposeBuffers(), DriverResult::Ok);
  driver.exit();
}

}  // namespace
