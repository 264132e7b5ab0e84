#include "arranger/model/VipTracks.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/ProjectLifecycle.h"
#include "core/ProjectNotifications.h"

namespace {

SampleInfo* asTrack(ListNode* n) { return reinterpret_cast<SampleInfo*>(n); }

bool isMaster(const SampleInfo* t) { return (t->si_TrackKind & kTrackKindMaster) != 0; }

}  // namespace

int InsertVipTracksAt(ProjektInfo* vip, int index, int count) {
  if (!vip || vip->pi_Kind != kProjektKindVip || count < 1) return 0;
  // The node the new tracks follow: the track before `index`, never past
  // the last ordinary track.
  ListNode* after = nullptr;
  int i = 0;
  int32_t highestId = 0;
  for (ListNode* n = ListFirst(&vip->pi_Samples); n; n = ListNext(n)) {
    highestId = std::max(highestId, asTrack(n)->si_TrackId);
    if (isMaster(asTrack(n))) continue;
    if (i < index) after = n;
    ++i;
  }
  if (index <= 0) after = nullptr;
  std::vector<SampleInfo*> made;
  for (int k = 0; k < count; ++k) {
    NewProjektParams request;
    request.np_Kind = kProjektKindVip;
    request.np_SampleFlags = kSiRam | kSiNoMemory;
    request.np_Length = 10;
    request.np_Bits = 16;
    char file[kPathBytes] = "";
    SampleInfo* s = CreateSample(vip, &request, file);
    if (!s) {
      for (SampleInfo* t : made) {
        ListRemove(&t->si_Node, &vip->pi_Mode, 0);
        DeleteOneSample(vip, t, 0);
      }
      return 0;
    }
    s->si_SampleRate = vip->pi_SampleRate;
    s->si_TrackId = ++highestId;
    ListInsert(&vip->pi_Samples, &s->si_Node, after, &vip->pi_Mode, 0);
    after = &s->si_Node;
    made.push_back(s);
  }
  int number = 0;
  for (ListNode* n = ListFirst(&vip->pi_Samples); n; n = ListNext(n), ++number) {
    SampleInfo* t = asTrack(n);
    if (std::find(made.begin(), made.end(), t) == made.end()) continue;
    std::snprintf(t->si_Name, kPathBytes, "Track %d", number + 1);
    SetTrackLabel(vip, t, number, 0, number);
  }
  BroadcastProjectEvent(vip, 28, 0);
  return 1;
}

int64_t GetVipContentEnd(ProjektInfo* vip, unsigned flags) {
  if (!vip) return 0;
  int64_t end = 0;
  for (ListNode* n = ListFirst(&vip->pi_Samples); n; n = ListNext(n)) {
    if ((flags & 0x20) && isMaster(asTrack(n))) continue;
    for (ListNode* o = ListFirst(&asTrack(n)->si_Objects); o; o = ListNext(o)) {
      const auto* e = reinterpret_cast<const PlayListEntry*>(o);
      if (e->ple_Kind == kEntryObject) end = std::max(end, e->ple_EndZeit);
    }
  }
  return end;
}
