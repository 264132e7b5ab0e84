#include "AudioEffects/ObjectTracks.h"

#include "core/Lists.h"
#include "core/ProjectLifecycle.h"

namespace {
// si_TrackFlags of a folder track; si_TrackKind bus bits.
constexpr uint32_t kFolderTrackFlag = 0x400;
constexpr int32_t kBusKindBits = 0x6;
}  // namespace

int TrackTakesObjects(const SampleInfo* t) {
  if (!t) return 0;
  if (t->si_TrackKind & (kTrackKindMaster | kBusKindBits)) return 0;
  return ((t->si_TrackFlags & kFolderTrackFlag) || t->si_FolderTracks != 0) ? 0 : 1;
}

int CountObjectTracks(ProjektInfo* project) {
  if (!project) return 0;
  int count = 0;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n))
    count += TrackTakesObjects(reinterpret_cast<const SampleInfo*>(n));
  return count;
}
