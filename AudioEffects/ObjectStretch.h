// How an object's own stretch settings become the settings of its
// tempo/pitch effect: the stretch factor is clamped, the stretch mode (the
// algorithm) is picked from the object's option bits, and modes convert to
// and from option bits and the three numbers that batch processing stores.
// Also the pitch nudge of the selected objects, the objects' stretch state
// around a play run of the master chain, and the stretch engine's request
// for input from a tempo/pitch effect.
//
// Object fields (core/ProjectRecords.h): ple_RateFactor is the stretch
// factor, ple_Flags2 holds the stretch option bits (0x20 resample, 0x80 the
// second resample variant), ple_Options bit 0x4000000 leaves an object's
// stretch settings alone, ple_Sample is the source.
//
// The object's tempo/pitch effect, the transport state, the stretch engine
// and the arranger's redraw and tooltip are reached through
// ObjectStretchServices, which the higher tiers install. Unset, an object
// has no tempo/pitch effect (pitch 0, factor 1.0, mode 0, no flags), nothing
// plays, there is no stretch engine state to flush or end, and nothing is
// redrawn.
//
// ApplyObjectTimeStretch holds the play lock; FetchStretchInput runs on the
// stretch engine's thread inside block processing; everything else is main
// thread only.
#pragma once

#include <cstdint>

struct AudioFillContext;
struct PlayListEntry;
struct ProjektInfo;
struct SampleInfo;

// One stretch mode: its code, display name, resample flag, the algorithm
// index batch processing stores for non-resample modes, the resample variant
// of resample modes, and the ple_Flags2 bits that select it.
struct StretchModeRow {
  int mode;
  const char* name;
  int resampleFlag;
  int algorithmIndex;
  int resampleVariant;
  uint32_t optionBits;
};

inline constexpr int kStretchModeCount = 10;
inline constexpr StretchModeRow kStretchModes[kStretchModeCount] = {
    {0x8, "Standard", 0, 1, 0, 0},
    {0x200, "Geglättet", 0, 2, 0, 0x200000},
    {0x4, "Beat Marker Slicing", 0, 3, 0, 0x10},
    {0x10, "Monophone Stimme", 0, 4, 0, 0x10000},
    {0x20, "Beat Marker Stretching", 0, 5, 0, 0x20000},
    {0x400, "FM-Resynthese", 0, 6, 0, 0x1000000},
    {0x800, "Beat Marker Stretching (geglättet)", 0, 7, 0, 0x10000000},
    {0x1000, "Universal HQ", 0, 8, 0, 0x20000000},
    {0x1, "Resample", 1, 0, 0, 0x20},
    {0x80, "Resample", 1, 0, 1, 0x20 | 0x80},
};

// ple_Flags2 bits of the stretch settings.
inline constexpr uint32_t kStretchOptionMask = 0x31230030;
inline constexpr uint32_t kStretchResample = 0x20;
inline constexpr uint32_t kStretchResampleVariant = 0x80;
inline constexpr uint32_t kStretchMonophone = 0x10000;
// ple_Options: the object's stretch settings are left alone.
inline constexpr uint32_t kPleStretchLeftAlone = 0x4000000;

// The services of the neighbours. Every member may be null.
struct ObjectStretchServices {
  // The object's tempo/pitch effect.
  float (*getObjectPitchShift)(PlayListEntry* object, unsigned flags) = nullptr;
  void (*setObjectPitchShift)(PlayListEntry* object, float semitones, unsigned flags,
                              int value) = nullptr;
  float (*getObjectTempoFactor)(PlayListEntry* object, unsigned kind, int value) = nullptr;
  void (*setObjectTempoFactor)(PlayListEntry* object, float factor, unsigned flags) = nullptr;
  int (*getObjectStretchMode)(PlayListEntry* object, unsigned flags) = nullptr;
  void (*setObjectStretchMode)(PlayListEntry* object, int mode, unsigned flags) = nullptr;
  bool (*testObjectTempoPitchFlag)(PlayListEntry* object, unsigned flag, int value) = nullptr;
  void (*setObjectTempoPitchOptions)(PlayListEntry* object, int options, int optionByte,
                                     unsigned flags, void* data) = nullptr;
  float (*getObjectTempoPitchValue)(PlayListEntry* object, int which) = nullptr;
  // Releases the object's effects when its chains hold no members any more.
  void (*releaseEmptyObjectEffects)(PlayListEntry* object, int release) = nullptr;
  // True while playback or recording runs.
  bool (*transportRunning)() = nullptr;
  // The stretch engine of a fill context: flush its buffers; take the data
  // end position.
  void (*flushStretchState)(AudioFillContext* context) = nullptr;
  void (*setStretchEnd)(AudioFillContext* context, int64_t end, float rate) = nullptr;
  // The arranger: mark a track for redrawing, redraw the marked tracks.
  void (*flagTrackRedraw)(ProjektInfo* project, SampleInfo* track) = nullptr;
  void (*redrawFlaggedTracks)(ProjektInfo* project, int a, int b) = nullptr;
  // Shows the object's pitch read-out in the project's tooltip window at the
  // middle of the track's row in that display, when the project has a
  // tooltip window and the object a tooltip entry there.
  void (*showPitchTooltip)(ProjektInfo* project, SampleInfo* track, PlayListEntry* object,
                           int display) = nullptr;
};
void SetObjectStretchServices(const ObjectStretchServices* services);  // null: none
// The installed services (null: none).
const ObjectStretchServices* GetObjectStretchServices();

// The application's own fill context (start-up initialises it, the system
// options dialog resets it, the play runs prepare and end it, shut-down
// clears it). Its lists are ready from the first call.
AudioFillContext* GetGlobalFillContext();

// Makes the object's tempo/pitch effect follow its stretch settings; the
// factor is corrected (not above 0: 1.0; clamped to 0.1..10 with resample,
// else 0.25..4) and written back. The project is not read. Takes the play
// lock.
void ApplyObjectTimeStretch(PlayListEntry* object, ProjektInfo* project, int force);

// True when the factor is above 0 and differs from 1.0 by at least 1e-6.
bool IsRateFactorActive(float factor);

// The three numbers of a mode's row; false (outputs untouched) for a mode no
// row holds. Null outputs are skipped.
bool StretchModeToSettings(int mode, int* resampleFlag, int* algorithmIndex, int* resampleVariant);
// Kind 1: the first resample row with that variant; any other kind: the
// first row with that algorithm index. False (output untouched) when none.
bool StretchModeFromSettings(int kind, int algorithmIndex, int resampleVariant, int* mode);
// The mode the object's option bits select: 0x8 without stretch bits, 0 for
// a null object or bits no row matches.
int StretchModeFromOptions(const PlayListEntry* object);
// Rewrites the object's stretch option bits from the mode of its
// tempo/pitch effect (mode 0 leaves them). False for a null object.
bool SyncObjectStretchOptions(PlayListEntry* object, unsigned flags);
// The one option bit of a mode; 0 for 0x1, 0x8 and every unlisted mode.
unsigned StretchModeToOptionBit(int mode);

// Adds the amount to the pitch shift of every selected object without
// resample of a virtual project, then redraws the changed tracks.
void ShiftSelectedObjectsPitch(ProjektInfo* project, float semitones);

// The commands "Bereichsende nach links" and "nach rechts" nudge the pitch
// of the selected objects by -0.01 and +0.01 semitones while the pitch edit
// mode is on (mouse mode bit 0x2000) and an object is selected. True when
// the command was taken here; false leaves it to the range end move.
inline constexpr int kCmdRangeEndLeft = 33178;
inline constexpr int kCmdRangeEndRight = 33179;
inline constexpr unsigned kMouseModePitch = 0x2000;
bool ShiftPitchByRangeEndCommand(ProjektInfo* project, int command, unsigned mouseMode);

// Before and after a play run of the master chain.
void PrepareObjectStretchPlay(ProjektInfo* project);
void EndObjectStretchPlay(ProjektInfo* project);

// Flushes the stretch engine's buffers of a context whose stretch mode is
// neither 0 nor 0x1.
void FlushFillContext(AudioFillContext* context);

// The stretch engine's request for the next input block of a tempo/pitch
// effect that reads another effect, and for the data end. Always 0. Runs on
// the stretch engine's thread: never blocks; allocates only what the
// reading effect's input buffering does.
int FetchStretchInput(AudioFillContext* context, int64_t position, float rate);
