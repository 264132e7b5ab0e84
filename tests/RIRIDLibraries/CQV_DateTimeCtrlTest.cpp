// The skinned date-time control on a real date-time picker: the drop button
// over the arrow strip whose press opens the calendar, the adopted up-down
// as the skinned spin that steps the field, the listeners' turn, the skin
// frame of non-client margins and the background drawing that refuses
// margins wider than its picture; driven by messages on a manual clock.
#include "RIRIDLibraries/ririd/Source/CQV_DateTimeCtrl.h"

#include <gtest/gtest.h>

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/wnd/DateTimePicker.h"
#include "tests/RIRIDLibraries/DrawingKit.h"

namespace {

using namespace plat;

SYSTEMTIME day(int y, int m, int d) {
  SYSTEMTIME st;
  st.wYear = static_cast<std::uint16_t>(y);
  st.wMonth = static_cast<std::uint16_t>(m);
  st.wDay = static_cast<std::uint16_t>(d);
  return st;
}

// Logs the dates of DTN_DATETIMECHANGE as "y-m-d".
class DialogLog : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_NOTIFY) {
      const auto* nm = reinterpret_cast<const NMDATETIMECHANGE*>(lParam);
      if (nm->nmhdr.code == DTN_DATETIMECHANGE)
        changes.push_back(std::to_string(nm->st.wYear) + "-" + std::to_string(nm->st.wMonth) + "-" +
                          std::to_string(nm->st.wDay));
    }
    return defaultProc(msg, wParam, lParam);
  }
  std::vector<std::string> changes;
};

class Listener : public CQV_DateTimeCtrlListener {
 public:
  bool OnCreateDropButton(CQV_Sender* s, CQV_UniButton* b, const tagSQVCFGUniButton* r) override {
    calls.push_back("drop " + std::to_string(s->m_nDetail));
    button = b;
    record = r;
    return handle;
  }
  bool OnSetupSpin(CQV_Sender*, CQV_SpinButtonCtrl* s, const tagSQVCFGSpinButton*) override {
    calls.push_back("spin");
    spin = s;
    return handle;
  }
  std::vector<std::string> calls;
  CQV_UniButton* button = nullptr;
  CQV_SpinButtonCtrl* spin = nullptr;
  const tagSQVCFGUniButton* record = nullptr;
  bool handle = false;
};

const ColorRef kFrame = RGB(30, 90, 160), kInside = RGB(235, 240, 245);

class DateTimeCtrl : public ::testing::Test {
 protected:
  void SetUp() override {
    setMessageClock(&clock_);
    dialog_ = createWindowWith(&log_, 0, "#32770", "Dates", WS_POPUP | WS_VISIBLE,
                               {40, 40, 400, 300}, nullptr, 0);
    drawkit::fill24(arrow_, 16, 20, RGB(70, 90, 120));
    drawkit::fill24(arrowDown_, 16, 20, RGB(40, 50, 70));
    button_.options = QVB_OPT_INIT;
    button_.standardDib = &arrow_;
    button_.pressedDib = &arrowDown_;
    button_.placement = {0, 0, 16, 20};
    // A frame picture: a border of three pixels around a light centre.
    std::vector<std::vector<ColorRef>> rows(20, std::vector<ColorRef>(40, kInside));
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 40; ++x)
        if (x < 3 || y < 3 || x >= 37 || y >= 17) rows[y][x] = kFrame;
    drawkit::make24(frame_, rows);
    for (int i = 0; i < 6; ++i) {
      drawkit::fill24(spinPictures_[i], 16, 12, RGB(20 + 30 * i, 200 - 20 * i, 90));
      spin_.dibs[i] = &spinPictures_[i];
      spin_.placements[i] = {0, 0, 16, 12};
    }
    spin_.options = QVSP_OPT_INIT | QVSP_OPT_SETDIBS;
    spin_.flags = QVSP_FLAG_OWNERDRAWN;
  }
  void TearDown() override {
    setCalendarOpenedHookForTesting(nullptr);
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
  }
  tagSQVCFGDateTime record(uint32_t options, uint32_t flags, DWORD style = 0) {
    tagSQVCFGDateTime r;
    r.options = QVDTC_OPTION_CREATE | options;
    r.position = {20, 20, 160, 44};
    r.parent = dialog_;
    r.id = 200;
    r.style = WS_CHILD | WS_VISIBLE | style;
    r.styleEx = WS_EX_CLIENTEDGE;
    r.flags = flags;
    r.dropdown = &button_;
    r.spin = &spin_;
    r.backgroundDib = &frame_;
    // Nine parts: corners kept, edges and centre stretched.
    r.background.center = QVDIB_IMG_STRETCH;
    r.background.borders = {3, 3, 3, 3};
    return r;
  }
  static std::string value(HWND h) {
    SYSTEMTIME st;
    SendMessage(h, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
    return std::to_string(st.wYear) + "-" + std::to_string(st.wMonth) + "-" +
           std::to_string(st.wDay);
  }
  static void set(HWND h, const SYSTEMTIME& st) {
    SendMessage(h, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  }
  static ColorRef at(HWND h, int x, int y) {
    auto b = composeWindow(h);
    return colorRefFromBgra(b->surface().row32(y)[x]) & 0xFFFFFF;
  }
  ManualClock clock_;
  DialogLog log_;
  HWND dialog_ = nullptr;
  CQV_DIB arrow_, arrowDown_, frame_, spinPictures_[6];
  tagSQVCFGUniButton button_;
  tagSQVCFGSpinButton spin_;
};

TEST_F(DateTimeCtrl, DropButtonOpensTheCalendarWhoseDayReachesTheParent) {
  CQV_DateTimeCtrl dt;
  Listener heard;
  dt.AddListener(&heard);
  tagSQVCFGDateTime r = record(QVDTC_OPTION_INIT | QVDTC_OPTION_SETFONT, QVDTC_FLAG_CUSTOMDROPDOWN);
  r.font.lfHeight = -13;
  std::snprintf(r.font.lfFaceName, sizeof r.font.lfFaceName, "%s", "Arial");
  ASSERT_TRUE(dt.Setup(&r));
  HWND h = dt.hwnd();
  EXPECT_EQ(className(h), "SysDateTimePick32");
  auto* font = reinterpret_cast<HFONT>(SendMessage(h, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->logFont().lfHeight, -13);
  set(h, day(2026, 12, 17));
  // The button lies over the arrow strip, with its id, dressed by the record.
  HWND button = GetDlgItem(h, QVDTC_DROPBUTTON_ID);
  ASSERT_EQ(button, dt.GetDropButton().hwnd());
  Rect c, b;
  GetClientRect(h, &c);
  GetClientRect(button, &b);
  EXPECT_EQ(b.width(), GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(b.height(), c.height());
  EXPECT_TRUE(windowStyle(h) & WS_CLIPCHILDREN);
  EXPECT_EQ(heard.calls, (std::vector<std::string>{"drop 200"}));
  EXPECT_EQ(heard.button, &dt.GetDropButton());
  EXPECT_EQ(heard.record, &button_);
  EXPECT_NE(dt.GetDropButton().GetPicture(0), nullptr);
  pumpMessages();
  EXPECT_EQ(at(h, c.right - 4, c.height() / 2 + 2), RGB(70, 90, 120));

  // The press opens the calendar; the test hook picks a day there.
  setCalendarOpenedHookForTesting(
      [&](HWND picker, HWND) { EXPECT_TRUE(chooseCalendarDate(picker, day(2027, 1, 9))); });
  SendMessage(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
  SendMessage(button, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  pumpMessages();
  EXPECT_EQ(value(h), "2027-1-9");
  EXPECT_EQ(log_.changes, (std::vector<std::string>{"2027-1-9"}));
  EXPECT_EQ(dateTimeCalendar(h), nullptr);  // closed after the choice

  // Disabling the control disables its button.
  EnableWindow(h, false);
  EXPECT_FALSE(IsWindowEnabled(button));
}

TEST_F(DateTimeCtrl, AListenerThatHandlesTheDropButtonKeepsTheRecordAway) {
  CQV_DateTimeCtrl dt;
  Listener heard;
  heard.handle = true;
  dt.AddListener(&heard, CQV_DateTimeCtrlListenerAccu::kBitCreateDropButton);
  const tagSQVCFGDateTime r =
      record(QVDTC_OPTION_INIT, QVDTC_FLAG_CUSTOMDROPDOWN | QVDTC_FLAG_CUSTOMSPIN, DTS_UPDOWN);
  ASSERT_TRUE(dt.Setup(&r));
  EXPECT_EQ(dt.GetDropButton().GetPicture(0), nullptr);
  // Its mask leaves the spin to the record.
  EXPECT_EQ(heard.calls, (std::vector<std::string>{"drop 200"}));
  EXPECT_EQ(dt.GetSpin().GetFlags(), QVSP_FLAG_OWNERDRAWN);
}

TEST_F(DateTimeCtrl, CustomSpinIsTheUpDownChildAndStepsTheField) {
  CQV_DateTimeCtrl dt;
  Listener heard;
  dt.AddListener(&heard);
  const tagSQVCFGDateTime r = record(QVDTC_OPTION_INIT, QVDTC_FLAG_CUSTOMSPIN, DTS_UPDOWN);
  ASSERT_TRUE(dt.Setup(&r));
  HWND h = dt.hwnd();
  set(h, day(2026, 12, 17));
  HWND ud = GetWindow(h, GW_CHILD);
  ASSERT_EQ(dt.GetSpin().hwnd(), ud);
  EXPECT_EQ(className(ud), "msctls_updown32");
  EXPECT_EQ(heard.calls, (std::vector<std::string>{"spin"}));
  EXPECT_EQ(heard.spin, &dt.GetSpin());
  Rect u;
  GetClientRect(ud, &u);
  // The up half shows the pressed picture while held and steps the day.
  SendMessage(ud, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 2));
  EXPECT_EQ(at(ud, 4, 2), RGB(80, 160, 90));  // picture 2
  SendMessage(ud, WM_LBUTTONUP, 0, MAKELPARAM(4, 2));
  EXPECT_EQ(at(ud, 4, 2), RGB(20, 200, 90));  // picture 0
  SendMessage(ud, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, u.bottom - 2));
  SendMessage(ud, WM_LBUTTONUP, 0, MAKELPARAM(4, u.bottom - 2));
  SendMessage(ud, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, u.bottom - 2));
  SendMessage(ud, WM_LBUTTONUP, 0, MAKELPARAM(4, u.bottom - 2));
  EXPECT_EQ(log_.changes, (std::vector<std::string>{"2026-12-18", "2026-12-17", "2026-12-16"}));
  // A picker without an up-down gets no spin.
  CQV_DateTimeCtrl plain;
  tagSQVCFGDateTime p = record(QVDTC_OPTION_INIT, QVDTC_FLAG_CUSTOMSPIN);
  p.id = 201;
  p.position = {20, 60, 160, 84};
  ASSERT_TRUE(plain.Setup(&p));
  EXPECT_EQ(plain.GetSpin().hwnd(), nullptr);
}

TEST_F(DateTimeCtrl, NonClientMarginsPaintTheSkinFrameOnlyWhenSet) {
  struct Case {
    const char* name;
    Rect margins;
    bool skinned;
  } cases[] = {{"no margins", {0, 0, 0, 0}, false}, {"three pixels", {3, 3, 3, 3}, true}};
  // The layer's own frame, for comparison.
  HWND plainPicker = CreateWindowEx(WS_EX_CLIENTEDGE, "SysDateTimePick32", "",
                                    WS_CHILD | WS_VISIBLE, 20, 200, 140, 24, dialog_, 300);
  pumpMessages();
  Rect plainClient;
  clientAreaInWindow(plainPicker, &plainClient);
  const ColorRef plainRing = at(plainPicker, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CQV_DateTimeCtrl dt;
    tagSQVCFGDateTime r =
        record(QVDTC_OPTION_BACKGROUND | (c.skinned ? QVDTC_OPTION_NONCLIENTEDGE : 0), 0);
    r.nonClientEdge = c.margins;
    ASSERT_TRUE(dt.Setup(&r));
    pumpMessages();
    Rect inner;
    clientAreaInWindow(dt.hwnd(), &inner);
    if (c.skinned) {
      EXPECT_FALSE(windowExStyle(dt.hwnd()) & WS_EX_CLIENTEDGE);
      EXPECT_EQ(inner, (Rect{3, 3, 137, 21}));
      EXPECT_EQ(at(dt.hwnd(), 1, 1), kFrame);
      EXPECT_EQ(at(dt.hwnd(), 138, 22), kFrame);
    } else {
      EXPECT_EQ(inner, plainClient);
      EXPECT_EQ(at(dt.hwnd(), 0, 0), plainRing);
    }
    // The background inside is the picture's centre, less the margins.
    EXPECT_EQ(at(dt.hwnd(), inner.left + 100, inner.top + inner.height() / 2), kInside);
    DestroyWindow(dt.hwnd());
  }
}

TEST_F(DateTimeCtrl, BackgroundDrawsNothingForMarginsWiderThanThePicture) {
  CQV_DateTimeCtrl dt;
  EXPECT_FALSE(dt.SetBackground(nullptr, nullptr));
  ASSERT_TRUE(dt.SetBackground(&frame_, nullptr));
  struct Case {
    const char* name;
    Rect margins;
    bool drawn;
  } cases[] = {{"inside", {3, 3, 3, 3}, true},
               {"as wide as the picture", {20, 0, 20, 0}, false},
               {"wider than the picture", {30, 0, 30, 0}, false},
               {"taller than the picture", {0, 15, 0, 15}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bitmap = Bitmap::createCompatible(50, 30);
    DeviceContext dc;
    dc.selectBitmap(bitmap.get());
    dc.fillSolidRect({0, 0, 50, 30}, RGB(255, 0, 255));
    dt.DrawBackground(&dc, {0, 0, 50, 30}, c.margins);
    EXPECT_EQ(dc.getPixel(10, 5) & 0xFFFFFF, c.drawn ? kInside : RGB(255, 0, 255));
    dc.selectBitmap(nullptr);
  }
  // Bad set-up input.
  EXPECT_FALSE(dt.Setup(nullptr));
  tagSQVCFGDateTime missing = record(0, 0);
  missing.options = QVDTC_OPTION_SUBCLASS;
  missing.id = 999;
  EXPECT_FALSE(dt.Setup(&missing));
}

}  // namespace
