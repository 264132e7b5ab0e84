// The wait pump of long operations (only one window's messages, paints and
// the audio messages; other windows' input held and delivered afterwards in
// order), the queued-command dispatch of requesters, and the progress and
// animation common controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <cstdlib>
#include <filesystem>

#include "platform/ui/wnd/AnimationControl.h"
#include "platform/ui/wnd/ProgressControl.h"
#include "tests/kit/TestKit.h"
#include "tests/platform/ui/WndRecorder.h"

namespace plat {
namespace {

constexpr UINT kWimData = 0x3C0, kWomDone = 0x3BD;

bool clicksAndUser(UINT m) {
  return m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_TIMER || m == WM_COMMAND ||
         m == WM_KEYDOWN || m == WM_CHAR || (m >= WM_USER && m < WM_USER + 0x100) ||
         m == kWimData || m == kWomDone;
}

class WaitPump : public WndMessage {
 protected:
  void make3() {
    frame.filter_ = box.filter_ = button.filter_ = clicksAndUser;
    // A plain window class: a static would let the mouse through.
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "WaitPumpFrame";
    WNDCLASS known;
    if (!GetClassInfo(wc.lpszClassName, &known)) RegisterClass(wc);
    f = make(&frame, "frame", WS_POPUP | WS_VISIBLE, {0, 0, 400, 300}, nullptr, 0, "WaitPumpFrame");
    b = make(&box, "box", WS_POPUP | WS_VISIBLE, {100, 100, 300, 180}, f);
    bt = make(&button, "button", WS_CHILD | WS_VISIBLE, {10, 10, 90, 30}, b, 4043);
    pumpMessages();
    log_.clear();
  }
  Recorder frame{&log_, "frame"}, box{&log_, "box"}, button{&log_, "button"};
  HWND f = nullptr, b = nullptr, bt = nullptr;
};

TEST_F(WaitPump, OnlyTheWindowsMessagesPassAndTheRestFollowsInOrder) {
  make3();
  PostMessage(f, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessage(bt, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
  PostMessage(f, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  PostMessage(bt, WM_LBUTTONUP, 0, MAKELPARAM(1, 1));
  PostMessage(f, WM_USER + 1, 0, 0);
  EXPECT_GE(pumpWaitMessages(b, kWaitPaint), 2);
  const std::vector<std::string> during = {"button LBUTTONDOWN 0001 1,1",
                                           "button LBUTTONUP 0000 1,1"};
  EXPECT_EQ(log_, during);
  // A second wait pump finds nothing new for the box.
  EXPECT_EQ(pumpWaitMessages(b, kWaitPaint), 0);
  log_.clear();
  pumpMessages();
  const std::vector<std::string> after = {"frame LBUTTONDOWN 0001 5,5", "frame LBUTTONUP 0000 5,5",
                                          "frame 0x0401"};
  EXPECT_EQ(log_, after);
}

TEST_F(WaitPump, LiveInputForAnotherWindowIsHeldWithoutActivation) {
  make3();
  QWidget* host = hostWidget(f);
  ASSERT_NE(host, nullptr);
  PostMessage(f, WM_USER + 2, 0, 0);
  // A click on the frame's widget arrives while the operation pumps: Qt
  // delivers it from the wait pump's event processing.
  auto click = [host](QEvent::Type type, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(20, 20), QPointF(20, 20), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(host, &e);
  };
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [click] {
        click(QEvent::MouseButtonPress, Qt::LeftButton);
        click(QEvent::MouseButtonRelease, Qt::NoButton);
      },
      Qt::QueuedConnection);
  SetActiveWindow(b);
  pumpWaitMessages(b, kWaitPaint);
  EXPECT_TRUE(log_.empty()) << log_.front();
  EXPECT_EQ(GetActiveWindow(), b);  // the held click activated nothing
  pumpMessages();
  const std::vector<std::string> after = {"frame 0x0402", "frame LBUTTONDOWN 0001 20,20",
                                          "frame LBUTTONUP 0000 20,20"};
  EXPECT_EQ(log_, after);
}

TEST_F(WaitPump, AudioMessagesOfAnyWindowPassByKind) {
  make3();
  PostMessage(f, kWimData, 0, 0);
  PostMessage(f, kWomDone, 0, 0);
  pumpWaitMessages(nullptr, kWaitWaveInput);
  EXPECT_EQ(log_, std::vector<std::string>{"frame 0x03C0"});
  pumpWaitMessages(nullptr, kWaitWaveOutput);
  EXPECT_EQ(log_, (std::vector<std::string>{"frame 0x03C0", "frame 0x03BD"}));
}

TEST_F(WaitPump, AReturnEscapeOrSpaceEndsThePumpingAndIsDropped) {
  for (unsigned key : {VK_RETURN, VK_ESCAPE, VK_SPACE}) {
    make3();
    PostMessage(bt, WM_KEYDOWN, key, 1);
    PostMessage(bt, WM_USER + 3, 0, 0);
    pumpWaitMessages(b, 0);
    EXPECT_TRUE(log_.empty()) << key;
    pumpWaitMessages(b, 0);  // the key is gone, the next message comes
    EXPECT_EQ(log_, std::vector<std::string>{"button 0x0403"}) << key;
    resetWindowSystemForTesting();
    Recorder::names_.clear();
  }
}

TEST_F(WaitPump, TimersOfOtherWindowsWaitForTheEventLoop) {
  make3();
  SetTimer(f, 5, 100);
  SetTimer(b, 6, 100);
  clock_.advance(150);
  pumpWaitMessages(b, 0);
  EXPECT_EQ(log_, std::vector<std::string>{"box TIMER 6"});
  pumpMessages();
  EXPECT_EQ(log_, (std::vector<std::string>{"box TIMER 6", "frame TIMER 5"}));
}

TEST_F(WaitPump, QueuedCommandsRunExceptCancelAndOtherMessagesKeepTheirPlace) {
  make3();
  PostMessage(f, WM_USER + 4, 0, 0);
  PostMessage(f, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  PostMessage(f, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  PostMessage(f, WM_COMMAND, MAKEWPARAM(1234, 0), 0);
  EXPECT_EQ(dispatchQueuedCommands(true), 2);
  EXPECT_EQ(log_, (std::vector<std::string>{"frame COMMAND", "frame COMMAND"}));
  log_.clear();
  pumpMessages();
  EXPECT_EQ(log_, std::vector<std::string>{"frame 0x0404"});  // the Cancel went
}

TEST_F(WndMessage, TheProgressBarKeepsItsPositionInItsRangeAndStepsRound) {
  HWND top = CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 220, 40, nullptr, 0);
  HWND bar =
      CreateWindowEx(0, "msctls_progress32", "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 16, top, 5);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(SendMessage(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 1000)), MAKELPARAM(0, 100));
  struct Row {
    UINT msg;
    WPARAM w;
    LRESULT answer;
    int pos;
  };
  const Row rows[] = {
      {PBM_SETPOS, 500, 0, 500},    {PBM_SETPOS, 2000, 500, 1000}, {PBM_DELTAPOS, 5, 1000, 1000},
      {PBM_SETSTEP, 300, 10, 1000}, {PBM_STEPIT, 0, 1000, 300},    {PBM_STEPIT, 0, 300, 600},
      {PBM_SETPOS, 0, 600, 0},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(SendMessage(bar, rows[i].msg, rows[i].w, 0), rows[i].answer) << "row " << i;
    EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), rows[i].pos) << "row " << i;
  }
  SendMessage(bar, PBM_SETPOS, 500, 0);
  pumpMessages();
  // Half of the inner width is filled with the highlight colour.
  auto shot = composeWindow(top);
  ASSERT_NE(shot, nullptr);
  Surface s = shot->surface();
  auto at = [&](int x, int y) { return colorRefFromBgra(s.row32(y)[x]); };
  EXPECT_EQ(at(10 + 2 + 40, 18), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(at(10 + 2 + 150, 18), GetSysColor(COLOR_BTNFACE));
  const Rect fill = progressFillRect({0, 0, 100, 10}, 0, 1000, 500, false);
  EXPECT_EQ(fill, (Rect{0, 0, 50, 10}));
  EXPECT_TRUE(IsRectEmpty(progressFillRect({0, 0, 100, 10}, 5, 5, 5, false)));
}

TEST_F(WndMessage, TheAnimationPlaysItsStripOnTheMessageClockAndStops) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs convert";
  testkit::TempDir dir;
  const std::string strip = (dir.path() / "strip.png").string();
  // Four 16 x 16 frames: red, green, blue, white.
  ASSERT_EQ(
      std::system(
          ("convert -size 16x16 xc:red xc:lime xc:blue xc:white +append PNG32:" + strip).c_str()),
      0);
  HWND top = CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, 0);
  HWND anim = CreateWindowEx(0, "SysAnimate32", "", WS_CHILD | WS_VISIBLE, 4, 4, 16, 16, top, 9);
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(SendMessage(anim, ACM_OPEN, 0, reinterpret_cast<LPARAM>("/no/such/strip.png")), 0);
  ASSERT_EQ(SendMessage(anim, ACM_OPEN, 0, reinterpret_cast<LPARAM>(strip.c_str())), 1);
  EXPECT_EQ(SendMessage(anim, ACM_GETFRAMECOUNT, 0, 0), 4);
  EXPECT_EQ(SendMessage(anim, ACM_PLAY, static_cast<WPARAM>(-1), MAKELPARAM(0, 0xFFFF)), 1);
  EXPECT_EQ(SendMessage(anim, ACM_ISPLAYING, 0, 0), 1);
  auto colourNow = [&] {
    pumpMessages();
    auto shot = composeWindow(top);
    return colorRefFromBgra(shot->surface().row32(10)[10]);
  };
  EXPECT_EQ(colourNow(), RGB(255, 0, 0));
  runMessagesFor(kAnimationFrameMs);
  EXPECT_EQ(SendMessage(anim, ACM_GETFRAME, 0, 0), 1);
  EXPECT_EQ(colourNow(), RGB(0, 255, 0));
  runMessagesFor(3 * kAnimationFrameMs);  // round to the first frame again
  EXPECT_EQ(SendMessage(anim, ACM_GETFRAME, 0, 0), 0);
  SendMessage(anim, ACM_STOP, 0, 0);
  runMessagesFor(5 * kAnimationFrameMs);
  EXPECT_EQ(SendMessage(anim, ACM_GETFRAME, 0, 0), 0);
  EXPECT_EQ(SendMessage(anim, ACM_ISPLAYING, 0, 0), 0);
  // A play of frames 1 to 2 once ends on frame 2.
  SendMessage(anim, ACM_PLAY, 1, MAKELPARAM(1, 2));
  runMessagesFor(10 * kAnimationFrameMs);
  EXPECT_EQ(SendMessage(anim, ACM_GETFRAME, 0, 0), 2);
  EXPECT_EQ(SendMessage(anim, ACM_ISPLAYING, 0, 0), 0);
}

}  // namespace
}  // namespace plat
