// The live input mode's playback side: while an arrangement records in
// live input mode (`Flags` bit 0x8), its record-armed tracks play what
// their input units deliver instead of their objects. Each unit keeps its
// buffers in its copy ring (record/PunchRecording.h); the engine's object
// renderer asks for a track's input once per block (ObjectRenderServices::
// trackInputBuffer, engine/ObjectRender.h) and converts it by the unit's
// sample kind (16-bit, packed 24-bit, 32-bit).
//
// The record start marks the armed tracks that got a unit for the renderer
// (si_Flags2 0x100, the track's audio-armed bit) and the stop takes the
// marks it set away again.
#pragma once

struct InputDeviceEntry;
struct ProjektInfo;
struct SampleInfo;

// Render thread. Takes the next unread copy of the unit's ring into
// ru_LiveBuffer, or sets ru_LiveBuffer to null when the playback has caught
// up with the unit; the buffer or null.
const void* FeedLiveInput(InputDeviceEntry* unit);

// Render thread. The input of a record-armed track in live input mode:
// the stereo frames of its unit's current copy (*frames of them, of kind
// *sampleKind), or null (the renderer plays silence). One copy is taken
// per block: the tracks sharing a unit's two channels get the same copy in
// a block, and a track asking again starts the next block.
const void* LiveInputOfTrack(SampleInfo* track, int* sampleKind, int* frames);

// Main thread, record start and stop. Marks (on) the armed tracks of the
// project that a unit records for the renderer, in live input mode only;
// off takes away the marks that were set here.
void MarkLiveInputTracks(ProjektInfo* project, bool on);

// Installs LiveInputOfTrack as the renderer's track input (the renderer's
// other services stay unset).
void InstallLiveInputFeed();
bool LiveInputFeedInstalled();
