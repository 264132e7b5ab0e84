// The MIDI engine's clock as the audio renderer drives it: a sample
// counter and a millisecond clock that advance with every rendered block,
// and the loop jumps the renderer reports. Rendering thread: plain atomics, no allocation.
#pragma once

#include <atomic>
#include <cstdint>

struct ProjektInfo;

constexpr int64_t kMidiSyncSamples = 16000;

struct MidiEngineClock {
  std::atomic<int64_t> samples{0};
  std::atomic<double> milliseconds{0.0};
  std::atomic<int64_t> lastJump{-1};  // position of the last loop jump
  std::atomic<uint32_t> jumps{0};
  // The audio sync of the MIDI engine (every kMidiSyncSamples of output
  // while the engine's timer runs and "WaveMidiSynchOn" is set): the last
  // answer (-1 sync lost, else the drift in percent) and correction in us.
  std::atomic<int64_t> nextSync{kMidiSyncSamples};
  std::atomic<int> syncPercent{0};
  std::atomic<int> syncCorrectionUs{0};
};

MidiEngineClock& midiEngineClock();

// Advances the sample counter by frames and the millisecond clock by
// frames x 1000 / rate / |speed| (speed 0 counts as 1 here; the play
// state's clock, AdvanceMidiWindow, stays at speed 0), and syncs the MIDI
// engine every kMidiSyncSamples while its timer runs and "WaveMidiSynchOn"
// is set, with the status text of the sync.
void AdvanceMidiClock(ProjektInfo* project, int frames, double speed = 1.0);
// Playback jumps (a loop wrap from the region end, or a relocation).
void MidiLoopJump(ProjektInfo* project, int64_t position);
// 1 while the audio click sounds (IsAudioClickActive, MIDI/Metronome.h).
int IsAudioMetronomeActive();
void ResetMidiClock();
