#include "AudioEffects/ChannelSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <mutex>

#include "AudioEffects/EffectChainRelease.h"
#include "AudioEffects/IAudioEffect.h"
#include "AudioEffects/ObjectEcho.h"
#include "DSP/DynamicsSetup.h"
#include "DSP/EchoSetup.h"
#include "core/AccessLocks.h"
#include "core/FailureReport.h"
#include "core/Memory.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "core/SettingsRecords.h"

const uint8_t kDefaultModuleOrder[kStripModuleOrderBytes] = {69, 4, 70, 72, 38, 39, 200,
                                                             2,  73, 75, 71, 74};
const float kDefaultDynamicsHead[5] = {50.0f, 150.0f, -10.0f, 1.0f, -100.0f};

namespace {

ChannelSettings g_trackTemplate;
ChannelSettings g_masterTemplate;
ChannelSettings g_placeholder;
ChannelSettings* g_current = &g_placeholder;
bool g_templatesReady = false;
TrackChannelLookup g_lookup = nullptr;
TemplateProjectLookup g_templateProject = nullptr;
TrackRoutingCopy g_routingCopy = nullptr;
InstrumentPresence g_instrumentPresence = nullptr;

// The track's play word (si_TrackFlags): mute 0x1, solo 0x4, armed 0x100.
constexpr uint32_t kPlayMuteSoloBits = 0x1 | 0x4;
constexpr uint32_t kPlayRecordArmed = 0x100;

std::mutex g_masterLock;  // orders main-thread writers of the registry

// The masters of every project: a fixed table that the audio threads read
// without a lock. Slots are written on the main thread only (under
// g_masterLock); a slot's master is published before its project, and a
// project leaves before its master is freed. The table frees what is left
// at exit.
constexpr int kMasterSlots = 256;
struct MasterSlot {
  std::atomic<const ProjektInfo*> project{nullptr};
  std::atomic<MasterSection*> master{nullptr};
};
struct MasterTable {
  MasterSlot slots[kMasterSlots];
  ~MasterTable() {
    for (MasterSlot& s : slots) std::free(s.master.load());
  }
};
MasterTable& masters() {
  static MasterTable table;
  return table;
}

MasterSlot* findMasterSlot(const ProjektInfo* project) {
  for (MasterSlot& s : masters().slots)
    if (s.project.load(std::memory_order_acquire) == project) return &s;
  return nullptr;
}

void zeroRecord(void* p, size_t n) { std::memset(p, 0, n); }

void ensureTemplates() {
  if (g_templatesReady) return;
  InitChannelTemplates();
}

bool isMasterTrack(const ChannelSettings* cs) { return cs && (cs->flags & kStripMasterTrack); }

ProgramSettings& settings() { return MainSettings; }

// The bytes of a send list of count entries.
unsigned auxSendBytes(int count) {
  return unsigned(sizeof(AuxSendList) + sizeof(AuxSendEntry) * size_t(count > 1 ? count - 1 : 0));
}

void freeAuxSends(ChannelSettings* cs) {
  if (!cs->auxSends) return;
  MyGlobalFreeMemPtr(cs->auxSends, auxSendBytes(cs->auxSends->count), kAuxSendMemType);
  cs->auxSends = nullptr;
}

AuxSendList* copyAuxSends(const AuxSendList* src) {
  if (!src) return nullptr;
  const unsigned bytes = auxSendBytes(src->count);
  auto* out = static_cast<AuxSendList*>(MyGlobalAllocMemPtr(bytes, kAuxSendMemType));
  if (out) std::memcpy(out, src, bytes);
  return out;
}

// The record's chains leave it under the play lock; a chain the engine may
// still run is retired and released once it is idle (ReleaseEffectChains).
void freeEffectChain(ChannelSettings* cs) {
  ReleaseEffectChains(&cs->effectChain, &cs->effectCount);
}

// The destination's chain becomes a clone of the source's (a shallow clone
// shares each chain by reference). The new array is published under the
// play lock before the old one goes, so a block sees one or the other; an
// old chain that the new array shares loses only its reference, any other
// is dropped as on a release (retired while the engine may run it).
void cloneEffectChain(ChannelSettings* dst, const ChannelSettings* src, unsigned flags) {
  IAudioEffect** chain = nullptr;
  int32_t count = 0;
  if (src->effectChain && src->effectCount > 0) {
    chain =
        static_cast<IAudioEffect**>(std::calloc(size_t(src->effectCount), sizeof(IAudioEffect*)));
    if (chain) {  // else the count stays 0
      for (int i = 0; i < src->effectCount; ++i)
        chain[i] = src->effectChain[i]
                       ? src->effectChain[i]->Duplicate((flags & kCopyCloneShallow) ? 0 : 20)
                       : nullptr;
      count = src->effectCount;
    }
  }
  IAudioEffect** old = dst->effectChain;
  const int32_t oldCount = dst->effectCount;
  {
    CPlayLock lock;
    dst->effectChain = chain;
    dst->effectCount = count;
  }
  if (!old) return;
  for (int i = 0; i < oldCount; ++i) {
    IAudioEffect* e = old[i];
    if (!e) continue;
    if (std::find(chain, chain + count, e) != chain + count)
      e->Release(false);
    else
      DropEffectChain(e);
  }
  std::free(old);
}

// The plug-in slots of src, copied into an empty dst.
void CopyVstPluginList(VstPluginList* dst, const VstPluginList* src) {
  FreeVstPluginList(dst);
  for (int i = 0; i < src->count && i < kMaxVstSlots; ++i)
    if (const VstPlugin* p = src->slots[i]) AddVstPlugin(dst, p->initialDelay, p->flags);
}

void initDynamicsForProject(ProjektInfo* project, DynamicsSettings* rec) {
  InitDynamicsState(rec, 0, ProjectSampleRate(project), 0);
}

}  // namespace

// --- Defaults ----------------------------------------------------------------

void InitEqBands(EqBandParams* bands, int count) {
  if (!bands) return;
  static const float freq[3] = {100.0f, 1000.0f, 10000.0f};
  static const int32_t type[3] = {1, 0, 2};
  for (int i = 0; i < count; ++i) {
    bands[i].gainDb = 0.0f;
    bands[i].width = 1.0f;
    bands[i].frequency = i < 3 ? freq[i] : 5000.0f;
    bands[i].type = i < 3 ? type[i] : 0;
  }
}

void InitDynamicsDefaults(DynamicsSettings* rec) {
  if (!rec) return;
  zeroRecord(rec, sizeof *rec);
  for (int i = 0; i < 5; ++i) rec->w[i].f = kDefaultDynamicsHead[i];
  rec->w[kDynDistortionCurve].i = 0;
  rec->w[kDynDistortionWord2].i = -20;
  rec->w[kDynMode].i = 1;
}

void InitEchoDefaults(EchoSettings* rec) {
  if (!rec) return;
  zeroRecord(rec, sizeof *rec);
  rec->delayMs = 250.0f;
  rec->feedback = 9830;
  rec->mode = 1;
  rec->wet = 32767;
  rec->dry = 32767;
}

void InitEchoStateParams(EchoState* state) {
  if (!state) return;
  state->reverbTime = 20.0f;
  state->reverbRange = 1500.0f;
  state->damping = 0.75f;
}

void InitSurroundPanSettings(SurroundPanSettings* s) {
  if (!s) return;
  zeroRecord(static_cast<void*>(s), sizeof *s);
  s->FieldZoom = 2;
  static constexpr int32_t kStaticX[kSurroundSources] = {500, 400, 600, 300, 700};
  for (int i = 0; i < kSurroundSources; ++i) {
    s->XSourcePositionStatic[i] = s->XSourcePosition[i] = s->SourcePositionCopy[i] = kStaticX[i];
    s->YSourcePositionStatic[i] = s->YSourcePosition[i] =
        s->SourcePositionCopy[kSurroundSources + i] = 220;
  }
  s->ShowFlags = 1;
  s->ShowSpeakerNames = 1;
  s->ShowSoundField = 1;
  s->FadeOffset = 1.0f;
  s->FadeCurvePara = 68.0f;
  s->FadeLenght = 40;
  for (float& v : s->TrackOffset) v = 1.0f;
  s->ParallelVectorX = 200.0f;
  s->CenterLevel = 1.0f;
  s->PanLawLevel = 3.0f;
  s->SourceMode = 5;
}

ChannelSettings* InitChannelSettings(ChannelSettings* cs) {
  if (!cs) return cs;
  zeroRecord(static_cast<void*>(cs), sizeof *cs);
  InitEqBands(cs->eq.bands, kEqBands);
  cs->flags = kStripEqOff;
  InitDynamicsDefaults(&cs->dynamics);
  // The derived words too: a record whose gain word is 0 would silence the
  // channel until a set-up ran.
  InitDynamicsState(&cs->dynamics, 0, 44100, 0);
  InitEchoDefaults(&cs->echo);
  InitEchoStateParams(&cs->echoState);
  InitSurroundPanSettings(&cs->surround);
  std::memcpy(cs->moduleOrder, kDefaultModuleOrder, kStripModuleOrderBytes);
  cs->volume = 32767;
  cs->gain = 32767;
  cs->rightVolume = kNoChannelValue;
  return cs;
}

void InitChannelTemplates() {
  InitChannelSettings(&g_trackTemplate);
  InitChannelSettings(&g_masterTemplate);
  InitChannelSettings(&g_placeholder);
  g_templatesReady = true;
}

ChannelSettings* TrackTemplateSettings() {
  ensureTemplates();
  return &g_trackTemplate;
}
ChannelSettings* MasterTemplateSettings() {
  ensureTemplates();
  return &g_masterTemplate;
}
ChannelSettings* PlaceholderMaster() {
  ensureTemplates();
  return &g_placeholder;
}
ChannelSettings* CurrentMaster() {
  ensureTemplates();
  return g_current;
}
void SetCurrentMaster(ChannelSettings* cs) { g_current = cs ? cs : &g_placeholder; }

bool& DynamicsMeterSwitch() {
  static bool on = false;
  return on;
}
bool& DistortionMeterSwitch() {
  static bool on = false;
  return on;
}
bool& EqMeterSwitch() {
  static bool on = false;
  return on;
}

int ProjectSampleRate(const ProjektInfo* project) {
  return project && project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
}

// --- Track records -------------------------------------------------------------

void SetTrackChannelLookup(TrackChannelLookup lookup) { g_lookup = lookup; }
TrackChannelLookup GetTrackChannelLookup() { return g_lookup; }

ChannelSettings* GetTrackChannelSettings(SampleInfo* track, int create) {
  return track && g_lookup ? g_lookup(track, create) : nullptr;
}

// --- Master section ----------------------------------------------------------

MasterSection* GetMasterSection(ProjektInfo* project, int index, int anyKind) {
  if (!project) return nullptr;
  if (project->pi_Kind != 2 && !anyKind) return nullptr;
  if (index > 0 && index != 0xFFFF) return nullptr;
  std::lock_guard<std::mutex> guard(g_masterLock);
  if (MasterSlot* found = findMasterSlot(project)) return found->master.load();
  MasterSlot* slot = findMasterSlot(nullptr);
  if (!slot) {
    ReportInternalFailure("No free master section slot", __FILE__, __LINE__, nullptr);
    return nullptr;
  }
  auto* m = static_cast<MasterSection*>(std::calloc(1, sizeof(MasterSection)));
  if (!m) return nullptr;
  slot->master.store(m, std::memory_order_relaxed);
  slot->project.store(project, std::memory_order_release);
  return m;
}

MasterSection* ExistingMasterSection(const ProjektInfo* project) {
  if (!project) return nullptr;
  MasterSlot* slot = findMasterSlot(project);
  return slot ? slot->master.load(std::memory_order_relaxed) : nullptr;
}

MasterSection* GetMasterSectionForOutput(ProjektInfo* project, int output) {
  MasterSection* m = ExistingMasterSection(project);
  return m && m->output == output ? m : nullptr;
}

void SelectMasterSection(ProjektInfo* project) {
  MasterSection* m = GetMasterSection(project, 0, 0);
  if (m) SetCurrentMaster(m);
}

IAudioEffect*** GetMasterEffectChainSlot(ProjektInfo* project, int32_t** countOut, int index) {
  MasterSection* m = GetMasterSection(project, index, 0);
  if (!m) {
    if (countOut) *countOut = nullptr;
    return nullptr;
  }
  if (countOut) *countOut = &m->effectCount;
  return &m->effectChain;
}

void FreeMasterSection(ProjektInfo* project) {
  if (!project) return;
  MasterSection* m = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_masterLock);
    MasterSlot* slot = findMasterSlot(project);
    if (!slot) return;
    m = slot->master.load();
    slot->project.store(nullptr, std::memory_order_release);
    slot->master.store(nullptr, std::memory_order_relaxed);
  }
  if (g_current == m) g_current = &g_placeholder;
  ReleaseChannelSettingsRecord(m);
  std::free(m);
}

// --- Reset and copy -------------------------------------------------------------

void SetTemplateProjectLookup(TemplateProjectLookup lookup) { g_templateProject = lookup; }
TemplateProjectLookup GetTemplateProjectLookup() { return g_templateProject; }
void SetTrackRoutingCopy(TrackRoutingCopy copy) { g_routingCopy = copy; }
TrackRoutingCopy GetTrackRoutingCopy() { return g_routingCopy; }
void SetInstrumentPresenceProbe(InstrumentPresence probe) { g_instrumentPresence = probe; }
InstrumentPresence GetInstrumentPresenceProbe() { return g_instrumentPresence; }
ProjektInfo* GetTemplateProject() { return g_templateProject ? g_templateProject() : nullptr; }

namespace {

// The first track of the template project, when a reset of the project's
// tracks takes it: virtual projects without flag 0x4000000 only.
SampleInfo* templateTrack(ProjektInfo* project) {
  if (!project || project->pi_Kind != 2 || (project->pi_Flags & 0x4000000)) return nullptr;
  ProjektInfo* t = GetTemplateProject();
  if (!t || t == project) return nullptr;
  ListNode* n = t->pi_Samples.head;
  return n && n->succ ? reinterpret_cast<SampleInfo*>(n) : nullptr;
}

constexpr unsigned kTemplateCopyFlags = 0x2E0000;

}  // namespace

void ResetTrackChannelSettings(ProjektInfo* project, SampleInfo* track, ChannelSettings* cs,
                               int useTemplate) {
  if (!cs) return;
  const uint32_t masterBit = cs->flags & kStripMasterTrack;
  const int32_t output = cs->output;
  // The record's own buffers, plug-ins and chains go before the template's
  // words cover them; its point arrays and MIDI record stay its own.
  FreeEchoBuffers(&cs->echo, &cs->echoState);
  ReleaseDynamicsShared(&cs->dynamics);
  freeAuxSends(cs);
  FreeVstPluginList(&cs->prePlugins);
  FreeVstPluginList(&cs->postPlugins);
  ReleaseEffectChains(&cs->effectChain, &cs->effectCount);
  PointArray arrays[kChannelPointArrays];
  std::memcpy(arrays, cs->pointArrays, sizeof arrays);
  void* midi = cs->midiRecord;
  std::memcpy(static_cast<void*>(cs), TrackTemplateSettings(), sizeof *cs);
  DetachChannelRuntime(project, cs, 0);
  std::memcpy(cs->pointArrays, arrays, sizeof arrays);
  cs->midiRecord = midi;
  cs->flags = masterBit ? masterBit : 0x400040;
  cs->output = output;
  SetupEchoRate(&cs->echo, ProjectSampleRate(project));
  InitEchoStateParams(&cs->echoState);
  initDynamicsForProject(project, &cs->dynamics);
  cs->auxSends = nullptr;
  if (!useTemplate || !track || GetTrackChannelSettings(track, 0) != cs) return;
  if (SampleInfo* from = templateTrack(project))
    CopyTrackChannelSettings(project, track, from, kTemplateCopyFlags);
}

void ResetProjectMixer(ProjektInfo* project, int useTemplate) {
  if (!project) return;
  int mode0 = -1;
  for (ListNode* n = project->pi_Samples.head; n && n->succ; n = n->succ) {
    auto* track = reinterpret_cast<SampleInfo*>(n);
    if (mode0 == -1) mode0 = track->si_TrackKind & 0xFF;
    ChannelSettings* cs = GetTrackChannelSettings(track, 1);
    SampleInfo* from = useTemplate ? templateTrack(project) : nullptr;
    if (from && cs && !isMasterTrack(cs))
      CopyTrackChannelSettings(project, track, from, kTemplateCopyFlags);
    else
      ResetTrackChannelSettings(project, track, cs, 0);
  }
  MasterSection* m = GetMasterSection(project, 0, 0);
  if (!m) return;
  const uint32_t masterBit = m->flags & kStripMasterTrack;
  FreeEchoBuffers(&m->echo, &m->echoState);
  ReleaseDynamicsShared(&m->dynamics);
  freeAuxSends(m);
  freeEffectChain(m);
  FreeVstPluginList(&m->prePlugins);
  FreeVstPluginList(&m->postPlugins);
  std::memcpy(static_cast<void*>(static_cast<ChannelSettings*>(m)), MasterTemplateSettings(),
              sizeof(ChannelSettings));
  DetachChannelRuntime(project, m, 0);
  m->flags = (m->flags & ~kStripMasterTrack) | masterBit;
  m->rightVolume = m->volume;
  m->output = settings().PlayDevice;
  if (mode0 == 2) m->flags |= kStripLinked;
}

void DetachChannelRuntime(ProjektInfo* project, ChannelSettings* cs, int reinit) {
  if (!cs) return;
  cs->echo.bufferBytes = 0;
  cs->echo.position = 0;
  cs->echo.buffer = nullptr;
  cs->echo.spinLock = 0;
  cs->echoState.lines = nullptr;
  cs->echoState.linesLength = 0;
  cs->dynamics.w[kDynSharedCurve].i = 0;
  cs->dxSlots[0] = cs->dxSlots[1] = nullptr;
  cs->prePlugins = VstPluginList{};
  cs->postPlugins = VstPluginList{};
  // The panner window and run-time block stay the source's.
  cs->surround.WindowOpen = 0;
  cs->surround.PannerWindow = nullptr;
  cs->surround.Runtime = nullptr;
  cs->auxSends = nullptr;
  cs->effectChain = nullptr;
  cs->effectCount = 0;
  for (PointArray& a : cs->pointArrays) a = PointArray{};
  cs->midiRecord = nullptr;
  if (!reinit) return;
  if (cs->echo.flags & kEchoActive)
    SetupEcho(project, &cs->echo, &cs->echoState, float(cs->echo.feedback) * (1.0f / 32767.0f), 0);
  initDynamicsForProject(project, &cs->dynamics);
}

void CopyTrackChannelSettings(ProjektInfo* project, SampleInfo* dst, SampleInfo* src,
                              unsigned flags) {
  ChannelSettings* d = GetTrackChannelSettings(dst, 1);
  ChannelSettings* s = GetTrackChannelSettings(src, 0);
  if (!d || !s || d == s || isMasterTrack(d) || isMasterTrack(s)) return;
  const uint32_t ownFlags = d->flags;
  if (flags != kCopyLevelsOnly) {
    // Every field before the point arrays; the destination's own buffers,
    // plug-ins and sends go first, since the copy covers their pointers.
    FreeEchoBuffers(&d->echo, &d->echoState);
    ReleaseDynamicsShared(&d->dynamics);
    FreeVstPluginList(&d->prePlugins);
    FreeVstPluginList(&d->postPlugins);
    freeAuxSends(d);
    IAudioEffect** chain = d->effectChain;
    const int32_t count = d->effectCount;
    PointArray arrays[kChannelPointArrays];
    std::memcpy(arrays, d->pointArrays, sizeof arrays);
    void* midi = d->midiRecord;
    const int32_t output = d->output;
    std::memcpy(static_cast<void*>(d), s, offsetof(ChannelSettings, pointArrays));
    DetachChannelRuntime(project, d, (flags & kCopyReinit) ? 1 : 0);
    std::memcpy(d->pointArrays, arrays, sizeof arrays);
    d->midiRecord = midi;
    d->output = output;
    d->effectChain = chain;
    d->effectCount = count;
    if (flags & kCopyPlugins) {
      CopyVstPluginList(&d->prePlugins, &s->prePlugins);
      CopyVstPluginList(&d->postPlugins, &s->postPlugins);
    }
    if (flags & kCopyAuxSends) d->auxSends = copyAuxSends(s->auxSends);
  }
  cloneEffectChain(d, s, flags);
  if (flags & kCopyLevelsOnly) {
    d->volume = s->volume;
    d->pan = s->pan;
    d->gain = s->gain;
  }
  if (flags & kCopyRouting) {
    // The extra track flags (si_TrackKind): bit 0 keeps the destination's
    // output unless they are copied along.
    const bool withTrackFlags = flags & (kCopyTrackFlagsWhole | kCopyTrackFlagsMasked);
    const bool withOutput = !(src->si_TrackKind & 1) || withTrackFlags;
    if (withOutput) d->output = s->output;
    const bool typeChanged = g_routingCopy && g_routingCopy(dst, src, withOutput);
    if (flags & kCopyTrackFlagsWhole) {
      dst->si_TrackKind = src->si_TrackKind;
    } else if (flags & kCopyTrackFlagsMasked) {
      dst->si_TrackKind = (src->si_TrackKind & ~0x3D70) | (dst->si_TrackKind & 0x3D70);
      d->flags = (d->flags & ~kStripLinked) | (ownFlags & kStripLinked);
    }
    if (withTrackFlags) {
      const bool instrument =
          (flags & kCopyTrackFlagsWhole) ||
          (g_instrumentPresence && g_instrumentPresence(project, src->si_Instrument));
      if (instrument) {
        dst->si_Instrument = src->si_Instrument;
        const int count = std::clamp(src->si_InputRouteCount, 0, kMaxTrackInputRoutes);
        dst->si_InputRouteCount = count;
        std::memset(dst->si_InputRoutes, 0, sizeof dst->si_InputRoutes);
        std::memcpy(dst->si_InputRoutes, src->si_InputRoutes,
                    sizeof(src->si_InputRoutes[0]) * size_t(count));
      }
    } else if (flags & kCopyMuteSolo) {
      dst->si_TrackFlags =
          (dst->si_TrackFlags & ~kPlayMuteSoloBits) | (src->si_TrackFlags & kPlayMuteSoloBits);
    } else if (typeChanged) {
      // Another kind of track is not armed for the recording it was armed for.
      dst->si_TrackFlags &= ~kPlayRecordArmed;
    }
  }
}

// --- Sends ----------------------------------------------------------------------

const AuxSendEntry* ChannelAuxSends(const ChannelSettings* cs, int* count) {
  const AuxSendList* list = cs ? cs->auxSends : nullptr;
  const int n = list && list->count > 0 ? list->count : 0;
  if (count) *count = n;
  return n ? list->entries : nullptr;
}

uint32_t ChannelAuxSendListFlags(const ChannelSettings* cs) {
  return cs && cs->auxSends ? uint32_t(cs->auxSends->second) : 0;
}

bool ResizeAuxSendList(ChannelSettings* cs, int count) {
  if (!cs || count < 0 || count > kMaxAuxSendEntries) return false;
  const int old = cs->auxSends && cs->auxSends->count > 0 ? cs->auxSends->count : 0;
  if (cs->auxSends && count == old) return true;
  if (count == 0) {
    freeAuxSends(cs);
    return true;
  }
  auto* list = static_cast<AuxSendList*>(MyGlobalAllocMemPtr(auxSendBytes(count), kAuxSendMemType));
  if (!list) return false;
  std::memset(list, 0, auxSendBytes(count));
  list->count = count;
  if (cs->auxSends) {
    list->second = cs->auxSends->second;
    std::memcpy(list->entries, cs->auxSends->entries,
                sizeof(AuxSendEntry) * size_t(std::min(old, count)));
  }
  freeAuxSends(cs);
  cs->auxSends = list;
  return true;
}

bool SetAuxSend(ChannelSettings* cs, int index, const AuxSendEntry& send) {
  if (!cs || index < 0) return false;
  int count = 0;
  ChannelAuxSends(cs, &count);
  if (index >= count && !ResizeAuxSendList(cs, index + 1)) return false;
  cs->auxSends->entries[index] = send;
  return true;
}

bool SetAuxSendListFlags(ChannelSettings* cs, uint32_t flags) {
  if (!cs || !cs->auxSends) return false;
  cs->auxSends->second = int32_t(flags);
  return true;
}

// --- Release ------------------------------------------------------------------

void ReleaseChannelSettingsRecord(ChannelSettings* cs) {
  if (!cs) return;
  FreeEchoBuffers(&cs->echo, &cs->echoState);
  ReleaseDynamicsShared(&cs->dynamics);
  freeAuxSends(cs);
  freeEffectChain(cs);
  FreeVstPluginList(&cs->prePlugins);
  FreeVstPluginList(&cs->postPlugins);
  for (PointArray& a : cs->pointArrays) FreePointArray(&a);
}

void ReleaseTrackChannelRuntime(SampleInfo* track, unsigned flags, int mode) {
  ChannelSettings* cs = GetTrackChannelSettings(track, 0);
  if (!cs) return;
  if (isMasterTrack(cs) && !(flags & 0x10000000)) return;
  (void)mode;  // no surround movement paths are kept
  FreeEchoBuffers(&cs->echo, &cs->echoState);
  ReleaseDynamicsShared(&cs->dynamics);
  FreeVstPluginList(&cs->prePlugins);
  FreeVstPluginList(&cs->postPlugins);
  freeAuxSends(cs);
  freeEffectChain(cs);
  if (flags & 0x10000000) {
    if (flags & 0x40000)
      for (PointArray& a : cs->pointArrays) FreePointArray(&a);
  }
}

void ReleaseProjectMixer(ProjektInfo* project) {
  if (!project) return;
  for (ListNode* n = project->pi_Samples.head; n && n->succ; n = n->succ)
    ReleaseTrackChannelRuntime(reinterpret_cast<SampleInfo*>(n), 0x50040000, -1);
  MasterSection* m = GetMasterSection(project, 0, 0);
  if (!m) return;
  ReleaseDynamicsShared(&m->dynamics);
  FreeVstPluginList(&m->prePlugins);
  FreeVstPluginList(&m->postPlugins);
  if (g_current == m) g_current = &g_placeholder;
}

void ApplyChannelToMasterSection(ProjektInfo* project, ChannelSettings* src, unsigned flags) {
  MasterSection* m = GetMasterSection(project, 0, 0);
  if (!m || !src || src == m) return;
  m->flags = (src->flags & ~kStripMasterTrack) | (m->flags & kStripMasterTrack);
  std::memcpy(&m->eq, &src->eq, sizeof m->eq);
  if (!(flags & 1)) m->output = src->output;
  m->volume = src->volume;
  m->rightVolume = src->rightVolume;
  if (flags & (0x20000 | 1 | 0x2000000)) {
    const bool move = flags & 0x2000000;
    if (move || !(flags & 1)) {
      FreeVstPluginList(&m->prePlugins);
      FreeVstPluginList(&m->postPlugins);
      if (move) {
        m->prePlugins = src->prePlugins;
        m->postPlugins = src->postPlugins;
        src->prePlugins = VstPluginList{};
        src->postPlugins = VstPluginList{};
      } else {
        CopyVstPluginList(&m->prePlugins, &src->prePlugins);
        CopyVstPluginList(&m->postPlugins, &src->postPlugins);
      }
    }
    if (move) {
      freeEffectChain(m);
      m->effectChain = src->effectChain;
      m->effectCount = src->effectCount;
      src->effectChain = nullptr;
      src->effectCount = 0;
    } else {
      cloneEffectChain(m, src, flags);
    }
  }
}

// --- Object records -----------------------------------------------------------

void InitObjectFxState(ObjectFxState* fx) {
  if (!fx) return;
  zeroRecord(fx, sizeof *fx);
  InitEqBands(fx->bands, kEqBands);
}

ObjectFxState* GetObjectFxState(PlayListEntry* object) {
  if (!object) return nullptr;
  if (!object->ple_Equalizer) {
    auto* fx = static_cast<ObjectFxState*>(MyGlobalAllocMemPtr(sizeof(ObjectFxState), kObjectFxMemType));
    if (!fx) return nullptr;
    InitObjectFxState(fx);
    object->ple_Equalizer = fx;
  }
  return static_cast<ObjectFxState*>(object->ple_Equalizer);
}

ObjectFxState* GetObjectFxStateOrDefault(PlayListEntry* object) {
  if (object && object->ple_Equalizer) return static_cast<ObjectFxState*>(object->ple_Equalizer);
  static ObjectFxState fallback;
  InitObjectFxState(&fallback);
  return &fallback;
}

void ReleaseObjectStripRecords(PlayListEntry* object) {
  if (!object) return;
  FreeObjectFxState(object);
  if (auto* d = static_cast<DynamicsSettings*>(object->ple_Dynamics)) {
    ReleaseDynamicsShared(d);
    MyGlobalFreeMemPtr(d, sizeof(DynamicsSettings), kObjectFxMemType);
    object->ple_Dynamics = nullptr;
  }
  FreeObjectEcho(object);
}

void FreeObjectFxState(PlayListEntry* object) {
  if (!object || !object->ple_Equalizer) return;
  MyGlobalFreeMemPtr(object->ple_Equalizer, sizeof(ObjectFxState), kObjectFxMemType);
  object->ple_Equalizer = nullptr;
}

int EqBandsActive(const EqBandParams* bands, int count) {
  if (!bands) return 0;
  for (int i = 0; i < count; ++i) {
    const int type = bands[i].type & 0xFF;
    if (bands[i].gainDb != 0.0f || type == 4 || type == 5) return 1;
  }
  return 0;
}

void ReleaseObjectFxStateIfDefault(PlayListEntry* object) {
  if (!object || !object->ple_Equalizer) return;
  auto* fx = static_cast<ObjectFxState*>(object->ple_Equalizer);
  if (object->ple_Flags & 0x400) return;
  if (SectionFlagsOf(fx->sections[0]) & kSectionMetering) return;
  if (EqBandsActive(fx->bands, kEqBands) || std::fabs(fx->outputGainDb) >= 0.0001f) return;
  EqBandParams fresh[kEqBands];
  InitEqBands(fresh, kEqBands);
  for (int i = 0; i < kEqBands; ++i)
    if (fx->bands[i].frequency != fresh[i].frequency || fx->bands[i].width != fresh[i].width ||
        fx->bands[i].type != fresh[i].type)
      return;
  FreeObjectFxState(object);
}

int ObjectFxStatesDiffer(const PlayListEntry* a, const PlayListEntry* b) {
  const void* fa = a ? a->ple_Equalizer : nullptr;
  const void* fb = b ? b->ple_Equalizer : nullptr;
  if (!fa && !fb) return 0;
  if (!fa || !fb) return 1;
  return std::memcmp(static_cast<const ObjectFxState*>(fa)->bands,
                     static_cast<const ObjectFxState*>(fb)->bands, sizeof(EqBandParams) * kEqBands)
             ? 1
             : 0;
}

DynamicsSettings* GetObjectDynamics(PlayListEntry* object, int mode, const DynamicsSettings* src,
                                    ProjektInfo* project) {
  if (mode == -1) {
    static DynamicsSettings defaults;
    static bool filled = false;
    if (!filled) {
      InitDynamicsDefaults(&defaults);
      filled = true;
    }
    return &defaults;
  }
  if (!object) return nullptr;
  if (object->ple_Dynamics) return static_cast<DynamicsSettings*>(object->ple_Dynamics);
  if (mode != 1 && mode != 2) return nullptr;
  auto* rec = static_cast<DynamicsSettings*>(MyGlobalAllocMemPtr(sizeof(DynamicsSettings), kObjectFxMemType));
  if (!rec) return nullptr;
  if (src)
    std::memcpy(rec, src, sizeof *rec);
  else
    InitDynamicsDefaults(rec);
  if (mode == 2) {
    RetainDynamicsShared(rec);
  } else {
    rec->w[kDynSharedCurve].i = 0;
    initDynamicsForProject(project, rec);
  }
  object->ple_Dynamics = rec;
  return rec;
}

void CopyDynamicsModule(ProjektInfo* project, DynamicsSettings* dst, const DynamicsSettings* src,
                        int moduleId) {
  if (!dst || !src) return;
  if (moduleId == 4) {
    for (int i = 0; i < 5; ++i) dst->w[i] = src->w[i];
    dst->w[kDynMode] = src->w[kDynMode];
    dst->w[kDynFlags].u = (dst->w[kDynFlags].u & ~0x440u) | (src->w[kDynFlags].u & 0x440u);
  } else if (moduleId == 69) {
    dst->w[kDynDistortionCurve] = src->w[kDynDistortionCurve];
    dst->w[kDynDistortionWord2] = src->w[kDynDistortionWord2];
    dst->w[kDynFlags].u = (dst->w[kDynFlags].u & ~0xCu) | (src->w[kDynFlags].u & 0xCu);
  } else {
    return;
  }
  initDynamicsForProject(project, dst);
}

int DynamicsDiffer(const DynamicsSettings* a, const DynamicsSettings* b, uint32_t flagMask) {
  if (!a && !b) return 0;
  if (!a || !b) return 1;
  for (int i = 0; i < 8; ++i)
    if (a->w[i].u != b->w[i].u) return 1;
  if (a->w[kDynMakeUpDb].u != b->w[kDynMakeUpDb].u) return 1;
  return ((a->w[kDynFlags].u ^ b->w[kDynFlags].u) & flagMask) ? 1 : 0;
}

int DynamicsActive(const DynamicsSettings* rec, int modeTest) {
  if (!rec) return 0;
  if (DynamicsMeterSwitch() && (rec->w[kDynFlags].u & kDynMetering)) return 1;
  if (modeTest) {
    const int mode = rec->w[kDynMode].i;
    if (mode == 3 || mode == 5) return rec->w[kDynThresholdDb].f != 0.0f;
    return rec->w[kDynRatio].f != 1.0f;
  }
  return rec->w[kDynRatio].f != 1.0f || rec->w[kDynGateDb].f > -100.0f ||
         std::fabs(rec->w[kDynMakeUpDb].f) > 0.0001f;
}

void ReleaseObjectDynamicsIfDefault(PlayListEntry* object) {
  if (!object || !object->ple_Dynamics) return;
  auto* rec = static_cast<DynamicsSettings*>(object->ple_Dynamics);
  if (!(rec->w[kDynFlags].u & kDynDistortionOn) && rec->w[kDynDistortionCurve].i == 0)
    ReleaseDynamicsShared(rec);
  if (rec->w[kDynFlags].u & 0x408) return;
  DynamicsSettings defaults;
  InitDynamicsDefaults(&defaults);
  if (DynamicsDiffer(rec, &defaults, 0)) return;
  ReleaseDynamicsShared(rec);
  MyGlobalFreeMemPtr(rec, sizeof(DynamicsSettings), kObjectFxMemType);
  object->ple_Dynamics = nullptr;
}

void ResetDynamicsRuntime(DynamicsSettings* rec) {
  if (!rec) return;
  rec->w[kDynPeak].f = 0.0f;
  rec->w[kDynPreviousPeak].f = 0.0f;
  rec->w[kDynMarker].f = -1.0f;
  rec->w[kDynGain].f = 1.0f;
  rec->w[kDynIncrement].f = 0.0f;
  rec->w[kDynCountdown].i = rec->w[kDynUpdateSamples].i;
  rec->w[kDynResetWord].i = -1;
}

void ReleaseDynamicsShared(DynamicsSettings* rec) {
  if (!rec) return;
  ReleaseDistortionCurve(rec->w[kDynSharedCurve].i);
  rec->w[kDynSharedCurve].i = 0;
}

void RetainDynamicsShared(DynamicsSettings* rec) {
  if (rec) RetainDistortionCurve(rec->w[kDynSharedCurve].i);
}

// --- Filter state ----------------------------------------------------------------

namespace {
inline void flushWord(float& f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  if ((bits & 0x78000000u) <= 0x28000000u) f = 0.0f;
}
}  // namespace

void ClearFilterSections(FilterSection* sections, int count, unsigned flags) {
  if (!sections) return;
  static const int left[4] = {6, 7, 10, 11};
  static const int right[4] = {8, 9, 12, 13};
  for (int s = 0; s < count; ++s) {
    float* w = sections[s].words;
    for (int k : left) {
      if (flags & 1)
        w[k] = 0.0f;
      else
        flushWord(w[k]);
    }
    for (int k : right) {
      if (flags & 2)
        w[k] = 0.0f;
      else
        flushWord(w[k]);
    }
  }
}

void FreePointArray(PointArray* array) {
  if (!array) return;
  std::free(array->points);
  *array = PointArray{};
}
