#include "core/StartupDefaults.h"

#include "core/Settings.h"

int32_t ControllerCurveDefault = 128;

void InitControllerCurveDefaults() { ControllerCurveDefault = 128; }

void InitTrackDivisionPresets(int preset) {
  if (preset < -1 || preset > 3) return;
  const ProgramSettings start{};
  ProgramSettings& s = MainSettings;
  for (int i = 0; i < 4; ++i) {
    if (preset != -1 && preset != i) continue;
    s.CursorThresholdFactor[i] = start.CursorThresholdFactor[i];
    s.CursorMinPauseLengthInMilliSeconds[i] = start.CursorMinPauseLengthInMilliSeconds[i];
    s.CursorMinTrackLengthInMilliSeconds[i] = start.CursorMinTrackLengthInMilliSeconds[i];
    s.CursorMinSideLengthInMilliSeconds[i] = start.CursorMinSideLengthInMilliSeconds[i];
    s.CursorMinTresholdInDB[i] = start.CursorMinTresholdInDB[i];
    s.CursorMaxTresholdInDB[i] = start.CursorMaxTresholdInDB[i];
    s.CursorDetectVinylOrCassetteSideChange[i] = start.CursorDetectVinylOrCassetteSideChange[i];
    s.CursorThresholdInDB[i] = start.CursorThresholdInDB[i];
  }
}
