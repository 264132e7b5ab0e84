// The live software instruments (instruments with the live flag 0x20) as
// the buffer switch uses them: the per-switch summary, the lookup of a flat
// output number, and the render that runs each instrument at most once per
// switch however many tracks or outputs it feeds.
//
// The plug-in host installs the hooks (list, output counts, the block
// processing with its MIDI collection, the output buffers). Driver thread,
// inside the switch; the hooks must neither block nor allocate.
#pragma once

#include <cstdint>

struct ProjektInfo;

constexpr int32_t kMaxLiveInstruments = 256;

struct AsioInstrumentHooks {
  // Live instruments of the project, in list order.
  int32_t (*count)(ProjektInfo* project) = nullptr;
  // Output count of instrument i (GetNumOutputs (1, 1)).
  int32_t (*outputs)(ProjektInfo* project, int32_t instrument) = nullptr;
  // One block of instrument i: MIDI collection (collect mode 11 for the
  // first instrument of a switch, else 10), events and processing. False
  // when its lock is busy.
  bool (*process)(ProjektInfo* project, int32_t instrument, int32_t samples,
                  int collectMode) = nullptr;
  // The readable buffer (samples floats) of output `number`; null when none.
  const float* (*outputBuffer)(ProjektInfo* project, int32_t instrument, int32_t number) = nullptr;
  // The instrument's latency in frames.
  int32_t (*latency)(ProjektInfo* project, int32_t instrument) = nullptr;
};
AsioInstrumentHooks& asioInstrumentHooks();

// The instrument summary of the current switch.
struct AsioInstrumentSummary {
  int32_t totalOutputs;
  int32_t withoutOutputs;
  int32_t trackCount;
  int32_t liveInputTrack;  // -1 none
  int32_t soloTracks;
};
extern AsioInstrumentSummary g_AsioInstruments;

// Start of a switch: clears the rendered-this-switch counters and counts
// the outputs (with `scan` false only the track count is stored).
void ResetAsioInstrumentsForSwitch(ProjektInfo* project, int32_t trackCount, bool scan);
// The instrument whose output range holds flatIndex, and the output inside
// it; -1 when none.
int32_t FindInstrumentOutput(ProjektInfo* project, int32_t flatIndex, int32_t* outputNumber);
// 0 when there is no such instrument or its lock is busy, else 1; the
// instrument is processed only on its first call of the switch. counter
// counts the instruments rendered in this switch.
int RenderInstrumentOnce(ProjektInfo* project, int32_t instrument, int32_t samples,
                         int32_t* counter);
// The instrument's output buffer after RenderInstrumentOnce; null when none.
const float* AsioInstrumentOutput(ProjektInfo* project, int32_t instrument, int32_t number);
