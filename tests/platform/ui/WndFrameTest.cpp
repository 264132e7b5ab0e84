#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/ui/wnd/Window.h"

namespace plat {
namespace {

class SizeMoveLog : public WindowBehavior {
 public:
  std::vector<std::string> log;
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_ENTERSIZEMOVE) log.push_back("ENTERSIZEMOVE");
    if (msg == WM_EXITSIZEMOVE) log.push_back("EXITSIZEMOVE");
    if (msg == WM_SYSCOMMAND) log.push_back("SYSCOMMAND " + std::to_string(wParam));
    return defaultProc(msg, wParam, lParam);
  }
};

// Without a window manager (offscreen) the layer moves and sizes the window
// by following the mouse itself.
TEST(WndFrame, CaptionAndEdgesMoveAndSizeByTheManualFallback) {
  resetWindowSystemForTesting();
  WNDCLASS wc;
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "FrameTest";
  RegisterClass(wc);
  SizeMoveLog behavior;
  HWND w = createWindowWith(&behavior, 0, "FrameTest", "framed", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                            {100, 100, 500, 400}, nullptr, 0);
  ASSERT_NE(w, nullptr);
  QWidget* host = hostWidget(w);
  ASSERT_NE(host, nullptr);
  auto mouse = [&](QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
    Rect r;
    GetWindowRect(w, &r);
    QPoint local = global - QPoint(r.left, r.top);
    QMouseEvent e(type, QPointF(local), QPointF(global),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(host, &e);
  };
  struct Case {
    QPoint press;  // window coordinates
    QPoint by;     // mouse movement
    Rect expected;
    WPARAM command;
  };
  const Case cases[] = {
      {{50, 10}, {40, 30}, {140, 130, 540, 430}, SC_MOVE | HTCAPTION},
      {{398, 298}, {50, 20}, {140, 130, 590, 450}, SC_SIZE | WMSZ_BOTTOMRIGHT},
      {{1, 150}, {-20, 999}, {120, 130, 590, 450}, SC_SIZE | WMSZ_LEFT},
      // The minimum track size holds the right and bottom edges in place.
      {{1, 1}, {2000, 2000}, {590 - 112, 450 - 27, 590, 450}, SC_SIZE | WMSZ_TOPLEFT},
  };
  for (const Case& c : cases) {
    behavior.log.clear();
    Rect r;
    GetWindowRect(w, &r);
    QPoint start(r.left + c.press.x(), r.top + c.press.y());
    mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
    EXPECT_EQ(GetCapture(), w);
    mouse(QEvent::MouseMove, start + c.by / 2, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, start + c.by, Qt::NoButton);
    GetWindowRect(w, &r);
    EXPECT_EQ(r, c.expected) << c.command;
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(behavior.log, (std::vector<std::string>{"SYSCOMMAND " + std::to_string(c.command),
                                                      "ENTERSIZEMOVE", "EXITSIZEMOVE"}));
    EXPECT_EQ(host->geometry(), QRect(r.left, r.top, r.width(), r.height()));
  }
  // A maximised window does not move by its caption.
  ShowWindow(w, SW_MAXIMIZE);
  behavior.log.clear();
  mouse(QEvent::MouseButtonPress, {50, 10}, Qt::LeftButton);
  EXPECT_EQ(behavior.log, std::vector<std::string>{});
  mouse(QEvent::MouseButtonRelease, {50, 10}, Qt::NoButton);
  resetWindowSystemForTesting();
}

}  // namespace
}  // namespace plat
