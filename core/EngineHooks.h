// What core needs of the audio engine, which links core and so cannot be
// called from here directly: which audio thread the caller is, and where the
// critical-section spin count goes for the engine's device section.
//
// The engine installs both functions at start-up (InstallEngineHooks in
// engine/AudioThreadKind.h); tests may install their own. Without them the
// defaults answer "any other thread" and apply nothing. May be called from
// any thread; the calls never block and never allocate.
#pragma once

#include <cstdint>

// 2 on the ASIO buffer-switch thread, 1 on the playback thread, 0 otherwise.
using AudioThreadKindFunction = int (*)();
// Applies a spin count to the engine's device section.
using DeviceSectionSpinFunction = void (*)(uint32_t spinCount);

// Null restores the default.
void SetAudioThreadKindHook(AudioThreadKindFunction function);
void SetDeviceSectionSpinHook(DeviceSectionSpinFunction function);
// Whether the engine installed them (the program's hook table asks).
bool AudioThreadKindHookInstalled();
bool DeviceSectionSpinHookInstalled();

// The installed function's answer, 0 without one.
int AudioThreadKindOfCaller();
// False when no engine is installed to take the count.
bool ApplyDeviceSectionSpinCount(uint32_t spinCount);
