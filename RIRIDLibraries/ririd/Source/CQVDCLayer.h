// The library's off-screen surface: a memory device context with one selected
// bitmap, the rectangle it stands for, a constant opacity and an offset.
// Looks are drawn into layers; layers are cross-faded (BlendFrom), overlaid
// with magenta left out (TransparentFrom), read back into bitmaps (CopyToDIB)
// and copied to the screen (BlitTo).
//
// A creating operation marks the layer valid even when its DC or bitmap could
// not be made; the drawing calls then fail on the null handles.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/gdi/Gdi.h"

class CQV_DIBBase;

struct CQVDCLayerData {
  plat::HDC dc = nullptr;
  plat::HBITMAP bitmap = nullptr;
  plat::HGDIOBJ previous = nullptr;
  std::uint8_t alpha = 0;
  plat::Rect rect{};
  bool valid = false;
  int offsetX = 0;
  int offsetY = 0;
};

class CQVDCLayer {
 public:
  CQVDCLayer();
  // A copy of a valid layer has its own DC and bitmap with the same pixels,
  // the same alpha and rectangle and zero offsets; a copy of an invalid layer
  // is empty.
  CQVDCLayer(const CQVDCLayer& other);
  CQVDCLayer& operator=(const CQVDCLayer&) = delete;
  virtual ~CQVDCLayer();

  // Creating operations; each first releases what the layer held.
  // A DIB section described by info (rows as info says); null info leaves
  // the layer empty. Alpha 255, rect {0, 0, width, absolute height}.
  void CreateDIBSection(plat::HDC dc, const plat::BitmapInfo* info);
  // A compatible bitmap of rect.right x rect.bottom (the rectangle is meant
  // to start at the origin), optionally with the DC's pixels from (0, 0).
  void CreateFromDC(plat::HDC dc, const plat::Rect& rect, bool copyContent);
  void CreateFromDCSize(plat::HDC dc, const plat::Rect& rect, std::uint8_t alpha);
  // The picture drawn at (0, 0) into a bitmap of its size.
  void CreateFromDIB(plat::HDC dc, const CQV_DIBBase& dib, std::uint8_t alpha);
  // The same with magenta left out where TransparentBlt is available, so
  // that those pixels keep the new bitmap's initial content. Alpha 255.
  void CreateFromDIBKeyed(plat::HDC dc, const CQV_DIBBase& dib);

  void Recreate(plat::HDC dc, const plat::Rect& rect, std::uint8_t alpha, bool copyContent);
  void RecreateFromDC(plat::HDC dc, const plat::Rect& rect);
  bool Release();

  bool IsValid() const { return m_pData->valid; }
  std::uint8_t GetAlpha() const { return m_pData->alpha; }
  void SetAlpha(std::uint8_t alpha) { m_pData->alpha = alpha; }
  void SetOffset(int x, int y) {
    m_pData->offsetX = x;
    m_pData->offsetY = y;
  }
  plat::HDC GetDC() const { return m_pData->dc; }
  const plat::Rect& GetRect() const { return m_pData->rect; }
  plat::HBITMAP GetBitmap() const { return m_pData->bitmap; }

  // Copies rc from the layer to the same place of target.
  bool BlitTo(plat::HDC& target, const plat::Rect* rc) const;
  // Draws other onto this layer with other's constant opacity: the whole
  // layer when the rectangles match and no offsets are set, else at other's
  // offset (see the source for the cases that draw nothing).
  void BlendFrom(const CQVDCLayer& other);
  // Copies other onto this layer with magenta left out.
  void TransparentFrom(const CQVDCLayer& other);
  // The layer's pixels into dib (created at the layer's size and bitCount);
  // true when every row was read.
  bool CopyToDIB(CQV_DIBBase& dib, int bitCount) const;

 private:
  void createCompatible(plat::HDC dc, int width, int height);
  void blendSameRect(const CQVDCLayer& other);
  void blendAtOffset(const CQVDCLayer& other);

  std::unique_ptr<CQVDCLayerData> m_pData;
};
