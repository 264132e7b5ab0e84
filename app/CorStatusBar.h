// The main frame's status bar: pane 0 stretches and carries messages and
// the progress bar, panes 1 and 2 carry short state texts. Producers give
// each text a kind (low 16 bits the pane, the next 8 a category); a small
// rule set keeps an important text up for a second against a less
// important one and lets repeated texts of panes 1 and 2 cost nothing.
//
// Long operations draw a progress bar with its percentage and, after a
// second, the remaining time straight into pane 0, redrawn only when its
// pixel position changes; an open abort window's bar moves with it.
//
// Main thread only; other threads post WM_MAINFRAME_STATUSTEXT (with a text
// the message owns) or WM_MAINFRAME_PROGRESS.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/MainFrame.h"
#include "core/Progress.h"

// Kinds in use.
constexpr uint32_t kStatusLocked = 0x20001, kStatusPopOut = 0x10001, kStatusLostSynch = 0x20002,
                   kStatusSyncState = 0x30002, kStatusSyncLocked = 0x40002,
                   kStatusLowPriority = 0x50002, kStatusDeviceError = 0x90002;
constexpr int kStatusHoldMs = 1000;
constexpr size_t kStatusTextSize = 512;

// The rules that decide whether a text replaces what its pane shows.
class StatusTextRules {
 public:
  // True when the text is to be shown. now and the record's time are in
  // milliseconds; playing tells whether playback runs.
  static bool Accept(const CMainFrame::StatusPaneRecord& pane, int index, uint32_t kind,
                     const char* text, int64_t now, bool playing);
};

// Shows text in a pane (0 to 2) of the frame's status bar under the rules;
// nothing without a frame or a status bar. The last argument is unused.
void SetStatusBarText(CMainFrame* frame, const char* text, int pane, uint32_t kind, int = 0);

// The progress bar in pane 0.
struct ProgressBarState {
  int lastX = -1;            // the pixel position drawn last (-1: none)
  int64_t startTime = 0;     // ms
  bool waitCursor = false;   // the progress showed the wait cursor
  bool noAbort = false;      // a progress without abort window runs
  bool showPending = false;  // the frame is shown with showCommand at the next move
  int showCommand = plat::SW_RESTORE;
  int passes = 1, currentPass = 1;  // multi-pass operations
};
ProgressBarState& progressBarState();
constexpr plat::ColorRef kProgressBackground = 0xC0C0C0, kProgressFill = 0x008C8CDC,
                         kProgressFillSecondary = 0x008CB48C;
constexpr uint32_t kRemainingTimeText = 1087;

// Answers whether the frame is maximised.
bool StartProgressBar(CMainFrame* frame, uint32_t textId, int, int, bool noWaitCursor);
void ClearProgressBar(CMainFrame* frame);
void SetProgressPosition(CMainFrame* frame, int64_t pos, const ProgressRange* range,
                         uint32_t textId, int secondary);
// From a cursor record's positions (first for a forward range, second for a
// backward one), only while a progress runs.
void SetProgressFromCursor(CMainFrame* frame, const ProgressRange* range, int64_t forward,
                           int64_t backward);
void DrawProgressBar(CMainFrame* frame, const plat::Rect& inner, float fraction, uint32_t textId,
                     int secondary);
// The text the bar shows last (tests and the picture).
const std::string& LastProgressBarText();

// Installs the status texts and the progress of the program's hooks on the
// main frame's pane 0 (they do nothing while no frame with a status bar
// exists).
void InstallMainFrameStatusHooks();
// Pane 0 for the shell's status texts and the progress of the user
// interface hook; false without a frame that has a status bar.
bool ShowMainFrameStatusText(std::string_view text);
bool BeginFrameProgress(const std::string& text);
bool UpdateFrameProgress(double fraction, const std::string& text);
void EndFrameProgress();
// Any thread: posts a copy of the text to the frame (message 1144, which
// frees it); false when nothing was posted (no frame, or it closes).
bool PostMainFrameStatusText(const char* text, int pane, uint32_t kind);
// Main thread, for message 1144: true when the text is a copy made by
// PostMainFrameStatusText, which the caller then frees. The engine's threads
// post their own buffers with the same message (they must not allocate);
// those are shown and left alone.
bool TakePostedStatusText(const char* text);
bool MainFrameStatusHooksInstalled();
