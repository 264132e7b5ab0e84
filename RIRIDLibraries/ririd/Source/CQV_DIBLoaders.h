// The loaders that fill a DIBData record for CQV_DIBBase: a blank bitmap, a
// copy of a GDI bitmap, a copy of another bitmap (cropped, tiled, resampled
// or scaled with fixed borders) and the BMP, JPEG and PNG file readers.
//
// Every Load sets the owned flag first and on failure frees what it made and
// leaves the record empty. Header blocks are always the library's full size
// (header plus 256 entries), also for JPEG and PNG pictures. Damaged files
// fail with a log line; nothing is read outside the file or written outside
// the blocks.
//
// User-interface thread only.
#pragma once

#include <string>

#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"

namespace qvlibs::graphics {

class CQV_DIBLoaderFromParams : public IQV_DIBLoader {
 public:
  CQV_DIBLoaderFromParams(int width, int height, int bitCount, int colorsUsed)
      : m_nWidth(width), m_nHeight(height), m_nBitCount(bitCount), m_nColorsUsed(colorsUsed) {}
  bool Load(DIBData& data) override;

 private:
  int m_nWidth, m_nHeight, m_nBitCount, m_nColorsUsed;
};

class CQV_DIBLoaderFromBitmap : public IQV_DIBLoader {
 public:
  explicit CQV_DIBLoaderFromBitmap(plat::HBITMAP bitmap) : m_hBitmap(bitmap) {}
  bool Load(DIBData& data) override;

 private:
  plat::HBITMAP m_hBitmap;
};

class CQV_DIBLoaderFromDIB : public IQV_DIBLoader {
 public:
  CQV_DIBLoaderFromDIB(const CQV_DIBBase* src, const plat::Rect* rcSrc, int width, int height,
                       int flags, int interpolation)
      : m_pSrc(src),
        m_pRect(rcSrc),
        m_nWidth(width),
        m_nHeight(height),
        m_nFlags(flags & 0xFFFF),
        m_nInterpolation(interpolation) {}
  CQV_DIBLoaderFromDIB(const CQV_DIBBase* src, const plat::Rect* rcSrc, int width, int height,
                       int flags, const int* edgeModes, const int* borders, int interpolation)
      : m_pSrc(src),
        m_pRect(rcSrc),
        m_nWidth(width),
        m_nHeight(height),
        m_nFlags(flags & 0xFFFF),
        m_pEdgeModes(edgeModes),
        m_pBorders(borders),
        m_nInterpolation(interpolation) {}
  bool Load(DIBData& data) override;

 private:
  const CQV_DIBBase* m_pSrc;
  const plat::Rect* m_pRect;
  int m_nWidth, m_nHeight, m_nFlags;
  const int* m_pEdgeModes = nullptr;
  const int* m_pBorders = nullptr;
  int m_nInterpolation;
};

class CQV_DIBLoaderFromBMP : public IQV_DIBLoader {
 public:
  explicit CQV_DIBLoaderFromBMP(std::string path) : m_strPath(std::move(path)) {}
  bool Load(DIBData& data) override;

 private:
  std::string m_strPath;
};

class CQV_DIBLoaderFromPNG : public IQV_DIBLoader {
 public:
  CQV_DIBLoaderFromPNG(std::string path, int pixelFormat)
      : m_strPath(std::move(path)), m_nPixelFormat(pixelFormat) {}
  bool Load(DIBData& data) override;

 private:
  std::string m_strPath;
  int m_nPixelFormat;
};

// The loaders' work, callable on a record directly.
bool CreateBlankImage(DIBData& data, int width, int height, int bitCount, int colorsUsed);
bool ReadBitmapHandle(DIBData& data, plat::HBITMAP bitmap);
bool CropImage(DIBData& data, const CQV_DIBBase* src, const plat::Rect* rcSrc);
bool ScaleImage(DIBData& data, const CQV_DIBBase* src, const plat::Rect* rcSrc, int width,
                int height, int flags, int interpolation);
bool NineSliceImage(DIBData& data, const CQV_DIBBase* src, const plat::Rect* rcSrc,
                    const int* borders, int width, int height, int flags, const int* edgeModes,
                    int interpolation);
bool ReadBMPFile(DIBData& data, const std::string& path);
bool ReadJPEGFile(DIBData& data, const std::string& path);
bool ReadPNGFile(DIBData& data, const std::string& path, int pixelFormat);
// Frees the record's blocks and clears it.
void ClearDIBData(DIBData& data);

}  // namespace qvlibs::graphics

class CQV_DIBLoaderFromJPG : public IQV_DIBLoader {
 public:
  explicit CQV_DIBLoaderFromJPG(std::string path) : m_strPath(std::move(path)) {}
  bool Load(DIBData& data) override;

 private:
  std::string m_strPath;
};

struct QVPointF {
  float x = 0, y = 0;
};
void RotatePoint(QVPointF& out, const QVPointF& centre, const QVPointF& point, float angle);
