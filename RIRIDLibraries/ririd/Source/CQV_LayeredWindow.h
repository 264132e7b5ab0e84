// Layered popup windows of the library: the borderless, non-activating tool
// window "QVLayeredWindow" (CQV_LayeredWindow) with five properties and a
// list of paint listeners, and the window shown with one opacity and one
// colour key (CQV_ConstantAlphaWindow). The veil of a dialog derives from the
// latter (CQV_DecorationWindow.h); the per-pixel-alpha popup of a fader's
// spring from the former (CQV_PerPixelAlphaWindow.h).
//
// The window is made by the constructor and destroyed by the destructor. It
// has WS_VISIBLE from the start, yet shows nothing until its layering
// attributes are first set. Whether the window layer can layer at all is
// read once at construction (plat::isLayeringSupported); without it the
// alpha and key setters change nothing and callers take their own path.
//
// User-interface thread only. The listener lists are locked while their
// listeners run; a listener must not change the list it is called from.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/CQVTypes.h"
#include "RIRIDLibraries/ririd/Source/QVListener.h"
#include "RIRIDLibraries/ririd/Source/QVProperty.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/wnd/Window.h"

// The application's main window, owner of the library's popups (the fader's
// spring window); the program sets it once its main frame exists.
void SetQVMainWindow(plat::HWND window);
plat::HWND GetQVMainWindow();

class IQV_LayeredWindowListener {
 public:
  virtual ~IQV_LayeredWindowListener() = default;
  virtual void OnPaint(plat::HDC dc, const plat::Rect* client) = 0;
};

class CQV_LayeredWindow : public plat::WindowBehavior,
                          public CListenerAccu<IQV_LayeredWindowListener> {
 public:
  // insertAfter: the window handed to SetWindowPos (null: the top of the
  // z-order); it also owns the popup.
  explicit CQV_LayeredWindow(plat::HWND insertAfter = nullptr);
  ~CQV_LayeredWindow() override;

  bool IsLayeringSupported() const { return supported_; }
  virtual void SetPosition(int x, int y);
  virtual CQVPoint GetPosition() const;
  virtual void SetSize(int cx, int cy);
  virtual CQVSize<int> GetSize() const;
  virtual void SetAlpha(short alpha);
  virtual short GetAlpha() const;
  virtual void SetColorKey(unsigned long key);
  virtual unsigned long GetColorKey() const;
  // This window takes a copy of source's window region; nothing when source
  // is no window or has no region.
  void CopyRegionFrom(plat::HWND source);

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

  conceptual::Property<CQV_LayeredWindow, bool, conceptual::kReadOnly> LayeringSupported;
  conceptual::Property<CQV_LayeredWindow, CQVPoint> Position;
  conceptual::Property<CQV_LayeredWindow, CQVSize<int>> Size;
  conceptual::Property<CQV_LayeredWindow, short> Opacity;
  conceptual::Property<CQV_LayeredWindow, unsigned long> ColorKey;

 protected:
  plat::HWND insertAfter() const { return insertAfter_; }

 private:
  bool supportedValue() const { return supported_; }
  void setPositionValue(CQVPoint p) { SetPosition(p.x, p.y); }
  void setSizeValue(CQVSize<int> s) { SetSize(s.cx, s.cy); }

  CQV_LayeredWindow* owner_ = nullptr;
  bool supported_ = false;
  int x_ = 0, y_ = 0, cx_ = 0, cy_ = 0;
  plat::HWND insertAfter_ = nullptr;
};

class CQV_ConstantAlphaWindow : public CQV_LayeredWindow {
 public:
  explicit CQV_ConstantAlphaWindow(plat::HWND insertAfter = nullptr)
      : CQV_LayeredWindow(insertAfter) {}

  // Shows the window at the low 8 bits of alpha with every pixel of key left
  // out; false (and nothing changes) without layering.
  bool ApplyAlphaAndKey(int alpha, plat::ColorRef key);
  void SetAlpha(short alpha) override { ApplyAlphaAndKey(alpha, key_); }
  short GetAlpha() const override { return alpha_; }
  // Stored only; reaches the screen with the next SetAlpha.
  void SetColorKey(unsigned long key) override { key_ = static_cast<plat::ColorRef>(key); }
  unsigned long GetColorKey() const override { return key_; }

 private:
  std::uint8_t alpha_ = 255;
  plat::ColorRef key_ = 0;
};
