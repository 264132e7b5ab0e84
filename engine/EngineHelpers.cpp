#include "engine/EngineHelpers.h"

#include "core/Lists.h"
#include "core/ProjectRecords.h"

void (*FlushWaveProjectHeaderHook)(ProjektInfo* project) = nullptr;

void SetInvertedScrollRange(InvertedScrollBar* bar, int max, int value) {
  if (!bar) return;
  bar->setRange(0, max, false);
  bar->setPosition(max - value, true);
}

void SetInvertedScrollPos(InvertedScrollBar* bar, int max, int value) {
  if (bar) bar->setPosition(max - value, true);
}

int HandleInvertedScroll(int code, int thumbPosition, InvertedScrollBar* bar, int max, int value,
                         int page) {
  if (!bar) return 0;
  switch (code) {
    case kScrollLineUp:
      if (value < max) ++value;
      break;
    case kScrollLineDown:
      if (value > 0) --value;
      break;
    case kScrollPageUp:
      if (value <= max - page) value += page;
      break;
    case kScrollPageDown:
      if (value >= page) value -= page;
      break;
    case kScrollThumbPosition:
    case kScrollThumbTrack:
      value = max - thumbPosition;
      break;
    case kScrollTop:
      value = max;
      break;
    case kScrollBottom:
      value = 0;
      break;
    default:
      return value;  // end of scrolling: the position stays
  }
  bar->setPosition(max - value, true);
  return value;
}

void SetProjectSampleRate(ProjektInfo* project, int rate) {
  if (!project) return;
  project->pi_SampleRate = rate;
  int left = project->pi_Mode;
  for (ListNode* n = ListFirst(&project->pi_Samples); n && left > 0; n = ListNext(n), --left)
    reinterpret_cast<SampleInfo*>(n)->si_SampleRate = rate;
  if (project->pi_Kind == kProjektKindWave && FlushWaveProjectHeaderHook)
    FlushWaveProjectHeaderHook(project);
}

int GetSampleRateOfProject(ProjektInfo* project) { return project ? project->pi_SampleRate : 1; }

int IsTrackSurroundPanned(ProjektInfo*, SampleInfo* track, int) {
  return track ? static_cast<int>((track->si_Flags >> 16) & 1u) : 0;
}
