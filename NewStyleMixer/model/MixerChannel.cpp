#include "NewStyleMixer/model/MixerChannel.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "core/AccessLocks.h"
#include "core/Lists.h"
#include "core/ProjectRecords.h"
#include "core/SampleStoreHooks.h"
#include "core/SystemBase.h"
#include "core/UndoServices.h"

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

// The open virtual project a track belongs to (undo copies are in no
// project list), or null.
ProjektInfo* projectOfTrack(const SampleInfo* track) {
  if (!SysBase) return nullptr;
  for (ListNode* p = ListFirst(&SysBase->sb_PLProjekts); p; p = ListNext(p)) {
    auto* project = reinterpret_cast<ProjektInfo*>(p);
    for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n))
      if (reinterpret_cast<const SampleInfo*>(n) == track) return project;
  }
  return nullptr;
}

// An undo copy's track takes the live track's channel, and a restore gives
// it back: the record's words by byte copy owning nothing of the source,
// the sends and plug-in slots, the routing words with the extra track
// flags, the instrument and its routing table, and the effect chains
// shared by reference (the shallow clone of flag 0x1000). A live track gets
// its echo and dynamics run-time state again for its project's rate (a
// copy needs none), under the play lock: no block runs the track while its
// buffers and lists are replaced.
constexpr unsigned kUndoMixerCopy =
    kCopyPlugins | kCopyAuxSends | kCopyRouting | kCopyTrackFlagsWhole;
void copyTrackMixerForUndo(SampleInfo* to, SampleInfo* from) {
  if (!to || !from || !GetMixerChannel(from, 0)) return;
  ProjektInfo* live = projectOfTrack(to);
  if (!live) {
    CopyTrackChannelSettings(nullptr, to, from, kUndoMixerCopy);
    return;
  }
  CPlayLock lock;
  CopyTrackChannelSettings(live, to, from, kUndoMixerCopy | kCopyReinit);
}

}  // namespace

void InstallMixerModelHooks() {
  SetTrackChannelLookup(&trackChannelLookup);
  SetTrackRoutingCopy(&copyRoutingWords);
  sampleStoreHooks().releaseProjectFromMixer = &releaseProjectRecords;
  sampleStoreHooks().releaseTrackFromMixer = &FreeMixerChannel;
  UndoServices& undo = undoServices();
  undo.copyTrackMixer = &copyTrackMixerForUndo;
  undo.releaseTrackMixer = &FreeMixerChannel;
  undo.selectMasterSection = &SelectMasterSection;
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
