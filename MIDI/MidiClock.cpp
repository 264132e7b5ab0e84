#include "MIDI/MidiClock.h"

#include <cmath>

#include "MIDI/Metronome.h"
#include "MIDI/MidiPlayback.h"
#include "core/ProjectRecords.h"
#include "core/Settings.h"
#include "platform/midi/MidiEngine.h"

MidiEngineClock& midiEngineClock() {
  static MidiEngineClock clock;
  return clock;
}

void AdvanceMidiClock(ProjektInfo* project, int frames, double speed) {
  if (frames <= 0) return;
  // The play state's window and engine clock (MIDI/MidiPlayback.h).
  AdvanceMidiWindow(project, frames);
  MidiEngineClock& c = midiEngineClock();
  c.samples.fetch_add(frames, std::memory_order_relaxed);
  const int rate = project && project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100;
  const double s = std::fabs(speed) > 1e-9 ? std::fabs(speed) : 1.0;
  const double ms = c.milliseconds.load(std::memory_order_relaxed) + frames * 1000.0 / rate / s;
  c.milliseconds.store(ms, std::memory_order_relaxed);
  const int64_t samples = c.samples.load(std::memory_order_relaxed);
  if (samples < c.nextSync.load(std::memory_order_relaxed)) return;
  c.nextSync.store(samples + kMidiSyncSamples, std::memory_order_relaxed);
  if (!MainSettings.WaveMidiSynchOn || !plat::midiEngine().timerRunning()) return;
  int correction = 0;
  const int result = MidiSynchEngine(static_cast<int>(ms), MainSettings.WaveMidiSynchVelocity,
                                     &correction);
  c.syncPercent.store(result, std::memory_order_relaxed);
  c.syncCorrectionUs.store(correction, std::memory_order_relaxed);
  SetMidiSyncStatusText(result, correction);
}

void MidiLoopJump(ProjektInfo*, int64_t position) {
  MidiEngineClock& c = midiEngineClock();
  c.lastJump.store(position, std::memory_order_relaxed);
  c.jumps.fetch_add(1, std::memory_order_relaxed);
}

int IsAudioMetronomeActive() { return IsAudioClickActive() ? 1 : 0; }

void ResetMidiClock() {
  MidiEngineClock& c = midiEngineClock();
  c.samples = 0;
  c.milliseconds = 0.0;
  c.nextSync = kMidiSyncSamples;
  c.syncPercent = 0;
  c.syncCorrectionUs = 0;
  c.lastJump = -1;
  c.jumps = 0;
}
