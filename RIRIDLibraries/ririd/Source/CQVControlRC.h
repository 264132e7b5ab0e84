// The memory render context through which a drawn control keeps its look:
// the look is drawn once into a 32-bit top-down DIB section between
// BeginDraw and EndDraw, then copied or alpha-blended onto any DC as often as
// needed. The surface is made lazily at the size last set and remade when the
// size changes. In alpha mode EndDraw also builds a visibility mask (pixels
// of non-zero alpha) once per size, so that hits on transparent pixels can be
// ignored. In direct mode there is no image: GetDC hands out the DC given to
// BeginDraw, and the same drawing code paints straight onto it.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/CQVTypes.h"
#include "RIRIDLibraries/ririd/Source/CVisibilityMask.h"
#include "RIRIDLibraries/ririd/Source/QVProperty.h"
#include "platform/ui/gdi/Gdi.h"


constexpr unsigned long QVRC_FLAG_DIRECT = 1;
constexpr unsigned long QVRC_FLAG_ALPHA = 2;

constexpr int QVRC_DRAW_COPY = 1;
constexpr int QVRC_DRAW_ALPHABLEND = 3;
constexpr int QVRC_DRAW_NONE = 4;

struct QVRCDrawParams {
  std::int32_t mode = QVRC_DRAW_COPY;
  std::uint8_t alpha = 255;
};

class IQVMemoryRC {
 public:
  virtual ~IQVMemoryRC() = default;
  virtual void BeginDraw(plat::HDC reference) = 0;
  virtual void EndDraw() = 0;
  virtual bool Draw(plat::HDC target, const plat::Rect* destination,
                    const QVRCDrawParams* params) = 0;
  virtual bool Draw(plat::HDC target, const plat::Rect* destination, int mode) = 0;
  virtual plat::HDC GetDC() = 0;
  virtual bool IsCached() const = 0;
  virtual void SetAlphaMode(bool alpha) = 0;
  virtual bool IsAlphaMode() const = 0;
};

// The image of a render context.
struct QVRCImage {
  static constexpr unsigned long kSurfaceReady = 1;  // the DIB section exists at the size
  static constexpr unsigned long kDrawing = 2;       // between BeginDraw and EndDraw

  SmartPointer<plat::DeviceContext> memoryDC;
  plat::HDC referenceDC = nullptr;
  SmartPointer<plat::Bitmap> bitmap;
  plat::HGDIOBJ previous = nullptr;  // non-null exactly while the bitmap is selected
  unsigned long modeFlags = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  unsigned long stateFlags = 0;
  SmartPointer<CVisibilityMask> mask;
};

class CQVControlRC : public IQVMemoryRC {
 public:
  CQVControlRC();
  CQVControlRC(const CQVControlRC&) = delete;
  CQVControlRC& operator=(const CQVControlRC&) = delete;
  ~CQVControlRC() override;

  void BeginDraw(plat::HDC reference) override;
  void EndDraw() override;
  bool Draw(plat::HDC target, const plat::Rect* destination, const QVRCDrawParams* params) override;
  bool Draw(plat::HDC target, const plat::Rect* destination, int mode) override;
  plat::HDC GetDC() override;
  bool IsCached() const override;
  void SetAlphaMode(bool alpha) override;
  bool IsAlphaMode() const override;

  virtual void SetFlags(unsigned long flags);
  virtual unsigned long GetFlags() const;
  virtual void SetSize(CQVSize<int> size);
  virtual CQVSize<int> GetSize() const;
  virtual SmartPointer<CVisibilityMask> GetVisibilityMask() const;
  virtual void SetVisibilityMask(SmartPointer<CVisibilityMask> mask);

  // True where there is no mask; else the mask's bit, false outside it.
  bool IsPointVisible(int x, int y) const;

  conceptual::Property<CQVControlRC, unsigned long> Flags;
  conceptual::Property<CQVControlRC, CQVSize<int>> Size;
  conceptual::Property<CQVControlRC, SmartPointer<CVisibilityMask>> VisibilityMask;

 private:
  void ensureSurface();
  void select();
  void deselect();
  void updateVisibilityMask();

  CQVControlRC* m_pSelf;
  SmartPointer<QVRCImage> m_pImage;
};
