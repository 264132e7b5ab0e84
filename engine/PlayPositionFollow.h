// The play position while a project plays: the estimate of the heard
// position from the engine clock, the position queue (the position log of
// engine/PlayPosition.h), the heartbeat that moves the play cursor and ends
// a run once its last rendered audio has been heard, and the follow rules of
// the views.
//
// The main frame's 30 ms timer calls UpdatePlayPosition with the main unit
// (not during previews that must not move the cursor). Main thread, except
// TakeDuePosition (the 1 ms sync timer). Drawing belongs to the GUI tier:
// it installs FollowServices; without them the positions are kept and
// nothing is drawn.
#pragma once

#include <cstdint>

struct PlayUnit;
struct ProjektInfo;

struct FollowServices {
  // Draws the play cursor of a project from old to new position (-1: none).
  void (*drawPlayCursor)(ProjektInfo* project, int64_t oldPosition, int64_t newPosition,
                         unsigned flags) = nullptr;
  // The visible area of the first display: start and width in frames; 0
  // when there is none.
  int (*visibleArea)(ProjektInfo* project, int64_t* start, int64_t* width) = nullptr;
  void (*moveVisibleArea)(ProjektInfo* project, int64_t start) = nullptr;
  int (*followLocked)(ProjektInfo* project) = nullptr;
};
FollowServices& followServices();

int64_t GetClockPosition();
int64_t TakeDuePosition();
int IsFollowDue(ProjektInfo* project);
void SetFollowPauseTime(int ms);
void UpdatePlayPosition(PlayUnit* main);
void UpdatePlayCursor(PlayUnit* unit, unsigned flags);
void FollowPlayPositionPanels(PlayUnit* unit, int64_t position);
void ClearCursorFollowPosition();
// The stamp of the newest queued position, -1 when the queue is empty.
int64_t NewestQueuedStamp();

// Where the view starts so that the cursor stays visible: page mode moves
// by a page once the cursor leaves the view in the play direction (leaving
// it a twelfth of the width inside); smooth mode keeps it in the middle.
// Never before 0 nor ending after the project's length.
int64_t FollowViewStart(bool pageMode, bool reverse, int64_t cursor, int64_t viewStart,
                        int64_t viewWidth, int64_t projectLength);
