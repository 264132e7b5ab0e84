// CCor4View: the view of a project window until the arranger's views take
// its place. It paints the project's name, kind, length, marked range and
// play cursor over a time bar, and starts or stops playback on Space
// (MySpace). The play cursor it draws is the one the play-position follow
// reports (engine/PlayPositionFollow.h, installed by InstallProjectWindowHooks).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "platform/ui/frame/Document.h"

struct ProjektInfo;

class CCor4View : public plat::View {
 public:
  ProjektInfo* project() const;
  // The play cursor in frames (-1: none shown).
  int64_t playCursor() const { return cursor_; }
  void setPlayCursor(int64_t position);

  void onDraw(plat::HDC dc) override;
  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

 private:
  int64_t cursor_ = -1;
};

// The view of a project with a window (null without one).
CCor4View* ViewOfProject(ProjektInfo* project);
// "h:mm:ss.mmm" of a frame count at a rate.
std::string FormatProjectTime(int64_t frames, int rate);
