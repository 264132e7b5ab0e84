// Installs what the project tools of the destructive processing
// (DSP/ProjectToolHooks.h: normalize and loudness, channel split and join,
// sample formats, the generators, the noise print finder) take from the
// application, the file layers and the engine: the new-project command, the
// close with deletion of the project's own files, and the transport. The
// views, the mixer, the effect framework and the dialogs install their
// entries when they land (app/HookTable.cpp). Start-up, main thread.
#pragma once

// The new-project command is GlobalNewProjekt (CCor4App::OnNewProjekt).
void InstallProjectToolHooks();
