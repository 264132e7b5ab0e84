// Object files (".obj", "SOBJ": the selected objects with their sources, to
// paste into another project), mixer setups (".mix", "SMIX": project info,
// master section, master effect chain and every track's mixer chunks) and
// track mixer setups (".trk", "TMIX": one track's mixer chunks), and the
// mixer snapshots, which are mixer setups stored compressed in the project.
//
// Every file is written through a temporary file renamed over the old one.
// The object LISTs of an object file are written and read by the object
// chunk code (project/ProjectFileObjects.h).
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "project/ProjectFileReader.h"
#include "project/ProjectFileWriter.h"

// "SOBJ", LIST "phys" of the sources of the selected objects, then track by
// track one LIST "objs" per selected object. 1 on success.
int WriteObjectFile(ProjektInfo* project, const char* path, ProjectFileOut& file, void* context);
// "SMIX" (track null) or "TMIX" (that track's setup).
int WriteMixerPresetFile(ProjektInfo* project, const char* path, ProjectFileOut& file,
                         int withSnapshots, SampleInfo* track);

// Writes the mixer setup to path (with snapshots when slot is -2) and, for
// slot 0 to 7 or -3 (the temporary slot whose turn it is), stores it
// compressed in the project's snapshot slot. 0 only when the file cannot
// be written.
int StoreMixerSetup(ProjektInfo* project, const char* path, int slot, SampleInfo* track);

// The folder track mixer setups are proposed in (the preset folder's
// "TrackFX" folder); unset or empty: the project's folder.
struct ProjectSetupHooks {
  std::string (*trackSetupFolder)() = nullptr;
};
ProjectSetupHooks& projectSetupHooks();

// The command that saves the selected objects: asks for the name (the
// project's name with ".OBJ" proposed) and writes the object file. 1 when
// written, 0 when cancelled or failed (the failure shown).
int SaveSelectedObjectsCommand(ProjektInfo* project, void* context);
// The command that saves the mixer setup of the project (track null) or of
// one track, with the snapshots when asked: asks for the name and, for an
// existing file, whether to overwrite it. 1 when written, 0 when cancelled
// or failed.
int SaveMixerSetupCommand(ProjektInfo* project, int withSnapshots, SampleInfo* track);

// The object file's LIST "objs" at top level: into the project's current
// track at its range start.
int ReadObjectFileObjects(ProjectReadContext& ctx, const ProjectChunk& list);
