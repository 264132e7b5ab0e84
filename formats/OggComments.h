// The program's own metadata in Ogg Vorbis files, as Vorbis comments: the
// marker list ("_MarkerListVersion", "_MarkerCount", "Marker%lu") and the
// loop attributes of the "mede" block ("_QVMEDE_..." keys).
//
// Markers are written in version 2 ("position name", the name to the end
// of the value), which keeps names and a marker at position 0; version-1
// files ("%lu %s": unnamed markers, position 0 ignored, "Beat" to list 1)
// still read as before. The loop-attribute keys are only read.
//
// ReadOggMetadata opens the file read-only; comments of any length are cut
// to 255 characters of key and value, texts to their fields.
//
// Main thread (the project's owner).
#pragma once

#include "core/ProjectRecords.h"

class VideoExport2;

// 1 when at least one marker was added, else 0 (also for null arguments or
// a file that is no Ogg Vorbis).
int ReadOggMetadata(ProjektInfo* project, const char* fileName);
// Into the 176-byte loop-attribute record (MedeInfo, the LoopAttributeRecord
// of the format code, laid out as the "mede" chunk): 1 when key is one of the "_QVMEDE_" keys (and a number key's
// value began with a number, or was empty), else 0.
int ParseLoopAttribute(MedeInfo* record, const char* key, const char* value);
// Adds "_MarkerListVersion" (2), "_MarkerCount" and one "Marker%d" per
// marker of both lists to an exporter through SetTag.
void AddMarkerComments(ProjektInfo* project, VideoExport2* exporter);

// Installs ReadOggMetadata as the wave metadata reader's Ogg hook.
void InstallOggMetadataHook();
