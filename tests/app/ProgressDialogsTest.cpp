// The progress dialogs over the real main frame: the step-by-step box, the
// worker hand-over with its modal box, the CD kit's bar, the busy animation
// and the normalise progress.
#include <atomic>
#include <thread>

#include "app/ProgressDialogs.h"
#include "core/Progress.h"
#include "core/Texts.h"
#include "platform/ui/wnd/AnimationControl.h"
#include "platform/ui/wnd/ProgressControl.h"
#include "tests/app/OverMainFrame.h"

using namespace plat;

namespace {

struct TextCount : WindowBehavior {
  int texts = 0;
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_SETTEXT) ++texts;
    return defaultProc(msg, wParam, lParam);
  }
};

using ProgressDialogs = OverMainFrame;

TEST_F(ProgressDialogs, TheStepBoxShowsItsPercentageOverADisabledFrame) {
  CProgressDlg1 box;
  ASSERT_EQ(box.Create(frame->hwnd()), 1);
  EXPECT_FALSE(IsWindowEnabled(frame->hwnd()));
  EXPECT_EQ(windowText(box.hwnd()), LoadTextById(kProgressDlg1Title, "Fortschritt"));
  TextCount percent;
  ASSERT_TRUE(attachBehavior(GetDlgItem(box.hwnd(), kProgressDlg1Percent), &percent));
  box.SetRange(0, 200);
  struct Row {
    int pos;
    const char* text;
    int bar;
  };
  const Row rows[] = {{200, "100%", 200}, {100, "50%", 100}, {1, "0%", 1}, {199, "99%", 199}};
  for (const Row& r : rows) {
    box.SetPos(r.pos);
    EXPECT_EQ(dlgItemText(box.hwnd(), kProgressDlg1Percent), r.text) << r.pos;
    EXPECT_EQ(SendMessage(GetDlgItem(box.hwnd(), kProgressDlg1Bar), PBM_GETPOS, 0, 0), r.bar);
  }
  const int written = percent.texts;
  box.SetPos(199);
  EXPECT_EQ(percent.texts, written);  // unchanged text, not written again
  box.SetPos(100);
  EXPECT_TRUE(saveOverFrame("progress-dialog-steps.png"));
  // A cancel click is reported once; the box stays.
  EXPECT_EQ(box.CheckCancelButton(), 0);
  SendMessage(GetDlgItem(box.hwnd(), IDCANCEL), BM_CLICK, 0, 0);
  EXPECT_EQ(box.CheckCancelButton(), 1);
  EXPECT_EQ(box.CheckCancelButton(), 0);
  EXPECT_TRUE(IsWindow(box.hwnd()));
  detachBehavior(GetDlgItem(box.hwnd(), kProgressDlg1Percent), &percent);
  box.DestroyWindow();
  EXPECT_TRUE(IsWindowEnabled(frame->hwnd()));
}

TEST_F(ProgressDialogs, TheStepBoxWithoutItsTemplateLeavesTheOwnerEnabled) {
  clearDialogTemplates();
  CProgressDlg1 box(5);
  EXPECT_EQ(box.Create(frame->hwnd()), 0);
  EXPECT_TRUE(IsWindowEnabled(frame->hwnd()));
}

TEST_F(ProgressDialogs, TheHandOverTakesOnlyPositionsInsideItsRange) {
  CdgThreadNotify n;
  n.SetPos(150);  // above 0..100: nothing changes
  EXPECT_FALSE(n.HasChanged());
  EXPECT_EQ(n.Position(), 0);
  n.SetPos(40);
  EXPECT_TRUE(n.HasChanged());
  EXPECT_EQ(n.TakePercent(), 40);
  EXPECT_FALSE(n.HasChanged());
  n.OffsetPos(20);
  EXPECT_EQ(n.TakePercent(), 60);
  n.SetRange(1000, 3000);
  n.SetPos(500);
  EXPECT_EQ(n.Position(), 60);
  n.SetPos(2000);
  EXPECT_EQ(n.TakePercent(), 50);
  n.SetRange(7, 7);  // an empty range counts as done, never a division by 0
  n.SetPos(7);
  EXPECT_EQ(n.TakePercent(), 100);
  EXPECT_EQ(n.GetResult(), 0);
  n.SetDone(9);
  EXPECT_EQ(n.GetResult(), 9);
  int data = 0;
  n.SetUserData(&data);
  EXPECT_EQ(n.GetUserData(), &data);
}

TEST_F(ProgressDialogs, TheWorkerBoxFollowsTheWorkerAndEndsWithItsResultAfterACancel) {
  CProgressDlg box(frame->hwnd());
  std::atomic<int> step{0};
  std::thread worker;
  int barAtFirstTick = -1, barAtSecondTick = -1;
  bool buttonEnabledAfterCancel = true, openAfterCancelTick = false;
  setModalTestHook([&](HWND dialog) {
    CdgThreadNotify& n = box.Notify();
    worker = std::thread([&] {
      n.SetPos(25);
      step = 1;
      while (!n.IsCancelled()) std::this_thread::yield();
      n.SetPos(70);
      step = 2;
      while (step != 3) std::this_thread::yield();
      n.SetDone(17);
    });
    while (step != 1) std::this_thread::yield();
    runMessagesFor(kProgressDlgTimerMs);
    barAtFirstTick =
        static_cast<int>(SendMessage(GetDlgItem(dialog, kProgressDlgBar), PBM_GETPOS, 0, 0));
    EXPECT_TRUE(saveOverFrame("progress-dialog-worker.png"));
    SendMessage(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
    buttonEnabledAfterCancel = IsWindowEnabled(GetDlgItem(dialog, IDCANCEL));
    while (step != 2) std::this_thread::yield();
    runMessagesFor(kProgressDlgTimerMs);
    barAtSecondTick =
        static_cast<int>(SendMessage(GetDlgItem(dialog, kProgressDlgBar), PBM_GETPOS, 0, 0));
    openAfterCancelTick = IsWindowVisible(dialog);
    step = 3;
    worker.join();
    runMessagesFor(kProgressDlgTimerMs);  // the next tick ends the box
  });
  EXPECT_EQ(box.DoModal(), 17);
  EXPECT_EQ(barAtFirstTick, 25);
  EXPECT_EQ(barAtSecondTick, 70);
  EXPECT_FALSE(buttonEnabledAfterCancel);
  EXPECT_TRUE(openAfterCancelTick);
  EXPECT_EQ(windowText(frame->hwnd()).empty(), false);
}

TEST_F(ProgressDialogs, TheWorkerBoxTitleDefaultsToRunning) {
  CProgressDlg box(frame->hwnd());
  std::string caption;
  setModalTestHook([&](HWND dialog) {
    caption = windowText(dialog);
    box.Notify().SetDone(3);
    runMessagesFor(kProgressDlgTimerMs);
  });
  EXPECT_EQ(box.DoModal(), 3);
  EXPECT_EQ(caption, "running...");
}

// A dialog with the busy animation and a kit bar.
struct BusyDialog : DialogBehavior {};

TEST_F(ProgressDialogs, TheBusyAnimationAndTheKitsBarLiveInTheirDialog) {
  DialogTemplate t;
  t.id = 9710;
  t.caption = "CD schreiben";
  t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT;
  t.rect = {0, 0, 200, 110};
  t.fontPoints = 8;
  t.fontFace = "Tahoma";
  t.items.push_back({"SysAnimate32",
                     kBusyAnimationControl,
                     "",
                     WS_CHILD | WS_VISIBLE | ACS_CENTER,
                     0,
                     {80, 8, 120, 40}});
  addDialogTemplate(t);
  BusyDialog dialog;
  ASSERT_NE(CreateDialogById(9710, frame->hwnd(), &dialog), nullptr);
  HWND anim = GetDlgItem(dialog.hwnd(), kBusyAnimationControl);
  ASSERT_TRUE(OpenBusyAnimation(&dialog));
  EXPECT_EQ(SendMessage(anim, ACM_GETFRAMECOUNT, 0, 0), 12);
  PlayBusyAnimation(&dialog);
  EXPECT_EQ(SendMessage(anim, ACM_ISPLAYING, 0, 0), 1);
  runMessagesFor(3 * kAnimationFrameMs);
  EXPECT_EQ(SendMessage(anim, ACM_GETFRAME, 0, 0), 3);

  ProgressMessage message(dialog.hwnd());
  ASSERT_NE(message.bar(), nullptr);
  message.SetMessage(41831, 3);
  char full[256];
  std::snprintf(full, sizeof full, LoadTextById(41831), 3);
  const std::string first = dlgItemText(message.bar()->Window(), kMsgBarFirstText);
  EXPECT_EQ(first, std::string(full).substr(0, 63));
  char a[] = "Titel", b[] = "3 von 12";
  char* argv[] = {a, b};
  message.SetSecondMessage(2, argv);
  EXPECT_EQ(dlgItemText(message.bar()->Window(), kMsgBarSecondText), "Titel 3 von 12");
  EXPECT_TRUE(saveOverFrame("busy-animation-and-message-bar.png"));
  StopBusyAnimation(&dialog);
  EXPECT_EQ(SendMessage(anim, ACM_ISPLAYING, 0, 0), 0);
  const HWND strip = message.bar()->Window();
  EXPECT_EQ(message.Release(), 0);
  EXPECT_FALSE(IsWindow(strip));
  DestroyWindow(dialog.hwnd());
}

TEST_F(ProgressDialogs, TheNormaliseProgressRunsOverItsRange) {
  ProgressRange range;
  StartNormalizeProgress(&range, 1000, 500, 0, 0);
  EXPECT_TRUE(IsProgressActive());
  EXPECT_EQ(range.first, 1000);
  EXPECT_EQ(range.last, 1500);
  EndProgress();
  EXPECT_FALSE(IsProgressActive());
}

}  // namespace
