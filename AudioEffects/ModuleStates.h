// Module states of objects, tracks and the master: one query protocol for
// the built-in strip functions (EQ, dynamics, delay, distortion, plug-in
// slots, sends) and the effects named by module codes (EffectModules.h),
// the module editors, the master's wrapper switch, and copy, paste and
// reset of a track's effect settings.
//
// Queries: -4 available (the master answers its state), -3 settings, -2
// state, -1 toggle, 0 off, 1 on, 2 off without settings, 3 on with
// settings, 4 on exactly with settings, 128 off and the settings dropped;
// any other returns the state. A switching query returns the new state and
// writes nothing when it does not change. -1 for ids that are no module.
//
// The mixer's controls and the object editor are refreshed through
// ModuleStateHooks, which the mixer installs; the dialogs of the strip
// functions (EQ, dynamics, delay, distortion, pan, plug-in chooser) open
// through the effect editor hook's owners in their subsystems.
//
// Main thread.
#pragma once

#include <cstdint>

class IAudioEffect;
struct ProjektInfo;
struct SampleInfo;
struct PlayListEntry;

struct ModuleStateHooks {
  // The mixer control of a strip (track, or the master with a null track)
  // takes the module's new state.
  void (*setMixerControl)(ProjektInfo* project, SampleInfo* track, int control,
                          int state) = nullptr;
  void (*refreshObjectEditor)(PlayListEntry* object) = nullptr;
};
void SetModuleStateHooks(const ModuleStateHooks* hooks);  // null: none

int GetObjectModuleState(ProjektInfo* project, PlayListEntry* object, unsigned moduleId, int query);
int GetTrackModuleState(ProjektInfo* project, SampleInfo* track, int moduleId, int query,
                        void* other);
int GetMasterModuleState(ProjektInfo* project, unsigned moduleId, int query, int masterIndex);

// Effect modules only (the strip dialogs belong to their subsystems): the
// effect is found or created and its editor opened on a backup. 1 when an
// editor was opened, else 0.
int OpenObjectModuleEditor(ProjektInfo* project, SampleInfo* track, PlayListEntry* object,
                           unsigned moduleId, unsigned flags);
int OpenTrackModuleEditor(ProjektInfo* project, SampleInfo* track, int moduleId, unsigned flags,
                          int extra);
int OpenMasterModuleEditor(ProjektInfo* project, int moduleId, int masterIndex, unsigned flags);

// Every wrapper effect of the first master chain on and not bypassed.
void EnableMasterWrappers(ProjektInfo* project);

// The track clipboard: copy, paste (the target keeps its sends), reset.
void CopyTrackEffects(ProjektInfo* project, SampleInfo* track);
int PasteTrackEffects(ProjektInfo* project, SampleInfo* track);
void ResetTrackEffects(ProjektInfo* project, SampleInfo* track, unsigned flags);
void FreeEffectClipboards();

// The first position of a code in a strip's module order (up to 20 codes,
// zero-terminated), null when absent.
const uint8_t* FindModuleCode(const uint8_t* order, int code);
// Inserts "FX Inserts" (200) after Pan (75), else at the end, unless present
// or the order is full.
void AddFxInsertsModule(SampleInfo* track);
void AddFxInsertsModule(uint8_t* order);
