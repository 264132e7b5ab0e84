#include "RIRIDLibraries/ririd/Source/SimpleString.h"

#include <algorithm>

void SimpleString::draw(RenderTargetPtr target, const plat::Point* offset) {
  if (!target) return;
  const int ox = offset != nullptr ? offset->x : 0, oy = offset != nullptr ? offset->y : 0;
  const plat::Rect r{x_ + ox, y_ + oy, x_ + width_ + ox, y_ + height_ + oy};
  plat::Size size;
  target->drawText(&size, text_, format_, r, &descent_, 0);
}

void SimpleString::measure(plat::Rect* result, RenderTargetPtr target) {
  if ((state_ & kMeasureMark) != 0 && text_.empty()) {
    // Nothing to measure: an empty run takes no place (a device would give
    // it a line's height).
    width_ = height_ = 0;
    descent_ = 0;
    state_ &= ~kMeasureMark;
  } else if ((state_ & kMeasureMark) != 0 && target) {
    plat::Size size;
    target->drawText(&size, text_, format_, plat::Rect{0, 0, 0, 0}, &descent_, plat::DT_CALCRECT);
    width_ = size.cx;
    height_ = size.cy;
    state_ &= ~kMeasureMark;
  }
  if (result != nullptr) *result = plat::Rect{0, 0, width_, height_};
}

void SimpleString::getBounds(plat::Rect* result) {
  if (result != nullptr) *result = plat::Rect{0, 0, width_, height_};
}

bool SimpleString::hitTest(const EntityMouseEvent* e) {
  return e != nullptr && x_ <= e->x && e->x < x_ + width_ && y_ <= e->y && e->y < y_ + height_;
}

void SimpleString::setPosition(const plat::Point* p) {
  if (p == nullptr) return;
  x_ = p->x;
  y_ = p->y;
}

void SimpleString::setPosition(const int* x, const int* y) {
  if (x != nullptr) x_ = *x;
  if (y != nullptr) y_ = *y;
}

void SimpleString::getPosition(plat::Point* result) {
  if (result != nullptr) *result = plat::Point{x_, y_};
}

void SimpleString::setFormat(const FontFormat& format) {
  format_ = format;
  state_ |= kMeasureMark;
}

FontFormat* SimpleString::getFormat(FontFormat* result) const {
  if (result != nullptr) *result = format_;
  return result;
}

void SimpleString::setText(const std::string& text) {
  text_ = text;
  state_ |= kMeasureMark;
}

void SimpleString::replaceAll(const std::string& find, const std::string& replacement) {
  // The search goes on after the inserted text: resuming inside it would
  // never end for a replacement that contains what is searched for.
  if (!find.empty()) {
    for (size_t at = text_.find(find); at != std::string::npos;
         at = text_.find(find, at + replacement.size()))
      text_.replace(at, find.size(), replacement);
  }
  state_ |= kMeasureMark;
}

void SimpleString::removeTabs() {
  std::erase(text_, '\t');
  state_ |= kMeasureMark;
}

void SimpleString::removeLineFeeds() {
  std::erase(text_, '\n');
  state_ |= kMeasureMark;
}

SpecialCharacter::SpecialCharacter(int kind) : kind_(kind) {
  SimpleString::setText(kind == kTab ? "\t" : kind == kLineBreak ? "\n" : " ");
}

void HyperLink::setFormat(const FontFormat& format) {
  SimpleString::setFormat(format);
  normal_ = EntityRGB{format.red, format.green, format.blue};
}

bool HyperLink::handleMouseEvent(const EntityMouseEvent* event) {
  if (event == nullptr) return false;
  FontFormat f = format_;
  if (hitTest(event) && event->kind != 0) {
    f.setColor(hover_.red, hover_.green, hover_.blue);
    EntityHoverEvent hover{event->x, event->y, event->kind, 1};
    notifyHover(&hover);
    if (IGraphicalEntity* p = getParent()) p->fireHover(&hover);
  } else if (hitTest(event)) {
    f.setColor(pressed_.red, pressed_.green, pressed_.blue);
    EntityActionEvent action{1, url_};
    notifyAction(&action);
    if (IGraphicalEntity* p = getParent()) p->fireAction(&action);
  } else {
    f.setColor(normal_.red, normal_.green, normal_.blue);
  }
  SimpleString::setFormat(f);
  return true;
}
