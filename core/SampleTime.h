// Conversions between sample positions and milliseconds at a project's
// sample rate (44100 when the project has none). Pure functions, any
// thread, never allocate.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

inline double SampleTimeRate(const ProjektInfo* project) {
  return project && project->pi_SampleRate > 0 ? project->pi_SampleRate : 44100.0;
}

// Whole milliseconds (truncated).
inline int32_t SamplesToMs(const ProjektInfo* project, int64_t samples) {
  return static_cast<int32_t>(static_cast<double>(samples) * 1000.0 / SampleTimeRate(project));
}
inline int64_t SamplesToMs64(const ProjektInfo* project, int64_t samples) {
  return static_cast<int64_t>(static_cast<double>(samples) * 1000.0 / SampleTimeRate(project));
}
inline double SamplesToMsExact(const ProjektInfo* project, double samples) {
  return samples * 1000.0 / SampleTimeRate(project);
}
inline double MsToSamplesExact(const ProjektInfo* project, double ms) {
  return ms * SampleTimeRate(project) / 1000.0;
}
