#include "AudioEffects/EffectModules.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/DefaultEffectTypes.h"
#include "AudioEffects/EffectChainChecks.h"
#include "AudioEffects/EffectChainRelease.h"
#include "AudioEffects/EffectChainSetup.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/EffectPlayStart.h"
#include "core/AccessLocks.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "core/UsageStatistics.h"

namespace {

struct ModuleRow {
  unsigned id;
  const char* name;
  const char* shortName;  // null: the name
  int wrapper;
};

constexpr ModuleRow kModules[] = {
    {2, "Equalizer", "EQ", 302},
    {4, "Dynamics", "Dyn", 307},
    {11, "Phase Invert", nullptr, 0},
    {38, "DirectX / VST Plugin (Post)", nullptr, 306},
    {39, "Delay/Reverb", "Dly", 309},
    {69, "Distortion", "Dist", 303},
    {70, "DirectX / VST Plugin (Pre)", nullptr, 305},
    {71, "Volume", nullptr, 304},
    {72, "Gain", nullptr, 310},
    {73, "AUX Send (Post)", "AUX", 312},
    {74, "AUX Send (Pre)", nullptr, 311},
    {75, "Pan", nullptr, 308},
    {200, "FX Inserts", nullptr, 0},
};

const ModuleRow* moduleRow(unsigned id) {
  for (const ModuleRow& row : kModules)
    if (row.id == id) return &row;
  return nullptr;
}

// Rack type lists; the track rows (rack types 2 to 6) live in
// DefaultEffectTypes.
constexpr int kRack0[] = {201, 362, 242, 101, 84, 235, 24, 46};
constexpr int kRack1[] = {201};
constexpr int kRack7[] = {102, 235, 238, 190};

EffectEditorHook g_editorHook;

// Members in list order, taken under the chain's reader level.
std::vector<IAudioEffect*> membersOf(IAudioEffect* chain) { return ChainMembers(chain); }

bool isContainer(IAudioEffect* e) {
  const int k = e->GetKind();
  return k == 2 || k == 3 || k == 4;
}

IAudioEffect* firstChain(IAudioEffect** array, int count) {
  return array && count > 0 ? array[0] : nullptr;
}

bool familyPresent(IAudioEffect* chain, int type) {
  return FindEffectInChain(chain, type, true) != nullptr;
}

// The compounds of a noise type in the chain, also inside containers.
void collectCompounds(IAudioEffect* chain, int compound, std::vector<IAudioEffect*>* out) {
  for (IAudioEffect* m : membersOf(chain)) {
    if (m->GetType(0) == compound && m->GetKind() == 3)
      out->push_back(m);
    else if (m->GetKind() == 4)
      collectCompounds(m, compound, out);
  }
}

// Edit backups of chains in slots: the slot keeps the chain being edited,
// the table the copy that comes back on a restore.
std::map<IAudioEffect**, IAudioEffect*>& slotBackups() {
  static std::map<IAudioEffect**, IAudioEffect*> table;
  return table;
}
// Edited effect -> the copy that stands in for it in its chain.
std::map<IAudioEffect*, IAudioEffect*>& effectBackups() {
  static std::map<IAudioEffect*, IAudioEffect*> table;
  return table;
}

void releaseOutOfSlot(IAudioEffect* chain) { DropEffectChain(chain); }

bool hasSlotBackup(IAudioEffect** slot) { return slotBackups().count(slot) != 0; }

struct SwitchState {
  bool on;
  bool bypassed;
};
SwitchState switchesOf(IAudioEffect* e) { return {e->IsPowerOn(0), e->IsBypassed(0)}; }

bool RestoreEffectEdit(IAudioEffect* edited) {
  auto it = effectBackups().find(edited);
  if (it == effectBackups().end()) return false;
  IAudioEffect* copy = it->second;
  effectBackups().erase(it);
  CPlayLock lock;
  return copy->EndEditCopy(0) >= 0;
}

}  // namespace

// ---- Tables ----------------------------------------------------------------------------

const char* GetModuleName(unsigned moduleId, bool shortForm) {
  const ModuleRow* row = moduleRow(moduleId);
  if (!row) return "???";
  return shortForm && row->shortName ? row->shortName : row->name;
}

int ModuleOfWrapperType(int type) {
  for (const ModuleRow& row : kModules)
    if (row.wrapper && row.wrapper == type) return static_cast<int>(row.id);
  return 0;
}

int WrapperTypeOfModule(unsigned moduleId) {
  const ModuleRow* row = moduleRow(moduleId);
  return row ? row->wrapper : 0;
}

bool IsWrapperType(int type) { return ModuleOfWrapperType(type) != 0; }

int EffectFamily(int type) { return EffectModuleType(type); }

int EffectCodeOfType(int type) {
  switch (EffectFamily(type)) {
    case 21:
      return 'P';
    case 40:
      return 'Q';
    case 80:
      return 'M';
    case 101:
      return 'N';
    case 102:
      return '[';
    case 171:
    case 235:
      return '$';
    case 194:
      return ']';
    case 200:
    case 350:
    case 360:
      return '"';
    case 201:
    case 351:
    case 361:
      return '#';
    case 202:
    case 352:
    case 362:
      return ' ';
    case 234:
    case 238:
      return '%';
    case 236:
      return 4;
    case 237:
      return 'L';
    case 239:
      return 'X';
    case 241:
      return 'S';
    case 242:
      return 'T';
    case 243:
      return 'Y';
    case 400:
      return '\\';
    default:
      return 0;
  }
}

int EffectTypeOfCode(int code) {
  switch (code) {
    case 'P':
      return 24;
    case 'M':
      return 84;
    case 'N':
      return 101;
    case '$':
      return 235;
    case ']':
      return 194;
    case '"':
      return 350;
    case '#':
      return 201;
    case ' ':
      return 362;
    case '%':
      return 234;
    case 4:
      return 236;
    case 'X':
      return 239;
    case 'S':
      return 241;
    case 'T':
      return 242;
    case 10:
      return 193;
    default:
      return 0;
  }
}

int ModuleCodeOfEffectType(int type) {
  if (int module = ModuleOfWrapperType(type)) return module;
  if (int code = EffectCodeOfType(type)) return code;
  if (int compound = CompoundTypeOf(type)) return EffectCodeOfType(compound);
  return 0;
}

const char* GetEffectShortName(int type) {
  if (int module = ModuleOfWrapperType(type))
    return GetModuleName(static_cast<unsigned>(module), true);
  if (IsDenoiserType(type)) return "DeN";
  if (IsDehisserType(type)) return "DeH";
  if (IsFFTFilterType(type)) return "FFT";
  switch (EffectFamily(type)) {
    case 5:
      return "SAMPLE";
    case 15:
      return "S>F";
    case 16:
      return "F>S";
    case 17:
      return "1>2";
    case 18:
      return "2>1";
    case 21:
      return "Rev";
    case 40:
      return "Echo";
    case 80:
      return "Comp";
    case 101:
      return "EQ";
    case 148:
      return "TS/PS";
    case 149:
      return "Resample";
    case 171:
      return "StE";
    case 234:
      return "MBDyn";
    case 235:
      return "MBSt";
    case 236:
      return "Dyn";
    case 237:
    case 400:
    case 401:
      return "ADyn";
    case 238:
      return "MBComp";
    case 239:
      return "BrE";
    case 241:
      return "AmpS";
    case 242:
      return "Voc";
    default:
      return "";
  }
}

bool IsSecondaryRestorationType(int type) {
  return (IsDehisserType(type) && type != 201) || (IsDenoiserType(type) && type != 350) ||
         (IsFFTFilterType(type) && type != 362);
}

int CompoundTypeOf(int type) { return EffectCompoundTypeOf(type); }

int RackTypeCount(int rackType) {
  switch (rackType) {
    case 0:
      return 8;
    case 1:
      return 1;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
      return DefaultEffectTypesPerGroup;
    case 7:
      return 4;
    default:
      return 0;
  }
}

const int* RackTypeAt(int index, int rackType) {
  if (index < 0 || index >= RackTypeCount(rackType)) return nullptr;
  switch (rackType) {
    case 0:
      return &kRack0[index];
    case 1:
      return &kRack1[index];
    case 7:
      return &kRack7[index];
    default:
      return &DefaultEffectTypes[rackType - 2][index];
  }
}

int RackModuleOfType(int type) {
  if (IsDehisserType(type)) return 10;
  if (IsDenoiserType(type)) return 11;
  switch (EffectFamily(type)) {
    case 101:
      return 1;
    case 102:
      return 2;
    case 21:
    case 40:
      return 3;
    case 80:
      return 4;
    case 62:
    case 122:
      return 6;
    case 190:
      return 8;
    case 235:
      return 9;
    case 238:
      return 12;
    case 241:
      return 14;
    case 242:
      return 18;
    default:
      return 0;
  }
}

void SetEffectEditorHook(const EffectEditorHook* hook) {
  g_editorHook = hook ? *hook : EffectEditorHook{};
}
const EffectEditorHook& GetEffectEditorHook() { return g_editorHook; }

// ---- Find or create ----------------------------------------------------------------------

IAudioEffect** TrackChainArray(SampleInfo* track, int32_t** count) {
  ChannelSettings* cs = GetTrackChannelSettings(track, 0);
  if (count) *count = cs ? &cs->effectCount : nullptr;
  return cs ? cs->effectChain : nullptr;
}

IAudioEffect* FindOrCreateObjectEffect(PlayListEntry* object, int type, bool create,
                                       IAudioEffect*** outChains, ProjektInfo* project) {
  if (!object || type == 0) return nullptr;
  auto chains = [object] { return static_cast<IAudioEffect**>(object->ple_EffectChain); };
  if (!chains() || object->ple_EffectCount < 1 || !chains()[0]) {
    if (!create) return nullptr;
    const int compound = CompoundTypeOf(type);
    const int build = compound ? compound : type;
    ProjektInfo* active = GetActiveProject();
    ProjektInfo* vip = active && active->pi_Kind == 2     ? active
                       : project && project->pi_Kind == 2 ? project
                                                          : nullptr;
    InitObjectFXArgs args;
    args.project = vip;
    args.object = object;
    args.types = &build;
    args.count = 1;
    args.prepare = true;
    InitObjectAudioFX(args);
    if (!chains() || object->ple_EffectCount < 1 || !chains()[0]) return nullptr;
    if (IsNoiseCompoundType(build)) ShowOnlyCompoundMember(chains()[0], type);
  }
  IAudioEffect* chain = chains()[0];
  IAudioEffect* effect = FindEffectInChain(chain, type, true);
  if (!effect && create) effect = AddEffectToChain(chain, type, 0, 1);
  if (effect && create && EffectFamily(type) == 21 && !familyPresent(chain, 40))
    AddEffectToChain(chain, 46, 0, 1);
  if (outChains) *outChains = chains();
  return effect;
}

IAudioEffect* FindOrCreateTrackEffect(ProjektInfo* project, SampleInfo* track, int type,
                                      bool create, IAudioEffect*** outChains) {
  if (!track || type == 0) return nullptr;
  int32_t* count = nullptr;
  IAudioEffect** array = TrackChainArray(track, &count);
  if ((!array || !count || *count < 1 || !array[0]) && create) {
    InitTrackFXArgs args;
    args.project = project;
    args.track = track;
    args.types = &type;
    args.count = 1;
    InitTrackAudioFX(args);
    if (project) ++project->pi_Changes;
    array = TrackChainArray(track, &count);
  }
  IAudioEffect* chain = array && count && *count > 0 ? array[0] : nullptr;
  IAudioEffect* effect = chain ? FindEffectInChain(chain, type, true) : nullptr;
  if (!effect && create && chain) {
    int kind = 0;
    chain->GetProperty(4, &kind);
    if (kind == 0) {
      EffectCreateInfo info;
      FillEffectCreateInfoForTrack(&info, project, track, false);
      if (chain->GetFormat()->channelMode == 0) chain->SetFormat(&info);
    }
    effect = AddEffectToChain(chain, type, 3, 0);
    if (effect && project) ++project->pi_Changes;
  }
  if (outChains) *outChains = array;
  return effect;
}

IAudioEffect* FindOrCreateMasterEffect(ProjektInfo* project, int type, bool create, int masterIndex,
                                       IAudioEffect*** outChains) {
  if (!project || type == 0) return nullptr;
  int32_t* count = nullptr;
  IAudioEffect*** slot = GetMasterEffectChainSlot(project, &count, masterIndex);
  IAudioEffect* effect = nullptr;
  if (slot && *slot && count) effect = FindEffectInChain(firstChain(*slot, *count), type, true);
  if (!effect && create && slot) {
    if (!*slot || !count || *count < 1 || !(*slot)[0]) InitMasterAudioFX(project);
    if (*slot && count) effect = FindEffectInChain(firstChain(*slot, *count), type, true);
  }
  if (outChains) *outChains = slot ? *slot : nullptr;
  return effect;
}

IAudioEffect* AddEffectToChain(IAudioEffect* chain, int type, int rackType, unsigned) {
  if (!chain || type == 0 || chain->GetKind() != 2) return nullptr;
  int create = type;
  const int compound = CompoundTypeOf(type);
  if (compound) {
    if (IAudioEffect* existing = FindEffectInChain(chain, type, false)) {
      existing->ClearOptions(0x80);
      existing->ClearStateFlags(EFFECT_CHANGED);
      return existing;
    }
    if (IAudioEffect* holder = FindEffectInChain(chain, compound, false)) {
      // The compound is there but lacks the member: nothing to create.
      (void)holder;
      return nullptr;
    }
    create = compound;
  }
  int r = -2;
  if (create == 156) {
    r = chain->ChainInsertNew(156, nullptr, false, nullptr, 0);
  } else if (create == 150) {
    IAudioEffect* resampler = FindEffectInChain(chain, 156, false);
    r = resampler ? chain->ChainInsertNew(150, resampler, true, nullptr, 0)
                  : chain->ChainInsertNew(150, nullptr, false, nullptr, 0);
  } else {
    const int count = RackTypeCount(rackType);
    int index = count;
    for (int i = 0; i < count; ++i)
      if (EffectFamily(*RackTypeAt(i, rackType)) == EffectFamily(type)) {
        index = i;
        break;
      }
    IAudioEffect* reference = nullptr;
    for (int i = index < count ? index : count - 1; i >= 0 && !reference; --i)
      reference = FindEffectInChain(chain, *RackTypeAt(i, rackType), true);
    if (!reference && rackType == 0) {
      for (int t : {15, 150, 156})
        if (!reference) reference = FindEffectInChain(chain, t, false);
    }
    if (reference) {
      // A member of a compound is placed with its compound.
      for (IAudioEffect* m : membersOf(chain))
        if (m == reference) goto placed;
      for (IAudioEffect* m : membersOf(chain))
        if (isContainer(m) && FindEffectInChain(m, reference->GetType(0), false) == reference) {
          reference = m;
          break;
        }
    placed:
      r = chain->ChainInsertNew(create, reference, true, nullptr, 0);
    } else {
      IAudioEffect* later = nullptr;
      for (int i = index + 1; i < count && !later; ++i)
        later = FindEffectInChain(chain, *RackTypeAt(i, rackType), true);
      if (later) {
        for (IAudioEffect* m : membersOf(chain))
          if (m != later && isContainer(m) &&
              FindEffectInChain(m, later->GetType(0), false) == later) {
            later = m;
            break;
          }
        r = chain->ChainInsertNew(create, later, false, nullptr, 0);
      } else {
        r = chain->ChainInsertNew(create, nullptr, true, nullptr, 0);
      }
    }
  }
  if (r < 0) return nullptr;
  if (rackType == 0) EnsureStretchCompanion(chain);
  IAudioEffect* result = nullptr;
  if (compound) {
    if (IsNoiseCompoundType(compound)) ShowOnlyCompoundMember(chain, type);
    result = FindEffectInChain(chain, type, false);
  } else {
    result = FindEffectInChain(chain, type, false);
    if (!result) result = FindEffectInChain(chain, type, true);
  }
  if (result) FixEffectDefault(result, rackType);
  return result;
}

void ShowOnlyCompoundMember(IAudioEffect* chain, int type) {
  const int compound = NoiseCompoundTypeOf(type);
  if (!chain || compound == 3) return;
  std::vector<IAudioEffect*> compounds;
  collectCompounds(chain, compound, &compounds);
  for (IAudioEffect* c : compounds) {
    CEffectLockHolder lock(c, 0);
    for (IAudioEffect* m : membersOf(c)) {
      if (m->GetType(0) == type) {
        if (m->TestOptions(0x80)) m->ClearOptions(0x80);
      } else if (!m->TestOptions(0x80)) {
        m->SetOptions(0x80);
        m->ClearStateFlags(EFFECT_CHANGED);
      }
    }
  }
}

IAudioEffect* RemoveEffectFromChain(IAudioEffect* chain, IAudioEffect* effect) {
  if (!chain || !effect) return nullptr;
  const int type = effect->GetType(0);
  const int compound = CompoundTypeOf(type);
  if (compound) {
    effect->SetOptions(0x80);
    effect->ClearStateFlags(EFFECT_CHANGED);
    for (IAudioEffect* m : membersOf(chain)) {
      if (m->GetType(0) != compound) continue;
      for (IAudioEffect* inner : membersOf(m))
        if (!inner->TestOptions(0x80)) return inner;
      chain->ChainRemove(m, true);
      return nullptr;
    }
    return nullptr;
  }
  chain->ChainRemove(effect, true);
  return nullptr;
}

IAudioEffect* RemoveEffectTypeFromChain(IAudioEffect* chain, int type) {
  IAudioEffect* effect = FindEffectInChain(chain, type, false);
  return effect ? RemoveEffectFromChain(chain, effect) : nullptr;
}

int IsRackTypeActive(IAudioEffect* chain, int rackType) {
  if (!chain || !chain->IsPowerOn(0) || chain->IsBypassed(0)) return 0;
  for (int i = 0; i < RackTypeCount(rackType); ++i) {
    IAudioEffect* e = FindEffectInChain(chain, *RackTypeAt(i, rackType), true);
    if (e && e->IsPowerOn(0) && !e->IsBypassed(0)) return 1;
  }
  return 0;
}

IAudioEffect* GetObjectRackEntry(PlayListEntry* object, int n) {
  if (!object || !object->ple_EffectChain || object->ple_EffectCount < 1) return nullptr;
  IAudioEffect* chain = static_cast<IAudioEffect**>(object->ple_EffectChain)[0];
  int found = 0;
  for (int i = 0; i < RackTypeCount(0); ++i)
    if (IAudioEffect* e = FindEffectInChain(chain, *RackTypeAt(i, 0), true))
      if (found++ == n) return e;
  return nullptr;
}

// ---- Edit backups ------------------------------------------------------------------------

int BackupChainForEdit(IAudioEffect** slot) {
  if (!slot || !*slot) return 0;
  if (hasSlotBackup(slot)) return 1;
  // The copy is made before the play lock: the engine is not held up while
  // a whole chain is copied.
  IAudioEffect* copy = (*slot)->Duplicate(0x4);
  if (!copy) return 0;
  CPlayLock lock;
  slotBackups()[slot] = copy;
  return 1;
}

IAudioEffect* BackupEffectForEdit(IAudioEffect* effect, IAudioEffect* chain) {
  if (!effect || !chain) return nullptr;
  CPlayLock lock;
  IAudioEffect* copy = effect->BeginEditCopyInChain(chain, 0);
  if (!copy) return nullptr;
  effectBackups()[effect] = copy;
  return effect;
}

IAudioEffect* FindEditBackup(IAudioEffect* chain) {
  for (IAudioEffect* m : membersOf(chain))
    if (m->HasEditCopy()) return m;
  return nullptr;
}

int RestoreEdit(IAudioEffect** slot) {
  if (!slot) return 0;
  auto it = slotBackups().find(slot);
  if (it == slotBackups().end()) return 0;
  IAudioEffect* backup = it->second;
  slotBackups().erase(it);
  IAudioEffect* edited = nullptr;
  {
    CPlayLock lock;
    edited = *slot;
    *slot = backup;
  }
  releaseOutOfSlot(edited);
  return 1;
}

bool KeepEdit(IAudioEffect* effect, int) {
  if (!effect) return false;
  auto it = effectBackups().find(effect);
  if (it != effectBackups().end()) {
    IAudioEffect* copy = it->second;
    effectBackups().erase(it);
    CPlayLock lock;
    return copy->CommitEditCopy(nullptr) != nullptr;
  }
  return true;  // no backup: the edit is the effect itself
}

namespace {
bool keepSlotEdit(IAudioEffect** slot) {
  auto it = slotBackups().find(slot);
  if (it == slotBackups().end()) return false;
  IAudioEffect* backup = it->second;
  slotBackups().erase(it);
  backup->Release(false);
  return true;
}

void finishSlot(IAudioEffect** slot, bool keepAll, int changeTest, bool clear) {
  if (!slot || !*slot || !hasSlotBackup(slot)) return;
  bool keep = keepAll;
  if (!keep && changeTest >= 1) keep = (*slot)->TestAndClearChanged(clear, 1);
  if (!keep && changeTest >= 2) keep = (*slot)->TestAndClearWasReset(clear);
  if (keep)
    keepSlotEdit(slot);
  else
    RestoreEdit(slot);
}
}  // namespace

bool BeginChainEdits(IAudioEffect** chains, int count, bool clear) {
  bool any = false;
  for (int i = 0; chains && i < count; ++i) {
    if (!chains[i]) continue;
    any = true;
    BackupChainForEdit(&chains[i]);
    chains[i]->TestAndClearChanged(clear, 1);
  }
  return any;
}

int BeginChainEdit(IAudioEffect** slot, bool clear) {
  if (!slot || !*slot) return 0;
  BackupChainForEdit(slot);
  (*slot)->TestAndClearChanged(clear, 1);
  return 1;
}

void FinishChainEdits(IAudioEffect** chains, int count, bool keepAll, int changeTest, bool clear) {
  for (int i = 0; chains && i < count; ++i) finishSlot(&chains[i], keepAll, changeTest, clear);
}

void FinishChainEdit(IAudioEffect** slot, bool keepAll, int changeTest, bool clear) {
  finishSlot(slot, keepAll, changeTest, clear);
}

// ---- Editors and racks ------------------------------------------------------------------------

bool OpenEffectEditor(IAudioEffect* effect, IAudioEffect** chains, bool useBackup,
                      EffectEditorOwner* owner) {
  if (!effect) return false;
  const int type = effect->GetType(0);
  const int rackModule = RackModuleOfType(type);
  // The framework's effects have no editing mode of their own.
  if (owner) {
    owner->ownMode = 0;
    if (!owner->chains) owner->chains = chains;
  }
  IAudioEffect* edit = effect;
  bool backedUp = false;
  if (chains && chains[0] && useBackup) {
    if (IAudioEffect* e = BackupEffectForEdit(effect, chains[0])) {
      edit = e;
      backedUp = true;
    }
  }
  const SwitchState before = switchesOf(edit);
  edit->TestAndClearChanged(true, 0);
  if (!owner || !owner->keepSwitches) {
    if (!edit->IsPowerOn(0)) {
      edit->SetPowerOn(true, type == 150 ? 1 : 0, false);
      if (owner) owner->switchedOn = 1;
    }
    if (edit->IsBypassed(0)) {
      edit->SetBypass(false, 0, false);
      if (owner) owner->clearedBypass = 1;
    }
  }
  const bool kind9 = owner && owner->ownerKind == 9;
  if (!kind9) RecordUsageEvent((std::string(edit->GetName()) + " Opened.afx").c_str());
  int result = 0;
  const bool haveWindow =
      rackModule && !kind9 ? g_editorHook.openRack != nullptr : g_editorHook.openEditor != nullptr;
  if (haveWindow) {
    if (!rackModule || kind9) {
      result = g_editorHook.openEditor(edit, owner);
    } else {
      IAudioEffect* chain = chains ? chains[0] : nullptr;
      const int r = g_editorHook.openRack(chain, &rackModule, 1, true, owner);
      result = r == 2 ? 3 : 2;
    }
  }
  if (!backedUp) {
    if (!haveWindow) {
      // No window opened: the switches go back as they were.
      if (before.on != edit->IsPowerOn(0)) edit->SetPowerOn(before.on, 0, false);
      if (before.bypassed != edit->IsBypassed(0)) edit->SetBypass(before.bypassed, 0, false);
    }
    return result == 2;
  }
  bool keep;
  if (!haveWindow)
    keep = false;
  else if (result == 1 || result < 0)
    keep = true;
  else if (result == 2) {
    const SwitchState after = switchesOf(edit);
    keep = edit->TestAndClearChanged(false, 0) || edit->TestAndClearWasReset(false) ||
           after.on != before.on || after.bypassed != before.bypassed;
  } else {
    keep = false;
  }
  if (keep)
    KeepEdit(edit, 0);
  else
    RestoreEffectEdit(edit);
  return result == 2;
}

int CollectRackModules(ProjektInfo* project, SampleInfo* track, PlayListEntry* object, int rackType,
                       IAudioEffect* chain, int* modules, int capacity) {
  const int count = RackTypeCount(rackType);
  if (count == 0) return 0;
  int listed = 0;
  for (int i = 0; i < count; ++i) {
    const int type = *RackTypeAt(i, rackType);
    if (type == 0) continue;
    IAudioEffect* e = nullptr;
    if (chain)
      e = FindEffectInChain(chain, type, true);
    else if (object)
      e = FindOrCreateObjectEffect(object, type, true, nullptr, project);
    else if (track)
      e = FindOrCreateTrackEffect(project, track, type, true, nullptr);
    else
      e = FindOrCreateMasterEffect(project, type, true, 0, nullptr);
    if (!e) return 0;
    const int module = RackModuleOfType(type);
    if (module == 0) continue;
    bool listedAlready = false;
    for (int k = 0; k < listed; ++k) listedAlready = listedAlready || modules[k] == module;
    if (listedAlready || listed >= capacity || listed >= 6) continue;
    if (listed > 0 && modules[listed - 1] == 14) {
      modules[listed] = 14;
      modules[listed - 1] = module;
    } else {
      modules[listed] = module;
    }
    ++listed;
  }
  return listed;
}

int OpenEffectRack(ProjektInfo* project, SampleInfo* track, PlayListEntry* object, bool modal,
                   int rackType, IAudioEffect** chain) {
  if (RackTypeCount(rackType) == 0) return 0;
  bool hadChains = false;
  if (chain) {
    if (!*chain) return 0;
    BeginChainEdit(chain, true);
  } else if (object) {
    object->ple_Flags &= ~0x20000u;
    auto** array = static_cast<IAudioEffect**>(object->ple_EffectChain);
    for (int i = 0; array && i < object->ple_EffectCount; ++i)
      if (array[i]) array[i]->SetBypass(false, 0, false);
    hadChains = BeginChainEdits(array, object->ple_EffectCount, true);
  } else if (!track && (!project || project->pi_Kind != 2)) {
    return 0;
  }
  int modules[8] = {};
  const int listed =
      CollectRackModules(project, track, object, rackType, chain ? *chain : nullptr, modules, 6);
  if (listed == 0) return 0;
  static const char* const kEvents[] = {nullptr,
                                        "CleaningFX Rack Object Opened.afx",
                                        "SoundFX Rack Object Opened.afx",
                                        "TrackFX Rack Opened.afx",
                                        "AmpSim Rack Object Opened.afx",
                                        "AmpSim Rack Master Opened.afx",
                                        "SoundFX Rack Master Opened.afx",
                                        "ZezuzEvu Rack Master Opened.afx"};
  if (kEvents[rackType]) RecordUsageEvent(kEvents[rackType]);
  EffectEditorOwner owner;
  owner.ownerKind = object ? 2 : track ? 3 : 4;
  owner.project = project;
  owner.object = object;
  owner.track = track;
  IAudioEffect* shown = chain ? *chain
                        : object && object->ple_EffectChain
                            ? static_cast<IAudioEffect**>(object->ple_EffectChain)[0]
                            : nullptr;
  int result = -1;
  if (g_editorHook.openRack) result = g_editorHook.openRack(shown, modules, listed, modal, &owner);
  if (!modal) result = 2;
  if (result < 0) result = 2;  // no rack took the edit: nothing is kept
  if (chain) {
    FinishChainEdit(chain, result != 2, 0, false);
  } else if (object) {
    auto** array = static_cast<IAudioEffect**>(object->ple_EffectChain);
    FinishChainEdits(array, object->ple_EffectCount, result != 2, 0, false);
    if (result != 2) {
      PruneObjectAudioFX(object);
    } else if (!hadChains) {
      ReleaseObjectAudioFX(object);
    }
    // Chains that hold nothing go.
    bool anyEffect = false;
    array = static_cast<IAudioEffect**>(object->ple_EffectChain);
    for (int i = 0; array && i < object->ple_EffectCount; ++i)
      anyEffect = anyEffect || (array[i] && array[i]->ChainGetCount() > 0);
    if (object->ple_EffectChain && !anyEffect) ReleaseObjectAudioFX(object);
  }
  return result == 1 ? 1 : 0;
}

void ForEachProjectChain(ProjektInfo* project, ProjectChainCallback callback, int arg,
                         bool withObjects) {
  if (!project || !callback) return;
  if (IAudioEffect* master = FirstMasterChain(project))
    if (!callback(master, nullptr, nullptr, arg)) return;
  for (ListNode* n = project->pi_Samples.head; n && n->succ; n = n->succ) {
    auto* track = reinterpret_cast<SampleInfo*>(n);
    int32_t* count = nullptr;
    IAudioEffect** array = TrackChainArray(track, &count);
    for (int i = 0; array && count && i < *count; ++i)
      if (array[i] && !callback(array[i], track, nullptr, arg)) return;
    if (!withObjects) continue;
    for (ListNode* o = track->si_Objects.head; o && o->succ; o = o->succ) {
      auto* object = reinterpret_cast<PlayListEntry*>(o);
      auto** chains = static_cast<IAudioEffect**>(object->ple_EffectChain);
      for (int i = 0; chains && i < object->ple_EffectCount; ++i)
        if (chains[i] && !callback(chains[i], track, object, arg)) return;
    }
  }
}

void NotifyTrackEffectEditors(ProjektInfo* project, SampleInfo*, int hint) {
  if (!project || !(hint == 1 || hint == 2 || hint == 3 || hint == 5)) return;
  int index = 0;
  for (ListNode* n = project->pi_Samples.head; n && n->succ; n = n->succ, ++index) {
    auto* track = reinterpret_cast<SampleInfo*>(n);
    const ChannelSettings* cs = GetTrackChannelSettings(track, 0);
    if (!cs || (cs->flags & kStripMasterTrack)) continue;
    for (int i = 0; cs->effectChain && i < cs->effectCount; ++i) {
      std::vector<IAudioEffect*> stack{cs->effectChain[i]};
      while (!stack.empty()) {
        IAudioEffect* e = stack.back();
        stack.pop_back();
        if (!e) continue;
        if (isContainer(e))
          for (IAudioEffect* m : membersOf(e)) stack.push_back(m);
        EffectEditorRecord* record = e->GetEditorRecord();
        if (!record || record->kind != 3 || !record->window || !e->IsEditorVisible(nullptr))
          continue;
        if (!g_editorHook.notifyEditor) continue;
        if (hint == 3)
          g_editorHook.notifyEditor(e, 1397, 0);
        else
          g_editorHook.notifyEditor(e, 1396, index);
      }
    }
  }
}
