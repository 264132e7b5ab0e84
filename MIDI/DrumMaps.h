// Drum maps: the factory map "GM GeneralMIDI" (id 1, made on demand), the
// map and entry operations of the MIDI editors, the transfer of a track's
// map into its MIDI data, and the ".map" exchange files (an INI file with
// section "MAP") with their load, save and remove commands.
//
// The records themselves, their creation and the project file records are
// with the project record (core/MidiRecords.h). Main thread; no locks.
#pragma once

#include <filesystem>
#include <string>

#include "core/ProjectRecords.h"

// Null for id 0 and for ids no map has, except 1: the factory map is then
// created.
DrumMap* FindDrumMap(ProjektInfo* project, int32_t id);
void ResetDrumMapToGM(DrumMap* map);
void SetDrumMapEntry(DrumMapEntry* entry, const char* name, uint8_t pitch, uint8_t outPitch,
                     int8_t outChan, float velocityFactor, int8_t group);
void CopyDrumMapEntry(DrumMapEntry* destination, const DrumMapEntry* source);
DrumMap* CopyDrumMap(DrumMap* destination, const DrumMap* source);
// The first soloed entry (anySolo 1), or 128 (anySolo 0).
int UpdateDrumMapSolo(DrumMap* map);
void SwapDrumMapOrder(DrumMap* map, int rankA, int rankB);
void MarkDrumMapNameEdited(DrumMap* map);
// The entry index of display rank `rank` (127 down to 1, else 0).
int DrumMapEntryOfRank(const DrumMap* map, int rank);

// Writes the track's map into the notes of its objects' MIDI sources; each
// source once, objects without event storage skipped. The number of
// sources rewritten.
int ApplyDrumMapToTrack(ProjektInfo* project, SampleInfo* track);

// The map name of a .map file name: cut at its first ".map" (else its
// first ".MAP").
std::string DrumMapBaseName(const std::string& fileName);

// Reads a .map file into a new map of the project named `name`. Null, with
// `error` set and nothing created, for a file that cannot be a drum map
// (missing, no "MAP" section, a "Pitch" outside 0..127).
DrumMap* ReadDrumMapFile(ProjektInfo* project, const std::filesystem::path& path,
                         const std::string& name, std::string* error);
// Writes the map's section "MAP" into a temporary file beside `path` and
// renames it over the old file. False (old file kept) on failure.
bool WriteDrumMapFile(const DrumMap* map, const std::filesystem::path& path);

// The editor's commands "Laden" (117), "Speichern" (118) and "Entfernen"
// (114). Load answers the new map (null when cancelled or refused); save
// true when written; remove true when the map was removed (*current then
// becomes the project's first map).
DrumMap* LoadDrumMapFile(ProjektInfo* project);
bool SaveDrumMapFile(DrumMap* map);
bool DeleteDrumMapWithPrompt(ProjektInfo* project, DrumMap** current);

// The open file dialog of the drum map commands. folder and fileName
// (kPathBytes each) are in and out; outPath may be null.
bool MapFileRequester(char* outPath, const char* title, char* folder, char* fileName,
                      const char* filter);

// The GM drum name of note k ("" for unnamed notes).
const char* GMDrumName(int note);
