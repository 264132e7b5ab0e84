// Installs what the destructive effect driver (DSP/DestructiveEffect.h)
// takes from the recording tier (input monitoring closed and reopened
// around a run) and the project model (the shift of the objects behind a
// processed object). The settings dialogs and the framework effect's
// editor wait for their dialog windows (app/HookTable.cpp). Start-up, main
// thread.
#pragma once

void InstallDestructiveEffectHooks();
