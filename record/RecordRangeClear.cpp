#include "record/RecordRangeClear.h"

#include <vector>

#include "core/ProjectLifecycle.h"
#include "core/WaveProjectServices.h"
#include "record/LiveTakeObjects.h"

void ClearRecordRangeOnTracks(ProjektInfo* vip, int firstTrack, int count, int64_t position,
                              int64_t sourceStart, int64_t sourceEnd, int) {
  WaveProjectServices& services = waveProjectServices();
  if (!vip || count < 1 || sourceEnd <= sourceStart || !services.splitPlayListEntry ||
      !services.removePlayListEntry)
    return;
  const int64_t start = position;
  const int64_t end = position + (sourceEnd - sourceStart);
  for (int k = 0; k < count; ++k) {
    SampleInfo* track = GetVipTrack(vip, firstTrack + k);
    if (!track) break;
    std::vector<PlayListEntry*> hit;
    for (ListNode* n = ListFirst(&track->si_Objects); n; n = ListNext(n)) {
      auto* o = reinterpret_cast<PlayListEntry*>(n);
      // A live take object grows over the span itself; it is never cut.
      if (o->ple_Kind == kEntryObject && o->ple_StartZeit < end && o->ple_EndZeit > start &&
          !IsLiveTakeObject(o))
        hit.push_back(o);
    }
    for (PlayListEntry* o : hit) {
      if (o->ple_StartZeit < start) {
        // The part before the span stays; go on with the rest.
        o = services.splitPlayListEntry(vip, track, o, start, 0, 0);
        if (!o) continue;
      }
      if (o->ple_EndZeit > end && !services.splitPlayListEntry(vip, track, o, end, 0, 0)) continue;
      services.removePlayListEntry(vip, track, o);
    }
  }
}
