#include "RIRIDLibraries/ririd/Source/CQVMemoryRCDrawingManager.h"

#include <algorithm>

#include "RIRIDLibraries/ririd/Source/CQV_ControlBase.h"

namespace {

CQV_ControlBase* controlOf(IQVMemoryRCDrawer* drawer) {
  return dynamic_cast<CQV_ControlBase*>(drawer);
}

plat::Rect rectOf(const CQV_ControlBase* c) {
  const CQVPoint p = c->GetPosition();
  const CQVSize<int> s = c->GetSize();
  return {p.x, p.y, p.x + s.cx, p.y + s.cy};
}

void unsubscribe(IQVMemoryRCDrawer* drawer, CQV_Listener* listener) {
  if (auto* accu = dynamic_cast<CQVMemoryRCDrawerListenerAccu*>(drawer))
    accu->RemoveListener(listener);
}

}  // namespace

CQVMemoryRCDrawingManager::CQVMemoryRCDrawingManager() : list_(new QVRCDrawerList()) {}

CQVMemoryRCDrawingManager::~CQVMemoryRCDrawingManager() {
  for (auto& e : list_->entries) unsubscribe(e->drawer, this);
}

QVRCDrawerEntry* CQVMemoryRCDrawingManager::find(IQVMemoryRCDrawer* drawer) {
  for (auto& e : list_->entries)
    if (e->drawer == drawer) return e.get();
  return nullptr;
}

bool CQVMemoryRCDrawingManager::IsDrawerManaged(IQVMemoryRCDrawer*) {
  CQV_Sender sender(this, 0);
  return NotifyIsDrawingEnabled(&sender);
}

void CQVMemoryRCDrawingManager::OnDrawerRectChanging(IQVMemoryRCDrawer* drawer,
                                                     const plat::Rect* rect) {
  if (QVRCDrawerEntry* e = find(drawer); e != nullptr && rect != nullptr) e->rect = *rect;
}

void CQVMemoryRCDrawingManager::OnDrawerInvalidate(IQVMemoryRCDrawer* drawer,
                                                   const plat::Rect* rect) {
  if (drawer == nullptr) return;
  drawer->Render(0);
  CQV_ControlBase* c = controlOf(drawer);
  if (c == nullptr || c->GetVisibility() != kVisibilityVisible) return;
  plat::Rect area{};
  if (QVRCDrawerEntry* e = find(drawer); e != nullptr && rect != nullptr) {
    plat::UnionRect(&area, e->rect, *rect);
    e->rect = *rect;
  }
  CQV_Sender sender(this, 0);
  NotifyInvalidateRect(&sender, &area);
  list_->flags |= 1;
}

void CQVMemoryRCDrawingManager::OnDrawerShow(IQVMemoryRCDrawer* drawer, bool) {
  CQV_ControlBase* c = controlOf(drawer);
  if (c == nullptr) return;
  const plat::Rect r = rectOf(c);
  CQV_Sender sender(this, 0);
  NotifyInvalidateRect(&sender, &r);
}

void CQVMemoryRCDrawingManager::OnDrawerDestroyed(IQVMemoryRCDrawer* drawer) {
  RemoveDrawer(drawer);
}

void CQVMemoryRCDrawingManager::OnDrawerPaintBackground(IQVMemoryRCDrawer*, plat::HDC dc,
                                                        const plat::Rect* rect) {
  CQV_Sender sender(this, 0);
  NotifyPaintBackground(&sender, dc, rect);
}

void CQVMemoryRCDrawingManager::OnDrawerMouseEvent(IQVMemoryRCDrawer*, QVRCMouseEvent* event) {
  if (event == nullptr) return;
  const plat::Point p{event->parentX, event->parentY};
  IQVMemoryRCDrawer* hit = HitTest(&p);
  if (hit != nullptr) hit->OnMouseEvent(event, true);
  IQVMemoryRCDrawer* hot = list_->hot;
  if (hot != nullptr && hot != hit && event->kind == QVRCMouseEvent::kMove) {
    event->kind = QVRCMouseEvent::kLeave;
    hot->OnMouseEvent(event, true);
  }
  if (event->kind == QVRCMouseEvent::kMove || event->kind == QVRCMouseEvent::kLeave)
    list_->hot = hit;
}

bool CQVMemoryRCDrawingManager::AddDrawer(IQVMemoryRCDrawer* drawer) {
  if (drawer == nullptr || find(drawer) != nullptr) return false;
  list_->entries.push_back(SmartPointer<QVRCDrawerEntry>(new QVRCDrawerEntry{drawer, 0, {}}));
  auto* accu = dynamic_cast<CQVMemoryRCDrawerListenerAccu*>(drawer);
  if (accu == nullptr) return false;
  accu->AddListener(this, 0);
  return true;
}

bool CQVMemoryRCDrawingManager::RemoveDrawer(IQVMemoryRCDrawer* drawer) {
  if (drawer == nullptr) return false;
  auto& entries = list_->entries;
  auto it = std::find_if(entries.begin(), entries.end(),
                         [&](const SmartPointer<QVRCDrawerEntry>& e) { return e->drawer == drawer; });
  if (it == entries.end()) return false;
  entries.erase(it);
  if (list_->hot == drawer) list_->hot = nullptr;
  // A drawer that left must not notify this manager any more.
  unsubscribe(drawer, this);
  return true;
}

IQVMemoryRCDrawer* CQVMemoryRCDrawingManager::HitTest(const plat::Point* point) {
  IQVMemoryRCDrawer* result = nullptr;
  for (auto& e : list_->entries) {
    CQV_ControlBase* c = controlOf(e->drawer);
    if (c != nullptr && c->GetVisibility() == kVisibilityVisible && e->drawer->HitTest(point))
      result = e->drawer;
  }
  return result;
}

bool CQVMemoryRCDrawingManager::Paint(IQVMemoryRC* target, const plat::Rect* update, int) {
  if (target == nullptr) return true;
  plat::HDC dc = target->GetDC();
  for (auto& e : list_->entries) {
    CQV_ControlBase* c = controlOf(e->drawer);
    if (c == nullptr || c->GetVisibility() != kVisibilityVisible) continue;
    const plat::Rect r = rectOf(c);
    plat::Rect overlap;
    if (update != nullptr && !plat::IntersectRect(&overlap, *update, r)) continue;
    IQVMemoryRC* rc = e->drawer->GetMemoryRC();
    if (rc == nullptr) continue;
    QVRCDrawParams params;
    params.alpha = c->GetAlpha();
    params.mode = rc->IsAlphaMode() ? QVRC_DRAW_ALPHABLEND : QVRC_DRAW_COPY;
    rc->Draw(dc, &r, &params);
  }
  list_->flags &= ~1ul;
  return true;
}

CQVMemoryRCDrawingHandler::CQVMemoryRCDrawingHandler()
    : manager_(new CQVMemoryRCDrawingManager()) {
  manager_->AddListener(this, 0);
}

CQVMemoryRCDrawingHandler::~CQVMemoryRCDrawingHandler() { manager_->RemoveListener(this); }
