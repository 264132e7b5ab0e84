// The tempo-map hook of the display coordinate mapping.
//
// The tempo map belongs to the transport services, a higher tier. The bar
// display mode of TrackView (core/TrackView.h) converts through this hook,
// which the transport installs at start-up; tests install their own. With no
// hook installed, the bar mode maps linearly in samples (which equals it at a
// constant tempo) and says so once in the log.
//
// The hook is read from any thread that maps coordinates; installing it is
// done before those threads start (or by tests between cases).
#pragma once

struct ProjektInfo;

// Conversion flag: positions in quarter notes.
constexpr unsigned kMusicalTimeQuarterNotes = 4;

class MusicalTimeHook {
 public:
  virtual ~MusicalTimeHook() = default;

  // A sample position of the project as a musical position (in quarter notes
  // with kMusicalTimeQuarterNotes), through the project's tempo map.
  virtual double SamplesToMusicalTime(ProjektInfo* project, double samples, unsigned flags) = 0;

  // The inverse: a musical position as a sample position.
  virtual double MusicalTimeToSamples(ProjektInfo* project, double pos, unsigned flags) = 0;
};

// The installed hook, or null.
MusicalTimeHook* musicalTimeHook();

// Installs a hook (nullptr removes it). The caller keeps ownership and keeps
// it alive while installed. Each call re-arms the log line below.
void setMusicalTimeHook(MusicalTimeHook* hook);

// Called by users of the hook that found none and fall back to the linear
// mapping: logs that once (until the next setMusicalTimeHook).
void noteMissingMusicalTimeHook();
