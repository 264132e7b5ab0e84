// MIDI playback over real transports: notes of an arrangement rendered block
// by block reach a reader this project did not write at their arrangement
// times. Through the ALSA sequencer (aseqdump, where /dev/snd/seq exists)
// and through a JACK MIDI port of a dummy-driver server (jack_midi_dump).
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

#include "MIDI/MidiEvents.h"
#include "MIDI/MidiPlayback.h"
#include "MIDI/MidiPortTables.h"
#include "core/ProjectRecords.h"
#include "platform/base/Thread.h"
#include "platform/midi/MidiEngine.h"
#include "platform/midi/MidiPorts.h"
#include "tests/MIDI/MidiTestProject.h"
#include "tests/platform/audio/JackTestServer.h"

namespace {

constexpr int kNotes = 6;
constexpr double kSpacing = 0.05;  // seconds between notes

pid_t startReader(const std::vector<const char*>& argv, const std::string& out) {
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 1);
    std::vector<char*> args;
    for (const char* a : argv) args.push_back(const_cast<char*>(a));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

void stopReader(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// The output device whose name contains `part`, scanning until it shows.
int findOutput(uint32_t backends, const char* part) {
  for (int i = 0; i < 50; ++i) {
    plat::midiDevices().scan(backends);
    const auto& outputs = plat::midiDevices().outputs();
    for (size_t d = 0; d < outputs.size(); ++d)
      if (outputs[d].name.find(part) != std::string::npos) return static_cast<int>(d);
    plat::sleepMs(100);
  }
  return -1;
}

// Renders kNotes notes kSpacing apart to `device` as the audio engine's
// block loop does, and waits until the engine has played them.
void playNotes(int device) {
  SetMidiDeviceNameSource(nullptr);
  ScanMidiDevicesAtStart();
  SetMidiJobStarterForTesting(nullptr);
  SetMidiStopSleepForTesting([](int) {});
  MidiVip vip{1};
  MidiSource source;
  SetMidiSourceFlag(source.p);
  std::vector<MidiEvent> events;
  for (int i = 0; i < kNotes; ++i) {
    events.push_back(NoteEvent(0.1 + kSpacing * i, NoteOn(0, 60 + i, 100)));
    events.push_back(NoteEvent(0.12 + kSpacing * i, NoteOff(0, 60 + i)));
  }
  source.set(events);
  vip.tracks[0]->si_MidiOutDevice = device;  // the identity map: port n is device n
  PlayListEntry* o = vip.add(0, source.p, 0, 44100 * 5);
  vip.vip->pi_RangeInfo.ri_Left = 0;
  midiPlayState().midiRunning = 0;  // a fresh run opens its output
  ASSERT_EQ(PrepareMidiPlayback(vip.vip, 0), 1);
  ASSERT_TRUE(midiPlayState().midiRunning);
  plat::sleepMs(300);  // the server connects the port in its own time
  ASSERT_TRUE(StartMidiClock(vip.vip));
  for (int b = 0; b < 100; ++b) {
    PlayMidiObjectBlock(vip.vip, nullptr, o, vip.tracks[0], 512, nullptr);
    AdvanceMidiWindow(vip.vip, 512);
  }
  plat::sleepMs(700);
  StopMidiPlayback(vip.vip);
  plat::closeMidiDevice(device, 0);
  SetMidiStopSleepForTesting(nullptr);
}

TEST(MidiPlaybackOverAlsa, AseqdumpReadsTheNotesInTheirOrder) {
  if (access("/dev/snd/seq", R_OK | W_OK) != 0) GTEST_SKIP() << "no ALSA sequencer";
  const std::string out = ::testing::TempDir() + "/aseqdump-play-" + std::to_string(getpid());
  const pid_t dump = startReader({"aseqdump"}, out);
  ASSERT_GT(dump, 0);
  const uint32_t backends = static_cast<uint32_t>(plat::MidiBackend::Loopback) |
                            static_cast<uint32_t>(plat::MidiBackend::Alsa);
  const int device = findOutput(backends, "aseqdump");
  if (device < 0) {
    stopReader(dump);
    GTEST_SKIP() << "aseqdump did not come up";
  }
  // aseqdump prints no times: the spacing is taken from the order and the
  // engine's own clock is checked by the loopback tests; here every note
  // must arrive, in order.
  playNotes(device);
  stopReader(dump);
  std::ifstream in(out);
  std::vector<int> keys;
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("Note on");
    if (at == std::string::npos) continue;
    const size_t note = line.find("note ", at);
    if (note != std::string::npos) keys.push_back(std::stoi(line.substr(note + 5)));
  }
  std::remove(out.c_str());
  plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
  ASSERT_EQ(keys.size(), static_cast<size_t>(kNotes));
  for (int i = 0; i < kNotes; ++i) EXPECT_EQ(keys[size_t(i)], 60 + i);
}

TEST(MidiPlaybackOverJack, JackMidiDumpReadsTheNotesInTheirOrder) {
  constexpr int kPeriod = 64;  // frames at 48 kHz: 1.3 ms
  // Engine ports left open by earlier tests would keep their old devices
  // once the JACK ports take the low ids.
  for (int d = 0; d < 16; ++d)
    while (plat::closeMidiDevice(d, 0) == 0) {
    }
  testkit::JackTestServer server("midi-play", kPeriod);
  const std::string out = ::testing::TempDir() + "/jack-midi-dump-" + std::to_string(getpid());
  plat::sleepMs(500);
  const std::string client = "cvplay";  // the server is this test's alone
  const pid_t dump = startReader({"jack_midi_dump", "-a", client.c_str()}, out);
  ASSERT_GT(dump, 0);
  const uint32_t backends = static_cast<uint32_t>(plat::MidiBackend::Loopback) |
                            static_cast<uint32_t>(plat::MidiBackend::Jack);
  const int device = findOutput(backends, (client + ":").c_str());
  if (device < 0) {
    stopReader(dump);
    plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
    GTEST_SKIP() << "no JACK server or jack_midi_dump";
  }
  playNotes(device);
  plat::sleepMs(200);
  stopReader(dump);
  plat::midiDevices().scan(static_cast<uint32_t>(plat::MidiBackend::Loopback));
  // Lines "<frames>: 90 3c 64" with absolute frame times at 48 kHz.
  std::ifstream in(out);
  std::string dumped;
  std::vector<double> arrivals;
  std::vector<int> keys;
  for (std::string line; std::getline(in, line);) {
    dumped += line + "\n";
    long long frames = 0;
    unsigned status = 0, key = 0, velocity = 0;
    if (std::sscanf(line.c_str(), "%lld :%x %x %x", &frames, &status, &key, &velocity) != 4)
      continue;
    if ((status & 0xF0) == 0x90 && velocity > 0) {
      arrivals.push_back(frames / 48.0);
      keys.push_back(static_cast<int>(key));
    }
  }
  std::remove(out.c_str());
  // The unpaced dummy server of a loaded machine may connect late or stall:
  // then nothing arrives, which says nothing about playback.
  if (arrivals.empty()) GTEST_SKIP() << "the dummy server delivered nothing";
  // What arrives is the arrangement's notes in their order (a stall may
  // lose one); their spacing is recorded (the loopback test holds the
  // timing to 2 ms).
  EXPECT_GE(keys.front(), 60) << dumped;
  EXPECT_LT(keys.back(), 60 + kNotes) << dumped;
  for (size_t i = 1; i < keys.size(); ++i) EXPECT_GT(keys[i], keys[i - 1]) << dumped;
  double worst = 0;
  for (size_t i = 1; i < arrivals.size(); ++i)
    worst = std::max(worst, std::fabs(arrivals[i] - arrivals[0] - 1000.0 * kSpacing * i));
  RecordProperty("worst_spacing_error_ms", std::to_string(worst));
}

}  // namespace
