// Small helpers the playback dialogs share with the rest of the program:
// scroll bars used as vertical faders (the top is the maximum, so the value
// runs against the scroll position), the sample rate of a project and one
// flag of a track.
//
// Main thread. The scroll bar is the GUI tier's; it is reached through
// InvertedScrollBar, which the dialog code implements over its control.
#pragma once

#include <cstdint>

struct ProjektInfo;
struct SampleInfo;

class InvertedScrollBar {
 public:
  virtual ~InvertedScrollBar() = default;
  virtual void setRange(int min, int max, bool redraw) = 0;
  virtual void setPosition(int position, bool redraw) = 0;
};

// Scroll codes as the scroll messages carry them.
constexpr int kScrollLineUp = 0, kScrollLineDown = 1, kScrollPageUp = 2, kScrollPageDown = 3,
              kScrollThumbPosition = 4, kScrollThumbTrack = 5, kScrollTop = 6, kScrollBottom = 7,
              kScrollEnd = 8;

void SetInvertedScrollRange(InvertedScrollBar* bar, int max, int value);
void SetInvertedScrollPos(InvertedScrollBar* bar, int max, int value);
int HandleInvertedScroll(int code, int thumbPosition, InvertedScrollBar* bar, int max, int value,
                         int page);

// What a wave project's header flush needs (the project files' service);
// unset: nothing is flushed.
extern void (*FlushWaveProjectHeaderHook)(ProjektInfo* project);

void SetProjectSampleRate(ProjektInfo* project, int rate);
int GetSampleRateOfProject(ProjektInfo* project);
int IsTrackSurroundPanned(ProjektInfo* project, SampleInfo* track, int reserved);
