// Installs what the noise-reduction effects take from the window layer:
// the combo-box messages of the denoiser dialog's noise-print list
// (DSP/ComboBoxList.h). Start-up, main thread.
#pragma once

void InstallNoiseReductionHooks();
// Whether the combo-box send is in place (for the hook table).
bool NoiseReductionHooksInstalled();
