// The date-time picker class: its value by DTM_ messages, fields edited by
// keys and digits with DTN_DATETIMECHANGE, the up-down child that steps the
// chosen field, and the calendar popup opened from the arrow strip that
// picks a day, closes on Escape or a click outside, and is painted.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/wnd/DateTimePicker.h"
#include "platform/ui/wnd/UpDown.h"
#include "tests/platform/ui/WndRecorder.h"

namespace plat {
namespace {

SYSTEMTIME date(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
  SYSTEMTIME st;
  st.wYear = static_cast<std::uint16_t>(y);
  st.wMonth = static_cast<std::uint16_t>(m);
  st.wDay = static_cast<std::uint16_t>(d);
  st.wHour = static_cast<std::uint16_t>(h);
  st.wMinute = static_cast<std::uint16_t>(min);
  st.wSecond = static_cast<std::uint16_t>(s);
  return st;
}

std::string text(const SYSTEMTIME& st) {
  char b[40];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d", st.wYear, st.wMonth, st.wDay,
                st.wHour, st.wMinute, st.wSecond);
  return b;
}

// Logs the picker's notifications: "change <time>", "drop", "close".
class PickerParent : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_NOTIFY) {
      const auto* nm = reinterpret_cast<const NMDATETIMECHANGE*>(lParam);
      if (nm->nmhdr.code == DTN_DATETIMECHANGE) log.push_back("change " + text(nm->st));
      if (nm->nmhdr.code == DTN_DROPDOWN) log.push_back("drop");
      if (nm->nmhdr.code == DTN_CLOSEUP) log.push_back("close");
    }
    return defaultProc(msg, wParam, lParam);
  }
  std::vector<std::string> log;
};

class WndDateTimePicker : public WndMessage {
 protected:
  void SetUp() override {
    WndMessage::SetUp();
    top_ = createWindowWith(&parent_, 0, "Static", "", WS_POPUP | WS_VISIBLE, {100, 100, 400, 400},
                            nullptr, 0);
  }
  void TearDown() override {
    setCalendarOpenedHookForTesting(nullptr);
    WndMessage::TearDown();
  }
  HWND picker(DWORD style, const SYSTEMTIME& st) {
    HWND h = CreateWindowEx(WS_EX_CLIENTEDGE, "SysDateTimePick32", "",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 10, 10, 140, 24, top_, 12);
    EXPECT_EQ(SendMessage(h, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st)), 1);
    return h;
  }
  static std::string value(HWND h) {
    SYSTEMTIME st;
    EXPECT_EQ(SendMessage(h, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)), GDT_VALID);
    return text(st);
  }
  static void keys(HWND h, std::initializer_list<unsigned> vks) {
    for (unsigned vk : vks) SendMessage(h, WM_KEYDOWN, vk, 0);
  }
  static void type(HWND h, const std::string& digits) {
    for (char c : digits) SendMessage(h, WM_CHAR, static_cast<WPARAM>(c), 0);
  }
  PickerParent parent_;
  HWND top_ = nullptr;
};

TEST_F(WndDateTimePicker, SystemTimeIsSetQuietlyAndBadTimesAreRefused) {
  HWND h = picker(0, date(2026, 12, 17, 20, 30, 5));
  EXPECT_EQ(value(h), "2026-12-17 20:30:05");
  SYSTEMTIME st;
  SendMessage(h, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
  EXPECT_EQ(st.wDayOfWeek, 4);  // a Thursday
  for (const SYSTEMTIME& bad : {date(2026, 2, 29), date(2026, 13, 1), date(2026, 1, 1, 24),
                                date(2026, 1, 1, 0, 60), date(1600, 1, 1)}) {
    SCOPED_TRACE(text(bad));
    EXPECT_EQ(SendMessage(h, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&bad)), 0);
    EXPECT_EQ(value(h), "2026-12-17 20:30:05");
  }
  EXPECT_EQ(SendMessage(h, DTM_SETSYSTEMTIME, GDT_NONE, 0), 0);
  EXPECT_EQ(SendMessage(h, DTM_GETSYSTEMTIME, 0, 0), GDT_ERROR);
  EXPECT_TRUE(parent_.log.empty());
}

TEST_F(WndDateTimePicker, KeysAndDigitsEditTheFields) {
  struct Case {
    const char* name;
    DWORD style;
    SYSTEMTIME start;
    std::vector<unsigned> keys;
    std::string digits;
    std::string want;
  } cases[] = {
      {"up steps the day", 0, date(2026, 12, 17), {VK_UP}, "", "2026-12-18 00:00:00"},
      {"the day wraps in its month", 0, date(2026, 12, 31), {VK_UP}, "", "2026-12-01 00:00:00"},
      {"a shorter month pulls the day in",
       0,
       date(2026, 1, 31),
       {VK_RIGHT, VK_UP},
       "",
       "2026-02-28 00:00:00"},
      {"the month wraps downwards",
       0,
       date(2026, 1, 15),
       {VK_RIGHT, VK_DOWN},
       "",
       "2026-12-15 00:00:00"},
      {"a year without 29 February",
       0,
       date(2024, 2, 29),
       {VK_END, VK_UP},
       "",
       "2025-02-28 00:00:00"},
      {"two digits fill the day, then the month",
       0,
       date(2026, 12, 17),
       {},
       "0503",
       "2026-03-05 00:00:00"},
      {"a digit too large starts again", 0, date(2026, 2, 10), {}, "39", "2026-02-09 00:00:00"},
      {"four digits type the year", 0, date(2026, 12, 17), {VK_END}, "1999", "1999-12-17 00:00:00"},
      {"time: the hour wraps",
       DTS_TIMEFORMAT,
       date(2026, 12, 17, 23, 5, 9),
       {VK_UP},
       "",
       "2026-12-17 00:05:09"},
      {"time: seconds typed",
       DTS_TIMEFORMAT,
       date(2026, 12, 17, 23, 5, 9),
       {VK_END},
       "42",
       "2026-12-17 23:05:42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    parent_.log.clear();
    HWND h = picker(c.style, c.start);
    for (unsigned vk : c.keys) SendMessage(h, WM_KEYDOWN, vk, 0);
    type(h, c.digits);
    EXPECT_EQ(value(h), c.want);
    ASSERT_FALSE(parent_.log.empty());
    EXPECT_EQ(parent_.log.back(), "change " + c.want);
    DestroyWindow(h);
  }
}

TEST_F(WndDateTimePicker, UpDownChildStepsTheChosenField) {
  HWND h = picker(DTS_UPDOWN, date(2026, 12, 17));
  HWND ud = GetWindow(h, GW_CHILD);
  ASSERT_NE(ud, nullptr);
  EXPECT_EQ(className(ud), "msctls_updown32");
  Rect c, u;
  GetClientRect(h, &c);
  GetWindowRect(ud, &u);
  EXPECT_EQ(u.width(), GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(u.height(), c.height());
  keys(h, {VK_RIGHT});  // the month
  SendMessage(ud, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 2));
  SendMessage(ud, WM_LBUTTONUP, 0, MAKELPARAM(4, 2));
  SendMessage(ud, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, c.height() - 2));
  SendMessage(ud, WM_LBUTTONUP, 0, MAKELPARAM(4, c.height() - 2));
  SendMessage(ud, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, c.height() - 2));
  SendMessage(ud, WM_LBUTTONUP, 0, MAKELPARAM(4, c.height() - 2));
  EXPECT_EQ(parent_.log,
            (std::vector<std::string>{"change 2026-01-17 00:00:00", "change 2026-12-17 00:00:00",
                                      "change 2026-11-17 00:00:00"}));
  // No calendar for an up-down picker.
  SendMessage(h, WM_KEYDOWN, VK_F4, 0);
  EXPECT_EQ(dateTimeCalendar(h), nullptr);
}

// Answers the picker's WM_CTLCOLOREDIT with its own brush, when offered
// the reflected message.
class OwnColours : public WindowBehavior {
 public:
  bool onChildNotify(UINT msg, WPARAM wParam, LPARAM, LRESULT* result) override {
    if (msg != WM_CTLCOLOREDIT) return false;
    reinterpret_cast<HDC>(wParam)->setTextColor(RGB(255, 255, 255));
    *result = reinterpret_cast<LRESULT>(brush.get());
    return true;
  }
  std::unique_ptr<Brush> brush = Brush::solid(RGB(20, 40, 60));
};

TEST_F(WndDateTimePicker, FieldColoursComeFromTheReflectedCtlColor) {
  // The parent's brush, then the picker's own answer to the reflection.
  struct ParentColours : public WindowBehavior {
    LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
      if (msg == WM_CTLCOLOREDIT) return reinterpret_cast<LRESULT>(brush.get());
      return defaultProc(msg, wParam, lParam);
    }
    std::unique_ptr<Brush> brush = Brush::solid(RGB(200, 220, 180));
  } parentColours;
  attachBehavior(top_, &parentColours);
  HWND h = picker(0, date(2026, 12, 17));
  pumpMessages();
  Rect inner;
  clientAreaInWindow(h, &inner);
  auto pixel = [&](int x, int y) {
    auto b = composeWindow(h);
    return colorRefFromBgra(b->surface().row32(y)[x]) & 0xFFFFFF;
  };
  EXPECT_EQ(pixel(inner.left + 100, inner.top + 3), RGB(200, 220, 180));
  OwnColours own;
  attachBehavior(h, &own);
  InvalidateRect(h, nullptr, true);
  pumpMessages();
  EXPECT_EQ(pixel(inner.left + 100, inner.top + 3), RGB(20, 40, 60));
  // The text takes the answer's colour too.
  int light = 0;
  for (int x = inner.left; x < inner.left + 60; ++x)
    for (int y = inner.top; y < inner.bottom; ++y)
      if (GetRValue(pixel(x, y)) > 150) ++light;  // light glyphs on the dark brush
  EXPECT_GT(light, 10);
  detachBehavior(h, &own);
  detachBehavior(top_, &parentColours);
}

TEST_F(WndDateTimePicker, ArrowStripOpensTheCalendarThatPicksADay) {
  HWND h = picker(0, date(2026, 12, 17, 8, 15, 0));
  HWND opened = nullptr;
  setCalendarOpenedHookForTesting([&](HWND p, HWND cal) {
    EXPECT_EQ(p, h);
    opened = cal;
  });
  Rect c;
  GetClientRect(h, &c);
  // A click on the text does not open it; one on the strip does.
  SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(dateTimeCalendar(h), nullptr);
  SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON,
              MAKELPARAM(c.right - GetSystemMetrics(SM_CXVSCROLL) / 2, c.height() / 2));
  HWND cal = dateTimeCalendar(h);
  ASSERT_NE(cal, nullptr);
  EXPECT_EQ(opened, cal);
  EXPECT_EQ(GetCapture(), cal);
  // It opens below the picker.
  Rect pr, cr;
  GetWindowRect(h, &pr);
  GetWindowRect(cal, &cr);
  EXPECT_EQ(cr.left, pr.left);
  EXPECT_EQ(cr.top, pr.bottom);
  pumpMessages();
  EXPECT_TRUE(saveScreenPng({100, 100, 400, 400},
                            (std::filesystem::current_path() / "wnd_date_calendar.png").string()));
  // The calendar shows something other than its background.
  auto shown = composeWindow(cal);
  int dark = 0;
  for (int y = 0; y < shown->height(); ++y)
    for (int x = 0; x < shown->width(); ++x)
      if ((colorRefFromBgra(shown->surface().row32(y)[x]) & 0xFF) < 80) ++dark;
  EXPECT_GT(dark, 100);

  ASSERT_TRUE(chooseCalendarDate(h, date(2027, 3, 5)));
  EXPECT_EQ(value(h), "2027-03-05 08:15:00");  // the time stays
  pumpMessages();
  EXPECT_EQ(dateTimeCalendar(h), nullptr);
  EXPECT_FALSE(IsWindow(cal));
  EXPECT_EQ(parent_.log, (std::vector<std::string>{"drop", "change 2027-03-05 08:15:00", "close"}));
  EXPECT_FALSE(chooseCalendarDate(h, date(2027, 3, 6)));
}

TEST_F(WndDateTimePicker, CalendarKeysMoveTheDayAndReturnChoosesIt) {
  HWND h = picker(0, date(2026, 12, 17));
  SendMessage(h, WM_KEYDOWN, VK_F4, 0);
  HWND cal = dateTimeCalendar(h);
  ASSERT_NE(cal, nullptr);
  keys(h, {VK_RIGHT, VK_DOWN, VK_RETURN});  // a day on, a week on
  pumpMessages();
  EXPECT_FALSE(IsWindow(cal));
  EXPECT_EQ(value(h), "2026-12-25 00:00:00");
  EXPECT_EQ(parent_.log, (std::vector<std::string>{"drop", "change 2026-12-25 00:00:00", "close"}));
}

TEST_F(WndDateTimePicker, AClickOnADayOfTheCalendarChoosesIt) {
  HWND h = picker(0, date(2026, 12, 17, 9, 30, 0));
  SendMessage(h, WM_KEYDOWN, VK_F4, 0);
  HWND cal = dateTimeCalendar(h);
  ASSERT_NE(cal, nullptr);
  // The middle of the lower part is a day of the shown month's weeks.
  Rect c;
  GetClientRect(cal, &c);
  const LPARAM at = MAKELPARAM(c.width() / 2, c.height() * 2 / 3);
  SendMessage(cal, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessage(cal, WM_LBUTTONUP, 0, at);
  pumpMessages();
  EXPECT_FALSE(IsWindow(cal));
  const std::string chosen = value(h);
  EXPECT_EQ(chosen.substr(0, 8), "2026-12-");
  EXPECT_NE(chosen.substr(0, 10), "2026-12-17");  // a later week than the selected day
  EXPECT_EQ(chosen.substr(10), " 09:30:00");
  EXPECT_EQ(parent_.log, (std::vector<std::string>{"drop", "change " + chosen, "close"}));
}

TEST_F(WndDateTimePicker, CalendarClosesOnEscapeAndOnAClickOutside) {
  HWND h = picker(0, date(2026, 12, 17));
  for (int way = 0; way < 2; ++way) {
    SCOPED_TRACE(way == 0 ? "Escape" : "click outside");
    parent_.log.clear();
    SendMessage(h, WM_KEYDOWN, VK_F4, 0);
    HWND cal = dateTimeCalendar(h);
    ASSERT_NE(cal, nullptr);
    if (way == 0)
      SendMessage(h, WM_KEYDOWN, VK_ESCAPE, 0);  // keys reach it through the picker
    else
      SendMessage(cal, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(-20, -20));
    pumpMessages();
    EXPECT_FALSE(IsWindow(cal));
    EXPECT_EQ(parent_.log, (std::vector<std::string>{"drop", "close"}));
    EXPECT_EQ(value(h), "2026-12-17 00:00:00");
  }
}

}  // namespace
}  // namespace plat
