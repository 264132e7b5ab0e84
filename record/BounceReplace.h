// BounceReplaceObjects: the bounce of a virtual project's range that puts
// its result in place of the objects it covers, for the track bounce's
// replace mode and the freeze. (Its home is the CD and mastering side; that
// side builds on this folder, so the wrapper lives beside the bounce
// engine.)
//
// Main thread.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct PlayListEntry;
class VideoExport2;

// Extra flags of BounceReplaceObjects beside the bounce engine's.
constexpr unsigned kReplaceKeepCovered = 0x80000000u;  // the covered objects stay
constexpr unsigned kReplaceCutNothing = 0x200000;      // nothing is cut out of the track

// Renders the project's range (the selected range, on the range's tracks as
// the bounce marks leave them) into a new wave file at `targetPath` and
// inserts it as one object at the range start on `targetTrack` (-1: the
// first track of the range's track span). Unless one of the two flags
// above is set, the objects of that track inside the range are cut out
// first. `floatFlags` bit 0 renders in float (0x10000 marks the caller's
// request and is otherwise ignored). The result wave project (its object
// in *outObject) or null when nothing was rendered; the track then stays
// as it was.
ProjektInfo* BounceReplaceObjects(ProjektInfo* project, int floatFlags, VideoExport2* exporter,
                                  int formatKind, int channelMode, unsigned flags, int sampleRate,
                                  const char* targetPath, int targetTrack,
                                  PlayListEntry** outObject, const char* objectName);
