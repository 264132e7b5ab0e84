#include "arranger/model/ObjectSettingsCopy.h"

#include "core/ProjectRecords.h"

void CopyObjectSettings(ProjektInfo*, PlayListEntry* to, const PlayListEntry* from, unsigned mask) {
  if (!to || !from || to == from) return;
  if (mask & kCopyObjectLevels) {
    to->ple_Volume = from->ple_Volume;
    to->ple_Pan = from->ple_Pan;
    to->ple_PanX = from->ple_PanX;
    to->ple_PanY = from->ple_PanY;
  }
  if (mask & kCopyObjectFades) {
    to->ple_FadeIn = from->ple_FadeIn;
    to->ple_FadeOut = from->ple_FadeOut;
    to->ple_FadeWord = from->ple_FadeWord;
  }
  if (mask & kCopyObjectLook) {
    to->ple_Colour = from->ple_Colour;
    to->ple_Colour2 = from->ple_Colour2;
  }
  if (mask & kCopyObjectPlay) {
    to->ple_Tempo = from->ple_Tempo;
    to->ple_RateFactor = from->ple_RateFactor;
    to->ple_Options = from->ple_Options;
    constexpr uint32_t kPlayFlags = 0x40;  // loop
    to->ple_Flags = (to->ple_Flags & ~kPlayFlags) | (from->ple_Flags & kPlayFlags);
  }
}
