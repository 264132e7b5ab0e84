#include "RIRIDLibraries/ririd/Source/CQV_Knob.h"

#include <algorithm>
#include <cmath>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"

CQV_Knob::CQV_Knob()
    : PositionProperty(&owner_, &CQV_Knob::GetPos, &CQV_Knob::SetPos),
      DefaultProperty(&owner_, &CQV_Knob::GetDefault, &CQV_Knob::SetDefault),
      SavedProperty(&owner_, &CQV_Knob::GetSavedPos),
      MaximumProperty(&owner_, &CQV_Knob::GetMax, &CQV_Knob::SetMax) {
  owner_ = this;
  SetId(0);
}

CQV_Knob::~CQV_Knob() {
  DestroyLook();
  owner_ = nullptr;
}

bool CQV_Knob::IsMouseRotateEnabled() const { return GetKnobMode() != 0; }

void CQV_Knob::SetPos(long p) {
  position_ = p;
  CQV_Sender sender(this, static_cast<int32_t>(GetId()));
  NotifyPropertyChanged(&sender, QVPROP_KNOB_POSITION);
  Refresh(true);
}

void CQV_Knob::SetDefault(long d) {
  default_ = d;
  CQV_Sender sender(this, static_cast<int32_t>(GetId()));
  NotifyPropertyChanged(&sender, QVPROP_KNOB_DEFAULT);
  Refresh(true);
}

void CQV_Knob::SetMax(long m) {
  maximum_ = m;
  CQV_Sender sender(this, static_cast<int32_t>(GetId()));
  NotifyPropertyChanged(&sender, QVPROP_KNOB_MAXIMUM);
  Refresh(true);
}

void CQV_Knob::SetModified() {
  CQV_SimpleControl::SetModified();
  rc_.SetSize(GetSize());
}

void CQV_Knob::CreateLook(uint32_t flags) {
  DestroyLook();
  if (flags & QVK_EXTENDEDDESIGN)
    look_ = std::make_unique<CQV_KnobGUIExtended>();
  else
    look_ = std::make_unique<CQV_KnobGUIBase>();
  AddListener(look_.get(), 0);
}

void CQV_Knob::DestroyLook() {
  if (!look_) return;
  RemoveListener(look_.get());
  look_.reset();
}

bool CQV_Knob::Setup(plat::HWND dialog, unsigned id, const tagSQVCFGKnob* r) {
  if (dialog == nullptr || r == nullptr) return false;
  if (r->options & QVK_OPT_SUBCLASS) {
    if (!SubclassDlgItem(static_cast<int>(id), dialog)) return false;
  }
  if (r->options & QVK_OPT_CREATE) {
    if (!Create(r->style, r->position, dialog, static_cast<int>(id))) return false;
  }
  if (r->options & QVK_OPT_MOVEWINDOW) {
    Position.Set({r->position.left, r->position.top});
    Size.Set({r->position.width(), r->position.height()});
  }
  if (r->options & QVK_OPT_INIT) {
    Init(id, r->maximum, r->defaultPosition, r->initialPosition, dialog, r->flags);
    look_->SetBackgroundColor({255, 0, 255, 255});
    if (r->backgroundDib != nullptr && !plat::IsRectEmpty(r->placement))
      SetImage(0, r->backgroundDib, &r->placement);
  }
  const bool extended = (r->flags & QVK_EXTENDEDDESIGN) != 0;
  if ((r->options & QVK_OPT_POSITIONINDICATORDIB) && extended)
    SetImage(1, r->backgroundDib, &r->positionIndicatorPlacement);
  if ((r->options & QVK_OPT_KNOBDIB) && extended) SetImage(2, r->backgroundDib, &r->knobPlacement);
  if (look_) {
    if (!(r->options & QVK_OPT_PIVOTPOINT)) {
      plat::Rect wr{};
      plat::GetWindowRect(hwnd(), &wr);
      look_->SetPivotPoint({wr.width() / 2, wr.height() / 2});
    } else if (r->pivotPoint.x >= 0) {
      look_->SetPivotPoint({r->pivotPoint.x, r->pivotPoint.y});
    }
  }
  if (!look_) return false;
  if (auto* ext = dynamic_cast<CQV_KnobGUIExtended*>(look_.get()))
    ext->SetStartAngle((GetOptions() & QVK_360DEGREES) ? 0.0f : 32.0f);
  if (r->options & QVK_OPT_KNOBCOLOR) {
    auto rgba = [](plat::ColorRef c) {
      return CQVColor{static_cast<short>(plat::GetRValue(c)),
                      static_cast<short>(plat::GetGValue(c)),
                      static_cast<short>(plat::GetBValue(c)), 255};
    };
    look_->SetNeedleColor(rgba(r->colorPen));
    look_->SetDefaultNeedleColor(rgba(r->colorDefault));
  }
  if (r->options & QVK_OPT_NEEDLEREDUCTION) look_->SetNeedleReduction(r->needleReduction);
  MarkCreated();
  return true;
}

void CQV_Knob::Init(unsigned id, long maximum, long defaultPos, long initial, plat::HWND dialog,
                    uint32_t flags) {
  CreateLook(flags);
  SetId(id);
  notifyWindow_ = dialog;
  SetValueA(flags);
  MaximumProperty.Set(maximum);
  DefaultProperty.Set(defaultPos);
  PositionProperty.Set(initial);
  saved_ = initial;
  if (plat::IsWindow(hwnd())) {
    const uint32_t s = State.Get();
    State.Set(plat::IsWindowEnabled(hwnd()) ? (s | 1u) : (s & ~1u));
  }
}

void CQV_Knob::SetPosition(long position, bool force) {
  if (position == position_ && !force) return;
  PositionProperty.Set(position);
  if (position_ < 0) PositionProperty.Set(0);
  if (position_ > maximum_) PositionProperty.Set(maximum_);
  Refresh(true);
}

void CQV_Knob::SetRange(long maximum) { MaximumProperty.Set(maximum); }
void CQV_Knob::SetDefaultValue(long value) { DefaultProperty.Set(value); }

void CQV_Knob::Refresh(bool erase) {
  if (look_) look_->Invalidate(this);
  if (plat::IsWindow(hwnd())) plat::InvalidateRect(hwnd(), nullptr, erase);
}

void CQV_Knob::notify(long value, bool send) {
  if (!plat::IsWindow(notifyWindow_)) return;
  if (send)
    plat::SendMessage(notifyWindow_, WM_QVKNOB_VALUE, GetId(), static_cast<plat::LPARAM>(value));
  else
    plat::PostMessage(notifyWindow_, WM_QVKNOB_VALUE, GetId(), static_cast<plat::LPARAM>(value));
}

void CQV_Knob::StepBy(int delta) {
  long n = position_ + delta;
  if ((GetOptions() & QVK_360DEGREES) && maximum_ > 0) {
    while (n < 0) n += maximum_;
    while (n > maximum_) n -= maximum_;
  }
  n = std::clamp(n, 0L, std::max(maximum_, 0L));
  notify(n, true);
  PositionProperty.Set(n);
  Refresh(true);
}

void CQV_Knob::SetImage(int index, CQV_DIB* source, const plat::Rect* part) {
  if (!look_) return;
  look_->SetImage(index, source, part, this);
  if (GetOptions() & QVK_BITMAPSIZE) {
    SmartPointer<CQV_DIB> pic = look_->GetKnobPicture();
    if (pic && pic->GetBits() != nullptr) Size.Set({pic->GetWidth(), pic->GetAbsHeight()});
  }
}

void CQV_Knob::DragTo(int x, int y, const plat::Rect& client) {
  const long p = position_, M = maximum_;
  const int r = client.bottom / 2;
  const bool full = (GetOptions() & QVK_360DEGREES) != 0;
  long n = p;
  if (IsMouseRotateEnabled() && (GetOptions() & QVK_MOUSEROTATE) && M > 0) {
    if (phase_ == 1) {
      const double v = static_cast<double>(p) / M;
      const double pi = 3.1415927;
      const double a = full ? (3.0 - 4.0 * v) * pi * 0.5 : (4.0 - 5.0 * v) * pi / 3.0;
      plat::Point pt{client.left + r + static_cast<int>(std::trunc((r - 1) * std::cos(a))),
                     client.top + r - static_cast<int>(std::trunc((r - 1) * std::sin(a)))};
      plat::ClientToScreen(hwnd(), &pt);
      plat::SetCursorPos(pt.x, pt.y);
      phase_ = 2;
      return;
    }
    if (phase_ == 2) {
      phase_ = 0;
      return;
    }
    const int dx = x - client.left - r, dy = y - client.top - r;
    const double theta = (dx == 0 && dy == 0) ? 0.0 : std::atan2(dx, -dy);
    const double f = full ? theta * 0.5 / M_PI + 0.5 : theta * 0.6 / M_PI + 0.5;
    if (full)
      n = static_cast<long>(std::trunc(M * f));
    else if (std::fabs(static_cast<double>(p) / M - f) < 0.5)
      n = static_cast<long>(std::trunc(M * f));
  } else {
    n = p + (x - lastX_) + (lastY_ - y);
  }
  n = std::clamp(n, 0L, std::max(M, 0L));
  PositionProperty.Set(n);
}

void CQV_Knob::onButtonDown(int x, int y) {
  plat::SetFocus(hwnd());
  lastX_ = x;
  lastY_ = y;
  if (std::labs(position_ - default_) > 1) saved_ = position_;
  plat::Rect client{};
  plat::GetClientRect(hwnd(), &client);
  long n = x > client.width() / 2 ? position_ + 1 : position_ - 1;
  n = std::clamp(n, 0L, std::max(maximum_, 0L));
  notify(position_, false);
  Refresh(true);
  plat::SetCapture(hwnd());
  State.Set(State.Get() | QVK_STATE_DRAGGING);
  phase_ = 1;
  PositionProperty.Set(n);
}

void CQV_Knob::PaintTo(plat::HDC dc) {
  if (!look_ || GetModified() == 0 || dc == nullptr) return;
  rc_.SetSize(GetSize());
  rc_.BeginDraw(dc);
  if (State.Get() & 1u)
    look_->DrawNormal(&rc_, this);
  else
    look_->DrawDisabled(&rc_, this);
  rc_.EndDraw();
  const CQVSize<int> s = GetSize();
  const plat::Rect r{0, 0, s.cx, s.cy};
  rc_.Draw(dc, &r, 0);
}

plat::LRESULT CQV_Knob::windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  const int x = plat::GET_X_LPARAM(lParam), y = plat::GET_Y_LPARAM(lParam);
  switch (msg) {
    case plat::WM_LBUTTONDOWN:
      onButtonDown(x, y);
      return CQV_SimpleControl::windowProc(msg, wParam, lParam);
    case plat::WM_MOUSEMOVE:
      if ((State.Get() & QVK_STATE_DRAGGING) && (wParam & plat::MK_LBUTTON)) {
        plat::Rect client{};
        plat::GetClientRect(hwnd(), &client);
        DragTo(x, y, client);
        lastX_ = x;
        lastY_ = y;
        notify(position_, false);
        Refresh(true);
      } else if (!(State.Get() & QVK_STATE_DRAGGING) && GetControlHoverNotify() &&
                 plat::IsWindow(notifyWindow_)) {
        plat::PostMessage(notifyWindow_, WM_QVCONTROL_HOVER, GetId(),
                          static_cast<plat::LPARAM>(((x & 0xFFFF) << 16) | (y & 0xFFFF)));
      }
      return defaultProc(msg, wParam, lParam);
    case plat::WM_LBUTTONUP:
      if (State.Get() & QVK_STATE_DRAGGING) {
        plat::ReleaseCapture();
        State.Set(State.Get() & ~QVK_STATE_DRAGGING);
      }
      return defaultProc(msg, wParam, lParam);
    case plat::WM_LBUTTONDBLCLK: {
      plat::Rect client{};
      plat::GetClientRect(hwnd(), &client);
      const int w = client.width();
      if (x < w / 4 || x > 3 * w / 4) {
        onButtonDown(x, y);
        return CQV_SimpleControl::windowProc(plat::WM_LBUTTONDOWN, wParam, lParam);
      }
      if (std::labs(position_ - default_) > 1)
        PositionProperty.Set(default_);
      else
        PositionProperty.Set(saved_);
      notify(position_, false);
      Refresh(true);
      return defaultProc(msg, wParam, lParam);
    }
    case plat::WM_RBUTTONDOWN:
      notify(position_, false);
      return CQV_SimpleControl::windowProc(msg, wParam, lParam);
    case WM_QVFORWARDED_WHEEL: {
      const int step = (plat::GetAsyncKeyState(plat::VK_SHIFT) & 0x8000) ? 1 : 10;
      const int16_t delta = static_cast<int16_t>(wParam & 0xFFFF);
      if (delta > 0)
        StepBy(step);
      else if (delta < 0)
        StepBy(-step);
      return 1;
    }
    case plat::WM_SIZE: {
      const plat::LRESULT r = CQV_SimpleControl::windowProc(msg, wParam, lParam);
      rc_.SetSize(GetSize());
      Refresh(true);
      return r;
    }
    case plat::WM_ENABLE: {
      const plat::LRESULT r = CQV_SimpleControl::windowProc(msg, wParam, lParam);
      Refresh(true);
      return r;
    }
    case plat::WM_PAINT: {
      plat::PAINTSTRUCT ps;
      plat::HDC dc = plat::BeginPaint(hwnd(), &ps);
      PaintTo(dc);
      plat::EndPaint(hwnd(), &ps);
      return 0;
    }
    default:
      break;
  }
  return CQV_SimpleControl::windowProc(msg, wParam, lParam);
}

bool SetKnobValues(plat::HWND dialog, unsigned id, int first, int second, int third) {
  plat::HWND item = plat::GetDlgItem(dialog, static_cast<int>(id));
  auto* knob = dynamic_cast<CQV_Knob*>(plat::behaviorFromHandle(item));
  if (knob == nullptr) return false;
  knob->MaximumProperty.Set(first);
  knob->DefaultProperty.Set(third);
  knob->PositionProperty.Set(second);
  return true;
}
