#include "engine/EngineDspHooks.h"

#include "DSP/DspServices.h"
#include "engine/EngineServices.h"
#include "engine/PlaybackControl.h"

void InstallEngineDspHooks() {
  DspServices& services = dspServices();
  services.getPlayOrActiveProject = &GetPlayOrActiveProject;
  services.togglePlayback = &TogglePlayback;
}
