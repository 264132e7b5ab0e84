#include "VST/SynthProbe.h"

int ProbeSynthPlugin(HMMIO, const char*) { return 0; }
