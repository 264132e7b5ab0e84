// A layered popup whose whole image is painted off-screen by its listeners
// and handed to the window layer with per-pixel alpha. Moving, sizing and
// showing the window repaint it (WM_WINDOWPOSCHANGED); hiding does not, and
// WM_PAINT never calls the listeners. A listener that paints with plain GDI
// calls (alpha bytes 0) sets *rebuildAlpha, and the window then derives the
// alpha from the colour key: key pixels transparent, all others opaque.
//
// Without layering the image becomes the window's own picture, cut to its
// pixels that carry alpha.
//
// Each redraw allocates the layer and, with the rebuild, one 32-bit copy;
// both live only for the redraw. User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/CQV_LayeredWindow.h"
#include "platform/ui/gdi/DeviceContext.h"

class IQV_PerPixelAlphaWindowListener {
 public:
  virtual ~IQV_PerPixelAlphaWindowListener() = default;
  virtual void OnDraw(plat::HDC layerDC, const plat::Rect* client, bool* rebuildAlpha) = 0;
  virtual void OnDrawn(plat::HDC layerDC, const plat::Rect* client) = 0;
};

class CQV_PerPixelAlphaWindow : public CQV_LayeredWindow,
                                public CListenerAccu<IQV_PerPixelAlphaWindowListener> {
 public:
  explicit CQV_PerPixelAlphaWindow(plat::HWND insertAfter = nullptr)
      : CQV_LayeredWindow(insertAfter) {}
  ~CQV_PerPixelAlphaWindow() override = default;

  using CListenerAccu<IQV_LayeredWindowListener>::Add;
  using CListenerAccu<IQV_PerPixelAlphaWindowListener>::Add;
  using CListenerAccu<IQV_LayeredWindowListener>::Remove;
  using CListenerAccu<IQV_PerPixelAlphaWindowListener>::Remove;

  // Stored; both take effect at the next redraw.
  void SetAlpha(short alpha) override { alpha_ = static_cast<std::uint8_t>(alpha & 0xFF); }
  short GetAlpha() const override { return alpha_; }
  void SetColorKey(unsigned long key) override { key_ = static_cast<plat::ColorRef>(key); }
  unsigned long GetColorKey() const override { return key_; }

  // Paints the image through the listeners and hands it to the layer.
  void Redraw();
  // The layer's per-pixel update with this window's alpha (blend null);
  // false without layering or with a null argument.
  bool UpdateLayered(plat::HDC dst, plat::Point* ptDst, plat::Size* size, plat::HDC src,
                     plat::Point* ptSrc, plat::BlendFunction* blend);

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

 private:
  void showWithoutLayering(plat::HDC layerDC, int w, int h);

  std::uint8_t alpha_ = 255;
  plat::ColorRef key_ = 0;
  bool redrawing_ = false;  // the update moves the window, which redraws again
};
