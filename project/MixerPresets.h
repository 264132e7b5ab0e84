// Loading mixer presets (".mix"), track presets (".trk") and object files
// (".obj") into an existing VIP through the project reader, restoring the
// mixer snapshots kept in the project, and the quick reader of an object
// file's header for the manager. Every whole-mixer load first keeps the
// current mixer as an undo snapshot in the project's two-slot ring.
//
// Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "core/ProjectRecords.h"

// The snapshot slot of the undo ring that was written last (8 or 9).
int LastUndoSnapshotSlot(const ProjektInfo* vip);
// The temporary file of a snapshot ("snapshot.mix", "snapshot%d.mix").
std::string SnapshotFilePath(int number);

int LoadMixerOrTrackPreset(ProjektInfo* vip, SampleInfo* track, uint32_t flags);
// slot 0..7, -3 (the undo ring) or -1 (the file itself). 1 on success.
int LoadMixerPresetFile(ProjektInfo* vip, const char* path, int slot, SampleInfo* track,
                        uint32_t flags);
int LoadObjectFileCommand(ProjektInfo* vip);

// The first object record (456 bytes, zeroed first) and the first source
// path of an object file. 1, also for a file without a "KPRX" form; 0 on a
// short read.
int ReadObjectFileInfo(const char* path, char* firstSource, uint8_t* objectRecord);
// End minus start of the first object (0 when the file does not open).
int GetObjectFileLength(const char* path, int64_t* out);

// A source-file record filled from a short "file" chunk: empty names take
// the chunk's folder (130), file name (98) and third text (30 at 228).
struct SourceFileRecord {
  std::string folder, name, third;
};
void FillFileRecordNames(SourceFileRecord& record, const uint8_t* chunk, size_t size);
