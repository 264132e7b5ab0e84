// The life of the channel records (AudioEffects/ChannelRecords.h): their
// defaults, creation on demand, reset, copy between tracks and release,
// and the MasterSection operations.
//
// Main thread only, unless a function says otherwise. All operations
// accept a null record or project and then do nothing.
#pragma once

#include <cstdint>

#include "AudioEffects/ChannelRecords.h"

struct ProjektInfo;
struct SampleInfo;
struct PlayListEntry;

constexpr int kAuxSendMemType = 18;
constexpr int kObjectFxMemType = 1;

// The fixed default tables.
extern const uint8_t kDefaultModuleOrder[kStripModuleOrderBytes];
extern const float kDefaultDynamicsHead[5];

// Bands to their defaults: gain 0 dB, width 1.0; 100, 1000, 10000 Hz with
// types 1, 0, 2, then 5000 Hz with type 0 for every further band.
void InitEqBands(EqBandParams* bands, int count);
void InitDynamicsDefaults(DynamicsSettings* rec);
void InitEchoDefaults(EchoSettings* rec);
void InitEchoStateParams(EchoState* state);
// The surround panning defaults: everything zero, then the field zoom, the
// five source positions and their copies, the display switches, the fade
// words, every speaker's offset 1.0, the parallel vector, the centre level,
// the pan law level and source mode 5. Nothing for null.
void InitSurroundPanSettings(SurroundPanSettings* s);
ChannelSettings* InitChannelSettings(ChannelSettings* cs);

// The three records that live for the program's run, and the current
// master (the placeholder until a project's master is selected).
ChannelSettings* TrackTemplateSettings();
ChannelSettings* MasterTemplateSettings();
ChannelSettings* PlaceholderMaster();
ChannelSettings* CurrentMaster();
void SetCurrentMaster(ChannelSettings* cs);
// Start-up: builds the three records.
void InitChannelTemplates();

// The track's channel record, or null. The records live in the mixer's
// channel records (NewStyleMixer/model/MixerChannel.h), which install the
// lookup at start-up (InstallMixerModelHooks); without it every track
// answers null.
using TrackChannelLookup = ChannelSettings* (*)(SampleInfo* track, int create);
void SetTrackChannelLookup(TrackChannelLookup lookup);
TrackChannelLookup GetTrackChannelLookup();
ChannelSettings* GetTrackChannelSettings(SampleInfo* track, int create);

// Null for a null project, for a wave project unless anyKind, and for an
// index above 0 other than 0xFFFF. Otherwise the project's MasterSection,
// made zero-filled on first use.
MasterSection* GetMasterSection(ProjektInfo* project, int index, int anyKind);
// The project's master when it has one (never allocates).
MasterSection* ExistingMasterSection(const ProjektInfo* project);
// The existing master when its output equals output, else null.
MasterSection* GetMasterSectionForOutput(ProjektInfo* project, int output);
void SelectMasterSection(ProjektInfo* project);
IAudioEffect*** GetMasterEffectChainSlot(ProjektInfo* project, int32_t** countOut, int index);
// Frees the project's master record (after ReleaseProjectMixer).
void FreeMasterSection(ProjektInfo* project);

// The project new projects are made from (its first track is the template
// of track resets): the start-up installs the project template's cached
// project (project/ProjectTemplate.h, never loaded by the lookup); unset:
// none.
using TemplateProjectLookup = ProjektInfo* (*)();
void SetTemplateProjectLookup(TemplateProjectLookup lookup);
TemplateProjectLookup GetTemplateProjectLookup();
ProjektInfo* GetTemplateProject();

// Copies the track template over the record (its master bit, output, point
// arrays and MIDI record stay); with useTemplate a virtual project without
// flag 0x4000000 then takes the template project's first track (flags
// 0x2E0000).
void ResetTrackChannelSettings(ProjektInfo* project, SampleInfo* track, ChannelSettings* cs,
                               int useTemplate);
void ResetProjectMixer(ProjektInfo* project, int useTemplate);

// CopyTrackChannelSettings flags.
constexpr unsigned kCopyPlugins = 0x20000;
constexpr unsigned kCopyReinit = 0x40000;
constexpr unsigned kCopyAuxSends = 0x80000;
constexpr unsigned kCopyRouting = 0x400000;
constexpr unsigned kCopyLevelsOnly = 0x800000;
constexpr unsigned kCopyCloneShallow = 0x1000;
// With kCopyRouting: the extra track flags (si_TrackKind) copied whole, or
// without bits 0x3D70 (the destination keeping its link bit).
constexpr unsigned kCopyTrackFlagsWhole = 0x1000;
constexpr unsigned kCopyTrackFlagsMasked = 0x2000;
// With kCopyRouting and neither of those: the destination takes the
// source's mute and solo bits; without it a changed first routing word
// (the type word) disarms the destination's recording (si_TrackFlags).
constexpr unsigned kCopyMuteSolo = 0x1000000;
void CopyTrackChannelSettings(ProjektInfo* project, SampleInfo* dst, SampleInfo* src,
                              unsigned flags);
// The track's routing words beside its record (type word, bus target,
// output device, latency offset) belong to the mixer's records, which
// install their copy at start-up (InstallMixerModelHooks); the routing copy
// of CopyTrackChannelSettings (kCopyRouting) calls it, with withOutput as
// the output rule gives it, and answers whether the first routing word
// changed. Unset, only the record's output is copied.
using TrackRoutingCopy = bool (*)(SampleInfo* dst, SampleInfo* src, bool withOutput);
void SetTrackRoutingCopy(TrackRoutingCopy copy);
TrackRoutingCopy GetTrackRoutingCopy();
// With kCopyTrackFlagsWhole or kCopyTrackFlagsMasked the routing copy also
// takes the instrument the source track plays (si_Instrument) and, with it,
// the track's instrument routing table (si_InputRoutes, its second send
// list); the masked copy only while the plug-in host still finds that
// instrument in the project. The host installs its answer; unset, no
// instrument is found, so the masked copy leaves the destination's.
using InstrumentPresence = bool (*)(ProjektInfo* project, int instrument);
void SetInstrumentPresenceProbe(InstrumentPresence probe);
InstrumentPresence GetInstrumentPresenceProbe();
// The send list (AuxSendList): count entries of three words (target track,
// flags, gain) after the count and a second word, the list's own flags.
// Any thread: the entries and their count (null and 0 without a list).
const AuxSendEntry* ChannelAuxSends(const ChannelSettings* cs, int* count);
uint32_t ChannelAuxSendListFlags(const ChannelSettings* cs);
// Main thread, while the project does not render: the list takes count
// entries (the first ones kept, new ones zero: a send of no gain), or goes
// for 0. False when count is negative or above kMaxAuxSendEntries or the
// list cannot be allocated; the old list then stays.
constexpr int kMaxAuxSendEntries = 1024;
bool ResizeAuxSendList(ChannelSettings* cs, int count);
// Sets one entry, growing the list to index + 1 when needed.
bool SetAuxSend(ChannelSettings* cs, int index, const AuxSendEntry& send);
// The list's second word; false without a list (no sends, nothing to flag).
bool SetAuxSendListFlags(ChannelSettings* cs, uint32_t flags);

// After a byte copy: the record owns nothing of its source.
void DetachChannelRuntime(ProjektInfo* project, ChannelSettings* cs, int reinit);
// Frees everything a record owns (buffers, shares, plug-ins, sends,
// chain, point arrays) and leaves its pointers null.
void ReleaseChannelSettingsRecord(ChannelSettings* cs);
void ReleaseTrackChannelRuntime(SampleInfo* track, unsigned flags, int mode);
void ReleaseProjectMixer(ProjektInfo* project);
void ApplyChannelToMasterSection(ProjektInfo* project, ChannelSettings* src, unsigned flags);

// Object records.
// Frees the object's equalizer, dynamics (with its curve share) and echo
// block; the project's deletion calls it for its objects.
void ReleaseObjectStripRecords(PlayListEntry* object);
ObjectFxState* GetObjectFxState(PlayListEntry* object);
ObjectFxState* GetObjectFxStateOrDefault(PlayListEntry* object);
void FreeObjectFxState(PlayListEntry* object);
void InitObjectFxState(ObjectFxState* fx);
void ReleaseObjectFxStateIfDefault(PlayListEntry* object);
int ObjectFxStatesDiffer(const PlayListEntry* a, const PlayListEntry* b);
int EqBandsActive(const EqBandParams* bands, int count);
DynamicsSettings* GetObjectDynamics(PlayListEntry* object, int mode, const DynamicsSettings* src,
                                    ProjektInfo* project);
void CopyDynamicsModule(ProjektInfo* project, DynamicsSettings* dst, const DynamicsSettings* src,
                        int moduleId);
int DynamicsDiffer(const DynamicsSettings* a, const DynamicsSettings* b, uint32_t flagMask);
// Any thread.
int DynamicsActive(const DynamicsSettings* rec, int modeTest);
void ReleaseObjectDynamicsIfDefault(PlayListEntry* object);
void ResetDynamicsRuntime(DynamicsSettings* rec);
void ReleaseDynamicsShared(DynamicsSettings* rec);
void RetainDynamicsShared(DynamicsSettings* rec);

// Flag 1 zeroes the left state words (6, 7, 10, 11) of every section,
// otherwise flushes them of tiny values; flag 2 the same for the right.
// Any thread, never allocates.
void ClearFilterSections(FilterSection* sections, int count, unsigned flags);

// The sample rate the project renders at (44100 without a project).
int ProjectSampleRate(const ProjektInfo* project);

// Frees the twelve point arrays' entries (and leaves them empty).
void FreePointArray(PointArray* array);

// The process-wide metering switch of the dynamics editor (its display is
// not built here: the switch only gates the metering paths).
bool& DynamicsMeterSwitch();
bool& DistortionMeterSwitch();
bool& EqMeterSwitch();
