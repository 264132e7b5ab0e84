#include "platform/audio/AudioDeviceList.h"

#include <mutex>

#include "platform/audio/WaveApi.h"

namespace plat {
namespace {

struct ListState {
  std::mutex mutex;
  AudioBackends backends = AudioBackends::All;
  bool built = false;
  std::vector<AudioDeviceDesc> outputs;
  std::vector<AudioDeviceDesc> inputs;
};

ListState& state() {
  static ListState s;
  return s;
}

void build(ListState& s) {
  std::vector<AudioDeviceDesc> all;
  if (s.backends == AudioBackends::All) {
    for (BackendKind kind : {BackendKind::Alsa, BackendKind::Pulse, BackendKind::Jack}) {
      auto found = rtAudioDevices(kind);
      all.insert(all.end(), found.begin(), found.end());
    }
  } else if (s.backends == AudioBackends::JackAndNull) {
    all = rtAudioDevices(BackendKind::Jack);
  }
  auto nulls = nullDevices();
  all.insert(all.end(), nulls.begin(), nulls.end());
  s.outputs.clear();
  s.inputs.clear();
  for (const auto& d : all) {
    if (d.outputChannels > 0) s.outputs.push_back(d);
    if (d.inputChannels > 0) s.inputs.push_back(d);
  }
  s.built = true;
}

std::vector<AudioDeviceDesc>& listOf(ListState& s, AudioDirection direction) {
  if (!s.built) build(s);
  return direction == AudioDirection::Output ? s.outputs : s.inputs;
}

}  // namespace

void AudioDeviceList::setBackends(AudioBackends backends) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.backends = backends;
  build(s);
}

void AudioDeviceList::refresh() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  build(s);
}

std::vector<AudioDeviceDesc> AudioDeviceList::devices(AudioDirection direction) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return listOf(s, direction);
}

unsigned AudioDeviceList::count(AudioDirection direction) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return static_cast<unsigned>(listOf(s, direction).size());
}

std::optional<AudioDeviceDesc> AudioDeviceList::device(AudioDirection direction, unsigned index) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  const auto& list = listOf(s, direction);
  if (index == WAVE_MAPPER) {
    for (const auto& d : list) {
      const bool isDefault =
          direction == AudioDirection::Output ? d.isDefaultOutput : d.isDefaultInput;
      if (isDefault) return d;
    }
    if (!list.empty()) return list.front();
    return std::nullopt;
  }
  if (index >= list.size()) return std::nullopt;
  return list[index];
}

unsigned extraStereoPairs(unsigned channels) {
  if (channels >= 8) return 3;
  if (channels >= 6) return 2;
  if (channels >= 4) return 1;
  return 0;
}

std::string stereoPairName(const std::string& deviceName, unsigned pair) {
  std::string name =
      deviceName + " (" + std::to_string(2 * pair + 1) + "+" + std::to_string(2 * pair + 2) + ")";
  if (name.size() > MAXPNAMELEN - 1) name.resize(MAXPNAMELEN - 1);
  return name;
}

uint32_t stereoPairChannelMask(unsigned extraPairs) {
  switch (extraPairs) {
    case 1:
      return 0x33;
    case 2:
      return 0x3F;
    case 3:
      return 0xFF;
    default:
      return 0x3;
  }
}

}  // namespace plat
