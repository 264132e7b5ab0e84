// Clicks: the notices a button going down sends to the ancestors, and the
// activation a click in an inactive window asks for.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include "platform/ui/wnd/Window.h"
#include "tests/platform/ui/WndRecorder.h"

namespace plat {
namespace {

class WndActivation : public WndMessage {
 protected:
  // Window A (inactive) with child a1 and grandchild g; window B active.
  // SS_NOTIFY: statics that take the mouse.
  void build(DWORD gEx = 0, DWORD a1Ex = 0) {
    auto only = [](std::initializer_list<UINT> ms) {
      std::vector<UINT> v(ms);
      return [v](UINT m) { return std::find(v.begin(), v.end(), m) != v.end(); };
    };
    A_.filter_ = a1_.filter_ = only({WM_PARENTNOTIFY, WM_MOUSEACTIVATE, WM_ACTIVATE});
    g_.filter_ = only({WM_MOUSEACTIVATE, WM_SETCURSOR, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK});
    B_.filter_ = only({WM_ACTIVATE});
    a_ = make(&A_, "A", WS_POPUP | WS_VISIBLE | SS_NOTIFY, {0, 0, 200, 150});
    a1 = make(&a1_, "a1", WS_CHILD | WS_VISIBLE | SS_NOTIFY, {10, 10, 110, 60}, a_, 1, "Static",
              a1Ex);
    g = make(&g_, "g", WS_CHILD | WS_VISIBLE | SS_NOTIFY, {5, 5, 45, 25}, a1, 2, "Static", gEx);
    b_ = make(&B_, "B", WS_POPUP | WS_VISIBLE, {300, 0, 500, 150});
    ASSERT_EQ(GetActiveWindow(), b_);
    log_.clear();
  }
  void click(QEvent::Type type = QEvent::MouseButtonPress) {
    QWidget* host = hostWidget(a_);
    ASSERT_NE(host, nullptr);
    QMouseEvent e(type, QPointF(20, 20), QPointF(20, 20), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(host, &e);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(20, 20), QPointF(20, 20), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(host, &up);
  }
  Recorder A_{&log_, "A"}, a1_{&log_, "a1"}, g_{&log_, "g"}, B_{&log_, "B"};
  HWND a_ = nullptr, a1 = nullptr, g = nullptr, b_ = nullptr;
};

TEST_F(WndActivation, ClickInAnInactiveWindowNotifiesAncestorsThenActivates) {
  build();
  click();
  const std::vector<std::string> expected = {
      "a1 PARENTNOTIFY LBUTTONDOWN 10,10",  // each ancestor in its own client coordinates
      "A PARENTNOTIFY LBUTTONDOWN 20,20",
      "g MOUSEACTIVATE 1 LBUTTONDOWN",  // the default asks the parents
      "a1 MOUSEACTIVATE 1 LBUTTONDOWN",
      "A MOUSEACTIVATE 1 LBUTTONDOWN",
      "B ACTIVATE 0",
      "A ACTIVATE 2",  // WA_CLICKACTIVE
      "g SETCURSOR",
      "g LBUTTONDOWN 0001 5,5",
      "g SETCURSOR"};  // the button going up
  EXPECT_EQ(log_, expected);
  EXPECT_EQ(GetActiveWindow(), a_);
  log_.clear();
  click(QEvent::MouseButtonDblClick);  // active now: no activation asked; notices as a press
  const std::vector<std::string> again = {"a1 PARENTNOTIFY LBUTTONDOWN 10,10",
                                          "A PARENTNOTIFY LBUTTONDOWN 20,20", "g SETCURSOR",
                                          "g LBUTTONDBLCLK 0001 5,5", "g SETCURSOR"};
  EXPECT_EQ(log_, again);
}

TEST_F(WndActivation, MouseActivateAnswersDecideActivationAndTheClick) {
  struct Case {
    LRESULT answer;
    bool activates, clickArrives;
  };
  const Case cases[] = {{MA_ACTIVATE, true, true},
                        {MA_NOACTIVATE, false, true},
                        {MA_ACTIVATEANDEAT, true, false},
                        {MA_NOACTIVATEANDEAT, false, false}};
  build();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    SetActiveWindow(b_);
    A_.mouseActivateAnswer_ = c.answer;  // the top-level answers for its children
    log_.clear();
    click();
    EXPECT_EQ(GetActiveWindow() == a_, c.activates);
    bool arrived = std::find(log_.begin(), log_.end(), "g LBUTTONDOWN 0001 5,5") != log_.end();
    EXPECT_EQ(arrived, c.clickArrives);
    EXPECT_NE(std::find(log_.begin(), log_.end(), "g SETCURSOR"), log_.end());
  }
}

TEST_F(WndActivation, NoParentNotifyStopsTheNoticesAtThatWindow) {
  build(0, WS_EX_NOPARENTNOTIFY);  // a1 keeps quiet towards A
  SetActiveWindow(a_);
  log_.clear();
  click();
  EXPECT_EQ(log_, (std::vector<std::string>{"a1 PARENTNOTIFY LBUTTONDOWN 10,10", "g SETCURSOR",
                                            "g LBUTTONDOWN 0001 5,5", "g SETCURSOR"}));
  // Creation and destruction go to the parent alone, only for the window
  // destroyed itself, not for the children going with it.
  log_.clear();
  Recorder kid(&log_, "k"), grand(&log_, "kk");
  kid.filter_ = grand.filter_ = [](UINT m) { return m == WM_DESTROY; };
  HWND k = make(&kid, "k", WS_CHILD, {0, 0, 10, 10}, a_, 9);
  make(&grand, "kk", WS_CHILD, {0, 0, 5, 5}, k, 3);
  HWND quiet = make(nullptr, "q", WS_CHILD, {0, 0, 5, 5}, a_, 4, "Static", WS_EX_NOPARENTNOTIFY);
  HWND popup = make(nullptr, "pp", WS_POPUP, {0, 0, 5, 5}, a_);
  DestroyWindow(k);
  DestroyWindow(quiet);
  DestroyWindow(popup);
  EXPECT_EQ(log_, (std::vector<std::string>{"A PARENTNOTIFY CREATE 9", "A PARENTNOTIFY DESTROY 9",
                                            "k DESTROY", "kk DESTROY"}));
}

}  // namespace
}  // namespace plat
