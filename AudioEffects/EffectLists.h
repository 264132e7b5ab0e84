// Effect lists in RIFF files: the LIST "AUFX" that project files keep for
// the master, every track and every object, and that rack presets hold.
// One list is one LIST "AFXE" written by a temporary chain whose members
// are the list's effects in order (a null entry stands as a pass-through
// effect, type 3, so that positions survive); lists of older versions
// ("FXHD" with "FXST" arrays) are still read.
//
// Reading is bounded by the chunks it is given: damaged sizes end a walk,
// chunks of unknown ids are passed over, and an array keeps its effects
// until a new list has been read whole. Writing reports every failure.
//
// Main thread, while playback of the owner is stopped.
#pragma once

#include <cstdint>

#include "core/RiffFile.h"

class IAudioEffect;
struct EffectCreateInfo;
struct ProjektInfo;
struct SampleInfo;
struct PlayListEntry;

constexpr FOURCC kFccAudioEffectList = MakeFourCC('A', 'U', 'F', 'X');
constexpr unsigned kCurrentEffectDataVersion = 192010017u;  // 0x0B71D721

// The stamp of a load/save version ("0x%08x" for the unnamed ones).
void GetEffectDataVersionText(unsigned version, char* out, int size);

// 1 success, 0 failure. An array of only null entries writes nothing.
int SaveEffectList(HMMIO file, IAudioEffect** effects, int count, int reserved, int flags);
// aufx: the LIST "AUFX" just descended into. Replaces the array's effects
// once the list is read; on failure the array keeps what it held. 1/0.
int LoadEffectList(HMMIO file, MMCKINFO* aufx, IAudioEffect** effects, int count,
                   EffectCreateInfo* record);
// One LIST "AFXE" (the chunk just descended into); closes it. The loaded
// effect (a new reference; a compound parent's own member otherwise) or null.
// *skipped (when given) tells a null for an entry stored as not to be
// restored from one that could not be read. Entries nested too deeply are
// refused.
IAudioEffect* LoadEffectEntry(HMMIO file, MMCKINFO* entry, IAudioEffect* parent,
                              EffectCreateInfo* record, bool* skipped = nullptr);
// One chain entry "AFXE": head's header and own data with the given members
// (null ones left out), written without putting them into head. 1/0.
int SaveEffectChainEntry(HMMIO file, IAudioEffect* head, IAudioEffect* const* members, int count,
                         int flags);
// The creation record of the entry being read (for nested members).
EffectCreateInfo* CurrentEffectLoadRecord();
void MarkEffectsReloading(IAudioEffect** effects, int count, int set);

// An effect list as bytes (a LIST "AUFX" chunk, with its pad byte) and back.
// SaveEffectListBytes: 1 with *out filled (empty for an all-null list).
int SaveEffectListBytes(IAudioEffect** effects, int count, int flags, std::vector<uint8_t>* out);
// bytes: a whole LIST "AUFX" chunk. 1/0 as LoadEffectList.
int LoadEffectListBytes(const uint8_t* bytes, size_t size, IAudioEffect** effects, int count,
                        EffectCreateInfo* record);

// Editor windows around a load: closing stores their places and answers
// how many were open.
int CloseObjectEffectEditors(PlayListEntry* object);
int CloseTrackEffectEditors(SampleInfo* track, bool withObjects);
int CloseProjectEffectEditors(ProjektInfo* project, bool withMaster, bool withTracks,
                              bool withObjects);
// Reopens the editors that were open when the data was written.
int ReopenEffectEditors(IAudioEffect** chains, int count, ProjektInfo* project, int ownerKind,
                        SampleInfo* track, PlayListEntry* object);
void ReopenProjectEffectEditors(ProjektInfo* project, bool withTracks, bool withObjects);

// Replaced old declicker/decrackler effects (nothing here replaces any).
int& ReplacedDeclickerCount();
void ReportReplacedDeclickers(ProjektInfo* project, bool* headerPending);
