// The driver mode against a real JACK server with the dummy backend, which
// the test starts under a name of its own and always stops: the host opens
// at the server's period, the buffer switch drains an output unit and
// captures the input into a record unit. Skipped without jackd.
#include "AsioTestSupport.h"

using namespace asiotest;

namespace {

class AsioJackTest : public AsioHostTest {
 protected:
  void SetUp() override {
    AsioHostTest::SetUp();
    plat::setInstalledDriversSource({});  // the real drivers
  }
};

TEST_F(AsioJackTest, OpensAtTheServersPeriodDrainsUnitsAndCapturesInput) {
  std::unique_ptr<JackServer> server;
  startJackDriver(server, {.period = 128, .open = false});
  if (IsSkipped() || HasFatalFailure()) return;
  asioHostHooks().nowMs = nullptr;
  asioHostHooks().counter = nullptr;
  asioHostHooks().frequency = nullptr;

  TestOutputUnit unit(2, 16);
  const int frames = 128 * 40;
  std::vector<float> data(2 * frames);
  for (int i = 0; i < 2 * frames; ++i) data[i] = static_cast<float>(i % 200) / 400.0f;
  unit.fill(data);
  TestRecordUnit record(2, 16, 128 * 4 * 30);
  units.output = &unit;
  units.record = &record;
  units.recording = true;

  const int before = AsioSwitchCount();
  ASSERT_EQ(EnsureAsioOpen(1), 1);
  EXPECT_EQ(g_AsioHost.bufferSize, 128);
  EXPECT_EQ(g_AsioHost.sampleRate, 48000);
  EXPECT_GE(g_AsioHost.outputBuffers, 2);
  EXPECT_GE(g_AsioHost.inputBuffers, 2);
  EXPECT_EQ(GetAsioOutputBits(), 32) << "JACK buffers carry floats";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while ((unit.read.load() < unit.data.size() || record.written.load() < record.data.size()) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const int switches = AsioSwitchCount() - before;
  EXPECT_EQ(CloseAsio(1), 1);
  EXPECT_EQ(unit.read.load(), unit.data.size()) << "the switch drained the unit";
  EXPECT_EQ(record.written.load(), record.data.size()) << "the switch captured input";
  EXPECT_GE(units.wakes.load(), 1);
  EXPECT_GE(switches, 40);
  EXPECT_NE(GetLastBufferSwitchTime(), 0u);
  EXPECT_GT(GetAsioSamplePosition64(), 0);
}

}  // namespace
