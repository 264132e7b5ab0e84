// The MIDI, score, drum map and side-chain chunks of a virtual project file:
// the MIDI object list ("mpli"), the score view ("scvh"), the drum maps
// (LIST "mdrl") and the side-chain table (LIST "schl").
//
// The MIDI objects of "mpli" are the arrangement's MIDI source projects
// (midiSources, core/MidiSourceList.h): reading makes one source project
// record per stored MIDI object, with its header words, events and SysEx
// list, and objects that play from a MIDI object (ple_MidiObject) are
// attached to it once the file is read (AttachMidiObjectSources); writing
// goes back from the sources in list order, numbered 1, 2, 3 ..., with any
// other MIDI source an object plays after them. "mpli" and "scvh" are read
// by their rules (the event times of older files, the event count against
// the events present, SysEx entries without header, texts cut to 399
// characters); the score view is kept as the writer writes it. The drum
// maps are read into the project's DrumMap records (every "mdrm" followed by
// its 128 "mdri") and written from them; the "sche" entries of "schl" go into the project's
// side-chain registry (AudioEffects/EffectLibrary.h) and are written from it. A track's
// score chunk "scos" is kept with the track's other chunks
// (project/ProjectFileTracks.h).
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/MidiRecords.h"
#include "project/ProjectFileReader.h"
#include "project/ProjectFileWriter.h"

constexpr FOURCC kFccMpli = Fcc("mpli");
constexpr FOURCC kFccScvh = Fcc("scvh");

constexpr size_t kMphdBytes = 304;
constexpr size_t kMevtBytes = 48;
constexpr size_t kSxehBytes = 12;
constexpr size_t kMdrmBytes = 204;
constexpr size_t kMdriBytes = 232;
constexpr int kDrumMapInstruments = 128;
constexpr size_t kScoreTextChars = 399;

// A SysEx entry as "sxeh" and "sxed" carry it: the entry's two header
// words (flags and id), a third word written and not read, and the body.
struct StoredSysEx {
  int32_t words[3] = {};
  std::vector<uint8_t> data;
};

struct MidiObject {
  int32_t number = 0;
  std::string name;  // UTF-8
  int32_t signature[2] = {4, 4};
  double tempo = 0.0;
  int32_t ticksPerQuarter = 0;
  int64_t length = 0;  // samples
  int32_t word = 0;
  uint32_t flags = 0;  // bit 0: the MIDI object's state flag 0x10
  std::vector<MidiEvent> events;
  uint32_t sysExFlags = 0;
  std::vector<StoredSysEx> sysEx;
};

// The score view of a project: the 8-byte view record and four texts.
struct ScoreView {
  uint8_t record[8] = {};
  std::string texts[4];  // "scoc", "scoo", "scot", "scom", UTF-8
};

// The project's MIDI objects in the order they are written; false (and
// none) when it has none.
bool GetProjectMidiObjects(const ProjektInfo* project, std::vector<MidiObject>* out);
// Replaces the project's MIDI source projects by new ones made from the
// stored objects (an empty list removes them); objects that played the old
// ones play the new ones of the same numbers. False when memory is missing
// (the old sources stay).
bool SetProjectMidiObjects(ProjektInfo* project, const std::vector<MidiObject>& objects);
// Objects with a MIDI object number and no source get the source of that
// number.
void AttachMidiObjectSources(ProjektInfo* project);
// The number under which the source is written (1, 2, 3 ...), 0 when it is
// no MIDI object of the project.
int32_t MidiObjectNumberOf(const ProjektInfo* project, const ProjektInfo* source);
bool GetProjectScoreView(const ProjektInfo* project, ScoreView* out);

// "scvh", LIST "mdrl" (always written, empty without drum maps), LIST
// "schl" and "mpli". Before "mpli" the MIDI objects are numbered 1, 2, 3 ...
// in list order and the objects that play from them take the new numbers.
int WriteScoreViewChunk(ProjectWriteContext& ctx);
int WriteDrumMapList(ProjectWriteContext& ctx);
int WriteSideChainList(ProjectWriteContext& ctx);
int WriteMidiObjectList(ProjectWriteContext& ctx);
// "mpli" and "scvh".
int ReadMidiProjectChunk(ProjectReadContext& ctx, const ProjectChunk& chunk);
// LIST "mdrl" and LIST "schl".
int ReadDrumMapList(ProjectReadContext& ctx, const ProjectChunk& list);
int ReadSideChainList(ProjectReadContext& ctx, const ProjectChunk& list);
