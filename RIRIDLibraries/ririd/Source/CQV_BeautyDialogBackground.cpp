// The skinned dialog's surface: background colour and picture, the
// background cache, the render cache through which drawn controls are
// composed, the bitmap-font caption and the window shape.
#include <algorithm>
#include <cstring>

#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialog.h"
#include "platform/base/Log.h"

using namespace plat;

namespace {

plat::Rect wholePicture(const CQV_DIBBase* picture) {
  return plat::Rect{0, 0, picture->GetWidth(), picture->GetAbsHeight()};
}

std::string windowTextCut(HWND h, int max) {
  std::string text = windowText(h);
  if (static_cast<int>(text.size()) > max) text.resize(static_cast<size_t>(max));
  return text;
}

constexpr int kCaptionTextMax = 127;

}  // namespace

// --- background ---------------------------------------------------------------------

void CQV_BeautyDialog::DrawBackground(HDC dc, const plat::Rect* rect, const plat::Rect* source,
                                      const plat::Rect* destination, bool drawCaption) {
  if (dc == nullptr || rect == nullptr) return;
  HDC from = nullptr;
  if ((flags_ & QVBDLG_FLG_CACHE_BACKGROUND) != 0 && backgroundCache_ != nullptr) {
    from = backgroundCache_->GetDC();
  } else {
    PaintBackground(dc, rect);
    from = dc;
  }
  const plat::Rect s = source != nullptr ? *source : *rect;
  const Point d = destination != nullptr ? Point{destination->left, destination->top}
                                         : Point{rect->left, rect->top};
  // The DC painted in place is its own source.
  if (from != nullptr && (from != dc || d.x != s.left || d.y != s.top))
    BitBlt(dc, d.x, d.y, s.width(), s.height(), from, s.left, s.top, SRCCOPY);
  if (drawCaption) DrawCaptionText(dc);
}

bool CQV_BeautyDialog::PaintBackground(HDC dc, const plat::Rect* rect) {
  if (dc == nullptr || rect == nullptr) return false;
  if ((flags_ & QVBDLG_FLG_CUSTOMBKGND) != 0 && (flags_ & QVBDLG_FLG_SOLIDERASEBKGND) != 0 &&
      backgroundColor_ != 0xFFFFFFFF)
    dc->fillSolidRect(*rect, backgroundColor_);
  if (backgroundPicture_ == nullptr) return true;
  if ((flags_ & QVBDLG_FLG_GENERICDRAWING) != 0) {
    tagsRIRIDGenericOptions options = generic_;
    options.source = {0, 0, backgroundSource_.width(), backgroundSource_.height()};
    options.ROP = SRCCOPY;
    backgroundPicture_->DrawWithParams(dc, rect, options);
  } else {
    // The part of the picture under the rectangle; the source rows of a
    // bottom-up picture count from its bottom.
    const CQV_DIB& p = *backgroundPicture_;
    plat::Rect part;
    if (IntersectRect(&part, *rect, wholePicture(&p))) {
      const int ySrc = p.GetHeight() > 0 ? p.GetAbsHeight() - part.bottom : part.top;
      p.DrawCopy(dc, part.left, part.top, part.width(), part.height(), part.left, ySrc);
    }
  }
  const bool transparent = (backgroundPicture_->GetFlags() & QVDIB_FLAG_ALPHA) != 0;
  if (renderCache_.IsAlphaMode() != transparent) renderCache_.SetAlphaMode(transparent);
  return true;
}

bool CQV_BeautyDialog::RebuildBackgroundCache(HDC dc, const plat::Rect* rect, bool copy) {
  backgroundCache_.reset();
  if (dc == nullptr || rect == nullptr || IsRectEmpty(*rect)) return false;
  auto layer = std::make_unique<CQVDCLayer>();
  layer->CreateFromDC(dc, plat::Rect{0, 0, rect->right, rect->bottom}, copy);
  if (layer->GetDC() == nullptr) return false;
  PaintBackground(layer->GetDC(), rect);
  backgroundCache_ = std::move(layer);
  return true;
}

bool CQV_BeautyDialog::BlitBackgroundCache(HDC dc, const plat::Rect* rect) {
  if (backgroundCache_ == nullptr || dc == nullptr || rect == nullptr) return false;
  return backgroundCache_->BlitTo(dc, rect);
}

bool CQV_BeautyDialog::OnEraseBackground(HDC dc) {
  if (dc == nullptr) return false;
  plat::Rect client;
  GetClientRect(hwnd(), &client);
  if (IsRenderCacheEnabled()) {
    plat::Rect clip;
    dc->clipBox(&clip);
    PaintWithRenderCache(dc, &client, &clip);
    return true;
  }
  bool result = true;
  if ((flags_ & QVBDLG_FLG_SOLIDERASEBKGND) == 0)
    result = DialogBehavior::windowProc(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
  if ((flags_ & QVBDLG_FLG_BACKBUFFERERASEBKGND) != 0) {
    CQVDCLayer layer;
    layer.CreateFromDC(dc, client, true);
    if (HDC back = layer.GetDC()) {
      DrawBackground(back, &client, nullptr, nullptr, true);
      HDC target = dc;
      layer.BlitTo(target, &client);
      return result;
    }
  }
  DrawBackground(dc, &client, nullptr, nullptr, true);
  return result;
}

// --- render cache ---------------------------------------------------------------------

bool CQV_BeautyDialog::IsRenderCacheEnabled() {
  return (flags_ & QVBDLG_FLG_USE_CONTROL_BLITTING) != 0;
}

void CQV_BeautyDialog::PaintWithRenderCache(HDC dc, const plat::Rect* rect,
                                            const plat::Rect* clip) {
  (void)clip;
  if (dc == nullptr || rect == nullptr || !IsRenderCacheEnabled()) return;
  plat::Rect client;
  GetClientRect(hwnd(), &client);
  const CQVSize<int> size{client.width(), client.height()};
  if (renderCache_.GetSize().cx != size.cx || renderCache_.GetSize().cy != size.cy) {
    renderCache_.SetSize(size);
    cacheDirty_ |= 1;
  }
  renderCache_.BeginDraw(dc);
  HDC memory = renderCache_.GetDC();
  if ((cacheDirty_ & 1) != 0 && memory != nullptr) {
    const plat::Rect at{rect->left, rect->top, rect->left, rect->top};
    DrawBackground(memory, rect, rect, &at, false);
    DrawDrawers(&renderCache_, rect, 3);
    cacheDirty_ &= ~1u;
  }
  if (memory != nullptr)
    BitBlt(dc, rect->left, rect->top, rect->width(), rect->height(), memory, rect->left, rect->top,
           SRCCOPY);
  renderCache_.EndDraw();
  if ((windowStyle(hwnd()) & WS_CLIPCHILDREN) != 0) {
    CQV_BeautyDialogDesignerControlRecord record;
    for (int i = 0; GetControlRecord(i, &record); ++i) {
      if (!record.create || !IsWindow(record.window) || !IsWindowVisible(record.window)) continue;
      if (dynamic_cast<IQVMemoryRCDrawer*>(behaviorFromHandle(record.window)) == nullptr) continue;
      RedrawWindow(record.window, nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    }
  }
}

void CQV_BeautyDialog::InvalidateCache(const plat::Rect* rect) {
  cacheDirty_ |= 1;
  if (IsWindow(hwnd())) InvalidateRect(hwnd(), rect, true);
}

void CQV_BeautyDialog::InvalidateCacheAll() {
  cacheDirty_ |= 1;
  if (IsWindow(hwnd())) InvalidateRect(hwnd(), nullptr, true);
}

void CQV_BeautyDialog::CopyBackground(HDC target, const plat::Rect* rect) {
  if (target == nullptr || rect == nullptr || (windowStyle(hwnd()) & WS_CLIPCHILDREN) == 0) return;
  HDC client = GetDC(hwnd());
  renderCache_.BeginDraw(client);
  if (HDC memory = renderCache_.GetDC())
    BitBlt(target, 0, 0, rect->width(), rect->height(), memory, rect->left, rect->top, SRCCOPY);
  renderCache_.EndDraw();
  ReleaseDC(hwnd(), client);
}

// --- pictures ------------------------------------------------------------------------

bool CQV_BeautyDialog::SetBackgroundPicture(const CQV_DIBBase* source, const plat::Rect* rect) {
  if (source == nullptr || source->GetHeader() == nullptr) {
    log(LogLevel::Warning, "skinned dialog: no background picture");
    return false;
  }
  plat::Rect part = rect != nullptr ? *rect : backgroundSource_;
  if (IsRectEmpty(part)) part = wholePicture(source);
  if (!ValidateImageRect(&part, source, &part)) return false;
  auto picture =
      backgroundPicture_ != nullptr ? std::move(backgroundPicture_) : std::make_unique<CQV_DIB>();
  if (!picture->LoadFromDIB(source, &part)) {
    backgroundPicture_ = std::move(picture);
    return false;
  }
  backgroundPicture_ = std::move(picture);
  backgroundSource_ = part;
  cacheDirty_ |= 1;
  if (IsWindow(hwnd())) InvalidateRect(hwnd(), nullptr, true);
  return true;
}

bool CQV_BeautyDialog::SetRegionPicture(const CQV_DIBBase* source,
                                        const tagsRIRIDGenericOptions* options) {
  if (source == nullptr || source->GetHeader() == nullptr) {
    log(LogLevel::Warning, "skinned dialog: no region picture");
    return false;
  }
  tagsRIRIDGenericOptions o = options != nullptr ? *options : tagsRIRIDGenericOptions{};
  plat::Rect part = o.source;
  if (IsRectEmpty(part)) part = wholePicture(source);
  auto picture = std::make_unique<CQV_DIB>();
  if (!ValidateImageRect(&part, source, &part) || !picture->LoadFromDIB(source, &part))
    return false;
  regionPicture_ = std::move(picture);
  o.source = wholePicture(regionPicture_.get());
  if (o.ROP == 0) o.ROP = SRCCOPY;
  regionOptions_ = o;
  UpdateWindowShape();
  return true;
}

bool CQV_BeautyDialog::SetRegionCorners(int width, int height) {
  cornerWidth_ = width;
  cornerHeight_ = height;
  UpdateWindowShape();
  return true;
}

bool CQV_BeautyDialog::SetRegionPoints(const std::vector<CQVRegionPoint>& points) {
  regionPoints_ = points;
  UpdateWindowShape();
  return !regionPoints_.empty();
}

void CQV_BeautyDialog::UpdateWindowShape() {
  shape_ = Region();
  HWND h = hwnd();
  if (!IsWindow(h)) return;
  plat::Rect window;
  GetWindowRect(h, &window);
  const plat::Rect local{0, 0, window.width(), window.height()};
  if (regionPicture_ != nullptr) {
    CreateWindowRegion(&shape_, &local, &regionOptions_.borders, regionPicture_.get(),
                       regionOptions_, QVBDLG_REGION_KEY, QVBDLG_REGION_TOLERANCE);
  } else if (cornerWidth_ != 0 && cornerHeight_ != 0) {
    shape_ = Region::fromRoundRect(local, cornerWidth_, cornerHeight_);
  } else if (!regionPoints_.empty()) {
    std::vector<Point> points;
    ResolveRegionPoints(&points, regionPoints_, local);
    shape_ = Region::fromPolygon(points, FillMode::Winding);
  }
  // Without its frame the window's region is the client area cut by the
  // shape.
  if ((flags_ & QVBDLG_FLG_NO_NONCLIENT) != 0) {
    nonClientRegionSet_ = false;
    UpdateNonClientRegion();
    CopyOwnerRegion(h);
    return;
  }
  // An empty shape would hide the window: it keeps its rectangle then.
  SetWindowRgn(h, shape_.empty() ? nullptr : &shape_, true);
  // The veil takes the new shape now, not only at the next resize.
  CopyOwnerRegion(h);
}

// --- caption -----------------------------------------------------------------------

bool CQV_BeautyDialog::SetCaptionFont(const tagsQVCaptionTemplate* caption) {
  if (caption == nullptr) return false;
  auto mapper = std::make_unique<CQVTexFontMapper>();
  char path[sizeof caption->captionPath];
  std::memcpy(path, caption->captionPath, sizeof path);
  path[sizeof path - 1] = 0;
  if (!mapper->Load(path)) {
    log(LogLevel::Warning, "skinned dialog: caption font \"%s\" not loaded", path);
    captionMapper_.reset();
    return false;
  }
  mapper->SetTextColor(caption->captionFontColor);
  mapper->SetBackgroundColor(caption->captionBackground);
  captionMapper_ = std::move(mapper);
  caption_ = *caption;
  if ((caption_.captionFlags & QVBDLG_CFM_USEDIALOGTEXT) == 0) {
    HWND control = GetDlgItem(hwnd(), caption_.captionId);
    if (control == nullptr) return false;
    SetWindowText(hwnd(), windowTextCut(control, kCaptionTextMax));
  }
  if ((caption_.captionFlags & QVBDLG_CFM_SETBACKGROUND) != 0 && caption_.captionDib != nullptr &&
      IsWindow(hwnd())) {
    const plat::Rect& area = caption_.captionArea;
    HDC client = GetDC(hwnd());
    CQVDCLayer layer;
    layer.CreateFromDC(client, plat::Rect{0, 0, area.right, area.bottom}, false);
    if (HDC ldc = layer.GetDC()) {
      tagsRIRIDGenericOptions drawing = caption_.captionDrawing;
      if (IsRectEmpty(drawing.source)) drawing.source = wholePicture(caption_.captionDib);
      const plat::Rect all{0, 0, area.right, area.bottom};
      caption_.captionDib->DrawWithParams(ldc, &all, drawing);
      captionMapper_->SetBackground(ldc, &area);
      captionMapper_->SetFlags(captionMapper_->GetFlags() | CQVTexFontMapper::kFlagUseBackground);
    }
    ReleaseDC(hwnd(), client);
  }
  return true;
}

int CQV_BeautyDialog::DrawCaptionText(HDC dc) {
  if (captionMapper_ == nullptr || !IsWindow(hwnd())) return 0;
  const bool own = dc == nullptr;
  if (own) dc = GetDC(hwnd());  // the positions are client coordinates
  if (dc == nullptr) return 0;
  std::string text = windowTextCut(hwnd(), kCaptionTextMax);
  Point at = caption_.captionPosition;
  if (HWND control = caption_.captionId != 0 ? GetDlgItem(hwnd(), caption_.captionId) : nullptr) {
    plat::Rect r;
    GetWindowRect(control, &r);
    ScreenToParentClient(control, &r);
    at = {r.left, r.top};
    if ((caption_.captionFlags & QVBDLG_CFM_ERASECTRLBKGND) != 0)
      dc->fillSolidRect(r, caption_.captionBackground);
    if ((caption_.captionFlags & QVBDLG_CFM_USEDIALOGTEXT) == 0)
      text = windowTextCut(control, kCaptionTextMax);
  }
  const int height =
      caption_.captionHeight > 0 ? caption_.captionHeight : captionMapper_->GetGlyphHeight();
  const bool drawn = captionMapper_->DrawString(dc, at.x, at.y, text.c_str(),
                                                static_cast<int>(text.size()), height);
  if (own) ReleaseDC(hwnd(), dc);
  return drawn ? 1 : 0;
}

void CQV_BeautyDialog::OnActivate(unsigned state) {
  if (captionMapper_ == nullptr) return;
  captionMapper_->SetTextColor(state == WA_ACTIVE || state == WA_CLICKACTIVE
                                   ? caption_.captionFontColor
                                   : caption_.captionInactiveColor);
  captionMapper_->SetBackgroundColor(caption_.captionBackground);
  DrawCaptionText(nullptr);
}
