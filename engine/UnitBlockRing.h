// The output unit block ring and the level capture of the arrangement
// renderer.
//
// Every unit that plays a virtual project owns a ring of 64 blocks. The
// unit being rendered leaves the audio of tracks that play through other
// units in those units' rings, stamped with its project position; each
// unit drains its own ring before it renders. The latency slot carries the
// part of a block that the track alignment delays into the next blocks
// (engine/PluginLatency.h). After the master stage the renderer measures
// the block: clip marks, a time-stamped peak history, the meter values per
// meter slot and the loudest level since playback started.
//
// The ring memory is allocated with the unit (AllocUnitBlockRing, main
// thread). Everything else runs on the rendering thread and never
// allocates: the peak history is a fixed ring of entries guarded by list
// locks 7 and 8 (shared with the displays).
#pragma once

#include <cstdint>

struct PlayUnit;
struct ProjektInfo;
struct VipRenderContext;

constexpr int kUnitBlockSlots = 64;
constexpr int kPeakHistoryLimit = 15000;
// UnitBlockSlot::flags
constexpr uint32_t kBlockInUse = 0x1;
constexpr uint32_t kBlockReady = 0x2;
constexpr uint32_t kBlockOpenEnded = 0x4;
constexpr uint32_t kBlockLatency = 0x8;
// WriteUnitBlock flags
constexpr uint32_t kWriteToLatencySlot = 0x80;

struct UnitBlockSlot {
  uint8_t* data = nullptr;
  int32_t capacity = 0;  // frames
  int32_t filled = 0;    // frames
  int64_t position = 0;  // project position of the first frame
  uint32_t flags = 0;
};

struct UnitBlockRing {
  uint8_t* memory = nullptr;
  int32_t memoryBytes = 0;
  int32_t frameBytes = 8;
  int32_t latencyFrames = 0;  // the latency slot's length
  UnitBlockSlot slots[kUnitBlockSlots];
  // The rendering unit's own carry into the next blocks (own area, flag
  // kWriteToLatencySlot).
  UnitBlockSlot latency;
  int32_t currentSlot = 0;
  // The slot right behind the current one that holds what a delayed write
  // put past the block's end (-1 none); it becomes the next block.
  int32_t latencySlot = -1;
  int32_t readSlot = 0;
};

// Main thread. Memory for latency and blocks of up to blockFrames frames.
// 0 when memory is missing.
int AllocUnitBlockRing(PlayUnit* unit, int latencyFrames, int blockFrames);
void FreeUnitBlockRing(PlayUnit* unit);

// Opens the current slot for a block and returns its data.
uint8_t* BeginUnitBlock(PlayUnit* unit, int64_t position, int frames, int openEnded);
// Adds (or copies) frames of a track's audio into the current slot at
// frame offset; with kWriteToLatencySlot into the latency slot instead.
// Null source writes silence. The frame after the written range; 0 when
// the block was dropped (no memory or it would pass the ring's end).
int WriteUnitBlock(PlayUnit* unit, const float* source, int written, int frames, int offset,
                   uint32_t flags);
// Drains the slots in order into output; 1 when the whole request was
// served. Stops at the latency slot (a block not rendered yet).
int ReadUnitBlocks(PlayUnit* unit, uint8_t* output, int64_t* position, int* frames);
// Moves every unit to its next slot after a block; the latency slot's
// frames move on as the start of the next block.
void AdvanceUnitRings(ProjektInfo* project, int64_t position, int frames, PlayUnit* renderer);
// The rendering unit's carry: the first min(filled, frames) carried frames
// are added into mix (frame 0 is the block's first frame) and dropped.
void TakeLatencyCarry(PlayUnit* unit, float* mix, int frames);

struct PeakHistoryEntry {
  int64_t position;
  int32_t left;
  int32_t right;
  uint32_t mask;
};
// Appends to the history (type 2: the second list). Null when no unit.
PeakHistoryEntry* AddPeakPosition(PlayUnit* unit, int64_t position, int left, int right,
                                  uint32_t mask, int type);
int PeakHistoryCount(int type);
// Entry i counted from the oldest (for the displays and tests).
int GetPeakHistoryEntry(int type, int index, PeakHistoryEntry* out);
void ClearPeakHistory();

// Per-chunk peaks (16-bit scale) with history entries; the offset of the
// loudest chunk. Nothing during an offline render; without a unit the
// peaks only.
int MeasureBlockPeaks(PlayUnit* unit, const float* buffer, int frames, int* leftOut, int* rightOut,
                      uint32_t mask, int positionOffset, int type);

// 20 × log10((peak + 0.1) / 32767) for a peak on the 16-bit scale.
float PeakLevelDb(float peak);

// The master stage's meters and clip marks; the master unit's block, when
// it sounds, gets the master's mono switch first (MixMasterToMono*,
// AudioEffects/ChannelStrip.h). 1; 0 without a project.
int CaptureMasterLevels(PlayUnit* unit, VipRenderContext* context, float* buffer, float* second,
                        int firstFrame, int frames, int offset, int meterSlot);

// The loudest levels since the play start.
struct RenderLevels {
  float maxDb[2] = {-100.0f, -100.0f};
  int64_t maxPosition[2] = {-1, -1};
  float further[4] = {-100.0f, -100.0f, -100.0f, -100.0f};
  int32_t meterLeft[10] = {};
  int32_t meterRight[10] = {};
};
RenderLevels& renderLevels();
void ResetRenderCaches();
// While set the level capture does nothing.
extern int HeadroomOff;
