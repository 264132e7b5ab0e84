#include "NewStyleMixer/model/MixerChannel.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace {
// Main-thread registries; the mutex only orders main-thread callers.
std::mutex g_lock;
std::unordered_map<const SampleInfo*, std::unique_ptr<MixerChannel>>& channels() {
  static std::unordered_map<const SampleInfo*, std::unique_ptr<MixerChannel>> map;
  return map;
}
}  // namespace

MixerChannel* GetMixerChannel(SampleInfo* track, int create) {
  if (!track) return nullptr;
  std::lock_guard<std::mutex> guard(g_lock);
  auto& map = channels();
  auto it = map.find(track);
  if (it != map.end()) return it->second.get();
  if (!create) return nullptr;
  auto record = std::make_unique<MixerChannel>();
  MixerChannel* out = record.get();
  map.emplace(track, std::move(record));
  return out;
}

void FreeMixerChannel(SampleInfo* track) {
  std::lock_guard<std::mutex> guard(g_lock);
  auto& map = channels();
  auto it = map.find(track);
  if (it == map.end()) return;
  ReleaseChannelSettingsRecord(it->second.get());
  map.erase(it);
}

ChannelSettings* trackChannelLookup(SampleInfo* track, int create) {
  return GetMixerChannel(track, create);
}

void InstallMixerModelHooks() { SetTrackChannelLookup(&trackChannelLookup); }

MasterOutputLevelsRecord& MasterOutputLevels() {
  static MasterOutputLevelsRecord levels;
  return levels;
}

float MasterOutputGain() {
  auto& l = MasterOutputLevels();
  float g = l.outputLevel.load(std::memory_order_relaxed);
  if (l.secondOn.load(std::memory_order_relaxed))
    g *= l.secondLevel.load(std::memory_order_relaxed);
  return g;
}

void SetMasterOutputLevelDb(float dB) {
  MasterOutputLevels().outputLevel.store(std::pow(10.0f, dB / 20.0f));
}
