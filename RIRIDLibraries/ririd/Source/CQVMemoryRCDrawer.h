// The part of a drawn control that lets its parent dialog draw it from a
// cache: it owns the control's render context, keeps its listeners (in
// practice the parent's drawing manager) and turns the control's events
// into drawer notifications. A class deriving from it must also derive from
// CQV_ControlBase, through which position, size and visibility are read.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "RIRIDLibraries/ririd/Source/CQVControlRC.h"
#include "RIRIDLibraries/ririd/Source/QVListener.h"
#include "platform/ui/wnd/Window.h"

class IQVMemoryRCDrawer;

// A mouse message as a drawn control reports it.
struct QVRCMouseEvent {
  enum Kind : int32_t { kMove = 0, kLeave = 1, kButtonDown = 3, kButtonUp = 4, kDoubleClick = 5 };
  int32_t kind = kMove;
  int32_t x = 0, y = 0;              // control client coordinates
  int32_t parentX = 0, parentY = 0;  // parent client coordinates (filled by the drawer)
  uint32_t keyFlags = 0;             // MK_* bits
  int32_t button = 0;                // 1 left, 2 right, 0 none
};
// The event of a mouse message; false for other messages.
bool MakeRCMouseEvent(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam,
                      QVRCMouseEvent* out);

class IQVMemoryRCDrawerListener : public CQV_Listener {
 public:
  virtual bool IsDrawerManaged(IQVMemoryRCDrawer*) { return false; }
  virtual void OnDrawerRectChanging(IQVMemoryRCDrawer*, const plat::Rect*) {}
  virtual void OnDrawerInvalidate(IQVMemoryRCDrawer*, const plat::Rect*) {}
  virtual void OnDrawerShow(IQVMemoryRCDrawer*, bool) {}
  virtual void OnDrawerDestroyed(IQVMemoryRCDrawer*) {}
  virtual void OnDrawerPaintBackground(IQVMemoryRCDrawer*, plat::HDC, const plat::Rect*) {}
  virtual void OnDrawerMouseEvent(IQVMemoryRCDrawer*, QVRCMouseEvent*) {}
};

class IQVMemoryRCDrawer {
 public:
  virtual ~IQVMemoryRCDrawer() = default;
  virtual void Render(int mode) = 0;
  virtual bool IsManaged() = 0;
  virtual void Invalidate(bool flag) = 0;
  virtual bool IsInvalidating() const = 0;
  virtual void OnMouseEvent(QVRCMouseEvent* event, bool routed) = 0;
  virtual bool HitTest(const plat::Point* point) = 0;
  virtual IQVMemoryRC* GetMemoryRC() = 0;
  virtual void ForwardMouseEvent(QVRCMouseEvent* event) = 0;
  virtual void PaintBackground(plat::HDC dc) = 0;
};

class CQVMemoryRCDrawerListenerAccu : public CQV_ListenerAccu {
 public:
  static constexpr uint32_t kBitRectChanging = 0x01, kBitInvalidate = 0x02, kBitShow = 0x04,
                            kBitMouse = 0x08, kBitDestroyed = 0x10, kBitManaged = 0x20,
                            kBitBackground = 0x40;

  bool NotifyIsDrawerManaged(IQVMemoryRCDrawer* d) {
    return NotifyFirstTrue<IQVMemoryRCDrawerListener>(
        kBitManaged, [&](IQVMemoryRCDrawerListener* l) { return l->IsDrawerManaged(d); });
  }
  void NotifyDrawerRectChanging(IQVMemoryRCDrawer* d, const plat::Rect* r) {
    NotifyAll<IQVMemoryRCDrawerListener>(
        kBitRectChanging, [&](IQVMemoryRCDrawerListener* l) { l->OnDrawerRectChanging(d, r); });
  }
  void NotifyDrawerInvalidate(IQVMemoryRCDrawer* d, const plat::Rect* r) {
    NotifyAll<IQVMemoryRCDrawerListener>(
        kBitInvalidate, [&](IQVMemoryRCDrawerListener* l) { l->OnDrawerInvalidate(d, r); });
  }
  void NotifyDrawerShow(IQVMemoryRCDrawer* d, bool shown) {
    NotifyAll<IQVMemoryRCDrawerListener>(
        kBitShow, [&](IQVMemoryRCDrawerListener* l) { l->OnDrawerShow(d, shown); });
  }
  void NotifyDrawerDestroyed(IQVMemoryRCDrawer* d) {
    NotifyAll<IQVMemoryRCDrawerListener>(
        kBitDestroyed, [&](IQVMemoryRCDrawerListener* l) { l->OnDrawerDestroyed(d); });
  }
  void NotifyDrawerPaintBackground(IQVMemoryRCDrawer* d, plat::HDC dc, const plat::Rect* r) {
    NotifyAll<IQVMemoryRCDrawerListener>(kBitBackground, [&](IQVMemoryRCDrawerListener* l) {
      l->OnDrawerPaintBackground(d, dc, r);
    });
  }
  void NotifyDrawerMouseEvent(IQVMemoryRCDrawer* d, QVRCMouseEvent* e) {
    NotifyAll<IQVMemoryRCDrawerListener>(
        kBitMouse, [&](IQVMemoryRCDrawerListener* l) { l->OnDrawerMouseEvent(d, e); });
  }
};

class CQVMemoryRCDrawer : public IQVMemoryRCDrawer, public CQVMemoryRCDrawerListenerAccu {
 public:
  CQVMemoryRCDrawer() = default;
  ~CQVMemoryRCDrawer() override;

  bool IsManaged() override;
  void Invalidate(bool flag) override;
  bool IsInvalidating() const override { return invalidating_; }
  bool HitTest(const plat::Point* point) override;
  IQVMemoryRC* GetMemoryRC() override { return &rc_; }
  void ForwardMouseEvent(QVRCMouseEvent* event) override;
  void PaintBackground(plat::HDC dc) override;

  void NotifyDestroyed(IQVMemoryRCDrawer* drawer);
  CQVControlRC& ControlRC() { return rc_; }

 private:
  bool controlRect(plat::Rect* r);

  CQVControlRC rc_;
  bool invalidating_ = true;
};
