// The driver's questions and requests to its host: the time-info question
// that picks the switch callback, the reset request when the stream's period
// changes, and the buffer index that reveals late switches.
#include <gtest/gtest.h>

#include <vector>

#include "WaveTestSupport.h"
#include "platform/audio/LowLatencyDriver.h"
#include "platform/audio/LowLatencyDriverList.h"

using namespace plat;

namespace {

struct Host {
  bool timeInfo = true;
  int plain = 0, timed = 0;
  std::vector<int32_t> messages;
  int32_t indexDuringSwitch = -1;
  LowLatencyDriver* driver = nullptr;

  static int32_t message(int32_t selector, int32_t value, void* user) {
    auto* h = static_cast<Host*>(user);
    h->messages.push_back(selector);
    if (selector == kDriverSelectorSupported) return value == kDriverSupportsTimeInfo;
    if (selector == kDriverSupportsTimeInfo) return h->timeInfo;
    return 1;
  }
  static void timed_(const DriverTimeInfo&, int32_t, bool, void* user) {
    auto* h = static_cast<Host*>(user);
    ++h->timed;
    h->driver->currentBufferIndex(h->indexDuringSwitch);
  }
  static void plain_(int32_t, bool, void* user) { ++static_cast<Host*>(user)->plain; }
  DriverCallbacks callbacks() {
    DriverCallbacks c;
    c.bufferSwitchTimeInfo = &timed_;
    c.bufferSwitch = &plain_;
    c.message = &message;
    c.user = this;
    return c;
  }
};

class DriverMessages : public audiotest::WaveTest {};

TEST_F(DriverMessages, AHostWithoutTimeInfoGetsThePlainSwitch) {
  for (bool timeInfo : {true, false}) {
    LowLatencyDriver driver(nullDevices().front());
    ASSERT_TRUE(driver.init());
    Host host;
    host.timeInfo = timeInfo;
    host.driver = &driver;
    DriverBufferInfo infos[1] = {{false, 0, {}}};
    ASSERT_EQ(driver.createBuffers(infos, 1, 64, host.callbacks()), DriverResult::Ok);
    std::vector<float> out(64 * 8);
    driver.process(out.data(), nullptr, 64, {});
    EXPECT_EQ(host.timed, timeInfo ? 1 : 0);
    EXPECT_EQ(host.plain, timeInfo ? 0 : 1);
  }
}

TEST_F(DriverMessages, ALatePeriodShowsTheOtherBufferAndAPeriodChangeAsksForAReset) {
  LowLatencyDriver driver(nullDevices().front());
  ASSERT_TRUE(driver.init());
  Host host;
  host.driver = &driver;
  DriverBufferInfo infos[1] = {{false, 0, {}}};
  ASSERT_EQ(driver.createBuffers(infos, 1, 64, host.callbacks()), DriverResult::Ok);
  std::vector<float> out(128 * 8, 1.0f);
  driver.process(out.data(), nullptr, 64, {});
  EXPECT_EQ(host.indexDuringSwitch, 0);
  driver.process(out.data(), nullptr, 64, StreamStatus{true, false});
  EXPECT_EQ(host.indexDuringSwitch, 0) << "index 1 switched while the device was past it";
  int32_t index = -1;
  ASSERT_EQ(driver.currentBufferIndex(index), DriverResult::Ok);
  EXPECT_EQ(index, 0);

  host.messages.clear();
  driver.process(out.data(), nullptr, 128, {});
  driver.process(out.data(), nullptr, 128, {});
  EXPECT_EQ(host.messages, std::vector<int32_t>{kDriverResetRequest}) << "asked once";
  EXPECT_EQ(host.timed, 2);
  for (float v : out) ASSERT_EQ(v, 0.0f);
}

TEST(InstalledDrivers, TestsCanScriptTheList) {
  setInstalledDriversSource([] {
    return std::vector<InstalledDriver>{{"A", [] { return std::unique_ptr<AudioDriver>(); }}};
  });
  auto list = installedDrivers();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].name, "A");
  setInstalledDriversSource({});
  EXPECT_EQ(installedDrivers().back().name, "Null Audio Device");
}

}  // namespace
