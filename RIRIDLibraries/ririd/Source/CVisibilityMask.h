// A one-bit-per-pixel map of the pixels of a control's picture that count as
// visible: built from a 32-bit bitmap's alpha bytes (the render cache) or
// from a mask picture by colour key (the masked button). Rows are padded to
// 16 bits, most significant bit first, so the bits make a monochrome bitmap
// unchanged. A set bit means visible.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"

class CVisibilityMask {
 public:
  CVisibilityMask() = default;
  CVisibilityMask(const CVisibilityMask&) = delete;
  CVisibilityMask& operator=(const CVisibilityMask&) = delete;
  virtual ~CVisibilityMask() = default;

  bool IsVisible(unsigned x, unsigned y) const;
  bool CreateFromColorKey(const CQV_DIBBase* picture, plat::Point key);
  // Only 32-bit bitmaps carry alpha; any other depth gives false.
  bool CreateFromBitmap(plat::Bitmap* bitmap);
  bool CreateMaskBitmap();
  void Resize(int width, int height);
  void Reset() { Clear(); }
  void Clear();

  unsigned GetRowWidth() const { return m_nRowWidth; }
  unsigned GetRowCount() const { return m_nRowCount; }
  unsigned GetWidth() const { return m_nWidth; }
  unsigned GetHeight() const { return m_nHeight; }
  const std::uint8_t* GetBits() const { return m_bits.empty() ? nullptr : m_bits.data(); }
  plat::Bitmap* GetMaskBitmap() const { return m_pMaskBitmap.get(); }

 private:
  static unsigned roundUp16(unsigned w) { return (w + 15) / 16 * 16; }
  bool allocate(unsigned width, unsigned height);
  void setBit(unsigned x, unsigned y) {
    const std::size_t i = std::size_t{y} * m_nRowWidth + x;
    m_bits[i / 8] = static_cast<std::uint8_t>(m_bits[i / 8] | (0x80 >> (i % 8)));
  }

  unsigned m_nRowWidth = 0;
  unsigned m_nRowCount = 0;
  unsigned m_nWidth = 0;
  unsigned m_nHeight = 0;
  std::vector<std::uint8_t> m_bits;
  std::unique_ptr<plat::Bitmap> m_pMaskBitmap;
};
