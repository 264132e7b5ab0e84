// The record modes of an arrangement (VIP) and the record toggle.
//
// A VIP records in the standard mode (recording runs with playback, Flags
// 0x4), in the punch marker mode (the same, with punch-in and punch-out
// markers, Flags8 0x40) or without playback (Flags8 0x20). The toggle is
// the record key of a VIP in record mode: the first press starts a
// recording armed for a punch-in (nothing is written yet), the next punches
// in at the play position (or a given one), the next punches out there and
// arms again, and so on until the stop. In punch marker mode the presses
// set the "PI" and "PO" markers instead. The punches reach the input units
// as one-shot requests on every used side, which the punch decision
// (record/PunchRecording.h) takes at the requested frame.
//
// MIDI takes (none exist yet), external sync and the low-latency driver's
// monitoring update are not part of it.
//
// Main thread.
#pragma once

#include <cstdint>

struct ProjektInfo;

// sb_RecordState bits of the toggle.
constexpr uint32_t kRecordStateArmed = 0x1;
constexpr uint32_t kRecordStatePunching = 0x2;
constexpr uint32_t kRecordStatePunchInMarker = 0x4;
constexpr uint32_t kRecordStateAtPlayPosition = 0x40;
constexpr uint32_t kRecordStateByToggle = 0x400;
constexpr uint32_t kRecordStateStopAtPunchOut = 0x1000;

// "Flags8" bit: a punch-out by the toggle does not stop playback.
constexpr uint32_t kFlags8PunchOutKeepsPlaying = 0x4000000;

// Flags loses 0x204 and gains 0x4 unless recording without playback.
void ApplyRecordModeFromFlags();
// on: VIP record mode with punch markers; off: a running recording stops
// and the standard mode returns.
void SetVipRecordMode(ProjektInfo* project, int on);
void SetRecordWithoutPlayback(ProjektInfo* project);
// A VIP not forbidding it while Flags has 0x4 or 0x8.
int IsVipInRecordMode(ProjektInfo* project);
// ORs bits into the punch flags of every used side of every input unit.
void SetInputUnitFlags(uint32_t bits);
// MIDI takes at a punch-in: there are no MIDI record tracks yet, so none.
void PrepareMidiPunchTakes(ProjektInfo* project, int64_t position);

// The record toggle; position -1: the play position. markerDriven: a punch
// marker was reached.
void ToggleVipRecording(ProjektInfo* project, int rate, int refresh, int64_t position,
                        int markerDriven);
