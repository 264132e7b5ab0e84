// Putting a CQV_DIBBase on a device context, and the layers made from one.
//
// Source rectangles handed to StretchDIBits (pictures without alpha) are in
// DIB coordinates: for the library's bottom-up pictures the source y counts
// from the bottom row. Pictures with alpha are drawn from a memory DC that
// holds them upright, so there y counts from the top row.
#include <cmath>
#include <cstring>

#include "RIRIDLibraries/ririd/Source/CQVDCLayer.h"
#include "RIRIDLibraries/ririd/Source/CQVGenericBlt.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "RIRIDLibraries/ririd/Source/QVMsimg32.h"
#include "platform/base/Log.h"

namespace {

plat::ColorRef colorAt(const std::uint8_t* p) { return plat::RGB(p[2], p[1], p[0]); }

bool isExactly(const std::uint8_t* p, plat::ColorRef key) {
  return p[0] == plat::GetBValue(key) && p[1] == plat::GetGValue(key) &&
         p[2] == plat::GetRValue(key);
}

int distanceSquared(const std::uint8_t* p, plat::ColorRef key) {
  const int db = plat::GetBValue(key) - p[0], dg = plat::GetGValue(key) - p[1],
            dr = plat::GetRValue(key) - p[2];
  return dr * dr + dg * dg + db * db;
}

}  // namespace

void CQV_DIBBase::drawWholeUnkeyed(plat::HDC dc, int x, int y) const {
  plat::SetStretchBltMode(dc, plat::HALFTONE);
  plat::SetBrushOrgEx(dc, 0, 0, nullptr);
  dc->stretchDIBits(x, y, GetWidth(), GetHeight(), 0, 0, GetWidth(), GetHeight(), m_pBits,
                    *m_pHeader, plat::DIB_RGB_COLORS, plat::SRCCOPY,
                    static_cast<std::size_t>(GetDIBImageSize(m_pHeader)));
}

void CQV_DIBBase::DrawStretched(plat::HDC dc, int xDst, int yDst, int cxDst, int cyDst, int xSrc,
                                int ySrc, int cxSrc, int cySrc, std::uint32_t rop) const {
  if (!m_pHeader || !m_pBits || !dc) return;
  plat::SetStretchBltMode(dc, plat::HALFTONE);
  if (HasAlpha()) {
    DrawAlphaBlended(dc, xDst, yDst, cxDst, cyDst, xSrc, ySrc, cxSrc, cySrc, 255);
    return;
  }
  plat::SetBrushOrgEx(dc, 0, 0, nullptr);
  dc->stretchDIBits(xDst, yDst, cxDst, cyDst, xSrc, ySrc, cxSrc, cySrc, m_pBits, *m_pHeader,
                    plat::DIB_RGB_COLORS, rop,
                    static_cast<std::size_t>(GetDIBImageSize(m_pHeader)));
}

void CQV_DIBBase::Draw(plat::HDC dc, int x, int y, std::uint32_t rop) const {
  DrawStretched(dc, x, y, GetWidth(), GetHeight(), 0, 0, GetWidth(), GetHeight(), rop);
}

void CQV_DIBBase::DrawCopy(plat::HDC dc, int x, int y, int cx, int cy, int xSrc, int ySrc) const {
  DrawStretched(dc, x, y, cx, cy, xSrc, ySrc, cx, cy, plat::SRCCOPY);
}

void CQV_DIBBase::DrawAlphaBlended(plat::HDC dc, int xDst, int yDst, int cxDst, int cyDst, int xSrc,
                                   int ySrc, int cxSrc, int cySrc, std::uint8_t alpha) const {
  if (!m_pHeader || !m_pBits || !dc || !HasAlpha() || GetBitCount() != 32) return;
  if (GetWidth() <= 0 || GetAbsHeight() <= 0) return;
  plat::BitmapInfo info;
  info.bmiHeader.biWidth = GetWidth();
  info.bmiHeader.biHeight = GetHeight();
  info.bmiHeader.biBitCount = 32;
  void* sectionBits = nullptr;
  plat::HBITMAP section =
      plat::CreateDIBSection(dc, &info, plat::DIB_RGB_COLORS, &sectionBits, nullptr, 0);
  plat::HDC memory = plat::CreateCompatibleDC(dc);
  if (section && sectionBits && memory) {
    std::memcpy(sectionBits, m_pBits, static_cast<std::size_t>(GetDIBImageSize(m_pHeader)));
    plat::HGDIOBJ previous = plat::SelectObject(memory, section);
    // Per-pixel alpha is the picture's own: the blend library switch does
    // not apply here.
    plat::AlphaBlend(dc, xDst, yDst, cxDst, cyDst, memory, xSrc, ySrc, cxSrc, cySrc,
                     plat::BlendFunction{plat::AC_SRC_OVER, 0, alpha, plat::AC_SRC_ALPHA});
    plat::SelectObject(memory, previous);
  }
  delete section;
  plat::DeleteDC(memory);
}

void CQV_DIBBase::DrawEx(plat::HDC dc, const plat::Rect* rcDst, const plat::Rect* rcSrc,
                         const int borders[4], int mode, const int* edgeModes,
                         const plat::Rect* inner, plat::ColorRef centerColor) const {
  tagsRIRIDGenericOptions params;
  params.type = 0;
  params.flags = 0;
  if (rcSrc) params.source = *rcSrc;
  if (inner) params.inner = *inner;
  if (borders) params.borders = plat::Rect{borders[0], borders[1], borders[2], borders[3]};
  const int lowMode = static_cast<std::int16_t>(mode & 0xFFFF);
  if (edgeModes) {
    params.left = edgeModes[0];
    params.top = edgeModes[1];
    params.right = edgeModes[2];
    params.bottom = edgeModes[3];
  } else {
    params.left = params.top = params.right = params.bottom = lowMode;
  }
  params.center = static_cast<std::int16_t>(mode);
  params.quality = 1;
  params.ROP = plat::SRCCOPY;
  params.transparency = QVDIB_MAGENTA;
  params.centerColor = centerColor;
  params.alpha = 255;
  DrawWithParams(dc, rcDst, params);
}

void CQV_DIBBase::DrawWithParams(plat::HDC dc, const plat::Rect* rcDst,
                                 const tagsRIRIDGenericOptions& params) const {
  if (!dc || !rcDst || !m_pHeader || !m_pBits) return;
  tagsRIRIDGenericOptions work = params;
  const plat::Rect& s = work.source;
  if (s.left == 0 && s.top == 0 && s.right == 0 && s.bottom == 0)
    work.source = plat::Rect{0, 0, GetWidth(), GetAbsHeight()};
  if (work.ROP == 0) work.ROP = plat::SRCCOPY;
  const plat::Rect& src = work.source;
  if (rcDst->right - rcDst->left == src.right - src.left &&
      rcDst->bottom - rcDst->top == src.bottom - src.top && src.left == 0 && src.top == 0) {
    // The picture at its own size: the key is always magenta here.
    if (work.flags & QVDIB_IMG_FLAG_TRANSPARENT)
      DrawMagentaKeyed(dc, rcDst->left, rcDst->top);
    else
      Draw(dc, rcDst->left, rcDst->top, plat::SRCCOPY);
    return;
  }
  if (GetWidth() <= 0 || GetAbsHeight() <= 0) return;
  plat::BitmapInfo info;
  info.bmiHeader.biWidth = GetWidth();
  info.bmiHeader.biHeight = GetAbsHeight();
  info.bmiHeader.biBitCount = 32;
  CQVDCLayer layer;
  layer.CreateDIBSection(dc, &info);
  if (layer.GetDC() == nullptr) return;
  Draw(layer.GetDC(), 0, 0, plat::SRCCOPY);
  GenericBlt(dc, rcDst, layer.GetDC(), &work, HasAlpha());
}

void CQV_DIBBase::DrawTransparentWithParams(plat::HDC dc, const plat::Rect* rcDst,
                                            const tagsRIRIDGenericOptions& params) const {
  tagsRIRIDGenericOptions work = params;
  work.flags |= QVDIB_IMG_FLAG_TRANSPARENT;
  DrawWithParams(dc, rcDst, work);
}

void CQV_DIBBase::DrawMagentaKeyed(plat::HDC dc, int x, int y) const {
  if (!m_pHeader || !m_pBits || !dc) return;
  if (GetBitCount() != 24) {
    drawWholeUnkeyed(dc, x, y);
    return;
  }
  for (int i = 0; i < GetAbsHeight(); ++i) {
    const std::uint8_t* row = GetRow(i);
    for (int j = 0; j < GetWidth(); ++j) {
      const std::uint8_t* p = row + 3 * j;
      if (!isExactly(p, QVDIB_MAGENTA)) plat::SetPixel(dc, x + j, y + i, colorAt(p));
    }
  }
}

void CQV_DIBBase::DrawTransparent(plat::HDC dc, int x, int y, plat::ColorRef key, int tolerance,
                                  bool forceSlow) {
  if (!m_pHeader || !m_pBits || !dc) return;
  if (GetBitCount() != 24) {
    drawWholeUnkeyed(dc, x, y);
    return;
  }
  const int w = GetWidth(), h = GetAbsHeight();
  QVTransparentBltProc transparentBlt = GetTransparentBltProc();
  if (transparentBlt != nullptr && !forceSlow) {
    // Pixels near the key become the key, in the picture itself.
    if (tolerance > 0)
      for (int i = 0; i < h; ++i) {
        std::uint8_t* row = GetRow(i);
        for (int j = 0; j < w; ++j) {
          std::uint8_t* p = row + 3 * j;
          if (distanceSquared(p, key) < tolerance) {
            p[0] = static_cast<std::uint8_t>(plat::GetBValue(key));
            p[1] = static_cast<std::uint8_t>(plat::GetGValue(key));
            p[2] = static_cast<std::uint8_t>(plat::GetRValue(key));
          }
        }
      }
    plat::HDC memory = plat::CreateCompatibleDC(dc);
    plat::HBITMAP bitmap = plat::CreateCompatibleBitmap(dc, w, h);
    if (memory && bitmap) {
      plat::HGDIOBJ previous = plat::SelectObject(memory, bitmap);
      Draw(memory, 0, 0, plat::SRCCOPY);
      transparentBlt(dc, x, y, w, h, memory, 0, 0, w, h, key);
      plat::SelectObject(memory, previous);
    }
    delete bitmap;
    plat::DeleteDC(memory);
    return;
  }
  for (int i = 0; i < h; ++i) {
    const std::uint8_t* row = GetRow(i);
    for (int j = 0; j < w; ++j) {
      const std::uint8_t* p = row + 3 * j;
      if (distanceSquared(p, key) > tolerance) plat::SetPixelV(dc, x + j, y + i, colorAt(p));
    }
  }
}

void CQV_DIBBase::DrawTransparentPart(plat::HDC dc, int x, int y, int xSrc, int ySrc, int cx,
                                      int cy, plat::ColorRef key) const {
  if (!m_pHeader || !m_pBits || !dc) return;
  if (GetBitCount() != 24) {
    DrawCopy(dc, x, y, cx, cy, xSrc, ySrc);
    return;
  }
  const int w = GetWidth(), h = GetAbsHeight();
  if (cx == -1) cx = w;
  if (cy == -1) cy = h;
  // Parts reaching outside the picture, and negative parts, draw nothing.
  if (xSrc < 0 || ySrc < 0 || cx < 0 || cy < 0 || xSrc + cx > w || ySrc + cy > h) return;
  const std::int64_t stride = GetDIBStride(m_pHeader);
  for (int i = 0; i < cy; ++i) {
    const std::uint8_t* row = m_pBits + stride * (ySrc + i) + 3 * xSrc;
    const int yy = y + cy - 1 - i;
    for (int j = 0; j < cx; ++j) {
      const std::uint8_t* p = row + 3 * j;
      if (!isExactly(p, key))
        dc->fillSolidRect(plat::Rect{x + j, yy, x + j + 1, yy + 1}, colorAt(p));
    }
  }
}

void CQV_DIBBase::DrawTransparentBlended(plat::HDC dc, int x, int y, plat::ColorRef key,
                                         int alpha) const {
  if (!m_pHeader || !m_pBits || !dc || alpha <= 0 || GetBitCount() != 24) return;
  // Opacities above 255 draw opaque.
  if (alpha > 255) alpha = 255;
  const int w = GetWidth(), h = GetAbsHeight();
  const std::int64_t stride = GetDIBStride(m_pHeader);
  for (int i = 0; i < h; ++i) {
    const std::uint8_t* row = m_pBits + stride * i;
    const int yy = y + h - 1 - i;
    if (alpha == 255) {
      int j = 0;
      while (j < w) {
        while (j < w && isExactly(row + 3 * j, key)) ++j;
        const int start = j;
        while (j < w && !isExactly(row + 3 * j, key)) ++j;
        if (j > start)
          dc->setDIBitsToDevice(x + start, yy, j - start, 1, start, 0, 0, 1, row, *m_pHeader,
                                plat::DIB_RGB_COLORS, static_cast<std::size_t>(stride));
      }
      continue;
    }
    for (int j = 0; j < w; ++j) {
      const std::uint8_t* p = row + 3 * j;
      if (isExactly(p, key)) continue;
      const plat::ColorRef d = plat::GetPixel(dc, x + j, yy);
      if (d == plat::CLR_INVALID) continue;
      const auto mix = [alpha](int s, int t) { return (s * alpha + t * (255 - alpha)) >> 8; };
      plat::SetPixel(dc, x + j, yy,
                     plat::RGB(mix(p[2], plat::GetRValue(d)), mix(p[1], plat::GetGValue(d)),
                               mix(p[0], plat::GetBValue(d))));
    }
  }
}

void CQV_DIBBase::DrawDesaturated(plat::HDC dc, int x, int y, float amount) const {
  if (!m_pHeader || !m_pBits || !dc) return;
  if (GetBitCount() != 24) {
    drawWholeUnkeyed(dc, x, y);
    return;
  }
  // An amount that is not a number leaves the colours as they are.
  if (std::isnan(amount)) amount = 0.0f;
  const auto channel = [amount](int c, int avg) {
    const float v =
        std::trunc((static_cast<float>(c) + amount * static_cast<float>(avg)) / (amount + 1.0f));
    // Only the low 8 bits are used; values beyond any integer wrap as such.
    if (!std::isfinite(v) || std::fabs(v) > 1e15f) return 0;
    return static_cast<int>(static_cast<long long>(v) & 0xFF);
  };
  for (int i = 0; i < GetAbsHeight(); ++i) {
    const std::uint8_t* row = GetRow(i);
    for (int j = 0; j < GetWidth(); ++j) {
      const std::uint8_t* p = row + 3 * j;
      const int avg = (p[0] + p[1] + p[2]) / 3;
      plat::ColorRef c;
      if (amount <= -1.0f)
        c = plat::RGB(avg, avg, avg);
      else
        c = plat::RGB(channel(p[2], avg), channel(p[1], avg), channel(p[0], avg));
      plat::SetPixel(dc, x + j, y + i, c);
    }
  }
}
void CQVDCLayer::CreateFromDIB(plat::HDC dc, const CQV_DIBBase& dib, std::uint8_t alpha) {
  Release();
  const int width = dib.GetWidth(), height = dib.GetAbsHeight();
  createCompatible(dc, width, height);
  if (m_pData->dc) dib.Draw(m_pData->dc, 0, 0, plat::SRCCOPY);
  m_pData->alpha = alpha;
  m_pData->rect = plat::Rect{0, 0, width < 0 ? 0 : width, height < 0 ? 0 : height};
  m_pData->valid = true;
}

void CQVDCLayer::CreateFromDIBKeyed(plat::HDC dc, const CQV_DIBBase& dib) {
  Release();
  const int width = dib.GetWidth(), height = dib.GetAbsHeight();
  createCompatible(dc, width, height);
  if (m_pData->dc) {
    if (GetTransparentBltProc() != nullptr)
      // Tolerance 0 leaves the picture itself unchanged.
      const_cast<CQV_DIBBase&>(dib).DrawTransparent(m_pData->dc, 0, 0, QVDIB_MAGENTA, 0, false);
    else
      dib.Draw(m_pData->dc, 0, 0, plat::SRCCOPY);
  }
  m_pData->alpha = 255;
  m_pData->rect = plat::Rect{0, 0, width < 0 ? 0 : width, height < 0 ? 0 : height};
  m_pData->valid = true;
}
