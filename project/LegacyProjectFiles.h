// The flat project files from before the RIFF form: "KPRX" + "PLAY" (the
// oldest arrangements) and "KPRX" + "VIP " / "VIP2" / "VIP3" (the first
// virtual project files). Nothing writes them any more; they are read into
// a new VIP. Every count and record size in the file is checked against the
// fixed records it is read into and against the bytes the file holds: a
// file that declares records larger than those (or counts beyond the file)
// is refused with a message instead of being read past its buffers.
//
// Sources are looked for among the loaded projects, then at the stored
// folder and in the project's folder, and opened through the reader's
// source opener (project/ProjectFileReader.h).
//
// Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

constexpr size_t kLegacyPlayObjectBytes = 344;
constexpr size_t kLegacyVipHeaderBytes = 36;
constexpr size_t kLegacySourceEntryBytes = 260;
constexpr size_t kLegacyVipObjectMax = 448;
constexpr size_t kLegacyVipObjectMin = 106;
constexpr size_t kLegacyTrackRecordMax = 642;
constexpr size_t kLegacyPointBytes = 12;
constexpr size_t kLegacyPointMax = 64;
constexpr size_t kLegacyHeaderBytes = 9476;
constexpr size_t kLegacyRangeBytes = 62;
constexpr size_t kLegacyRangeSkipBytes = 64;
constexpr size_t kLegacyMarkerBytes = 50;

ProjektInfo* ReadLegacyPlayFile(const char* path, int showWindow);
ProjektInfo* ReadLegacyVipFile(const char* path, int showWindow);

// The view and project settings of an older project file's settings block
// (kLegacyHeaderBytes bytes): displays, rate, metre, tempo, time format and
// the creation and change times, each taken only when plausible.
void ReadLegacyProjectState(ProjektInfo* project, const uint8_t* block);

// The 32-bit field for a 64-bit length: the length when it lies in
// 0..0x78000000, else 0x78000000; pair receives the 64-bit value.
int32_t ClampLength32(int64_t length, int64_t* pair);
// The 64-bit pair, or the sign-extended 32-bit field when the pair is 0.
int64_t CombineLength64(int64_t pair, int32_t field32);

// Mirrors the track's record flags into its extension words after a load.
void ApplyTrackRecordFlags(ProjektInfo* project, SampleInfo* track);
