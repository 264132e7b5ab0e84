#include "core/Progress.h"

#include <string>

#include "core/KeyState.h"
#include "core/MainThread.h"
#include "core/Requesters.h"
#include "core/ShellHooks.h"
#include "core/Texts.h"
#include "core/UiHook.h"
#include "platform/base/Sync.h"
#include "platform/base/Time.h"

namespace {

constexpr uint32_t kUpdateIntervalMs = 200;
constexpr int64_t kScaleLimit = int64_t{1} << 31;
constexpr int64_t kScale = 65536;

std::atomic<ProgressClock> g_clock{nullptr};
std::atomic<EngineStateQuery> g_engineState{nullptr};

uint32_t now() {
  ProgressClock clock = g_clock.load();
  return clock ? clock() : plat::tickCountMs();
}

uint32_t engineState() {
  EngineStateQuery query = g_engineState.load();
  return query ? query() : 0;
}

// The bar's state; written on the main thread, read anywhere.
std::atomic<bool> g_active{false};
std::atomic<bool> g_aborted{false};
std::string g_barText;  // main thread only

// Pump throttle; main thread only.
bool g_pumped = false;
uint32_t g_lastPump = 0;
std::atomic<int> g_fileCount{1}, g_fileNumber{1};

// --- the main frame's bar -------------------------------------------------

void startBar(ProgressRange& range, int64_t first, int64_t last, uint32_t textId) {
  g_active = true;
  range.first = first;
  range.last = last;
  range.valid = true;
  g_aborted = false;
  g_barText = LoadTextById(textId, "");
  uiHook().beginProgress(GetAppTitleText(), g_barText, true);
}

bool updateBar(int64_t position, const ProgressRange& range) {
  if (!g_active) return g_aborted;
  double fraction = 0.0;
  if (range.valid && range.last > range.first) {
    fraction =
        static_cast<double>(position - range.first) / static_cast<double>(range.last - range.first);
    fraction = fraction < 0.0 ? 0.0 : (fraction > 1.0 ? 1.0 : fraction);
  }
  // A multi-file export shows its overall progress.
  const int count = g_fileCount.load(), number = g_fileNumber.load();
  if (count > 1 && number >= 1 && number <= count) fraction = (fraction + number - 1) / count;
  uiHook().updateProgress(fraction, g_barText);
  if (uiHook().progressCancelled()) g_aborted = true;
  return g_aborted;
}

void endBar() {
  if (!g_active.exchange(false)) return;
  uiHook().endProgress();
}

bool escapeDown() { return (AsyncKeyState(kVkEscape) & 0x8001) != 0; }

// TwoReqId answers 1 for the first button, "continue".
bool askContinue(uint32_t textId) {
  WaitForKeyRelease(kVkEscape);
  return TwoReqId(textId, 21247, 21248, nullptr, 0) == 1;
}

// Takes the cancel-question guard when the check may ask at all.
bool enterCancelCheck() {
  ProcessingCancelState& s = processingCancelState();
  if (s.questionGuard.load() || engineState() == 1 || !AppForegroundFlag()) return false;
  int expected = 0;
  return s.questionGuard.compare_exchange_strong(expected, 1);
}

}  // namespace

ProgressRange& GlobalProgressRange() {
  static ProgressRange range;
  return range;
}

void SetProgressClock(ProgressClock clock) { g_clock = clock; }

void PumpWaitMessages(int flags) {
  if (!IsMainThread()) return;
  bool abortWindow = shellHook().AbortWindowOpen();
  uint32_t time = now();
  if (!abortWindow && g_pumped && time - g_lastPump < kUpdateIntervalMs) return;
  g_pumped = true;
  g_lastPump = time;
  unsigned kinds = 0;
  if (flags & 5) kinds |= ShellHook::kPumpWaveInput;
  if (flags & 9) kinds |= ShellHook::kPumpWaveOutput;
  if (flags & 3) kinds |= ShellHook::kPumpPaint;
  if (abortWindow) kinds |= ShellHook::kPumpAbortWindow;
  shellHook().PumpWaitMessages(kinds);
}

void StartProgressEx(ProgressRange* range, int64_t first, int64_t last, uint32_t textId, int, int,
                     unsigned) {
  if (!IsMainThread()) return;
  startBar(range ? *range : GlobalProgressRange(), first, last, textId);
}

void StartProgress(int64_t first, int64_t last, uint32_t textId, int a, int b, unsigned flags) {
  StartProgressEx(nullptr, first, last, textId, a, b, flags);
}

bool UpdateProgress(int64_t position, int pumpFlags, unsigned) {
  if (!IsMainThread()) return g_aborted;
  if (pumpFlags) PumpWaitMessages(pumpFlags);
  return updateBar(position, GlobalProgressRange());
}

void EndProgress() {
  if (!IsMainThread()) return;
  endBar();
}

bool IsProgressActive() { return g_active; }
bool ProgressAborted() { return g_aborted; }

// --- ProgressReporter -----------------------------------------------------

struct ProgressReporter::State {
  // Read by the main thread's handlers, hence atomic.
  std::atomic<int64_t> first{0};
  std::atomic<int64_t> last{0};
  std::atomic<int64_t> current{0};
  std::atomic<int64_t> offset{0};
  std::atomic<unsigned> flags{0};
  std::atomic<uint32_t> textId{0};
  std::atomic<bool> scaled{false};
  std::atomic<int> pending{0};
  plat::Event handled{plat::Event::Reset::Manual};
  // The reporting thread's own.
  uint32_t lastUpdate = 0;
  bool updated = false;
  bool active = false;

  int64_t barPosition() const {
    int64_t position = current + offset;
    return scaled ? position / kScale : position;
  }
  ProgressRange range() const { return {first, last, true}; }
};

namespace {

enum ReporterMessage { kReporterStart = 1, kReporterEnd = 2, kReporterUpdate = 3 };

// The main frame's handler of a reporter's message.
void handleReporterMessage(ProgressReporter::State& s, int message) {
  switch (message) {
    case kReporterStart: {
      ProgressRange range;
      startBar(range, s.first, s.last, s.textId);
      break;
    }
    case kReporterUpdate:
      updateBar(s.barPosition(), s.range());
      break;
    case kReporterEnd:
      endBar();
      break;
  }
  if (--s.pending == 0) s.handled.set();
}

bool postReporterMessage(const std::shared_ptr<ProgressReporter::State>& state, int message) {
  ++state->pending;
  if (PostToMainThread([state, message] { handleReporterMessage(*state, message); })) {
    return true;
  }
  if (--state->pending == 0) state->handled.set();
  return false;
}

}  // namespace

ProgressReporter::ProgressReporter() : state_(std::make_shared<State>()) {}

ProgressReporter::~ProgressReporter() { End(); }

void ProgressReporter::Clear() {
  End();
  State& s = *state_;
  s.first = s.last = s.current = s.offset = 0;
  s.flags = 0;
  s.textId = 0;
  s.scaled = false;
  s.lastUpdate = 0;
  s.updated = false;
}

void ProgressReporter::Start(int64_t first, int64_t last, uint32_t textId, unsigned flags) {
  State& s = *state_;
  s.current = 0;
  if (!(flags & kKeepOffset)) s.offset = 0;
  s.scaled = last >= kScaleLimit;
  s.first = s.scaled ? first / kScale : first;
  s.last = s.scaled ? last / kScale : last;
  s.textId = textId;
  s.flags = flags;
  s.updated = false;
  if (IsMainThread()) {
    ProgressRange range;
    StartProgressEx(&range, s.first, s.last, textId, 0, 0, flags & kBarFlag);
  } else if (shellHook().MainFrame()) {
    postReporterMessage(state_, kReporterStart);
  }
  s.active = true;
}

void ProgressReporter::Update(int64_t position) {
  State& s = *state_;
  if (!s.active) return;
  uint32_t time = now();
  if (s.updated && time - s.lastUpdate <= kUpdateIntervalMs) return;
  s.current = position;
  if (IsMainThread()) {
    if (s.flags & kPaint) PumpWaitMessages(2);
    updateBar(s.barPosition(), s.range());
  } else {
    postReporterMessage(state_, kReporterUpdate);
  }
  s.lastUpdate = time;
  s.updated = true;
}

void ProgressReporter::End() {
  State& s = *state_;
  if (!s.active) return;
  if (IsMainThread()) {
    EndProgress();
  } else {
    postReporterMessage(state_, kReporterEnd);
  }
  s.active = false;
}

void ProgressReporter::Finish() {
  End();
  State& s = *state_;
  for (int tries = 0; tries < 4 && s.pending > 0; ++tries) {
    s.handled.reset();
    if (s.pending == 0) break;
    s.handled.wait(kUpdateIntervalMs);
  }
}

void ProgressReporter::SetOffset(int64_t offset) { state_->offset = offset; }
bool ProgressReporter::IsActive() const { return state_->active; }
bool ProgressReporter::IsScaled() const { return state_->scaled; }
int64_t ProgressReporter::First() const { return state_->first; }
int64_t ProgressReporter::Last() const { return state_->last; }
int ProgressReporter::PendingMessages() const { return state_->pending; }

void ProgressReporter::NotePostedRequest() { ++state_->pending; }

void ProgressReporter::HandlePostedRequest(int request) {
  State& s = *state_;
  if (request == kReporterStart) {
    // The stored range and text; the bar flag is the no-wait-cursor flag.
    ProgressRange range;
    StartProgressEx(&range, s.first, s.last, s.textId, 0, 0, s.flags & kBarFlag);
  } else if (request == kReporterUpdate) {
    updateBar(s.barPosition(), s.range());
  } else if (request == kReporterEnd) {
    EndProgress();
  }
  if (s.pending > 0 && --s.pending == 0) s.handled.set();
}

// --- cancel checks --------------------------------------------------------

ProcessingCancelState& processingCancelState() {
  static ProcessingCancelState state;
  return state;
}

void SetEngineStateQuery(EngineStateQuery query) { g_engineState = query; }

void CheckCancelDuringProcessing() {
  if (!enterCancelCheck()) return;
  ProcessingCancelState& s = processingCancelState();
  if (s.cancellable && escapeDown() && !askContinue(675)) {
    s.goOn = askContinue(675) ? 1 : 0;
  }
  s.questionGuard = 0;
}

uint32_t PageWalkWarningTextId(bool stereoTexts) {
  static constexpr uint32_t kGeneral[] = {305, 307, 309, 339, 344};
  static constexpr uint32_t kStereo[] = {306, 308, 318, 343, 345};
  const ProcessingCancelState& s = processingCancelState();
  if (s.noWarning == 1) return 0;
  if (s.incompleteProjectMode) return 346;
  const uint32_t* texts = stereoTexts ? kStereo : kGeneral;
  int kind = s.warningKind;
  if (kind >= 1 && kind <= 4) return texts[kind];
  return s.noWarning ? 0 : texts[0];
}

void CheckCancelDuringPageWalk(bool stereoTexts) {
  if (!enterCancelCheck()) return;
  ProcessingCancelState& s = processingCancelState();
  if (s.cancellable && escapeDown()) {
    std::atomic<int>& goOn = s.incompleteProjectMode ? s.goOnIncomplete : s.goOn;
    uint32_t warning = PageWalkWarningTextId(stereoTexts);
    // With a warning the second question is the warning, else 675 again.
    if (!askContinue(675)) goOn = askContinue(warning ? warning : 675) ? 1 : 0;
  }
  s.questionGuard = 0;
}

void SetProgressFileCounters(int count, int number) {
  g_fileCount = count < 1 ? 1 : count;
  g_fileNumber = number < 1 ? 1 : number;
}
