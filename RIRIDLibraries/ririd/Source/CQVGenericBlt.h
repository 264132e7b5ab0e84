// The generic blit: a source rectangle of one DC into a destination rectangle
// of another in nine pieces (corners at natural size; edges and centre
// stretched, tiled or left out), optionally keeping an inner area at its
// natural size, with a colour key or per-pixel alpha. What one step draws is
// up to the current operation object (plain, TransparentBlt or AlphaBlend).
//
// tagsRIRIDGenericOptions is also the drawing-options record of the library's
// generated and sliced pictures.
//
// User-interface thread only: the current operation is process-wide.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/QVProperty.h"
#include "platform/ui/gdi/Gdi.h"

constexpr std::int16_t QVS_GENERIC_NONE = 0, QVS_GENERIC_HORIZONTAL = 1, QVS_GENERIC_VERTICAL = 2;
constexpr std::int16_t QVB_GENERIC_NONE = 0, QVB_GENERIC_HORIZONTAL = 1, QVB_GENERIC_GENERATE = 2;

struct tagsRIRIDGenericOptions {
  std::int16_t type = 0;
  std::uint32_t flags = 0;  // QVDIB_IMG_FLAG_*
  plat::Rect source{};
  plat::Rect inner{};                                     // all 0: none
  plat::Rect borders{};                                   // left, top, right, bottom widths
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;  // edge modes; 0: the centre's
  std::int16_t center = 0;
  std::int16_t quality = 1;  // carried for the looks, not read here
  std::uint32_t ROP = plat::SRCCOPY;
  plat::ColorRef transparency = 0xFF00FF;
  plat::ColorRef centerColor = 0xFFFFFFFF;  // 0xFFFFFFFF: the centre comes from the source
  std::uint8_t alpha = 255;
};

class IQVGenericBltOperation {
 public:
  virtual ~IQVGenericBltOperation() = default;
  virtual bool Blit(plat::HDC hdcDst, int x, int y, int cx, int cy, plat::HDC hdcSrc, int xSrc,
                    int ySrc, const tagsRIRIDGenericOptions* params) = 0;
  virtual bool StretchBlit(plat::HDC hdcDst, int x, int y, int cx, int cy, plat::HDC hdcSrc,
                           int xSrc, int ySrc, int cxSrc, int cySrc,
                           const tagsRIRIDGenericOptions* params) = 0;
};

class CQVGenericBltOperationBitBlt : public IQVGenericBltOperation {
 public:
  bool Blit(plat::HDC hdcDst, int x, int y, int cx, int cy, plat::HDC hdcSrc, int xSrc, int ySrc,
            const tagsRIRIDGenericOptions* params) override;
  bool StretchBlit(plat::HDC hdcDst, int x, int y, int cx, int cy, plat::HDC hdcSrc, int xSrc,
                   int ySrc, int cxSrc, int cySrc, const tagsRIRIDGenericOptions* params) override;
};

class CQVGenericBltOperationTransparentBlt : public IQVGenericBltOperation {
 public:
  bool Blit(plat::HDC hdcDst, int x, int y, int cx, int cy, plat::HDC hdcSrc, int xSrc, int ySrc,
            const tagsRIRIDGenericOptions* params) override;
  bool StretchBlit(plat::HDC hdcDst, int x, int y, int cx, int cy, plat::HDC hdcSrc, int xSrc,
                   int ySrc, int cxSrc, int cySrc, const tagsRIRIDGenericOptions* params) override;
};

class CQVGenericBltOperationAlphaBlend : public IQVGenericBltOperation {
 public:
  bool Blit(plat::HDC hdcDst, int x, int y, int cx, int cy, plat::HDC hdcSrc, int xSrc, int ySrc,
            const tagsRIRIDGenericOptions* params) override;
  bool StretchBlit(plat::HDC hdcDst, int x, int y, int cx, int cy, plat::HDC hdcSrc, int xSrc,
                   int ySrc, int cxSrc, int cySrc, const tagsRIRIDGenericOptions* params) override;
};

// The three shared operation objects: made at start-up (and on first use
// when start-up did not), released at exit.
void CreateBltOperations();
void ReleaseBltOperations();

bool GenericBlt(plat::HDC hdcDst, const plat::Rect* rcDst, plat::HDC hdcSrc,
                const tagsRIRIDGenericOptions* params, bool hasAlpha);
bool NineSliceBlt(plat::HDC hdcDst, const plat::Rect* rcDst, plat::HDC hdcSrc,
                  const tagsRIRIDGenericOptions* params);
bool BltPartAnchored(plat::HDC hdcDst, const plat::Rect* rcDst, plat::HDC hdcSrc,
                     const plat::Rect* rcSrc, const plat::Rect* rcFixed, int mode,
                     const tagsRIRIDGenericOptions* params);
bool BltPart(plat::HDC hdcDst, const plat::Rect* rcDst, plat::HDC hdcSrc, const plat::Rect* rcSrc,
             int mode, const tagsRIRIDGenericOptions* params);
bool TransparentNineSliceBlt(plat::HDC hdcDst, const plat::Rect* rcDst, plat::HDC hdcSrc,
                             const tagsRIRIDGenericOptions* params);
// Colour-keyed copy; goes through the monochrome masks on version 4.x and
// where TransparentBlt is not available (never stretched there).
bool TransparentBltRect(plat::HDC hdcDst, const plat::Rect* rcDst, plat::HDC hdcSrc,
                        const plat::Rect* rcSrc, plat::ColorRef key);
bool AlphaBltRect(plat::HDC hdcDst, const plat::Rect* rcDst, plat::HDC hdcSrc,
                  const plat::Rect* rcSrc, std::uint8_t alpha);
bool MaskedTransparentBlt(plat::HDC hdcDst, int x, int y, plat::HDC hdcSrc, int width, int height,
                          plat::ColorRef key);
