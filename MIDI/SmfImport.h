// Importing a Standard MIDI File as a MIDI source project: the file's tracks
// merged into one event array by quarter position, the source placed into
// an arrangement as one object or split by file track or MIDI channel on new
// tracks, and the file's tempo, time signature and marker events turned into
// the arrangement's tempo markers and markers.
//
// Main thread.
#pragma once

#include <string>
#include <vector>

#include "core/ProjectRecords.h"

// Import options word.
constexpr int kMidiImportOneObject = 0x1;
constexpr int kMidiImportCancelled = 0x2;
constexpr int kMidiImportSplit = 0x4;
constexpr int kMidiImportUseTempo = 0x8;

// InsertMidiSourceProject flags.
constexpr unsigned kMidiInsertWholeRange = 0x1;
constexpr unsigned kMidiInsertNoQuestion = 0x2;
constexpr unsigned kMidiInsertByChannel = 0x4;

constexpr int kMidiImportMaxTracks = 128;

// The MIDI source project, or null (see the options). With a reload target
// the file's events replace that project's, unless the file could not be
// read whole: then the old events stay and the result is null. Files of more
// than 128 tracks are refused with a message.
ProjektInfo* ImportMidiFile(const char* path, ProjektInfo* arrangement, ProjektInfo* reload,
                            ProjektInfo** result, int* options);

// Places the source into the arrangement; the options word (0x1 the caller
// inserts one object, 0x2 cancelled, 0x4 split and placed here).
int InsertMidiSourceProject(ProjektInfo* source, ProjektInfo* arrangement, int64_t position,
                            int startTrack, unsigned flags, const std::vector<std::string>* names);

// Program-wide import state: the batch flag (cleared by the callers before a
// batch of files), the last answer of the question, and the handled flag
// (cleared before a file is loaded; set when the import placed the file
// itself or the user cancelled).
bool& MidiImportBatchFlag();
// The musical position (bars, as MusicalTimeToSamples takes them with flags
// 0) at which the last import into an arrangement placed its data; read
// when the imported project is placed into an arrangement
// (formats/VipPlacement.h). 0 until an import into an arrangement ran.
double& MidiImportPosition();
int& MidiImportLastAnswer();
bool& MidiImportHandledFlag();
