// The metronome's click loader (metronomeServices().loadWave, MIDI/
// Metronome.h): a sound file read through the wave reader into stereo
// float frames, a mono file on both sides, more channels by their first
// two. Opening never writes the file.
//
// Main thread.
#pragma once

// Frames of memory type 13 (MyGlobalAllocMemPtr), or null for an empty,
// unreadable or oversized file (*frames 0).
float* LoadClickWaveFile(const char* path, int* frames);
void InstallClickWaveLoader();
