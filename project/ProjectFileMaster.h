// The master section of a project file and the chunks that belong to the
// plug-in hosts: the master equalizer ("teq1".."teq4"), parametric bands
// ("tpq1".."tpq4"), dynamics ("comp"), surround ("surr"), mixer name table
// ("nsml"), mixer window records ("mix1", older "mipl"), mixer snapshots
// ("mix0"), the instrument slots ("vsti"), the master effect chain (LIST
// "AUFX") and the top-level plug-in chunks.
//
// Until the mixer and the plug-in hosts keep these records, the chunks are
// kept whole on the project as read (pi_MasterChunks, pi_PluginChunks) and
// written back at their place; a project that never had them writes the
// master section with its reader defaults. The mixer snapshots are kept in
// the project's snapshot slots as the compressed mixer setup files they are.
//
// Every declared size is checked before use: a "mix0" whose sizes do not
// agree is ignored, and a snapshot whose declared uncompressed size is out
// of bounds (kMaxSnapshotBytes, or more than zlib can expand its data to)
// is refused before anything is allocated.
//
// Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "project/ProjectFileReader.h"
#include "project/ProjectFileWriter.h"

constexpr FOURCC kFccTpq2 = Fcc("tpq2");
constexpr FOURCC kFccTpq4 = Fcc("tpq4");
constexpr FOURCC kFccComp = Fcc("comp");
constexpr FOURCC kFccSurr = Fcc("surr");
constexpr FOURCC kFccNsml = Fcc("nsml");
constexpr FOURCC kFccMix1 = Fcc("mix1");
constexpr FOURCC kFccMix0 = Fcc("mix0");
constexpr FOURCC kFccMipl = Fcc("mipl");
constexpr FOURCC kFccVsti = Fcc("vsti");

constexpr size_t kTeqBytes = 16;
constexpr size_t kTpqBytes = 60;
constexpr size_t kDynamicsBytes = 120;
constexpr size_t kSnapshotHeaderBytes = 52;
constexpr int kSnapshotSlots = 8;
constexpr int kSnapshotTemporarySlot = -3;
// The largest mixer setup a snapshot may expand to.
constexpr int32_t kMaxSnapshotBytes = 64 << 20;

// Read options of the snapshots in merge mode.
constexpr uint32_t kReadAskSnapshots = 0x400;
constexpr uint32_t kReadSnapshots = 0x800;

// The 120-byte dynamics form of "comp", "tcmp" and "ocmp" and the channel's
// 30-word dynamics record. Tracks take record word 28 from file word 29,
// the master and objects from file word 27.
void PackDynamics(const int32_t record[30], uint8_t out[kDynamicsBytes]);
void UnpackDynamics(const uint8_t bytes[kDynamicsBytes], bool track, int32_t record[30]);

// The 56-byte echo form of "teco" and "oeco" and a channel's echo record.
constexpr size_t kEchoBytes = 56;
struct EchoRecord {
  float delay = 0.0f;
  int32_t word1 = 0, word2 = 0;
  int32_t mode = 0;  // 0 to 4
  int32_t word4 = 0, word5 = 0;
  void* reserved = nullptr;
  int32_t level1 = -1, level2 = -1;
  int32_t flags = 0;
  float params[3] = {1500.0f, 20.0f, 0.75f};
};
void PackEcho(const EchoRecord& record, uint8_t out[kEchoBytes]);
// The levels and flags of a file without them (first level negative) are
// derived from the mode.
EchoRecord UnpackEcho(const uint8_t bytes[kEchoBytes]);
// The bytes an echo chunk is read over: the reader defaults.
void EchoDefaults(uint8_t out[kEchoBytes]);

// The master section (with the "mix0" of the used slots when snapshots is
// set), then the instrument slots, the master effect chain and the plug-in
// chunks.
int WriteMasterSection(ProjectWriteContext& ctx, bool snapshots);
int WriteMasterSectionWithSnapshots(ProjectWriteContext& ctx);
int WritePluginChunks(ProjectWriteContext& ctx);

// Readers of the master and plug-in chunks (a row per id in the reader's
// table).
int ReadMasterChunk(ProjectReadContext& ctx, const ProjectChunk& chunk);
int ReadPluginChunk(ProjectReadContext& ctx, const ProjectChunk& chunk);
int ReadSnapshotChunk(ProjectReadContext& ctx, const ProjectChunk& chunk);
int ReadOldAuxChunk(ProjectReadContext& ctx, const ProjectChunk& chunk);

// Stores a mixer setup file (bytes) compressed in slot 0 to 7, or with
// kSnapshotTemporarySlot in the temporary slot whose turn it is. 1 on
// success; the slot is left unchanged when the data does not compress.
int StoreMixerSnapshot(ProjektInfo* project, int slot, const uint8_t* bytes, size_t size);
// The mixer setup file of slot 0 to 9; false when the slot is empty or its
// data is damaged.
bool LoadMixerSnapshot(const ProjektInfo* project, int slot, std::vector<uint8_t>* out);
void ClearMixerSnapshot(ProjektInfo* project, int slot);
