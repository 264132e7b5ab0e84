// A wave project played through a JACK server with the dummy backend, which
// the test starts under a name of its own and always stops; a JACK client of
// the test records what the engine's device plays. Skipped without jackd or
// when the server does not come up.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "tests/engine/PlaybackFixture.h"
#include "tests/platform/audio/JackTestServer.h"

#ifdef CORVADYNE_HAVE_JACK
#include <jack/jack.h>

using namespace enginetest;

namespace {

// Records two input ports into preallocated memory on the JACK thread.
struct Recorder {
  jack_client_t* client = nullptr;
  jack_port_t* in[2] = {nullptr, nullptr};
  std::vector<float> frames = std::vector<float>(2 * 48000 * 4);
  std::atomic<size_t> written{0};

  static int process(jack_nframes_t n, void* user) {
    auto* self = static_cast<Recorder*>(user);
    const auto* l = static_cast<const float*>(jack_port_get_buffer(self->in[0], n));
    const auto* r = static_cast<const float*>(jack_port_get_buffer(self->in[1], n));
    size_t at = self->written.load(std::memory_order_relaxed);
    for (jack_nframes_t i = 0; i < n && 2 * at + 1 < self->frames.size(); ++i, ++at) {
      self->frames[2 * at] = l[i];
      self->frames[2 * at + 1] = r[i];
    }
    self->written.store(at, std::memory_order_release);
    return 0;
  }
  bool open() {
    jack_status_t status;
    client = jack_client_open("playtest", JackNoStartServer, &status);
    if (!client) return false;
    in[0] = jack_port_register(client, "in_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    in[1] = jack_port_register(client, "in_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client, &Recorder::process, this);
    return in[0] && in[1] && jack_activate(client) == 0;
  }
  // Connects the engine's output ports (the only other client's outputs).
  bool connectEngine() {
    const char** ports =
        jack_get_ports(client, "corvadyne", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    if (!ports) return false;
    int n = 0;
    for (; ports[n] && n < 2; ++n) jack_connect(client, ports[n], jack_port_name(in[n]));
    jack_free(ports);
    return n == 2;
  }
  ~Recorder() {
    if (client) jack_client_close(client);
  }
};

class JackPlayback : public PlaybackTest {
 protected:
  bool manualClock() const override { return false; }
};

}  // namespace

TEST_F(JackPlayback, AProjectPlaysThroughJackAndTheCapturedOutputIsTheRenderedMix) {
  if (!testkit::toolAvailable("jackd")) GTEST_SKIP() << "jackd is not installed";
  testkit::JackTestServer server("play", 256);
  if (!server.waitUntilUp()) GTEST_SKIP() << "the JACK server did not come up";
  plat::AudioDeviceList::setBackends(plat::AudioBackends::JackAndNull);
  const auto devices = plat::AudioDeviceList::devices(plat::AudioDirection::Output);
  ASSERT_FALSE(devices.empty());
  ASSERT_EQ(devices.front().backend, plat::BackendKind::Jack);
  SysBase->sb_OutputDevice = 0;
  ClearOutputDeviceTables();

  Recorder recorder;
  ASSERT_TRUE(recorder.open());
  const int frames = 6 * 4096;
  ProjektInfo* p = StereoProject(frames, 48000);
  ASSERT_TRUE(p);
  ASSERT_EQ(PreLoadPlay(p, 1.0, 1), 1);
  ASSERT_TRUE(recorder.connectEngine());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  StartPlayback(p, 0);
  ASSERT_TRUE(RunMainUntil([] { return !PlaybackRunning.load(); }, 15000));
  const size_t got = recorder.written.load();
  ASSERT_GT(got, static_cast<size_t>(frames));

  // The first frame is the start fade's silence; find the second.
  size_t start = 0;
  while (start < got && recorder.frames[2 * start] == 0.0f) ++start;
  ASSERT_LT(start + frames, got);
  --start;
  // Frame for frame the project after the 3 ms start fade. The recorder may
  // miss a whole JACK period when the dummy server's cycle runs late (an
  // xrun of the test's client): such a gap of whole periods is stepped over.
  const int fade = 48000 * 3 / 1000;
  auto matches = [&](size_t at, int i) {
    const double l = recorder.frames[2 * at] * 32768.0;
    const double r = recorder.frames[2 * at + 1] * 32768.0;
    return std::fabs(l - static_cast<int16_t>(1000 + i)) <= 1.0 &&
           std::fabs(r - static_cast<int16_t>(-2000 - 3 * i)) <= 1.0;
  };
  size_t at = start + fade;
  int i = fade, gaps = 0, wrong = -1;
  while (i < frames && at < got) {
    if (matches(at, i)) {
      ++at;
      ++i;
      continue;
    }
    int k = 1;
    while (k <= 32 && !(i + 256 * k < frames && matches(at, i + 256 * k))) ++k;
    if (k > 32) {
      wrong = i;
      break;
    }
    i += 256 * k;
    ++gaps;
  }
  EXPECT_EQ(wrong, -1) << "captured frame " << at << " (" << recorder.frames[2 * at] * 32768.0
                       << ", " << recorder.frames[2 * at + 1] * 32768.0
                       << ") is no project frame at or after " << wrong;
  EXPECT_EQ(i, frames);
  EXPECT_LE(gaps, 16);
  at = start + frames + 10;
  ASSERT_LT(at, got);
  EXPECT_EQ(recorder.frames[2 * at], 0.0f);
  EXPECT_TRUE(Boxes().empty());
  EXPECT_EQ(CloseAllAudioOutUnits(), 1);  // before the server goes
}
#endif
