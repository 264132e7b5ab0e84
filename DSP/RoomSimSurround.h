// Room simulation into surround objects: the selected object of a VIP is
// rendered by the room simulator into a front and a rear signal; the
// object then plays the front signal and a new object on the next track
// plays the rear one, and the user is asked whether the two tracks should
// be placed at the front and at the rear of the surround panner.
//
// The room simulator itself (its dialog data, the data of each pass and
// its engine) and the surround panner belong to later subsystems: they are
// reached through RoomSimSurroundHooks. Unset, a pass's data is the
// dialog's data, a pass copies its input (the engine's least form), the
// dialog never asks for surround output and the panner is not changed.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "core/ProjectRecords.h"

class IAudioEffect;

constexpr uint32_t kTextSurroundObjectsAdded = 1035;
constexpr uint32_t kTextNoChange = 681;  // "Keine Änderung"
constexpr uint32_t kTextRoomSimulator = 529;

struct RoomSimSurroundHooks {
  // The room simulator's dialog data asks for surround output.
  int (*wantsSurround)(void* effectData) = nullptr;
  // GetRoomSimPassData: the data of pass 0 (front) or 1 (rear), or null.
  void* (*passData)(void* effectData, int pass, IAudioEffect* chain) = nullptr;
  // AssignFrontRearTracks (the surround panner).
  void (*assignFrontRearTracks)(ProjektInfo* vip, int frontTrack, int rearTrack, int) = nullptr;
};
RoomSimSurroundHooks& roomSimSurroundHooks();

// 1 done, 0 nothing done (no project, no effect data, no selected object,
// a refused or cancelled step).
int RunRoomSimSurround(ProjektInfo* vip, void* effectData, int64_t start, int64_t end,
                       IAudioEffect* chain);
int RenderRoomSimSurroundObjects(ProjektInfo* vip, void* effectData, IAudioEffect* chain);
