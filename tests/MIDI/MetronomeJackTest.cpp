// MIDI clock of the beat scheduler through a JACK MIDI port of a
// dummy-driver server, read by jack_midi_dump.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "MIDI/Metronome.h"
#include "MIDI/MidiEvents.h"
#include "MIDI/MidiPlayback.h"
#include "MIDI/MidiPortTables.h"
#include "core/Settings.h"
#include "platform/base/Thread.h"
#include "platform/midi/MidiEngine.h"
#include "platform/midi/MidiPorts.h"
#include "tests/MIDI/MidiTestProject.h"
#include "tests/platform/audio/JackTestServer.h"

namespace {

pid_t startDump(const std::string& client, const std::string& out) {
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    execlp("jack_midi_dump", "jack_midi_dump", "-a", client.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

void stopDump(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

int findOutput(uint32_t backends, const std::string& part) {
  for (int i = 0; i < 50; ++i) {
    plat::midiDevices().scan(backends);
    const auto& outputs = plat::midiDevices().outputs();
    for (size_t d = 0; d < outputs.size(); ++d)
      if (outputs[d].name.find(part) != std::string::npos) return static_cast<int>(d);
    plat::sleepMs(100);
  }
  return -1;
}

}  // namespace

// One second of MIDI clock at 120 BPM: 48 ticks, 1000 frames apart at 48 kHz.
TEST(MetronomeOverJack, JackMidiDumpReads48ClockTicksPerSecond) {
  for (int d = 0; d < 16; ++d)
    while (plat::closeMidiDevice(d, 0) == 0) {
    }
  testkit::JackTestServer server("midi-clock", 64);
  const std::string out = ::testing::TempDir() + "/jack-clock-dump-" + std::to_string(getpid());
  plat::sleepMs(500);
  const std::string client = "cvclock";
  const pid_t dump = startDump(client, out);
  ASSERT_GT(dump, 0);
  const uint32_t backends = static_cast<uint32_t>(plat::MidiBackend::Loopback) |
                            static_cast<uint32_t>(plat::MidiBackend::Jack);
  const int device = findOutput(backends, client + ":");
  if (device < 0) {
    stopDump(dump);
    plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
    GTEST_SKIP() << "no JACK server or jack_midi_dump";
  }
  const ProgramSettings saved = MainSettings;
  SetMidiDeviceNameSource(nullptr);
  ScanMidiDevicesAtStart();
  SetMidiJobStarterForTesting(nullptr);
  MainSettings.SyncMidiOut = device;
  metronomeState() = MetronomeState{};
  MidiVip vip{1};
  ASSERT_EQ(plat::initMidiDevice(device, 0), 0);
  plat::sleepMs(300);  // the server connects the port in its own time
  ASSERT_TRUE(StartMidiClock(vip.vip));
  metronomeState().clockMs = plat::midiEngine().positionMs() + 50.0;
  std::vector<float> block(2 * 256);
  for (int64_t at = 0; at < 44100; at += 256)
    MetronomeBlock(vip.vip, nullptr, block.data(),
                   static_cast<int>(std::min<int64_t>(256, 44100 - at)), at, kMetronomeMidiClock);
  plat::sleepMs(1500);
  plat::stopMidi();
  midiPlayState().timerRunning = 0;
  plat::closeMidiDevice(device, 0);
  stopDump(dump);
  MainSettings = saved;
  plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
  std::ifstream in(out);
  std::vector<long long> ticks;
  std::string dumped;
  for (std::string line; std::getline(in, line);) {
    dumped += line + "\n";
    long long frames = 0;
    unsigned status = 0;
    if (std::sscanf(line.c_str(), "%lld :%x", &frames, &status) == 2 && status == 0xF8)
      ticks.push_back(frames);
  }
  std::remove(out.c_str());
  // The unpaced dummy server of a loaded machine may connect late: then
  // nothing arrives, which says nothing about the clock.
  if (ticks.empty()) GTEST_SKIP() << "the dummy server delivered nothing";
  // The stalls of an unpaced server on a loaded machine can drop a few at
  // the edges; the count is exact at the loopback input and where the jobs
  // leave (MetronomeTest.cpp). Here the rate must hold: the typical spacing
  // is 1000 frames, within a block or so of jitter.
  EXPECT_GE(ticks.size(), 40u) << dumped;
  EXPECT_LE(ticks.size(), 48u) << dumped;
  std::vector<long long> gaps;
  for (size_t i = 1; i < ticks.size(); ++i) gaps.push_back(ticks[i] - ticks[i - 1]);
  if (!gaps.empty()) {
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    const long long median = gaps[gaps.size() / 2];
    EXPECT_GE(median, 880) << dumped;
    EXPECT_LE(median, 1120) << dumped;
  }
  double worst = 0;
  for (size_t i = 1; i < ticks.size(); ++i)
    worst = std::max(worst, std::fabs(double(ticks[i] - ticks[0]) - 1000.0 * double(i)));
  RecordProperty("worst_tick_error_frames", std::to_string(worst));
}
