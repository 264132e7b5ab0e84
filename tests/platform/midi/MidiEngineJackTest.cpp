// A timed job through the engine over RtMidi's JACK backend, checked by a
// JACK MIDI client this project did not write (jack_midi_dump of the JACK
// example clients), on a server with the dummy driver.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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
constexpr uint32_t kLeadMs = 300;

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
  const std::string client = "cvdump";  // the server is this test's alone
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
    // The connection to the client is made by the server in its own time.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    engine.resetSynch();
    const MidiTimerParam param;
    ASSERT_EQ(engine.startTimer(&param), 0);
    std::vector<MidiEngineEvent> job;
    for (uint32_t i = 0; i < kNotes; ++i)
      job.push_back(makeMidiEngineEvent(kLeadMs + i * kIntervalMs, 0x400090u | (30 + i % 64) << 8));
    ASSERT_EQ(engine.startJob(kNotes, 0, job.data(), device), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(kLeadMs + kNotes * kIntervalMs + 500));
    engine.stop();
    engine.closeDevice(device, 0);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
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
  // A loaded machine may stall the (non-real-time) dummy server now and
  // then: a note can then miss the client and a few bunch into one cycle.
  // So nearly all notes, in their order, and the median interval are
  // checked, not every single one.
  ASSERT_GE(frames.size(), static_cast<size_t>(kNotes) * 9 / 10)
      << all.substr(0, 400) << " ... " << all.substr(all.size() > 400 ? all.size() - 400 : 0);
  size_t next = 0;  // the notes arrived are the job's, in its order
  for (int key : keys) {
    while (next < kNotes && 30 + static_cast<int>(next) % 64 != key) ++next;
    ASSERT_LT(next, static_cast<size_t>(kNotes)) << "note " << key << " out of order";
    ++next;
  }
  const double period = 256.0 * 1000.0 / kRate;
  std::vector<double> intervals;
  for (size_t i = 1; i < frames.size(); ++i)
    intervals.push_back(static_cast<double>(frames[i] - frames[i - 1]) * 1000.0 / kRate);
  std::nth_element(intervals.begin(), intervals.begin() + intervals.size() / 2, intervals.end());
  EXPECT_NEAR(intervals[intervals.size() / 2], kIntervalMs, period + 1);
}

}  // namespace
}  // namespace plat
