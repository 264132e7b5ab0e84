#include "AudioEffects/SampleOverflowCount.h"

std::atomic<int32_t> SampleOverflowCount{0};
