// Effect modules: the one-byte codes that name a strip function (EQ,
// dynamics, plug-in slots, sends, pan) or an effect type, their names, the
// effect families and compounds, the rack types with their effect lists,
// and the operations that find or create a module's effect in the chain of
// an object, a track or the master, place new effects in a chain, open an
// effect's editor on a backup copy and open the effect rack.
//
// Editor and rack windows belong to the GUI tier: they are reached through
// EffectEditorHook, which the program installs at start-up. Without a hook
// no editor opens (OpenEditor answers 0, the rack answers -1), and nothing
// reports success for a window that did not open.
//
// Main thread only. Chain searches and reorders take the chain's reader
// level; edit backups are made and restored under the play lock so that the
// playback thread never runs a chain while it is being swapped.
#pragma once

#include <cstdint>

class IAudioEffect;
struct ProjektInfo;
struct SampleInfo;
struct PlayListEntry;
using CAudioEffChainPtr = IAudioEffect*;  // a chain (kind 2) in the system's words

// ---- Tables ----------------------------------------------------------------------------

// Strip module ids.
constexpr unsigned kModuleEqualizer = 2;
constexpr unsigned kModuleDynamics = 4;
constexpr unsigned kModulePhaseInvert = 11;
constexpr unsigned kModulePluginPost = 38;
constexpr unsigned kModuleDelayReverb = 39;
constexpr unsigned kModuleDistortion = 69;
constexpr unsigned kModulePluginPre = 70;
constexpr unsigned kModuleVolume = 71;
constexpr unsigned kModuleGain = 72;
constexpr unsigned kModuleAuxPost = 73;
constexpr unsigned kModuleAuxPre = 74;
constexpr unsigned kModulePan = 75;
constexpr unsigned kModuleFxInserts = 200;

// "???" for an id outside the table.
const char* GetModuleName(unsigned moduleId, bool shortForm);
// The module a wrapper effect type (302 to 312) stands for, 0 for others.
int ModuleOfWrapperType(int type);
// The wrapper effect type of a module, 0 when it has none.
int WrapperTypeOfModule(unsigned moduleId);
bool IsWrapperType(int type);
// The family id: 21 reverbs, 40 echoes, 80 compressors, 211, 221; else the type.
int EffectFamily(int type);
// The one-byte code of a type's family, 0 when it has none.
int EffectCodeOfType(int type);
// The type created for a code used as a module id, 0 for none.
int EffectTypeOfCode(int code);
// The code of an effect as the chain order sees it: a wrapper's module, the
// type's code, else its compound's code.
int ModuleCodeOfEffectType(int type);
const char* GetEffectShortName(int type);
// Dehissers other than 201, denoisers other than 350, FFT filters other than 362.
bool IsSecondaryRestorationType(int type);
// 203/353/363 for the restoration types, 210 for 211 to 230, else 0.
int CompoundTypeOf(int type);

constexpr int kRackTypes = 8;
int RackTypeCount(int rackType);
// Null past the count.
const int* RackTypeAt(int index, int rackType);
// The effect rack's page of a family: 0 for no page.
int RackModuleOfType(int type);

// ---- Owners ----------------------------------------------------------------------------

// Who owns an effect whose editor opens.
struct EffectEditorOwner {
  int32_t ownerKind = 0;  // 2 object, 3 track, 4 master, 9 no usage statistics
  int32_t ownerIndex = -1;
  ProjektInfo* project = nullptr;
  int32_t secondIndex = -1;
  uint8_t ownMode = 0;        // out: the effect has its own editing mode
  uint8_t keepSwitches = 0;   // in: leave on and bypass as they are
  uint8_t switchedOn = 0;     // out: the editor switched the effect on
  uint8_t clearedBypass = 0;  // out: the editor cleared its bypass
  uint8_t trackOption = 0;    // in: the track editor call's option 4
  int32_t index3 = -1;
  int32_t index4 = -1;
  IAudioEffect** chains = nullptr;  // filled by OpenEffectEditor when empty
  PlayListEntry* object = nullptr;
  SampleInfo* track = nullptr;
};

// The windows of the GUI tier. Results: an editor answers 1 (accepted),
// 2 (closed with changes kept), negative for errors; the rack 1 accepted,
// 2 cancelled, -1 when it closed an already open rack instead.
struct EffectEditorHook {
  int (*openEditor)(IAudioEffect* effect, EffectEditorOwner* owner) = nullptr;
  int (*openRack)(IAudioEffect* chain, const int* modules, int count, bool modal,
                  EffectEditorOwner* owner) = nullptr;
  // Sends a window message to a visible editor of the effect.
  void (*notifyEditor)(IAudioEffect* effect, int message, int value) = nullptr;
  // The rack window is open in its object mode (prunes keep what it shows).
  bool (*rackOpenForObjects)() = nullptr;
};
void SetEffectEditorHook(const EffectEditorHook* hook);  // null: none
const EffectEditorHook& GetEffectEditorHook();

// ---- Find or create ----------------------------------------------------------------------

IAudioEffect* FindOrCreateObjectEffect(PlayListEntry* object, int type, bool create,
                                       IAudioEffect*** outChains, ProjektInfo* project);
IAudioEffect* FindOrCreateTrackEffect(ProjektInfo* project, SampleInfo* track, int type,
                                      bool create, IAudioEffect*** outChains);
IAudioEffect* FindOrCreateMasterEffect(ProjektInfo* project, int type, bool create, int masterIndex,
                                       IAudioEffect*** outChains);

// Insert flags: 1 places the new effect with the rack type's order.
IAudioEffect* AddEffectToChain(IAudioEffect* chain, int type, int rackType, unsigned insertFlags);
// A compound member is hidden (the compound goes when nothing of it stays
// visible); the compound's first visible member is returned, else null.
IAudioEffect* RemoveEffectFromChain(IAudioEffect* chain, IAudioEffect* effect);
IAudioEffect* RemoveEffectTypeFromChain(IAudioEffect* chain, int type);
void ShowOnlyCompoundMember(IAudioEffect* chain, int type);
int IsRackTypeActive(IAudioEffect* chain, int rackType);
IAudioEffect* GetObjectRackEntry(PlayListEntry* object, int n);

// ---- Edit backups (under the play lock) ------------------------------------------------------

int BackupChainForEdit(IAudioEffect** slot);
IAudioEffect* BackupEffectForEdit(IAudioEffect* effect, IAudioEffect* chain);
int RestoreEdit(IAudioEffect** slot);
bool KeepEdit(IAudioEffect* effect, int value);
// The member of the chain that stands in while an effect is edited.
IAudioEffect* FindEditBackup(IAudioEffect* chain);
bool BeginChainEdits(IAudioEffect** chains, int count, bool clear);
int BeginChainEdit(IAudioEffect** slot, bool clear);
void FinishChainEdits(IAudioEffect** chains, int count, bool keepAll, int changeTest, bool clear);
void FinishChainEdit(IAudioEffect** slot, bool keepAll, int changeTest, bool clear);

// ---- Editors and racks ------------------------------------------------------------------------

bool OpenEffectEditor(IAudioEffect* effect, IAudioEffect** chains, bool useBackup,
                      EffectEditorOwner* owner);
int OpenEffectRack(ProjektInfo* project, SampleInfo* track, PlayListEntry* object, bool modal,
                   int rackType, IAudioEffect** chain);
// The rack pages a rack type lists for an owner, as OpenEffectRack hands
// them to the rack (at most 6; the amp simulation stays last). Creates
// the effects like the rack does. The count, 0 on failure.
int CollectRackModules(ProjektInfo* project, SampleInfo* track, PlayListEntry* object, int rackType,
                       IAudioEffect* chain, int* modules, int capacity);

// Hints 1, 2, 5: message 1396 with the track index; hint 3: message 1397.
void NotifyTrackEffectEditors(ProjektInfo* project, SampleInfo* track, int hint);
using ProjectChainCallback = int (*)(IAudioEffect* chain, SampleInfo* track, PlayListEntry* object,
                                     int arg);
void ForEachProjectChain(ProjektInfo* project, ProjectChainCallback callback, int arg,
                         bool withObjects = true);
// The track's chain array (null without one).
IAudioEffect** TrackChainArray(SampleInfo* track, int32_t** count = nullptr);
