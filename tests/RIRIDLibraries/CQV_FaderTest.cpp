// The fader driven by messages on a dialog of the window layer: dragging
// with its scroll codes, Shift accuracy, the forwarded wheel, page clicks and
// their listeners, the double-click memory, range and program updates
// during a drag, inert smoothing, keys, hover and the trackbar messages.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include "tests/RIRIDLibraries/FaderKit.h"

namespace {

using namespace plat;
using faderkit::FaderDialog;
using faderkit::Report;

struct Listener : CQV_FaderListener {
  void OnFaderPosition(CQV_Sender*, int pos, bool) override { positions.push_back(pos); }
  void OnFaderKeyDown(CQV_Sender*, UINT key, UINT, UINT) override { keys.push_back(key); }
  void OnFaderMouseButton(CQV_Sender*, int action, int) override { buttons.push_back(action); }
  bool OnFaderPageStepQuery(CQV_Sender*, int step) override {
    queried.push_back(step);
    return allowPage;
  }
  void OnFaderPageStep(CQV_Sender*, int step) override { pageSteps.push_back(step); }
  std::vector<int> positions, buttons, queried, pageSteps;
  std::vector<UINT> keys;
  bool allowPage = true;
};

class Fader : public FaderDialog {
 protected:
  // Shift as the layer tracks it from input.
  void shift(bool down) {
    QWidget* host = hostWidget(dialog_);
    ASSERT_NE(host, nullptr);
    QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, Qt::Key_Shift,
                down ? Qt::ShiftModifier : Qt::NoModifier);
    QCoreApplication::sendEvent(host, &e);
  }
};

bool same(const Report& r, UINT msg, int code, int pos) {
  return r.msg == msg && r.code == code && r.position == pos;
}

}  // namespace

TEST_F(Fader, DraggingMapsPixelsToValuesAndReportsTheEnds) {
  CQV_Fader f;
  make(f, {10, 10, 120, 30}, QVF_HORIZONTAL);  // 110 x 20: travel 5..105
  mouse(f, WM_LBUTTONDOWN, 5, 10);
  EXPECT_TRUE(f.IsTracking());
  EXPECT_EQ(GetCapture(), f.hwnd());
  mouse(f, WM_MOUSEMOVE, 42, 10);
  EXPECT_EQ(f.GetValue(), 37);
  auto s = takeScrolls();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_TRUE(same(s[0], WM_HSCROLL, 5, 37));
  EXPECT_EQ(s[0].lParam, reinterpret_cast<LPARAM>(f.hwnd()));
  mouse(f, WM_MOUSEMOVE, 135, 10);  // 30 beyond the end
  EXPECT_EQ(f.GetValue(), 100);
  mouse(f, WM_MOUSEMOVE, 125, 10);  // back 10: still beyond
  EXPECT_EQ(f.GetValue(), 100);
  s = takeScrolls();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_TRUE(same(s[0], WM_HSCROLL, 7, 100));
  EXPECT_TRUE(same(s[1], WM_HSCROLL, 7, 100));
  mouse(f, WM_MOUSEMOVE, -50, 10);
  EXPECT_EQ(f.GetValue(), 0);
  EXPECT_EQ(takeScrolls().back().code, 6);
  mouse(f, WM_LBUTTONUP, -50, 10, 0);
  EXPECT_FALSE(f.IsTracking());
  pumpMessages();
  ASSERT_FALSE(log_.reports.empty());
  EXPECT_TRUE(same(log_.scrolls().back(), WM_HSCROLL, 4, 0));
  EXPECT_EQ(log_.reports.back().msg, WM_QVFADER_BUTTON);
  EXPECT_EQ(log_.reports.back().code, 3);
  EXPECT_EQ(log_.reports.back().lParam, 101);
  log_.reports.clear();

  // A vertical fader reports the maximum end (top) with code 7 as well.
  CQV_Fader v;
  CQV_DIB thumb;
  drawkit::fill24(thumb, 20, 10, RGB(180, 180, 190));
  make(v, {200, 10, 220, 120}, 0, 100, 0, 0, 102, &thumb);  // 20 x 110, value 0 at 105
  mouse(v, WM_LBUTTONDOWN, 10, 105);
  pumpMessages();
  ASSERT_EQ(log_.reports.size(), 1u);
  EXPECT_EQ(log_.reports[0].msg, WM_QVFADER_BUTTON);
  EXPECT_EQ(log_.reports[0].code, 1);
  EXPECT_EQ(log_.reports[0].lParam, 102);
  log_.reports.clear();
  mouse(v, WM_MOUSEMOVE, 10, 68);
  EXPECT_EQ(v.GetValue(), 37);
  mouse(v, WM_MOUSEMOVE, 10, -40);
  EXPECT_EQ(v.GetValue(), 100);
  s = takeScrolls();
  EXPECT_TRUE(same(s.front(), WM_VSCROLL, 5, 37));
  EXPECT_TRUE(same(s.back(), WM_VSCROLL, 7, 100));
  mouse(v, WM_LBUTTONUP, 10, -40, 0);
  pumpMessages();
  // The press and the release, each told to the dialog.
  ASSERT_GE(log_.reports.size(), 2u);
  EXPECT_EQ(log_.reports.back().msg, WM_QVFADER_BUTTON);
}

TEST_F(Fader, ShiftAccuracyMovesATenthOfThePointer) {
  CQV_Fader f;
  make(f, {10, 10, 120, 30}, QVF_HORIZONTAL | QVF_SHIFTACCURACY);
  mouse(f, WM_LBUTTONDOWN, 5, 10);
  mouse(f, WM_MOUSEMOVE, 15, 10, MK_LBUTTON | MK_SHIFT);
  EXPECT_EQ(f.GetValue(), 1);
  mouse(f, WM_MOUSEMOVE, 25, 10, MK_LBUTTON);
  EXPECT_EQ(f.GetValue(), 11);
  // Without the style Shift changes nothing.
  CQV_Fader g;
  make(g, {10, 40, 120, 60}, QVF_HORIZONTAL, 100, 0, 0, 102);
  mouse(g, WM_LBUTTONDOWN, 5, 10);
  mouse(g, WM_MOUSEMOVE, 15, 10, MK_LBUTTON | MK_SHIFT);
  EXPECT_EQ(g.GetValue(), 10);
}

TEST_F(Fader, TheForwardedWheelStepsByTenOrByOneWithShift) {
  CQV_Fader f;
  make(f, {10, 10, 120, 30}, QVF_HORIZONTAL);
  EXPECT_EQ(SendMessage(f.hwnd(), WM_QVFORWARDED_WHEEL, 120, 0), 1);
  EXPECT_EQ(f.GetValue(), 10);
  EXPECT_TRUE(same(takeScrolls().at(0), WM_HSCROLL, 4, 10));
  shift(true);
  SendMessage(f.hwnd(), WM_QVFORWARDED_WHEEL, 120, 0);
  EXPECT_EQ(f.GetValue(), 11);
  shift(false);
  SendMessage(f.hwnd(), WM_QVFORWARDED_WHEEL, 0, 0);
  EXPECT_EQ(f.GetValue(), 11);
  EXPECT_EQ(takeScrolls().size(), 1u);  // the zero delta reported nothing
  SendMessage(f.hwnd(), WM_QVFORWARDED_WHEEL, static_cast<WPARAM>(0xFF88), 0);  // -120
  EXPECT_EQ(f.GetValue(), 1);
}

TEST_F(Fader, APageClickAsksTheListenersAndReportsTheStepEitherWay) {
  CQV_Fader f;
  make(f, {10, 10, 120, 30}, QVF_HORIZONTAL, 100, 0, 50);  // thumb 50..60
  Listener l;
  l.allowPage = false;
  f.AddFaderListener(&l);
  mouse(f, WM_LBUTTONDOWN, 90, 10);
  mouse(f, WM_LBUTTONUP, 90, 10, 0);
  EXPECT_EQ(f.GetValue(), 50);
  EXPECT_EQ(l.queried, (std::vector<int>{10}));
  mouse(f, WM_LBUTTONDOWN, 20, 10);
  EXPECT_EQ(l.pageSteps, (std::vector<int>{10, -10}));
  EXPECT_EQ(f.GetValue(), 50);
  EXPECT_TRUE(takeScrolls().empty());
  l.allowPage = true;
  mouse(f, WM_LBUTTONDOWN, 20, 10);
  EXPECT_EQ(f.GetValue(), 40);
  EXPECT_EQ(l.buttons, (std::vector<int>{1, 3, 1, 1}));
  f.RemoveFaderListener(&l);
  mouse(f, WM_LBUTTONDOWN, 100, 10);
  EXPECT_EQ(f.GetValue(), 50);
  EXPECT_EQ(l.pageSteps.size(), 3u);
}

TEST_F(Fader, DoubleClickTogglesBetweenTheDefaultAndTheSavedValue) {
  CQV_Fader f;
  make(f, {10, 10, 120, 30}, QVF_HORIZONTAL, 100, 0, 30);  // thumb at pixel 35
  mouse(f, WM_LBUTTONDBLCLK, 35, 10);
  EXPECT_EQ(f.GetValue(), 0);
  EXPECT_EQ(f.GetSavedValue(), 30);
  mouse(f, WM_LBUTTONDBLCLK, 5, 10);
  EXPECT_EQ(f.GetValue(), 30);
  auto s = takeScrolls();
  ASSERT_EQ(s.size(), 2u);
  EXPECT_TRUE(same(s[1], WM_HSCROLL, 4, 30));
  // Beside the thumb it is a page click.
  mouse(f, WM_LBUTTONDBLCLK, 90, 10);
  EXPECT_EQ(f.GetValue(), 40);
  // The option switches the memory off.
  f.SetStyles(QVF_HORIZONTAL | QVF_NO_DEFAULT_VALUE_VIA_DBL_CLICK, 0);
  mouse(f, WM_LBUTTONDBLCLK, 45, 10);
  EXPECT_EQ(f.GetValue(), 40);
}

TEST_F(Fader, RangeAndProgramUpdatesRespectTheUserAndTheRange) {
  CQV_Fader f;
  make(f, {10, 10, 120, 30}, QVF_HORIZONTAL, 200, 0, 120);
  f.SetRange(0, 100, 150);
  EXPECT_EQ(f.GetDefault(), 100);
  EXPECT_EQ(f.GetValue(), 120);  // until the next program update
  EXPECT_EQ(f.SetPosEx(130, false, false), 0);
  EXPECT_EQ(f.GetValue(), 100);
  EXPECT_EQ(f.SetPosEx(100, false, true), 100);  // unchanged: no report
  EXPECT_TRUE(takeScrolls().empty());
  f.SetRangeEx(10, 20, 0, 99);
  EXPECT_EQ(f.GetDefault(), 10);
  EXPECT_EQ(f.GetSavedValue(), 20);

  f.SetRange(0, 100, 0);
  f.SetPosEx(0, false, false);
  mouse(f, WM_LBUTTONDOWN, 5, 10);  // the user holds the thumb
  EXPECT_EQ(f.SetPosEx(50, true, true), 0);
  EXPECT_EQ(f.GetValue(), 0);
  EXPECT_TRUE(takeScrolls().empty());
  f.SetPosEx(50, false, true);
  EXPECT_EQ(f.GetValue(), 50);
  auto s = takeScrolls();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_TRUE(same(s[0], WM_HSCROLL, 4, 50));
  mouse(f, WM_LBUTTONUP, 5, 10, 0);

  // A minimum above the maximum wins the clamp, and a fader without a
  // parent reports nothing.
  CQV_Fader lone;
  lone.SetRange(10, 5, 7);
  lone.SetPosEx(100, false, true);
  EXPECT_EQ(lone.GetValue(), 10);
}

TEST_F(Fader, InertSmoothingStepsATenthOfTheDistanceAndEndsOnTheTarget) {
  CQV_Fader f;
  make(f, {10, 10, 120, 30}, QVF_HORIZONTAL | QVF_INERT_FADER);
  mouse(f, WM_LBUTTONDOWN, 5, 10);
  mouse(f, WM_MOUSEMOVE, 300, 10);
  EXPECT_EQ(f.GetInertTarget(), 100);
  EXPECT_EQ(f.GetValue(), 10);  // the first step runs with the drag
  mouse(f, WM_LBUTTONUP, 300, 10, 0);
  takeScrolls();
  std::vector<int> values;
  for (int tick = 0; tick < 40; ++tick) {
    runMessagesFor(30);
    values.push_back(f.GetValue());
  }
  EXPECT_EQ((std::vector<int>(values.begin(), values.begin() + 4)),
            (std::vector<int>{19, 27, 34, 40}));
  EXPECT_EQ(values.back(), 100);
  const auto s = takeScrolls();
  ASSERT_FALSE(s.empty());
  EXPECT_TRUE(same(s.back(), WM_HSCROLL, 4, 100));
  // Each report is one step; once on the target nothing more is reported.
  int distinct = 1;
  for (size_t i = 1; i < values.size(); ++i) distinct += values[i] != values[i - 1];
  EXPECT_EQ(s.size(), static_cast<size_t>(distinct));
  runMessagesFor(300);
  EXPECT_TRUE(takeScrolls().empty());
}

TEST_F(Fader, KeysReachParentAndListenersUnlessAutoRepeated) {
  CQV_Fader f;
  make(f, {10, 10, 120, 30}, QVF_HORIZONTAL | QVF_INPUT_NOTIFICATION);
  Listener l;
  f.AddFaderListener(&l);
  SendMessage(f.hwnd(), WM_KEYDOWN, VK_UP, (static_cast<LPARAM>(0x4000) << 16) | 1);
  EXPECT_EQ(log_.keys, 0);
  EXPECT_TRUE(l.keys.empty());
  SendMessage(f.hwnd(), WM_KEYDOWN, VK_UP, 1);
  EXPECT_GE(log_.keys, 1);
  EXPECT_EQ(l.keys, (std::vector<UINT>{VK_UP}));
  EXPECT_EQ(f.GetValue(), 0);  // keys never move the fader
  f.SetStyles(QVF_HORIZONTAL, 0);
  SendMessage(f.hwnd(), WM_KEYDOWN, VK_UP, 1);
  EXPECT_EQ(l.keys.size(), 1u);
  f.RemoveFaderListener(&l);
}

TEST_F(Fader, HoverIsPostedWithXInTheHighWord) {
  CQV_Fader f;
  make(f, {10, 10, 120, 30}, QVF_HORIZONTAL);
  mouse(f, WM_MOUSEMOVE, 3, 7, 0);
  pumpMessages();
  EXPECT_TRUE(log_.reports.empty());  // the switch is off
  SetControlHoverNotify(true);
  mouse(f, WM_MOUSEMOVE, 3, 7, 0);
  pumpMessages();
  ASSERT_EQ(log_.reports.size(), 1u);
  EXPECT_EQ(log_.reports[0].msg, WM_QVCONTROL_HOVER);
  EXPECT_EQ(log_.reports[0].code, 101);
  EXPECT_EQ(log_.reports[0].lParam, 0x00030007);
}

TEST_F(Fader, TrackbarMessagesAreAnsweredOnlyWhenAccepted) {
  CQV_Fader f;
  make(f, {10, 10, 120, 30}, QVF_HORIZONTAL | QVF_ACCEPT_TBMESSAGES);
  EXPECT_EQ(SendMessage(f.hwnd(), TBM_SETRANGE, 0, MAKELPARAM(-5, 50)), 1);
  EXPECT_EQ(SendMessage(f.hwnd(), TBM_GETRANGEMIN, 0, 0), -5);
  EXPECT_EQ(SendMessage(f.hwnd(), TBM_GETRANGEMAX, 0, 0), 50);
  EXPECT_EQ(SendMessage(f.hwnd(), TBM_SETRANGE, 0, MAKELPARAM(9, 9)), 1);  // refused
  EXPECT_EQ(f.GetMax(), 50);
  SendMessage(f.hwnd(), TBM_SETPOS, 0, 70);
  EXPECT_EQ(SendMessage(f.hwnd(), TBM_GETPOS, 0, 0), 50);
  SendMessage(f.hwnd(), TBM_SETPAGESIZE, 0, 7);
  EXPECT_EQ(SendMessage(f.hwnd(), TBM_GETPAGESIZE, 0, 0), 7);
  f.SetStyles(QVF_HORIZONTAL, 0);
  EXPECT_EQ(SendMessage(f.hwnd(), TBM_GETPOS, 0, 0), 0);
}

TEST_F(Fader, SetupAppliesTheRecordAndRefusesWhatIsMissing) {
  tagSQVCFGFader cfg;
  CQV_Fader f;
  EXPECT_FALSE(f.Setup(nullptr, 101, &cfg));
  EXPECT_FALSE(f.Setup(dialog_, 101, nullptr));
  cfg.options = QVF_OPT_SUBCLASS;
  EXPECT_FALSE(f.Setup(dialog_, 150, &cfg));  // no such item
  EXPECT_EQ(f.hwnd(), nullptr);

  cfg.options = QVF_OPT_CREATE | QVF_OPT_PREGENERIC | QVF_OPT_INIT | QVF_OPT_SETRANGE |
                QVF_OPT_THUMBDIB | QVF_OPT_THUMBMARGINS;
  cfg.style = WS_CHILD | WS_VISIBLE;
  cfg.position = {10, 10, 120, 30};
  cfg.flags = QVF_HORIZONTAL;
  cfg.maximum = 100;
  cfg.defaultValue = 150;
  cfg.faderPosition = 40;
  cfg.rangeMinimum = -50;
  cfg.rangeMaximum = 50;
  cfg.genericOffset = {7, 0, 7, 0};
  cfg.genericType = QVF_GENERIC_HORIZONTAL;
  cfg.thumbDib = &thumb_;
  cfg.thumbPlacement = {0, 0, 10, 20};
  cfg.thumbMargins = {5, 0, 5, 0};
  ASSERT_TRUE(f.Setup(dialog_, 101, &cfg));
  EXPECT_EQ(GetDlgCtrlID(f.hwnd()), 101);
  EXPECT_EQ(f.GetParentWindow(), dialog_);
  EXPECT_EQ((std::vector<int>{f.GetMin(), f.GetMax(), f.GetDefault(), f.GetValue()}),
            (std::vector<int>{-50, 50, 50, 40}));
  EXPECT_EQ(f.GetModified(), 1);
  EXPECT_EQ(f.GetLook()->GetThumbSize(), (CQVSize<int>{10, 20}));
  EXPECT_EQ(f.GetLook()->GetBackgroundOptions()->borders, (Rect{7, 0, 7, 0}));
  f.GetLook()->LayoutTravel(&f);
  EXPECT_EQ(f.GetLook()->GetTravelMin(), 10);
  EXPECT_EQ(f.GetLook()->GetTravelMax(), 100);

  // Adopting a dialog item keeps its place.
  CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 10, 50, 90, 20, dialog_, 120);
  CQV_Fader adopted;
  tagSQVCFGFader item;
  item.options = QVF_OPT_SUBCLASS | QVF_OPT_INIT;
  item.flags = QVF_HORIZONTAL;
  item.maximum = 10;
  ASSERT_TRUE(adopted.Setup(dialog_, 120, &item));
  EXPECT_EQ(adopted.GetSize(), (CQVSize<int>{90, 20}));
  EXPECT_EQ(adopted.GetMax(), 10);
}
