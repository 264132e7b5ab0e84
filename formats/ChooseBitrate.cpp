#include "formats/ChooseBitrate.h"

#include <atomic>
#include <cstdio>

#include "formats/AudioInterfaces.h"

namespace {
std::atomic<ChooseBitrateHook> g_hook{nullptr};
}

void SetChooseBitrateHook(ChooseBitrateHook hook) { g_hook.store(hook); }
ChooseBitrateHook GetChooseBitrateHook() { return g_hook.load(); }

int ChooseBitrate(const int* rates, int count, int currentRate, int* fast, int* encoderChoice,
                  int* stereoMode, int* emphasis, int id3EditorEnabled, int mpegOptionShown) {
  BitrateDialogState s;
  for (int i = 0; rates && i < count; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, " %3d  kBit/s", rates[i]);
    s.items.push_back(text);
    s.itemRates.push_back(rates[i]);
    if (rates[i] == currentRate) s.selected = i;
  }
  s.encoderOptionsShown = fast != nullptr;
  if (fast) s.fast = *fast;
  if (encoderChoice) s.encoderChoice = *encoderChoice;
  if (emphasis) s.emphasis = *emphasis;
  const int mode = stereoMode ? *stereoMode : 0;
  s.stereoRadio = mode == 1 ? 855 : mode == 3 ? 108 : 107;
  s.id3EditorShown = id3EditorEnabled != 0;
  s.mpegOptionShown = mpegOptionShown != 0;
  s.mpegOptionChecked = MpegAudioOnlyOption();
  const ChooseBitrateHook hook = g_hook.load();
  if (!hook || s.items.empty() || !hook(s)) return currentRate;
  const int chosen = s.selected >= 0 && s.selected < static_cast<int>(s.itemRates.size())
                         ? s.itemRates[static_cast<size_t>(s.selected)]
                         : currentRate;
  if (fast) *fast = s.fast;
  if (encoderChoice) *encoderChoice = s.encoderChoice;
  if (emphasis) *emphasis = s.emphasis;
  if (stereoMode) *stereoMode = s.stereoRadio == 855 ? 1 : s.stereoRadio == 108 ? 3 : 0;
  if (s.mpegOptionShown) SetMpegAudioOnlyOption(s.mpegOptionChecked);
  return chosen;
}
