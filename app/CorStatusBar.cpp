#include "app/CorStatusBar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "arranger/FittedText.h"
#include "core/ShellHooks.h"
#include "core/SmpteText.h"
#include "core/Texts.h"
#include "dialogs/BatchProgress.h"
#include "engine/OutputUnits.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/wnd/StatusBar.h"

namespace {

std::string g_lastBarText;
bool g_hooksInstalled = false;

int64_t nowMs() { return static_cast<int64_t>(plat::GetTickCount()); }

bool playbackRunning() {
  const MainFrameServices& s = mainFrameServices();
  return s.playbackRunning && s.playbackRunning();
}

plat::StatusBar* statusOf(CMainFrame* frame) {
  plat::StatusBar* s = frame ? frame->statusBar() : nullptr;
  return s && s->hwnd() ? s : nullptr;
}

// The inner rectangle of pane 0 (inside its one-pixel edge).
bool paneZero(plat::StatusBar* status, plat::Rect* pane) {
  return status->getItemRect(0, pane) && pane->width() > 2 && pane->height() > 2;
}

}  // namespace

bool StatusTextRules::Accept(const CMainFrame::StatusPaneRecord& pane, int index, uint32_t kind,
                             const char* text, int64_t now, bool playing) {
  const uint32_t old = pane.kind & 0xFFFFFF, nw = kind & 0xFFFFFF;
  const int64_t age = now - pane.time;
  if (index < 0 || index > 2) return false;
  if (old == kStatusSyncState) {
    if (playing && nw == kStatusLowPriority) return false;
    // "Lost Synch" waits a second behind a synchronisation text; after that
    // only the repeat check below can keep it out.
    if (nw == kStatusLostSynch && age < kStatusHoldMs) return false;
  } else if (old == kStatusSyncLocked && nw == kStatusSyncState) {
    return false;
  }
  if (nw == kStatusLowPriority) {
    if (old != nw && age < kStatusHoldMs) return false;
    if (old == kStatusDeviceError) return false;
  }
  if (index >= 1 && std::strncmp(text ? text : "", pane.text, kStatusTextSize) == 0) return false;
  static constexpr uint32_t kHeld[] = {0x20000, 0x30001, 0x40001, 0x70002, 0x80002};
  if (std::find(std::begin(kHeld), std::end(kHeld), old) != std::end(kHeld) && nw != old &&
      age < kStatusHoldMs)
    return false;
  return true;
}

void SetStatusBarText(CMainFrame* frame, const char* text, int pane, uint32_t kind, int) {
  plat::StatusBar* status = statusOf(frame);
  if (!status || pane < 0 || pane > 2) return;
  if (!text) text = "";
  CMainFrame::StatusPaneRecord& rec = frame->statusPanes[static_cast<size_t>(pane)];
  const int64_t now = nowMs();
  if (!StatusTextRules::Accept(rec, pane, kind, text, now, playbackRunning())) return;
  const uint32_t nw = kind & 0xFFFFFF;
  rec.kind = kind;
  rec.time = now;
  rec.held = 0;
  std::snprintf(rec.text, sizeof rec.text, "%s", text);
  if (nw == kStatusLocked) rec.held = 1;
  const plat::WPARAM part =
      static_cast<plat::WPARAM>(pane) | (nw == kStatusPopOut ? plat::SBT_POPOUT : 0);
  plat::SendMessage(status->hwnd(), plat::SB_SETTEXT, part, reinterpret_cast<plat::LPARAM>(text));
}

// ---------------------------------------------------------------------------

ProgressBarState& progressBarState() {
  static ProgressBarState state;
  return state;
}

const std::string& LastProgressBarText() { return g_lastBarText; }

void ClearProgressBar(CMainFrame* frame) {
  ProgressBarState& p = progressBarState();
  if (plat::StatusBar* status = statusOf(frame)) {
    plat::Rect pane;
    if (paneZero(status, &pane)) {
      if (plat::HDC dc = plat::GetDC(status->hwnd())) {
        dc->fillSolidRect({pane.left + 1, pane.top + 1, pane.right - 1, pane.bottom - 1},
                          kProgressBackground);
        plat::ReleaseDC(status->hwnd(), dc);
        p.lastX = pane.left + 1;
      }
    }
  }
  if (p.waitCursor) plat::endWaitCursor();
  p.waitCursor = false;
  p.noAbort = false;
}

bool StartProgressBar(CMainFrame* frame, uint32_t textId, int, int, bool noWaitCursor) {
  ProgressBarState& p = progressBarState();
  ClearProgressBar(frame);
  p.lastX = -1;
  if (frame)
    std::snprintf(frame->statusPanes[0].text, kStatusTextSize, "%s", LoadTextById(textId, ""));
  if (p.passes == 1 || p.currentPass == 1) p.startTime = nowMs();
  if (!noWaitCursor) {
    p.noAbort = true;
    // The abort window and the batch progress show the progress themselves;
    // nor does preloading the file cache make the user wait.
    if (frame && !shellHook().AbortWindowOpen() && !BatchProgressOpen() && textId != 1016 &&
        textId != 21373) {
      plat::beginWaitCursor();
      p.waitCursor = true;
    }
  }
  const bool maximised = frame && frame->hwnd() && plat::IsZoomed(frame->hwnd());
  p.showCommand = maximised ? plat::SW_MAXIMIZE : plat::SW_RESTORE;
  return maximised;
}

namespace {

// The bar's pixel position and fraction for a position of a range.
struct BarPoint {
  int x;
  double fraction;
};
BarPoint barPoint(const plat::Rect& pane, int64_t pos, const ProgressRange& range) {
  const int64_t w = pane.width() - 2;
  int64_t span = range.last - range.first;
  if (span == 0) span = 1;
  if (span > 0) {
    const __int128 d = static_cast<__int128>(pos - range.first) * w / span;
    return {pane.left + 1 + static_cast<int>(d), static_cast<double>(pos - range.first) / span};
  }
  const __int128 d = static_cast<__int128>(range.first - pos) * w / span;
  return {pane.left + 1 - static_cast<int>(d), static_cast<double>(range.first - pos) / -span};
}

}  // namespace

void SetProgressPosition(CMainFrame* frame, int64_t pos, const ProgressRange* range,
                         uint32_t textId, int secondary) {
  ProgressBarState& p = progressBarState();
  if (p.showPending && frame && frame->hwnd()) {
    plat::ShowWindow(frame->hwnd(), p.showCommand);
    p.showPending = false;
  }
  if (secondary && p.noAbort) return;
  plat::StatusBar* status = statusOf(frame);
  plat::Rect pane;
  if (!status || !paneZero(status, &pane)) return;
  const ProgressRange& r = range ? *range : GlobalProgressRange();
  BarPoint b = barPoint(pane, pos, r);
  b.x = std::min(b.x, pane.right - 2);
  if (b.x == p.lastX) return;
  DrawProgressBar(frame, {pane.left + 1, pane.top + 1, pane.right - 2, pane.bottom - 1},
                  static_cast<float>(b.fraction), textId, secondary);
  p.lastX = b.x;
}

void SetProgressFromCursor(CMainFrame* frame, const ProgressRange* range, int64_t forward,
                           int64_t backward) {
  if (!IsProgressActive() || !range || !range->valid) return;
  plat::StatusBar* status = statusOf(frame);
  plat::Rect pane;
  if (!status || !paneZero(status, &pane)) return;
  const bool ahead = range->last - range->first >= 0;
  const BarPoint b = barPoint(pane, ahead ? forward : backward, *range);
  ProgressBarState& p = progressBarState();
  if (b.x == p.lastX) return;
  DrawProgressBar(frame, {pane.left + 1, pane.top + 1, pane.right - 2, pane.bottom - 1},
                  static_cast<float>(b.fraction), 0, 0);
  p.lastX = b.x;
}

void DrawProgressBar(CMainFrame* frame, const plat::Rect& inner, float fraction, uint32_t textId,
                     int secondary) {
  plat::StatusBar* status = statusOf(frame);
  if (!status || inner.width() <= 0 || inner.height() <= 0) return;
  const ProgressBarState& p = progressBarState();
  const int64_t now = nowMs();
  // A secondary bar keeps quiet for 3 s after a status text.
  if (secondary && now - frame->statusPanes[0].time < 3000) return;
  if (p.passes > 1 && p.currentPass > 0 && p.currentPass <= p.passes)
    fraction = fraction / static_cast<float>(p.passes) +
               static_cast<float>(p.currentPass - 1) / static_cast<float>(p.passes);
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  // The open abort window's bar moves with pane 0.
  shellHook().SetAbortWindowProgress(fraction);
  std::string remaining;
  const int64_t elapsed = now - p.startTime;
  if (fraction > 0.01f && elapsed > 1000) {
    const auto left =
        static_cast<int64_t>(static_cast<double>(elapsed) / fraction) - elapsed + 1000;
    char smpte[64];
    FormatSmpteSync(1000, left, smpte, 3);
    char text[160];
    std::snprintf(text, sizeof text, "   %s: %s",
                  LoadTextById(kRemainingTimeText, "Verbleibende Zeit"), smpte);
    remaining = text;
  }
  char bar[256];
  const std::string label = textId ? LoadTextById(textId, "") : frame->statusPanes[0].text;
  std::snprintf(bar, sizeof bar, "%s  %d%% %s", label.c_str(), static_cast<int>(fraction * 100),
                remaining.c_str());
  g_lastBarText = bar;
  // Off-screen, then onto the bar in one copy.
  const int w = inner.width(), h = inner.height();
  const int filled = static_cast<int>(fraction * static_cast<float>(w));
  plat::HDC dc = plat::GetDC(status->hwnd());
  if (!dc) return;
  plat::HDC mem = plat::CreateCompatibleDC(dc);
  auto bitmap = plat::Bitmap::createCompatible(w, h);
  plat::HGDIOBJ old = plat::SelectObject(mem, bitmap.get());
  mem->fillSolidRect({filled, 0, w, h}, kProgressBackground);
  mem->fillSolidRect({0, 0, filled, h}, secondary ? kProgressFillSecondary : kProgressFill);
  DrawFittedText(nullptr, mem, 4, 0, bar, w - 5, h, 0, 0, -1);
  plat::BitBlt(dc, inner.left, inner.top, w, h, mem, 0, 0, plat::SRCCOPY);
  plat::SelectObject(mem, old);
  plat::DeleteDC(mem);
  plat::ReleaseDC(status->hwnd(), dc);
}

// ---------------------------------------------------------------------------

void InstallMainFrameStatusHooks() {
  playbackServices().statusText = [](const char* text, int pane, uint32_t kind) {
    SetStatusBarText(GetMainFrame(), text, pane, kind);
  };
  g_hooksInstalled = true;
}

bool ShowMainFrameStatusText(std::string_view text) {
  CMainFrame* frame = GetMainFrame();
  if (!statusOf(frame)) return false;
  SetStatusBarText(frame, std::string(text).c_str(), 0, 0);
  return true;
}

namespace {
// The range of the hook's progress: thousandths.
const ProgressRange kHookRange{0, 1000, true};
}  // namespace

bool BeginFrameProgress(const std::string& text) {
  CMainFrame* frame = GetMainFrame();
  if (!statusOf(frame)) return false;
  StartProgressBar(frame, 0, 0, 0, true);
  std::snprintf(frame->statusPanes[0].text, kStatusTextSize, "%s", text.c_str());
  SetProgressPosition(frame, 0, &kHookRange, 0, 0);
  return true;
}

bool UpdateFrameProgress(double fraction, const std::string& text) {
  CMainFrame* frame = GetMainFrame();
  if (!statusOf(frame)) return false;
  if (!text.empty()) std::snprintf(frame->statusPanes[0].text, kStatusTextSize, "%s", text.c_str());
  const double f = std::clamp(fraction, 0.0, 1.0);
  SetProgressPosition(frame, static_cast<int64_t>(f * 1000.0), &kHookRange, 0, 0);
  return true;
}

void EndFrameProgress() {
  CMainFrame* frame = GetMainFrame();
  if (!statusOf(frame)) return;
  ClearProgressBar(frame);
  SetStatusBarText(frame, "", 0, 0);
}

namespace {
// The copies PostMainFrameStatusText has posted and the frame not yet shown.
std::mutex g_postedTextsLock;
std::unordered_set<const char*> g_postedTexts;
}  // namespace

bool TakePostedStatusText(const char* text) {
  std::lock_guard<std::mutex> hold(g_postedTextsLock);
  return g_postedTexts.erase(text) == 1;
}

bool PostMainFrameStatusText(const char* text, int pane, uint32_t kind) {
  const plat::HWND frame = GetMainFrameHwnd();
  if (!frame || (ShellState.load() & kShellStateClosing)) return false;
  const size_t n = std::min(std::strlen(text ? text : ""), kStatusTextSize - 1);
  auto copy = std::make_unique<char[]>(n + 1);
  std::memcpy(copy.get(), text ? text : "", n);
  copy[n] = 0;
  const plat::WPARAM w = (kind & ~plat::WPARAM{0xFFFF}) | static_cast<plat::WPARAM>(pane & 0xFFFF);
  {
    std::lock_guard<std::mutex> hold(g_postedTextsLock);
    g_postedTexts.insert(copy.get());
  }
  if (!plat::PostMessage(frame, WM_MAINFRAME_STATUSTEXT, w,
                         reinterpret_cast<plat::LPARAM>(copy.get()))) {
    TakePostedStatusText(copy.get());
    return false;
  }
  copy.release();
  return true;
}

bool MainFrameStatusHooksInstalled() {
  return g_hooksInstalled && playbackServices().statusText != nullptr;
}
