// The point field's painting (stages, layers, points, information box,
// joystick cross) and its joystick input (polling through plat::Joystick
// and the system's joystick messages).
#include <algorithm>
#include <cstring>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQVDCSelection.h"
#include "RIRIDLibraries/ririd/Source/CQV_PointField.h"
#include "RIRIDLibraries/ririd/Source/QVMsimg32.h"
#include "platform/base/Log.h"
#include "platform/ui/wnd/Window.h"

namespace {

constexpr plat::ColorRef kLayerKey = QVDIB_MAGENTA;  // the layers' transparent colour

}  // namespace

int CQV_PointField::stageSlot(int stage) {
  switch (stage) {
    case QVPF_STAGE_BACKGROUND:
      return 0;
    case QVPF_STAGE_FIRST:
      return 1;
    case QVPF_STAGE_SECOND:
      return 2;
    case QVPF_STAGE_POINTS:
      return 3;
    case QVPF_STAGE_FOREGROUND:
      return 4;
    default:
      return -1;
  }
}

void CQV_PointField::SetStageAlpha(int stage, uint8_t alpha) {
  const int slot = stageSlot(stage);
  if (slot >= 0) stageAlpha_[slot] = alpha;
}

bool CQV_PointField::SetBackgroundBitmap(const CQV_DIBBase* bitmap, const plat::Rect* source) {
  if (bitmap == nullptr) return false;
  background_.Free();
  if (source != nullptr &&
      (source->left < 0 || source->top < 0 || source->right > bitmap->GetWidth() ||
       source->bottom > bitmap->GetAbsHeight()))
    return false;
  const plat::Rect whole{0, 0, bitmap->GetWidth(), bitmap->GetAbsHeight()};
  return background_.LoadFromDIB(bitmap, source != nullptr ? source : &whole);
}

void CQV_PointField::SetClipRect(int left, int top, int right, int bottom) {
  clip_ = std::make_unique<plat::Region>(plat::Region::fromRect({left, top, right, bottom}));
}

void CQV_PointField::AddPictures(const CQV_DIBBase* const* pictures, unsigned count) {
  if (pictures == nullptr) return;
  for (unsigned i = 0; i < count; ++i) {
    const CQV_DIBBase* src = pictures[i];
    if (src == nullptr) continue;
    auto dib = std::make_unique<CQV_DIB>();
    const plat::Rect whole{0, 0, src->GetWidth(), src->GetAbsHeight()};
    if (!dib->LoadFromDIB(src, &whole)) continue;
    const int w = dib->GetWidth(), h = dib->GetAbsHeight();
    centres_.push_back({w / 2, h / 2});
    hitRadius_ = std::max(w, h);
    pictures_.push_back(std::move(dib));
  }
}

void CQV_PointField::AddPictures(const CQV_DIBBase* pictures, unsigned count) {
  if (pictures == nullptr) return;
  std::vector<const CQV_DIBBase*> list;
  for (unsigned i = 0; i < count; ++i) list.push_back(&pictures[i]);
  AddPictures(list.data(), count);
}

// --- paint ----------------------------------------------------------------------------

void CQV_PointField::onPaint() {
  plat::PAINTSTRUCT ps;
  plat::HDC dc = plat::BeginPaint(hwnd(), &ps);
  if (dc != nullptr) paintInto(dc);
  plat::EndPaint(hwnd(), &ps);
}

// The memory DC's picture goes into the stage's layer, and the DC is cleared
// to the layers' transparent colour for the next stage.
void CQV_PointField::takeStage(int stage) {
  const int slot = stageSlot(stage);
  const plat::Rect all{0, 0, memSize_.cx, memSize_.cy};
  if (slot >= 0) {
    stages_[slot].CreateFromDC(memDC_, all, true);
    stages_[slot].SetAlpha(stageAlpha_[slot]);
  }
  plat::SelectClipRgn(memDC_, nullptr);
  memDC_->fillSolidRect(all, kLayerKey);
  if (clip_) plat::SelectClipRgn(memDC_, clip_.get());
}

void CQV_PointField::paintInto(plat::HDC target) {
  if (memDC_ == nullptr) {
    if (memSize_.cx <= 0 || memSize_.cy <= 0) {
      plat::Rect client;
      plat::GetClientRect(hwnd(), &client);
      memSize_ = {client.width(), client.height()};
    }
    memDC_ = plat::CreateCompatibleDC(target);
    memBitmap_ =
        plat::CreateCompatibleBitmap(target, std::max(memSize_.cx, 1), std::max(memSize_.cy, 1));
    font_ = plat::CreateFont(12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    brush_ = plat::CreateSolidBrush(0);
    pen_ = plat::CreatePen(plat::PS_SOLID, 1, 0);
  }
  if (memDC_ == nullptr || memBitmap_ == nullptr) return;
  const bool multi = (flags_ & QVPF_USE_MULTI_LAYER_MODEL) != 0;
  plat::HDC dc = memDC_;
  CQVDCSelection sel(dc);
  sel.select(memBitmap_);
  sel.select(brush_);
  sel.select(pen_);
  sel.select(font_);

  const plat::Rect all{0, 0, memSize_.cx, memSize_.cy};
  dc->fillSolidRect(all, m_crBackground);
  plat::SetBkMode(dc, plat::TRANSPARENT);
  if (background_.GetWidth() > 0) background_.Draw(dc, 0, 0, plat::SRCCOPY);
  if (multi) takeStage(QVPF_STAGE_BACKGROUND);
  if (clip_) plat::SelectClipRgn(dc, clip_.get());

  CQV_Sender s = sender();
  NotifyDrawBackground(&s, dc);
  if (multi) takeStage(QVPF_STAGE_FIRST);
  NotifyDrawMiddle(&s, dc);
  if (multi) takeStage(QVPF_STAGE_SECOND);

  // The owner's first drawing replaces the listeners' layer of stage 2, its
  // second drawing that of stage 4.
  if (iface_ != nullptr) {
    iface_->DrawBackground(owner_, dc);
    if (multi) takeStage(QVPF_STAGE_FIRST);
    iface_->DrawBackgroundAfter(owner_, dc);
    if (multi) takeStage(QVPF_STAGE_SECOND);
  } else if (paint_ != nullptr) {
    paint_(owner_, dc);
    if (multi) takeStage(QVPF_STAGE_FIRST);
  } else {
    DrawBackground(dc);
    if (multi) takeStage(QVPF_STAGE_FIRST);
    DrawBackgroundAfter(dc);
    if (multi) takeStage(QVPF_STAGE_SECOND);
  }

  drawPoints(dc);
  if (multi) takeStage(QVPF_STAGE_POINTS);
  if (showInfo_) {
    DrawInfo(dc);
    if (multi) takeStage(0);  // cleared, not taken
  }

  NotifyDrawForeground(&s, dc);
  if (iface_ != nullptr)
    iface_->DrawForeground(dc);
  else
    DrawForeground(dc);
  if (multi) takeStage(QVPF_STAGE_FOREGROUND);
  plat::SelectClipRgn(dc, nullptr);

  if (multi) {
    ComposeLayers(target);
  } else {
    if (flags_ & QVPF_ENABLE_JOYSTICK) drawJoystickCross(dc);
    plat::BitBlt(target, 0, 0, memSize_.cx, memSize_.cy, dc, 0, 0, plat::SRCCOPY);
  }
}

void CQV_PointField::drawPicture(plat::HDC dc, const CQV_DIB& picture, int x, int y, int alpha) {
  if (picture.GetBitCount() != 24) {
    picture.DrawMagentaKeyed(dc, x, y);  // draws other depths unkeyed
    return;
  }
  if (alpha >= 255) {
    picture.DrawTransparentBlended(dc, x, y, QVDIB_MAGENTA, 255);
    return;
  }
  if (alpha <= 0) return;
  QVAlphaBlendProc alphaBlend = GetAlphaBlendProc();
  if (windows4x_ || alphaBlend == nullptr) {
    picture.DrawTransparentBlended(dc, x, y, QVDIB_MAGENTA, alpha);  // pixel by pixel
    return;
  }
  // What lies under the picture receives it keyed, and is blended back.
  const int w = picture.GetWidth(), h = picture.GetAbsHeight();
  CQVDCLayer under;
  under.CreateFromDC(dc, plat::Rect{0, 0, w, h}, false);
  if (under.GetDC() == nullptr) return;
  plat::BitBlt(under.GetDC(), 0, 0, w, h, dc, x, y, plat::SRCCOPY);
  picture.DrawTransparentBlended(under.GetDC(), 0, 0, QVDIB_MAGENTA, 255);
  alphaBlend(dc, x, y, w, h, under.GetDC(), 0, 0, w, h,
             plat::BlendFunction{plat::AC_SRC_OVER, 0, static_cast<uint8_t>(alpha), 0});
}

void CQV_PointField::drawPoints(plat::HDC dc) {
  std::vector<SQVPointFieldPoint> sorted(points_.begin(), points_.end());
  std::sort(
      sorted.begin(), sorted.end(),
      [](const SQVPointFieldPoint& a, const SQVPointFieldPoint& b) { return a.order < b.order; });
  if (drawReverse_) std::reverse(sorted.begin(), sorted.end());
  // The stage-8 layer carries the point alpha in the multi-layer model.
  const int alpha = (flags_ & QVPF_USE_MULTI_LAYER_MODEL) ? 255 : alpha_;
  CQV_Sender s = sender();
  for (const SQVPointFieldPoint& pt : sorted) {
    if (pt.hidden != 0) continue;
    const double v[2] = {pt.x, pt.y};
    const plat::Point p = ValueToPixel(v);
    // A point without a valid picture is not drawn (its owner's drawing
    // calls still come).
    if (pt.picture >= 1 && pt.picture <= static_cast<int>(pictures_.size())) {
      const plat::Point c = centres_[pt.picture - 1];
      drawPicture(dc, *pictures_[pt.picture - 1], p.x - c.x, p.y - c.y, alpha);
    }
    if (iface_ != nullptr) iface_->DrawPoint(pt.addedIndex, p, dc);
    NotifyDrawPoint(&s, pt.addedIndex, p, dc);
  }
}

bool CQV_PointField::DrawInfo(plat::HDC dc) {
  int index = -1;
  for (int i = count_ - 1; i >= 0; --i)
    if (points_[i].active != 0) {
      index = i;
      break;
    }
  if (index < 0) return false;
  double v[2];
  GetPoint(index, v);
  const plat::Point p = ValueToPixel(v);
  const int left = std::max(0, p.x - 85), top = std::max(0, p.y - 50);
  const int height = (flags_ & QVPF_INFO_LINES3) ? 39 : 25;
  std::unique_ptr<plat::Brush> brush(plat::CreateSolidBrush(m_crInfoBackground));
  std::unique_ptr<plat::Pen> pen(plat::CreatePen(plat::PS_SOLID, 1, m_crInfoBackground + 100));
  std::unique_ptr<plat::Font> font(
      plat::CreateFont(-11, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial"));  // 8 points
  {
    CQVDCSelection sel(dc);
    sel.select(brush.get());
    sel.select(pen.get());
    sel.select(font.get());
    plat::Rectangle(dc, left, top, left + 85, top + height);
    const plat::ColorRef oldBk = plat::SetBkColor(dc, m_crInfoBackground);
    const plat::ColorRef oldText = plat::SetTextColor(dc, m_crInfoText);
    const SQVPointFieldPoint& pt = points_[index];
    plat::TextOut(dc, left + 5, top + 1, pt.title);
    plat::TextOut(dc, left + 5, top + 11, pt.xCaption);
    plat::TextOut(dc, left + 45, top + 11, pt.xText);
    plat::TextOut(dc, left + 5, top + 25, pt.yCaption);
    plat::TextOut(dc, left + 50, top + 25, pt.yText);
    plat::SetBkColor(dc, oldBk);
    plat::SetTextColor(dc, oldText);
  }
  clearActive();
  return true;
}

void CQV_PointField::drawJoystickCross(plat::HDC dc) {
  std::unique_ptr<plat::Pen> pen(plat::CreatePen(plat::PS_SOLID, 3, plat::RGB(255, 0, 0)));
  CQVDCSelection sel(dc);
  sel.select(pen.get());
  sel.select(plat::GetStockObject(plat::StockObject::NullBrush));
  const int x = static_cast<int>(joyX_), y = static_cast<int>(joyY_);
  plat::MoveToEx(dc, x - 10, y, nullptr);
  plat::LineTo(dc, x + 10, y);
  plat::MoveToEx(dc, x, y - 10, nullptr);
  plat::LineTo(dc, x, y + 10);
}

void CQV_PointField::ComposeLayers(plat::HDC dc) {
  plat::HDC own = nullptr;
  if (dc == nullptr) dc = own = plat::GetDC(hwnd());
  if (dc == nullptr) return;
  stages_[stageSlot(QVPF_STAGE_POINTS)].SetAlpha(static_cast<uint8_t>(alpha_));
  if (stages_[0].IsValid()) {
    CQVDCLayer result(stages_[0]);
    // Magenta is transparent; a layer below full opacity is laid onto a copy
    // of the result, which is then blended back with the layer's alpha.
    const auto lay = [&result](const CQVDCLayer& layer) {
      if (!layer.IsValid() || layer.GetAlpha() == 0) return;
      if (layer.GetAlpha() == 255) {
        result.TransparentFrom(layer);
        return;
      }
      CQVDCLayer copy(result);
      copy.TransparentFrom(layer);
      copy.SetAlpha(layer.GetAlpha());
      result.BlendFrom(copy);
    };
    if (m_nOverlayMask & QVPF_STAGE_BACKGROUND) lay(overlays_[0]);
    for (int i = 1; i < 5; ++i) {
      const int slot = stageSlot(m_nStageOrder[i]);
      if (slot < 0) continue;
      lay(stages_[slot]);
      if (m_nOverlayMask & static_cast<uint32_t>(m_nStageOrder[i])) lay(overlays_[slot]);
    }
    const plat::Rect r = result.GetRect();
    plat::BitBlt(dc, 0, 0, r.right, r.bottom, result.GetDC(), 0, 0, plat::SRCCOPY);
    if (flags_ & QVPF_ENABLE_JOYSTICK) drawJoystickCross(dc);
  }
  if (own != nullptr) plat::ReleaseDC(hwnd(), own);
}

// --- joystick -------------------------------------------------------------------------

void CQV_PointField::startJoystick() {
  if (joyRunning_) return;
  if (!GetUseJoystick() || owner_ == nullptr || !plat::IsWindow(hwnd())) return;
  if (!joystick_.openFirst()) {
    plat::log(plat::LogLevel::Info, "point field: no joystick, joystick input stays off");
    return;
  }
  // The device reports client pixels of the area.
  joystick_.setRange(area_.left, area_.right, area_.top, area_.bottom);
  plat::SetTimer(hwnd(), QVPF_JOYSTICK_TIMER, QVPF_JOYSTICK_PERIOD_MS);
  joyRunning_ = true;
  joyAcquired_ = true;
}

void CQV_PointField::OnOwnerActivate(unsigned state, plat::HWND, bool minimized) {
  if (minimized || !joystick_.isOpen()) return;
  joyAcquired_ = state != 0;
}

void CQV_PointField::joystickButton(bool down, plat::Point p) {
  CQV_Sender s = sender();
  if (down) {
    joyMode_ = true;  // hit tests leave the mouse cursor alone
    if (grabbed_ < 0) FindNearestPoint(&p);
    if (iface_ != nullptr) iface_->OnLButtonDown(0, p.x, p.y, grabbed_);
    NotifyLButtonDown(&s, 0, p.x, p.y, grabbed_);
  } else {
    joyMode_ = false;
    clearActive();
    if (iface_ != nullptr) iface_->OnLButtonUp(0, p.x, p.y);
    NotifyLButtonUp(&s, 0, p.x, p.y);
    grabbed_ = -1;
  }
}

void CQV_PointField::pollJoystick() {
  if (!joystick_.isOpen()) return;
  plat::JoystickState st;
  if (!joystick_.poll(&st)) {
    // The layer has said what went wrong; the control goes on without it.
    plat::KillTimer(hwnd(), QVPF_JOYSTICK_TIMER);
    joyRunning_ = false;
    joyMode_ = false;
    plat::log(plat::LogLevel::Warning, "point field: joystick lost, joystick input off");
    return;
  }
  if (!joyAcquired_) return;  // events of an inactive owner are dropped
  const float x = static_cast<float>(st.x), y = static_cast<float>(st.y);
  const int button = st.button ? 1 : 0;
  if (!(x == joyPrevX_ && y == joyPrevY_ && button == joyLastButton_)) {
    const plat::Point p{st.x, st.y};
    const bool changed = button != joyLastButton_;
    if (changed) {
      joystickButton(button != 0, p);
    } else if (button != 0 && grabbed_ >= 0) {
      moveGrabbed(p, QVPF_POINT_JOYMOVE);
    }
  }
  joyPrevX_ = joyX_;
  joyPrevY_ = joyY_;
  joyX_ = x;
  joyY_ = y;
  joyLastButton_ = button;
  plat::InvalidateRect(hwnd(), nullptr, false);
}

plat::Point CQV_PointField::joystickPixel() const {
  // The joystick's vertical axis grows downwards, the values upwards.
  const double v[2] = {joyX_, y_.max - (joyY_ - y_.min)};
  return ValueToPixel(v);
}

void CQV_PointField::onJoyMove(plat::WPARAM wParam, plat::LPARAM lParam) {
  const int dx = devXMax_ - devXMin_, dy = devYMax_ - devYMin_;
  if (dx == 0 || dy == 0) return;
  const double mx = plat::LOWORD(lParam), my = plat::HIWORD(lParam);
  joyX_ = static_cast<float>(x_.min + mx / dx * (x_.max - x_.min));
  joyY_ = static_cast<float>(y_.min + my / dy * (y_.max - y_.min));
  if (wParam & 1) {
    plat::Point p = joystickPixel();
    if (grabbed_ < 0) FindNearestPoint(&p);
    moveGrabbed(p, QVPF_POINT_JOYMOVE);
  } else {
    plat::InvalidateRect(hwnd(), nullptr, false);
  }
}
