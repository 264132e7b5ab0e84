// The twelve track layouts of new virtual projects: track count, channel
// groups, pan and the storage flags of each track. Filled once at start-up
// (InitProjectLayouts, from StartupDefaults); read by GlobalNewProjekt.
#pragma once

#include <cstdint>

constexpr int kProjectLayoutCount = 12;

struct ProjectLayout {
  int32_t pl_Tracks;
  int32_t pl_Groups[10][3];  // first track, end track, width
  int32_t pl_GroupCount;
  int32_t pl_CountWord;   // 1 or 2
  int32_t pl_FormatWord;  // 0x222 mono, 0x22 left/right, 0xA2 stereo
  int32_t pl_PanLeft;
  int32_t pl_PanRight;
  int32_t pl_Pairs[8][2];  // channel pairs of the surround outputs
  int32_t pl_PairCount;
};

bool InitProjectLayouts();
// Null outside 0..11.
const ProjectLayout* GetProjectLayout(int index);
uint32_t GetLayoutTrackFlags(int layout, int track);
int32_t GetLayoutTrackPan(int layout, int track);
