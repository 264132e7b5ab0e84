#include "RIRIDLibraries/ririd/Source/CQVAnimatedIcon.h"

#include <cstdlib>

bool CQVAnimatedIcon::Load(const CQV_DIBBase* source, const plat::Rect* sourceRect,
                           unsigned frames) {
  if (source == nullptr || sourceRect == nullptr || frames == 0) return false;
  if (!strip_) strip_ = std::make_unique<CQV_DIB>();
  if (!strip_->LoadFromDIB(source, sourceRect)) {
    strip_.reset();
    return false;
  }
  frames_ = frames;
  return true;
}

plat::Rect CQVAnimatedIcon::SetMargins(plat::Rect margins) {
  const plat::Rect old = margins_;
  margins_ = margins;
  return old;
}

unsigned CQVAnimatedIcon::SetFrame(unsigned frame) {
  const unsigned old = frame_;
  frame_ = frame;
  return old;
}

void CQVAnimatedIcon::Draw(plat::HDC dc) {
  if (control_ == nullptr || !strip_ || frames_ == 0 || frame_ >= frames_ || dc == nullptr) return;
  const int w = strip_->GetWidth() / static_cast<int>(frames_);
  const int h = std::abs(strip_->GetHeight());
  plat::Rect target;
  if (!control_->GetIconRect(&target)) return;
  strip_->DrawTransparentPart(dc, target.left, target.top, w * static_cast<int>(frame_), 0, w, h,
                              0xFF00FF);
}

bool CQVAnimatedIcon::SetAnimation(const QVIconAnimation* a) {
  if (a == nullptr || a->first > a->last || a->first >= frames_ || a->last >= frames_) return false;
  settings_ = *a;
  return true;
}

unsigned CQVAnimatedIcon::Start() {
  if (control_ == nullptr) return 0;
  if (timerId_ != 0) return timerId_;
  wraps_ = 0;
  SetFrame(settings_.first);
  timerId_ = control_->StartTimer(kIconTimerId, settings_.interval);
  return timerId_;
}

void CQVAnimatedIcon::Stop(bool rewind) {
  if (control_ == nullptr) return;
  if (timerId_ != 0) {
    control_->StopTimer(timerId_);
    timerId_ = 0;
  }
  if (rewind) {
    SetFrame(settings_.first);
    control_->InvalidateIcon();
  }
}

void CQVAnimatedIcon::OnTimer() {
  unsigned next = frame_ + 1;
  if (settings_.noWrap == 0 && next > settings_.last) {
    ++wraps_;
    if (settings_.loopLimit != 0 && settings_.loopLimit == wraps_) {
      Stop(false);  // the last frame stays shown
      return;
    }
    next = settings_.first;
  }
  SetFrame(next);
  if (control_ != nullptr) control_->InvalidateIcon();
}

IQVAnimatedIcon* CQVAnimatedIconControl::icon() {
  if (!icon_) icon_.reset(CreateIcon());
  return icon_.get();
}

plat::HWND CQVAnimatedIconControl::window() {
  auto* w = dynamic_cast<plat::WindowBehavior*>(this);
  return w != nullptr && plat::IsWindow(w->hwnd()) ? w->hwnd() : nullptr;
}

bool CQVAnimatedIconControl::LoadIcon(const CQV_DIBBase* source, const plat::Rect* sourceRect,
                                      unsigned frames) {
  IQVAnimatedIcon* i = icon();
  return i != nullptr && i->Load(source, sourceRect, frames);
}
CQV_DIB* CQVAnimatedIconControl::GetIconDIB() { return icon()->GetDIB(); }
unsigned CQVAnimatedIconControl::GetIconFrameCount() {
  return icon_ ? icon_->GetFrameCount() : 0;
}
plat::Rect CQVAnimatedIconControl::SetIconMargins(plat::Rect margins) {
  return icon()->SetMargins(margins);
}
plat::Rect CQVAnimatedIconControl::GetIconMargins() {
  return icon_ ? icon_->GetMargins() : plat::Rect{};
}
unsigned CQVAnimatedIconControl::SetIconFrame(unsigned frame) { return icon()->SetFrame(frame); }
unsigned CQVAnimatedIconControl::GetIconFrame() { return icon_ ? icon_->GetFrame() : 0; }

bool CQVAnimatedIconControl::GetIconRect(plat::Rect* out) {
  plat::HWND w = window();
  if (w == nullptr || !icon_ || out == nullptr) return false;
  plat::GetClientRect(w, out);
  const plat::Rect m = icon_->GetMargins();
  *out = {out->left + m.left, out->top + m.top, out->right - m.right, out->bottom - m.bottom};
  return true;
}

bool CQVAnimatedIconControl::InvalidateIcon() {
  plat::HWND w = window();
  if (w == nullptr) return false;
  plat::Rect r;
  if (!GetIconRect(&r)) return false;
  return plat::InvalidateRect(w, &r, false);
}

unsigned CQVAnimatedIconControl::StartTimer(unsigned id, unsigned ms) {
  plat::HWND w = window();
  return w != nullptr ? static_cast<unsigned>(plat::SetTimer(w, id, ms)) : 0;
}
void CQVAnimatedIconControl::StopTimer(unsigned id) {
  if (plat::HWND w = window()) plat::KillTimer(w, id);
}
bool CQVAnimatedIconControl::SetIconAnimation(const QVIconAnimation* a) {
  return icon()->SetAnimation(a);
}
unsigned CQVAnimatedIconControl::StartIconAnimation() { return icon()->Start(); }
void CQVAnimatedIconControl::StopIconAnimation(bool rewind) { icon()->Stop(rewind); }

void CQVAnimatedIconControl::DrawIcon(plat::HDC dc) {
  if (icon_) icon_->Draw(dc);
}
void CQVAnimatedIconControl::OnIconTimer(unsigned id) {
  if (icon_ && id == icon_->GetTimerId()) icon_->OnTimer();
}
