// Membership tests, closing, the active project, track lookup, curve
// identifiers and the project identifier (declared in
// core/ProjectLifecycle.h).
#include <cstdlib>

#include "core/ProjectLifecycle.h"
#include "core/SampleStoreHooks.h"
#include "core/SystemBase.h"

namespace {

ProjektInfo* g_active = nullptr;
ProjektInfo* g_mixer = nullptr;

bool inList(ListHead* list, const void* p) {
  if (!list || !p) return false;
  for (ListNode* n = ListFirst(list); n; n = ListNext(n)) {
    if (n == p) return true;
  }
  return false;
}

ProjektInfo* asProject(ListNode* n) { return reinterpret_cast<ProjektInfo*>(n); }

}  // namespace

// The lifecycle code clears these when it deletes a project.
void ClearProjectPointers(ProjektInfo* p) {
  if (g_active == p) g_active = nullptr;
  if (g_mixer == p) g_mixer = nullptr;
}

int IsVIPProject(const void* p) { return SysBase && inList(&SysBase->sb_PLProjekts, p) ? 1 : 0; }

int IsOwnedProject(ProjektInfo* vip, const void* p) {
  return vip && inList(&vip->pi_OwnedProjects, p) ? 1 : 0;
}

int IsOwnedByLoadedVIP(const void* p) {
  if (!SysBase || !p) return 0;
  for (ListNode* n = ListFirst(&SysBase->sb_PLProjekts); n; n = ListNext(n)) {
    if (IsOwnedProject(asProject(n), p)) return 1;
  }
  return 0;
}

int IsWaveProject(const void* p) { return SysBase && inList(&SysBase->sb_Projekts, p) ? 1 : 0; }
int IsProjectLoaded(const void* p) { return IsWaveProject(p) || IsOwnedByLoadedVIP(p); }

int IsSampleOfProject(ProjektInfo* project, const void* s) {
  return project && inList(&project->pi_Samples, s) ? 1 : 0;
}

int IsSampleLoaded(const void* s) {
  if (!SysBase || !s) return 0;
  for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n)) {
    if (IsSampleOfProject(asProject(n), s)) return 1;
  }
  return 0;
}

int IsMarkerOfProject(ProjektInfo* project, const void* m) {
  if (!project || !ListFirst(&project->pi_Markers[0])) return 0;
  return inList(&project->pi_Markers[0], m) ? 1 : 0;
}

int IsRangeOfProject(ProjektInfo* project, const void* r) {
  return project && inList(&project->pi_Ranges, r) ? 1 : 0;
}

int IsObjectOfProject(ProjektInfo* project, const void* o) {
  if (!project || project->pi_Kind != kProjektKindVip || !o) return 0;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n)) {
    if (inList(&reinterpret_cast<SampleInfo*>(n)->si_Objects, o)) return 1;
  }
  return 0;
}

int IsTrackViewOfProject(ProjektInfo* project, const void* d) {
  if (!project || !d) return 0;
  for (ListNode* n = ListFirst(&project->pi_Samples); n; n = ListNext(n)) {
    auto* s = reinterpret_cast<SampleInfo*>(n);
    for (int i = 0; i < project->pi_Displays && i < 3; ++i) {
      if (&s->si_Displays[i] == d) return 1;
    }
  }
  return 0;
}

ProjektInfo* FindVIPUsingProject(ProjektInfo* wave) {
  if (!SysBase || !wave) return nullptr;
  for (ListNode* n = ListFirst(&SysBase->sb_PLProjekts); n; n = ListNext(n)) {
    ProjektInfo* vip = asProject(n);
    if (vip->pi_State & kPiStateWaveMode) continue;
    for (ListNode* t = ListFirst(&vip->pi_Samples); t; t = ListNext(t)) {
      for (ListNode* o = ListFirst(&reinterpret_cast<SampleInfo*>(t)->si_Objects); o;
           o = ListNext(o)) {
        auto* e = reinterpret_cast<PlayListEntry*>(o);
        if (e->ple_Kind == kEntryObject && e->ple_Project == wave) return vip;
      }
    }
  }
  return nullptr;
}

int CloseProject(ProjektInfo* p, int flag) {
  if (!p || (!IsVIPProject(p) && !IsWaveProject(p))) return 0;
  SampleStoreHooks& hooks = sampleStoreHooks();
  if (hooks.hasProjectWindow && hooks.hasProjectWindow(p)) {
    if ((p->pi_Flags & kSiDisk) && flag) p->pi_Flags2 |= kPiFlags2WriteMetadata;
    return hooks.closeProjectWindow ? hooks.closeProjectWindow(p) : 0;
  }
  if (IsProjectInUse(p)) return 1;
  if (p->pi_Kind == kProjektKindWave && (p->pi_Flags & kSiDisk) && hooks.saveProject)
    hooks.saveProject(p);
  DeleteProjekt(p);
  return 1;
}

int CloseAllProjects(int keepClipboard) {
  if (!SysBase) return 1;
  SampleStoreHooks& hooks = sampleStoreHooks();
  const int vips = SysBase->sb_PLProjektCount;
  ListNode* n = ListFirst(&SysBase->sb_PLProjekts);
  for (int i = 0; i < vips && n; ++i) {
    ProjektInfo* vip = asProject(n);
    n = ListNext(n);
    if (keepClipboard && hooks.isClipboardProject && hooks.isClipboardProject(vip)) continue;
    CloseProject(vip, 1);
  }
  if (hooks.isPlaying && hooks.isPlaying()) {
    if (hooks.stopPlayback) hooks.stopPlayback(17);
    return 0;
  }
  // Projects with pi_Flags2 bit 2 close last, each group in its order.
  ListHead later;
  int32_t laterCount = 0;
  ListInitRaw(&later, &laterCount);
  for (ListNode* w = ListFirst(&SysBase->sb_Projekts); w;) {
    ListNode* next = ListNext(w);
    if (asProject(w)->pi_Flags2 & 2) {
      ListRemove(w, &SysBase->sb_ProjektCount, 0);
      ListAddTail(&later, w, &laterCount, -2);
    }
    w = next;
  }
  while (ListNode* w = ListRemHead(&later, &laterCount, -2))
    ListAddTail(&SysBase->sb_Projekts, w, &SysBase->sb_ProjektCount, 0);
  const int waves = SysBase->sb_ProjektCount;
  for (int i = 0; i < waves; ++i) {
    ListNode* w = ListFirst(&SysBase->sb_Projekts);
    if (!w) break;
    CloseProject(asProject(w), 1);
    if (IsProjectLoaded(w)) return 0;
  }
  return SysBase->sb_ProjektCount == 0 && SysBase->sb_PLProjektCount == 0 ? 1 : 0;
}

ProjektInfo* GetActiveProject() { return g_active; }
ProjektInfo* SetActiveProject(ProjektInfo* p) {
  ProjektInfo* previous = g_active;
  g_active = p;
  return previous;
}
ProjektInfo* GetCurrentProject() {
  SampleStoreHooks& hooks = sampleStoreHooks();
  if (hooks.isPlaying && hooks.isPlaying() && hooks.playProject) {
    if (ProjektInfo* playing = hooks.playProject()) return playing;
  }
  return g_active;
}
ProjektInfo* GetMixerProject() { return g_mixer; }
ProjektInfo* SetMixerProject(ProjektInfo* p) {
  if (p && p->pi_Kind != kProjektKindVip) return p;
  g_mixer = p;
  return p;
}

void MarkProjectModified(ProjektInfo* p) {
  if (p) ++p->pi_Changes;
}

SampleInfo* GetVipTrack(ProjektInfo* vip, int which) {
  if (!vip || which == 0xFFFF || vip->pi_Kind != kProjektKindVip) return nullptr;
  if (which == 0x10000 || which == 0x10001) which = vip->pi_CurrentTrack;
  if (which == 0x20000) {
    for (ListNode* n = ListLast(&vip->pi_Samples); n; n = ListPrev(n)) {
      if (reinterpret_cast<SampleInfo*>(n)->si_TrackKind & kTrackKindMaster)
        return reinterpret_cast<SampleInfo*>(n);
    }
    return nullptr;
  }
  int i = 0;
  for (ListNode* n = ListFirst(&vip->pi_Samples); n; n = ListNext(n), ++i) {
    if (i == which) return reinterpret_cast<SampleInfo*>(n);
  }
  return nullptr;
}

SampleInfo* GetPartnerTrack(ProjektInfo* p, SampleInfo* t) {
  if (!p || !t || p->pi_Mode < 2 || !IsSampleOfProject(p, t)) return nullptr;
  ListNode* partner = (t->si_TrackIndex & 1) ? ListPrev(&t->si_Node) : ListNext(&t->si_Node);
  return reinterpret_cast<SampleInfo*>(partner);
}

int GetTrackIndex(SampleInfo* t) { return t ? t->si_TrackNumber : -1; }

int CurveIdPluginSlotCode(int id) { return id > 0 && (id & 0x10000000) ? (id >> 16) & 0xFFF : 0; }
int CurveIdParameterOf(int id) { return id > 0 && (id & 0x10000000) ? id & 0xFFFF : 0; }
int MakePluginCurveId(int slot, int parameter) {
  if (slot >= 1) return 0x10000000 + ((slot + 127) << 16) + (parameter & 0xFFFF);
  if (slot < 0) return 0x10000000 + ((-slot) << 16) + (parameter & 0xFFFF);
  return -1;
}
int MakeMidiCurveId(int controller, int channel, int current) {
  if (controller >= 0 && channel >= 0) return 0x20000000 + (channel << 8) + controller;
  return current;
}

namespace {
const int kCurveTypeIds[12] = {100, 0, 1, 17, 18, 2, 3, 4, 5, 14, 15, 16};
}
int GetCurveTypeCount() { return 12; }
int GetCurveTypeId(int index) { return index >= 0 && index < 12 ? kCurveTypeIds[index] : -1; }

namespace {
struct AddressRange {
  const uint8_t* first = nullptr;
  size_t bytes = 0;
};
AddressRange g_playUnits;
AddressRange g_effectStates;

int inRange(const AddressRange& r, const void* p, bool endIncluded) {
  if (!r.first || !p) return 0;
  const auto at = reinterpret_cast<uintptr_t>(p);
  const auto first = reinterpret_cast<uintptr_t>(r.first);
  const uintptr_t end = first + r.bytes;
  return at >= first && (endIncluded ? at <= end : at < end) ? 1 : 0;
}
}  // namespace

void SetPlayUnitTable(const void* first, size_t bytes) {
  g_playUnits = {static_cast<const uint8_t*>(first), first ? bytes : 0};
}
void SetEffectStateTable(const void* first, size_t bytes) {
  g_effectStates = {static_cast<const uint8_t*>(first), first ? bytes : 0};
}
int IsPlayUnitPointer(const void* p) { return inRange(g_playUnits, p, false); }
int IsEffectStatePointer(const void* p) { return inRange(g_effectStates, p, true); }

int32_t ProjectIdMark(int32_t id) {
  const auto u = static_cast<uint32_t>(id);
  const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                        static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
  const uint32_t mixed = static_cast<uint32_t>((b[2] ^ 0x5A) | (b[0] ^ 0xC3) << 8 |
                                               (b[3] ^ 0x96) << 16 | (b[1] ^ 0x3C) << 24);
  return static_cast<int32_t>(mixed);
}

void SetProjectMarkedWord(ProjektInfo* p, int32_t value) {
  if (!p || p->pi_ProjectId == value) return;
  p->pi_ProjectId = value;
  p->pi_ProjectIdMark = ProjectIdMark(value);
}

void MakeProjectId(ProjektInfo* p) {
  if (!p) return;
  // 15 bits from each draw: the C library's range may be wider than 15 bits,
  // and the sum must not overflow.
  const uint32_t high = static_cast<uint32_t>(std::rand()) & 0x7FFF;
  const uint32_t low = static_cast<uint32_t>(std::rand()) & 0x7FFF;
  const auto id = static_cast<int32_t>(((high << 15) + low) & 0x3FFFFFFF);
  p->pi_ProjectId = id;
  p->pi_ProjectIdMark = ProjectIdMark(id);
}
