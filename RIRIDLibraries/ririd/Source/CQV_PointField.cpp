// The point field's data, coordinates, editing and notifications. Painting
// and the joystick are in CQV_PointFieldDraw.cpp.
#include "RIRIDLibraries/ririd/Source/CQV_PointField.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"
#include "RIRIDLibraries/ririd/Source/QVMsimg32.h"
#include "platform/ui/wnd/Window.h"

namespace {

// Rounds half away from zero; a value that is not finite counts as 0.
int roundAway(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

void copyText(char* field, const char* text) {
  std::snprintf(field, 64, "%s", text != nullptr ? text : "");
}

plat::Point lparamPoint(plat::LPARAM l) {
  return {static_cast<int16_t>(plat::LOWORD(l)), static_cast<int16_t>(plat::HIWORD(l))};
}

}  // namespace

CQV_PointField::CQV_PointField(plat::HWND owner, PointFieldPaintProc paint,
                               CIQV_PointFieldInterface* iface)
    : owner_(owner), paint_(paint), iface_(iface), windows4x_(IsWindowsVersion4x()) {}

CQV_PointField::~CQV_PointField() {
  joystick_.close();
  delete memBitmap_;
  delete font_;
  delete brush_;
  delete pen_;
  plat::DeleteDC(memDC_);
}

int CQV_PointField::Setup(plat::HWND dialog, int id, const SQVCFGPointField* r) {
  if (dialog == nullptr || r == nullptr) return 0;
  if ((r->options & QVPF_OPT_SUBCLASS) && !SubclassDlgItem(id, dialog)) return 0;
  if ((r->options & QVPF_OPT_CREATE) && !Create(r->style, r->rect, dialog, id)) return 0;
  if (r->options & QVPF_OPT_MOVEWINDOW)
    plat::SetWindowPos(hwnd(), nullptr, r->rect.left, r->rect.top, r->rect.width(),
                       r->rect.height(), plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
  if (r->options & QVPF_OPT_INIT)
    SetAreaFromWindow(r->areaWindow, r->areaValue, r->flags, r->alpha);
  if (r->options & QVPF_OPT_BKGDIB) SetBackgroundBitmap(r->background, &r->backgroundSource);
  if (r->options & QVPF_OPT_CLIPPING) SetClipRect(r->clip[0], r->clip[1], r->clip[2], r->clip[3]);
  if (r->options & QVPF_OPT_INITPICTURES) AddPictures(r->pictures, r->pictureCount);
  if (r->options & QVPF_OPT_DRAGGABLERGN) SetDraggableRect(&r->draggable);
  return 1;
}

int CQV_PointField::SetAreaFromWindow(plat::HWND window, int areaValue, uint32_t flags, int alpha) {
  plat::Rect r;
  if (window == nullptr || !plat::GetWindowRect(window, &r)) return 0;
  SetArea(r.left, r.top, r.right, r.bottom, areaValue, flags, alpha);
  return 1;
}

void CQV_PointField::SetArea(int left, int top, int right, int bottom, int areaValue,
                             uint32_t flags, int alpha) {
  plat::Point tl{left, top}, br{right, bottom};
  plat::ScreenToClient(hwnd(), &tl);
  plat::ScreenToClient(hwnd(), &br);
  area_ = {tl.x, tl.y, br.x, br.y};
  draggable_ = area_;
  x_.max = area_.width();
  y_.max = area_.height();
  flags_ = flags;
  showInfo_ = (flags & QVPF_INFO_NOINFO) == 0;
  rightClick_ = (flags & QVPF_ENABLE_RIGHTCLICK) != 0;
  alpha_ = alpha == -1 ? 255 : std::clamp(alpha, 0, 255);
  areaValue_ = areaValue;
  plat::Rect client;
  plat::GetClientRect(hwnd(), &client);
  memSize_ = {client.width(), client.height()};
  if (flags & QVPF_ENABLE_JOYSTICK) startJoystick();
  if (flags & QVPF_USE_MULTI_LAYER_MODEL)
    for (uint8_t& a : stageAlpha_) a = 255;
}

void CQV_PointField::SetXRange(double min, double max, int32_t mode, int32_t spare) {
  x_ = {min, max, mode, spare};
}

void CQV_PointField::SetYRange(double min, double max, int32_t mode, int32_t spare) {
  y_ = {min, max, mode, spare};
}

void CQV_PointField::SetDraggableRect(const plat::Rect* rect) {
  if (rect != nullptr) draggable_ = *rect;
}

// --- points ---------------------------------------------------------------------------

int CQV_PointField::AddPoint(int32_t picture, const double value[2], uint32_t pointFlags,
                             float order) {
  if (count_ == -1) count_ = 0;
  const int index = count_;
  points_.emplace_back();
  ++count_;
  SQVPointFieldPoint& p = points_.back();
  p.picture = picture;
  SetPoint(index, value);
  p.hidden = 0;
  p.flags = pointFlags | QVPF_POINT_MOUSEMOVE;
  p.weight = 1;
  p.addedIndex = index;
  p.order = order == QVPF_ORDER_REVERSE ? -static_cast<float>(index) : order;
  return index;
}

void CQV_PointField::SetPoint(int index, const double value[2]) {
  if (!validIndex(index) || value == nullptr) return;
  points_[index].x = std::clamp(value[0], std::min(x_.min, x_.max), std::max(x_.min, x_.max));
  points_[index].y = std::clamp(value[1], std::min(y_.min, y_.max), std::max(y_.min, y_.max));
}

void CQV_PointField::GetPoint(int index, double value[2]) {
  if (!validIndex(index)) {
    value[0] = value[1] = 0;
    return;
  }
  const double stored[2] = {points_[index].x, points_[index].y};
  SetPoint(index, stored);
  value[0] = points_[index].x;
  value[1] = points_[index].y;
}

// Both check the whole index range (callers are meant to pass valid ones).
void CQV_PointField::SetPointDefault(int index, const double value[2]) {
  if (!validIndex(index) || value == nullptr) return;
  points_[index].defaultX = value[0];
  points_[index].defaultY = value[1];
}

void CQV_PointField::SetPointUserValue(int index, int value) {
  if (validIndex(index)) points_[index].userValue = value;
}

int CQV_PointField::GetPointUserValue(int index) const {
  return validIndex(index) ? points_[index].userValue : 0;
}

void CQV_PointField::SetPointHidden(int index, bool hidden) {
  if (validIndex(index)) points_[index].hidden = hidden ? 1 : 0;
}

bool CQV_PointField::IsPointHidden(int index) const {
  return validIndex(index) && points_[index].hidden != 0;
}

void CQV_PointField::SetPointPicture(int index, int number) {
  if (validIndex(index) && number >= 1 && number <= static_cast<int>(pictures_.size()))
    points_[index].picture = number;
}

void CQV_PointField::SetPointFlags(int index, uint32_t bits) {
  if (validIndex(index)) points_[index].flags |= bits;
}

void CQV_PointField::ClearPointFlags(int index, uint32_t bits) {
  if (validIndex(index)) points_[index].flags &= ~bits;
}

void CQV_PointField::SetPointJoystickMovable(int index, bool movable) {
  if (movable)
    SetPointFlags(index, QVPF_POINT_JOYMOVE);
  else
    ClearPointFlags(index, QVPF_POINT_JOYMOVE);
}

void CQV_PointField::SetPointWeight(int index, uint32_t weight) {
  if (validIndex(index) && weight != 0) points_[index].weight = weight;
}

void CQV_PointField::SetPointTexts(int index, const char* title, const char* xCaption,
                                   const char* yCaption, plat::ColorRef infoBackground,
                                   plat::ColorRef infoText) {
  if (!validIndex(index)) return;
  SQVPointFieldPoint& p = points_[index];
  copyText(p.title, title);
  copyText(p.xCaption, xCaption);
  copyText(p.yCaption, yCaption);
  p.textIndex = index;
  m_crInfoBackground = infoBackground;
  m_crInfoText = infoText;
}

void CQV_PointField::SetPointValueTexts(int index, double x, double y) {
  if (!validIndex(index)) return;
  std::snprintf(points_[index].xText, 64, "%.1f", x);
  std::snprintf(points_[index].yText, 64, "%.1f", y);
}

bool CQV_PointField::SelectPoint(int index, uint32_t forbiddenFlags, bool enable) {
  if (!validIndex(index) || !enable) return false;
  const SQVPointFieldPoint& p = points_[index];
  if (p.hidden != 0 || (p.flags & forbiddenFlags) != 0) return false;
  grabbed_ = index;
  return true;
}

// --- coordinates ----------------------------------------------------------------------

plat::Point CQV_PointField::ValueToPixel(const double value[2]) const {
  if (y_.mode != 1) return {0, 0};
  const double w = area_.width(), h = area_.height();
  const double xs = x_.max - x_.min, ys = y_.max - y_.min;
  // An empty range puts every value at the area's left or top.
  int x = (xs != 0 ? roundAway(w / xs * (value[0] - x_.min)) : 0) + area_.left;
  int y = (ys != 0 ? roundAway(h / ys * (y_.max - value[1])) : 0) + area_.top;
  x = std::clamp(x, std::min(area_.left, area_.right), std::max(area_.left, area_.right));
  y = std::clamp(y, std::min(area_.top, area_.bottom), std::max(area_.top, area_.bottom));
  return {x, y};
}

void CQV_PointField::PixelToValue(plat::Point p, double value[2]) const {
  const double w = area_.width(), h = area_.height();
  value[0] = x_.min + (w != 0 ? (x_.max - x_.min) / w * (p.x - area_.left) : 0);
  value[1] = y_.max + (h != 0 ? (y_.max - y_.min) / h * (area_.top - p.y) : 0);
}

int CQV_PointField::FindNearestPoint(plat::Point* position) {
  grabbed_ = -1;
  const int64_t threshold = 2LL * hitRadius_ * hitRadius_;
  int64_t best = threshold;
  int found = -1;
  plat::Point foundAt;
  for (int i = 0; i < count_; ++i) {
    const SQVPointFieldPoint& pt = points_[i];
    if (pt.hidden != 0 || (pt.flags & QVPF_POINT_NOHIT) != 0) continue;
    const double v[2] = {pt.x, pt.y};
    const plat::Point p = ValueToPixel(v);
    const int64_t dx = p.x - position->x, dy = p.y - position->y;
    const int64_t d = dx * dx + dy * dy;
    // Weight 1 counts the distance, any larger weight counts it as 0.
    const int64_t w = 1 / static_cast<int64_t>(std::max<uint32_t>(pt.weight, 1));
    if (w * d < best && d < threshold) {
      best = w * d;
      found = i;
      foundAt = p;
    }
  }
  if (found < 0) return -1;
  if (!joyMode_) {
    plat::Point screen = foundAt;
    plat::ClientToScreen(hwnd(), &screen);
    plat::SetCursorPos(screen.x, screen.y);
  }
  *position = foundAt;
  grabbed_ = found;
  return found;
}

// --- notifications --------------------------------------------------------------------

void CQV_PointField::postToParent(int index) {
  plat::HWND parent = GetParentWindow();
  if (messagesAllowed() && plat::IsWindow(parent))
    plat::PostMessage(parent, WM_QVPOINTFIELD_NOTIFY, static_cast<plat::WPARAM>(index & 0xFFFF), 0);
}

void CQV_PointField::sendToParent(int index) {
  plat::HWND parent = GetParentWindow();
  if (messagesAllowed() && plat::IsWindow(parent))
    plat::SendMessage(parent, WM_QVPOINTFIELD_NOTIFY, static_cast<plat::WPARAM>(index & 0xFFFF), 0);
}

bool CQV_PointField::askCanMove(int index, const double value[2]) {
  CQV_Sender s = sender();
  // Every one is asked, and all must agree.
  bool ok = NotifyCanMovePoint(&s, index, value);
  if (iface_ != nullptr && !iface_->CanMovePoint(index, value)) ok = false;
  if (!CanMovePoint(index, value)) ok = false;
  return ok;
}

void CQV_PointField::pointChanged(int index) {
  OnPointChanged(index);
  if (iface_ != nullptr) iface_->OnPointChanged(index);
  CQV_Sender s = sender();
  NotifyPointChanged(&s, index);
}

void CQV_PointField::clearActive() {
  for (SQVPointFieldPoint& p : points_) p.active = 0;
}

void CQV_PointField::moveGrabbed(plat::Point p, uint32_t needFlag) {
  const int index = grabbed_;
  if (!validIndex(index)) return;
  p.x = std::clamp(p.x, std::min(draggable_.left, draggable_.right),
                   std::max(draggable_.left, draggable_.right));
  p.y = std::clamp(p.y, std::min(draggable_.top, draggable_.bottom),
                   std::max(draggable_.top, draggable_.bottom));
  double v[2];
  PixelToValue(p, v);
  if ((points_[index].flags & needFlag) != 0 && askCanMove(index, v)) {
    if (flags_ & QVPF_ENABLE_LOCK_MOVE_Y) v[1] = points_[index].y;
    if (flags_ & QVPF_ENABLE_LOCK_MOVE_X) v[0] = points_[index].x;
    SetPoint(index, v);
    pointChanged(index);
    plat::InvalidateRect(hwnd(), nullptr, false);
    points_[index].active = 1;
  }
  sendToParent(index);
  if (iface_ != nullptr) iface_->OnPointNotify(p.x, p.y, index);
  CQV_Sender s = sender();
  NotifyPointNotify(&s, p.x, p.y, index);
}

// --- mouse ----------------------------------------------------------------------------

void CQV_PointField::onLButtonDown(unsigned flags, plat::Point p) {
  plat::SetFocus(hwnd());
  plat::SetCapture(hwnd());
  const int index = FindNearestPoint(&p);
  if (index >= 0) points_[index].active = 1;
  OnPointChanged(-1);
  if (iface_ != nullptr) iface_->OnPointChanged(-1);
  plat::InvalidateRect(hwnd(), nullptr, false);
  if (iface_ != nullptr) iface_->OnLButtonDown(flags, p.x, p.y, index);
  CQV_Sender s = sender();
  NotifyLButtonDown(&s, flags, p.x, p.y, index);
  postToParent(index);
}

void CQV_PointField::onMouseMove(unsigned flags, plat::Point p) {
  if (grabbed_ < 0) return;
  if ((flags & plat::MK_LBUTTON) == 0) {
    onLButtonUp(flags, p);
    return;
  }
  if ((points_[grabbed_].flags & QVPF_POINT_MOUSEMOVE) == 0) return;
  moveGrabbed(p, QVPF_POINT_MOUSEMOVE);
}

void CQV_PointField::onLButtonUp(unsigned flags, plat::Point p) {
  clearActive();
  OnPointChanged(-2);
  if (iface_ != nullptr) iface_->OnPointChanged(-2);
  plat::InvalidateRect(hwnd(), nullptr, false);
  if (iface_ != nullptr) iface_->OnLButtonUp(flags, p.x, p.y);
  CQV_Sender s = sender();
  NotifyLButtonUp(&s, flags, p.x, p.y);
  const int index = grabbed_;
  postToParent(index);
  if (iface_ != nullptr) iface_->OnPointNotify(p.x, p.y, index);
  NotifyPointNotify(&s, p.x, p.y, index);
  grabbed_ = -1;
  // Our own release is no loss of the capture.
  releasing_ = true;
  if (plat::GetCapture() == hwnd()) plat::ReleaseCapture();
  releasing_ = false;
}

void CQV_PointField::onLButtonDblClk(unsigned, plat::Point p) {
  if ((flags_ & QVPF_ENABLE_LEFTDBCLICK) == 0) return;
  const int index = FindNearestPoint(&p);
  if (index < 0) return;
  const double v[2] = {points_[index].defaultX, points_[index].defaultY};
  SetPoint(index, v);
  pointChanged(index);
  plat::InvalidateRect(hwnd(), nullptr, false);
  if (iface_ != nullptr) iface_->OnPointNotify(p.x, p.y, index);
  CQV_Sender s = sender();
  NotifyPointNotify(&s, p.x, p.y, index);
  postToParent(index);
}

void CQV_PointField::onRButtonDown(unsigned flags, plat::Point p) {
  if (!rightClick_) return;
  const int index = FindNearestPoint(&p);
  if (index < 0) return;
  if (messagesAllowed() && plat::IsWindow(owner_))
    plat::PostMessage(owner_, WM_QVPOINTFIELD_RCLICK,
                      static_cast<plat::WPARAM>(plat::MAKELPARAM(p.x, p.y)), index);
  if (iface_ != nullptr) iface_->OnRButtonDown(flags, p.x, p.y, index);
  CQV_Sender s = sender();
  NotifyRButtonDown(&s, flags, p.x, p.y, index);
}

plat::LRESULT CQV_PointField::onWheel(plat::WPARAM wParam) {
  plat::Point p;
  plat::GetCursorPos(&p);
  plat::ScreenToClient(hwnd(), &p);
  const int index = FindNearestPoint(&p);
  if (index >= 0) points_[index].userValue += static_cast<int16_t>(wParam & 0xFFFF);
  // With no point near, the index is -1 as in the other handlers.
  postToParent(index);
  if (iface_ != nullptr) iface_->OnPointNotify(p.x, p.y, index);
  CQV_Sender s = sender();
  NotifyPointNotify(&s, p.x, p.y, index);
  return 1;
}

void CQV_PointField::onCaptureChanged() {
  if (releasing_) return;
  clearActive();
  OnPointChanged(-2);
  if (iface_ != nullptr) iface_->OnPointChanged(-2);
  plat::InvalidateRect(hwnd(), nullptr, false);
  const int index = grabbed_;
  if (iface_ != nullptr) iface_->OnPointNotify(0, 0, index);
  CQV_Sender s = sender();
  NotifyPointNotify(&s, 0, 0, index);
  // The parent hears of the loss like of a button up.
  postToParent(index);
  grabbed_ = -1;
}

plat::LRESULT CQV_PointField::windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  const unsigned keys = static_cast<unsigned>(wParam);
  switch (msg) {
    case plat::WM_PAINT:
      onPaint();
      return 0;
    case plat::WM_LBUTTONDOWN:
      onLButtonDown(keys, lparamPoint(lParam));
      return 0;
    case plat::WM_LBUTTONUP:
      if (grabbed_ >= 0 || plat::GetCapture() == hwnd()) onLButtonUp(keys, lparamPoint(lParam));
      return 0;
    case plat::WM_MOUSEMOVE:
      onMouseMove(keys, lparamPoint(lParam));
      return 0;
    case plat::WM_LBUTTONDBLCLK:
      onLButtonDblClk(keys, lparamPoint(lParam));
      return 0;
    case plat::WM_RBUTTONDOWN:
      onRButtonDown(keys, lparamPoint(lParam));
      return 0;
    case plat::WM_CAPTURECHANGED:
      onCaptureChanged();
      return 0;
    case WM_QVFORWARDED_WHEEL:
      return onWheel(wParam);
    case plat::WM_TIMER:
      if (joyRunning_) pollJoystick();
      return 0;
    case MM_JOY1MOVE:
      onJoyMove(wParam, lParam);
      return 0;
    case MM_JOY1BUTTONDOWN:
    case MM_JOY1BUTTONUP:
      joystickButton(msg == MM_JOY1BUTTONDOWN, joystickPixel());
      return 0;
    case plat::WM_DESTROY:
      if (joyRunning_) plat::KillTimer(hwnd(), QVPF_JOYSTICK_TIMER);
      return CQV_SimpleControl::windowProc(msg, wParam, lParam);
    case plat::WM_SIZE:
      return CQV_SimpleControl::windowProc(msg, wParam, lParam);
    default:
      return CQV_SimpleControl::windowProc(msg, wParam, lParam);
  }
}
