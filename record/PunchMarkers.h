// The punch markers of a project: one punch-in marker "PI" and one
// punch-out marker "PO" in marker list 0 (point markers, kind bits 0x2000
// and 0x4000), any number of "Punch In+" and "Punch Out+" markers standing
// for later punch points, and the punch range derived from the project's
// range. The per-buffer punch decision reads them (or the global punch
// range RecordPunchIn/RecordPunchOut of record/RecordStart.h).
//
// Edits outside a recording push an undo step; while recording none.
// Without a position, a punch point set while the project plays is taken
// at the play position of the record start's playback hooks (PI and PO
// shifted by half the default crossfade when the project crossfades
// automatically); otherwise at the range. The setting
// "NoPunchMarkerOnRange" (section "Setup") keeps the range from becoming
// the punch range or punch markers.
//
// Main thread.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct MarkerListEntry;

constexpr uint32_t kMarkerPunchIn = 0x2000;
constexpr uint32_t kMarkerPunchOut = 0x4000;
// SetPunchMarker's `which` and DeletePunchMarkers' bits.
constexpr int kPunchIn = 1;
constexpr int kPunchOut = 2;
constexpr int kPunchInPlus = 4;
constexpr int kPunchOutPlus = 8;
// "Flags8" bit: punch mode.
constexpr uint32_t kFlags8PunchMode = 0x40;

// The first marker of list 0 with a kind bit of `type`, or null.
MarkerListEntry* FindMarkerOfType(ProjektInfo* project, uint32_t type);
// A PI behind the PO: the two exchange names and kind bits.
void OrderPunchMarkers(ProjektInfo* project);
// A negative position lets the operation choose it; the marker set or made.
MarkerListEntry* SetPunchMarker(ProjektInfo* project, int which, int64_t position);
// 0 when nothing was deleted.
int DeletePunchMarkers(ProjektInfo* project, int which);
void SetPunchFromRange(ProjektInfo* project, int64_t position);
// The punch window of the punch markers for the MIDI recording: the PI
// marker's position (else the range's left edge) and the PO marker's
// (else the range's right edge, or the project's length for an empty
// range). False, with nothing written, when the project has neither.
bool GetPunchMarkerPositions(ProjektInfo* project, int64_t* in, int64_t* out);
