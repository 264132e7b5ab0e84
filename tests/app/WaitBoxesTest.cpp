// The please-wait box and the abort window over the real main frame, driven
// by messages, and the wait pump they stand on.
#include <atomic>
#include <cstdint>

#include "app/CorStatusBar.h"
#include "app/WaitBoxes.h"
#include "core/ProgramState.h"
#include "core/Progress.h"
#include "core/Texts.h"
#include "engine/OutputUnits.h"
#include "platform/ui/frame/FrameWindow.h"
#include "platform/ui/wnd/ProgressControl.h"
#include "project/ProjectOpenSave.h"
#include "tests/app/OverMainFrame.h"

using namespace plat;

namespace {

// Records what a window receives (a behaviour stacked on it).
struct Watch : WindowBehavior {
  std::vector<UINT> seen;
  int texts = 0;
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_SETTEXT) ++texts;
    if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_USER + 9) seen.push_back(msg);
    return defaultProc(msg, wParam, lParam);
  }
};

class WaitBoxes : public OverMainFrame {
 protected:
  void SetUp() override {
    OverMainFrame::SetUp();
    ContinueFlag = 1;
    PlaybackAbort = 0;
  }
  void TearDown() override {
    ClearProgramStateBits(kStateQuiet);
    ClearModeFlags2Bits(kMode2AskBeforeAbort);
    ContinueFlag = 1;
    PlaybackAbort = 0;
    SetProgressClock(nullptr);
    OverMainFrame::TearDown();
  }
  static void click(HWND button) {
    // A press and release at the button's middle, as the mouse makes them.
    Rect r;
    GetClientRect(button, &r);
    SendMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.width() / 2, r.height() / 2));
    SendMessage(button, WM_LBUTTONUP, 0, MAKELPARAM(r.width() / 2, r.height() / 2));
  }
};

TEST_F(WaitBoxes, ThePleaseWaitBoxShowsItsTextsAndReportsItsCancel) {
  InstallWaitBoxHooks();
  {
    CPleaseWait box("Lade Projekt...", 0, 1);
    ASSERT_TRUE(box.HasWindow());
    EXPECT_EQ(CurrentPleaseWait, &box);
    EXPECT_TRUE(box.WasPainted());
    EXPECT_TRUE(IsWindowVisible(box.hwnd()));
    EXPECT_EQ(dlgItemText(box.hwnd(), kWaitTitleText), "Lade Projekt...");
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(box.hwnd(), kWaitCancelButton)));
    SetPleaseWaitText("Datei 2 von 3");
    EXPECT_EQ(dlgItemText(box.hwnd(), kWaitMessageText), "Datei 2 von 3");
    EXPECT_EQ(AbortWindowHandle, box.hwnd());
    EXPECT_TRUE(saveOverFrame("please-wait-box.png"));
    EXPECT_EQ(IsPleaseWaitCancelled(), 0);
    EXPECT_FALSE(projectOpenSaveHooks().loadCancelled());
    click(GetDlgItem(box.hwnd(), kWaitCancelButton));
    EXPECT_EQ(IsPleaseWaitCancelled(), 1);
    EXPECT_TRUE(projectOpenSaveHooks().loadCancelled());
    HidePleaseWait();
    EXPECT_FALSE(IsWindowVisible(box.hwnd()));
    SetPleaseWaitText("Datei 3 von 3");  // shows it again
    EXPECT_TRUE(IsWindowVisible(box.hwnd()));
  }
  EXPECT_EQ(CurrentPleaseWait, nullptr);
  EXPECT_EQ(AbortWindowHandle, nullptr);
  EXPECT_EQ(IsPleaseWaitCancelled(), 0);
}

TEST_F(WaitBoxes, WithoutCancelOrWindowTheBoxShowsLess) {
  {
    CPleaseWait box("Bitte warten...", 0, 0);
    ASSERT_TRUE(box.HasWindow());
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(box.hwnd(), kWaitCancelButton)));
  }
  CPleaseWait none("x", 1, 1);
  EXPECT_FALSE(none.HasWindow());
  EXPECT_EQ(CurrentPleaseWait, nullptr);
  SetPleaseWaitText("y");  // no box: nothing happens
  EXPECT_EQ(IsPleaseWaitCancelled(), 0);
}

TEST_F(WaitBoxes, SilentModeShowsNoBoxAtAll) {
  SetProgramStateBits(kStateQuiet);
  const size_t before = topLevelWindows().size();
  CPleaseWait wait("x", 0, 1);
  CAbortWindow abort("y", 0, nullptr);
  EXPECT_FALSE(wait.HasWindow());
  EXPECT_FALSE(abort.HasWindow());
  EXPECT_EQ(topLevelWindows().size(), before);
  EXPECT_EQ(CurrentPleaseWait, nullptr);
  EXPECT_EQ(AbortWindowHandle, nullptr);
  abort.SetProgress(0.5f);
  abort.SetText("z");
  EXPECT_EQ(abort.cancelled, 0);
  EXPECT_EQ(IsPleaseWaitCancelled(), 0);
}

TEST_F(WaitBoxes, TheAbortWindowShowsFiftyPercentAndWritesTheTextOnlyOnChange) {
  CAbortWindow box("Normalisiere Spur 1", 0, nullptr);
  ASSERT_TRUE(box.HasWindow());
  EXPECT_EQ(AbortWindowHandle, box.hwnd());
  EXPECT_EQ(dlgItemText(box.hwnd(), kWaitTitleText), "Normalisiere Spur 1");
  EXPECT_EQ(dlgItemText(box.hwnd(), kAbortPercentText), "0 %");
  Watch percent;
  ASSERT_TRUE(attachBehavior(GetDlgItem(box.hwnd(), kAbortPercentText), &percent));
  box.SetProgress(0.5f);
  EXPECT_EQ(dlgItemText(box.hwnd(), kAbortPercentText), "50 %");
  EXPECT_EQ(SendMessage(GetDlgItem(box.hwnd(), kAbortBar), PBM_GETPOS, 0, 0), 500);
  EXPECT_EQ(SendMessage(GetDlgItem(box.hwnd(), kAbortBar), PBM_GETRANGE, 0, 0), 1000);
  EXPECT_EQ(percent.texts, 1);
  box.SetProgress(0.5f);
  EXPECT_EQ(percent.texts, 1);  // no second WM_SETTEXT
  box.SetProgress(0.999f);
  EXPECT_EQ(dlgItemText(box.hwnd(), kAbortPercentText), "99 %");
  EXPECT_EQ(SendMessage(GetDlgItem(box.hwnd(), kAbortBar), PBM_GETPOS, 0, 0), 999);
  box.SetProgress(0.5f);
  EXPECT_TRUE(saveOverFrame("abort-window-50.png"));
  detachBehavior(GetDlgItem(box.hwnd(), kAbortPercentText), &percent);
}

TEST_F(WaitBoxes, AnAbortWindowOpenedByTheShellFollowsTheFramesProgress) {
  progressBarState() = ProgressBarState{};
  ASSERT_EQ(CurrentAbortWindow, nullptr);
  const ::WindowHandle handle = shellHook().OpenAbortWindow("Normalisiere Spur 1", false);
  ASSERT_NE(handle, nullptr);
  const HWND box = static_cast<HWND>(handle);
  ASSERT_NE(CurrentAbortWindow, nullptr);
  EXPECT_EQ(CurrentAbortWindow->hwnd(), box);
  auto percent = [&] { return dlgItemText(box, kAbortPercentText); };
  auto position = [&] { return SendMessage(GetDlgItem(box, kAbortBar), PBM_GETPOS, 0, 0); };
  EXPECT_EQ(percent(), "0 %");

  // The frame's own progress: the abort window shows it, so no wait cursor.
  const int cursors = waitCursorCount();
  StartProgressBar(frame.get(), 0, 0, 0, false);
  EXPECT_FALSE(progressBarState().waitCursor);
  EXPECT_EQ(waitCursorCount(), cursors);
  const ProgressRange range{0, 2000, true};
  SetProgressPosition(frame.get(), 1000, &range, 0, 0);
  EXPECT_EQ(percent(), "50 %");
  EXPECT_EQ(position(), 500);
  // Beyond the end the box stops at 100 % as the bar does.
  SetProgressPosition(frame.get(), 5000, &range, 0, 0);
  EXPECT_EQ(percent(), "100 %");
  EXPECT_EQ(position(), 1000);
  // Pass 2 of 2 at a quarter: 62 % of the whole.
  progressBarState().passes = 2;
  progressBarState().currentPass = 2;
  SetProgressPosition(frame.get(), 500, &range, 0, 0);
  EXPECT_EQ(percent(), "62 %");
  progressBarState() = ProgressBarState{};

  // The user-interface hook's route to pane 0 moves it too.
  ASSERT_TRUE(BeginFrameProgress("Normalisieren..."));
  EXPECT_EQ(percent(), "0 %");
  ASSERT_TRUE(UpdateFrameProgress(0.5, ""));
  EXPECT_EQ(percent(), "50 %");
  EXPECT_EQ(position(), 500);
  EXPECT_NE(LastProgressBarText().find("Normalisieren...  50%"), std::string::npos);
  EXPECT_TRUE(saveOverFrame("abort-window-follows-frame.png"));

  // Closed, nothing is registered and the bar goes on alone.
  shellHook().CloseAbortWindow(handle);
  EXPECT_EQ(CurrentAbortWindow, nullptr);
  EXPECT_FALSE(IsWindow(box));
  ASSERT_TRUE(UpdateFrameProgress(0.75, ""));
  EXPECT_NE(LastProgressBarText().find("  75%"), std::string::npos);
  EndFrameProgress();
}

TEST_F(WaitBoxes, ALongTextIsShortenedInTheMiddle) {
  CAbortWindow box("", 0, nullptr);
  const std::string path =
      "/home/anna/Musik/Projekte/2026/Sommerkonzert im Park am Flussufer/Aufnahmen vom Samstag "
      "Abend/Zweiter Durchgang mit dem ganzen Ensemble/Spuren/Spur 12 Gesang links.wav";
  box.SetText(path.c_str());
  const std::string shown = dlgItemText(box.hwnd(), kWaitTitleText);
  EXPECT_LT(shown.size(), path.size());
  EXPECT_EQ(shown.rfind("/...", 0), 0u);  // the head went, the tail stays
  EXPECT_NE(shown.find("/Spur 12 Gesang links.wav"), std::string::npos);
}

TEST_F(WaitBoxes, EnterEscapeAndSpaceDoNotAbort) {
  CAbortWindow box("x", 0, nullptr);
  HWND button = GetDlgItem(box.hwnd(), kAbortButton);
  SetActiveWindow(box.hwnd());
  SetFocus(button);
  for (unsigned key : {VK_RETURN, VK_SPACE, VK_ESCAPE}) {
    for (UINT kind : {WM_KEYDOWN, WM_SYSKEYDOWN}) {
      MSG m;
      m.hwnd = button;
      m.message = kind;
      m.wParam = key;
      m.lParam = 1;
      EXPECT_TRUE(deliverMessage(&m)) << key;  // swallowed before dispatch
      PostMessage(button, kind, key, 1);
      PumpWaitMessages(0);
    }
  }
  pumpMessages();
  EXPECT_EQ(box.cancelled, 0);
  EXPECT_EQ(ContinueFlag.load(), 1);
  EXPECT_TRUE(IsWindowVisible(box.hwnd()));
}

TEST_F(WaitBoxes, AskingBeforeTheAbortLetsTheUserGoOn) {
  SetModeFlags2Bits(kMode2AskBeforeAbort);
  CAbortWindow box("Berechne...", 0, nullptr);
  ui.queueRequesterAnswer(0);  // "&Weiter"
  click(GetDlgItem(box.hwnd(), kAbortButton));
  EXPECT_EQ(box.cancelled, 0);
  EXPECT_EQ(ContinueFlag.load(), 1);
  EXPECT_EQ(PlaybackAbort.load(), 0);
  ASSERT_EQ(ui.records().size(), 1u);
  EXPECT_EQ(ui.records()[0].text, LoadTextById(kAskAbortText));
  ui.queueRequesterAnswer(1);  // "&Abbruch"
  click(GetDlgItem(box.hwnd(), kAbortButton));
  EXPECT_EQ(box.cancelled, 1);
  EXPECT_EQ(ContinueFlag.load(), 0);
  EXPECT_EQ(PlaybackAbort.load(), 1);
}

TEST_F(WaitBoxes, TheAbortShowsItsTextAndClearsTheGoOnFlag) {
  CAbortWindow box("Berechne...", 0, nullptr);
  click(GetDlgItem(box.hwnd(), kAbortButton));
  EXPECT_EQ(box.cancelled, 1);
  EXPECT_EQ(ContinueFlag.load(), 0);
  EXPECT_EQ(PlaybackAbort.load(), 1);
  EXPECT_EQ(dlgItemText(box.hwnd(), kWaitTitleText), LoadTextById(kAbortedText));
  EXPECT_TRUE(ui.records().empty());  // no question without the option
}

TEST_F(WaitBoxes, AnExclusiveWindowKeepsLaterOnesWindowlessAndItsRegistration) {
  CAbortWindow first("exclusive", 1, nullptr);
  EXPECT_EQ(ExclusiveAbortWindow, &first);
  {
    CAbortWindow second("later", 0, nullptr);
    EXPECT_FALSE(second.HasWindow());
    second.SetProgress(0.3f);
    EXPECT_EQ(AbortWindowHandle, first.hwnd());
  }
  // The windowless box took nothing of the first one's with it.
  EXPECT_EQ(AbortWindowHandle, first.hwnd());
  EXPECT_EQ(ExclusiveAbortWindow, &first);
}

TEST_F(WaitBoxes, DuringTheWaitPumpAClickForTheFrameWaitsAndTheAbortClickRuns) {
  CAbortWindow box("Export...", 0, nullptr);
  Watch onFrame;
  ASSERT_TRUE(attachBehavior(frame->hwnd(), &onFrame));
  HWND button = GetDlgItem(box.hwnd(), kAbortButton);
  Rect r;
  GetClientRect(button, &r);
  const LPARAM middle = MAKELPARAM(r.width() / 2, r.height() / 2);
  PostMessage(frame->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(300, 300));
  PostMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, middle);
  PostMessage(frame->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(300, 300));
  PostMessage(button, WM_LBUTTONUP, 0, middle);
  PostMessage(frame->hwnd(), WM_USER + 9, 0, 0);
  PumpWaitMessages(0);
  EXPECT_TRUE(onFrame.seen.empty());
  EXPECT_EQ(box.cancelled, 1);
  EXPECT_EQ(ContinueFlag.load(), 0);
  // Back in the event loop the frame's input arrives, in its order.
  pumpMessages();
  const std::vector<UINT> order = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_USER + 9};
  EXPECT_EQ(onFrame.seen, order);
  detachBehavior(frame->hwnd(), &onFrame);
}

std::atomic<uint32_t> g_now{1000};
uint32_t manualNow() { return g_now.load(); }

TEST_F(WaitBoxes, WithoutAnAbortWindowThePumpRunsAtMostEvery200Ms) {
  SetProgressClock(&manualNow);
  struct Wave : WindowBehavior {
    int data = 0;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
      if (msg == 0x3C0) ++data;
      return defaultProc(msg, w, l);
    }
  } wave;
  HWND unit = createWindowWith(&wave, 0, "Static", "", WS_POPUP, {0, 0, 1, 1}, nullptr, 0);
  ASSERT_EQ(AbortWindowHandle, nullptr);
  g_now = 5000;
  PostMessage(unit, 0x3C0, 0, 0);
  PumpWaitMessages(1);
  EXPECT_EQ(wave.data, 1);
  PostMessage(unit, 0x3C0, 0, 0);
  g_now = 5199;
  PumpWaitMessages(1);  // too soon: nothing runs
  EXPECT_EQ(wave.data, 1);
  g_now = 5200;
  PumpWaitMessages(1);
  EXPECT_EQ(wave.data, 2);
  // With an abort window every call pumps.
  CAbortWindow box("x", 0, nullptr);
  PostMessage(unit, 0x3C0, 0, 0);
  PumpWaitMessages(1);
  EXPECT_EQ(wave.data, 3);
  DestroyWindow(unit);
}

}  // namespace
