#include "RIRIDLibraries/ririd/Source/IGraphicalEntity.h"

#include <algorithm>

#include "RIRIDLibraries/ririd/Source/SimpleFormatter.h"

void IGraphicalEntity::notifyAction(EntityActionEvent* event) {
  WalkScope walk(*this);
  for (size_t i = 0; i < walk.size(); ++i)
    if (IGraphicalEntityActionEventListener* l = WalkAt(i)) l->onAction(event);
}

void IGraphicalEntity::notifyHover(EntityHoverEvent* event) {
  WalkScope walk(*this);
  for (size_t i = 0; i < walk.size(); ++i)
    if (IGraphicalEntityActionEventListener* l = WalkAt(i)) l->onHover(event);
}

void IGraphicalEntity::fireAction(EntityActionEvent* event) {
  notifyAction(event);
  if (IGraphicalEntity* p = getParent()) p->fireAction(event);
}

void IGraphicalEntity::fireHover(EntityHoverEvent* event) {
  notifyHover(event);
  if (IGraphicalEntity* p = getParent()) p->fireHover(event);
}

FormattingEntity::FormattingEntity() : formatter_(new SimpleFormatter()) {
  formatter_->setOwner(this);
}

FormattingEntity::FormattingEntity(FormatterPtr formatter) : formatter_(std::move(formatter)) {
  if (formatter_) formatter_->setOwner(this);
}

FormattingEntity::~FormattingEntity() = default;

void FormattingEntity::draw(RenderTargetPtr target, const plat::Point* offset) {
  for (EntityPtr& c : children_) c->draw(target, offset);
}

void FormattingEntity::measure(plat::Rect* result, RenderTargetPtr target) {
  int w = 0, h = 0;
  for (EntityPtr& c : children_) {
    plat::Rect r;
    c->measure(&r, target);
    w += r.right - r.left;
    h = std::max(h, r.bottom - r.top);
  }
  width_ = w;
  height_ = h;
  if (result != nullptr) *result = plat::Rect{0, 0, w, h};
}

void FormattingEntity::getBounds(plat::Rect* result) {
  if (result != nullptr) *result = plat::Rect{0, 0, width_, height_};
}

bool FormattingEntity::hitTest(const EntityMouseEvent* event) {
  bool any = false;
  for (EntityPtr& c : children_) any = c->hitTest(event) || any;
  return any;
}

bool FormattingEntity::handleMouseEvent(const EntityMouseEvent* event) {
  bool any = false;
  for (EntityPtr& c : children_) any = c->handleMouseEvent(event) || any;
  return any;
}

void FormattingEntity::setPosition(const plat::Point* p) {
  if (p == nullptr) return;
  x_ = p->x;
  y_ = p->y;
}

void FormattingEntity::setPosition(const int* x, const int* y) {
  if (x != nullptr) x_ = *x;
  if (y != nullptr) y_ = *y;
}

void FormattingEntity::getPosition(plat::Point* result) {
  if (result != nullptr) *result = plat::Point{x_, y_};
}

void FormattingEntity::addChild(EntityPtr child) {
  if (!child) return;
  child->setParent(this);
  children_.push_back(std::move(child));
}

bool FormattingEntity::setChild(EntityPtr child, const int& index) {
  if (index < 0 || index >= getChildCount()) return false;
  children_[static_cast<size_t>(index)] = std::move(child);
  return true;
}

void FormattingEntity::removeAllChildren() { children_.clear(); }

void FormattingEntity::getChild(EntityPtr* result, const int& index) {
  if (result == nullptr) return;
  *result =
      index >= 0 && index < getChildCount() ? children_[static_cast<size_t>(index)] : EntityPtr();
}

void FormattingEntity::format(EntityPtr source, RenderTargetPtr target,
                              const plat::Rect* available) {
  if (formatter_) formatter_->format(std::move(target), available, std::move(source));
}
