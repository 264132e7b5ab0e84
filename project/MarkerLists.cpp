#include "project/MarkerLists.h"

#include <cstring>

#include "core/Lists.h"
#include "core/WaveMetadata.h"

namespace {

uint32_t kindBits(const MarkerListEntry* m) { return m->mle_Flags & ~kMarkerSourceBits; }
bool fromCueList(const MarkerListEntry* m) { return (m->mle_Flags & kMarkerFromFile) != 0; }
bool plain(const MarkerListEntry* m) {
  const uint32_t kind = kindBits(m);
  return kind == 0 || (kind & 0x8000) != 0;
}
const char* nameOf(const MarkerListEntry* m) { return m->mle_Name ? m->mle_Name : ""; }
bool digitsOnly(const char* s) {
  if (!*s) return false;
  for (; *s; ++s) {
    if (*s < '0' || *s > '9') return false;
  }
  return true;
}

enum class Verdict { None, DeleteNeighbour, DeleteMarker };

Verdict judge(MarkerListEntry* marker, MarkerListEntry* neighbour) {
  const char* a = nameOf(marker);
  const char* b = nameOf(neighbour);
  const bool equalNames = std::strcmp(a, b) == 0;
  if (plain(neighbour) && fromCueList(neighbour) && !fromCueList(marker) && equalNames)
    return Verdict::DeleteNeighbour;
  if (kindBits(neighbour) != kindBits(marker)) return Verdict::None;
  if (*a && *b && !equalNames) {
    const bool numbered = digitsOnly(a) && digitsOnly(b);
    return numbered && fromCueList(marker) && fromCueList(neighbour) ? Verdict::DeleteMarker
                                                                     : Verdict::None;
  }
  if (!*b && *a) SetMarkerName(neighbour, a);
  return Verdict::DeleteMarker;
}

}  // namespace

int DeleteMarker(ProjektInfo* project, MarkerListEntry* marker, int list) {
  if (!marker) return 0;
  if (project) {
    if (project->pi_CurrentEntry == marker) project->pi_CurrentEntry = nullptr;
    if (list >= 0 && list < 2 && project->pi_MarkerCount[list] > 0)
      ListRemove(&marker->mle_Node, &project->pi_MarkerCount[list], -2);
  }
  FreeMarkerListEntry(marker);
  return 1;
}

int MergeDuplicateMarker(ProjektInfo* project, MarkerListEntry* marker, int list) {
  if (!project || !marker || list < 0 || list > 1) return 0;
  auto at = [&](ListNode* n) -> MarkerListEntry* {
    auto* m = reinterpret_cast<MarkerListEntry*>(n);
    return m->mle_Start == marker->mle_Start ? m : nullptr;
  };
  // Those before it in the list, walking back, then those after it.
  for (int pass = 0; pass < 2; ++pass) {
    for (ListNode* n = pass == 0 ? ListPrev(&marker->mle_Node) : ListNext(&marker->mle_Node); n;
         n = pass == 0 ? ListPrev(n) : ListNext(n)) {
      MarkerListEntry* neighbour = at(n);
      if (!neighbour) continue;
      switch (judge(marker, neighbour)) {
        case Verdict::DeleteNeighbour:
          DeleteMarker(project, neighbour, list);
          return 1;
        case Verdict::DeleteMarker:
          DeleteMarker(project, marker, list);
          return 1;
        case Verdict::None:
          break;
      }
    }
  }
  return 0;
}

void InstallMarkerHooks() { SetMergeDuplicateMarkerHook(&MergeDuplicateMarker); }
