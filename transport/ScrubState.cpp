#include "transport/ScrubState.h"

namespace {
ScrubState g_scrub;
}

int ScrubInitDefaults() {
  g_scrub = ScrubState{};
  return 0;
}

ScrubState* GetScrubState(int force) { return g_scrub.active || force ? &g_scrub : nullptr; }

void ScrubSetMode(int mode) { g_scrub.active = mode; }

void ScrubSwitchMode(ProjektInfo*, int mode) {
  if (g_scrub.active) g_scrub.active = mode;
}
