// The frame on a real X server (xvfb-run), driven by xdotool: a tool bar
// dragged off its dock bar floats and dragged back docks; Alt+F and a
// mnemonic choose a menu command. Skipped without an X server or xdotool.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdlib>
#include <functional>

#include "tests/platform/ui/FrameKitFixture.h"

namespace plat::testing {
namespace {

class FrameOnX : public FrameKit {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs xdotool";
    FrameKit::SetUp();
    strip_ = makeStrip();
    addBars(frame_.get(), &status_, &a_, &b_, strip_.get());
    openThree();
    settle();
  }
  void TearDown() override {
    frame_.reset();
    FrameKit::TearDown();
  }
  // Lets the X events arrive and the layer deliver them.
  static void settle(int rounds = 10) {
    for (int i = 0; i < rounds; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      pumpMessages();
    }
  }
  static bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 250 && !done(); ++i) settle(1);
    return done();
  }
  static void xdotool(const std::string& args) {
    ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
  }
  static std::string at(Point p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

  std::unique_ptr<Bitmap> strip_;
  StatusBar status_;
  ToolBar a_, b_;
};

TEST_F(FrameOnX, DraggedToolBarFloatsAndDocksAgainAndAltFOpensTheMenu) {
  Point grip{3, 6};
  ClientToScreen(a_.hwnd(), &grip);
  Rect c;
  GetClientRect(frame_->hwnd(), &c);
  Point middle{c.right / 2, c.bottom / 2};
  ClientToScreen(frame_->hwnd(), &middle);
  xdotool("mousemove --sync " + at(grip) + " mousedown 1 mousemove --sync " +
          at({grip.x + 40, grip.y + 40}) + " mousemove --sync " + at(middle) + " mouseup 1");
  ASSERT_TRUE(waitFor([&] { return a_.isFloating(); }));
  settle();
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  EXPECT_TRUE(screen->grabWindow(0, 0, 0, 800, 600).save("frame-kit-floating-xvfb.png"));

  HWND mini = GetAncestorTopLevel(a_.hwnd());
  Rect mr;
  GetWindowRect(mini, &mr);
  Rect top;
  GetWindowRect(frame_->dockBarOf(AFX_IDW_DOCKBAR_TOP)->hwnd(), &top);
  xdotool("mousemove --sync " + at({mr.left + 30, mr.top + 8}) + " mousedown 1 mousemove --sync " +
          at({mr.left + 10, mr.top - 40}) + " mousemove --sync " + at({top.left + 4, top.top + 4}) +
          " mouseup 1");
  ASSERT_TRUE(waitFor([&] { return !a_.isFloating(); }));
  EXPECT_EQ(frame_->dockBarOf(AFX_IDW_DOCKBAR_TOP)->barIds().size(), 4u);

  // The keyboard goes to the window under the pointer (no window manager).
  frame_->mdiSetMenu(frame_->defaultMenu(), nullptr);
  xdotool("mousemove --sync " + at(middle));
  settle();
  trace_.ran.clear();
  xdotool("key alt+f");
  xdotool("key o");
  EXPECT_TRUE(waitFor([&] { return !trace_.ran.empty(); }));
  EXPECT_EQ(trace_.ran, (std::vector<std::string>{"app 57601"}));
  settle();
  EXPECT_TRUE(screen->grabWindow(0, 0, 0, 800, 600).save("frame-kit-xvfb.png"));
}

}  // namespace
}  // namespace plat::testing
