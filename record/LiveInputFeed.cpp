#include "record/LiveInputFeed.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "engine/ObjectRender.h"
#include "record/PunchRecording.h"
#include "record/RecordStart.h"
#include "record/RecordState.h"
#include "record/RecordUnit.h"
#include "record/TakeNames.h"

namespace {

constexpr uint32_t kFlagsLiveInput = 0x8;

// Per unit, the tracks that were handed its current copy in this block.
const SampleInfo* g_served[kMaxRecordUnits][2] = {};
// The project and the tracks (by identity) whose renderer mark the record
// start set.
ProjektInfo* g_markedProject = nullptr;
std::vector<std::pair<uint32_t, int32_t>> g_marked;
bool g_installed = false;

int unitIndex(const InputDeviceEntry* unit) {
  for (int i = 0; i < kMaxRecordUnits; ++i)
    if (GetRecordUnit(i) == unit) return i;
  return -1;
}

}  // namespace

const void* FeedLiveInput(InputDeviceEntry* unit) {
  if (!unit) return nullptr;
  if (!NextLiveInputCopy(unit)) unit->ru_LiveBuffer = nullptr;
  return unit->ru_LiveBuffer;
}

const void* LiveInputOfTrack(SampleInfo* track, int* sampleKind, int* frames) {
  if (!track || !(static_cast<uint32_t>(MainSettings.Flags) & kFlagsLiveInput) ||
      !(track->si_TrackFlags & kTrackRecordArmed) || !RecordRunning.load())
    return nullptr;
  InputDeviceEntry* unit = GetTrackInputEntry(track);
  const int index = unitIndex(unit);
  if (index < 0 || !unit->ru_Copy[0] || unit->channels != 2) return nullptr;
  const SampleInfo** served = g_served[index];
  if (served[0] == track || served[1] == track || (!served[0] && !served[1])) {
    // A new block: the next copy.
    served[0] = served[1] = nullptr;
    FeedLiveInput(unit);
  }
  if (!served[0])
    served[0] = track;
  else if (!served[1])
    served[1] = track;
  if (!unit->ru_LiveBuffer) return nullptr;
  if (sampleKind) *sampleKind = unit->ru_Format;
  if (frames) *frames = unit->bufferBytes / std::max(1, 2 * unit->bytesPerSample);
  return unit->ru_LiveBuffer;
}

void MarkLiveInputTracks(ProjektInfo* project, bool on) {
  if (!on) {
    for (const auto& [identity, id] : g_marked)
      if (SampleInfo* t =
              g_markedProject ? FindTrackByIdentity(g_markedProject, identity, id) : nullptr)
        t->si_Flags2 &= ~kSiFlags2MonitorInput;
    g_marked.clear();
    g_markedProject = nullptr;
    for (auto& s : g_served) s[0] = s[1] = nullptr;
    return;
  }
  if (!project || !(static_cast<uint32_t>(MainSettings.Flags) & kFlagsLiveInput)) return;
  for (int i = 0;; ++i) {
    SampleInfo* t = GetVipTrack(project, i);
    if (!t) break;
    if (!(t->si_TrackFlags & kTrackRecordArmed) || (t->si_Flags2 & kSiFlags2MonitorInput)) continue;
    InputDeviceEntry* unit = GetTrackInputEntry(t);
    if (!unit || unit->project != project || !unit->deviceHandle) continue;
    t->si_Flags2 |= kSiFlags2MonitorInput;
    g_markedProject = project;
    g_marked.emplace_back(t->si_Identity, t->si_TrackId);
  }
}

void InstallLiveInputFeed() {
  static const ObjectRenderServices services{&LiveInputOfTrack, nullptr, nullptr};
  SetObjectRenderServices(&services);
  g_installed = true;
}

bool LiveInputFeedInstalled() { return g_installed; }
