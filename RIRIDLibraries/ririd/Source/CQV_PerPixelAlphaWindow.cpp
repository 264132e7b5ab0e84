#include "RIRIDLibraries/ririd/Source/CQV_PerPixelAlphaWindow.h"

#include "RIRIDLibraries/ririd/Source/CQVDCLayer.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"

void CQV_PerPixelAlphaWindow::Redraw() {
  if (redrawing_) return;
  struct Guard {
    bool& b;
    ~Guard() { b = false; }
  } guard{redrawing_ = true};
  plat::Rect window, client;
  if (!plat::GetWindowRect(hwnd(), &window) || !plat::GetClientRect(hwnd(), &client)) return;
  const int w = client.right - client.left, h = client.bottom - client.top;
  if (w <= 0 || h <= 0) return;
  plat::BitmapInfo info;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;  // bottom-up
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = plat::BI_RGB;
  CQVDCLayer layer;
  layer.CreateDIBSection(nullptr, &info);
  plat::HDC dc = layer.GetDC();
  if (dc == nullptr) return;

  bool rebuildAlpha = false;
  {
    using Accu = CListenerAccu<IQV_PerPixelAlphaWindowListener>;
    Accu::WalkScope scope(*this);
    for (size_t i = 0; i < scope.size(); ++i)
      if (auto* l = Accu::WalkAt(i)) l->OnDraw(dc, &client, &rebuildAlpha);
  }
  if (rebuildAlpha) {
    CQV_DIB copy;
    if (layer.CopyToDIB(copy, 32)) {
      SetAlphaByColorKey(copy.GetHeader(), copy.GetBits(), 0, key_, 255);
      copy.PremultiplyAlpha();
      dc->fillSolidRect(client, 0);
      copy.DrawAlphaBlended(dc, 0, 0, w, h, 0, 0, w, h, 255);
    }
  }
  {
    using Accu = CListenerAccu<IQV_PerPixelAlphaWindowListener>;
    Accu::WalkScope scope(*this);
    for (size_t i = 0; i < scope.size(); ++i)
      if (auto* l = Accu::WalkAt(i)) l->OnDrawn(dc, &client);
  }
  if (!IsLayeringSupported()) {
    showWithoutLayering(dc, w, h);
    return;
  }
  plat::Point dst{window.left, window.top}, src{0, 0};
  plat::Size size{window.right - window.left, window.bottom - window.top};
  UpdateLayered(dc, &dst, &size, dc, &src, nullptr);
}

// Without layering the finished image is the window's own picture, cut to
// the pixels that carry alpha, so that what the listeners left transparent
// does not show as a coloured box.
void CQV_PerPixelAlphaWindow::showWithoutLayering(plat::HDC layerDC, int w, int h) {
  plat::Bitmap* b = layerDC->selectedBitmap();
  if (b == nullptr || b->width() < w || b->height() < h) return;
  // The layer does not show a layered window it cannot layer: the popup
  // becomes a plain one.
  if ((plat::windowExStyle(hwnd()) & plat::WS_EX_LAYERED) != 0)
    plat::ModifyStyleEx(hwnd(), plat::WS_EX_LAYERED, 0);
  plat::HDC own = plat::GetDC(hwnd());
  if (own == nullptr) return;
  plat::BitBlt(own, 0, 0, w, h, layerDC, 0, 0, plat::SRCCOPY);
  plat::ReleaseDC(hwnd(), own);
  plat::Surface s = b->surface();
  plat::Region shape;
  for (int y = 0; y < h; ++y) {
    const plat::Bgra* row = s.row32(y);
    for (int x = 0; x < w;) {
      if ((row[x] >> 24) == 0) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < w && (row[x] >> 24) != 0) ++x;
      shape = plat::Region::combine(shape, plat::Region::fromRect({start, y, x, y + 1}),
                                    plat::RegionOp::Or);
    }
  }
  plat::SetWindowRgn(hwnd(), &shape, true);
}

bool CQV_PerPixelAlphaWindow::UpdateLayered(plat::HDC dst, plat::Point* ptDst, plat::Size* size,
                                            plat::HDC src, plat::Point* ptSrc,
                                            plat::BlendFunction* blend) {
  if (!IsLayeringSupported() || dst == nullptr || ptDst == nullptr || size == nullptr ||
      src == nullptr || ptSrc == nullptr)
    return false;
  plat::BlendFunction own;
  own.BlendOp = plat::AC_SRC_OVER;
  own.SourceConstantAlpha = alpha_;
  own.AlphaFormat = plat::AC_SRC_ALPHA;
  return plat::UpdateLayeredWindow(hwnd(), ptDst, size, src, ptSrc,
                                   static_cast<plat::ColorRef>(GetColorKey()),
                                   blend != nullptr ? blend : &own, plat::ULW_ALPHA);
}

plat::LRESULT CQV_PerPixelAlphaWindow::windowProc(plat::UINT msg, plat::WPARAM wParam,
                                                  plat::LPARAM lParam) {
  switch (msg) {
    case plat::WM_WINDOWPOSCHANGED: {
      const plat::LRESULT r = defaultProc(msg, wParam, lParam);
      const auto* pos = reinterpret_cast<const plat::WINDOWPOS*>(lParam);
      if (pos == nullptr || (pos->flags & plat::SWP_HIDEWINDOW) == 0) Redraw();
      return r;
    }
    case plat::WM_PAINT:
    case plat::WM_ERASEBKGND:
      // The image comes from Redraw alone: the layered window's paint
      // listeners are not called for this window.
      return defaultProc(msg, wParam, lParam);
    default:
      return CQV_LayeredWindow::windowProc(msg, wParam, lParam);
  }
}
