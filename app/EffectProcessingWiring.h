// Installs what the offline effect processing (DSP/EffectProcessingHooks.h:
// the range processor, the shared effect instances, the effect previews)
// takes from the effect framework, the engine, the file layers and the
// project model. The views' entries (range drawing, the FFT dialogs'
// displays, bringing a window to the top) wait for the arranger and dialog
// windows (app/HookTable.cpp). Start-up, main thread.
#pragma once

void InstallEffectProcessingHooks();
// Program exit: the shared effect instances go.
void ReleaseEffectProcessing();
