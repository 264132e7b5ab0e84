// The universal output renderer: one buffer of a virtual project for one
// output unit, for a sound card or a bounce. It keeps the unit's
// positions, follows the play region (wraps, play-once ends, restarts),
// pre-renders the plug-in latency before the first audible frame, renders
// every track block by block (engine/TrackRender.h), pulls that mix through
// the project's master effect chain when the master section plays through
// the unit (so that the chain's members and the master's module wrappers
// act on it; without a chain the mix is rendered directly), applies the
// master output gain and converts the stereo mix into the device format.
//
// RenderUnitBuffer (engine/RenderCore.h) reaches RenderVipBuffer through
// the engine's services; InstallVipRenderer installs this renderer there. The mix is
// interleaved stereo in MixFormat: float (8 bytes a frame) or 16-bit (4
// bytes a frame, mixed straight into the device buffer).
//
// Runs on the rendering thread (playback, ASIO or bounce), one unit at a
// time: the context and the jump history are process-wide. Never
// allocates: the unit's mix, track, scratch and look-ahead buffers and the
// project's render set are made when the unit is prepared. This build has
// no resample effect: a play speed other than 1 fails the buffer (logged),
// so the caller stops playback rather than play at the wrong speed.
#pragma once

#include <cstdint>

struct PlayUnit;
struct ProjektInfo;
struct VipRenderSet;

struct VipRenderContext {
  int64_t position = 0;
  ProjektInfo* project = nullptr;
  int64_t regionStart = 0, regionEnd = 0;
  int64_t rangeLeft = 0, rangeRight = 0;
  double speed = 1.0;
  int32_t firstTrack = 0, endTrack = 0;
  int32_t sampleKind = 0;
  int32_t busIndex = 0;
  // Not of the unit: the project's render set and the loop repetition the
  // current render asked for (frames, 0 none).
  VipRenderSet* set = nullptr;
  int32_t loopRepeat = 0;
};
VipRenderContext& vipRenderContext();

// Installs RenderVipBuffer and the project latency query into the engine's
// services. Main thread, before audio runs.
void InstallVipRenderer();

// Main thread, at the play start once the project's effects were started
// (StartVipRenderSetEffects): the master chain (the first entry of the
// master section's effect chain), when it plays globally, gets the
// arrangement's mix as its fill function and is started locally, so that
// RenderVipAtSpeed pulls the mix through the whole chain. The fill function
// and the local start allocate, so they never happen on the rendering
// thread. 1 when the chain is bound; 0 without a playing chain or with live
// input (the mix is then rendered directly).
int BindMasterChainPull(ProjektInfo* project);

// The body of RenderVipBuffer (engine/EngineServices.h dispatches to it
// once InstallVipRenderer ran): 1 or 0. Called by RenderUnitBuffer after
// framesToRender, ringIndex and renderedFrames were set.
int RenderArrangementBuffer(PlayUnit* unit, int meterSlot, int reserved, int floatOutput);
int RenderVipBlock(VipRenderContext* context, PlayUnit* unit, void* deviceBuffer, float* mix,
                   float* trackBuffer, float* scratch, int armed, int frames, int meterSlot,
                   int floatOutput);
int RenderVipAtSpeed(PlayUnit* unit, VipRenderContext* context, float* mix, float* trackBuffer,
                     float* scratch, int64_t start, int frames, int offset, int meterSlot);
// 0 failure, 1 done (wrap or end inside), 2 done without reaching the end.
// The fill context the direct path hands to PullVipAudio (the pulling
// effect's fill callback takes the same fields).
struct VipFillContext {
  int mode = 0;  // 6 16-bit stereo, 7 float stereo
  int64_t start = 0;
  void* target = nullptr;
  int targetBytes = 0;
  int markerId = -1;
  double rate = 1.0;
  // The pull record.
  int busy = 0;
  PlayUnit* unit = nullptr;
  VipRenderContext* context = nullptr;
  float* trackBuffer = nullptr;
  float* scratch = nullptr;
  int meterSlot = -1;
  char endTag[8] = "<<END>>";
};
// 1, 0 without a context or pull record (or while busy), -1 for a mode
// other than 6 and 7.
int PullVipAudio(VipFillContext* fill);

int RenderVipForward(PlayUnit* unit, VipRenderContext* context, float* buffer, float* trackBuffer,
                     float* scratch, int frames, int offset, int meterSlot);
int RenderVipBackward(PlayUnit* unit, VipRenderContext* context, float* buffer, float* trackBuffer,
                      float* scratch, int frames, int offset, int meterSlot);
int RefreshVipRegion(PlayUnit* unit, VipRenderContext* context, int* addedLatency);
int RenderVipSegment(PlayUnit* unit, VipRenderContext* context, float* buffer, float* trackBuffer,
                     float* scratch, int64_t position, int frames, int offset, int meterSlot);
int RenderVipTracks(PlayUnit* unit, VipRenderContext* context, float* buffer, float* trackBuffer,
                    float* scratch, int64_t position, int frames, int offset, int meterSlot);
// Fills frames frames from frame `to` on by copying from frame `from` on
// in ascending order, so the rendered pass [from, to) repeats.
void RepeatLoopPass(VipRenderContext* context, float* buffer, int frames, int from, int to);
void ResetTrackMeterSlots(VipRenderContext* context, ProjektInfo* project, int armed,
                          int meterSlot);
void ApplyJumpFades(PlayUnit* unit);
void DeclickUnitBuffer(PlayUnit* unit, void* buffer, int frames);
int MasterRecordsOutput(ProjektInfo* project, PlayUnit* unit);
int64_t GetPlayStartPosition(ProjektInfo* project);

// The render jump history: previous block end and new block start.
struct RenderJump {
  int64_t previousEnd;
  int64_t newStart;
};
constexpr int kRenderJumpEntries = 10;
struct RenderJumpHistory {
  RenderJump entries[kRenderJumpEntries] = {};
  int32_t next = 0;
  int32_t count = 0;
  int64_t lastEnd = -1;
  int frozen = 0;
};
RenderJumpHistory& renderJumpHistory();

// Nonzero while a bounce renders through the engine (offline render).
extern int BounceRenderFlags;
