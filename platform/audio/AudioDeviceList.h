// The wave devices the program sees: the devices of the RtAudio APIs
// (ALSA, PulseAudio when a server is there, JACK when a server answers)
// followed by the built-in null devices, which are always present. Indices
// are the wave device ids.
//
// A device with 4, 6 or 8 channels in a direction can also be presented as
// its own device (channels 1+2) plus one virtual stereo pair per further
// pair of channels; extraStereoPairs() and stereoPairName() give the
// numbers and names, and a multichannel open of the device itself carries
// the pairs.
//
// The list is built on first use and by refresh(); any thread, under an
// internal lock (never from an audio callback).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/audio/AudioBackend.h"

namespace plat {

enum class AudioBackends { All, NullOnly, JackAndNull };
enum class AudioDirection { Output, Input };

class AudioDeviceList {
 public:
  // Chooses which backends the list shows and rebuilds it. Tests and
  // headless runs use NullOnly; JackAndNull lists only a JACK server's
  // devices before the null ones.
  static void setBackends(AudioBackends backends);
  static void refresh();

  static std::vector<AudioDeviceDesc> devices(AudioDirection direction);
  static unsigned count(AudioDirection direction);
  // WAVE_MAPPER (0xFFFFFFFF) answers the default device; nullopt for an
  // index outside the list.
  static std::optional<AudioDeviceDesc> device(AudioDirection direction, unsigned index);
};

// 3 for 8 or more channels, 2 for 6 or 7, 1 for 4 or 5, else 0.
unsigned extraStereoPairs(unsigned channels);

// "<name> (3+4)" for pair 1, "(5+6)" for pair 2, "(7+8)" for pair 3, cut to
// the 31 characters of a capability record's name.
std::string stereoPairName(const std::string& deviceName, unsigned pair);

// The channel mask of a multichannel open with n extra pairs: 0x33, 0x3F, 0xFF.
uint32_t stereoPairChannelMask(unsigned extraPairs);

}  // namespace plat
