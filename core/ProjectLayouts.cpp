#include "core/ProjectLayouts.h"

#include <cstring>
#include <initializer_list>
#include <utility>

namespace {

ProjectLayout g_layouts[kProjectLayoutCount];

bool isStereoLayout(int layout) { return (layout >= 4 && layout <= 7) || layout == 9; }

void groups(ProjectLayout& l, std::initializer_list<std::pair<int, int>> list) {
  int i = 1;
  for (auto [first, end] : list) {
    if (i >= 10) break;
    l.pl_Groups[i][0] = first;
    l.pl_Groups[i][1] = end;
    ++i;
  }
  l.pl_GroupCount = i;
}

void pairs(ProjectLayout& l, std::initializer_list<std::pair<int, int>> list) {
  int i = 0;
  for (auto [a, b] : list) {
    l.pl_Pairs[i][0] = a;
    l.pl_Pairs[i][1] = b;
    ++i;
  }
  l.pl_PairCount = i;
}

}  // namespace

bool InitProjectLayouts() {
  static const int kTracks[kProjectLayoutCount] = {1, 2, 4, 8, 1, 2, 4, 8, 16, 8, 16, 0};
  for (int i = 0; i < kProjectLayoutCount; ++i) {
    ProjectLayout& l = g_layouts[i];
    std::memset(&l, 0, sizeof l);
    l.pl_Tracks = kTracks[i];
    for (auto& g : l.pl_Groups) g[2] = 2;
    l.pl_Groups[0][0] = 0;
    l.pl_Groups[0][1] = l.pl_Tracks;
    l.pl_GroupCount = 1;
    l.pl_PanLeft = -32768;
    l.pl_PanRight = 32768;
    l.pl_CountWord = isStereoLayout(i) ? 1 : 2;
    l.pl_FormatWord = i == 0 ? 0x222 : isStereoLayout(i) ? 0xA2 : 0x22;
  }
  g_layouts[0].pl_Groups[0][2] = 1;
  groups(g_layouts[2], {{0, 2}, {2, 4}});
  pairs(g_layouts[2], {{2, 3}});
  groups(g_layouts[3], {{0, 4}, {4, 8}});
  pairs(g_layouts[3], {{0, 2}, {2, 4}, {4, 6}, {6, 8}});
  groups(g_layouts[5], {{0, 1}, {1, 2}});
  groups(g_layouts[6], {{0, 2}, {2, 4}});
  groups(g_layouts[7], {{0, 4}, {4, 8}});
  groups(g_layouts[9], {{0, 4}, {4, 8}});
  for (int i : {8, 10}) groups(g_layouts[i], {{0, 8}, {8, 16}, {0, 4}, {4, 8}, {8, 12}, {12, 16}});
  return true;
}

const ProjectLayout* GetProjectLayout(int index) {
  return index >= 0 && index < kProjectLayoutCount ? &g_layouts[index] : nullptr;
}

uint32_t GetLayoutTrackFlags(int layout, int track) {
  if (layout < 0 || layout > 10) return 0;
  if (isStereoLayout(layout)) return 0x81;
  return (track & 1) ? 0x1001 : 0x801;
}

int32_t GetLayoutTrackPan(int layout, int track) {
  const bool alternating = (layout >= 0 && layout <= 3) || layout == 8 || layout == 10;
  if (!alternating) return 0;
  return (track & 1) ? 32768 : -32768;
}
