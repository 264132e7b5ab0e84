// A Standard MIDI File at a glance, for the import dialog's information
// panel: its format, tracks, notes, first tempo and length. Reading only.
//
// Main thread.
#pragma once

#include <cstdint>

struct MidiFileSummary {
  int format = 0;        // 1 when the file holds more than one track, else 0
  int tracks = 0;
  int notes = 0;         // note-ons of velocity above 0
  double tempo = 120.0;  // BPM at the start
  int64_t lengthMs = 0;
};

// 1 when path is a Standard MIDI File whose header reads; out filled. A
// file that ends inside a track is summed up to there.
int ReadMidiFileSummary(const char* path, MidiFileSummary* out);
