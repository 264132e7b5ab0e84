// The edit field's look: colours and brushes, the frame image with its
// cached client background, the non-client area (edge, owner-drawn border,
// corner frame, level bar), the like-static display and the template record.
#include <algorithm>
#include <cstring>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQV_Edit.h"
#include "platform/ui/gdi/DeviceContext.h"

namespace {

constexpr plat::ColorRef kNone = 0xFFFFFFFFu;
constexpr uint32_t kClientEdgeBits = 0x800200;  // WS_EX_CLIENTEDGE and 0x00800000

bool frameValid(const CQV_DIB& dib) { return dib.GetWidth() > 0 && dib.GetAbsHeight() > 0; }

}  // namespace

// --- template record ---------------------------------------------------------------------

bool CQV_Edit::ApplyTemplate(plat::HWND parent, unsigned id, const tagsQVEditTemplate* rec) {
  if (parent == nullptr || rec == nullptr) return false;
  const uint32_t o = rec->options;
  const int item = static_cast<int>(id);
  if ((o & QVE_OPT_SUBCLASS) != 0 && !SubclassDlgItem(item, parent)) return false;
  if ((o & QVE_OPT_CREATE) != 0 && !Create(rec->style, rec->position, parent, item)) return false;
  if ((o & QVE_OPT_MOVEWINDOW) != 0 && plat::IsWindow(hwnd()))
    plat::SetWindowPos(hwnd(), nullptr, rec->position.left, rec->position.top,
                       rec->position.width(), rec->position.height(),
                       plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
  if ((o & QVE_OPT_NONCLIENTEDGE) != 0) SetNonClientEdge(rec->nonClientEdge);
  if ((o & QVE_OPT_INIT) != 0)
    SetNumericRange(rec->step, rec->maximum, rec->minimum, rec->flags, rec->initFont,
                    rec->extendedFlags);
  if ((o & QVE_OPT_INITFLAGS) != 0) SetFlags(rec->flags, rec->extendedFlags);
  if ((o & QVE_OPT_CUSTOMCOLORS) != 0)
    SetColors(rec->backgroundColor, rec->textColor, rec->dialogColor, kNone);
  if ((o & QVE_OPT_BACKGROUND) != 0) {
    const plat::Rect& s = rec->background.source;
    const bool whole = s.left == 0 && s.top == 0 && s.right == 0 && s.bottom == 0;
    SetFrameImage(1, rec->backgroundDib, whole ? nullptr : &s, &rec->background);
  }
  if ((o & QVE_OPT_BORDERINDENT) != 0) SetBorderIndent(rec->border);
  if ((o & QVE_OPT_ACTIVEBORDER) != 0)
    SetActiveBorder(rec->border, rec->activeArmX, rec->activeArmY, rec->activeThickness,
                    rec->activeColor);
  if ((o & QVE_OPT_LEVELDISPLAY) != 0)
    SetLevelColors(rec->levelDisplayColor, rec->levelBkgndColor, rec->levelOffset,
                   rec->levelBarHeight);
  if ((o & QVE_OPT_FORMATSTRING) != 0) {
    const std::string f(rec->text, strnlen(rec->text, sizeof rec->text));
    SetFormat(f.c_str());
  }
  if ((o & QVE_OPT_FONTINDIRECT) != 0) SetFontIndirect(&rec->font);
  if ((o & QVE_OPT_SET_DEFAULT_GUI_FONT) != 0) SetDefaultGuiFont();
  // QVE_OPT_SCROLLBARSIZE is carried by the record; the edit does not apply it.
  return true;
}

// --- colours and fonts ---------------------------------------------------------------------

void CQV_Edit::SetColors(plat::ColorRef background, plat::ColorRef text,
                         plat::ColorRef staticBackground, plat::ColorRef staticText) {
  textColor_ = text;
  background_ = background;
  customColors_ = background != kNone;
  if (staticBackground != kNone) staticBackground_ = staticBackground;
  if (staticText != kNone) staticTextColor_ = staticText;
  if (plat::IsWindow(hwnd())) plat::InvalidateRect(hwnd(), nullptr, true);
}

void CQV_Edit::SetFontIndirect(const plat::LogFont* font) {
  if (font == nullptr) return;
  plat::HFONT made = plat::CreateFontIndirect(font);
  if (made == nullptr) return;
  if (plat::IsWindow(hwnd()))
    plat::SendMessage(hwnd(), plat::WM_SETFONT, reinterpret_cast<plat::WPARAM>(made), 1);
  if (ownFont_ != nullptr) plat::DeleteObject(ownFont_);
  ownFont_ = made;
}

bool CQV_Edit::SetDefaultGuiFont() {
  plat::HFONT font = plat::stockFont(plat::StockObject::DefaultGuiFont);
  if (font == nullptr || !plat::IsWindow(hwnd())) return false;
  plat::SendMessage(hwnd(), plat::WM_SETFONT, reinterpret_cast<plat::WPARAM>(font), 1);
  return true;
}

plat::HBRUSH CQV_Edit::CtlColor(plat::HDC dc) {
  if (dc == nullptr) return nullptr;
  const bool readOnly = (plat::windowStyle(hwnd()) & plat::ES_READONLY) != 0;
  if (customColors_ && textColor_ != kNone) dc->setTextColor(textColor_);
  if (likeStatic_ && (active_ == 0 || readOnly)) {
    if (staticTextColor_ != kNone) dc->setTextColor(staticTextColor_);
    if (staticBackground_ != kNone) {
      dc->setBkColor(staticBackground_);
      staticBrush_ = plat::Brush::hatch(plat::HatchStyle::Cross, staticBackground_);
      return staticBrush_.get();
    }
  }
  if (background_ != kNone) {
    dc->setBkColor(background_);
    backgroundBrush_ = plat::Brush::hatch(plat::HatchStyle::Cross, background_);
  }
  if (!frameValid(frame_)) return backgroundBrush_.get();
  if (!backgroundBrush_ || (xflags_ & QVE_XFLG_FIXSMEAREDCHARS) != 0)
    dc->setBkMode(plat::BkMode::Transparent);
  if (cached_ && patternBrush_) return patternBrush_.get();
  patternBrush_.reset();
  if (!cached_) {
    // The client area with the frame image drawn around it, shifted by the
    // insets: the client background continues the frame image.
    plat::Rect c;
    plat::GetClientRect(hwnd(), &c);
    if (c.width() <= 0 || c.height() <= 0) return backgroundBrush_.get();
    cached_ = plat::Bitmap::createCompatible(c.width(), c.height());
    plat::HDC mem = plat::CreateCompatibleDC(nullptr);
    if (!cached_ || mem == nullptr) {
      if (mem != nullptr) plat::DeleteDC(mem);
      cached_.reset();
      return backgroundBrush_.get();
    }
    mem->selectBitmap(cached_.get());
    const plat::Rect around{-insets_.left, -insets_.top, c.width() + insets_.right,
                            c.height() + insets_.bottom};
    frame_.DrawWithParams(mem, &around, frameSettings_);
    mem->selectBitmap(nullptr);
    plat::DeleteDC(mem);
  }
  patternBrush_ = plat::Brush::pattern(*cached_);
  return patternBrush_.get();
}

// --- frame image and borders -------------------------------------------------------------------

bool CQV_Edit::SetFrameImage(int apply, const CQV_DIB* image, const plat::Rect* part,
                             const tagsRIRIDGenericOptions* settings) {
  if (image == nullptr) return false;
  plat::Rect r{0, 0, image->GetWidth(), image->GetAbsHeight()};
  if (!ValidateImageRect(&r, image, part)) return false;
  if (settings != nullptr) frameSettings_ = *settings;
  if (apply != 1) return false;
  if (!frame_.LoadFromDIB(image, &r)) return false;
  // The frame image is the part itself now: its settings draw all of it.
  frameSettings_.source = plat::Rect{0, 0, 0, 0};
  cached_.reset();
  patternBrush_.reset();
  if ((flags_ & QVE_BITMAPSIZE) != 0 && plat::IsWindow(hwnd()))
    plat::SetWindowPos(hwnd(), nullptr, 0, 0, frame_.GetWidth(), frame_.GetAbsHeight(),
                       plat::SWP_NOMOVE | plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
  frameChanged();
  return true;
}

plat::Rect CQV_Edit::SetNonClientEdge(const plat::Rect& edge) {
  const plat::Rect previous = nonClientEdge_;
  nonClientEdge_ = edge;
  if (!plat::IsWindow(hwnd())) return previous;
  if ((plat::windowExStyle(hwnd()) & kClientEdgeBits) != 0)
    plat::ModifyStyleEx(hwnd(), kClientEdgeBits, 0,
                        plat::SWP_FRAMECHANGED | plat::SWP_NOMOVE | plat::SWP_NOSIZE |
                            plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
  else if (previous != edge)
    frameChanged();
  return previous;
}

void CQV_Edit::SetBorderIndent(const plat::Rect& indent) {
  const plat::Rect old = borderIndent_;
  borderIndent_ = indent;
  if ((flags_ & QVE_BORDER_OWNERDRAWN) == 0 || !plat::IsWindow(hwnd())) return;
  if ((xflags_ & QVE_XFLG_NOBORDERRESIZE) != 0) {
    frameChanged();
    return;
  }
  plat::Rect r;
  plat::GetWindowRect(hwnd(), &r);
  ScreenToParentClient(hwnd(), &r);
  r.left -= indent.left - old.left;
  r.top -= indent.top - old.top;
  r.right += indent.right - old.right;
  r.bottom += indent.bottom - old.bottom;
  plat::SetWindowPos(hwnd(), nullptr, r.left, r.top, r.width(), r.height(),
                     plat::SWP_NOZORDER | plat::SWP_NOACTIVATE | plat::SWP_FRAMECHANGED);
}

void CQV_Edit::SetActiveBorder(plat::Rect indent, int armX, int armY, short thickness,
                               plat::ColorRef colour) {
  armX_ = armX;
  armY_ = armY;
  armThickness_ = thickness;
  armColor_ = colour;
  SetBorderIndent(indent);
}

void CQV_Edit::ShowActiveFrame(bool show) {
  const uint32_t before = runtime_;
  if (show)
    runtime_ |= QVE_RUNTIME_HAS_ACTIVEFRAME;
  else
    runtime_ &= ~QVE_RUNTIME_HAS_ACTIVEFRAME;
  if (runtime_ != before) frameChanged();
}

void CQV_Edit::SetLevelColors(plat::ColorRef bar, plat::ColorRef background, short offset,
                              short height) {
  levelColor_ = bar;
  levelBackground_ = background;
  levelOffset_ = offset;
  levelHeight_ = height;
  frameChanged();
}

void CQV_Edit::SetLevel(float value, float range) {
  if (range > 0.0f)
    levelRange_ = range;
  else if (range < 0.0f)
    levelRange_ = 0.0f;
  levelValue_ = value;
  UpdateEditFrame();
  // The bar is in the non-client area: show the new value.
  if ((flags_ & QVE_LEVELDISPLAY) != 0) frameChanged();
}

void CQV_Edit::GetInnerWindowRect(plat::Rect* out) const {
  if (out == nullptr) return;
  plat::GetWindowRect(hwnd(), out);
  if ((flags_ & QVE_BORDER_OWNERDRAWN) != 0 && (xflags_ & QVE_XFLG_NOBORDERRESIZE) == 0) {
    out->left += borderIndent_.left;
    out->top += borderIndent_.top;
    out->right -= borderIndent_.right;
    out->bottom -= borderIndent_.bottom;
  }
}

void CQV_Edit::UpdateEditFrame() {
  if (!likeStatic_) return;
  const bool want = (runtime_ & QVE_RUNTIME_MOUSE_ON_EDIT) != 0 || active_ != 0;
  const bool has = (runtime_ & QVE_RUNTIME_HAS_EDITFRAME) != 0;
  if (want == has) return;
  if (want)
    runtime_ |= QVE_RUNTIME_HAS_EDITFRAME;
  else
    runtime_ &= ~QVE_RUNTIME_HAS_EDITFRAME;
  frameChanged();
}

void CQV_Edit::frameChanged() {
  if (!plat::IsWindow(hwnd())) return;
  plat::SetWindowPos(hwnd(), nullptr, 0, 0, 0, 0,
                     plat::SWP_FRAMECHANGED | plat::SWP_NOMOVE | plat::SWP_NOSIZE |
                         plat::SWP_NOZORDER | plat::SWP_NOACTIVATE);
}

// --- non-client area
// ---------------------------------------------------------------------------------

plat::LRESULT CQV_Edit::onNcCalcSize(plat::WPARAM wParam, plat::LPARAM lParam) {
  auto* rc = reinterpret_cast<plat::Rect*>(lParam);
  if (rc == nullptr) return defaultProc(plat::WM_NCCALCSIZE, wParam, lParam);
  const plat::Rect proposed = *rc;
  const plat::LRESULT r = defaultProc(plat::WM_NCCALCSIZE, wParam, lParam);
  rc->left += nonClientEdge_.left;
  rc->top += nonClientEdge_.top;
  rc->right -= nonClientEdge_.right;
  rc->bottom -= nonClientEdge_.bottom;
  if ((flags_ & QVE_BORDER_OWNERDRAWN) != 0) {
    rc->left += borderIndent_.left;
    rc->top += borderIndent_.top;
    rc->right -= borderIndent_.right;
    rc->bottom -= borderIndent_.bottom;
  }
  if (rc->right < rc->left) rc->right = rc->left;
  if (rc->bottom < rc->top) rc->bottom = rc->top;
  insets_ = plat::Rect{rc->left - proposed.left, rc->top - proposed.top, proposed.right - rc->right,
                       proposed.bottom - rc->bottom};
  // The cached client background belongs to the old insets.
  cached_.reset();
  return r;
}

void CQV_Edit::onNcPaint() {
  const bool ownerDrawn = (flags_ & QVE_BORDER_OWNERDRAWN) != 0;
  const bool insetsZero =
      insets_.left == 0 && insets_.top == 0 && insets_.right == 0 && insets_.bottom == 0;
  const bool idleStatic = likeStatic_ && (runtime_ & QVE_RUNTIME_HAS_EDITFRAME) == 0;
  if (!ownerDrawn && !idleStatic && (!frameValid(frame_) || insetsZero)) {
    defaultProc(plat::WM_NCPAINT, 0, 0);
    return;
  }
  plat::HDC dc = plat::GetWindowDC(hwnd());
  if (dc == nullptr) return;
  plat::Rect w;
  plat::GetWindowRect(hwnd(), &w);
  const plat::Rect all{0, 0, w.width(), w.height()};
  const plat::Rect inner{insets_.left, insets_.top, all.right - insets_.right,
                         all.bottom - insets_.bottom};
  const plat::Region ring = plat::Region::combine(
      plat::Region::fromRect(all), plat::Region::fromRect(inner), plat::RegionOp::Diff);
  dc->selectClipRegion(&ring);
  // Where no frame image covers the ring (a like-static edit at rest, an
  // owner-drawn border without a picture) it takes the static background,
  // so a frame that was shown before does not stay on the surface.
  const bool drawFrame = (runtime_ & QVE_RUNTIME_HAS_EDITFRAME) != 0 && frameValid(frame_);
  if (!drawFrame) {
    const plat::ColorRef fill = idleStatic && staticBackground_ != kNone ? staticBackground_
                                : background_ != kNone                   ? background_
                                                       : plat::GetSysColor(plat::COLOR_BTNFACE);
    dc->fillSolidRect(all, fill);
  }
  if (!idleStatic || ownerDrawn) {
    if (drawFrame) frame_.DrawWithParams(dc, &all, frameSettings_);
    if ((runtime_ & QVE_RUNTIME_HAS_ACTIVEFRAME) != 0) {
      const int W = all.right, H = all.bottom, t = armThickness_;
      const plat::Rect arms[8] = {
          {0, 0, armX_, t},         {0, 0, t, armY_},         {W - armX_, 0, W, t},
          {W - t, 0, W, armY_},     {0, H - t, armX_, H},     {0, H - armY_, t, H},
          {W - armX_, H - t, W, H}, {W - t, H - armY_, W, H},
      };
      for (const plat::Rect& r : arms) dc->fillSolidRect(r, armColor_);
    }
    if ((flags_ & QVE_LEVELDISPLAY) != 0) paintLevel(dc);
  }
  dc->selectClipRegion(nullptr);
  plat::ReleaseDC(hwnd(), dc);
}

void CQV_Edit::GetLevelRects(plat::Rect* strip, plat::Rect* bar) {
  plat::Rect w;
  plat::GetWindowRect(hwnd(), &w);
  const plat::Rect s{insets_.left, w.height() - insets_.bottom, w.width() - insets_.right,
                     w.height() - insets_.bottom + levelOffset_ + levelHeight_};
  double value = levelValue_, range = levelRange_;
  if (levelRange_ == 0.0f) {
    double v = 0.0;
    if (!readNumber(windowText(), &v)) v = 0.0;
    value = v - min_;
    range = static_cast<double>(max_) - min_;
  }
  const int width = std::max(0, s.width());
  int filled = 0;
  if (range != 0.0) {
    const double times = static_cast<double>(static_cast<long long>(width * value));
    filled = static_cast<int>(static_cast<long long>(times / range));
  }
  filled = std::clamp(filled, 0, width);
  if (strip != nullptr) *strip = s;
  if (bar != nullptr)
    *bar = plat::Rect{s.left, s.top + levelOffset_, s.left + filled,
                      s.top + levelOffset_ + levelHeight_};
}

void CQV_Edit::paintLevel(plat::HDC dc) {
  plat::Rect strip, bar;
  GetLevelRects(&strip, &bar);
  dc->fillSolidRect(strip, levelBackground_);
  if (bar.right > bar.left) dc->fillSolidRect(bar, levelColor_);
}
