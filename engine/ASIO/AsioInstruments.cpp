#include "engine/ASIO/AsioInstruments.h"

#include <algorithm>
#include <cstring>

AsioInstrumentSummary g_AsioInstruments = {0, 0, 0, -1, 0};

namespace {

AsioInstrumentHooks g_hooks;
int32_t g_rendered[kMaxLiveInstruments];

int32_t instrumentCount(ProjektInfo* project) {
  if (!g_hooks.count || !project) return 0;
  return std::clamp(g_hooks.count(project), 0, kMaxLiveInstruments);
}

}  // namespace

AsioInstrumentHooks& asioInstrumentHooks() { return g_hooks; }

void ResetAsioInstrumentsForSwitch(ProjektInfo* project, int32_t trackCount, bool scan) {
  g_AsioInstruments = {0, 0, trackCount, -1, 0};
  if (!scan) return;
  const int32_t n = instrumentCount(project);
  for (int32_t i = 0; i < n; ++i) {
    g_rendered[i] = 0;
    const int32_t outputs = g_hooks.outputs ? g_hooks.outputs(project, i) : 0;
    if (outputs > 0)
      g_AsioInstruments.totalOutputs += outputs;
    else
      ++g_AsioInstruments.withoutOutputs;
  }
}

int32_t FindInstrumentOutput(ProjektInfo* project, int32_t flatIndex, int32_t* outputNumber) {
  if (flatIndex < 0 || !g_hooks.outputs) return -1;
  const int32_t n = instrumentCount(project);
  int32_t first = 0;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t outputs = std::max(0, g_hooks.outputs(project, i));
    if (flatIndex < first + outputs) {
      if (outputNumber) *outputNumber = flatIndex - first;
      return i;
    }
    first += outputs;
  }
  return -1;
}

int RenderInstrumentOnce(ProjektInfo* project, int32_t instrument, int32_t samples,
                         int32_t* counter) {
  if (instrument < 0 || instrument >= instrumentCount(project)) return 0;
  if (g_rendered[instrument] != 0) return 1;
  const int collect = counter && *counter == 0 ? 11 : 10;
  if (!g_hooks.process || !g_hooks.process(project, instrument, samples, collect)) return 0;
  ++g_rendered[instrument];
  if (counter) ++*counter;
  return 1;
}

const float* AsioInstrumentOutput(ProjektInfo* project, int32_t instrument, int32_t number) {
  if (instrument < 0 || instrument >= instrumentCount(project) || g_rendered[instrument] == 0)
    return nullptr;
  return g_hooks.outputBuffer ? g_hooks.outputBuffer(project, instrument, number) : nullptr;
}
