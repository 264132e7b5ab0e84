// The MIDI object list ("mpli") and the score view ("scvh") of a virtual
// project file.
//
// The MIDI objects, their events and SysEx entries and the score settings
// belong to the MIDI and score services. Until those keep them, both chunks
// are kept whole on the project (pi_FileChunks) exactly as read, never
// interpreted, and written back at their places; objects that play from a
// MIDI object keep its number (ple_MidiObject) and stay without source.
// A track's score chunk "scos" is kept with the track's other chunks
// (project/ProjectFileTracks.h).
//
// Main thread.
#pragma once

#include "project/ProjectFileReader.h"
#include "project/ProjectFileWriter.h"

constexpr FOURCC kFccMpli = Fcc("mpli");
constexpr FOURCC kFccScvh = Fcc("scvh");

int WriteScoreViewChunk(ProjectWriteContext& ctx);  // "scvh" as read
int WriteMidiObjectList(ProjectWriteContext& ctx);  // "mpli" as read
int ReadMidiProjectChunk(ProjectReadContext& ctx, const ProjectChunk& chunk);
