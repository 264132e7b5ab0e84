#include "RIRIDLibraries/ririd/Source/CQVDCLayer.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "RIRIDLibraries/ririd/Source/QVMsimg32.h"
#include "platform/base/Log.h"

namespace {

void prepareDC(plat::HDC dc) {
  plat::SetStretchBltMode(dc, plat::HALFTONE);
  plat::SetBrushOrgEx(dc, 0, 0, nullptr);
}

bool sameRect(const plat::Rect& a, const plat::Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A temporary memory DC with a compatible bitmap selected.
struct ScratchSurface {
  plat::HDC dc = nullptr;
  plat::HBITMAP bitmap = nullptr;
  plat::HGDIOBJ previous = nullptr;
  ScratchSurface(plat::HDC reference, int width, int height) {
    dc = plat::CreateCompatibleDC(reference);
    bitmap = plat::CreateCompatibleBitmap(reference, width, height);
    if (dc && bitmap) previous = plat::SelectObject(dc, bitmap);
  }
  ~ScratchSurface() {
    if (dc && previous) plat::SelectObject(dc, previous);
    delete bitmap;
    plat::DeleteDC(dc);
  }
  ScratchSurface(const ScratchSurface&) = delete;
  ScratchSurface& operator=(const ScratchSurface&) = delete;
};

}  // namespace

CQVDCLayer::CQVDCLayer() : m_pData(std::make_unique<CQVDCLayerData>()) {}

CQVDCLayer::CQVDCLayer(const CQVDCLayer& other) : CQVDCLayer() {
  const CQVDCLayerData& o = *other.m_pData;
  if (!o.valid) return;
  createCompatible(o.dc, o.rect.right, o.rect.bottom);
  if (m_pData->dc)
    plat::BitBlt(m_pData->dc, 0, 0, o.rect.right, o.rect.bottom, o.dc, 0, 0, plat::SRCCOPY);
  m_pData->alpha = o.alpha;
  m_pData->rect = o.rect;
  m_pData->valid = true;
}

CQVDCLayer::~CQVDCLayer() { Release(); }

void CQVDCLayer::createCompatible(plat::HDC dc, int width, int height) {
  if (dc == nullptr || width <= 0 || height <= 0) return;
  m_pData->dc = plat::CreateCompatibleDC(dc);
  if (m_pData->dc == nullptr) return;
  prepareDC(m_pData->dc);
  m_pData->bitmap = plat::CreateCompatibleBitmap(dc, width, height);
  if (m_pData->bitmap) m_pData->previous = plat::SelectObject(m_pData->dc, m_pData->bitmap);
}

void CQVDCLayer::CreateDIBSection(plat::HDC dc, const plat::BitmapInfo* info) {
  Release();
  if (info == nullptr) return;
  m_pData->dc = plat::CreateCompatibleDC(dc);
  if (m_pData->dc) {
    prepareDC(m_pData->dc);
    void* bits = nullptr;
    m_pData->bitmap = plat::CreateDIBSection(dc, info, plat::DIB_RGB_COLORS, &bits, nullptr, 0);
    if (m_pData->bitmap) m_pData->previous = plat::SelectObject(m_pData->dc, m_pData->bitmap);
  }
  m_pData->alpha = 255;
  // A top-down description (negative height) still stands for a rectangle
  // of positive height.
  m_pData->rect = plat::Rect{0, 0, info->bmiHeader.biWidth, std::abs(info->bmiHeader.biHeight)};
  m_pData->valid = true;
}

void CQVDCLayer::CreateFromDC(plat::HDC dc, const plat::Rect& rect, bool copyContent) {
  Recreate(dc, rect, 255, copyContent);
}

void CQVDCLayer::CreateFromDCSize(plat::HDC dc, const plat::Rect& rect, std::uint8_t alpha) {
  Recreate(dc, rect, alpha, true);
}

void CQVDCLayer::Recreate(plat::HDC dc, const plat::Rect& rect, std::uint8_t alpha,
                          bool copyContent) {
  Release();
  createCompatible(dc, rect.right, rect.bottom);
  if (copyContent && m_pData->dc)
    plat::BitBlt(m_pData->dc, 0, 0, rect.right, rect.bottom, dc, 0, 0, plat::SRCCOPY);
  m_pData->alpha = alpha;
  m_pData->rect = rect;
  m_pData->valid = true;
}

void CQVDCLayer::RecreateFromDC(plat::HDC dc, const plat::Rect& rect) {
  Recreate(dc, rect, 255, true);
}

bool CQVDCLayer::Release() {
  CQVDCLayerData& d = *m_pData;
  if (d.dc && d.previous) plat::SelectObject(d.dc, d.previous);
  delete d.bitmap;
  plat::DeleteDC(d.dc);
  d.dc = nullptr;
  d.bitmap = nullptr;
  d.previous = nullptr;
  d.valid = false;
  return true;
}

bool CQVDCLayer::BlitTo(plat::HDC& target, const plat::Rect* rc) const {
  if (!m_pData->valid || rc == nullptr) return false;
  return plat::BitBlt(target, rc->left, rc->top, rc->right - rc->left, rc->bottom - rc->top,
                      m_pData->dc, rc->left, rc->top, plat::SRCCOPY);
}

void CQVDCLayer::BlendFrom(const CQVDCLayer& other) {
  const CQVDCLayerData& d = *m_pData;
  const CQVDCLayerData& o = *other.m_pData;
  if (!d.valid || !o.valid) return;
  if (sameRect(d.rect, o.rect) && d.offsetX == 0 && d.offsetY == 0 && o.offsetX == 0 &&
      o.offsetY == 0) {
    blendSameRect(other);
  } else if (o.offsetX < d.rect.right && o.offsetY < d.rect.bottom) {
    blendAtOffset(other);
  }
}

void CQVDCLayer::blendSameRect(const CQVDCLayer& other) {
  CQVDCLayerData& d = *m_pData;
  const CQVDCLayerData& o = *other.m_pData;
  if (o.alpha == 255) {
    plat::BitBlt(d.dc, 0, 0, o.rect.right, o.rect.bottom, o.dc, 0, 0, plat::SRCCOPY);
    return;
  }
  if (d.alpha == 0) return;
  if (QVAlphaBlendProc alphaBlend = GetAlphaBlendProc()) {
    alphaBlend(d.dc, 0, 0, d.rect.right, d.rect.bottom, o.dc, 0, 0, d.rect.right, d.rect.bottom,
               plat::BlendFunction{plat::AC_SRC_OVER, 0, o.alpha, 0});
    return;
  }
  // Per-byte blend of the two bitmaps, the fourth byte of a pixel included.
  const int width = o.rect.right - o.rect.left, height = o.rect.bottom - o.rect.top;
  if (width <= 0 || height <= 0 || d.bitmap == nullptr || o.bitmap == nullptr) return;
  const long size = 4L * width * height;
  std::vector<std::uint8_t> src(static_cast<std::size_t>(size)), dst(src.size());
  if (plat::GetBitmapBits(o.bitmap, size, src.data()) != size ||
      plat::GetBitmapBits(d.bitmap, size, dst.data()) != size)
    return;
  const double x = o.alpha * 0.00392156862745098;
  for (std::size_t i = 0; i < dst.size(); ++i)
    dst[i] = static_cast<std::uint8_t>(std::trunc(x * src[i] + (1.0 - x) * dst[i]));
  plat::SetBitmapBits(d.bitmap, size, dst.data());
}

void CQVDCLayer::blendAtOffset(const CQVDCLayer& other) {
  CQVDCLayerData& d = *m_pData;
  const CQVDCLayerData& o = *other.m_pData;
  const int width = o.rect.right - o.rect.left, height = o.rect.bottom - o.rect.top;
  if (o.alpha == 255) {
    plat::BitBlt(d.dc, o.offsetX, o.offsetY, width, height, o.dc, 0, 0, plat::SRCCOPY);
    return;
  }
  QVAlphaBlendProc alphaBlend = GetAlphaBlendProc();
  QVTransparentBltProc transparentBlt = GetTransparentBltProc();
  if (alphaBlend == nullptr || transparentBlt == nullptr) return;
  if (o.rect.right <= 0 || o.rect.bottom <= 0) return;
  // What lies under other, once plain and once with other keyed onto it;
  // the keyed copy is then blended onto the plain one.
  ScratchSurface under(d.dc, o.rect.right, o.rect.bottom);
  ScratchSurface keyed(d.dc, o.rect.right, o.rect.bottom);
  if (!under.previous || !keyed.previous) return;
  plat::BitBlt(under.dc, 0, 0, o.rect.right, o.rect.bottom, d.dc, o.offsetX, o.offsetY,
               plat::SRCCOPY);
  plat::BitBlt(keyed.dc, 0, 0, o.rect.right, o.rect.bottom, under.dc, 0, 0, plat::SRCCOPY);
  transparentBlt(keyed.dc, 0, 0, o.rect.right, o.rect.bottom, o.dc, 0, 0, o.rect.right,
                 o.rect.bottom, QVDIB_MAGENTA);
  alphaBlend(under.dc, 0, 0, o.rect.right, o.rect.bottom, keyed.dc, 0, 0, o.rect.right,
             o.rect.bottom, plat::BlendFunction{plat::AC_SRC_OVER, 0, o.alpha, 0});
  plat::BitBlt(d.dc, o.offsetX, o.offsetY, width, height, under.dc, 0, 0, plat::SRCCOPY);
}

bool CQVDCLayer::CopyToDIB(CQV_DIBBase& dib, int bitCount) const {
  const int width = m_pData->rect.right - m_pData->rect.left;
  const int height = m_pData->rect.bottom - m_pData->rect.top;
  if (width <= 0 || height <= 0 || m_pData->bitmap == nullptr) return false;
  if (!dib.Create(width, height, bitCount, 0)) return false;
  const int rows = plat::GetDIBits(m_pData->dc, m_pData->bitmap, 0, static_cast<unsigned>(height),
                                   dib.GetBits(), dib.GetHeader(), plat::DIB_RGB_COLORS);
  return rows == height;
}
