#include "NewStyleMixer/model/MixerChannel.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/Lists.h"
#include "core/ProjectRecords.h"
#include "core/SampleStoreHooks.h"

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

namespace {
// A deleted project takes its channel records with it: every track's and
// the master's (with what they own: chains, plug-in lists, buffers).
void releaseProjectRecords(ProjektInfo* project) {
  if (!project) return;
  for (ListNode* n = project->pi_Samples.head; n && n->succ; n = n->succ)
    FreeMixerChannel(reinterpret_cast<SampleInfo*>(n));
  FreeMasterSection(project);
}

// A new project's mixer: every track's record and the master section get
// their defaults (the master's volume and flags too, which its zero-filled
// record would otherwise play with), before a file read fills them.
void attachProjectRecords(ProjektInfo* project, int) {
  if (project && project->pi_Kind == kProjektKindVip) ResetProjectMixer(project, 0);
}

// The routing copy of a channel copy: the track's routing words, the output
// device only when the output goes along.
bool copyRoutingWords(SampleInfo* dst, SampleInfo* src, bool withOutput) {
  MixerChannel* d = GetMixerChannel(dst, 0);
  MixerChannel* s = GetMixerChannel(src, 0);
  if (!d || !s || d == s) return false;
  const bool typeChanged = d->typeWord != s->typeWord;
  d->typeWord = s->typeWord;
  d->targetBus = s->targetBus;
  d->latencyOffset = s->latencyOffset;
  if (withOutput) d->outputDevice = s->outputDevice;
  return typeChanged;
}

}  // namespace

void InstallMixerModelHooks() {
  SetTrackChannelLookup(&trackChannelLookup);
  SetTrackRoutingCopy(&copyRoutingWords);
  sampleStoreHooks().releaseProjectFromMixer = &releaseProjectRecords;
  sampleStoreHooks().attachProjectToMixer = &attachProjectRecords;
}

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
