// Inserting wave projects into virtual projects: the current wave project
// of SystemBase becomes one object per channel on consecutive tracks of a
// VIP, starting at a track and a position (project samples). Used by the
// import, recording, drag-and-drop, loop-library and clipboard code after
// they have made the wave project current, and by wave mode.
//
// Objects stay ordered by start within a track. Each object locks its
// source channel (LockSample) while it is on the track. A VIP whose end an
// object passes grows (by a quarter beyond the object's end unless it is in
// wave mode). Messages appear only when the caller allows them (ask).
// Main thread.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

// The user's insertion defaults (set by the options code; the values here
// are those of a program without user settings): the colours that stand in
// for the marker values 0x804000 and 0xC0C0C0, the automatic fade lengths in
// milliseconds, and the object position values of inserts other than kind 1.
struct WaveInsertDefaults {
  uint32_t objectColour = 0x804000;
  uint32_t objectColour2 = 0xC0C0C0;
  int32_t fadeInMs = 0;
  int32_t fadeOutMs = 0;
  double panX = 0.5;
  double panY = 0.5;
};
WaveInsertDefaults& waveInsertDefaults();

constexpr uint32_t kInsertNoDefaultFades = 0x400;  // options bit 10

// The last object made, or null. outTrack (may be null) receives the last
// track used.
PlayListEntry* InsertWaveProjectObject(ProjektInfo* vip, int64_t position, int track, int colour2,
                                       int colour, int flags, const char* name, int redraw,
                                       SampleInfo** outTrack, int kind, int ask, unsigned options);
// One object without source of `length` source samples (source range 0 to
// length), for the loop library, which fills in its source later.
PlayListEntry* InsertSourcelessObject(ProjektInfo* vip, int64_t position, int track, int colour2,
                                      int colour, int flags, const char* name, int redraw,
                                      SampleInfo** outTrack, int kind, int ask, int length);
// Makes room first (a new track when the track is not free, tracks appended
// up to it when it does not exist), then inserts with kind 1 and ask.
PlayListEntry* InsertWaveProjectAtTrack(ProjektInfo* vip, int64_t position, int track, int colour,
                                        int colour2, int flags, const char* name, int redraw,
                                        int atPosition, SampleInfo** outTrack);
// The first track from firstTrack to the visible end of the current display
// on which the source fits at the position; else firstTrack behind the end
// of its last object. Kind 1 and ask.
PlayListEntry* InsertWaveProjectOnFreeTrack(ProjektInfo* vip, int64_t position, int firstTrack,
                                            int colour, int colour2, int flags, const char* name,
                                            int redraw, SampleInfo** outTrack);
// Fades that together pass the object's length become half of it each; no
// fade is negative.
// The number of tracks of a VIP without its master track.
int CountVipTracks(ProjektInfo* vip);
