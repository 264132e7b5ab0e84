// The effect lists of a project file (LIST "AUFX"): the master's among the
// top-level plug-in chunks, each track's and each object's among their kept
// chunks. After a virtual project has been read, every kept list is read
// into its owner's chain array (the master between InitMasterAudioFX and
// CompleteMasterAudioFX) and leaves the kept chunks; the writers then write
// the owners' chains (SaveEffectList) where the lists stood. A list that
// cannot be read, or that holds no effect data of this program, is named in
// the project's log (when damaged) and stays kept: it is written back as it
// came, in place of the owner's chains, so that no stored data is lost. A
// list that cannot be written fails the save, so the old file stays.
//
// Main thread, playback of the project stopped.
#pragma once

#include <cstdint>
#include <string>

#include "project/ProjectFileFormat.h"

class IAudioEffect;
struct ProjektInfo;
struct SampleInfo;
struct PlayListEntry;

// Reads the kept lists into their owners. logFolder/logName: where the
// project's log lies (the file's folder and base name).
void ReadProjectEffectLists(ProjektInfo* project, const std::string& logFolder,
                            const std::string& logName);

// Writes a chain array as a LIST "AUFX" (nothing for no chain). 1/0.
int WriteEffectListChunk(ProjectFileOut& out, IAudioEffect** chains, int32_t count);
int WriteTrackEffectList(ProjectFileOut& out, SampleInfo* track);
int WriteObjectEffectList(ProjectFileOut& out, PlayListEntry* object);
int WriteMasterEffectList(ProjectFileOut& out, ProjektInfo* project);

// Whether the owner's list is written from its chains (a kept LIST "AUFX"
// of that owner is then passed over).
bool TrackWritesEffectList(SampleInfo* track);
bool ObjectWritesEffectList(const PlayListEntry* object);
bool MasterWritesEffectList(ProjektInfo* project);
bool IsEffectListChunk(const uint8_t* chunk, size_t bytes);
