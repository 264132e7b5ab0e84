// Cursors: WM_SETCURSOR from real mouse input (the child asks its parent
// first), the standard cursor handles and the cursor position; and what a
// click leaves out while the mouse is captured.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <set>

#include "platform/ui/wnd/Window.h"
#include "tests/platform/ui/WndRecorder.h"

namespace plat {
namespace {

// Logs WM_SETCURSOR as "window about hit message"; answering stops the
// default from choosing a cursor.
class CursorLog : public WindowBehavior {
 public:
  CursorLog(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_SETCURSOR) {
      log_->push_back(name_ + " " + Recorder::names_[reinterpret_cast<HWND>(wParam)] + " " +
                      std::to_string(static_cast<std::int16_t>(LOWORD(lParam))) + " " +
                      Recorder::label(HIWORD(lParam)));
      if (answer_) return 1;
    }
    return defaultProc(msg, wParam, lParam);
  }
  bool answer_ = false;

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

class WndCursor : public WndMessage {
 protected:
  void SetUp() override {
    WndMessage::SetUp();
    for (auto [name, cursor] :
         {std::pair{"CursorTop", IDC_HAND}, std::pair{"CursorKid", IDC_IBEAM}}) {
      WNDCLASS wc;
      wc.lpfnWndProc = DefWindowProc;
      wc.hCursor = LoadCursor(nullptr, cursor);
      wc.lpszClassName = name;
      WNDCLASS existing;
      if (!GetClassInfo(name, &existing)) RegisterClass(wc);
    }
  }
  // A sizable 100x100 top-level T at (0, 0), its child C over client
  // (10, 10)-(40, 40), i.e. window (14, 14)-(44, 44).
  void build(WindowBehavior* top, WindowBehavior* kid) {
    t = createWindowWith(top, 0, "CursorTop", "", WS_POPUP | WS_THICKFRAME | WS_VISIBLE,
                         {0, 0, 100, 100}, nullptr, 0);
    c = createWindowWith(kid, 0, "CursorKid", "", WS_CHILD | WS_VISIBLE, {10, 10, 40, 40}, t, 1);
    Recorder::names_[t] = "T";
    Recorder::names_[c] = "C";
  }
  void send(HWND top, QEvent::Type type, QPointF at, Qt::MouseButton button,
            Qt::MouseButtons buttons) {
    QWidget* host = hostWidget(top);
    ASSERT_NE(host, nullptr);
    QMouseEvent e(type, at, at, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(host, &e);
  }
  HWND t = nullptr, c = nullptr;
};

TEST_F(WndCursor, SetCursorGoesToTheChildWhichAsksItsParentFirst) {
  struct Case {
    QPointF at;
    bool press, parentAnswers;
    std::vector<std::string> log;
    int cursor;
  };
  const Case cases[] = {
      {{20, 20}, false, false, {"C C 1 MOUSEMOVE", "T C 1 MOUSEMOVE"}, IDC_IBEAM},
      {{20, 20}, false, true, {"C C 1 MOUSEMOVE", "T C 1 MOUSEMOVE"}, IDC_WAIT},  // kept
      {{20, 20}, true, false, {"C C 1 LBUTTONDOWN", "T C 1 LBUTTONDOWN"}, IDC_IBEAM},
      {{60, 60}, false, false, {"T T 1 MOUSEMOVE"}, IDC_HAND},
      {{1, 50}, false, false, {"T T 10 MOUSEMOVE"}, IDC_SIZEWE},     // HTLEFT
      {{50, 98}, false, false, {"T T 15 MOUSEMOVE"}, IDC_SIZENS},    // HTBOTTOM
      {{99, 99}, false, false, {"T T 17 MOUSEMOVE"}, IDC_SIZENWSE},  // HTBOTTOMRIGHT
  };
  CursorLog top(&log_, "T"), kid(&log_, "C");
  build(&top, &kid);
  SetActiveWindow(t);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.log.front());
    top.answer_ = k.parentAnswers;
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    log_.clear();
    if (k.press)
      send(t, QEvent::MouseButtonPress, k.at, Qt::LeftButton, Qt::LeftButton);
    else
      send(t, QEvent::MouseMove, k.at, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(log_, k.log);
    EXPECT_EQ(cursorId(GetCursor()), k.cursor);
    if (k.press) send(t, QEvent::MouseButtonRelease, k.at, Qt::LeftButton, Qt::NoButton);
  }
}

TEST_F(WndCursor, StandardCursorsAndThePosition) {
  const int ids[] = {IDC_ARROW,    IDC_IBEAM,  IDC_WAIT,   IDC_CROSS,   IDC_UPARROW, IDC_SIZENWSE,
                     IDC_SIZENESW, IDC_SIZEWE, IDC_SIZENS, IDC_SIZEALL, IDC_NO,      IDC_HAND};
  std::set<HCURSOR> handles;
  for (int id : ids) {
    HCURSOR h = LoadCursor(nullptr, id);
    ASSERT_NE(h, nullptr) << id;
    EXPECT_EQ(LoadCursor(nullptr, id), h);  // the same handle each time
    EXPECT_EQ(cursorId(h), id);
    handles.insert(h);
  }
  EXPECT_EQ(handles.size(), std::size(ids));
  for (int unknown : {0, 1, 32517, -5}) EXPECT_EQ(LoadCursor(nullptr, unknown), nullptr) << unknown;

  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW), wait = LoadCursor(nullptr, IDC_WAIT);
  EXPECT_EQ(SetCursor(arrow), nullptr);
  EXPECT_EQ(SetCursor(wait), arrow);
  EXPECT_EQ(SetCursor(nullptr), wait);  // hidden
  EXPECT_EQ(GetCursor(), nullptr);

  // Offscreen cannot move the pointer: the position is recorded.
  EXPECT_TRUE(SetCursorPos(123, -45));
  Point p;
  ASSERT_TRUE(GetCursorPos(&p));
  EXPECT_EQ(p, (Point{123, -45}));
  EXPECT_FALSE(GetCursorPos(nullptr));
}

TEST_F(WndCursor, ACapturedClickSkipsNoticesActivationAndSetCursor) {
  // T inactive with child C; B active at (300, 0). Clicks at (20, 20) in T,
  // over C.
  Recorder top(&log_, "T"), kid(&log_, "C"), other(&log_, "B");
  build(&top, &kid);
  HWND b = make(&other, "B", WS_POPUP | WS_VISIBLE, {300, 0, 400, 100});
  ASSERT_EQ(GetActiveWindow(), b);
  for (Recorder* r : {&top, &kid, &other})
    r->filter_ = [](UINT m) {
      return m == WM_PARENTNOTIFY || m == WM_MOUSEACTIVATE || m == WM_SETCURSOR ||
             m == WM_LBUTTONDOWN || m == WM_LBUTTONUP || m == WM_ACTIVATE;
    };
  struct Case {
    HWND* capture;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {&c, {"C LBUTTONDOWN 0001 6,6", "C LBUTTONUP 0000 6,6"}},
      {&t, {"T LBUTTONDOWN 0001 16,16", "T LBUTTONUP 0000 16,16"}},
      {&b, {"B LBUTTONDOWN 0001 -280,20", "B LBUTTONUP 0000 -280,20"}},  // outside it
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.log.front());
    SetCapture(*k.capture);
    log_.clear();
    send(t, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
    send(t, QEvent::MouseButtonRelease, {20, 20}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(log_, k.log);
    EXPECT_EQ(GetActiveWindow(), b);
    ReleaseCapture();
  }
  // Without capture the same click notifies, asks and activates.
  log_.clear();
  send(t, QEvent::MouseButtonPress, {20, 20}, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(log_.front(), "T PARENTNOTIFY LBUTTONDOWN 16,16");
  EXPECT_NE(std::find(log_.begin(), log_.end(), "C MOUSEACTIVATE 1 LBUTTONDOWN"), log_.end());
  EXPECT_EQ(GetActiveWindow(), t);
}

}  // namespace
}  // namespace plat
