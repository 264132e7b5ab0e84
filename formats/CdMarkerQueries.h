// The CD questions the exporters ask of a project's markers: how many CD
// track marks it has, where its CD range begins and ends, a marker's CD
// kind, and a position as a CD time (minutes, seconds and frames of 1/75 s).
//
// Markers are read from marker list 0, which is kept in position order; the
// kind bits are those of arranger/model/MarkerEntries.h (0x200 track, 0x400
// sub-index, 0x800 pause, 0x1000 CD end).
//
// Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

constexpr uint32_t kCdTrackMarkerBit = 0x200;
constexpr uint32_t kCdSubIndexMarkerBit = 0x400;
constexpr uint32_t kCdPauseMarkerBit = 0x800;
constexpr uint32_t kCdEndMarkerBit = 0x1000;
constexpr uint32_t kCdNoDigitalCopyBit = 0x800000;
constexpr uint32_t kCdPreemphasisBit = 0x1000000;

int IsCDTrackMarker(const MarkerListEntry* marker);
int IsCDSubIndexMarker(const MarkerListEntry* marker);
int IsCDPauseMarker(const MarkerListEntry* marker);
int IsCDEndMarker(const MarkerListEntry* marker);
// The CD track marks; with tracksOnly 0 also the index and pause marks.
int CountCdTrackMarkers(ProjektInfo* project, int tracksOnly);
// The first CD track mark's position (0 without one).
int64_t GetFirstCdTrackMarkerPos(ProjektInfo* project);
// The CD end mark's position; without one the project's length.
int64_t GetCDEndPosition(ProjektInfo* project);
bool HasCdEndMarker(ProjektInfo* project);
// "mm:ss:ff" at the project's rate (44100 when it has none); out holds 16.
void FormatCdMsfProject(ProjektInfo* project, int64_t samples, char* out);
// A marker's name: its long name when it has one, else the inline one.
const char* MarkerNameText(const MarkerListEntry* marker);
