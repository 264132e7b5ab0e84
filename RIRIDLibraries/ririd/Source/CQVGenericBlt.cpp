#include "RIRIDLibraries/ririd/Source/CQVGenericBlt.h"

#include <algorithm>

#include "RIRIDLibraries/ririd/Source/CQVDCLayer.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "RIRIDLibraries/ririd/Source/QVMsimg32.h"
#include "platform/base/Log.h"

namespace {

using OperationPtr = SmartPointer<IQVGenericBltOperation>;

OperationPtr g_bitBltOperation;
OperationPtr g_transparentBltOperation;
OperationPtr g_alphaBlendOperation;
OperationPtr g_currentOperation;

int width(const plat::Rect& r) { return r.right - r.left; }
int height(const plat::Rect& r) { return r.bottom - r.top; }
bool allZero(const plat::Rect& r) {
  return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

// Where a fixed area of fixedSize at fixedStart inside a piece of srcSize
// at srcStart lands in a destination of dstSize, keeping its proportion.
int anchoredOffset(int fixedStart, int srcStart, int fixedSize, int srcSize, int dstSize) {
  if (srcSize == fixedSize) return 0;
  // A piece of no size leaves the fixed area at the destination's start.
  if (srcSize <= 0) return 0;
  const long long half = fixedSize / 2;
  return static_cast<int>(
      (static_cast<long long>(fixedStart - srcStart) + half) * dstSize / srcSize - half);
}

bool blitPiece(plat::HDC hdcDst, const plat::Rect& dst, plat::HDC hdcSrc, const plat::Rect& src,
               int mode, const tagsRIRIDGenericOptions* params) {
  return BltPart(hdcDst, &dst, hdcSrc, &src, mode, params);
}

}  // namespace

bool CQVGenericBltOperationBitBlt::Blit(plat::HDC hdcDst, int x, int y, int cx, int cy,
                                        plat::HDC hdcSrc, int xSrc, int ySrc,
                                        const tagsRIRIDGenericOptions* params) {
  if (params == nullptr) return false;
  return plat::BitBlt(hdcDst, x, y, cx, cy, hdcSrc, xSrc, ySrc, params->ROP);
}

bool CQVGenericBltOperationBitBlt::StretchBlit(plat::HDC hdcDst, int x, int y, int cx, int cy,
                                               plat::HDC hdcSrc, int xSrc, int ySrc, int cxSrc,
                                               int cySrc, const tagsRIRIDGenericOptions* params) {
  if (params == nullptr) return false;
  plat::SetStretchBltMode(hdcDst, plat::HALFTONE);
  return plat::StretchBlt(hdcDst, x, y, cx, cy, hdcSrc, xSrc, ySrc, cxSrc, cySrc, params->ROP);
}

bool CQVGenericBltOperationTransparentBlt::Blit(plat::HDC hdcDst, int x, int y, int cx, int cy,
                                                plat::HDC hdcSrc, int xSrc, int ySrc,
                                                const tagsRIRIDGenericOptions* params) {
  return StretchBlit(hdcDst, x, y, cx, cy, hdcSrc, xSrc, ySrc, cx, cy, params);
}

bool CQVGenericBltOperationTransparentBlt::StretchBlit(plat::HDC hdcDst, int x, int y, int cx,
                                                       int cy, plat::HDC hdcSrc, int xSrc, int ySrc,
                                                       int cxSrc, int cySrc,
                                                       const tagsRIRIDGenericOptions* params) {
  QVTransparentBltProc transparentBlt = GetTransparentBltProc();
  if (transparentBlt == nullptr) return false;
  const plat::ColorRef key = params ? params->transparency : QVDIB_MAGENTA;
  return transparentBlt(hdcDst, x, y, cx, cy, hdcSrc, xSrc, ySrc, cxSrc, cySrc, key);
}

bool CQVGenericBltOperationAlphaBlend::Blit(plat::HDC hdcDst, int x, int y, int cx, int cy,
                                            plat::HDC hdcSrc, int xSrc, int ySrc,
                                            const tagsRIRIDGenericOptions* params) {
  return StretchBlit(hdcDst, x, y, cx, cy, hdcSrc, xSrc, ySrc, cx, cy, params);
}

bool CQVGenericBltOperationAlphaBlend::StretchBlit(plat::HDC hdcDst, int x, int y, int cx, int cy,
                                                   plat::HDC hdcSrc, int xSrc, int ySrc, int cxSrc,
                                                   int cySrc,
                                                   const tagsRIRIDGenericOptions* params) {
  QVAlphaBlendProc alphaBlend = GetAlphaBlendProc();
  if (alphaBlend == nullptr) return false;
  const std::uint8_t alpha = params ? params->alpha : 255;
  return alphaBlend(hdcDst, x, y, cx, cy, hdcSrc, xSrc, ySrc, cxSrc, cySrc,
                    plat::BlendFunction{plat::AC_SRC_OVER, 0, alpha, plat::AC_SRC_ALPHA});
}

void CreateBltOperations() {
  if (!g_bitBltOperation) g_bitBltOperation = OperationPtr(new CQVGenericBltOperationBitBlt);
  if (!g_transparentBltOperation)
    g_transparentBltOperation = OperationPtr(new CQVGenericBltOperationTransparentBlt);
  if (!g_alphaBlendOperation)
    g_alphaBlendOperation = OperationPtr(new CQVGenericBltOperationAlphaBlend);
}

void ReleaseBltOperations() {
  g_alphaBlendOperation = OperationPtr();
  g_transparentBltOperation = OperationPtr();
  g_bitBltOperation = OperationPtr();
  g_currentOperation = OperationPtr();
}

bool GenericBlt(plat::HDC hdcDst, const plat::Rect* rcDst, plat::HDC hdcSrc,
                const tagsRIRIDGenericOptions* params, bool hasAlpha) {
  if (rcDst == nullptr || params == nullptr || plat::IsRectEmpty(params->source)) return false;
  CreateBltOperations();
  if (hasAlpha) {
    g_currentOperation = g_alphaBlendOperation;
    return NineSliceBlt(hdcDst, rcDst, hdcSrc, params);
  }
  g_currentOperation = g_bitBltOperation;
  if (params->flags & QVDIB_IMG_FLAG_TRANSPARENT)
    return TransparentNineSliceBlt(hdcDst, rcDst, hdcSrc, params);
  return NineSliceBlt(hdcDst, rcDst, hdcSrc, params);
}

bool NineSliceBlt(plat::HDC hdcDst, const plat::Rect* rcDst, plat::HDC hdcSrc,
                  const tagsRIRIDGenericOptions* params) {
  if (!g_currentOperation || rcDst == nullptr || params == nullptr) return false;
  IQVGenericBltOperation& op = *g_currentOperation;
  const plat::Rect& S = params->source;
  const plat::Rect& D = *rcDst;
  const plat::Rect& I = params->inner;
  int L = params->borders.left, T = params->borders.top, R = params->borders.right,
      B = params->borders.bottom;
  const bool hasInner = !allZero(I);
  if (hasInner) {
    // The borders stop before the inner area.
    if (S.left + L >= I.left) L = I.left - S.left - 1;
    if (S.top + T >= I.top) T = I.top - S.top - 1;
    if (S.right - R <= I.right) R = S.right - I.right - 1;
    if (S.bottom - B <= I.bottom) B = S.bottom - I.bottom - 1;
  }
  const int center = params->center;
  const auto edgeMode = [center](int mode) { return mode == 0 ? center : mode; };
  const auto fixedOr = [&](plat::Rect inStrip) { return hasInner ? inStrip : I; };

  struct Edge {
    int border;
    int mode;
    plat::Rect src, dst, fixed;
  };
  const Edge edges[] = {
      {B,
       edgeMode(params->bottom),
       {S.left + L, S.bottom - B, S.right - R, S.bottom},
       {D.left + L, D.bottom - B, D.right - R, D.bottom},
       fixedOr({I.left, S.bottom - B, I.right, S.bottom})},
      {R,
       edgeMode(params->right),
       {S.right - R, S.top + T, S.right, S.bottom - B},
       {D.right - R, D.top + T, D.right, D.bottom - B},
       fixedOr({S.right - R, I.top, S.right, I.bottom})},
      {T,
       edgeMode(params->top),
       {S.left + L, S.top, S.right - R, S.top + T},
       {D.left + L, D.top, D.right - R, D.top + T},
       fixedOr({I.left, S.top, I.right, S.top + T})},
      {L,
       edgeMode(params->left),
       {S.left, S.top + T, S.left + L, S.bottom - B},
       {D.left, D.top + T, D.left + L, D.bottom - B},
       fixedOr({S.left, I.top, S.left + L, I.bottom})},
  };
  for (const Edge& e : edges)
    if (e.border != 0 && e.mode != QVDIB_IMG_SPARE)
      BltPartAnchored(hdcDst, &e.dst, hdcSrc, &e.src, &e.fixed, e.mode, params);

  if (R != 0 && B != 0)
    op.Blit(hdcDst, D.right - R, D.bottom - B, R, B, hdcSrc, S.right - R, S.bottom - B, params);
  if (L != 0 && B != 0)
    op.Blit(hdcDst, D.left, D.bottom - B, L, B, hdcSrc, S.left, S.bottom - B, params);
  if (R != 0 && T != 0)
    op.Blit(hdcDst, D.right - R, D.top, R, T, hdcSrc, S.right - R, S.top, params);
  if (L != 0 && T != 0) op.Blit(hdcDst, D.left, D.top, L, T, hdcSrc, S.left, S.top, params);

  if (center == QVDIB_IMG_SPARE) return true;
  const plat::Rect dstCenter{D.left + L, D.top + T, D.right - R, D.bottom - B};
  if (params->centerColor != 0xFFFFFFFF) {
    const plat::ColorRef previous = plat::SetBkColor(hdcDst, params->centerColor);
    plat::ExtTextOut(hdcDst, 0, 0, plat::ETO_OPAQUE, &dstCenter, "");
    plat::SetBkColor(hdcDst, previous);
  } else {
    const plat::Rect srcCenter{S.left + L, S.top + T, S.right - R, S.bottom - B};
    BltPartAnchored(hdcDst, &dstCenter, hdcSrc, &srcCenter, &I, center, params);
  }
  return true;
}

bool BltPartAnchored(plat::HDC hdcDst, const plat::Rect* rcDst, plat::HDC hdcSrc,
                     const plat::Rect* rcSrc, const plat::Rect* rcFixed, int mode,
                     const tagsRIRIDGenericOptions* params) {
  if (rcDst == nullptr || rcSrc == nullptr || rcFixed == nullptr) return false;
  const plat::Rect& S = *rcSrc;
  const plat::Rect& D = *rcDst;
  const plat::Rect& F = *rcFixed;
  const int fw = width(F), fh = height(F);
  if (fw == 0 && fh == 0) {
    BltPart(hdcDst, rcDst, hdcSrc, rcSrc, mode, params);
    return true;
  }
  const int ox = anchoredOffset(F.left, S.left, fw, width(S), width(D));
  const int oy = anchoredOffset(F.top, S.top, fh, height(S), height(D));
  const int X = D.left + ox, Y = D.top + oy;
  blitPiece(hdcDst, {X + fw, Y + fh, D.right, D.bottom}, hdcSrc,
            {F.right, F.bottom, S.right, S.bottom}, mode, params);
  blitPiece(hdcDst, {D.left, Y + fh, X, D.bottom}, hdcSrc, {S.left, F.bottom, F.left, S.bottom},
            mode, params);
  blitPiece(hdcDst, {X + fw, D.top, D.right, Y}, hdcSrc, {F.right, S.top, S.right, F.top}, mode,
            params);
  blitPiece(hdcDst, {D.left, D.top, X, Y}, hdcSrc, {S.left, S.top, F.left, F.top}, mode, params);
  if (fw != 0) {
    blitPiece(hdcDst, {X, D.top, X + fw, Y}, hdcSrc, {F.left, S.top, F.right, F.top}, mode, params);
    blitPiece(hdcDst, {X, Y + fh, X + fw, D.bottom}, hdcSrc, {F.left, F.bottom, F.right, S.bottom},
              mode, params);
  }
  if (fh != 0) {
    blitPiece(hdcDst, {D.left, Y, X, Y + fh}, hdcSrc, {S.left, F.top, F.left, F.bottom}, mode,
              params);
    blitPiece(hdcDst, {X + fw, Y, D.right, Y + fh}, hdcSrc, {F.right, F.top, S.right, F.bottom},
              mode, params);
  }
  if (fw != 0 && fh != 0 && g_currentOperation)
    g_currentOperation->Blit(hdcDst, X, Y, fw, fh, hdcSrc, F.left, F.top, params);
  return true;
}

bool BltPart(plat::HDC hdcDst, const plat::Rect* rcDst, plat::HDC hdcSrc, const plat::Rect* rcSrc,
             int mode, const tagsRIRIDGenericOptions* params) {
  if (!g_currentOperation || rcDst == nullptr || rcSrc == nullptr) return false;
  const int sw = width(*rcSrc), sh = height(*rcSrc), dw = width(*rcDst), dh = height(*rcDst);
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return false;
  IQVGenericBltOperation& op = *g_currentOperation;
  plat::BitmapInfo info;
  info.bmiHeader.biWidth = std::max(dw, sw);
  info.bmiHeader.biHeight = std::max(dh, sh);
  info.bmiHeader.biBitCount = 32;
  CQVDCLayer layer;
  layer.CreateDIBSection(hdcDst, &info);
  plat::HDC work = layer.GetDC();
  op.Blit(work, 0, 0, sw, sh, hdcSrc, rcSrc->left, rcSrc->top, params);
  int tw = sw, th = sh;
  if (mode & QVDIB_IMG_TILEX) {
    for (int x = sw; x < dw; x += sw) plat::BitBlt(work, x, 0, sw, sh, work, 0, 0, plat::SRCCOPY);
    tw = std::max(sw, dw);
  }
  if (mode & QVDIB_IMG_TILEY) {
    for (int y = sh; y < dh; y += sh) plat::BitBlt(work, 0, y, tw, sh, work, 0, 0, plat::SRCCOPY);
    th = std::max(sh, dh);
  }
  if (mode & QVDIB_IMG_STRETCH)
    op.StretchBlit(hdcDst, rcDst->left, rcDst->top, dw, dh, work, 0, 0, tw, th, params);
  else
    op.Blit(hdcDst, rcDst->left, rcDst->top, dw, dh, work, 0, 0, params);
  return true;
}

bool TransparentNineSliceBlt(plat::HDC hdcDst, const plat::Rect* rcDst, plat::HDC hdcSrc,
                             const tagsRIRIDGenericOptions* params) {
  if (rcDst == nullptr || params == nullptr) return false;
  const plat::Rect local{0, 0, width(*rcDst), height(*rcDst)};
  CQVDCLayer layer;
  layer.CreateFromDC(hdcDst, local, false);
  if (layer.GetDC() == nullptr) return false;
  if (!NineSliceBlt(layer.GetDC(), &local, hdcSrc, params)) return false;
  return TransparentBltRect(hdcDst, rcDst, layer.GetDC(), &local, params->transparency);
}

bool TransparentBltRect(plat::HDC hdcDst, const plat::Rect* rcDst, plat::HDC hdcSrc,
                        const plat::Rect* rcSrc, plat::ColorRef key) {
  if (hdcDst == nullptr || hdcSrc == nullptr || rcDst == nullptr || rcSrc == nullptr) return false;
  if (IsWindowsVersion4x() || GetTransparentBltProc() == nullptr) {
    MaskedTransparentBlt(hdcDst, rcDst->left, rcDst->top, hdcSrc, width(*rcSrc), height(*rcSrc),
                         key);
    return true;
  }
  // Made here too when start-up did not make them.
  CreateBltOperations();
  tagsRIRIDGenericOptions params;
  params.transparency = key;
  return g_transparentBltOperation->StretchBlit(hdcDst, rcDst->left, rcDst->top, width(*rcDst),
                                                height(*rcDst), hdcSrc, rcSrc->left, rcSrc->top,
                                                width(*rcSrc), height(*rcSrc), &params);
}

bool AlphaBltRect(plat::HDC hdcDst, const plat::Rect* rcDst, plat::HDC hdcSrc,
                  const plat::Rect* rcSrc, std::uint8_t alpha) {
  if (rcDst == nullptr || rcSrc == nullptr) return false;
  if (!g_alphaBlendOperation)
    g_alphaBlendOperation = OperationPtr(new CQVGenericBltOperationAlphaBlend);
  tagsRIRIDGenericOptions params;
  params.alpha = alpha;
  return g_alphaBlendOperation->Blit(hdcDst, rcDst->left, rcDst->top, width(*rcDst), height(*rcDst),
                                     hdcSrc, rcSrc->left, rcSrc->top, &params);
}

bool MaskedTransparentBlt(plat::HDC hdcDst, int x, int y, plat::HDC hdcSrc, int width, int height,
                          plat::ColorRef key) {
  if (hdcDst == nullptr || hdcSrc == nullptr || width <= 0 || height <= 0) return false;
  struct Surface {
    plat::HDC dc = nullptr;
    plat::HBITMAP bitmap = nullptr;
    plat::HGDIOBJ previous = nullptr;
    ~Surface() {
      if (dc && previous) plat::SelectObject(dc, previous);
      delete bitmap;
      plat::DeleteDC(dc);
    }
  };
  Surface mask, inverse, work, source;
  for (Surface* s : {&mask, &inverse, &work, &source}) s->dc = plat::CreateCompatibleDC(hdcDst);
  mask.bitmap = plat::CreateBitmap(width, height, 1, 1, nullptr);
  inverse.bitmap = plat::CreateBitmap(width, height, 1, 1, nullptr);
  work.bitmap = plat::CreateCompatibleBitmap(hdcDst, width, height);
  source.bitmap = plat::CreateCompatibleBitmap(hdcDst, width, height);
  for (Surface* s : {&mask, &inverse, &work, &source}) {
    if (!s->dc || !s->bitmap) {
      plat::log(plat::LogLevel::Warning, "%s:%d: masked copy of %d x %d: no memory surfaces",
                __FILE__, __LINE__, width, height);
      return false;
    }
    s->previous = plat::SelectObject(s->dc, s->bitmap);
  }
  // The source is combined in its copy, so the caller's DC is never touched.
  plat::BitBlt(source.dc, 0, 0, width, height, hdcSrc, 0, 0, plat::SRCCOPY);
  const plat::ColorRef previousBk = plat::SetBkColor(hdcSrc, key);
  plat::BitBlt(mask.dc, 0, 0, width, height, hdcSrc, 0, 0, plat::SRCCOPY);
  plat::SetBkColor(hdcSrc, previousBk);
  plat::BitBlt(inverse.dc, 0, 0, width, height, mask.dc, 0, 0, plat::NOTSRCCOPY);
  plat::BitBlt(work.dc, 0, 0, width, height, hdcDst, x, y, plat::SRCCOPY);
  plat::BitBlt(work.dc, 0, 0, width, height, mask.dc, 0, 0, plat::SRCAND);
  plat::BitBlt(source.dc, 0, 0, width, height, inverse.dc, 0, 0, plat::SRCAND);
  plat::BitBlt(work.dc, 0, 0, width, height, source.dc, 0, 0, plat::SRCPAINT);
  plat::BitBlt(hdcDst, x, y, width, height, work.dc, 0, 0, plat::SRCCOPY);
  return true;
}

void CQVDCLayer::TransparentFrom(const CQVDCLayer& other) {
  if (!IsValid() || !other.IsValid()) return;
  const plat::Rect rc{0, 0, other.GetRect().right, other.GetRect().bottom};
  TransparentBltRect(GetDC(), &rc, other.GetDC(), &rc, QVDIB_MAGENTA);
}
