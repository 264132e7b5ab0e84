#include "app/RangeCommandWiring.h"

#include "DSP/ProjectLength.h"
#include "DSP/RangeCommandHooks.h"
#include "dialogs/model/WaveUndoCopies.h"
#include "formats/SampleLookup.h"
#include "formats/SubSamples.h"
#include "project/MarkerLists.h"
#include "project/ProjectOpenSave.h"
#include "project/SaveComplete.h"

void InstallRangeCommandHooks() {
  RangeCommandHooks& h = rangeCommandHooks();
  h.buildProjectSubSamples = [](ProjektInfo* p, int64_t start, int64_t count) {
    BuildProjectSubSamples(p, start, count);
  };
  h.redrawProjectsUsingSample = [](ProjektInfo* wave) { RedrawProjectsUsingSample(wave, 0); };
  h.flushWaveProjectHeader = &FlushWaveProjectHeader;
  h.freeDiskSpace = &GetFreeDiskSpaceForPath;
  h.saveProjectAs = [](ProjektInfo* p) {
    return SaveProjectAs(p, 1, nullptr, nullptr, 0, nullptr, 0);
  };
  // Markers and imported objects past the end lengthen the project as the
  // range commands do.
  markerServiceHooks().setProjectLengthChecked = [](ProjektInfo* p, int64_t length, int redraw) {
    if (p && length > p->pi_Length) SetProjectLengthChecked(p, length, redraw);
  };
  InstallWaveUndoHooks();
}
