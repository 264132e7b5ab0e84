#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "tests/platform/ui/FrameKitFixture.h"

namespace plat::testing {
namespace {

class FrameMdi : public FrameKit {
 protected:
  HWND client() { return frame_->mdiClient(); }
  // A child's window rectangle in the MDI client's client coordinates.
  Rect placed(int i) {
    Rect r;
    GetWindowRect(child(i)->hwnd(), &r);
    Point tl{r.left, r.top};
    ScreenToClient(client(), &tl);
    return {tl.x, tl.y, tl.x + r.width(), tl.y + r.height()};
  }
  Rect area() {
    Rect c;
    GetClientRect(client(), &c);
    return c;
  }
  std::vector<HWND> order() { return mdiChildren(client()); }
  HWND h(int i) { return child(i)->hwnd(); }
};

TEST_F(FrameMdi, MaximisedChildFillsTheClientAndMinimisedOneSitsOnTheBottomEdge) {
  openThree();
  Rect c = area();
  bool max = false;
  EXPECT_EQ(frame_->mdiGetActive(&max), child(2));
  EXPECT_TRUE(max);
  // The maximised child's client area is the MDI client's.
  Rect inner;
  clientAreaInWindow(h(2), &inner);
  Rect p = placed(2);
  EXPECT_EQ(
      (Rect{p.left + inner.left, p.top + inner.top, p.left + inner.right, p.top + inner.bottom}),
      c);
  EXPECT_EQ(placed(0), (Rect{0, c.bottom - kMinimizedHeight, kMinimizedWidth, c.bottom}));
  // A second minimised child lines up right of the first.
  SendMessage(h(1), WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_EQ(placed(1),
            (Rect{kMinimizedWidth, c.bottom - kMinimizedHeight, 2 * kMinimizedWidth, c.bottom}));
  // The row follows the client when the frame grows.
  SetWindowPos(frame_->hwnd(), nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
  Rect grown = area();
  EXPECT_GT(grown.bottom, c.bottom);
  EXPECT_EQ(placed(0).bottom, grown.bottom);
  EXPECT_EQ(placed(1).left, kMinimizedWidth);
}

TEST_F(FrameMdi, NextWalksTheActivationOrderAndCarriesTheMaximisedMode) {
  openThree();
  // Activation order after the set-up: 2 (maximised), 0 (minimised), 1.
  ASSERT_EQ(order(), (std::vector<HWND>{h(2), h(0), h(1)}));
  frame_->mdiNext();
  EXPECT_EQ(order(), (std::vector<HWND>{h(0), h(1), h(2)}));
  bool max = false;
  EXPECT_EQ(frame_->mdiGetActive(&max), child(0));
  EXPECT_TRUE(max);
  EXPECT_TRUE(IsZoomed(h(0)));
  EXPECT_FALSE(IsZoomed(h(2)));
  EXPECT_EQ(windowText(frame_->hwnd()), "Tonehall - [Song1]");
  // Previous takes the last of the order.
  frame_->mdiNext(true);
  EXPECT_EQ(frame_->mdiGetActive(), child(2));
  // The window menu lists the children in the order they were made, the
  // active one checked.
  HMENU windowMenu = GetSubMenu(GetMenu(frame_->hwnd()), 2);
  int n = GetMenuItemCount(windowMenu);
  ASSERT_GE(n, 4);
  EXPECT_EQ(menuString(windowMenu, static_cast<UINT>(n - 3), MF_BYPOSITION), "&1 Song1");
  EXPECT_EQ(menuString(windowMenu, static_cast<UINT>(n - 1), MF_BYPOSITION), "&3 Song3");
  EXPECT_EQ(GetMenuState(windowMenu, static_cast<UINT>(n - 1), MF_BYPOSITION) & MF_CHECKED,
            MF_CHECKED);
  // Choosing an entry activates its child.
  command(AFX_IDM_FIRST_MDICHILD + 1);
  EXPECT_EQ(frame_->mdiGetActive(), child(1));
}

TEST_F(FrameMdi, TileBothWaysAndCascadeGiveTheDocumentedRectangles) {
  openThree();
  Rect c = area();
  const int above = c.bottom - kMinimizedHeight;  // the icon row of child 0
  frame_->mdiTile(MDITILE_VERTICAL);
  EXPECT_FALSE(IsZoomed(h(2)));
  // The active child first: 2 on the left, 1 on the right.
  EXPECT_EQ(placed(2), (Rect{0, 0, c.right / 2, above}));
  EXPECT_EQ(placed(1), (Rect{c.right / 2, 0, c.right, above}));
  EXPECT_EQ(placed(0).top, above);  // the minimised child stays in its row
  frame_->mdiTile(MDITILE_HORIZONTAL);
  EXPECT_EQ(placed(2), (Rect{0, 0, c.right, above / 2}));
  EXPECT_EQ(placed(1), (Rect{0, above / 2, c.right, above}));
  frame_->mdiCascade();
  int w = std::max(c.right / 3, c.right - kMdiCascadeStep);
  int hgt = std::max(above / 3, above - kMdiCascadeStep);
  EXPECT_EQ(placed(1), (Rect{0, 0, w, hgt}));
  EXPECT_EQ(placed(2),
            (Rect{kMdiCascadeStep, kMdiCascadeStep, kMdiCascadeStep + w, kMdiCascadeStep + hgt}));
  // The active child ends on top.
  EXPECT_EQ(childWindows(client()).front(), h(2));
  // The frame's commands do the same.
  command(ID_WINDOW_TILE_VERT);
  EXPECT_EQ(placed(2), (Rect{0, 0, c.right / 2, above}));
}

TEST_F(FrameMdi, ChildSystemMenuAndMergedButtonsSendSystemCommands) {
  openThree();
  HMENU sys = GetSystemMenu(h(2), false);
  ASSERT_NE(sys, nullptr);
  EXPECT_EQ(menuString(sys, SC_CLOSE, MF_BYCOMMAND), "&Close\tCtrl+F4");
  // Alt+minus (SC_KEYMENU '-') opens it; Close ends the child and its song.
  setMenuTestHook([](HWND, HMENU) { return static_cast<UINT>(SC_CLOSE); });
  SendMessage(h(2), WM_SYSCOMMAND, SC_KEYMENU, '-');
  pumpMessages();
  EXPECT_EQ(songs_->documents().size(), 2u);
  // The restore button of the merged maximised child (SC_MOUSEMENU path of
  // the bar), on child 1 now maximised.
  child(1)->mdiActivate();
  child(1)->mdiMaximize();
  HWND ch1 = child(1)->hwnd();
  ASSERT_EQ(menuBarChild(frame_->hwnd()), ch1);
  Rect b;
  ASSERT_TRUE(menuBarChildButtonRect(frame_->hwnd(), 1, &b));
  Rect wr;
  GetWindowRect(frame_->hwnd(), &wr);
  SendMessage(frame_->hwnd(), WM_NCLBUTTONDOWN, HTMENU,
              MAKELPARAM(wr.left + b.left + 2, wr.top + b.top + 2));
  EXPECT_FALSE(IsZoomed(ch1));
  EXPECT_EQ(menuBarChild(frame_->hwnd()), nullptr);
}

TEST_F(FrameMdi, FileDroppedFromQtArrivesAsDropFilesWithPathAndPoint) {
  QWidget* host = hostWidget(frame_->hwnd());
  ASSERT_NE(host, nullptr);
  const std::string path = std::string(CORVADYNE_TEST_DATA_DIR) + "/dropped song.wav";
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
  QDragEnterEvent enter(QPoint(120, 150), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(host, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(120, 150), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(host, &drop);
  pumpMessages();
  ASSERT_EQ(frame_->dropped, (std::vector<std::string>{path}));
  Rect inner;
  clientAreaInWindow(frame_->hwnd(), &inner);
  EXPECT_EQ(frame_->dropPoint.x, 120 - inner.left);
  EXPECT_EQ(frame_->dropPoint.y, 150 - inner.top);
  EXPECT_TRUE(frame_->dropInClient);
  // A window that does not take files refuses the drop.
  frame_->dropped.clear();
  DragAcceptFiles(frame_->hwnd(), false);
  QDragEnterEvent enterAgain(QPoint(120, 150), Qt::CopyAction, &data, Qt::LeftButton,
                             Qt::NoModifier);
  QApplication::sendEvent(host, &enterAgain);
  QDropEvent again(QPointF(120, 150), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(host, &again);
  pumpMessages();
  EXPECT_TRUE(frame_->dropped.empty());
}

}  // namespace
}  // namespace plat::testing
