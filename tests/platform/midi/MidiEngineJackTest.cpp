// A timed job through the engine over RtMidi's JACK backend, checked by a
// JACK MIDI client this project did not write (jack_midi_dump of the JACK
// example clients), on a server with the dummy driver.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi/MidiEngine.h"
#include "tests/platform/audio/JackTestServer.h"

namespace plat {
namespace {

constexpr int kRate = 48000;
constexpr int kNotes = 100;
constexpr uint32_t kIntervalMs = 20;

int findJackOutput(const std::string& port) {
  const auto& outputs = midiDevices().outputs();
  for (size_t i = 0; i < outputs.size(); ++i)
    if (outputs[i].backend == MidiBackend::Jack && outputs[i].name.find(port) != std::string::npos)
      return static_cast<int>(i);
  return -1;
}

TEST(MidiEngineOverJack, JobReachesAJackClientWithItsIntervals) {
  testkit::JackTestServer server("midi", 256);
  if (!server.waitUntilUp()) GTEST_SKIP() << "no JACK server with the dummy driver";
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / ("corvadyne-midi-dump-" + std::to_string(getpid()));
  const std::string client = "cvdump" + std::to_string(getpid());
  const pid_t dump = fork();
  if (dump == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    execlp("jack_midi_dump", "jack_midi_dump", "-a", client.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(dump, 0);
  int device = -1;
  for (int i = 0; i < 50 && device < 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    midiDevices().scan(static_cast<uint32_t>(MidiBackend::Jack));
    device = findJackOutput(client + ":");
  }
  if (device < 0) {
    kill(dump, SIGKILL);
    waitpid(dump, nullptr, 0);
    GTEST_SKIP() << "jack_midi_dump did not come up";
  }
  {
    MidiEngine engine;
    ASSERT_EQ(engine.initDevice(device, 0), 0);
    engine.resetSynch();
    const MidiTimerParam param;
    ASSERT_EQ(engine.startTimer(&param), 0);
    std::vector<MidiEngineEvent> job;
    for (uint32_t i = 0; i < kNotes; ++i)
      job.push_back(makeMidiEngineEvent(100 + i * kIntervalMs, 0x400090u | (30 + i % 64) << 8));
    ASSERT_EQ(engine.startJob(kNotes, 0, job.data(), device), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100 + kNotes * kIntervalMs + 500));
    engine.stop();
    engine.closeDevice(device, 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  kill(dump, SIGTERM);
  waitpid(dump, nullptr, 0);
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  std::filesystem::remove(out);
  // Lines "<frames>: 90 <key> 40"; the time is in frames of the server.
  std::vector<long long> frames;
  std::vector<int> keys;
  const std::string all = text.str();
  std::istringstream lines(all);
  for (std::string l; std::getline(lines, l);) {
    long long t = 0;
    unsigned status = 0, key = 0, velocity = 0;
    if (std::sscanf(l.c_str(), "%lld :%x %x %x", &t, &status, &key, &velocity) == 4 &&
        status == 0x90 && velocity == 0x40) {
      frames.push_back(t);
      keys.push_back(static_cast<int>(key));
    }
  }
  ASSERT_EQ(frames.size(), static_cast<size_t>(kNotes)) << all.substr(0, 2000);
  for (int i = 0; i < kNotes; ++i) EXPECT_EQ(keys[static_cast<size_t>(i)], 30 + i % 64) << i;
  // Each interval within a few periods of the one given; on average exact.
  const double period = 256.0 * 1000.0 / kRate;
  for (size_t i = 1; i < frames.size(); ++i) {
    const double ms = static_cast<double>(frames[i] - frames[i - 1]) * 1000.0 / kRate;
    EXPECT_NEAR(ms, kIntervalMs, 2 * period + 2) << i;
  }
  const double mean =
      static_cast<double>(frames.back() - frames.front()) * 1000.0 / kRate / (kNotes - 1);
  EXPECT_NEAR(mean, kIntervalMs, 0.5);
}

}  // namespace
}  // namespace plat
