// Progress display, message pumping while the main thread works, and the
// Escape checks that let the user stop a long operation.
//
// The progress bar is the main frame's and is shown through the user-
// interface hook (beginProgress/updateProgress/endProgress); only the main
// thread touches it. Worker threads report through a ProgressReporter, which
// hands start, update and end to the main thread (core/MainThread.h) and
// sends at most one update per 200 ms. Processing loops call
// CheckCancelDuringProcessing (and the cursor steps CheckCancelDuringPageWalk)
// and stop when the go-on flag turns 0.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

// A progress range: the positions the bar runs through.
struct ProgressRange {
  int64_t first = 0;
  int64_t last = 0;
  bool valid = false;
};

// The range record of StartProgress and UpdateProgress. Main thread only.
ProgressRange& GlobalProgressRange();

// The millisecond clock of the 200 ms limits (default plat::tickCountMs);
// nullptr restores the default. For tests.
using ProgressClock = uint32_t (*)();
void SetProgressClock(ProgressClock clock);

// Dispatches what the main thread must keep handling during long work:
// flags bit 0 or 2 wave input data, bit 0 or 3 wave output done, bit 0 or 1
// paint messages, and all messages of the abort window when one is open
// (ShellHook::PumpWaitMessages). Without an abort window it does nothing
// when less than 200 ms passed since it last ran. Main thread only; returns
// at once elsewhere.
void PumpWaitMessages(int flags);

// The main frame's progress bar. All four act on the main thread only and
// return at once elsewhere (UpdateProgress then answers the abort state).
// `range` null is the global record. The two int arguments are kept for the
// callers and not used by the bar.
void StartProgressEx(ProgressRange* range, int64_t first, int64_t last, uint32_t textId, int, int,
                     unsigned flags);
void StartProgress(int64_t first, int64_t last, uint32_t textId, int, int, unsigned flags);
// Pumps with `pumpFlags` when they are non-zero, moves the bar and answers
// whether the user stopped it.
bool UpdateProgress(int64_t position, int pumpFlags, unsigned flags);
void EndProgress();

// The files of a running multi-file export and the number of the one
// being written (both 1 outside one): the bar then shows the overall
// progress, (fraction of the current file + number - 1) / count.
void SetProgressFileCounters(int count, int number);

bool IsProgressActive();
// Set when the user stopped the bar, cleared by the next start.
bool ProgressAborted();

// Reports a long operation's progress from any thread; one reporter is used
// by one thread at a time. On the main thread it drives the bar directly,
// elsewhere it posts to the main thread. The posted requests share the
// reporter's state, so destroying the reporter while some are queued is safe.
class ProgressReporter {
 public:
  // Flags of Start.
  static constexpr unsigned kBarFlag = 1;     // passed on to the progress bar
  static constexpr unsigned kPaint = 2;       // dispatch paint messages at each update
  static constexpr unsigned kKeepOffset = 4;  // keep the offset when restarting

  ProgressReporter();
  // Ends an active display.
  ~ProgressReporter();
  ProgressReporter(const ProgressReporter&) = delete;
  ProgressReporter& operator=(const ProgressReporter&) = delete;

  void Clear();
  // A last position of 2^31 or more makes the reporter count in units of
  // 65536 positions.
  void Start(int64_t first, int64_t last, uint32_t textId, unsigned flags);
  // Only while active and more than 200 ms after the last update.
  void Update(int64_t position);
  void End();
  // End, then wait (up to 800 ms) until the main thread handled what was
  // posted.
  void Finish();

  // Added to the reported positions.
  void SetOffset(int64_t offset);

  bool IsActive() const;
  bool IsScaled() const;
  int64_t First() const;
  int64_t Last() const;
  int PendingMessages() const;

  // A worker that posts the reporter to the main frame itself (message
  // 1148, the reporter in lParam, the request in wParam) counts the request
  // before posting; the frame's handler runs it on the main thread (1 start
  // with the stored range and text, 2 end, 3 the stored position; others
  // nothing) and lowers the count, so the owner can wait for zero before it
  // frees the reporter.
  void NotePostedRequest();
  void HandlePostedRequest(int request);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// What a processing operation leaves behind when it is interrupted: the
// kind of warning the page-walk cancel check shows.
enum WarningKind {
  kWarnIncomplete = 0,    // the wave project is left incompletely changed
  kWarnTimePosition = 1,  // the time position of the samples changes
  kWarnTwoRates = 2,      // the project would hold two sample rates
  kWarnTwoBitDepths = 3,  // two bit resolutions
  kWarnTwoFloatFormats = 4
};

// The flags processing loops and the cancel checks share. Any thread.
struct ProcessingCancelState {
  std::atomic<int> goOn{1};            // loops stop when it turns 0
  std::atomic<int> goOnIncomplete{1};  // receives the answer in incomplete-project mode
  std::atomic<int> cancellable{0};     // set while the operation may be cancelled
  std::atomic<int> questionGuard{0};   // set while a cancel question is up
  std::atomic<int> noWarning{0};       // 1: never a warning
  std::atomic<int> warningKind{kWarnIncomplete};
  std::atomic<int> incompleteProjectMode{0};
};
ProcessingCancelState& processingCancelState();
// The source-untouched flag (SourceUntouchedFlag): 1 while an operation
// writes only behind the end of a source or into a copy file, so a cancel
// leaves the old samples intact and the confirmation asks text 675 again
// instead of a warning. It is the noWarning word of the cancel state.
inline std::atomic<int>& SourceUntouchedFlag() { return processingCancelState().noWarning; }

// The engine state word (1 suppresses cancel questions); installed by the
// audio engine, 0 while none is installed.
using EngineStateQuery = uint32_t (*)();
void SetEngineStateQuery(EngineStateQuery query);

// Escape during processing: asks whether to cancel (text 675, buttons 21247
// continue and 21248 cancel) and, on cancel, asks once more; that answer
// sets the go-on flag. Does nothing while a question is up, while the engine
// state is 1, when the program is not in the foreground or the operation is
// not cancellable.
void CheckCancelDuringProcessing();

// Escape during a cursor's page walk: as above, with a warning about what an
// interrupted operation leaves behind. `stereoTexts`: the cursor's sample is
// mono and belongs to a wave project of exactly two channels.
void CheckCancelDuringPageWalk(bool stereoTexts);
// The warning text id the page walk shows for the current selection; 0 for
// none.
uint32_t PageWalkWarningTextId(bool stereoTexts);
