// Hands the engine's answers to the DSP code (DSP/DspServices.h): the
// project that plays or has the focus, and the play command. Start-up, main
// thread; engine tests call it before they use the DSP services.
#pragma once

void InstallEngineDspHooks();
