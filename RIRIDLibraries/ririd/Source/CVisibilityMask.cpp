#include "RIRIDLibraries/ririd/Source/CVisibilityMask.h"

#include <new>

void CVisibilityMask::Clear() {
  m_bits.clear();
  m_bits.shrink_to_fit();
  m_nRowWidth = 0;
  m_nRowCount = 0;
}

bool CVisibilityMask::IsVisible(unsigned x, unsigned y) const {
  if (x >= m_nWidth || y >= m_nHeight || m_bits.empty() || y >= m_nRowCount || x >= m_nRowWidth)
    return false;
  const std::size_t i = std::size_t{y} * m_nRowWidth + x;
  return (m_bits[i / 8] >> (7 - i % 8)) & 1;
}

bool CVisibilityMask::allocate(unsigned width, unsigned height) {
  m_nWidth = width;
  m_nHeight = height;
  m_nRowWidth = roundUp16(width);
  m_nRowCount = height;
  try {
    m_bits.assign((std::size_t{m_nRowWidth} * m_nRowCount + 7) / 8, 0);
  } catch (const std::bad_alloc&) {
    Clear();
    return false;
  }
  return true;
}

bool CVisibilityMask::CreateFromColorKey(const CQV_DIBBase* picture, plat::Point key) {
  Clear();
  if (!picture || !picture->GetHeader() || !picture->GetBits()) return false;
  const int width = picture->GetWidth(), height = picture->GetAbsHeight();
  if (width <= 0 || height <= 0 ||
      !allocate(static_cast<unsigned>(width), static_cast<unsigned>(height)))
    return false;
  const plat::ColorRef k = picture->GetPixelAt(key);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const plat::ColorRef c = picture->GetPixelAt({x, y});
      const int dr = plat::GetRValue(c) - plat::GetRValue(k),
                dg = plat::GetGValue(c) - plat::GetGValue(k),
                db = plat::GetBValue(c) - plat::GetBValue(k);
      if (dr * dr + dg * dg + db * db < 1024)
        setBit(static_cast<unsigned>(x), static_cast<unsigned>(y));
    }
  return true;
}

bool CVisibilityMask::CreateFromBitmap(plat::Bitmap* bitmap) {
  if (!bitmap) return false;
  Clear();
  plat::BitmapDescription d;
  if (!plat::GetObject(bitmap, sizeof d, &d) || d.bmWidth <= 0 || d.bmHeight <= 0 ||
      d.bmBitsPixel != 32)
    return false;
  const long rowBytes = ((long{d.bmWidth} * d.bmBitsPixel + 31) / 32) * 4;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(rowBytes * d.bmHeight));
  if (plat::GetBitmapBits(bitmap, static_cast<long>(pixels.size()), pixels.data()) !=
      static_cast<long>(pixels.size()))
    return false;
  if (!allocate(static_cast<unsigned>(d.bmWidth), static_cast<unsigned>(d.bmHeight))) return false;
  for (int y = 0; y < d.bmHeight; ++y)
    for (int x = 0; x < d.bmWidth; ++x)
      if (pixels[static_cast<std::size_t>(y * rowBytes + x * 4 + 3)] != 0)
        setBit(static_cast<unsigned>(x), static_cast<unsigned>(y));
  return true;
}

bool CVisibilityMask::CreateMaskBitmap() {
  if (m_pMaskBitmap) return false;
  if (m_bits.empty()) return false;
  m_pMaskBitmap = plat::Bitmap::createMonochrome(static_cast<int>(m_nRowWidth),
                                                 static_cast<int>(m_nRowCount), m_bits.data());
  return m_pMaskBitmap != nullptr;
}

void CVisibilityMask::Resize(int width, int height) {
  if (!m_pMaskBitmap || width <= 0 || height <= 0) return;
  const unsigned W = static_cast<unsigned>(width), H = static_cast<unsigned>(height);
  const unsigned rowWidth = roundUp16(W);
  std::vector<std::uint8_t> bits;
  try {
    bits.assign((std::size_t{rowWidth} * H + 7) / 8, 0);
  } catch (const std::bad_alloc&) {
    return;
  }
  for (unsigned i = 0; i < H; ++i)
    for (unsigned j = 0; j < rowWidth; ++j)
      if (IsVisible(static_cast<unsigned>(std::uint64_t{m_nWidth} * j / W),
                    static_cast<unsigned>(std::uint64_t{m_nHeight} * i / H))) {
        const std::size_t k = std::size_t{i} * rowWidth + j;
        bits[k / 8] = static_cast<std::uint8_t>(bits[k / 8] | (0x80 >> (k % 8)));
      }
  auto bitmap =
      plat::Bitmap::createMonochrome(static_cast<int>(rowWidth), static_cast<int>(H), bits.data());
  if (!bitmap) return;
  m_pMaskBitmap = std::move(bitmap);
  m_bits = std::move(bits);
  m_nWidth = W;
  m_nHeight = H;
  m_nRowWidth = rowWidth;
  m_nRowCount = H;
}
