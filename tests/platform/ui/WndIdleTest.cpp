// The program's hook around every retrieved message and the idle callback
// when the queue runs empty.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/wnd/Window.h"

using namespace plat;

namespace {

std::vector<UINT> g_seen;
std::vector<long> g_idleCalls;
long g_idleWantsUpTo = 0;

bool recordingHook(MSG* msg, bool* restartIdle) {
  g_seen.push_back(msg->message);
  *restartIdle = msg->message == WM_KEYDOWN;
  if (msg->message == WM_USER + 9) return true;  // consumed: never dispatched
  return deliverMessage(msg);
}

bool idle(long count) {
  g_idleCalls.push_back(count);
  return count < g_idleWantsUpTo;
}

class Counter : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg >= WM_USER) dispatched.push_back(msg);
    return defaultProc(msg, wParam, lParam);
  }
  std::vector<UINT> dispatched;
};

class WndIdle : public ::testing::Test {
 protected:
  void SetUp() override {
    hwnd = createWindowWith(&counter, 0, "Static", "", 0, {0, 0, 10, 10}, HWND_MESSAGE, 0);
    g_seen.clear();
    g_idleCalls.clear();
    g_idleWantsUpTo = 0;
  }
  void TearDown() override {
    setMessageHook(nullptr);
    setIdleHandler(nullptr);
    DestroyWindow(hwnd);
  }
  Counter counter;
  HWND hwnd = nullptr;
};

TEST_F(WndIdle, TheHookSeesEveryPostedMessageAndDecidesTheDispatch) {
  setMessageHook(&recordingHook);
  PostMessage(hwnd, WM_USER + 1, 0, 0);
  PostMessage(hwnd, WM_USER + 9, 0, 0);
  PostMessage(hwnd, WM_USER + 2, 0, 0);
  pumpMessages();
  EXPECT_EQ(g_seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 9, WM_USER + 2}));
  EXPECT_EQ(counter.dispatched, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
}

TEST_F(WndIdle, IdleRunsOnceTheQueueIsEmptyAfterARestartingMessage) {
  setMessageHook(&recordingHook);
  setIdleHandler(&idle);
  PostMessage(hwnd, WM_USER + 1, 0, 0);
  pumpMessages();
  EXPECT_TRUE(g_idleCalls.empty()) << "that message does not restart idle work";
  g_idleWantsUpTo = 2;
  PostMessage(hwnd, WM_KEYDOWN, 'A', 0);
  PostMessage(hwnd, WM_USER + 1, 0, 0);
  pumpMessages();
  EXPECT_EQ(g_idleCalls, (std::vector<long>{0, 1, 2})) << "once, after the whole queue";
  g_idleCalls.clear();
  g_idleWantsUpTo = 1000;
  PostMessage(hwnd, WM_KEYDOWN, 'A', 0);
  pumpMessages();
  EXPECT_EQ(g_idleCalls.size(), 64u) << "a pass is bounded";
}

TEST_F(WndIdle, TheLayersOwnDecisionSkipsPaintsAndMovesToTheSamePoint) {
  MSG m;
  m.message = WM_PAINT;
  EXPECT_FALSE(isIdleMessageDefault(&m));
  m.message = WM_MOUSEMOVE;
  m.pt = {5, 7};
  isIdleMessageDefault(&m);
  EXPECT_FALSE(isIdleMessageDefault(&m)) << "same point again";
  m.pt = {6, 7};
  EXPECT_TRUE(isIdleMessageDefault(&m));
  m.message = WM_USER + 3;
  EXPECT_TRUE(isIdleMessageDefault(&m));
  // Without a hook the layer's own step runs and its decision restarts idle.
  setIdleHandler(&idle);
  PostMessage(hwnd, WM_USER + 4, 0, 0);
  pumpMessages();
  EXPECT_EQ(counter.dispatched, std::vector<UINT>{WM_USER + 4});
  EXPECT_EQ(g_idleCalls, std::vector<long>{0});
}

}  // namespace
