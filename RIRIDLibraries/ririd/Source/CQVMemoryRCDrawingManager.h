// The render-cache drawing manager of a dialog: its cached controls
// (drawers) are registered here; when the dialog paints, the manager
// composes the cached images of all visible drawers, in registration order,
// into the dialog's back buffer. It turns the drawers' change notices into
// invalidated rectangles for its host, and routes mouse input between
// overlapping drawers so that a transparent pixel passes a click on to the
// drawer below; a move from one drawer to another gives the first one leave.
//
// A drawer that leaves (RemoveDrawer, or its destruction notice) is also
// unsubscribed, so it never notifies a manager that is gone.
//
// CQVMemoryRCDrawingHandler is the dialog's side: it owns the manager,
// listens to it and forwards the dialog's calls.
//
// User-interface thread only.
#pragma once

#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVMemoryRCDrawer.h"
#include "RIRIDLibraries/ririd/Source/QVProperty.h"

class IQVMemoryRCDrawingManagerListener : public CQV_Listener {
 public:
  virtual void OnInvalidateRect(const CQV_Sender*, const plat::Rect*) {}          // OnInvalidateArea
  virtual void OnPaintBackground(const CQV_Sender*, plat::HDC, const plat::Rect*) {}  // OnCopyBackground
  virtual bool IsDrawingEnabled(const CQV_Sender*) { return false; }             // OnQueryEnabled
};

class CQVMemoryRCDrawingManagerListenerAccu : public CQV_ListenerAccu {
 public:
  static constexpr uint32_t kBitInvalidate = 0x01, kBitEnabled = 0x02, kBitBackground = 0x04;

  void NotifyInvalidateRect(const CQV_Sender* s, const plat::Rect* r) {
    NotifyAll<IQVMemoryRCDrawingManagerListener>(
        kBitInvalidate, [&](IQVMemoryRCDrawingManagerListener* l) { l->OnInvalidateRect(s, r); });
  }
  void NotifyPaintBackground(const CQV_Sender* s, plat::HDC dc, const plat::Rect* r) {
    NotifyAll<IQVMemoryRCDrawingManagerListener>(kBitBackground,
                                                 [&](IQVMemoryRCDrawingManagerListener* l) {
                                                   l->OnPaintBackground(s, dc, r);
                                                 });
  }
  bool NotifyIsDrawingEnabled(const CQV_Sender* s) {
    return NotifyFirstTrue<IQVMemoryRCDrawingManagerListener>(
        kBitEnabled, [&](IQVMemoryRCDrawingManagerListener* l) { return l->IsDrawingEnabled(s); });
  }
};

class IQVMemoryRCDrawingManager : public IQVMemoryRCDrawerListener {
 public:
  virtual bool AddDrawer(IQVMemoryRCDrawer* drawer) = 0;
  virtual bool RemoveDrawer(IQVMemoryRCDrawer* drawer) = 0;
  virtual plat::Rect GetUpdateRect() = 0;
  virtual IQVMemoryRCDrawer* HitTest(const plat::Point* point) = 0;
  virtual bool Paint(IQVMemoryRC* target, const plat::Rect* update, int mode) = 0;
};

struct QVRCDrawerEntry {
  IQVMemoryRCDrawer* drawer = nullptr;
  uint32_t reserved = 0;
  plat::Rect rect;
};

struct QVRCDrawerList {
  std::vector<SmartPointer<QVRCDrawerEntry>> entries;
  IQVMemoryRCDrawer* hot = nullptr;
  unsigned long flags = 0;  // bit 0: invalidated since the last Paint
};

class CQVMemoryRCDrawingManager : public IQVMemoryRCDrawingManager,
                                  public CQVMemoryRCDrawingManagerListenerAccu {
 public:
  CQVMemoryRCDrawingManager();
  ~CQVMemoryRCDrawingManager() override;

  bool IsDrawerManaged(IQVMemoryRCDrawer* drawer) override;
  void OnDrawerRectChanging(IQVMemoryRCDrawer* drawer, const plat::Rect* rect) override;
  void OnDrawerInvalidate(IQVMemoryRCDrawer* drawer, const plat::Rect* rect) override;
  void OnDrawerShow(IQVMemoryRCDrawer* drawer, bool shown) override;
  void OnDrawerDestroyed(IQVMemoryRCDrawer* drawer) override;
  void OnDrawerPaintBackground(IQVMemoryRCDrawer* drawer, plat::HDC dc,
                               const plat::Rect* rect) override;
  void OnDrawerMouseEvent(IQVMemoryRCDrawer* drawer, QVRCMouseEvent* event) override;

  bool AddDrawer(IQVMemoryRCDrawer* drawer) override;
  bool RemoveDrawer(IQVMemoryRCDrawer* drawer) override;
  plat::Rect GetUpdateRect() override { return {}; }
  IQVMemoryRCDrawer* HitTest(const plat::Point* point) override;
  bool Paint(IQVMemoryRC* target, const plat::Rect* update, int mode) override;

  size_t GetDrawerCount() const { return list_->entries.size(); }
  IQVMemoryRCDrawer* GetHotDrawer() const { return list_->hot; }
  bool IsInvalidated() const { return (list_->flags & 1) != 0; }

 private:
  QVRCDrawerEntry* find(IQVMemoryRCDrawer* drawer);

  SmartPointer<QVRCDrawerList> list_;
};

class IQVMemoryRCDrawingHandler {
 public:
  virtual ~IQVMemoryRCDrawingHandler() = default;
  virtual bool AddDrawer(IQVMemoryRCDrawer* drawer) = 0;
  virtual bool RemoveDrawer(IQVMemoryRCDrawer* drawer) = 0;
  virtual bool IsRenderCacheEnabled() = 0;
  virtual bool DrawDrawers(IQVMemoryRC* cache, const plat::Rect* rect, int mode) = 0;
  virtual void InvalidateCache(const plat::Rect* rect) = 0;
  virtual void InvalidateCacheAll() = 0;
  virtual void CopyBackground(plat::HDC target, const plat::Rect* rect) = 0;
};

class CQVMemoryRCDrawingHandler : public IQVMemoryRCDrawingHandler,
                                  public IQVMemoryRCDrawingManagerListener {
 public:
  CQVMemoryRCDrawingHandler();
  ~CQVMemoryRCDrawingHandler() override;

  bool AddDrawer(IQVMemoryRCDrawer* drawer) override { return manager_->AddDrawer(drawer); }
  bool RemoveDrawer(IQVMemoryRCDrawer* drawer) override { return manager_->RemoveDrawer(drawer); }
  bool IsRenderCacheEnabled() override { return true; }
  bool DrawDrawers(IQVMemoryRC* cache, const plat::Rect* rect, int mode) override {
    return manager_->Paint(cache, rect, mode);
  }
  void InvalidateCache(const plat::Rect*) override {}
  void InvalidateCacheAll() override {}
  void CopyBackground(plat::HDC, const plat::Rect*) override {}

  void OnInvalidateRect(const CQV_Sender*, const plat::Rect* rect) override {
    InvalidateCache(rect);
  }
  void OnPaintBackground(const CQV_Sender*, plat::HDC dc, const plat::Rect* rect) override {
    CopyBackground(dc, rect);
  }
  bool IsDrawingEnabled(const CQV_Sender*) override { return IsRenderCacheEnabled(); }

  CQVMemoryRCDrawingManager* GetDrawingManager() const { return manager_.get(); }

 private:
  SmartPointer<CQVMemoryRCDrawingManager> manager_;
};
