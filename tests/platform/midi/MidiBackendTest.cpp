#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/midi/MidiIn.h"
#include "platform/midi/MidiPorts.h"

namespace plat {
namespace {

bool haveAlsaSequencer() {
  struct stat info;
  return stat("/dev/snd/seq", &info) == 0;
}

// Whatever the machine has, a scan never fails hard and the loopback pair is there.
TEST(MidiBackends, AScanOfEveryBackendKeepsTheLoopbackPair) {
  const int failures = midiDevices().scan(kAllMidiBackends);
  EXPECT_GE(failures, haveAlsaSequencer() ? 0 : 1);
  EXPECT_GE(findMidiInDevice(kLoopbackInName), 0);
  EXPECT_GE(findMidiOutDevice(kLoopbackOutName), 0);
  EXPECT_EQ(midiInGetNumDevs(), midiDevices().inputs().size());
  EXPECT_EQ(midiDevices().inputs().back().backend, MidiBackend::Loopback);
  if (!haveAlsaSequencer()) {
    EXPECT_EQ(openVirtualMidiOutput("corvadyne-test"), nullptr);
  }
}

struct Capture {
  std::mutex mutex;
  std::vector<uint32_t> messages;
};

void captureCallback(HMIDIIN, uint32_t message, uintptr_t instance, uintptr_t param1, uintptr_t) {
  if (message != MIM_DATA) return;
  auto* capture = reinterpret_cast<Capture*>(instance);
  std::lock_guard lock(capture->mutex);
  capture->messages.push_back(static_cast<uint32_t>(param1));
}

TEST(MidiBackends, ShortMessagesRoundTripOverAnAlsaVirtualPort) {
  if (!haveAlsaSequencer()) GTEST_SKIP() << "no ALSA sequencer (/dev/snd/seq)";
  auto virtualOut = openVirtualMidiOutput("corvadyne-test-port");
  ASSERT_TRUE(virtualOut);
  midiDevices().scan(static_cast<uint32_t>(MidiBackend::Alsa));
  int inId = -1;
  const auto& inputs = midiDevices().inputs();
  for (size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i].name.find("corvadyne-test-port") != std::string::npos) inId = static_cast<int>(i);
  }
  ASSERT_GE(inId, 0);
  Capture capture;
  HMIDIIN in = nullptr;
  ASSERT_EQ(midiInOpen(&in, static_cast<uint32_t>(inId), &captureCallback,
                       reinterpret_cast<uintptr_t>(&capture), CALLBACK_FUNCTION),
            MMSYSERR_NOERROR);
  ASSERT_EQ(midiInStart(in), MMSYSERR_NOERROR);
  const std::vector<uint32_t> sent = {0x403C90, 0x0107B0, 0x003C80};
  for (uint32_t message : sent) ASSERT_TRUE(virtualOut->sendShortMessage(message));
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard lock(capture.mutex);
      if (capture.messages.size() >= sent.size()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(midiInClose(in), MMSYSERR_NOERROR);
  EXPECT_EQ(capture.messages, sent);
}

}  // namespace
}  // namespace plat
