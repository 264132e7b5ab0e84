#include "MIDI/MidiClock.h"

#include <cmath>

#include "core/ProjectRecords.h"

MidiEngineClock& midiEngineClock() {
  static MidiEngineClock clock;
  return clock;
}

void AdvanceMidiClock(ProjektInfo* project, int frames, double speed) {
  if (frames <= 0) return;
  MidiEngineClock& c = midiEngineClock();
  c.samples.fetch_add(frames, std::memory_order_relaxed);
  const int rate = project && project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
  const double s = std::fabs(speed) > 1e-9 ? std::fabs(speed) : 1.0;
  c.milliseconds.store(c.milliseconds.load(std::memory_order_relaxed) + frames * 1000.0 / rate / s,
                       std::memory_order_relaxed);
}

void MidiLoopJump(ProjektInfo*, int64_t position) {
  MidiEngineClock& c = midiEngineClock();
  c.lastJump.store(position, std::memory_order_relaxed);
  c.jumps.fetch_add(1, std::memory_order_relaxed);
}

int IsAudioMetronomeActive() { return 0; }

void ResetMidiClock() {
  MidiEngineClock& c = midiEngineClock();
  c.samples = 0;
  c.milliseconds = 0.0;
  c.lastJump = -1;
  c.jumps = 0;
}
