// Installs what the project tools of the destructive processing
// (DSP/ProjectToolHooks.h: normalize and loudness, channel split and join,
// sample formats, the generators, the noise print finder) take from the
// application, the file layers and the engine: the new-project command, the
// close with deletion of the project's own files, and the transport. The
// views, the mixer, the effect framework and the dialogs install their
// entries when they land (app/HookTable.cpp). Start-up, main thread.
#pragma once

struct NewProjektParams;
struct ProjektInfo;

// CCor4App::OnNewProjekt (application command 57648): the pending request
// is made into a project (GlobalNewProjekt) and the result is handed back
// through the created-project slot. OnNewProjektRequest sets the request,
// runs the command and takes the result (null when creation failed).
void SetPendingNewProjektRequest(NewProjektParams* request);
void OnNewProjektCommand();
ProjektInfo* TakeCreatedProject();
ProjektInfo* OnNewProjektRequest(NewProjektParams* request);

void InstallProjectToolHooks();
