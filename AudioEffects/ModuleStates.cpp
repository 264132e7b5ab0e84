#include "AudioEffects/ModuleStates.h"

#include <cmath>
#include <cstring>

#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/EffectChainRelease.h"
#include "AudioEffects/EffectChainSetup.h"
#include "AudioEffects/EffectModules.h"
#include "AudioEffects/EffectPlayStart.h"
#include "core/ProjectRecords.h"

namespace {

ModuleStateHooks g_hooks;

// A module as the protocol sees it: its three values and how it switches.
struct Module {
  bool state = false;
  bool settings = false;
  bool available = false;
  void (*set)(void* owner, bool on) = nullptr;
  void (*drop)(void* owner) = nullptr;
  void* owner = nullptr;
};

int apply(Module& m, int query, bool masterAvailable = false) {
  bool target = m.state;
  switch (query) {
    case -4:
      return masterAvailable ? (m.state ? 1 : 0) : (m.available ? 1 : 0);
    case -3:
      return m.settings ? 1 : 0;
    case -2:
      return m.state ? 1 : 0;
    case -1:
      target = !m.state;
      break;
    case 0:
      target = false;
      break;
    case 1:
      target = true;
      break;
    case 2:
      if (!m.settings) target = false;
      break;
    case 3:
      if (m.settings) target = true;
      break;
    case 4:
      target = m.settings;
      break;
    case 128:
      target = false;
      if (m.drop) m.drop(m.owner);
      break;
    default:
      return m.state ? 1 : 0;
  }
  if (target != m.state && m.set) m.set(m.owner, target);
  return target ? 1 : 0;
}

bool eqHasSettings(const ChannelSettings* cs) {
  if (EqBandsActive(cs->eq.bands, kEqBands)) return true;
  return std::fabs(cs->eq.outputGainDb) > 0.0001f;
}

bool pluginsUsed(const ChannelSettings* cs) {
  return cs->prePlugins.count > 0 || cs->postPlugins.count > 0 || cs->dxSlots[0] || cs->dxSlots[1];
}

bool sendsUsed(const ChannelSettings* cs) {
  if (!cs->auxSends) return false;
  for (int i = 0; i < cs->auxSends->count; ++i)
    if (cs->auxSends->entries[i].target && cs->auxSends->entries[i].gain > 0.001f) return true;
  return false;
}

uint32_t& dynFlags(ChannelSettings* cs) { return cs->dynamics.w[kDynFlags].u; }

void setFlag(uint32_t& word, uint32_t bit, bool on) {
  if (on)
    word |= bit;
  else
    word &= ~bit;
}

// An effect module: on = on switch set and not bypassed.
Module effectModule(IAudioEffect* e) {
  Module m;
  m.available = m.settings = e != nullptr;
  m.state = e && e->IsPowerOn(0) && !e->IsBypassed(0);
  m.owner = e;
  m.set = [](void* owner, bool on) {
    auto* effect = static_cast<IAudioEffect*>(owner);
    if (!effect) return;
    effect->SetPowerOn(on, 0, false);
    if (on) effect->SetBypass(false, 0, false);
  };
  return m;
}

// Builds the module of a channel record (track or master); false when the
// id is no module of that owner.
bool channelModule(ChannelSettings* cs, int id, bool master, Module* m) {
  m->owner = cs;
  switch (id) {
    case 2:
      m->state = !(cs->flags & kStripEqOff);
      m->settings = eqHasSettings(cs);
      m->available = true;
      m->set = [](void* o, bool on) {
        setFlag(static_cast<ChannelSettings*>(o)->flags, kStripEqOff, !on);
      };
      return true;
    case 38:
    case 70:
      m->state = (cs->flags & kStripPluginsOn) != 0;
      m->settings = pluginsUsed(cs);
      m->available = true;
      m->set = [](void* o, bool on) {
        setFlag(static_cast<ChannelSettings*>(o)->flags, kStripPluginsOn, on);
      };
      return true;
    case 69:
      m->state = (dynFlags(cs) & kDynDistortionOn) != 0;
      m->available = (dynFlags(cs) & kDynDistortionAux) != 0;
      m->settings = m->available;
      m->set = [](void* o, bool on) {
        setFlag(dynFlags(static_cast<ChannelSettings*>(o)), kDynDistortionOn, on);
      };
      m->drop = [](void* o) {
        setFlag(dynFlags(static_cast<ChannelSettings*>(o)), kDynDistortionAux, false);
      };
      return true;
    default:
      break;
  }
  if (master) return false;
  switch (id) {
    case 4:
      m->state = (dynFlags(cs) & kDynDynamicsOn) != 0;
      m->available = (dynFlags(cs) & kDynDynamicsAux) != 0;
      m->settings = m->available;
      m->set = [](void* o, bool on) {
        setFlag(dynFlags(static_cast<ChannelSettings*>(o)), kDynDynamicsOn, on);
      };
      m->drop = [](void* o) {
        setFlag(dynFlags(static_cast<ChannelSettings*>(o)), kDynDynamicsAux, false);
      };
      return true;
    case 39:
      m->state = (cs->echo.flags & kEchoActive) != 0;
      m->available = (cs->echo.flags & 0x40) != 0;
      m->settings = m->available;
      m->set = [](void* o, bool on) {
        setFlag(static_cast<ChannelSettings*>(o)->echo.flags, kEchoActive, on);
      };
      m->drop = [](void* o) {
        auto* c = static_cast<ChannelSettings*>(o);
        InitEchoDefaults(&c->echo);
        c->echo.flags &= ~0x40u;
      };
      return true;
    case 73:
    case 74:
      m->state = true;
      m->settings = sendsUsed(cs);
      m->available = true;
      return true;
    default:
      return false;
  }
}

int trackControl(int id) {
  switch (id) {
    case 2:
      return 274;
    case 4:
      return 275;
    case 38:
    case 70:
      return 303;
    case 39:
      return 276;
    case 69:
      return 281;
    default:
      return 0;
  }
}

int masterEffectType(unsigned id, int* control) {
  struct Row {
    unsigned id;
    int type, control;
  };
  static const Row kRows[] = {{4, 236, 319},  {32, 362, 313}, {35, 201, 330}, {36, 235, 314},
                              {37, 234, 318}, {83, 241, 337}, {84, 242, 437}};
  for (const Row& r : kRows)
    if (r.id == id) {
      *control = r.control;
      return r.type;
    }
  return 0;
}

void refreshControl(ProjektInfo* p, SampleInfo* t, int control, int before, int after) {
  if (control && before != after && g_hooks.setMixerControl)
    g_hooks.setMixerControl(p, t, control, after);
}

SampleInfo& clipboardTrack() {
  static SampleInfo track{};
  return track;
}
bool g_clipboardFull = false;

}  // namespace

void SetModuleStateHooks(const ModuleStateHooks* hooks) {
  g_hooks = hooks ? *hooks : ModuleStateHooks{};
}

int GetTrackModuleState(ProjektInfo* project, SampleInfo* track, int id, int query, void* other) {
  if (other) return 0;
  ChannelSettings* cs = GetTrackChannelSettings(track, 0);
  if (!cs) return -1;
  Module m;
  if (channelModule(cs, id, false, &m)) {
    const int before = m.state ? 1 : 0;
    const int result = apply(m, query);
    const int now = channelModule(cs, id, false, &m) && m.state ? 1 : 0;
    refreshControl(project, track, trackControl(id), before, now);
    return result;
  }
  const int type = EffectTypeOfCode(id);
  if (type == 0) return -1;
  IAudioEffect* chain = cs->effectChain && cs->effectCount > 0 ? cs->effectChain[0] : nullptr;
  m = effectModule(chain ? FindEffectInChain(chain, type, true) : nullptr);
  return apply(m, query);
}

int GetMasterModuleState(ProjektInfo* project, unsigned id, int query, int masterIndex) {
  MasterSection* master = GetMasterSection(project, masterIndex, 0);
  if (!master) return -1;
  Module m;
  if (channelModule(master, static_cast<int>(id), true, &m)) {
    const int before = m.state ? 1 : 0;
    const int result = apply(m, query, true);
    channelModule(master, static_cast<int>(id), true, &m);
    const int control = id == 2 ? 320 : id == 69 ? 334 : 311;
    refreshControl(project, nullptr, control, before, m.state ? 1 : 0);
    return result;
  }
  int control = 0;
  const int type = masterEffectType(id, &control);
  if (type == 0) return -1;
  IAudioEffect* chain = FirstMasterChain(project);
  m = effectModule(chain ? FindEffectInChain(chain, type, true) : nullptr);
  const int before = m.state ? 1 : 0;
  const int result = apply(m, query, true);
  refreshControl(project, nullptr, control, before, result);
  return result;
}

int GetObjectModuleState(ProjektInfo*, PlayListEntry* object, unsigned id, int query) {
  if (!object) return -1;
  // The strip records of objects belong to the object editor; their
  // effect modules are answered here.
  if (id == 2 || id == 4 || id == 38 || id == 39 || id == 69 || id == 70 || id == 73 || id == 74)
    return -1;
  const int type = EffectTypeOfCode(static_cast<int>(id));
  if (type == 0) return -1;
  IAudioEffect* chain = object->ple_EffectChain && object->ple_EffectCount > 0
                            ? static_cast<IAudioEffect**>(object->ple_EffectChain)[0]
                            : nullptr;
  Module m = effectModule(chain ? FindEffectInChain(chain, type, true) : nullptr);
  const int before = m.state ? 1 : 0;
  const int result = apply(m, query);
  if (before != result && g_hooks.refreshObjectEditor) g_hooks.refreshObjectEditor(object);
  return result;
}

namespace {
// The object's chain kinds before its editor opens: a chain that is not
// playing locally takes the object's kinds and gives them to its members;
// a playing chain only gives its own to the effect when that is not playing.
void updateObjectChainKinds(IAudioEffect** chains, IAudioEffect* effect, PlayListEntry* object) {
  IAudioEffect* chain = chains ? chains[0] : nullptr;
  if (!chain) return;
  int in = 0, out = 0;
  if (!(chain->GetStateFlags() & EFFECT_LOCAL_PLAYING)) {
    if (GetObjectFormatKinds(object, &in, &out) != 0) return;
    chain->SetProperty(4, in);
    chain->SetProperty(5, out);
    chain->PropagateSampleFormats(true, in, out);
  } else {
    chain->GetProperty(4, &in);
    chain->GetProperty(5, &out);
  }
  if (effect && effect != chain && !(effect->GetStateFlags() & EFFECT_LOCAL_PLAYING) && in && out) {
    effect->SetProperty(4, in);
    effect->SetProperty(5, out);
  }
}
}  // namespace

int OpenObjectModuleEditor(ProjektInfo* project, SampleInfo* track, PlayListEntry* object,
                           unsigned id, unsigned flags) {
  if (!object) return 0;
  const int type = EffectTypeOfCode(static_cast<int>(id));
  if (type == 0) return 0;
  IAudioEffect** chains = nullptr;
  IAudioEffect* e = FindOrCreateObjectEffect(object, type, true, &chains, project);
  if (!e) return 0;
  if (flags & 1) GetObjectModuleState(project, object, id, 1);
  updateObjectChainKinds(chains, e, object);
  EffectEditorOwner owner;
  owner.ownerKind = 2;
  owner.project = project;
  owner.track = track;
  owner.object = object;
  OpenEffectEditor(e, chains, true, &owner);
  if (flags & 2) GetObjectModuleState(project, object, id, 2);
  return GetEffectEditorHook().openEditor || GetEffectEditorHook().openRack ? 1 : 0;
}

namespace {
// An editor opened on a chain that is not playing shows the effect in the
// format its owner plays it: the chain and the effect take the owner's
// kinds where they have none yet.
void initEditorKinds(IAudioEffect** chains, IAudioEffect* effect, int ownerKind,
                     ProjektInfo* project, SampleInfo* track) {
  IAudioEffect* chain = chains ? chains[0] : nullptr;
  if (chain && (chain->GetStateFlags() & EFFECT_GLOBAL_PLAYING)) return;
  EffectFormatOwner owner;
  owner.ownerKind = ownerKind;
  owner.project = project;
  owner.track = track;
  owner.effect = chain;
  EnsureEffectFormatKinds(owner);
  if (effect == chain) return;
  owner.effect = effect;
  EnsureEffectFormatKinds(owner);
}
}  // namespace

int OpenTrackModuleEditor(ProjektInfo* project, SampleInfo* track, int id, unsigned flags,
                          int extra) {
  if (!GetTrackChannelSettings(track, 0)) return 0;
  const int type = EffectTypeOfCode(id);
  if (type == 0) return 0;
  if (flags & 1) GetTrackModuleState(project, track, id, 1, nullptr);
  IAudioEffect** chains = nullptr;
  IAudioEffect* e = FindOrCreateTrackEffect(project, track, type, true, &chains);
  if (!e) return 0;
  initEditorKinds(chains, e, 3, project, track);
  EffectEditorOwner owner;
  owner.ownerKind = 3;
  owner.project = project;
  owner.track = track;
  owner.ownerIndex = track->si_TrackNumber;
  owner.secondIndex = extra - 1;
  owner.trackOption = (flags & 4) ? 1 : 0;
  OpenEffectEditor(e, chains, true, &owner);
  if (flags & 2) GetTrackModuleState(project, track, id, 2, nullptr);
  return 1;
}

int OpenMasterModuleEditor(ProjektInfo* project, int id, int masterIndex, unsigned flags) {
  if (!GetMasterSection(project, masterIndex, 0)) return 0;
  int control = 0;
  int type = masterEffectType(static_cast<unsigned>(id), &control);
  if (type == 0) type = EffectTypeOfCode(id);
  if (type == 0) return 0;
  if (flags & 1) GetMasterModuleState(project, static_cast<unsigned>(id), 1, masterIndex);
  IAudioEffect** chains = nullptr;
  IAudioEffect* e = FindOrCreateMasterEffect(project, type, true, masterIndex, &chains);
  if (!e) return 0;
  initEditorKinds(chains, e, 4, project, nullptr);
  EffectEditorOwner owner;
  owner.ownerKind = 4;
  owner.project = project;
  OpenEffectEditor(e, chains, true, &owner);
  if (flags & 2) GetMasterModuleState(project, static_cast<unsigned>(id), 2, masterIndex);
  return 1;
}

void EnableMasterWrappers(ProjektInfo* project) {
  IAudioEffect* chain = FirstMasterChain(project);
  if (!chain) return;
  for (int type = 302; type <= 312; ++type)
    if (IAudioEffect* e = FindEffectInChain(chain, type, false)) {
      e->SetPowerOn(true, 0, false);
      e->SetBypass(false, 0, false);
    }
}

void CopyTrackEffects(ProjektInfo* project, SampleInfo* track) {
  if (!track) return;
  SampleInfo* clip = &clipboardTrack();
  if (g_clipboardFull) ReleaseTrackChannelRuntime(clip, 0, 0);
  CopyTrackChannelSettings(project, clip, track, 0x4020000);
  g_clipboardFull = GetTrackChannelSettings(clip, 0) != nullptr;
}

int PasteTrackEffects(ProjektInfo* project, SampleInfo* track) {
  if (!g_clipboardFull) return 0;
  if (!track) return 1;
  ChannelSettings* cs = GetTrackChannelSettings(track, 1);
  if (!cs) return 0;
  // The sends stay the target's own: the copy frees the record's list, and
  // these copy flags bring none of the clipboard's.
  AuxSendList* sends = cs->auxSends;
  cs->auxSends = nullptr;
  ReleaseTrackAudioFX(track);
  CopyTrackChannelSettings(project, track, &clipboardTrack(), 0x4260000);
  cs->auxSends = sends;
  return 1;
}

void ResetTrackEffects(ProjektInfo*, SampleInfo* track, unsigned) {
  ChannelSettings* cs = GetTrackChannelSettings(track, 0);
  if (!cs || (cs->flags & kStripMasterTrack)) return;
  InitDynamicsDefaults(&cs->dynamics);
  dynFlags(cs) &= ~0x44cu;
  InitEqBands(cs->eq.bands, kEqBands);
  cs->eq.outputGainDb = 0.0f;
  InitEchoDefaults(&cs->echo);
  ReleaseTrackAudioFX(track);
  cs->flags &= ~kStripPluginsOn;
  cs->flags |= kStripEqOff;
}

void FreeEffectClipboards() {
  if (g_clipboardFull) ReleaseTrackChannelRuntime(&clipboardTrack(), 0, 0);
  g_clipboardFull = false;
}

const uint8_t* FindModuleCode(const uint8_t* order, int code) {
  if (!order) return nullptr;
  for (int i = 0; i < kStripModuleOrderBytes && order[i]; ++i)
    if (order[i] == code) return order + i;
  return nullptr;
}

void AddFxInsertsModule(uint8_t* order) {
  if (!order || FindModuleCode(order, 200)) return;
  int length = 0;
  while (length < kStripModuleOrderBytes && order[length]) ++length;
  if (length >= kStripModuleOrderBytes) return;
  const uint8_t* pan = FindModuleCode(order, 75);
  const int at = pan ? static_cast<int>(pan - order) + 1 : length;
  std::memmove(order + at + 1, order + at, static_cast<size_t>(length - at));
  order[at] = 200;
  if (length + 1 < kStripModuleOrderBytes) order[length + 1] = 0;
}

void AddFxInsertsModule(SampleInfo* track) {
  if (ChannelSettings* cs = GetTrackChannelSettings(track, 0)) AddFxInsertsModule(cs->moduleOrder);
}
