#include "RIRIDLibraries/ririd/Source/CQV_Fader.h"

#include <cmath>

#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"

// Listener notifications; the accumulator's busy mark keeps a notification
// raised from inside another one from reaching the listeners again.
void CQV_FaderListenerAccu::NotifyFaderPosition(CQV_Sender* s, int pos, bool horizontal) {
  NotifyAll<CQV_FaderListener>(
      kPosition, [&](CQV_FaderListener* l) { l->OnFaderPosition(s, pos, horizontal); });
}
void CQV_FaderListenerAccu::NotifyFaderKeyDown(CQV_Sender* s, plat::UINT key, plat::UINT repeat,
                                               plat::UINT flags) {
  NotifyAll<CQV_FaderListener>(
      kKeyDown, [&](CQV_FaderListener* l) { l->OnFaderKeyDown(s, key, repeat, flags); });
}
void CQV_FaderListenerAccu::NotifyFaderKeyUp(CQV_Sender* s, plat::UINT key, plat::UINT repeat,
                                             plat::UINT flags) {
  NotifyAll<CQV_FaderListener>(
      kKeyUp, [&](CQV_FaderListener* l) { l->OnFaderKeyUp(s, key, repeat, flags); });
}
void CQV_FaderListenerAccu::NotifyFaderMouseButton(CQV_Sender* s, int action, int id) {
  NotifyAll<CQV_FaderListener>(kMouseButton,
                               [&](CQV_FaderListener* l) { l->OnFaderMouseButton(s, action, id); });
}
bool CQV_FaderListenerAccu::NotifyFaderDrawSpring(CQV_Sender* s, plat::HDC dc,
                                                  const plat::Rect* area) {
  return NotifyFirstTrue<CQV_FaderListener>(
      kDrawSpring, [&](CQV_FaderListener* l) { return l->OnFaderDrawSpring(s, dc, area); });
}
bool CQV_FaderListenerAccu::NotifyFaderPageStepQuery(CQV_Sender* s, int step) {
  return NotifyAnd<CQV_FaderListener>(
      kPageStepQuery, [&](CQV_FaderListener* l) { return l->OnFaderPageStepQuery(s, step); });
}
void CQV_FaderListenerAccu::NotifyFaderPageStep(CQV_Sender* s, int step) {
  NotifyAll<CQV_FaderListener>(kPageStep,
                               [&](CQV_FaderListener* l) { l->OnFaderPageStep(s, step); });
}

CQV_Fader::CQV_Fader()
    : PositionProperty(&owner_, &CQV_Fader::GetPos, &CQV_Fader::SetPos),
      DefaultProperty(&owner_, &CQV_Fader::GetDefault, &CQV_Fader::SetDefault),
      MinimumProperty(&owner_, &CQV_Fader::GetMin, &CQV_Fader::SetMin),
      MaximumProperty(&owner_, &CQV_Fader::GetMax, &CQV_Fader::SetMax),
      SpringStateProperty(&owner_, &CQV_Fader::GetSpringState) {
  owner_ = this;
  SetStyles(QVF_DEFAULT_FLAGS, QVF_DEFAULT_XFLAGS);
  look_ = std::make_unique<CQV_FaderGUIBase>();
  CQVPropertyChangedListenerAccu::AddListener(look_.get(), 0);
  look_->AddListener(static_cast<CQV_FaderGUIBaseListener*>(this), 0);
}

CQV_Fader::~CQV_Fader() {
  if (spring_ && spring_->popup) {
    spring_->popup->Remove(static_cast<IQV_PerPixelAlphaWindowListener*>(this));
    if (plat::IsWindow(hwnd())) plat::KillTimer(hwnd(), QVF_TIMER_SPRING);
  }
  if (look_) {
    CQVPropertyChangedListenerAccu::RemoveListener(look_.get());
    look_.reset();
  }
  spring_ = SmartPointer<ternFaderState>();
  owner_ = nullptr;
}

void CQV_Fader::raise(int32_t id) {
  CQV_Sender sender(static_cast<CQV_ControlBase*>(this), controlId());
  NotifyPropertyChanged(&sender, id);
}

void CQV_Fader::SetModified() {
  CQV_SimpleControl::SetModified();
  rc_.SetSize(GetSize());
}

bool CQV_Fader::Setup(plat::HWND parent, plat::UINT id, const tagSQVCFGFader* cfg) {
  if (parent == nullptr || cfg == nullptr) return false;
  const uint32_t o = cfg->options;
  const int iid = static_cast<int>(id);
  if ((o & QVF_OPT_SUBCLASS) != 0 && !SubclassDlgItem(iid, parent)) return false;
  if ((o & QVF_OPT_CREATE) != 0 && !Create(cfg->style, cfg->position, parent, iid)) return false;
  if ((o & QVF_OPT_STYLEEX) != 0) plat::ModifyStyleEx(hwnd(), 0, cfg->styleEx);
  if ((o & QVF_OPT_MOVEWINDOW) != 0) {
    Position.Set({cfg->position.left, cfg->position.top});
    Size.Set({cfg->position.width(), cfg->position.height()});
  }
  if ((o & QVF_OPT_PREGENERIC) != 0) SetGenericMargins(&cfg->genericOffset, cfg->genericType);
  if ((o & QVF_OPT_PREGENERICSTRUCT) != 0) SetGenericOptions(&cfg->genericBackground, 0);
  if ((o & QVF_OPT_PREGENERICSTRUCT_THUMB) != 0) SetGenericOptions(&cfg->genericThumb, 1);
  if ((o & QVF_OPT_PREGENERICSTRUCT_INDICATOR) != 0) SetGenericOptions(&cfg->genericIndicator, 2);
  if ((o & QVF_OPT_INIT) != 0)
    Init(id, cfg->maximum, cfg->defaultValue, cfg->faderPosition, parent, cfg->flags,
         cfg->extendedFlags, false);
  if ((o & QVF_OPT_SETRANGE) != 0)
    SetRange(cfg->rangeMinimum, cfg->rangeMaximum, cfg->defaultValue);
  if ((o & QVF_OPT_BKGDIB) != 0) SetImage(0, cfg->backgroundDib, &cfg->backgroundPlacement);
  if ((o & QVF_OPT_BKGDEF) != 0)
    SetImage(1, cfg->backgroundDefaultDib, &cfg->backgroundDefaultPlacement);
  if ((o & QVF_OPT_THUMBDIB) != 0) SetImage(2, cfg->thumbDib, &cfg->thumbPlacement);
  if ((o & QVF_OPT_THUMBDEF) != 0) SetImage(3, cfg->thumbDefaultDib, &cfg->thumbDefaultPlacement);
  if ((o & QVF_OPT_THUMBDIS) != 0) SetImage(5, cfg->thumbDisabledDib, &cfg->thumbDisabledPlacement);
  if ((o & QVF_OPT_POSITIONINDICATORDIB) != 0)
    SetImage(6, cfg->positionIndicatorDib, &cfg->positionIndicatorPlacement);
  if ((o & QVF_OPT_THUMBMARGINS) != 0) SetThumbMargins(&cfg->thumbMargins);
  MarkCreated();
  return true;
}

void CQV_Fader::Init(plat::UINT id, int max, int def, int pos, plat::HWND owner, uint32_t style,
                     uint32_t xflags, bool redraw) {
  Id.Set(id);
  SetParentWindow(owner);
  State.Set(State.Get() | QVF_STATE_THUMB_SHOWN);
  SetStyles(style, xflags);
  maximum_ = max;
  minimum_ = 0;
  saved_ = pos;
  SetValue(pos);
  default_ = def;
  pageSize_ = 10;
  if ((style & QVF_SMALLCONTROL) != 0) {
    plat::Rect w;
    if (plat::GetWindowRect(hwnd(), &w)) Size.Set({w.width(), 10});
  }
  if (plat::IsWindow(hwnd())) {
    if ((style & QVF_INERT_FADER) != 0)
      plat::SetTimer(hwnd(), QVF_TIMER_INERT, 30);
    else
      plat::KillTimer(hwnd(), QVF_TIMER_INERT);
  }
  if (redraw) MarkCreated();
}

bool CQV_Fader::InitWithImages(plat::UINT id, int max, int def, int pos, plat::HWND owner,
                               const CQV_DIB* background, const CQV_DIB* strip, uint32_t style,
                               int x, int y, int right, int bottom, int frameWidth, int frameHeight,
                               uint32_t xflags, bool redraw) {
  Init(id, max, def, pos, owner, style, xflags, redraw);
  const plat::Rect part{x, y, right, bottom};
  if (!SetImage(0, background, &part)) return false;
  if ((style & (QVF_GADGETFADER | QVF_SMART_CONTROL)) != 0) return SetImage(2, strip, &part);
  // Three frames: thumb, thumb at the default, highlighted thumb.
  for (int i = 0; i < 3; ++i) {
    const int fx = (style & QVF_HORIZONTAL) != 0 ? x + i * frameWidth : x;
    const int fy = (style & QVF_HORIZONTAL) != 0 ? y : y + i * frameHeight;
    const plat::Rect frame{fx, fy, fx + frameWidth, fy + frameHeight};
    if (!SetImage(2 + i, strip, &frame)) return false;
  }
  return true;
}

void CQV_Fader::SetStyles(uint32_t style, uint32_t xflags) {
  ValueA.Set(style);
  ValueB.Set(xflags);
  State.Set(State.Get() & ~QVF_STATE_CLEARED_BY_STYLES);
}

bool CQV_Fader::SetImage(int index, const CQV_DIB* source, const plat::Rect* part) {
  if (!look_) return false;
  if (!look_->SetImage(index, source, part, this)) return false;
  if (index == 2 && spring_ && springMode()) PrepareSpring();
  if (index == 0 && (GetStyle() & QVF_BACKBITMAPSIZE) != 0) {
    SmartPointer<CQV_DIB> bk = look_->GetImage0();
    if (bk && bk->GetHeader()) Size.Set({bk->GetWidth(), bk->GetAbsHeight()});
  }
  return true;
}

void CQV_Fader::SetGenericMargins(const plat::Rect* margins, short type) {
  if (!look_ || margins == nullptr) return;
  SmartPointer<tagsRIRIDGenericOptions> o = look_->GetBackgroundOptions();
  if (!o) return;
  tagsRIRIDGenericOptions copy = *o;
  if (type != 0) copy.type = type;
  copy.borders = *margins;
  SetGenericOptions(&copy, 0);
}

void CQV_Fader::SetGenericOptions(const tagsRIRIDGenericOptions* options, int which) {
  if (!look_ || options == nullptr) return;
  SmartPointer<tagsRIRIDGenericOptions> copy(new tagsRIRIDGenericOptions(*options));
  if (which == 0)
    look_->SetBackgroundOptions(copy);
  else if (which == 1)
    look_->SetThumbOptions(copy);
  else if (which == 2)
    look_->SetIndicatorOptions(copy);
}

void CQV_Fader::SetThumbMargins(const plat::Rect* margins) {
  if (look_) look_->SetThumbMargins(margins, this);
}
void CQV_Fader::SetThumbProportion(float percent) {
  if (look_) look_->SetThumbProportion(percent, this);
}
float CQV_Fader::GetThumbProportion() const { return look_ ? look_->GetThumbPercent() : -1.0f; }

void CQV_Fader::SetThumbStyle(bool enabled, int penStyle, int penWidth, plat::ColorRef color) {
  if (!look_) return;
  SmartPointer<tagsQVFThumbStyle> s = look_->GetThumbStyleRecord();
  if (!s) return;
  s->enabled = enabled;
  s->penStyle = penStyle;
  s->penWidth = penWidth;
  s->color = color;
  look_->Invalidate(this);
}

bool CQV_Fader::GetThumbStyle(int* penStyle, int* penWidth, plat::ColorRef* color) const {
  if (!look_) return false;
  SmartPointer<tagsQVFThumbStyle> s = look_->GetThumbStyleRecord();
  if (!s) return false;
  if (penStyle) *penStyle = s->penStyle;
  if (penWidth) *penWidth = s->penWidth;
  if (color) *color = s->color;
  return true;
}

bool CQV_Fader::HideThumb(bool hide) {
  const uint32_t state = State.Get();
  State.Set(hide ? state & ~QVF_STATE_THUMB_SHOWN : state | QVF_STATE_THUMB_SHOWN);
  return (state & QVF_STATE_THUMB_SHOWN) == 0;
}

void CQV_Fader::EnableInput(bool enable, bool redraw) {
  const uint32_t style = GetStyle();
  const uint32_t next = enable ? style & ~QVF_DISABLE_USERINPUT : style | QVF_DISABLE_USERINPUT;
  ValueA.Set(next);
  if (redraw && next != style) Refresh(true);
}

void CQV_Fader::SetRange(int min, int max, int def) {
  maximum_ = max;
  minimum_ = min;
  default_ = def < min ? min : (def > max ? max : def);
  if (springMode() && spring_) {
    plat::Rect c;
    plat::GetClientRect(hwnd(), &c);
    spring_->unitsPerPixel = c.width() > 0 ? (static_cast<double>(max) - min) / c.width() : 0.0;
  }
  Refresh(false);
}

void CQV_Fader::SetRangeEx(int min, int max, int def, int saved) {
  SetRange(min, max, def);
  saved_ = saved < min ? min : (saved > max ? max : saved);
}

int CQV_Fader::SetPosEx(int pos, bool ignoreWhileTracking, bool notify) {
  return SetPosition(pos, notify, !ignoreWhileTracking);
}

int CQV_Fader::SetPosition(int pos, bool notify, bool force) {
  if (tracking_ != 0 && !force) return 0;
  if (!look_) return 0;
  if (pos > maximum_) pos = maximum_;
  if (pos < minimum_) pos = minimum_;
  if (pos == position_) return pos;
  SetValue(pos);
  if (plat::IsWindow(hwnd())) Refresh(true);
  if (notify) NotifyScroll(QVF_SB_THUMBPOSITION);
  return 0;
}

void CQV_Fader::StepBy(int delta) { SetPosition(position_ + delta, true, false); }

void CQV_Fader::SetValue(int v) { PositionProperty.Set(v); }

int CQV_Fader::SetPageSize(int size) {
  const int previous = pageSize_;
  pageSize_ = size;
  return previous;
}

void CQV_Fader::SetPos(int pos) {
  position_ = pos;
  if (springMode() && spring_) spring_->value = pos;
  raise(QVFPROP_POSITION);
  Refresh(true);
}
void CQV_Fader::SetDefault(int v) {
  default_ = v;
  raise(QVFPROP_DEFAULT);
}
void CQV_Fader::SetMin(int v) {
  minimum_ = v;
  raise(QVFPROP_MINIMUM);
}
void CQV_Fader::SetMax(int v) {
  maximum_ = v;
  raise(QVFPROP_MAXIMUM);
}

void CQV_Fader::Refresh(bool erase) {
  if (look_) look_->Invalidate(this);
  if (plat::IsWindow(hwnd())) plat::InvalidateRect(hwnd(), nullptr, erase);
}

void CQV_Fader::NotifyScroll(int code) {
  const plat::HWND parent = GetParentWindow();
  if (parent == nullptr) return;
  const bool h = horizontal() && (GetStyle() & QVF_ALWAYS_VSCROLL) == 0;
  if ((GetStyle() & QVF_DISABLE_MESSAGES) == 0) {
    const plat::WPARAM w = (static_cast<plat::WPARAM>(static_cast<uint32_t>(GetValue())) << 16) |
                           (static_cast<plat::WPARAM>(code) & 0xFFFF);
    const plat::LPARAM l = reinterpret_cast<plat::LPARAM>(hwnd());
    const plat::UINT msg = h ? plat::WM_HSCROLL : plat::WM_VSCROLL;
    if ((GetStyle() & QVF_SEND_MESSAGES) != 0)
      plat::SendMessage(parent, msg, w, l);
    else
      plat::PostMessage(parent, msg, w, l);
  }
  CQV_Sender sender(this, plat::GetDlgCtrlID(hwnd()));
  NotifyFaderPosition(&sender, GetValue(), h);
  // The spring's pieces are cut once; a new thumb picture or size cuts them
  // again (SetImage, WM_SIZE).
  if (springMode() && !spring_) PrepareSpring();
}

// The look's geometry for the current size, range and position, so that
// input between two paints meets the thumb where it is.
void CQV_Fader::layout() {
  if (!look_) return;
  const CQVSize<int> size = GetSize();
  const plat::Rect client{0, 0, size.cx, size.cy};
  look_->LayoutTravel(this);
  QVFaderLookData* d = look_->data();
  if (d == nullptr) return;
  d->thumbPixel = look_->ValueToPixel(position_, this);
  d->defaultPixel = look_->ValueToPixel(default_, this);
  look_->LayoutThumb(&client, this);
}

bool CQV_Fader::isOnThumb(int x, int y) {
  if (!look_) return false;
  layout();
  const plat::Point p{x, y};
  return look_->HitTestThumb(&p, this);
}

void CQV_Fader::PageStep(int x, int y) {
  if (!look_) return;
  int step = (plat::GetAsyncKeyState(plat::VK_SHIFT) & 0x8000) != 0 ? 1 : pageSize_;
  layout();
  const plat::Point p{x, y};
  CQV_Sender sender(this, plat::GetDlgCtrlID(hwnd()));
  if (look_->PageDirection(&p, &step, this)) {
    bool go = true;
    if (!CQV_FaderListenerAccu::IsEmpty()) go = NotifyFaderPageStepQuery(&sender, step);
    if (go) StepBy(step);
  }
  NotifyFaderPageStep(&sender, step);
}

int CQV_Fader::TrackMouse(plat::WPARAM flags, int x, int y) {
  if (!look_) return QVF_SB_THUMBTRACK;
  layout();
  QVFaderLookData* d = look_->data();
  if (d == nullptr) return QVF_SB_THUMBTRACK;
  const bool h = horizontal();
  double delta = h ? x - lastX_ : y - lastY_;
  if (anywhereDrags()) delta += h ? lastY_ - y : lastX_ - x;
  if ((GetStyle() & QVF_SHIFTACCURACY) != 0 && (flags & plat::MK_SHIFT) != 0) delta *= 0.1;
  lastX_ = x;
  lastY_ = y;
  dragAccumulator_ += delta;
  const int pmin = d->travelMin, pmax = d->travelMax;
  double c = dragAccumulator_;
  int code = QVF_SB_THUMBTRACK;
  if (dragAccumulator_ > pmax) {
    c = pmax;
    code = h ? QVF_SB_BOTTOM : QVF_SB_TOP;
  } else if (dragAccumulator_ < pmin) {
    c = pmin;
    code = h ? QVF_SB_TOP : QVF_SB_BOTTOM;
  }
  d->thumbPixel = static_cast<int>(c);
  const double range = static_cast<double>(maximum_) - minimum_;
  int v;
  if (pmax == pmin)
    v = maximum_;
  else if (h)
    v = static_cast<int>(std::trunc(minimum_ + range * (c - pmin) / (pmax - pmin)));
  else
    v = static_cast<int>(std::trunc(maximum_ - range * (c - pmin) / (pmax - pmin)));
  if (v != position_) {
    if ((GetStyle() & QVF_INERT_FADER) != 0) {
      inertTarget_ = v;
      if (h) inertStep();
    } else {
      SetValue(v);
    }
  }
  return code;
}

// One step of the inert smoothing: a tenth of the remaining distance. Once
// that truncates to nothing the position takes the target and reports it
// once; with the target reached nothing more is reported.
void CQV_Fader::inertStep() {
  if (inertTarget_ == position_) return;
  const int step =
      static_cast<int>(std::trunc((static_cast<double>(inertTarget_) - position_) * 0.1));
  position_ = step != 0 ? position_ + step : inertTarget_;
  Refresh(false);
  NotifyScroll(QVF_SB_THUMBPOSITION);
}

void CQV_Fader::onButtonDown(plat::WPARAM, int x, int y) {
  plat::SetFocus(hwnd());
  if (!look_) return;
  if ((GetStyle() & QVF_DISABLE_USERINPUT) == 0) {
    if (isOnThumb(x, y) || anywhereDrags()) {
      if (springMode() && spring_) {
        ternFaderState& s = *spring_;
        const plat::Rect r = look_->data() ? look_->data()->thumbRect : plat::Rect{};
        plat::Rect inner = r;
        inner.left += s.capWidths.left;
        inner.right -= s.capWidths.right;
        const int w = GetSize().cx;
        const double range = static_cast<double>(maximum_) - minimum_;
        // The speed law needs a client wider than 3 pixels and a range.
        const bool canRun = w > 3 && range > 0.0 && s.spanWidth > 0.0;
        if (canRun && plat::PtInRect(r, {x, y}) && !plat::PtInRect(inner, {x, y})) {
          s.active = true;
          s.thumbX = r.left;
          s.thumbY = r.top;
          s.grabX = x - r.left;
          s.grabY = y - r.top;
          plat::SetTimer(hwnd(), QVF_TIMER_SPRING, 40);
          s.previousCounter = plat::GetTickCount();
        }
      }
      plat::SetCapture(hwnd());
      lastX_ = x;
      lastY_ = y;
      tracking_ = 1;
      dragAccumulator_ = look_->GetThumbPixel();
    } else {
      PageStep(x, y);
    }
  }
  if (const plat::HWND parent = GetParentWindow())
    plat::PostMessage(parent, WM_QVFADER_BUTTON, 1, static_cast<plat::LPARAM>(controlId()));
  CQV_Sender sender(this, plat::GetDlgCtrlID(hwnd()));
  NotifyFaderMouseButton(&sender, 1, controlId());
}

void CQV_Fader::onButtonUp(plat::WPARAM, int, int) {
  if (tracking_ != 0 && (GetStyle() & QVF_DISABLE_USERINPUT) == 0) {
    plat::ReleaseCapture();
    NotifyScroll(QVF_SB_THUMBPOSITION);
    tracking_ = 0;
  }
  if (const plat::HWND parent = GetParentWindow())
    plat::PostMessage(parent, WM_QVFADER_BUTTON, 3, static_cast<plat::LPARAM>(controlId()));
  if (springMode() && spring_) {
    ternFaderState& s = *spring_;
    s.active = false;
    s.stretch = 0;
    s.speed = 0.0;
    plat::KillTimer(hwnd(), QVF_TIMER_SPRING);
    if (s.popup) plat::ShowWindow(s.popup->hwnd(), plat::SW_HIDE);
    Refresh(true);
  }
  CQV_Sender sender(this, plat::GetDlgCtrlID(hwnd()));
  NotifyFaderMouseButton(&sender, 3, controlId());
}

void CQV_Fader::onDoubleClick(int x, int y) {
  if ((GetStyle() & QVF_DISABLE_USERINPUT) != 0 || !look_) return;
  if (!isOnThumb(x, y) && !anywhereDrags()) {
    PageStep(x, y);
    return;
  }
  if ((GetStyle() & QVF_NO_DEFAULT_VALUE_VIA_DBL_CLICK) != 0) return;
  int target;
  if (position_ == default_) {
    target = saved_;
  } else {
    saved_ = position_;
    target = default_;
  }
  SetPosition(target, true, false);
}

void CQV_Fader::onMouseMove(plat::WPARAM flags, int x, int y) {
  if (tracking_ != 0 && (GetStyle() & QVF_DISABLE_USERINPUT) == 0 && look_) {
    if (springMode() && spring_ && spring_->active) {
      TrackSpring(x, y);
      Refresh(true);
      return;
    }
    const int code = TrackMouse(flags, x, y);
    Refresh(true);
    if ((GetStyle() & QVF_SYNCHRONDRAWING) != 0)
      plat::RedrawWindow(hwnd(), nullptr, nullptr,
                         plat::RDW_INVALIDATE | plat::RDW_ERASE | plat::RDW_UPDATENOW);
    NotifyScroll(code);
    return;
  }
  const plat::HWND parent = GetParentWindow();
  if (parent != nullptr && GetControlHoverNotify()) {
    const plat::LPARAM l = (static_cast<plat::LPARAM>(x & 0xFFFF) << 16) | (y & 0xFFFF);
    plat::PostMessage(parent, WM_QVCONTROL_HOVER, static_cast<plat::WPARAM>(controlId()), l);
  }
}

// True when the key was dropped (an auto-repeat).
bool CQV_Fader::onKey(plat::UINT msg, plat::WPARAM key, plat::LPARAM lParam) {
  if ((GetStyle() & QVF_INPUT_NOTIFICATION) == 0) return false;
  const auto flags = static_cast<plat::UINT>((lParam >> 16) & 0xFFFF);
  const auto repeat = static_cast<plat::UINT>(lParam & 0xFFFF);
  if (msg == plat::WM_KEYDOWN && (flags & 0x4000) != 0) return true;
  if ((GetStyle() & QVF_DISABLE_MESSAGES) == 0) {
    if (const plat::HWND parent = plat::GetParent(hwnd()))
      plat::SendMessage(parent, msg, key, (static_cast<plat::LPARAM>(flags) << 16) | repeat);
  }
  CQV_Sender sender(this, plat::GetDlgCtrlID(hwnd()));
  if (msg == plat::WM_KEYDOWN)
    NotifyFaderKeyDown(&sender, static_cast<plat::UINT>(key), repeat, flags);
  else
    NotifyFaderKeyUp(&sender, static_cast<plat::UINT>(key), repeat, flags);
  return false;
}

void CQV_Fader::PaintTo(plat::HDC dc) {
  if (!look_ || dc == nullptr || Modified.Get() == 0) return;
  const CQVSize<int> size = GetSize();
  if (size.cx <= 0 || size.cy <= 0) return;
  if (rc_.GetSize() != size) {
    rc_.SetSize(size);
    look_->Invalidate(this);
  }
  rc_.BeginDraw(dc);
  if ((State.Get() & QVF_STATE_ENABLED) != 0)
    look_->DrawNormal(&rc_, this);
  else
    look_->DrawDisabled(&rc_, this);
  rc_.EndDraw();
  const plat::Rect all{0, 0, size.cx, size.cy};
  rc_.Draw(dc, &all, QVRC_DRAW_COPY);
}

plat::LRESULT CQV_Fader::windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  const bool tb = (GetStyle() & QVF_ACCEPT_TBMESSAGES) != 0;
  switch (msg) {
    case plat::WM_PAINT: {
      plat::PAINTSTRUCT ps;
      plat::HDC dc = plat::BeginPaint(hwnd(), &ps);
      PaintTo(dc);
      plat::EndPaint(hwnd(), &ps);
      return 0;
    }
    case plat::WM_SIZE: {
      const plat::LRESULT r = CQV_SimpleControl::windowProc(msg, wParam, lParam);
      if (look_) {
        rc_.SetSize(GetSize());
        look_->Invalidate(this);
        if (spring_ && springMode()) PrepareSpring();
      }
      return r;
    }
    case plat::WM_ENABLE: {
      const plat::LRESULT r = CQV_SimpleControl::windowProc(msg, wParam, lParam);
      EnableInput(wParam != 0, true);
      return r;
    }
    case plat::WM_DESTROY:
      State.Set(State.Get() & ~QVF_STATE_CLEARED_BY_STYLES);
      return CQV_SimpleControl::windowProc(msg, wParam, lParam);
    case plat::WM_LBUTTONDOWN:
      onButtonDown(wParam, plat::GET_X_LPARAM(lParam), plat::GET_Y_LPARAM(lParam));
      return CQV_SimpleControl::windowProc(msg, wParam, lParam);
    case plat::WM_LBUTTONUP:
      onButtonUp(wParam, plat::GET_X_LPARAM(lParam), plat::GET_Y_LPARAM(lParam));
      return CQV_SimpleControl::windowProc(msg, wParam, lParam);
    case plat::WM_LBUTTONDBLCLK:
      onDoubleClick(plat::GET_X_LPARAM(lParam), plat::GET_Y_LPARAM(lParam));
      return CQV_SimpleControl::windowProc(msg, wParam, lParam);
    case plat::WM_MOUSEMOVE:
      onMouseMove(wParam, plat::GET_X_LPARAM(lParam), plat::GET_Y_LPARAM(lParam));
      return CQV_SimpleControl::windowProc(msg, wParam, lParam);
    case WM_QVFORWARDED_WHEEL: {
      const int step = (plat::GetAsyncKeyState(plat::VK_SHIFT) & 0x8000) != 0 ? 1 : 10;
      const auto delta = static_cast<int16_t>(wParam & 0xFFFF);
      if (delta > 0) StepBy(step);
      if (delta < 0) StepBy(-step);
      return 1;
    }
    case plat::WM_KEYDOWN:
    case plat::WM_KEYUP:
      if (onKey(msg, wParam, lParam)) return 0;
      return CQV_SimpleControl::windowProc(msg, wParam, lParam);
    case plat::WM_TIMER:
      if (wParam == QVF_TIMER_SPRING) {
        springTimerStep();
        return 0;
      }
      if (wParam == QVF_TIMER_INERT) {
        inertStep();
        return 0;
      }
      return CQV_SimpleControl::windowProc(msg, wParam, lParam);
    case plat::WM_CAPTURECHANGED: {
      const plat::LRESULT r = CQV_SimpleControl::windowProc(msg, wParam, lParam);
      tracking_ = 0;
      return r;
    }
    case TBM_GETPOS:
      if (!tb) break;
      return GetValue();
    case TBM_GETRANGEMIN:
      if (!tb) break;
      return minimum_;
    case TBM_GETRANGEMAX:
      if (!tb) break;
      return maximum_;
    case TBM_SETPOS:
      if (!tb) break;
      SetPosition(static_cast<int>(lParam), true, false);
      return 1;
    case TBM_SETRANGE: {
      if (!tb) break;
      const auto mn = static_cast<int16_t>(lParam & 0xFFFF);
      const auto mx = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
      if (mn < mx) SetRange(mn, mx, default_);
      return 1;
    }
    case TBM_SETPAGESIZE:
      if (!tb) break;
      SetPageSize(static_cast<int>(lParam));
      return 1;
    case TBM_GETPAGESIZE:
      if (!tb) break;
      return pageSize_;
    default:
      break;
  }
  return CQV_SimpleControl::windowProc(msg, wParam, lParam);
}
