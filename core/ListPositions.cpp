#include "core/ListPositions.h"

void SettleListPositions(int* pos, int count) {
  if (!pos || count <= 0) return;
  for (int e = 0; e < count; ++e)
    if (pos[e] < 1 || pos[e] > count) pos[e] = count;
  for (int i = 1; i <= count; ++i) {
    int found = -1;
    for (int e = 0; e < count; ++e) {
      if (pos[e] != i) continue;
      if (found < 0)
        found = e;
      else
        pos[e] = i + 1;
    }
    if (found >= 0) continue;
    int gap = 0;
    for (int e = 0; e < count; ++e)
      if (pos[e] > i && (gap == 0 || pos[e] - i < gap)) gap = pos[e] - i;
    if (gap == 0) break;
    for (int e = 0; e < count; ++e)
      if (pos[e] > i) pos[e] -= gap;
    --i;  // place position i again
  }
}
