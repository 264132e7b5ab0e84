// The "SysDateTimePick32" class procedure (fields, keys, the up-down child,
// painting and notifications) and its calendar popup over a QCalendarWidget.
//
// User-interface thread only.
#include "platform/ui/wnd/DateTimePicker.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Log.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/wnd/UpDown.h"
#include "platform/ui/wnd/WndInternal.h"

namespace plat {

namespace {

constexpr const char* kCalendarClass = "DateTimePickCalendar";

enum class Kind { Day, Month, Year, Hour, Minute, Second };

struct Field {
  Kind kind;
  int digits;
  const char* after;  // the separator that follows it
};

const Field kDateFields[] = {{Kind::Day, 2, "."}, {Kind::Month, 2, "."}, {Kind::Year, 4, ""}};
const Field kTimeFields[] = {{Kind::Hour, 2, ":"}, {Kind::Minute, 2, ":"}, {Kind::Second, 2, ""}};

struct PickerState {
  SYSTEMTIME st;
  int field = 0;       // the chosen field
  int typed = 0;       // digits typed into it so far
  int typedValue = 0;  // their number (the field may show it raised to its minimum)
  HWND upDown = nullptr;
  HWND calendar = nullptr;
  std::vector<Rect> fieldRects;  // client coordinates, from the last layout
};

struct CalendarState {
  HWND picker = nullptr;
  std::unique_ptr<QCalendarWidget> widget;
  bool closing = false;
};

std::map<HWND, PickerState>& pickers() {
  static std::map<HWND, PickerState> s;
  return s;
}
std::map<HWND, CalendarState>& calendars() {
  static std::map<HWND, CalendarState> s;
  return s;
}
CalendarOpenedHook& openedHook() {
  static CalendarOpenedHook hook;
  return hook;
}

PickerState* pickerOf(HWND h) {
  auto it = pickers().find(h);
  return it == pickers().end() ? nullptr : &it->second;
}
CalendarState* calendarOf(HWND h) {
  auto it = calendars().find(h);
  return it == calendars().end() ? nullptr : &it->second;
}

bool timeFormat(HWND h) { return (windowStyle(h) & DTS_TIMEFORMAT) == DTS_TIMEFORMAT; }
const Field* fieldsOf(HWND h) { return timeFormat(h) ? kTimeFields : kDateFields; }
constexpr int kFieldCount = 3;

QDate dateOf(const SYSTEMTIME& st) { return QDate(st.wYear, st.wMonth, st.wDay); }

bool validTime(const SYSTEMTIME& st) {
  return dateOf(st).isValid() && st.wYear >= 1601 && st.wYear <= 9999 && st.wHour < 24 &&
         st.wMinute < 60 && st.wSecond < 60 && st.wMilliseconds < 1000;
}

void fillDayOfWeek(SYSTEMTIME& st) {
  const QDate d = dateOf(st);
  if (d.isValid()) st.wDayOfWeek = static_cast<std::uint16_t>(d.dayOfWeek() % 7);  // Sunday 0
}

SYSTEMTIME now() {
  const QDateTime t = QDateTime::currentDateTime();
  SYSTEMTIME st;
  st.wYear = static_cast<std::uint16_t>(t.date().year());
  st.wMonth = static_cast<std::uint16_t>(t.date().month());
  st.wDay = static_cast<std::uint16_t>(t.date().day());
  st.wHour = static_cast<std::uint16_t>(t.time().hour());
  st.wMinute = static_cast<std::uint16_t>(t.time().minute());
  st.wSecond = static_cast<std::uint16_t>(t.time().second());
  fillDayOfWeek(st);
  return st;
}

int valueOf(const SYSTEMTIME& st, Kind k) {
  switch (k) {
    case Kind::Day:
      return st.wDay;
    case Kind::Month:
      return st.wMonth;
    case Kind::Year:
      return st.wYear;
    case Kind::Hour:
      return st.wHour;
    case Kind::Minute:
      return st.wMinute;
    default:
      return st.wSecond;
  }
}

int daysIn(const SYSTEMTIME& st) {
  const QDate first(st.wYear, st.wMonth, 1);
  return first.isValid() ? first.daysInMonth() : 31;
}

void range(const SYSTEMTIME& st, Kind k, int* lo, int* hi) {
  switch (k) {
    case Kind::Day:
      *lo = 1, *hi = daysIn(st);
      break;
    case Kind::Month:
      *lo = 1, *hi = 12;
      break;
    case Kind::Year:
      *lo = 1601, *hi = 9999;
      break;
    case Kind::Hour:
      *lo = 0, *hi = 23;
      break;
    default:
      *lo = 0, *hi = 59;
      break;
  }
}

void setValue(SYSTEMTIME& st, Kind k, int v) {
  const auto u = static_cast<std::uint16_t>(v);
  switch (k) {
    case Kind::Day:
      st.wDay = u;
      break;
    case Kind::Month:
      st.wMonth = u;
      break;
    case Kind::Year:
      st.wYear = u;
      break;
    case Kind::Hour:
      st.wHour = u;
      break;
    case Kind::Minute:
      st.wMinute = u;
      break;
    default:
      st.wSecond = u;
      break;
  }
  // A shorter month or a year without 29 February pulls the day in.
  st.wDay = static_cast<std::uint16_t>(std::clamp<int>(st.wDay, 1, daysIn(st)));
  fillDayOfWeek(st);
}

std::string fieldText(const SYSTEMTIME& st, const Field& f) {
  char b[8];
  std::snprintf(b, sizeof b, "%0*d", f.digits, valueOf(st, f.kind));
  return b;
}

void notifyParent(HWND h, UINT code) {
  PickerState* s = pickerOf(h);
  HWND parent = GetParent(h);
  if (!s || !parent) return;
  NMDATETIMECHANGE nm;
  nm.nmhdr.hwndFrom = h;
  nm.nmhdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(h));
  nm.nmhdr.code = code;
  nm.st = s->st;
  SendMessage(parent, WM_NOTIFY, nm.nmhdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

void changed(HWND h) {
  InvalidateRect(h, nullptr, true);
  notifyParent(h, DTN_DATETIMECHANGE);
}

void stepField(HWND h, PickerState& s, int delta) {
  const Field& f = fieldsOf(h)[s.field];
  int lo = 0, hi = 0;
  range(s.st, f.kind, &lo, &hi);
  int v = valueOf(s.st, f.kind) + delta;
  if (f.kind == Kind::Year)
    v = std::clamp(v, lo, hi);
  else if (v > hi)
    v = lo;
  else if (v < lo)
    v = hi;
  s.typed = 0;
  if (v == valueOf(s.st, f.kind)) return;
  setValue(s.st, f.kind, v);
  changed(h);
}

void typeDigit(HWND h, PickerState& s, int digit) {
  const Field& f = fieldsOf(h)[s.field];
  int lo = 0, hi = 0;
  range(s.st, f.kind, &lo, &hi);
  int v = s.typed ? s.typedValue * 10 + digit : digit;
  if (v > hi) {  // too large with the earlier digits: start again
    v = digit;
    s.typed = 0;
  }
  ++s.typed;
  s.typedValue = v;
  setValue(s.st, f.kind, std::max(v, lo));
  if (s.typed >= f.digits && s.field + 1 < kFieldCount) {
    ++s.field;
    s.typed = 0;
  }
  changed(h);
}

Rect stripOf(HWND h) {
  Rect c;
  GetClientRect(h, &c);
  return {std::max(c.left, c.right - GetSystemMetrics(SM_CXVSCROLL)), c.top, c.right, c.bottom};
}

// Field rectangles of the text, laid out with the window's font.
void layoutFields(HWND h, PickerState& s, DeviceContext* dc) {
  HFONT font = reinterpret_cast<HFONT>(SendMessage(h, WM_GETFONT, 0, 0));
  dc->selectFont(font ? font : stockFont(StockObject::DefaultGuiFont));
  Rect c;
  GetClientRect(h, &c);
  const Field* fields = fieldsOf(h);
  s.fieldRects.clear();
  int x = c.left + 3;
  for (int i = 0; i < kFieldCount; ++i) {
    const Size w = dc->textExtent(fieldText(s.st, fields[i]));
    s.fieldRects.push_back({x, c.top + 1, x + w.cx, c.bottom - 1});
    x += w.cx + dc->textExtent(fields[i].after).cx;
  }
}

void paint(HWND h, PickerState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (dc) {
    // The parent's colours (after the window itself had them offered).
    HWND parent = GetParent(h);
    dc->setTextColor(GetSysColor(COLOR_WINDOWTEXT));
    if (parent)
      SendMessage(parent, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
                  reinterpret_cast<LPARAM>(h));
    if (IsWindow(h)) {
      layoutFields(h, s, dc);
      dc->setBkMode(BkMode::Transparent);
      const Field* fields = fieldsOf(h);
      const bool focused = GetFocus() == h;
      const ColorRef text = IsWindowEnabled(h) ? dc->textColor() : GetSysColor(COLOR_BTNSHADOW);
      for (int i = 0; i < kFieldCount; ++i) {
        Rect r = s.fieldRects[static_cast<std::size_t>(i)];
        const bool chosen = focused && i == s.field;
        if (chosen) dc->fillSolidRect(r, GetSysColor(COLOR_HIGHLIGHT));
        dc->setTextColor(chosen ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
        dc->drawText(fieldText(s.st, fields[i]), &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
        Rect sep{r.right, r.top, r.right + 20, r.bottom};
        dc->setTextColor(text);
        dc->drawText(fields[i].after, &sep, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      }
      if (!(windowStyle(h) & DTS_UPDOWN)) {
        const Rect strip = stripOf(h);
        drawRaisedFace(dc, strip, s.calendar != nullptr);
        drawArrowGlyph(dc, strip, true, false, text);
      }
    }
  }
  EndPaint(h, &ps);
}

void placeUpDown(HWND h, PickerState& s) {
  if (!IsWindow(s.upDown)) return;
  const Rect strip = stripOf(h);
  SetWindowPos(s.upDown, nullptr, strip.left, strip.top, strip.width(), strip.height(),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---------------------------------------------------------------------------
// The calendar popup.

void closeCalendar(HWND popup) {
  if (CalendarState* c = calendarOf(popup); c && !c->closing) {
    c->closing = true;
    DestroyWindow(popup);
  }
}

// A day was chosen in the calendar (its click signal): the picker takes it;
// the popup closes from the queue, since the signal's widget is on the stack.
void calendarChosen(HWND popup, const QDate& d) {
  CalendarState* c = calendarOf(popup);
  if (!c || !d.isValid()) return;
  HWND picker = c->picker;
  PostMessage(popup, WM_CLOSE, 0, 0);
  PickerState* s = pickerOf(picker);
  if (!s) return;
  SYSTEMTIME st = s->st;
  st.wYear = static_cast<std::uint16_t>(d.year());
  st.wMonth = static_cast<std::uint16_t>(d.month());
  st.wDay = static_cast<std::uint16_t>(d.day());
  fillDayOfWeek(st);
  if (!validTime(st)) return;
  const bool differs = !(st == s->st);
  s->st = st;
  if (differs) changed(picker);
}

LRESULT calendarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CalendarState* c = calendarOf(hwnd);
  if (!c || !c->widget) return DefWindowProc(hwnd, msg, wParam, lParam);
  QCalendarWidget* w = c->widget.get();
  switch (msg) {
    case WM_NCDESTROY: {
      HWND picker = c->picker;
      std::unique_ptr<QCalendarWidget> gone = std::move(c->widget);
      calendars().erase(hwnd);
      gone.reset();
      if (PickerState* s = pickerOf(picker)) {
        s->calendar = nullptr;
        InvalidateRect(picker, nullptr, true);
        notifyParent(picker, DTN_CLOSEUP);
      }
      return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_CLOSE:
      closeCalendar(hwnd);
      return 0;
    case WM_CAPTURECHANGED:
      if (!c->closing && reinterpret_cast<HWND>(lParam) != hwnd) PostMessage(hwnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE: {
      const QPoint p(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      if (!QRect(QPoint(0, 0), w->size()).contains(p)) {
        if (msg == WM_LBUTTONDOWN) closeCalendar(hwnd);  // a click outside
        return 0;
      }
      QWidget* target = w->childAt(p);
      if (!target) target = w;
      const QPoint local = target->mapFrom(w, p);
      const QEvent::Type type = msg == WM_LBUTTONDOWN ? QEvent::MouseButtonPress
                                : msg == WM_LBUTTONUP ? QEvent::MouseButtonRelease
                                                      : QEvent::MouseMove;
      const Qt::MouseButton button = msg == WM_MOUSEMOVE ? Qt::NoButton : Qt::LeftButton;
      const Qt::MouseButtons held = (wParam & MK_LBUTTON) ? Qt::LeftButton : Qt::NoButton;
      QMouseEvent e(type, QPointF(local), QPointF(local), button, held, Qt::NoModifier);
      QCoreApplication::sendEvent(target, &e);
      if (IsWindow(hwnd)) InvalidateRect(hwnd, nullptr, false);
      return 0;
    }
    case WM_KEYDOWN: {
      if (wParam == VK_ESCAPE) {
        closeCalendar(hwnd);
        return 0;
      }
      if (wParam == VK_RETURN) {
        calendarChosen(hwnd, w->selectedDate());
        return 0;
      }
      const int key = wParam == VK_LEFT    ? Qt::Key_Left
                      : wParam == VK_RIGHT ? Qt::Key_Right
                      : wParam == VK_UP    ? Qt::Key_Up
                      : wParam == VK_DOWN  ? Qt::Key_Down
                      : wParam == VK_PRIOR ? Qt::Key_PageUp
                      : wParam == VK_NEXT  ? Qt::Key_PageDown
                                           : 0;
      if (key) {
        QWidget* view = w->findChild<QAbstractItemView*>();
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(view ? view : static_cast<QWidget*>(w), &e);
        InvalidateRect(hwnd, nullptr, false);
      }
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      Rect cr;
      GetClientRect(hwnd, &cr);
      if (dc && cr.width() > 0 && cr.height() > 0) {
        QImage image(cr.width(), cr.height(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        w->render(&image, QPoint(), QRegion(),
                  QWidget::DrawChildren | QWidget::DrawWindowBackground);
        BitmapInfo info;
        info.bmiHeader.biWidth = cr.width();
        info.bmiHeader.biHeight = -cr.height();
        info.bmiHeader.biBitCount = 32;
        dc->setDIBitsToDevice(0, 0, cr.width(), cr.height(), 0, 0, 0, cr.height(),
                              image.constBits(), info, DIB_RGB_COLORS,
                              static_cast<std::size_t>(image.sizeInBytes()));
      }
      EndPaint(hwnd, &ps);
      return 0;
    }
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

void openCalendar(HWND h, PickerState& s) {
  if (s.calendar || (windowStyle(h) & DTS_UPDOWN) || !IsWindowEnabled(h)) return;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    log(LogLevel::Warning, "SysDateTimePick32: no QApplication for the calendar");
    return;
  }
  WNDCLASS wc;
  if (!GetClassInfo(kCalendarClass, &wc)) {
    wc.lpszClassName = kCalendarClass;
    wc.lpfnWndProc = calendarProc;
    wc.style = CS_SAVEBITS;
    RegisterClass(wc);
  }
  notifyParent(h, DTN_DROPDOWN);
  const PickerState* live = pickerOf(h);
  if (!live || live->calendar) return;
  auto widget = std::make_unique<QCalendarWidget>();
  widget->setAttribute(Qt::WA_DontShowOnScreen);
  widget->setSelectedDate(dateOf(live->st));
  const QSize size = widget->sizeHint();
  widget->resize(size);
  widget->show();
  Rect wr;
  GetWindowRect(h, &wr);
  Rect frame{0, 0, size.width(), size.height()};
  AdjustWindowRectEx(&frame, WS_POPUP | WS_BORDER, false, WS_EX_TOOLWINDOW);
  const int x = (windowStyle(h) & DTS_RIGHTALIGN) ? wr.right - frame.width() : wr.left;
  HWND popup =
      CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kCalendarClass, "", WS_POPUP | WS_BORDER, x,
                     wr.bottom, frame.width(), frame.height(), GetAncestorTopLevel(h), 0);
  if (!popup) return;
  CalendarState& c = calendars()[popup];
  c.picker = h;
  c.widget = std::move(widget);
  QObject::connect(c.widget.get(), &QCalendarWidget::clicked, c.widget.get(),
                   [popup](QDate d) { calendarChosen(popup, d); });
  QObject::connect(c.widget.get(), &QCalendarWidget::currentPageChanged, c.widget.get(),
                   [popup](int, int) {
                     if (IsWindow(popup)) InvalidateRect(popup, nullptr, false);
                   });
  if (PickerState* p = pickerOf(h)) p->calendar = popup;
  ShowWindow(popup, SW_SHOWNOACTIVATE);
  SetCapture(popup);
  InvalidateRect(h, nullptr, true);
  if (openedHook()) openedHook()(h, popup);
}

int fieldAt(const PickerState& s, Point p) {
  for (std::size_t i = 0; i < s.fieldRects.size(); ++i) {
    const Rect& r = s.fieldRects[i];
    if (p.x >= r.left && p.x < r.right + 4) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

HWND dateTimeCalendar(HWND picker) {
  PickerState* s = pickerOf(picker);
  return s && IsWindow(s->calendar) ? s->calendar : nullptr;
}

bool chooseCalendarDate(HWND picker, const SYSTEMTIME& date) {
  HWND popup = dateTimeCalendar(picker);
  CalendarState* c = calendarOf(popup);
  const QDate d = dateOf(date);
  if (!c || !c->widget || !d.isValid()) return false;
  c->widget->setSelectedDate(d);
  emit c->widget->clicked(d);
  return true;
}

void setCalendarOpenedHookForTesting(CalendarOpenedHook hook) { openedHook() = std::move(hook); }

LRESULT dateTimeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCDESTROY) {
    if (PickerState* s = pickerOf(hwnd)) {
      HWND popup = s->calendar;
      s->calendar = nullptr;
      if (CalendarState* c = calendarOf(popup)) c->picker = nullptr;
      pickers().erase(hwnd);
      if (IsWindow(popup)) DestroyWindow(popup);
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
  }
  if (!IsWindow(hwnd)) return 0;
  auto [it, fresh] = pickers().try_emplace(hwnd);
  PickerState* s = &it->second;
  if (fresh) s->st = now();
  switch (msg) {
    case WM_CREATE:
      if (windowStyle(hwnd) & DTS_UPDOWN) {
        const Rect strip = stripOf(hwnd);
        HWND ud = CreateWindowEx(0, "msctls_updown32", "", WS_CHILD | WS_VISIBLE, strip.left,
                                 strip.top, strip.width(), strip.height(), hwnd, kDateTimeUpDownId);
        if ((s = pickerOf(hwnd))) {
          s->upDown = ud;
          // Up steps forwards; the picker answers each step itself.
          SendMessage(ud, UDM_SETRANGE32, 0, 100);
          SendMessage(ud, UDM_SETPOS32, 0, 50);
        }
      }
      return 0;
    case WM_SIZE:
      placeUpDown(hwnd, *s);
      return 0;
    case DTM_GETSYSTEMTIME:
      if (auto* out = reinterpret_cast<SYSTEMTIME*>(lParam)) {
        *out = s->st;
        return GDT_VALID;
      }
      return GDT_ERROR;
    case DTM_SETSYSTEMTIME: {
      const auto* in = reinterpret_cast<const SYSTEMTIME*>(lParam);
      if (wParam != GDT_VALID || !in || !validTime(*in)) return 0;
      s->st = *in;
      fillDayOfWeek(s->st);
      s->typed = 0;
      InvalidateRect(hwnd, nullptr, true);
      return 1;
    }
    case WM_NOTIFY: {
      const auto* nm = reinterpret_cast<const NMUPDOWN*>(lParam);
      if (nm && nm->hdr.hwndFrom == s->upDown && nm->hdr.code == UDN_DELTAPOS) {
        if (nm->iDelta) stepField(hwnd, *s, nm->iDelta > 0 ? 1 : -1);
        return 1;  // the up-down keeps its own position
      }
      return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_VSCROLL:
      return 0;  // the up-down's reports; its steps came through UDN_DELTAPOS
    case WM_LBUTTONDOWN: {
      SetFocus(hwnd);
      if (!(s = pickerOf(hwnd))) return 0;
      const Point p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (!(windowStyle(hwnd) & DTS_UPDOWN) && PtInRect(stripOf(hwnd), p)) {
        openCalendar(hwnd, *s);
        return 0;
      }
      const int f = fieldAt(*s, p);
      if (f >= 0 && f != s->field) {
        s->field = f;
        s->typed = 0;
        InvalidateRect(hwnd, nullptr, true);
      }
      return 0;
    }
    case WM_KEYDOWN:
      if (IsWindow(s->calendar)) return SendMessage(s->calendar, msg, wParam, lParam);
      switch (wParam) {
        case VK_LEFT:
        case VK_RIGHT:
          s->field = std::clamp(s->field + (wParam == VK_LEFT ? -1 : 1), 0, kFieldCount - 1);
          s->typed = 0;
          InvalidateRect(hwnd, nullptr, true);
          return 0;
        case VK_HOME:
        case VK_END:
          s->field = wParam == VK_HOME ? 0 : kFieldCount - 1;
          s->typed = 0;
          InvalidateRect(hwnd, nullptr, true);
          return 0;
        case VK_UP:
        case VK_DOWN:
          if (GetKeyState(VK_MENU) & 0x8000) {
            if (wParam == VK_DOWN) openCalendar(hwnd, *s);
            return 0;
          }
          stepField(hwnd, *s, wParam == VK_UP ? 1 : -1);
          return 0;
        case VK_F4:
          openCalendar(hwnd, *s);
          return 0;
        default:
          return DefWindowProc(hwnd, msg, wParam, lParam);
      }
    case WM_CHAR:
      if (wParam >= '0' && wParam <= '9') typeDigit(hwnd, *s, static_cast<int>(wParam - '0'));
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, true);
      return 0;
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      if (!dc) return 0;
      HWND parent = GetParent(hwnd);
      HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessage(parent, WM_CTLCOLOREDIT, wParam,
                                                                   reinterpret_cast<LPARAM>(hwnd)))
                            : nullptr;
      Rect c;
      GetClientRect(hwnd, &c);
      if (brush)
        dc->fillRect(c, brush);
      else
        dc->fillSolidRect(c, GetSysColor(COLOR_WINDOW));
      return 1;
    }
    case WM_PAINT:
      paint(hwnd, *s);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat
