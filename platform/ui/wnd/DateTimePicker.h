// The "SysDateTimePick32" class: a date (day, month, year) or, with
// DTS_TIMEFORMAT, a time (hours, minutes, seconds) shown as fields that keys
// edit: Left and Right choose a field, Up and Down step it, digits type it.
// With DTS_UPDOWN the window makes an up-down as its first child that steps
// the chosen field; otherwise the strip at the right (SM_CXVSCROLL wide)
// opens a calendar popup on a click (or F4, Alt+Down), which shows a
// QCalendarWidget kept off screen and painted into the popup's surface. A
// change by the user reaches the parent as WM_NOTIFY DTN_DATETIMECHANGE;
// DTM_SETSYSTEMTIME changes quietly. The non-client area is the layer's
// default; the field's colours come from WM_CTLCOLOREDIT to the parent
// (offered to the window itself first, as every WM_CTLCOLOR is).
//
// User-interface thread only; the calendar needs a QApplication.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/ui/wnd/Window.h"

namespace plat {

constexpr DWORD DTS_UPDOWN = 0x1, DTS_SHOWNONE = 0x2, DTS_SHORTDATEFORMAT = 0x0,
                DTS_LONGDATEFORMAT = 0x4, DTS_TIMEFORMAT = 0x9, DTS_RIGHTALIGN = 0x20;
constexpr UINT DTM_GETSYSTEMTIME = 0x1001, DTM_SETSYSTEMTIME = 0x1002;
constexpr WPARAM GDT_VALID = 0, GDT_NONE = 1;
constexpr LRESULT GDT_ERROR = -1;
constexpr UINT DTN_DROPDOWN = static_cast<UINT>(-754), DTN_CLOSEUP = static_cast<UINT>(-753),
               DTN_DATETIMECHANGE = static_cast<UINT>(-759);

struct SYSTEMTIME {
  std::uint16_t wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0, wHour = 0, wMinute = 0,
                wSecond = 0, wMilliseconds = 0;
  bool operator==(const SYSTEMTIME&) const = default;
};

struct NMDATETIMECHANGE {
  NMHDR nmhdr;
  DWORD dwFlags = GDT_VALID;
  SYSTEMTIME st;
};

// The id of the up-down a DTS_UPDOWN picker makes.
constexpr int kDateTimeUpDownId = 1;

// The open calendar popup of a picker, or null.
HWND dateTimeCalendar(HWND picker);
// Chooses a day in the open calendar as a click on it does: the picker takes
// the date (its time stays), tells its parent and closes the popup. False
// when no calendar is open or the date is not valid.
bool chooseCalendarDate(HWND picker, const SYSTEMTIME& date);
// Tests: called each time a picker's calendar has opened.
using CalendarOpenedHook = std::function<void(HWND picker, HWND calendar)>;
void setCalendarOpenedHookForTesting(CalendarOpenedHook hook);

}  // namespace plat
