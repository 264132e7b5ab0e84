// The edit field: value model, flags, keys, wheel, mouse drags, focus and
// notifications. The look is in CQV_EditLook.cpp.
#include "RIRIDLibraries/ririd/Source/CQV_Edit.h"
#include "RIRIDLibraries/ririd/Source/CQV_ScrollBar.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"
#include "platform/ui/gdi/DeviceContext.h"

namespace {

// Numbers are read and written with a point, whatever the process locale
// (Qt sets the user's locale at start-up).
class CLocaleScope {
 public:
  CLocaleScope() : old_(uselocale(cLocale())) {}
  ~CLocaleScope() { uselocale(old_); }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  static locale_t cLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
  }
  locale_t old_;
};

// The library flag that makes every edit report Enter.
constexpr uint32_t kLibraryNotifyEnter = 0x8;

bool keyDown(int vk) { return plat::GetAsyncKeyState(vk) < 0; }

}  // namespace

CQV_Edit::CQV_Edit(plat::HWND owner, uint32_t flags, uint32_t xflags)
    : owner_(owner), flags_(flags), xflags_(xflags) {
  plat::ColorRef idle = 0, background = 0;
  GetDefaultEditColors(&idle, &background);
  staticBackground_ = idle;
  background_ = background;
  staticTextColor_ = plat::GetSysColor(plat::COLOR_WINDOWTEXT);
  levelColor_ = plat::GetSysColor(plat::COLOR_BTNFACE);
  uint16_t cursors[3];
  GetDefaultEditCursors(cursors);
  for (int i = 0; i < 3; ++i) cursors_[i] = static_cast<short>(cursors[i]);
  frameSettings_.type = 0;
  frameSettings_.center = 1;
  frameSettings_.quality = 1;
  if ((flags & QVE_DONT_SHOW_UNIT_BITMAP) != 0) unitBitmapWidth_ = 0;
  if ((flags & QVE_RADIX_MS) != 0) radixMode_ = 1;
  if ((flags & QVE_LIKE_STATIC) != 0) likeStatic_ = true;
  if ((flags & QVE_DONT_HANDLE_UP_DOWN) != 0) keyMask_ &= ~0x30u;
}

CQV_Edit::~CQV_Edit() {
  DestroyScrollBars(3);
  if (plat::IsWindow(hwnd())) {
    killUpdateTimer();
    plat::detachBehavior(hwnd(), this);
  }
  deleteCaches();
}

bool CQV_Edit::Create(plat::DWORD style, const plat::Rect& rect, plat::HWND parent, int id) {
  return plat::createWindowWith(this, 0, "Edit", "", style, rect, parent, id) != nullptr;
}

bool CQV_Edit::SubclassDlgItem(int id, plat::HWND parent) {
  plat::HWND item = plat::GetDlgItem(parent, id);
  if (item == nullptr || !plat::attachBehavior(item, this)) return false;
  frameChanged();
  return true;
}

CQV_Sender CQV_Edit::sender() const {
  return CQV_Sender(const_cast<CQV_Edit*>(this), plat::GetDlgCtrlID(hwnd()));
}

void CQV_Edit::deleteCaches() {
  backgroundBrush_.reset();
  staticBrush_.reset();
  patternBrush_.reset();
  cached_.reset();
  if (ownFont_ != nullptr) {
    plat::DeleteObject(ownFont_);
    ownFont_ = nullptr;
  }
}

void CQV_Edit::killUpdateTimer() {
  if (updateTimer_ != 0 && plat::IsWindow(hwnd())) plat::KillTimer(hwnd(), updateTimer_);
  updateTimer_ = 0;
}

// --- flags and settings ----------------------------------------------------------------

void CQV_Edit::SetFlags(uint32_t flags, uint32_t xflags) {
  if ((xflags & QVE_XFLG_COMBINEFLAGS) != 0) flags |= flags_;
  if ((GetLibraryFlags() & kLibraryNotifyEnter) != 0) flags |= QVE_NOTIFY_ENTER;
  flags_ = flags;
  xflags_ = xflags;
  buttonDown_ = false;
  DestroyScrollBars(3);
  if ((flags & QVE_DONT_SHOW_UNIT_BITMAP) != 0) unitBitmapWidth_ = 0;
  if ((flags & QVE_RADIX_HZ) != 0) radixMode_ = 0;
  if ((flags & QVE_RADIX_MS) != 0) radixMode_ = 1;
  if ((flags & QVE_LIKE_STATIC) != 0) likeStatic_ = true;
  if ((flags & QVE_DONT_HANDLE_UP_DOWN) != 0) keyMask_ &= ~0x30u;
  if ((flags & QVE_BORDER_OWNERDRAWN) != 0 && plat::IsWindow(hwnd())) {
    if ((xflags & QVE_XFLG_NOBORDERRESIZE) != 0) {
      frameChanged();
    } else {
      plat::Rect r;
      plat::GetWindowRect(hwnd(), &r);
      ScreenToParentClient(hwnd(), &r);
      r.left -= borderIndent_.left;
      r.top -= borderIndent_.top;
      r.right += borderIndent_.right;
      r.bottom += borderIndent_.bottom;
      plat::SetWindowPos(hwnd(), nullptr, r.left, r.top, r.width(), r.height(),
                         plat::SWP_NOZORDER | plat::SWP_NOACTIVATE | plat::SWP_FRAMECHANGED);
    }
  }
  UpdateEditFrame();
}

void CQV_Edit::SetNumericRange(float step, float max, float min, uint32_t flags, plat::HFONT font,
                               uint32_t xflags) {
  SetFlags(flags, xflags);
  step_ = step;
  max_ = max;
  min_ = min;
  if (font != nullptr && plat::IsWindow(hwnd()))
    plat::SendMessage(hwnd(), plat::WM_SETFONT, reinterpret_cast<plat::WPARAM>(font), 1);
}

double CQV_Edit::GetCoarseStep() const { return static_cast<double>(step_) * coarse_; }
double CQV_Edit::GetFineStep() const {
  return fine_ != 0 ? static_cast<double>(step_) / fine_ : static_cast<double>(step_);
}
double CQV_Edit::GetEffectiveStep() const {
  if (keyDown(plat::VK_CONTROL)) return GetCoarseStep();
  if (keyDown(plat::VK_SHIFT) && (flags_ & QVE_DONT_HANDLE_SHIFT) == 0) return GetFineStep();
  return step_;
}

uint32_t CQV_Edit::SetKeyMask(uint32_t mask) {
  const uint32_t previous = keyMask_;
  keyMask_ = mask;
  return previous;
}

bool CQV_Edit::SetFormat(const char* format) {
  if (format == nullptr) return false;
  std::string f(format, strnlen(format, kQVEditFormatSize - 1));
  if (!QVIsSingleDoubleFormat(f.c_str())) return false;
  format_ = std::move(f);
  return true;
}

CQVValueTable* CQV_Edit::SetValueTable(CQVValueTable* table) {
  CQVValueTable* previous = table_;
  table_ = table;
  return previous;
}

void CQV_Edit::SetDragCursors(short plain, short ctrl, short shift) {
  cursors_[0] = plain;
  cursors_[1] = ctrl;
  cursors_[2] = shift;
}

// --- value model ------------------------------------------------------------------------

namespace {
// The float 100000.0, bit for bit, is "no limit".
bool noLimit(float limit) {
  uint32_t bits;
  std::memcpy(&bits, &limit, sizeof bits);
  return bits == 0x47C35000u;
}
}  // namespace

std::string CQV_Edit::FormatValue(double value) const {
  CLocaleScope c;
  char buffer[kQVEditFormatSize];
  const int n = std::snprintf(buffer, sizeof buffer, format_.c_str(), value);
  if (n < 0) return {};
  return std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

bool CQV_Edit::readNumber(const std::string& text, double* out) const {
  CLocaleScope c;
  double v = 0.0;
  if (std::sscanf(text.c_str(), "%lf", &v) != 1) return false;
  *out = v;
  return true;
}

double CQV_Edit::ClampValue(double x) const {
  double result = x;
  if (!noLimit(min_) && !(x > min_)) result = min_;
  if (!noLimit(max_) && !(x < max_)) result = max_;
  return result;
}

double CQV_Edit::insideLimits(double x) const {
  if (!noLimit(min_) && x < min_) x = min_;
  if (!noLimit(max_) && x > max_) x = max_;
  return x;
}

std::string CQV_Edit::windowText() const {
  return plat::IsWindow(hwnd()) ? plat::windowText(hwnd()) : std::string();
}

void CQV_Edit::SetText(const char* text) {
  if (!plat::IsWindow(hwnd())) return;
  std::string t = text != nullptr ? text : "";
  if (table_ != nullptr) table_->ValueToDisplayText(t);
  plat::SetWindowText(hwnd(), t);
}

void CQV_Edit::GetText(std::string& out) const {
  out = windowText();
  if (table_ != nullptr) table_->DisplayTextToValueText(out);
}

int CQV_Edit::GetText(char* buffer, int size) const {
  const std::string raw = windowText();
  if (buffer != nullptr && size > 0) {
    std::string mapped = raw;
    if (table_ != nullptr) table_->DisplayTextToValueText(mapped);
    const size_t n = std::min(mapped.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, mapped.data(), n);
    buffer[n] = 0;
  }
  return static_cast<int>(raw.size());
}

void CQV_Edit::SetValue(double value, const char* text, bool notify) {
  std::string shown;
  if (text == nullptr || (likeStatic_ && active_ != 0)) {
    shown = FormatValue(value);
  } else {
    labelText_.assign(text, strnlen(text, kQVEditFormatSize - 1));
    shown = labelText_;
  }
  if (plat::IsWindow(hwnd())) SetText(shown.c_str());
  const double previous = value_;
  value_ = value;
  if (previous != value && notify) NotifyChange();
}

// A double, not a float: sample counts above 2^24 keep every digit.
double CQV_Edit::GetValue() {
  std::string text;
  GetText(text);
  if (!labelText_.empty() && text == labelText_) return value_;
  double v = value_;
  if (!readNumber(text, &v)) v = value_;
  return ClampValue(v);
}

void CQV_Edit::ValidateText() {
  std::string text;
  GetText(text);
  if (!labelText_.empty() && text == labelText_) return;
  double read = 0.0;
  bool reformat = false;
  if (!readNumber(text, &read)) {
    read = value_;
    reformat = true;
  }
  const double clamped = ClampValue(read);
  if (clamped != value_) {
    value_ = clamped;
    if ((flags_ & QVE_HIGH_PRECISION) == 0) reformat = true;
  }
  if (!reformat && clamped != read) reformat = true;
  if (reformat) SetText(FormatValue(value_).c_str());
}

std::string CQV_Edit::StepUpText(const std::string& text, int mode) {
  double v = 0.0;
  if (!readNumber(text, &v)) v = 0.0;
  v = insideLimits(v) + (mode == 16 ? GetCoarseStep() : GetEffectiveStep());
  if (!noLimit(max_) && v >= max_) v = max_;
  value_ = v;
  return FormatValue(v);
}

std::string CQV_Edit::StepDownText(const std::string& text, int mode) {
  double v = 0.0;
  if (!readNumber(text, &v)) v = 0.0;
  v = insideLimits(v) - (mode == 16 ? GetCoarseStep() : GetEffectiveStep());
  if (!noLimit(min_) && v <= min_) v = min_;
  value_ = v;
  return FormatValue(v);
}

std::string CQV_Edit::DragValueText(const std::string& startText, int y) {
  const int steps = (anchor_.y - y) / 10;  // truncates towards zero
  double start = value_;
  if (readNumber(startText, &start))
    start = insideLimits(start);
  else
    start = value_;
  value_ = ClampValue(start + steps * GetEffectiveStep());
  return FormatValue(value_);
}

// --- notifications -------------------------------------------------------------------------

void CQV_Edit::NotifyChange() {
  if ((flags_ & QVE_USE_TIMER_FOR_UPDATES) == 0 || !plat::IsWindow(hwnd())) {
    NotifyValueChanged();
    return;
  }
  killUpdateTimer();
  updateTimer_ =
      static_cast<unsigned>(plat::SetTimer(hwnd(), QVE_UPDATE_TIMER_ID, QVE_UPDATE_TIMER_MS));
}

void CQV_Edit::NotifyValueChanged() {
  const uint32_t flags = flags_;
  CQV_Sender s = sender();
  NotifyEditChanged(&s);
  plat::HWND parent = plat::IsWindow(hwnd()) ? plat::GetParent(hwnd()) : nullptr;
  if (!plat::IsWindow(parent) || !plat::IsWindow(hwnd()) || (flags & QVE_DISABLE_MESSAGES) != 0)
    return;
  const int id = plat::GetDlgCtrlID(hwnd());
  const plat::HWND self = hwnd();
  plat::SendMessage(parent, plat::WM_COMMAND,
                    plat::MAKEWPARAM(id, static_cast<int>(plat::EN_CHANGE)),
                    reinterpret_cast<plat::LPARAM>(self));
  if ((flags & QVE_SEND_KILLFOCUS_ON_CHANGE) != 0 && plat::IsWindow(parent) && plat::IsWindow(self))
    plat::SendMessage(parent, plat::WM_COMMAND,
                      plat::MAKEWPARAM(id, static_cast<int>(plat::EN_KILLFOCUS)),
                      reinterpret_cast<plat::LPARAM>(self));
}

void CQV_Edit::NotifyTextSet() {
  CQV_Sender s = sender();
  NotifyEditTextSet(&s);
}

// --- keys ------------------------------------------------------------------------------------

bool CQV_Edit::preTranslateMessage(plat::MSG* m) {
  if (m != nullptr && m->hwnd == hwnd() &&
      (flags_ & (QVE_FLOAT_EDIT | QVE_STANDARD_EDIT | QVE_NOTIFY_ENTER)) != 0) {
    if (m->message == plat::WM_KEYDOWN) {
      lastAction_ = QVE_ACTION_KEY;
      if (HandleKey(m->wParam)) return true;
    } else if (m->message == plat::WM_CHAR) {
      if (m->wParam != 13 && m->wParam != 9) lastAction_ = QVE_ACTION_KEY;
      if (numeric() && m->wParam == ',') m->wParam = '.';
    }
  }
  return plat::WindowBehavior::preTranslateMessage(m);
}

bool CQV_Edit::HandleKey(plat::WPARAM vk) {
  GetText(keyText_);
  const bool ctrl = keyDown(plat::VK_CONTROL);
  switch (vk) {
    case plat::VK_RETURN:
    case plat::VK_ESCAPE: {
      const bool enter = vk == plat::VK_RETURN;
      if ((keyMask_ & (enter ? 0x01u : 0x02u)) == 0) return false;
      if (numeric()) ValidateText();
      const bool notifyEnter = (flags_ & QVE_NOTIFY_ENTER) != 0;
      flags_ |= enter ? QVE_ENTER_PRESSED : QVE_ESCAPE_PRESSED;
      lastAction_ = enter ? QVE_ACTION_ENTER : QVE_ACTION_ESCAPE;
      if (!notifyEnter) return false;
      killUpdateTimer();
      if ((flags_ & QVE_LOSE_FOCUS_ON_ENTER) != 0) {
        plat::HWND parent = plat::GetParent(hwnd());
        if (plat::IsWindow(parent)) plat::SetFocus(parent);
      }
      NotifyChange();
      return true;
    }
    case plat::VK_PRIOR:
    case plat::VK_NEXT: {
      const bool up = vk == plat::VK_PRIOR;
      if ((keyMask_ & (up ? 0x04u : 0x08u)) == 0 || !numeric()) return false;
      const std::string t = up ? StepUpText(keyText_, 16) : StepDownText(keyText_, 16);
      SetText(t.c_str());
      lastAction_ = QVE_ACTION_STEPKEY;
      NotifyChange();
      return true;
    }
    case plat::VK_HOME:
    case plat::VK_END: {
      const bool home = vk == plat::VK_HOME;
      const float limit = home ? max_ : min_;
      if ((keyMask_ & (home ? 0x40u : 0x80u)) == 0 || !numeric() || !ctrl || noLimit(limit))
        return false;
      SetText(FormatValue(limit).c_str());
      lastAction_ = QVE_ACTION_STEPKEY;
      NotifyChange();
      return true;
    }
    case plat::VK_UP:
    case plat::VK_DOWN: {
      const bool up = vk == plat::VK_UP;
      if ((keyMask_ & (up ? 0x10u : 0x20u)) == 0 || !numeric()) return false;
      const std::string t = up ? StepUpText(keyText_, 8) : StepDownText(keyText_, 8);
      SetText(t.c_str());
      if ((flags_ & QVE_NO_NOTIFY_UP_DOWN) != 0) return false;
      lastAction_ = up ? QVE_ACTION_UP : QVE_ACTION_DOWN;
      NotifyChange();
      return true;
    }
    default:
      return false;
  }
}

void CQV_Edit::onChar(plat::WPARAM wParam, plat::LPARAM lParam) {
  if (wParam == plat::VK_BACK && (xflags_ & QVE_XFLG_FIXSMEAREDCHARS) != 0)
    plat::InvalidateRect(hwnd(), nullptr, true);
  if ((wParam == 13 || wParam == 10) && (flags_ & QVE_FLG_TEMPEDIT) != 0) {
    plat::DestroyWindow(hwnd());
    return;
  }
  if (plat::IsWindow(hwnd())) defaultProc(plat::WM_CHAR, wParam, lParam);
}

// --- mouse -------------------------------------------------------------------------------------

void CQV_Edit::chooseCursor() {
  if (!numeric() || !buttonDown_) return;
  short id = cursors_[0];
  if (keyDown(plat::VK_CONTROL))
    id = cursors_[1];
  else if (keyDown(plat::VK_SHIFT) && (flags_ & QVE_DONT_HANDLE_SHIFT) == 0)
    id = cursors_[2];
  if (id == -1) return;
  // A cursor that does not load keeps the current one.
  if (plat::HCURSOR c = plat::LoadProgramCursor(static_cast<uint16_t>(id))) plat::SetCursor(c);
}

void CQV_Edit::onLButtonDown(plat::WPARAM wParam, plat::LPARAM lParam) {
  const bool readOnly = (plat::windowStyle(hwnd()) & plat::ES_READONLY) != 0;
  // The edit holds the capture itself, taken before the edit control's own
  // click handling, so that the control leaves it alone.
  if (!readOnly && (xflags_ & QVE_XFLG_NOCAPTURE) == 0) plat::SetCapture(hwnd());
  defaultProc(plat::WM_LBUTTONDOWN, wParam, lParam);
  if (readOnly || !plat::IsWindow(hwnd())) return;
  buttonDown_ = true;
  active_ = 1;
  anchor_ = lastMouse_ = plat::Point{plat::GET_X_LPARAM(lParam), plat::GET_Y_LPARAM(lParam)};
  runtime_ |= QVE_RUNTIME_MOUSE_SELECT;
  dragStartText_ = windowText();
  if (numeric() && !labelText_.empty() && dragStartText_ == labelText_) {
    CLocaleScope c;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", value_);
    dragStartText_ = buffer;
  }
  chooseCursor();
}

void CQV_Edit::onMouseMove(plat::WPARAM wParam, plat::LPARAM lParam) {
  const bool selectWasClear = (runtime_ & QVE_RUNTIME_MOUSE_SELECT) == 0;
  const plat::Point p{plat::GET_X_LPARAM(lParam), plat::GET_Y_LPARAM(lParam)};
  bool due = false;
  if (buttonDown_ && active_ != 0) {
    lastMouse_ = p;
    if (numeric()) {
      const std::string t = DragValueText(dragStartText_, p.y);
      if (t != windowText()) {
        lastAction_ = QVE_ACTION_DRAG;
        runtime_ &= ~QVE_RUNTIME_MOUSE_SELECT;
        SetText(t.c_str());
        due = true;
      }
    }
  }
  if (likeStatic_) {
    if (plat::GetCapture() != hwnd()) {
      runtime_ |= QVE_RUNTIME_MOUSE_ON_EDIT;
      plat::SetCapture(hwnd());
      UpdateEditFrame();
    } else if (!buttonDown_) {
      plat::Rect c;
      plat::GetClientRect(hwnd(), &c);
      if (!plat::PtInRect(c, p)) {
        runtime_ &= ~QVE_RUNTIME_MOUSE_ON_EDIT;
        UpdateEditFrame();
        plat::ReleaseCapture();
      }
    }
  }
  if (due) NotifyChange();
  if (!(numeric() && selectWasClear) && plat::IsWindow(hwnd()))
    defaultProc(plat::WM_MOUSEMOVE, wParam, lParam);
}

void CQV_Edit::onLButtonUp(plat::WPARAM wParam, plat::LPARAM lParam) {
  defaultProc(plat::WM_LBUTTONUP, wParam, lParam);
  if (!plat::IsWindow(hwnd())) return;
  lastAction_ = 0;
  if (buttonDown_) {
    plat::Rect c;
    plat::GetClientRect(hwnd(), &c);
    const bool over =
        plat::PtInRect(c, plat::Point{plat::GET_X_LPARAM(lParam), plat::GET_Y_LPARAM(lParam)});
    const bool keep = (xflags_ & QVE_XFLG_NOCAPTURE) != 0 || (likeStatic_ && over);
    if (!keep && plat::GetCapture() == hwnd()) plat::ReleaseCapture();
    buttonDown_ = false;
  }
  if (numeric()) chooseCursor();
  if ((flags_ & QVE_NOTIFY_LBUTTONUP) != 0) {
    lastAction_ = QVE_ACTION_LBUTTONUP;
    NotifyChange();
  }
}

bool CQV_Edit::onMouseWheel(int delta) {
  std::string text;
  GetText(text);
  const std::string t = delta > 0 ? StepUpText(text, 8) : delta < 0 ? StepDownText(text, 8) : text;
  lastAction_ = QVE_ACTION_WHEEL;
  SetText(t.c_str());
  NotifyChange();
  return true;
}

// --- focus ---------------------------------------------------------------------------------------

void CQV_Edit::onSetFocus(plat::WPARAM wParam, plat::LPARAM lParam) {
  defaultProc(plat::WM_SETFOCUS, wParam, lParam);
  CQV_Sender s = sender();
  NotifyEditSetFocus(&s);
  active_ = 1;
  runtime_ |= QVE_RUNTIME_MOUSE_ON_EDIT;
  if (likeStatic_) UpdateEditFrame();
  if (numeric()) {
    ValidateText();
    plat::SendMessage(hwnd(), plat::EM_SETSEL, 0, -1);
    plat::SendMessage(hwnd(), plat::EM_SCROLLCARET, 0, 0);
    NotifyTextSet();
    NotifyChange();
  }
  if ((xflags_ & QVE_XFLG_SELECTALLONFOCUS) != 0 && plat::IsWindow(hwnd())) {
    plat::SendMessage(hwnd(), plat::EM_SETSEL, 0, -1);
    plat::SendMessage(hwnd(), plat::EM_SCROLLCARET, 0, 0);
  }
}

void CQV_Edit::onKillFocus(plat::WPARAM wParam, plat::LPARAM lParam) {
  active_ = 0;
  runtime_ &= ~QVE_RUNTIME_MOUSE_ON_EDIT;
  if (likeStatic_) UpdateEditFrame();
  if (numeric()) {
    ValidateText();
    plat::SendMessage(hwnd(), plat::EM_SETSEL, 0, 0);
    plat::SendMessage(hwnd(), plat::EM_SCROLLCARET, 0, 0);
  }
  if ((flags_ & QVE_FLG_TEMPEDIT) != 0) {
    defaultProc(plat::WM_KILLFOCUS, wParam, lParam);
    if (plat::IsWindow(hwnd())) plat::DestroyWindow(hwnd());
    return;
  }
  if (numeric()) {
    NotifyTextSet();
    NotifyChange();
  }
  CQV_Sender s = sender();
  NotifyEditKillFocus(&s);
  if (plat::IsWindow(hwnd())) defaultProc(plat::WM_KILLFOCUS, wParam, lParam);
}

// --- text
// -----------------------------------------------------------------------------------------

plat::LRESULT CQV_Edit::onSetText(plat::WPARAM wParam, plat::LPARAM lParam) {
  std::string text = lParam != 0 ? reinterpret_cast<const char*>(lParam) : "";
  if (numeric() && (xflags_ & QVE_XFLG_FORMATSETTEXT) != 0) {
    double v = 0.0;
    if (readNumber(text, &v)) text = FormatValue(v);
  }
  const plat::LRESULT r =
      defaultProc(plat::WM_SETTEXT, wParam, reinterpret_cast<plat::LPARAM>(text.c_str()));
  if (numeric()) NotifyTextSet();
  return r;
}

// --- messages
// ----------------------------------------------------------------------------------------

bool CQV_Edit::onChildNotify(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam,
                             plat::LRESULT* result) {
  if (reinterpret_cast<plat::HWND>(lParam) != hwnd()) return false;
  if (msg == plat::WM_CTLCOLOREDIT || msg == plat::WM_CTLCOLORSTATIC) {
    plat::HBRUSH brush = CtlColor(reinterpret_cast<plat::HDC>(wParam));
    if (brush == nullptr) return false;  // the parent's colours
    *result = reinterpret_cast<plat::LRESULT>(brush);
    return true;
  }
  if (msg == plat::WM_COMMAND && plat::HIWORD(wParam) == plat::EN_UPDATE) SyncScrollBars(3);
  if (msg == plat::WM_COMMAND && plat::HIWORD(wParam) == plat::EN_CHANGE) {
    CQV_Sender s = sender();
    NotifyEditChanged(&s);
    *result = 0;
    return (flags_ & QVE_DISABLE_MESSAGES) != 0;
  }
  return false;
}

plat::LRESULT CQV_Edit::windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  // A library bar's scroll request scrolls the text, and the bar follows.
  if ((msg == plat::WM_HSCROLL || msg == plat::WM_VSCROLL) && lParam != 0) {
    const int which = msg == plat::WM_HSCROLL ? 0 : 1;
    if (bars_[which] && reinterpret_cast<plat::HWND>(lParam) == bars_[which]->hwnd()) {
      const plat::LRESULT r = defaultProc(msg, wParam, 0);
      SyncScrollBars(which);
      return r;
    }
  }
  switch (msg) {
    case plat::WM_DESTROY: {
      killUpdateTimer();
      const plat::LRESULT r = defaultProc(msg, wParam, lParam);
      CQV_Sender s = sender();
      NotifyEditDestroy(&s);
      deleteCaches();
      return r;
    }
    case plat::WM_CHAR:
      onChar(wParam, lParam);
      return 0;
    case plat::WM_SETFOCUS:
      onSetFocus(wParam, lParam);
      return 0;
    case plat::WM_KILLFOCUS:
      onKillFocus(wParam, lParam);
      return 0;
    case plat::WM_ENABLE: {
      const plat::LRESULT r = defaultProc(msg, wParam, lParam);
      CQV_Sender s = sender();
      NotifyEditEnable(&s, wParam != 0);
      return r;
    }
    case plat::WM_LBUTTONDOWN:
      onLButtonDown(wParam, lParam);
      return 0;
    case plat::WM_LBUTTONUP:
      onLButtonUp(wParam, lParam);
      return 0;
    case plat::WM_MOUSEMOVE:
      onMouseMove(wParam, lParam);
      return 0;
    case plat::WM_SETCURSOR:
      if (numeric() && buttonDown_)
        chooseCursor();
      else
        defaultProc(msg, wParam, lParam);
      return 1;
    case plat::WM_TIMER:
      if (!numeric()) return defaultProc(msg, wParam, lParam);
      plat::KillTimer(hwnd(), wParam);
      updateTimer_ = 0;
      NotifyValueChanged();
      return 0;
    case plat::WM_MOUSEWHEEL:
      if (!numeric()) return defaultProc(msg, wParam, lParam);
      onMouseWheel(plat::GET_WHEEL_DELTA_WPARAM(wParam));
      return 0;
    case WM_QVFORWARDED_WHEEL:
      if (!numeric()) return 0;
      if (active_ != 0) return 1;
      plat::SetFocus(hwnd());
      if (plat::IsWindow(hwnd())) onMouseWheel(static_cast<int16_t>(plat::LOWORD(wParam)));
      return 1;
    case plat::WM_CAPTURECHANGED: {
      const plat::LRESULT r = defaultProc(msg, wParam, lParam);
      if (likeStatic_ && reinterpret_cast<plat::HWND>(lParam) != hwnd()) {
        runtime_ &= ~QVE_RUNTIME_MOUSE_ON_EDIT;
        plat::InvalidateRect(hwnd(), nullptr, false);
      }
      return r;
    }
    case plat::WM_NCCALCSIZE:
      return onNcCalcSize(wParam, lParam);
    case plat::WM_NCPAINT:
      onNcPaint();
      return 0;
    case plat::WM_ERASEBKGND: {
      const plat::LRESULT r = defaultProc(msg, wParam, lParam);
      if ((flags_ & QVE_ERASE_BKGND) != 0 && background_ != 0xFFFFFFFFu && wParam != 0) {
        plat::Rect c;
        plat::GetClientRect(hwnd(), &c);
        reinterpret_cast<plat::HDC>(wParam)->fillSolidRect(c, background_);
      }
      return r;
    }
    case plat::WM_PAINT:
      if ((flags_ & QVE_LEVELDISPLAY) != 0) {
        if (plat::HDC dc = plat::GetWindowDC(hwnd())) {
          paintLevel(dc);
          plat::ReleaseDC(hwnd(), dc);
        }
      }
      return defaultProc(msg, wParam, lParam);
    case plat::WM_SETTEXT:
      return onSetText(wParam, lParam);
    case plat::WM_SIZE: {
      const plat::LRESULT r = defaultProc(msg, wParam, lParam);
      cached_.reset();
      return r;
    }
    default:
      return defaultProc(msg, wParam, lParam);
  }
}

// --- set-up helpers
// ------------------------------------------------------------------------------------

bool SetupEdit(CQV_Edit* edit, float min, float max, float step, const char* format,
               const char* text, short cursorPlain, short cursorCtrl, short cursorShift) {
  if (edit == nullptr) return false;
  edit->SetMin(min);
  edit->SetMax(max);
  edit->SetStep(step);
  if (format != nullptr) edit->SetFormat(format);
  if (text != nullptr) edit->SetText(text);
  if (cursorPlain != 0) edit->SetDragCursors(cursorPlain, cursorCtrl, cursorShift);
  return true;
}

bool SetupDlgEdit(plat::HWND dialog, unsigned id, float min, float max, float step,
                  const char* format, const char* text, short cursorPlain, short cursorCtrl,
                  short cursorShift) {
  plat::HWND item = plat::GetDlgItem(dialog, static_cast<int>(id));
  auto* edit = dynamic_cast<CQV_Edit*>(plat::behaviorFromHandle(item));
  return SetupEdit(edit, min, max, step, format, text, cursorPlain, cursorCtrl, cursorShift);
}
