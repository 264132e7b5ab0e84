// Tool-tip text requests: a resting pointer over a child of a window that
// enabled tool tips sends it TTN_NEEDTEXT naming the child; a move restarts
// the wait, a move elsewhere cancels it.
#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/wnd/ToolTips.h"

using namespace plat;

namespace {

struct Parent : WindowBehavior {
  LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_NOTIFY) {
      auto* info = reinterpret_cast<NMTTDISPINFO*>(l);
      if (info->hdr.code == TTN_NEEDTEXT && (info->uFlags & TTF_IDISHWND))
        tools.push_back(reinterpret_cast<HWND>(info->hdr.idFrom));
      EXPECT_EQ(static_cast<int>(w), GetDlgCtrlID(reinterpret_cast<HWND>(info->hdr.idFrom)));
    }
    return defaultProc(msg, w, l);
  }
  std::vector<HWND> tools;
};

}  // namespace

TEST(ToolTipRequests, ARestingPointerAsksTheParentForItsChildsText) {
  ManualClock clock;
  setMessageClock(&clock);
  Parent parent;
  HWND p = createWindowWith(&parent, 0, "Static", "", WS_POPUP | WS_VISIBLE, Rect{0, 0, 200, 100},
                            nullptr, 0);
  HWND a = CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 10, 10, 50, 20, p, 11);
  HWND b = CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 80, 10, 50, 20, p, 12);
  PostMessage(a, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  runMessagesFor(kToolTipDelayMs * 2);
  EXPECT_TRUE(parent.tools.empty());

  ASSERT_TRUE(EnableToolTips(p, true));
  PostMessage(a, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
  runMessagesFor(kToolTipDelayMs - 1);
  EXPECT_TRUE(parent.tools.empty());
  PostMessage(b, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));  // elsewhere: a's wait ends
  runMessagesFor(kToolTipDelayMs);
  EXPECT_EQ(parent.tools, std::vector<HWND>{b});
  runMessagesFor(kToolTipDelayMs * 3);
  EXPECT_EQ(parent.tools.size(), 1u);  // once per rest

  ASSERT_TRUE(EnableToolTips(p, false));
  PostMessage(a, WM_MOUSEMOVE, 0, MAKELPARAM(4, 3));
  runMessagesFor(kToolTipDelayMs * 2);
  EXPECT_EQ(parent.tools.size(), 1u);
  resetWindowSystemForTesting();
  setMessageClock(nullptr);
}
