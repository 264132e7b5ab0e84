// The edit field's look: colours and brushes, the frame image with its
// cached client background, the non-client area (edge, owner-drawn border,
// corner frame, level bar), the like-static display and the template record.
#include <algorithm>
#include <cstring>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQV_Edit.h"
#include "RIRIDLibraries/ririd/Source/CQV_ScrollBar.h"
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
  if ((o & QVE_OPT_HIDESCROLLBARS) != 0) {
    // Only the edit's own bars that library bars replace are cut away.
    const uint32_t use = xflags_ & QVE_XFLG_USEQVSCROLLBARS;
    HideNativeScrollBars(hwnd(), use == QVE_XFLG_USEQVSCROLLBARV   ? 1
                                 : use == QVE_XFLG_USEQVSCROLLBARH ? 0
                                                                   : 3,
                         &insets_);
  }
  if ((o & (QVE_OPT_QVSCROLLBARH | QVE_OPT_QVSCROLLBARV)) != 0 && plat::IsWindow(hwnd())) {
    plat::Rect W;
    plat::GetWindowRect(hwnd(), &W);
    ScreenToParentClient(hwnd(), &W);
    plat::Rect c;
    plat::GetClientRect(hwnd(), &c);
    const int w = c.width(), h = c.height();
    const plat::Rect& n = insets_;
    auto make = [&](int which, const tagsQVTemplateScrollBar& entry, const plat::Rect& offset) {
      tagSQVCFGScrollBar bar;
      if (entry.record != nullptr) bar = *entry.record;
      unsigned barId = static_cast<unsigned>(reinterpret_cast<uintptr_t>(entry.control));
      if ((o & QVE_OPT_CREATEQVSCROLLBARS) != 0) {
        bar.options |= QVSB_OPT_CREATE;
        bar.style = entry.style;
        bar.flags |= QVSB_FLAG_NOINTERNALUPDATE;
        plat::Rect r = which == 0
                           ? plat::Rect{W.left, W.top + n.top + h, W.left + n.left + w + n.right, W.bottom}
                           : plat::Rect{W.left + n.left + w, W.top, W.right, W.top + n.top + h + n.bottom};
        r = {r.left + offset.left, r.top + offset.top, r.right - offset.right, r.bottom - offset.bottom};
        bar.position = r;
        barId = static_cast<unsigned>(plat::findFreeDlgCtrlId(parent));
      }
      CreateScrollBar(which, barId, 0, 0, &bar);
    };
    if ((o & QVE_OPT_QVSCROLLBARH) != 0) make(0, rec->scrollBarH, rec->scrollBarHOffset);
    if ((o & QVE_OPT_QVSCROLLBARV) != 0) make(1, rec->scrollBarV, rec->scrollBarVOffset);
  }
  // QVE_OPT_SCROLLBARSIZE is carried by the record; the edit does not apply it.
  return true;
}

// --- library scroll bars -------------------------------------------------------------------

void HideNativeScrollBars(plat::HWND window, int which, const plat::Rect* insets) {
  if (!plat::IsWindow(window) || insets == nullptr) return;
  plat::Rect c;
  plat::GetClientRect(window, &c);
  plat::Rect r{0, 0, insets->left + c.width() + insets->right,
               insets->top + c.height() + insets->bottom};
  if (which == 0 || which == 3) r.bottom -= insets->bottom;
  if (which == 1 || which == 3) r.right -= insets->right;
  const plat::Region region = plat::Region::fromRect(r);
  plat::SetWindowRgn(window, &region, true);
}

CQV_ScrollBar* CQV_Edit::GetScrollBar(int which, bool create) {
  if (which != 0 && which != 1) return nullptr;
  if (!bars_[which] && create) bars_[which] = std::make_unique<CQV_ScrollBar>();
  return bars_[which].get();
}

void CQV_Edit::CreateScrollBar(int which, unsigned id, plat::DWORD style, uint32_t barFlags,
                               const tagSQVCFGScrollBar* record) {
  if (which != 0 && which != 1) return;
  const uint32_t use = which == 0 ? QVE_XFLG_USEQVSCROLLBARH : QVE_XFLG_USEQVSCROLLBARV;
  plat::HWND parent = plat::IsWindow(hwnd()) ? plat::GetParent(hwnd()) : nullptr;
  if ((xflags_ & use) == 0 || parent == nullptr) return;
  CQV_ScrollBar* bar = GetScrollBar(which, true);
  if (record != nullptr) {
    bar->Setup(parent, id, record);
  } else if (bar->hwnd() == nullptr) {
    plat::Rect W;
    plat::GetWindowRect(hwnd(), &W);
    ScreenToParentClient(hwnd(), &W);
    plat::Rect c;
    plat::GetClientRect(hwnd(), &c);
    const plat::Rect strip =
        which == 1 ? plat::Rect{W.left + c.width(), W.top, W.right, W.top + c.height()}
                   : plat::Rect{W.left, W.top + c.height(), W.left + c.width(), W.bottom};
    if (plat::createWindowWith(bar, 0, "ScrollBar", "",
                               style | plat::WS_CHILD | plat::WS_VISIBLE |
                                   (which == 1 ? plat::SBS_VERT : 0),
                               strip, parent, static_cast<int>(id)) != nullptr) {
      bar->SetFlags(barFlags | QVSB_FLAG_NOINTERNALUPDATE);
      relays_[which] = std::make_unique<BarRelay>(hwnd());
      if (!plat::attachBehavior(bar->hwnd(), relays_[which].get())) relays_[which].reset();
    }
  }
  bar->SetOwner(hwnd());
  frameChanged();
  SyncScrollBars(which);
}

void CQV_Edit::DestroyScrollBars(int which) {
  bool any = false;
  for (int i = 0; i < 2; ++i) {
    if (!(which == 3 || which == i) || !bars_[i]) continue;
    if (plat::IsWindow(bars_[i]->hwnd())) plat::DestroyWindow(bars_[i]->hwnd());
    relays_[i].reset();
    bars_[i].reset();
    any = true;
  }
  if (any && plat::IsWindow(hwnd())) frameChanged();
}

void CQV_Edit::SyncScrollBars(int which) {
  if (!plat::IsWindow(hwnd())) return;
  for (int i = 0; i < 2; ++i) {
    if (!(which == 3 || which == i) || !bars_[i] || !bars_[i]->hwnd()) continue;
    plat::SCROLLINFO si;
    si.fMask = plat::SIF_ALL;
    if (!plat::GetScrollInfo(hwnd(), i == 0 ? plat::SB_HORZ : plat::SB_VERT, &si)) continue;
    si.fMask = plat::SIF_RANGE | plat::SIF_PAGE | plat::SIF_POS;
    bars_[i]->SetScrollInfo(&si, true);
  }
}

bool CQV_Edit::BarRelay::onChildNotify(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam,
                                       plat::LRESULT* result) {
  if ((msg == plat::WM_VSCROLL || msg == plat::WM_HSCROLL) &&
      reinterpret_cast<plat::HWND>(lParam) == hwnd() && plat::IsWindow(edit_) && !relaying_) {
    relaying_ = true;
    *result = plat::SendMessage(edit_, msg, wParam, lParam);
    relaying_ = false;
    return true;
  }
  return WindowBehavior::onChildNotify(msg, wParam, lParam, result);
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
  // The library bars take the strips along the bottom and right edges.
  CQV_ScrollBar::AdjustClientForScrollBars(bars_[0].get(), bars_[1].get(), rc);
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
