#include "platform/audio/LowLatencyDriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "WaveTestSupport.h"

using namespace plat;

namespace {

struct Switches {
  std::vector<int32_t> indices;
  std::vector<int64_t> positions;
  // Copies input channel 0 to output channel 1, as a host would.
  DriverBufferInfo* infos = nullptr;
  size_t bytes = 0;

  static void bufferSwitch(const DriverTimeInfo& time, int32_t index, bool, void* user) {
    auto* self = static_cast<Switches*>(user);
    if (self->indices.size() < self->indices.capacity()) {
      self->indices.push_back(index);
      self->positions.push_back(time.samplePosition);
    }
    if (self->infos)
      std::memcpy(self->infos[1].buffers[index], self->infos[0].buffers[index], self->bytes);
  }
};

class LowLatencyDriverTest : public audiotest::WaveTest {
 protected:
  LowLatencyDriver driver{nullDevices().front()};
};

TEST_F(LowLatencyDriverTest, ReportsTheDeviceAndSwitchesDoubleBuffersWithAFrameCounter) {
  ASSERT_TRUE(driver.init());
  int32_t in = 0, out = 0;
  ASSERT_EQ(driver.getChannels(in, out), DriverResult::Ok);
  EXPECT_EQ(in, 8);
  EXPECT_EQ(out, 8);
  int32_t minSize, maxSize, preferred, granularity;
  ASSERT_EQ(driver.getBufferSize(minSize, maxSize, preferred, granularity), DriverResult::Ok);
  EXPECT_EQ(preferred, 256);
  EXPECT_EQ(granularity, -1);
  EXPECT_EQ(driver.setSampleRate(44100), DriverResult::Ok);
  double rate = 0;
  ASSERT_EQ(driver.getSampleRate(rate), DriverResult::Ok);
  EXPECT_EQ(rate, 44100);

  DriverBufferInfo infos[3] = {{true, 0, {}}, {false, 1, {}}, {false, 0, {}}};
  Switches switches;
  switches.indices.reserve(16);
  switches.positions.reserve(16);
  ASSERT_EQ(driver.createBuffers(infos, 3, 128, {&Switches::bufferSwitch, &switches}),
            DriverResult::Ok);
  for (const auto& info : infos) {
    ASSERT_NE(info.buffers[0], nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(info.buffers[1]) - static_cast<uint8_t*>(info.buffers[0]),
              128 * 4);  // Float32 on the null device
  }
  DriverChannelInfo channel;
  channel.channel = 1;
  ASSERT_EQ(driver.getChannelInfo(channel), DriverResult::Ok);
  EXPECT_TRUE(channel.isActive);
  EXPECT_EQ(channel.type, DriverSampleType::Float32LSB);
  channel.channel = 5;
  ASSERT_EQ(driver.getChannelInfo(channel), DriverResult::Ok);
  EXPECT_FALSE(channel.isActive);
  int32_t inLatency = 0, outLatency = 0;
  ASSERT_EQ(driver.getLatencies(inLatency, outLatency), DriverResult::Ok);
  EXPECT_EQ(outLatency, 128);

  int64_t position = 0, time = 0;
  EXPECT_EQ(driver.getSamplePosition(position, time), DriverResult::SPNotAdvancing);
  ASSERT_EQ(driver.start(), DriverResult::Ok);
  EXPECT_EQ(driver.setSampleRate(48000), DriverResult::InvalidMode);
  NullDeviceClock::step(3);
  EXPECT_EQ(switches.indices, (std::vector<int32_t>{0, 1, 0}));
  EXPECT_EQ(switches.positions, (std::vector<int64_t>{0, 128, 256}));
  ASSERT_EQ(driver.getSamplePosition(position, time), DriverResult::Ok);
  EXPECT_EQ(position, 256);
  EXPECT_GT(time, 0);
  ASSERT_EQ(driver.stop(), DriverResult::Ok);
  NullDeviceClock::step();
  EXPECT_EQ(switches.indices.size(), 3u);
  EXPECT_EQ(driver.disposeBuffers(), DriverResult::Ok);
}

TEST_F(LowLatencyDriverTest, MovesPerChannelBuffersOfEverySampleType) {
  const DriverSampleType types[] = {DriverSampleType::Int16LSB, DriverSampleType::Int24LSB,
                                    DriverSampleType::Int32LSB, DriverSampleType::Float32LSB};
  for (DriverSampleType type : types) {
    SCOPED_TRACE(static_cast<int>(type));
    LowLatencyDriver d(nullDevices().front());
    ASSERT_TRUE(d.init());
    d.setSampleType(type);
    const uint32_t frames = 64;
    const size_t bytes = frames * sampleTypeBytes(type);
    DriverBufferInfo infos[2] = {{true, 2, {}}, {false, 3, {}}};
    Switches switches;
    switches.infos = infos;
    switches.bytes = bytes;
    ASSERT_EQ(d.createBuffers(infos, 2, frames, {&Switches::bufferSwitch, &switches}),
              DriverResult::Ok);
    // One block per channel, channel after channel, as the stream hands them.
    std::vector<uint8_t> input(bytes * 8), output(bytes * 8, 0xEE);
    for (size_t i = 0; i < bytes; ++i) input[2 * bytes + i] = static_cast<uint8_t>(i % 255 + 1);
    d.process(output.data(), input.data(), frames, StreamStatus{true, false});
    EXPECT_EQ(std::memcmp(output.data() + 3 * bytes, input.data() + 2 * bytes, bytes), 0);
    EXPECT_EQ(std::count(output.begin(), output.end(), 0), static_cast<long>(7 * bytes));
    EXPECT_EQ(d.xruns(), 1u);
  }
}

TEST_F(LowLatencyDriverTest, ResultCodes) {
  DriverBufferInfo infos[1] = {{false, 0, {}}};
  DriverBufferInfo badChannel[1] = {{false, 8, {}}};
  Switches switches;
  const DriverCallbacks callbacks{&Switches::bufferSwitch, &switches};
  int32_t a, b;
  EXPECT_EQ(driver.start(), DriverResult::NotPresent);
  EXPECT_EQ(driver.getChannels(a, b), DriverResult::NotPresent);
  ASSERT_TRUE(driver.init());
  EXPECT_EQ(driver.start(), DriverResult::InvalidMode);
  EXPECT_EQ(driver.getLatencies(a, b), DriverResult::InvalidMode);
  EXPECT_EQ(driver.canSampleRate(44100.5), DriverResult::NoClock);
  EXPECT_EQ(driver.canSampleRate(1000000), DriverResult::NoClock);
  EXPECT_EQ(driver.createBuffers(badChannel, 1, 256, callbacks), DriverResult::InvalidParameter);
  EXPECT_EQ(driver.createBuffers(infos, 1, 256, {}), DriverResult::InvalidParameter);
  EXPECT_EQ(driver.createBuffers(infos, 1, 4, callbacks), DriverResult::InvalidParameter);
  ASSERT_EQ(driver.createBuffers(infos, 1, 256, callbacks), DriverResult::Ok);
  EXPECT_EQ(driver.createBuffers(infos, 1, 256, callbacks), DriverResult::InvalidMode);
  DriverChannelInfo channel;
  channel.channel = 8;
  EXPECT_EQ(driver.getChannelInfo(channel), DriverResult::InvalidParameter);
  driver.exit();
  int64_t position, time;
  EXPECT_EQ(driver.getSamplePosition(position, time), DriverResult::NotPresent);
}

TEST(LowLatencyDrivers, TheNullDeviceIsAlwaysListed) {
  const auto drivers = lowLatencyDrivers(AudioBackends::NullOnly);
  ASSERT_FALSE(drivers.empty());
  EXPECT_EQ(drivers.back().name, "Null Audio Device");
}

}  // namespace
