#include "DSP/EngineCounters.h"

std::atomic<int32_t> ClipCounters[2] = {0, 0};
std::atomic<float> PlaybackLoad{-1.0f};
