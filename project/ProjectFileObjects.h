// The object LISTs of the project files: one LIST "objs" per object, inside
// its track's LIST in a virtual project and at top level in object files.
// A LIST holds the object record "objc", the object's equalizer, dynamics,
// echo, effect-chain, MIDI and instrument chunks, and its object curves
// ("orul" followed by its points "orup").
//
// The object finds its source again by the number LIST "phys" gave it: a
// source opened by this read with that number, else the missing-source list
// of this read (ple_SourceIndex = index + 1), else it stays without source.
//
// The mixer, effect, MIDI and instrument records those chunks describe
// belong to their services; until they keep them on the object, the chunks
// and the record words without a field here are kept whole on the object
// (ple_FileChunks: the 456-byte object record, then whole chunks in file
// order) and written back as read. A new object gets the chunks with their
// reader defaults.
//
// Main thread.
#pragma once

#include <cstdint>

#include "project/ProjectFileReader.h"
#include "project/ProjectFileWriter.h"

constexpr size_t kObjcBytes = 456;
constexpr size_t kObjcTakeBytes = 296;
constexpr size_t kOequBytes = 84;
constexpr size_t kOcmpBytes = 120;
constexpr size_t kOrulBytes = 92;
constexpr size_t kOrupBytes = 24;

constexpr FOURCC kFccObjc = Fcc("objc");
constexpr FOURCC kFccOequ = Fcc("oequ");
constexpr FOURCC kFccOcmp = Fcc("ocmp");
constexpr FOURCC kFccOeco = Fcc("oeco");
constexpr FOURCC kFccOrul = Fcc("orul");
constexpr FOURCC kFccOrup = Fcc("orup");
constexpr FOURCC kFccOmid = Fcc("omid");
constexpr size_t kOmidBytes = 124;

// The object's MIDI settings chunk "omid" and the object's MIDI map and
// tempo (ple_Tempo): the map's channel groups, the channels that play, the
// quantisation and the low four map flags; volume and edit values are
// stored plus 1 (none as 0). Reading makes the map; the half-word at 86 is
// not read (the map keeps -1 there).
void ObjectMidiMapToOmid(const PlayListEntry* object, uint8_t* chunk);
void ObjectMidiMapFromOmid(PlayListEntry* object, const uint8_t* chunk);

// ple_Flags: the source length is not checked on reading.
constexpr uint32_t kPleNoLengthCheck = 0x40;

// The curve kind of the object curve chunks: kinds 0 and 17, 1 and 18
// exchanged (the same in both directions).
int ObjectCurveFileKind(int kind);

// The file being read has the take-file extension ".TAK" (any case).
bool IsTakeFileRead(const ProjectReadContext& ctx);

// Writes one LIST "objs". 1 on success, 0 on a write failure or when the
// object's source sample is not a channel of its source project (shown).
int WriteObjectList(ProjectWriteContext& ctx, PlayListEntry* object);
// Every object of the track, in list order.
int WriteTrackObjects(ProjectWriteContext& ctx, SampleInfo* track);

// Reads one LIST "objs" onto the track, in position order. insertAt >= 0
// places the object there (an import), keeping its length. *object receives
// the object read (null when none). 1 to go on (a short or damaged chunk
// ends the LIST, the objects read so far stay), 0 when the user stopped the
// reading of objects (ctx.error set).
int ReadObjectList(ProjectReadContext& ctx, const ProjectChunk& list, SampleInfo* track,
                   int64_t insertAt, PlayListEntry** object);
