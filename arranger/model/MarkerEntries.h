// Marker entries of the arrangement: making a marker in one of a project's
// two marker lists, linking it in position order, selecting it and setting
// one at a position. Data operations only: the name dialogs and the display
// scrolling that go with them belong to the arranger window, which calls
// these first.
//
// The kind and tempo words of a marker (mle_KindFlags, mle_TempoFlags) and
// the filter classes of the marker views are named here so that every user
// of markers spells them alike.
//
// Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// Kind flags of list-0 markers.
constexpr uint32_t kMarkerTempo = 0x100;
constexpr uint32_t kMarkerCdTrack = 0x200;
constexpr uint32_t kMarkerCdSubIndex = 0x400;
constexpr uint32_t kMarkerCdPause = 0x800;
constexpr uint32_t kMarkerCdEnd = 0x1000;
constexpr uint32_t kMarkerCdIndexBits = kMarkerCdTrack | kMarkerCdSubIndex | kMarkerCdPause;
constexpr uint32_t kMarkerCdBits = kMarkerCdIndexBits | kMarkerCdEnd;
constexpr uint32_t kMarkerBarBeat = 0x10000;
constexpr uint32_t kMarkerQuarterBeat = 0x20000;
constexpr uint32_t kMarkerCopyProtection = 0x800000;
constexpr uint32_t kMarkerPreemphasis = 0x1000000;
constexpr uint32_t kMarkerSerialCopy = 0x40000000;

// Tempo flags.
constexpr uint32_t kTempoSecondClass = 0x8;  // also for plain markers
constexpr uint32_t kTempoMusical = 0x10;     // bar marker
constexpr uint32_t kTempoInterpolate = 0x20;
constexpr uint32_t kTempoSignature = 0x40;
constexpr uint32_t kTempoBypassed = 0x80;
constexpr uint32_t kTempoSignatureDiffers = 0x400;

// Source flags (mle_Flags).
constexpr uint32_t kMarkerAutoDetected = 0x80000;

// Filter bits of the marker views: a set bit hides the class.
constexpr uint32_t kMarkerFilterPlain = 0x400000;
constexpr uint32_t kMarkerFilterSecondClass = 0x800000;
constexpr uint32_t kMarkerFilterStored = 0x1000000;   // kept with the others, never tested
constexpr uint32_t kMarkerFilterCdTrack = 0x2000000;  // track and end marks
constexpr uint32_t kMarkerFilterSubIndex = 0x4000000;
constexpr uint32_t kMarkerFilterPause = 0x8000000;

// The filter bit of the marker's class (0 for tempo markers, which have
// none).
uint32_t MarkerFilterClass(const MarkerListEntry* marker);

inline MarkerListEntry* MarkerFromNode(ListNode* node) {
  return reinterpret_cast<MarkerListEntry*>(node);
}

// True when `marker` is linked in marker list `list` of the project.
bool IsMarkerInList(ProjektInfo* project, const MarkerListEntry* marker, int list);

struct CursorEntryRequest {
  int64_t position = 0;
  const char* name = nullptr;
  int mode = 0;  // 0: re-use a marker of equal position and name; 1: always a new one
};

// The marker added in position order to marker list `list` (0 or 1), or the
// equal one already there (mode 0); null for a bad argument or an empty
// pool. Both positions are the request's; the caller sets cue id and flags.
MarkerListEntry* NewCursorEntry(ProjektInfo* project, const CursorEntryRequest& request, int list);

// Links an unlinked marker into list 0 or 1 behind the last marker at or
// before its position.
void InsertCursorEntrySorted(ProjektInfo* project, MarkerListEntry* marker, int list);

// The project's range becomes the marker (start to end), the marker its
// current entry; the marker views and position displays are told.
void SelectMarkerEntry(ProjektInfo* project, MarkerListEntry* marker);

// What the arranger's playback position is; installed by the transport.
struct MarkerEntryHooks {
  // The play position while playing, else -1.
  int64_t (*playingPosition)(ProjektInfo*) = nullptr;
};
MarkerEntryHooks& markerEntryHooks();

// Places a plain marker in list 0 at pos (when not negative), at the play
// position while playing when atPlayPos is set, or at the range start, named
// `name` (null: empty). The name dialogs of the window come before this.
// The marker, or null.
MarkerListEntry* SetMarkerAtPosition(ProjektInfo* project, int number, int atPlayPos, int flag,
                                     int64_t pos, const char* name);
