// The names of the takes a recording into an arrangement (VIP) writes: the
// record project's file name made from the track's name, its sample format
// and channel layout, and a take number when the name is in use or every
// take gets a file of its own; the take numbers found in a project; and the
// unique global take file name of a recording without a VIP.
//
// Track names are user text: before a name becomes part of a path it is
// cleaned of every character a file name cannot carry (the path separators
// and the dots among them), and a path that would still leave the record
// folder is refused. So "a/../b" records as "ab" in the record folder.
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>

struct ProjektInfo;
struct PlayListEntry;
struct MarkerListEntry;

// The record bits of a track's flag word (si_TrackFlags).
constexpr uint32_t kTrackRecordArmed = 0x100;
constexpr uint32_t kTrackRecordDisarmed = 0x200;  // disarmed during this recording
constexpr uint32_t kTrackMidiRecordArmed = 0x10000000;

// `Flags4` bit: save every take in a new file.
constexpr uint32_t kFlags4EveryTakeNewFile = 0x10000000;

// MakeTakeFileName's modes.
constexpr int kTakeNameLookup = 0;
constexpr int kTakeNameNewRecording = 1;
constexpr int kTakeNameSubTake = 2;

// The number behind a leading "Take" (any case), 0 when the name has none.
int GetTakeNumberOfName(const char* name);
int GetTakeNumberOfObject(const PlayListEntry* object);
int GetTakeNumberOfEntry(const MarkerListEntry* entry);
// The highest take number over the project's markers, its ranges and the
// objects of all its tracks; with deep also over the projects those
// objects play from.
int GetHighestTakeNumber(ProjektInfo* project, int deep);

// The record folder of a project (its own, else the record path), with a
// final '/'; "" when there is none.
std::string GetTakeRecordFolder(ProjektInfo* project);

// Writes the record project's file name (no folder) for track `index` into
// out (260 bytes). sampleFlags: the input's sample flags (0x2 disk, else
// RAM). Returns 1; 0 (out empty, a log line) when project or index is not
// valid, or the name would leave the record folder.
int MakeTakeFileName(ProjektInfo* project, char* out, int index, uint32_t sampleFlags, int stereo,
                     int mode);

// The track's record project name itself (name and extension, no take
// number), whether or not it is in use. 1, or 0 (out empty) as above.
int MakeRecordProjectName(ProjektInfo* project, char* out, int index, uint32_t sampleFlags,
                          int stereo);

// The take file name of a recording without a VIP (260 bytes) and its
// renumbering: without force, and while no open project uses the name,
// nothing changes; otherwise two trailing digits of the title are dropped
// and "%02d" from 00 is appended until no open project uses it.
extern char TakeFileName[260];
void MakeUniqueTakeName(int force);

// Whether an open wave project (in `folder` when it is not null) carries
// that file name.
bool IsTakeNameInUse(const char* name, const char* folder);
