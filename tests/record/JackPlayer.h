// A JACK client for the recording tests: silent until started, then a
// click at frame 0 and a sine (left) and its negation (right) after it,
// played into the program's first input ports.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <cstdint>

namespace jackplay {

constexpr int kRate = 48000;
constexpr int kSilence = 2000;  // frames before the click
constexpr double kSineHz = 440.0;

// The value the player sends at frame i after the click (frame 0).
inline float played(int64_t i, int channel) {
  if (i == 0) return 0.75f;
  const double v = 0.5 * std::sin(2.0 * M_PI * kSineHz * static_cast<double>(i) / kRate);
  return static_cast<float>(channel ? -v : v);
}

struct Player {
  jack_client_t* client = nullptr;
  jack_port_t* out[2] = {};
  std::atomic<int64_t> frame{-1};  // -1: not started

  static int process(jack_nframes_t n, void* user) {
    auto* self = static_cast<Player*>(user);
    auto* l = static_cast<float*>(jack_port_get_buffer(self->out[0], n));
    auto* r = static_cast<float*>(jack_port_get_buffer(self->out[1], n));
    int64_t f = self->frame.load(std::memory_order_relaxed);
    for (jack_nframes_t i = 0; i < n; ++i) {
      if (f < 0) {
        l[i] = r[i] = 0.0f;
        continue;
      }
      const int64_t k = f - kSilence;
      l[i] = k < 0 ? 0.0f : played(k, 0);
      r[i] = k < 0 ? 0.0f : played(k, 1);
      ++f;
    }
    self->frame.store(f, std::memory_order_relaxed);
    return 0;
  }
  bool open() {
    jack_status_t status;
    client = jack_client_open("taketest", JackNoStartServer, &status);
    if (!client) return false;
    out[0] = jack_port_register(client, "out_l", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    out[1] = jack_port_register(client, "out_r", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client, &Player::process, this);
    return out[0] && out[1] && jack_activate(client) == 0;
  }
  // Plays into the program's first two input ports, or as many pairs of
  // them (left into each pair's first port, right into its second).
  bool connectProgram(int pairs = 1) {
    const char** ports =
        jack_get_ports(client, "corvadyne", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
    if (!ports) return false;
    int n = 0;
    for (; ports[n] && n < 2 * pairs; ++n)
      jack_connect(client, jack_port_name(out[n % 2]), ports[n]);
    jack_free(ports);
    return n == 2 * pairs;
  }
  ~Player() {
    if (client) jack_client_close(client);
  }
};

}  // namespace jackplay
