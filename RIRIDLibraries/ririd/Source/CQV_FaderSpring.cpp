// The fader's spring mode: the thumb cap pulled away in a popup, the speed
// law, the running value on timer 1638 and the drawing of the spring.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "RIRIDLibraries/ririd/Source/CQV_Fader.h"

namespace {

constexpr plat::ColorRef kSpringKey = 0xFF00FF;

bool cutPart(CQV_DIB& out, const CQV_DIB& from, const plat::Rect& part) {
  if (part.right <= part.left || part.bottom <= part.top) return false;
  return out.LoadFromDIB(&from, &part);
}

// The layer's pixels in r become opaque: pictures without alpha drawn onto
// the 32-bit layer leave their alpha bytes at 0.
void makeOpaque(plat::HDC dc, const plat::Rect& r) {
  plat::Bitmap* b = dc != nullptr ? dc->selectedBitmap() : nullptr;
  if (b == nullptr || b->bitsPerPixel() != 32) return;
  const int x0 = std::max(0, r.left), x1 = std::min(b->width(), r.right);
  const int y0 = std::max(0, r.top), y1 = std::min(b->height(), r.bottom);
  plat::Surface surface = b->surface();
  for (int y = y0; y < y1; ++y) {
    plat::Bgra* row = surface.row32(y);
    for (int x = x0; x < x1; ++x) row[x] |= 0xFF000000u;
  }
}

}  // namespace

bool CQV_Fader::PrepareSpring() {
  plat::Rect client;
  plat::GetClientRect(hwnd(), &client);
  if (!spring_) {
    auto* s = new ternFaderState;
    s->previousCounter = plat::GetTickCount();
    s->popup = std::make_unique<CQV_PerPixelAlphaWindow>(GetQVMainWindow());
    if (s->popup->hwnd() != nullptr) {
      s->popup->SetColorKey(kSpringKey);
      s->popup->SetAlpha(254);
      // Shown only while a cap is pulled.
      plat::ShowWindow(s->popup->hwnd(), plat::SW_HIDE);
    }
    s->clientWidth = client.width();
    spring_ = SmartPointer<ternFaderState>(s);
  }
  if (!spring_) return false;
  if (!springMode() || !look_) return false;
  ternFaderState& s = *spring_;
  if (s.popup) s.popup->Add(static_cast<IQV_PerPixelAlphaWindowListener*>(this));
  s.spanWidth = client.width();
  s.leftCap.Free();
  s.rightCap.Free();
  s.middle.Free();
  SmartPointer<CQV_DIB> thumb = look_->GetImage2();
  if (thumb && thumb->GetHeader() && thumb->GetBits()) {
    const int w = thumb->GetWidth(), h = thumb->GetAbsHeight();
    const int lw = s.capWidths.left, rw = s.capWidths.right;
    cutPart(s.leftCap, *thumb, {0, 0, lw, h});
    cutPart(s.rightCap, *thumb, {w - rw, 0, w, h});
    cutPart(s.middle, *thumb, {lw, 0, w - rw, h});
  }
  const double range = static_cast<double>(maximum_) - minimum_;
  s.unitsPerPixel = s.clientWidth > 0 ? range / s.clientWidth : 0.0;
  s.value = position_;
  return true;
}

// e := |truncate(stretch × Q)|, k := ln(P × Q) ÷ (Q × (W − 3)),
// speed := e^((e − 3)·k) with the stretch's sign. The law has no value for
// a client of 3 pixels or less or an empty range: the speed is then 0 (no
// spring starts in that case either).
void CQV_Fader::computeSpringSpeed() {
  ternFaderState& s = *spring_;
  const double q = s.unitsPerPixel, w = s.clientWidth, p = s.spanWidth;
  if (!(q > 0.0) || !(w > 3.0) || !(p * q > 0.0)) {
    s.speed = 0.0;
    return;
  }
  const double e = std::fabs(std::trunc(s.stretch * q));
  const double k = std::log(p * q) / (q * (w - 3.0));
  double speed = std::exp((e - 3.0) * k);
  if (!std::isfinite(speed)) speed = DBL_MAX;
  s.speed = s.stretch < 0 ? -speed : speed;
}

void CQV_Fader::placeSpringPopup(int cursorX, bool show) {
  ternFaderState& s = *spring_;
  if (!s.popup || !look_ || look_->data() == nullptr) return;
  const plat::Rect tr = look_->data()->thumbRect;
  plat::Point tl{tr.left, tr.top}, br{tr.right, tr.bottom}, cur{cursorX, 0};
  plat::ClientToScreen(hwnd(), &tl);
  plat::ClientToScreen(hwnd(), &br);
  plat::ClientToScreen(hwnd(), &cur);
  const int c = cur.x, lcw = s.capWidths.left, rcw = s.capWidths.right;
  const bool layered = s.popup->IsLayeringSupported();
  int x, w;
  if (c < tl.x + s.grabX) {
    x = c - s.grabX;
    w = layered ? s.grabX + lcw + tl.x - c : lcw + s.grabX;
    s.side = true;
  } else if (c > tl.x + s.grabX) {
    x = layered ? br.x - rcw : c - rcw;
    w = layered ? rcw + c - s.grabX - tl.x : rcw + br.x - s.grabX - tl.x;
    s.side = false;
  } else {
    return;  // exactly at the grab point: the popup keeps its place
  }
  if (w <= 0) return;
  plat::UINT flags = plat::SWP_NOACTIVATE;  // and to the top
  if (show) flags |= plat::SWP_SHOWWINDOW;
  plat::SetWindowPos(s.popup->hwnd(), plat::HWND_TOP, x, tl.y, w, br.y - tl.y, flags);
}

void CQV_Fader::TrackSpring(int x, int) {
  if (!spring_ || !look_ || look_->data() == nullptr) return;
  ternFaderState& s = *spring_;
  const plat::Rect tr = look_->data()->thumbRect;
  s.thumbX = tr.left;
  s.thumbY = tr.top;
  s.stretch = x - s.grabX - s.thumbX;
  computeSpringSpeed();
  placeSpringPopup(x, true);
}

void CQV_Fader::springTimerStep() {
  if (!spring_ || !spring_->active || !look_ || look_->data() == nullptr) return;
  ternFaderState& s = *spring_;
  const std::int64_t now = plat::GetTickCount();
  const double dt = static_cast<double>(now - s.previousCounter) * s.secondsPerTick;
  s.previousCounter = now;
  plat::Point cursor;
  plat::GetCursorPos(&cursor);
  plat::ScreenToClient(hwnd(), &cursor);
  layout();
  s.thumbX = look_->data()->thumbRect.left;
  s.stretch = cursor.x - s.grabX - s.thumbX;
  computeSpringSpeed();
  double value = s.value + dt * s.speed;
  if (!(value <= maximum_)) value = maximum_;  // NaN lands on the maximum
  if (value < minimum_) value = minimum_;
  SetPosition(static_cast<int>(std::trunc(value)), false, true);
  // The position is whole; the running value keeps its fraction.
  s.value = value;
  layout();
  s.thumbX = look_->data()->thumbRect.left;
  const double range = static_cast<double>(maximum_) - minimum_;
  s.unitsPerPixel = s.clientWidth > 0 ? range / s.clientWidth : 0.0;
  placeSpringPopup(cursor.x, false);
  NotifyScroll(QVF_SB_THUMBTRACK);
}

void CQV_Fader::OnSpringWindowPaint(plat::HDC dc, const plat::Rect* r, bool* rebuildAlpha) {
  if (dc == nullptr || r == nullptr) return;
  dc->fillSolidRect(*r, kSpringKey);
  if (spring_ && spring_->popup && spring_->popup->IsLayeringSupported()) {
    const ternFaderState& s = *spring_;
    const int w = r->right - r->left, h = r->bottom - r->top;
    CQV_Sender sender(this, plat::GetDlgCtrlID(hwnd()));
    auto bar = [&](int x0, int x1) {
      if (x1 > x0 && h > 4) dc->fillSolidRect({x0, 2, x1, h - 2}, 0);
    };
    if (s.side) {
      const int c = s.capWidths.left;
      const plat::Rect area{c, 0, w + c, h};
      if (!NotifyFaderDrawSpring(&sender, dc, &area)) {
        bar(c, c + 3);
        bar(w - 3, w);
        DrawSpring(dc, c, w, h, 50);
      }
    } else {
      const int c = s.capWidths.right, d = w - c;
      const plat::Rect area{0, 0, d, h};
      if (!NotifyFaderDrawSpring(&sender, dc, &area)) {
        bar(0, 3);
        bar(d - 3, d);
        DrawSpring(dc, 0, d - 3, h, 50);
      }
    }
  }
  if (rebuildAlpha != nullptr) *rebuildAlpha = true;
}

void CQV_Fader::OnSpringWindowLayer(plat::HDC dc, const plat::Rect* r) {
  if (dc == nullptr || r == nullptr) return;
  if (!spring_) return;
  const ternFaderState& s = *spring_;
  const CQV_DIB& cap = s.side ? s.leftCap : s.rightCap;
  if (cap.GetHeader() == nullptr) return;
  const int x = s.side ? 0 : r->right - r->left - s.capWidths.right;
  cap.Draw(dc, x, 0, plat::SRCCOPY);
  makeOpaque(dc, {x, 0, x + cap.GetWidth(), cap.GetAbsHeight()});
}

bool CQV_Fader::DrawSpring(plat::HDC dc, int x0, int x1, int height, int segments) {
  if (dc == nullptr || x0 >= x1 || segments <= 0) return false;
  const double step = static_cast<double>(x1 - x0) / segments;
  plat::MoveToEx(dc, x0, 3, nullptr);
  int i = 0;
  for (double t = 0.0; t < x1 - x0; t += step, ++i)
    plat::LineTo(dc, x0 + static_cast<int>(t), i % 2 == 0 ? height - 3 : 3);
  return true;
}
