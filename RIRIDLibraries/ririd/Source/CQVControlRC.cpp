#include "RIRIDLibraries/ririd/Source/CQVControlRC.h"

#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "RIRIDLibraries/ririd/Source/CQVGenericBlt.h"
#include "platform/base/Log.h"

CQVControlRC::CQVControlRC()
    : Flags(&m_pSelf, &CQVControlRC::GetFlags, &CQVControlRC::SetFlags),
      Size(&m_pSelf, &CQVControlRC::GetSize, &CQVControlRC::SetSize),
      VisibilityMask(&m_pSelf, &CQVControlRC::GetVisibilityMask, &CQVControlRC::SetVisibilityMask),
      m_pSelf(this),
      m_pImage(new QVRCImage) {}

CQVControlRC::~CQVControlRC() {
  deselect();
  // The properties are destroyed after the image; they must no longer
  // reach the owner.
  m_pSelf = nullptr;
}

void CQVControlRC::select() {
  QVRCImage* img = m_pImage.get();
  if (img && img->memoryDC && img->bitmap && img->previous == nullptr)
    img->previous = plat::SelectObject(img->memoryDC.get(), img->bitmap.get());
}

void CQVControlRC::deselect() {
  QVRCImage* img = m_pImage.get();
  if (img && img->memoryDC && img->previous) {
    plat::SelectObject(img->memoryDC.get(), img->previous);
    img->previous = nullptr;
  }
}

void CQVControlRC::BeginDraw(plat::HDC reference) {
  QVRCImage* img = m_pImage.get();
  if (!img) return;
  img->stateFlags |= QVRCImage::kDrawing;
  img->referenceDC = reference;
  select();
}

void CQVControlRC::EndDraw() {
  QVRCImage* img = m_pImage.get();
  if (!img) return;
  deselect();
  img->referenceDC = nullptr;
  img->stateFlags &= ~QVRCImage::kDrawing;
  if (IsAlphaMode()) updateVisibilityMask();
}

void CQVControlRC::updateVisibilityMask() {
  QVRCImage* img = m_pImage.get();
  if (!img->mask) img->mask = SmartPointer<CVisibilityMask>(new CVisibilityMask);
  if ((img->mask->GetRowWidth() == 0 || img->mask->GetHeight() == 0) && img->bitmap)
    img->mask->CreateFromBitmap(img->bitmap.get());
}

void CQVControlRC::ensureSurface() {
  QVRCImage* img = m_pImage.get();
  if ((img->stateFlags & QVRCImage::kSurfaceReady) || img->width == 0 || img->height == 0) return;
  plat::HDC compatible = (img->stateFlags & QVRCImage::kDrawing) ? img->referenceDC : nullptr;
  if (!img->memoryDC) {
    plat::HDC dc = plat::CreateCompatibleDC(compatible);
    if (!dc) return;
    img->memoryDC = SmartPointer<plat::DeviceContext>(dc);
  }
  deselect();
  img->bitmap = SmartPointer<plat::Bitmap>();
  plat::BitmapInfo info;
  info.bmiHeader.biWidth = img->width;
  info.bmiHeader.biHeight = -img->height;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  plat::HBITMAP section =
      plat::CreateDIBSection(compatible, &info, plat::DIB_RGB_COLORS, &bits, nullptr, 0);
  if (section == nullptr)
    // No new attempt until the size changes.
    plat::log(plat::LogLevel::Warning, "%s:%d: no render surface of %d x %d", __FILE__, __LINE__,
              img->width, img->height);
  else
    img->bitmap = SmartPointer<plat::Bitmap>(section);
  select();
  img->stateFlags |= QVRCImage::kSurfaceReady;
}

plat::HDC CQVControlRC::GetDC() {
  QVRCImage* img = m_pImage.get();
  if (!img) return nullptr;
  if (img->modeFlags & QVRC_FLAG_DIRECT) return img->referenceDC;
  ensureSurface();
  return img->memoryDC.get();
}

bool CQVControlRC::Draw(plat::HDC target, const plat::Rect* destination,
                        const QVRCDrawParams* params) {
  QVRCImage* img = m_pImage.get();
  if (!img || (img->modeFlags & QVRC_FLAG_DIRECT)) return false;
  select();
  bool result = false;
  if (target && img->memoryDC && destination) {
    const int mode = params ? params->mode : QVRC_DRAW_COPY;
    const int w = destination->right - destination->left;
    const int h = destination->bottom - destination->top;
    if (mode == QVRC_DRAW_ALPHABLEND) {
      result = plat::AlphaBlend(
          target, destination->left, destination->top, w, h, img->memoryDC.get(), 0, 0, img->width,
          img->height,
          plat::BlendFunction{plat::AC_SRC_OVER, 0, params->alpha, plat::AC_SRC_ALPHA});
    } else if (mode != QVRC_DRAW_NONE) {
      result = plat::BitBlt(target, destination->left, destination->top, w, h, img->memoryDC.get(),
                            0, 0, plat::SRCCOPY);
    }
  }
  deselect();
  return result;
}

bool CQVControlRC::Draw(plat::HDC target, const plat::Rect* destination, int mode) {
  const QVRCDrawParams params{mode, 255};
  return Draw(target, destination, &params);
}

bool CQVControlRC::IsCached() const {
  return m_pImage && (m_pImage->modeFlags & QVRC_FLAG_DIRECT) == 0;
}

void CQVControlRC::SetAlphaMode(bool alpha) {
  if (!m_pImage) return;
  if (alpha)
    m_pImage->modeFlags |= QVRC_FLAG_ALPHA;
  else
    m_pImage->modeFlags &= ~QVRC_FLAG_ALPHA;
}

bool CQVControlRC::IsAlphaMode() const {
  return !m_pImage || (m_pImage->modeFlags & QVRC_FLAG_ALPHA) != 0;
}

void CQVControlRC::SetFlags(unsigned long flags) {
  if (m_pImage) m_pImage->modeFlags = flags;
}

unsigned long CQVControlRC::GetFlags() const { return m_pImage ? m_pImage->modeFlags : 0; }

void CQVControlRC::SetSize(CQVSize<int> size) {
  QVRCImage* img = m_pImage.get();
  if (!img || (size.cx == img->width && size.cy == img->height)) return;
  // Negative sizes make no surface.
  img->width = size.cx < 0 ? 0 : size.cx;
  img->height = size.cy < 0 ? 0 : size.cy;
  img->stateFlags &= ~QVRCImage::kSurfaceReady;
  if (img->mask) img->mask->Reset();
}

CQVSize<int> CQVControlRC::GetSize() const {
  return m_pImage ? CQVSize<int>{m_pImage->width, m_pImage->height} : CQVSize<int>{};
}

SmartPointer<CVisibilityMask> CQVControlRC::GetVisibilityMask() const {
  return m_pImage ? m_pImage->mask : SmartPointer<CVisibilityMask>();
}

void CQVControlRC::SetVisibilityMask(SmartPointer<CVisibilityMask> mask) {
  if (m_pImage) m_pImage->mask = mask;
}

bool CQVControlRC::IsPointVisible(int x, int y) const {
  if (!m_pImage || !m_pImage->mask) return true;
  if (x < 0 || y < 0) return false;
  return m_pImage->mask->IsVisible(static_cast<unsigned>(x), static_cast<unsigned>(y));
}

void CQV_DIBBase::DrawToRenderCache(IQVMemoryRC* rc, int x, int y, std::uint32_t rop) const {
  if (rc == nullptr) return;
  rc->SetAlphaMode(HasAlpha());
  Draw(rc->GetDC(), x, y, rop);
}

void CQV_DIBBase::DrawToRenderCacheWithParams(IQVMemoryRC* rc, const plat::Rect* rcDst,
                                              const tagsRIRIDGenericOptions& params) const {
  if (rc == nullptr) return;
  rc->SetAlphaMode(HasAlpha());
  DrawWithParams(rc->GetDC(), rcDst, params);
}
