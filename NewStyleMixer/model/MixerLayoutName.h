// The name of the mixer's current layout, a text of the mixer's own. The
// mixer windows set it when they switch layouts; until then it is empty.
// A new virtual project that opens the mixer reads it to choose between
// the plain mixer command and the recorder layout's command.
//
// Main thread only.
#pragma once

#include <string>

// The recorder layout (the document's recorder command calls it
// "Multitrack Recorder Tarkel").
inline constexpr char kRecorderMixerLayoutName[] = "Multitrack Recorder TZ-17";

const std::string& MixerLayoutName();
void SetMixerLayoutName(const std::string& name);
