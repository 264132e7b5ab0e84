// Object tempo and pitch access: an arrangement object is time-stretched
// and pitch-shifted in real time by a tempo/pitch effect in its first
// chain (the container of type 150, or with flag 0x400 the invisible
// resampler 156; AudioEffects/ChainTempoPitch.h reads and writes them). The
// object keeps a cache of the settings (ple_RateFactor, ple_FormantFactor,
// ple_Smoothing, ple_TempoOptions, ple_HarmonyVoices, ple_HarmonyOffset) so
// that they survive while no effect exists and can be pushed into a new
// one. Getters prefer the effect's values; setters create the effect on
// demand (flag 0x1) and keep cache and effect in step.
//
// Only an object whose source sample has one of the flags 0x8003 can be
// stretched (ObjectHasEffectSource); with one of 0x8008 its "flag
// automation" option cannot be switched on.
//
// Setter flags: 0x1 create the effect when a non-neutral value needs it,
// 0x2 a pitch request, 0x4 a factor request, 0x8/0x10/0x20 rebuild the
// object's stretch flags from its mode afterwards, 0x40 look for hidden
// effects too, 0x100/0x200 store the factor even without an effect, 0x400
// (without 0x200) the invisible resampler, 0x1000 apply an unchanged value,
// 0x2000 repaint the project's tracks after a length change, 0x4000 keep
// the object's length, 0x8000 (mode getter) ignore the mode of the play
// flags.
//
// User-interface thread; SyncObjectTempoPitch holds the play lock.
#pragma once

#include <cstdint>

struct PlayListEntry;
struct ProjektInfo;

inline constexpr unsigned kObjectSourceNoAutomation = 0x8008;

struct ObjectTempoPitchQuery {
  PlayListEntry* object = nullptr;
  float* factor = nullptr;
  float* pitch = nullptr;
  unsigned flags = 0;
};
void GetObjectTempoPitch(const ObjectTempoPitchQuery& query);
float GetObjectTempoFactor(PlayListEntry* object, unsigned flags);
float GetObjectPitchShift(PlayListEntry* object, unsigned flags);
float GetObjectFormantFactor(PlayListEntry* object, unsigned flags);
float GetObjectAutomationSmoothing(PlayListEntry* object, unsigned flags);
int GetObjectHarmonizerVoices(PlayListEntry* object, unsigned flags);
bool TestObjectTempoPitchFlag(PlayListEntry* object, unsigned bit, unsigned flags);
int GetObjectStretchMode(PlayListEntry* object, unsigned flags);

// The setters answer whether something changed.
bool SetObjectTempoPitch(PlayListEntry* object, float factor, float pitch, unsigned flags);
bool SetObjectTempoFactor(PlayListEntry* object, float factor, unsigned flags);
bool SetObjectPitchShift(PlayListEntry* object, float pitch, unsigned flags);
bool SetObjectStretchMode(PlayListEntry* object, int mode, unsigned flags);
bool SetObjectTempoPitchValue(PlayListEntry* object, float formant, unsigned flags);
bool SetObjectAutomationSmoothing(PlayListEntry* object, float smoothing, unsigned flags);
bool SetObjectTempoPitchOptions(PlayListEntry* object, int optionBit, int on, unsigned flags,
                                ProjektInfo* project);
bool SetObjectHarmonizerVoices(PlayListEntry* object, int voices, unsigned flags);
bool SetObjectHarmonizerOffset(PlayListEntry* object, float offset, unsigned flags);

// "Unchanged" values: mode below 0, formant and smoothing -100, option mask
// 0, voices -1, offset -1.
bool SetObjectTempoPitchParams(PlayListEntry* object, int mode, float formant, float smoothing,
                               unsigned optionMask, int voices, float offset, bool optionValue,
                               unsigned flags, ProjektInfo* project);

// Direction 1 copies the effect's settings into the cache, 0 the cache into
// the effect; other directions do nothing. True for 0 and 1.
bool SyncObjectTempoPitch(PlayListEntry* object, int direction, unsigned flags);

// Installs these getters and setters as the tempo/pitch entries of the
// object stretch services (AudioEffects/ObjectStretch.h), keeping whatever
// else is installed there, and the factor getter as the project tools'
// objectTempoFactor (DSP/ProjectToolHooks.h). Start-up.
void InstallObjectTempoPitchServices();
bool ObjectTempoPitchServicesInstalled();
