// The plug-in host's part that the audio engine needs: the plug-in lists of
// a channel (pre and post), each plug-in's reported latency (its initial
// delay), the chain latency the engine compensates, and the block
// processing of a list.
//
// This build loads no plug-in binaries. A slot stands for a plug-in with
// its reported initial delay; processing passes the audio through a delay
// line of exactly that length, as a bypassed plug-in keeps its latency, so
// the engine's compensation is exercised with the delays it will meet.
//
// Lists are built and prepared (delay lines allocated) on the main thread
// while playback is stopped; ProcessVstPluginList runs on the rendering
// thread and never allocates or blocks.
#pragma once

#include <cstdint>

struct ProjektInfo;

constexpr int kMaxVstSlots = 16;
// A reported delay beyond this (frames) is taken as this.
constexpr int kMaxPluginDelayFrames = 1 << 20;

// VstPlugin flags.
constexpr uint32_t kVstPluginOn = 0x1;
constexpr uint32_t kVstPluginNeverSleep = 0x2;  // the track may never go to sleep
// GetPluginLatency flags.
constexpr uint32_t kPluginLatencyNone = 0x800;
// GetPluginChainLatency flags.
constexpr uint32_t kChainLatencyNoDirectX = 0x10000000;
constexpr uint32_t kChainLatencyLive = 0x10000;

struct VstPlugin {
  int32_t initialDelay = 0;   // frames, as the plug-in reports it
  int32_t switchOnDelay = 0;  // the latency seen when it was switched on
  uint32_t flags = kVstPluginOn;
  int32_t blockSize = 0;  // last block size set
  // Delay line of interleaved stereo floats, initialDelay frames.
  float* delayLine = nullptr;
  int32_t delayFrames = 0;
  int32_t delayPosition = 0;
};

struct VstPluginList {
  int32_t count = 0;
  VstPlugin* slots[kMaxVstSlots] = {};
};

// The plug-in in a slot, null outside the list.
VstPlugin* VstSlotListGet(VstPluginList* list, int index);

// The plug-in's latency in frames; 0 with flag 0x800 or for none; mode 256
// subtracts the latency seen when the plug-in was switched on.
int GetPluginLatency(const VstPlugin* plugin, uint32_t flags, int mode, int cached);

// The latency of a pre or post chain in frames: the DirectX part (none in
// this build, and none with 0x10000000) plus every plug-in that is on.
int GetPluginChainLatency(ProjektInfo* project, void* dxChain, VstPluginList* vstChain,
                          uint32_t flags, int mode);

// 1 when some plug-in of the list that is on must never be put to sleep.
int VstListNeverSleeps(const VstPluginList* list);

// Remembers the block size; a plug-in whose size changed is switched on
// again (its delay line cleared). Main thread.
void SetPluginBlockSize(VstPlugin* plugin, int frames, uint32_t flags);

// Allocates every plug-in's delay line and clears it. 0 when memory is
// missing (the list is then left unprepared). Main thread.
int PrepareVstPluginList(VstPluginList* list);
void ReleaseVstPluginList(VstPluginList* list);
// Clears the delay lines (a new run starts from silence).
void ResetVstPluginList(VstPluginList* list);

// Runs the list on a stereo block in place: flags 0 float samples, 32
// 16-bit samples. 0 when a plug-in with latency was not prepared.
// Rendering thread.
int ProcessVstPluginList(VstPluginList* list, float* buffer, int frames, uint32_t flags);

// Main thread: a plug-in record owned by the caller's list.
VstPlugin* AddVstPlugin(VstPluginList* list, int initialDelay, uint32_t flags);
void FreeVstPluginList(VstPluginList* list);
