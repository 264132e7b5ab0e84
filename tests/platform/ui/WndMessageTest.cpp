#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/wnd/Dialog.h"
#include "platform/ui/wnd/Window.h"
#include "tests/platform/ui/WndRecorder.h"

namespace plat {
namespace {

// One QApplication for the whole test program (the drawing tests share it).
class WidgetsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!QCoreApplication::instance()) app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override {
    resetWindowSystemForTesting();
    app_.reset();
  }

 private:
  int argc_ = 1;
  char name_[16] = "wnd_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};
const auto* const kWidgets = ::testing::AddGlobalTestEnvironment(new WidgetsEnvironment);

TEST_F(WndMessage, CreationShowPaintAndDestroyArriveInPlatformOrder) {
  Recorder top(&log_, "top"), child(&log_, "child");
  HWND t = make(&top, "top", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, {10, 10, 210, 130});
  HWND c = make(&child, "child", WS_CHILD | WS_VISIBLE, {5, 5, 55, 25}, t, 7);
  pumpMessages();
  const std::vector<std::string> expected = {
      "top GETMINMAXINFO",  "top NCCREATE",      "top NCCALCSIZE",
      "top CREATE",         "top SIZE 194x95",   "top MOVE",
      "top SHOWWINDOW 1",   "top POSCHANGING",   "top POSCHANGED",
      "top NCACTIVATE",     "top ACTIVATE 1",    "top SETFOCUS 0",
      "child NCCREATE",     "child NCCALCSIZE",  "child CREATE",
      "child SIZE 50x20",   "child MOVE",        "top PARENTNOTIFY CREATE 7",
      "child SHOWWINDOW 1", "child POSCHANGING", "child POSCHANGED",
      "top NCPAINT",        "top PAINT",         "top ERASEBKGND",
      "child PAINT",        "child ERASEBKGND",  "top CTLCOLORSTATIC"};
  EXPECT_EQ(log_, expected);
  log_.clear();
  DestroyWindow(t);
  const std::vector<std::string> gone = {"top POSCHANGING", "top POSCHANGED",  "top KILLFOCUS 0",
                                         "top NCACTIVATE",  "top ACTIVATE 0",  "top DESTROY",
                                         "child DESTROY",   "child NCDESTROY", "top NCDESTROY"};
  EXPECT_EQ(log_, gone);
  EXPECT_FALSE(IsWindow(c));
  EXPECT_EQ(top.hwnd(), nullptr);
  EXPECT_EQ(SendMessage(t, WM_USER, 0, 0), 0);  // stale handle refused
}

TEST_F(WndMessage, SentPostedRegisteredAndThreadSafePosting) {
  Recorder top(&log_, "w");
  top.filter_ = [](UINT m) { return m >= WM_USER; };
  HWND w = make(&top, "w", WS_POPUP, {0, 0, 10, 10});
  EXPECT_EQ(SendMessage(w, WM_USER + 7, 0, 0), 42);
  PostMessage(w, WM_USER + 1, 0, 0);
  PostMessage(w, WM_USER + 2, 0, 0);
  std::thread worker([w] {
    for (int i = 0; i < 3; ++i) PostMessage(w, WM_USER + 3, 0, 0);
  });
  worker.join();
  EXPECT_EQ(log_.size(), 1u);  // posted ones wait for the pump
  pumpMessages();
  const std::vector<std::string> expected = {"w 0x0407", "w 0x0401", "w 0x0402",
                                             "w 0x0403", "w 0x0403", "w 0x0403"};
  EXPECT_EQ(log_, expected);
  UINT a = RegisterWindowMessage("MyListBox.QueryDrop");
  EXPECT_GE(a, kFirstRegisteredMessage);
  EXPECT_EQ(RegisterWindowMessage("mylistbox.querydrop"), a);
  EXPECT_NE(RegisterWindowMessage("MyListBox.DoDrop"), a);
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
  DestroyWindow(w);
  EXPECT_FALSE(PostMessage(w, WM_USER, 0, 0));
  // Parameters are 64 bits wide: pointers travel in lParam.
  std::string payload = "x";
  LPARAM seen = 0;
  struct Catch : WindowBehavior {
    LPARAM* seen;
    LRESULT windowProc(UINT m, WPARAM wp, LPARAM lp) override {
      if (m == WM_APP) *seen = lp + static_cast<LPARAM>(wp >> 40);
      return defaultProc(m, wp, lp);
    }
  } c;
  c.seen = &seen;
  HWND h = createWindowWith(&c, 0, "Static", "", WS_POPUP, {}, nullptr, 0);
  SendMessage(h, WM_APP, WPARAM{1} << 40, reinterpret_cast<LPARAM>(&payload));
  EXPECT_EQ(seen, reinterpret_cast<LPARAM>(&payload) + 1);
}

TEST_F(WndMessage, TimersFollowTheInjectedClock) {
  Recorder top(&log_, "w");
  top.filter_ = [](UINT m) { return m == WM_TIMER; };
  HWND w = make(&top, "w", WS_POPUP, {0, 0, 10, 10});
  SetTimer(w, 30, 30, nullptr);
  SetTimer(w, 40, 40, nullptr);
  runMessagesFor(80);
  const std::vector<std::string> upTo80 = {"w TIMER 30", "w TIMER 40", "w TIMER 30", "w TIMER 40"};
  EXPECT_EQ(log_, upTo80);  // 30, 40, 60, 80
  log_.clear();
  SetTimer(w, 40, 160, nullptr);  // re-setting restarts with the new interval
  KillTimer(w, 30);
  EXPECT_FALSE(KillTimer(w, 999));
  runMessagesFor(159);
  EXPECT_TRUE(log_.empty());
  runMessagesFor(1);
  EXPECT_EQ(log_, (std::vector<std::string>{"w TIMER 40"}));
  DestroyWindow(w);
  EXPECT_TRUE(runMessagesFor(1000));  // timers went with the window
}

// A child that keeps BN_CLICKED to itself, as a reflecting control does.
class Reflector : public WindowBehavior {
 public:
  bool onChildNotify(UINT msg, WPARAM wParam, LPARAM, LRESULT* result) override {
    if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return false;
    *result = 0;
    ++reflected;
    return true;
  }
  int reflected = 0;
};

TEST_F(WndMessage, AdoptionKeepsTheRecordAndReflectionAsksTheChildFirst) {
  Recorder parent(&log_, "p");
  parent.filter_ = [](UINT m) { return m == WM_COMMAND; };
  HWND p = make(&parent, "p", WS_POPUP, {0, 0, 200, 100});
  HWND first =
      CreateWindowEx(0, "Button", "One", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 1, 2, 30, 10, p, 101);
  HWND b = CreateWindowEx(WS_EX_CLIENTEDGE, "Button", "Go", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX,
                          10, 20, 60, 14, p, 102);
  SendMessage(b, BM_SETCHECK, BST_CHECKED, 0);
  Reflector adopted;
  ASSERT_TRUE(attachBehavior(GetDlgItem(p, 102), &adopted));
  EXPECT_EQ(windowText(b), "Go");
  Rect wr;
  GetWindowRect(b, &wr);
  EXPECT_EQ(wr, (Rect{10, 20, 70, 34}));
  EXPECT_EQ(windowStyle(b), WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX);
  EXPECT_EQ(windowExStyle(b), WS_EX_CLIENTEDGE);
  EXPECT_EQ(GetDlgCtrlID(b), 102);
  EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), b);
  EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(behaviorFromHandle(b), &adopted);
  SendMessage(b, BM_CLICK, 0, 0);  // the class procedure still runs below
  EXPECT_EQ(adopted.reflected, 1);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  SendMessage(first, BM_CLICK, 0, 0);  // not adopted: the parent hears it
  EXPECT_EQ(log_, (std::vector<std::string>{"p COMMAND"}));
  EXPECT_TRUE(detachBehavior(b, &adopted));
  EXPECT_EQ(findFreeDlgCtrlId(p), 103);
}

TEST_F(WndMessage, CaptureAndFocusCarryTheOtherWindow) {
  Recorder top(&log_, "top"), a(&log_, "a"), b(&log_, "b");
  auto only = [](UINT m) {
    return m == WM_CAPTURECHANGED || m == WM_SETFOCUS || m == WM_KILLFOCUS;
  };
  top.filter_ = a.filter_ = b.filter_ = only;
  HWND t = make(&top, "top", WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
  HWND ha = make(&a, "a", WS_CHILD | WS_VISIBLE, {0, 0, 50, 50}, t, 1);
  HWND hb = make(&b, "b", WS_CHILD | WS_VISIBLE, {50, 0, 100, 50}, t, 2);
  log_.clear();
  SetFocus(ha);
  SetFocus(hb);
  SetCapture(ha);  // no button is pressed: capture works all the same
  SetCapture(hb);
  ReleaseCapture();
  const std::vector<std::string> expected = {"top KILLFOCUS a",    "a SETFOCUS top",
                                             "a KILLFOCUS b",      "b SETFOCUS a",
                                             "a CAPTURECHANGED b", "b CAPTURECHANGED 0"};
  EXPECT_EQ(log_, expected);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetFocus(), hb);
}

TEST_F(WndMessage, QtInputBecomesKeyAndMouseMessages) {
  Recorder top(&log_, "top"), a(&log_, "a");
  auto input = [](UINT m) {
    return (m >= WM_KEYDOWN && m <= WM_CHAR) || (m >= WM_MOUSEMOVE && m <= WM_MOUSEWHEEL) ||
           m == WM_CAPTURECHANGED;
  };
  top.filter_ = a.filter_ = input;
  HWND t = make(&top, "top", WS_POPUP | WS_VISIBLE, {100, 100, 300, 200});
  HWND ha = make(&a, "a", WS_CHILD | WS_VISIBLE, {10, 10, 60, 40}, t, 1, "Edit");
  QWidget* host = hostWidget(t);
  ASSERT_NE(host, nullptr);
  SetFocus(ha);
  log_.clear();
  auto key = [&](QEvent::Type type, int k, Qt::KeyboardModifiers m, const QString& text,
                 bool repeat = false) {
    QKeyEvent e(type, k, m, text, repeat);
    QCoreApplication::sendEvent(host, &e);
  };
  key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, "");
  EXPECT_LT(GetAsyncKeyState(static_cast<int>(VK_SHIFT)), 0);
  key(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "A");
  key(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "A", true);
  key(QEvent::KeyRelease, Qt::Key_A, Qt::ShiftModifier, "A");
  key(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier, "");
  EXPECT_EQ(GetAsyncKeyState(static_cast<int>(VK_SHIFT)), 0);
  auto mouse = [&](QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs) {
    QMouseEvent e(type, QPointF(p), QPointF(p + QPoint(100, 100)), b, bs, Qt::NoModifier);
    QCoreApplication::sendEvent(host, &e);
  };
  mouse(QEvent::MouseButtonPress, {20, 15}, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {20, 15}, Qt::LeftButton, Qt::NoButton);
  mouse(QEvent::MouseButtonDblClick, {20, 15}, Qt::LeftButton, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {20, 15}, Qt::LeftButton, Qt::NoButton);
  SetCapture(ha);
  mouse(QEvent::MouseMove, {150, 90}, Qt::NoButton, Qt::NoButton);  // outside, captured
  ReleaseCapture();
  QWheelEvent wheel(QPointF(150, 50), QPointF(250, 150), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(host, &wheel);
  const std::vector<std::string> expected = {"a KEYDOWN 0010 0000",
                                             "a KEYDOWN 0041 0000",
                                             "a CHAR 0041 0000",
                                             "a KEYDOWN 0041 4000",
                                             "a CHAR 0041 4000",
                                             "a KEYUP 0041 C000",
                                             "a KEYUP 0010 C000",
                                             "a LBUTTONDOWN 0001 10,5",
                                             "a LBUTTONUP 0000 10,5",
                                             // the edit's click selection held the capture
                                             "a CAPTURECHANGED 0",
                                             "a LBUTTONDBLCLK 0001 10,5",
                                             "a LBUTTONUP 0000 10,5",
                                             "a MOUSEMOVE 0000 140,80",
                                             "a CAPTURECHANGED 0",
                                             "a MOUSEWHEEL FF880008 250,150",
                                             "top MOUSEWHEEL FF880008 250,150"};
  EXPECT_EQ(log_, expected);
  // The edit's own procedure took the characters at its caret, which a new
  // edit has at the start of its text.
  EXPECT_EQ(windowText(ha), "AAa");
}

TEST_F(WndMessage, DialogNavigationAndItsBypass) {
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  t.rect = {0, 0, 100, 60};
  t.items = {{"Edit", 10, "", WS_TABSTOP | WS_VISIBLE, 0, {4, 4, 90, 16}},
             {"Button", IDOK, "OK", WS_TABSTOP | WS_VISIBLE | BS_DEFPUSHBUTTON, 0, {4, 20, 40, 34}},
             {"Button", IDCANCEL, "Cancel", WS_TABSTOP | WS_VISIBLE, 0, {50, 20, 90, 34}}};
  struct Dlg : DialogBehavior {
    std::vector<int> ends;
    bool swallow = true;
    void onOK() override { ends.push_back(IDOK); }
    void onCancel() override { ends.push_back(IDCANCEL); }
    bool preTranslateMessage(MSG* m) override {
      return swallow ? DialogBehavior::preTranslateMessage(m) : false;
    }
  } dlg;
  HWND d = CreateDialogIndirect(t, nullptr, &dlg);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(GetFocus(), GetDlgItem(d, 10));
  auto press = [](unsigned vk) {
    MSG m;
    m.hwnd = GetFocus();
    m.message = WM_KEYDOWN;
    m.wParam = vk;
    return preTranslate(&m);
  };
  EXPECT_TRUE(press(VK_TAB));
  EXPECT_EQ(GetFocus(), GetDlgItem(d, IDOK));
  EXPECT_TRUE(press(VK_RETURN));
  EXPECT_TRUE(press(VK_ESCAPE));
  EXPECT_EQ(dlg.ends, (std::vector<int>{IDOK, IDCANCEL}));
  dlg.swallow = false;  // a dialog that keeps its keys
  EXPECT_FALSE(press(VK_ESCAPE));
  EXPECT_EQ(dlg.ends.size(), 2u);
}

TEST_F(WndMessage, ModalDialogDisablesAndReenablesItsOwner) {
  Recorder owner(&log_, "owner");
  owner.filter_ = [](UINT m) { return m == WM_ENABLE; };
  HWND o = make(&owner, "owner", WS_POPUP | WS_VISIBLE, {0, 0, 300, 200});
  DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION;
  t.rect = {10, 10, 80, 40};
  DialogBehavior dlg;
  bool ownerDisabledInside = false;
  setModalTestHook([&](HWND d) {
    ownerDisabledInside = !IsWindowEnabled(o) && IsWindowVisible(d);
    log_.push_back("hook");
    SendMessage(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  EXPECT_EQ(DialogBoxIndirect(t, o, &dlg), IDOK);
  EXPECT_TRUE(ownerDisabledInside);
  EXPECT_EQ(log_, (std::vector<std::string>{"owner ENABLE 0", "hook", "owner ENABLE 1"}));
  EXPECT_TRUE(IsWindowEnabled(o));
  EXPECT_EQ(GetActiveWindow(), o);
  setModalTestHook([](HWND) {});  // a hook that answers nothing cancels
  DialogBehavior again;
  EXPECT_EQ(DialogBoxIndirect(t, o, &again), IDCANCEL);
}

TEST_F(WndMessage, WindowDcDrawingOutsidePaintShowsAndReadsComposeChildren) {
  HWND t =
      CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE | WS_BORDER, 0, 0, 40, 30, nullptr, 0);
  HWND c = CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 10, 10, 10, 10, t, 5);
  pumpMessages();
  HDC dc = GetDC(t);  // outside any paint
  dc->fillSolidRect(Rect{0, 0, 5, 5}, RGB(255, 0, 0));
  ReleaseDC(t, dc);
  HDC cdc = GetDC(c);
  cdc->fillSolidRect(Rect{0, 0, 10, 10}, RGB(0, 0, 255));
  ReleaseDC(c, cdc);
  QImage shown = hostWidget(t)->grab().toImage();  // Qt's paint event shows the surface
  EXPECT_EQ(shown.pixelColor(1, 1), QColor(255, 0, 0));
  EXPECT_EQ(shown.pixelColor(12, 12), QColor(0, 0, 255));
  HDC read = GetDC(t);  // reading sees the child, as the screen does
  EXPECT_EQ(read->getPixel(10, 10), RGB(0, 0, 255));
  EXPECT_EQ(read->getPixel(0, 0), RGB(255, 0, 0));
  ReleaseDC(t, read);
  Rect wr;
  GetWindowRect(t, &wr);
  Rect cr;
  GetClientRect(t, &cr);
  EXPECT_EQ(cr, (Rect{0, 0, 38, 28}));  // our one-pixel border
  HWND label = CreateWindowEx(0, "Button", "Press", WS_CHILD | WS_VISIBLE, 2, 2, 34, 6, t, 6);
  ASSERT_NE(label, nullptr);
  pumpMessages();
  std::filesystem::path out = std::filesystem::current_path() / "WndWindowWithChildren.png";
  EXPECT_TRUE(saveWindowPng(t, out.string()));
  EXPECT_TRUE(std::filesystem::exists(out));
}

TEST_F(WndMessage, TemplateControlsSitWhereDialogUnitsSayForTwoFonts) {
  std::vector<DialogTemplate> list;
  std::string error;
  const char* text =
      "dialog 300 \"Units\"\n"
      "  rect 0 0 100 50\n"
      "  style 0x80000000|0x40\n"
      "  font 8 \"plat fixed test\"\n"
      "  control \"Static\" 11 \"Label\" 0x10000000 0 8 16 40 8\n"
      "end\n";
  ASSERT_TRUE(parseDialogTemplates(text, &list, &error)) << error;
  ASSERT_EQ(list.size(), 1u);
  for (int points : {8, 16}) {
    DialogTemplate t = list[0];
    t.fontPoints = points;
    HWND d = CreateDialogIndirect(t, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    Size base = dialogBaseUnits(dialogFont(points, "plat fixed test"));
    HWND item = GetDlgItem(d, 11);
    Rect r;
    GetWindowRect(item, &r);
    Point o{0, 0};
    ClientToScreen(d, &o);
    EXPECT_EQ(r.left - o.x, 8 * base.cx / 4);
    EXPECT_EQ(r.top - o.y, 16 * base.cy / 8);
    EXPECT_EQ(r.width(), 40 * base.cx / 4);
    Rect c;
    GetClientRect(d, &c);
    EXPECT_EQ(c.width(), 100 * base.cx / 4);
    DestroyWindow(d);
  }
  EXPECT_GT(dialogBaseUnits(dialogFont(16, "plat fixed test")).cx,
            dialogBaseUnits(dialogFont(8, "plat fixed test")).cx);
  EXPECT_FALSE(parseDialogTemplates("dialog 1\n  bogus 3\nend\n", &list, &error));
  EXPECT_EQ(error, "line 2: unknown statement bogus");
  // Positions and sizes beyond 16 bits are refused, never summed past int.
  for (const char* text : {"dialog 1\n  rect 0 0 1342177280 1342179331\nend\n",
                           "dialog 1\n  control \"B\" 1 \"\" 0 0 1342177280 0 1342179331 9\nend\n"}) {
    EXPECT_FALSE(parseDialogTemplates(text, &list, &error)) << text;
    EXPECT_EQ(error, "line 2: bad value in " + std::string(text[11] == 'r' ? "rect" : "control"));
  }
}

}  // namespace
}  // namespace plat
