// The entity tree of the markup renderer. IGraphicalEntity is what every
// piece of laid-out text is: it draws and measures through a render target,
// has a position, answers hit tests and mouse events, may hold children, and
// carries a listener list through which hyperlinks report hovering and
// activation. Events climb from the entity where they arise through every
// enclosing composite to the root, so a listener on the root of a laid-out
// tree hears every link below it.
//
// FormattingEntity is the composite: it owns its children (through
// SmartPointer) and a formatter that lays a source's runs out into it. A
// child keeps a plain pointer to its parent, set by addChild; the parent
// must outlive the child while events can still be fired.
//
// GUI thread only. Listeners are called in registration order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/GDIRenderTarget.h"
#include "RIRIDLibraries/ririd/Source/IFormatter.h"
#include "RIRIDLibraries/ririd/Source/QVListener.h"
#include "RIRIDLibraries/ririd/Source/QVProperty.h"

// A mouse event in the coordinates of entity positions (without the drawing
// offset). kind 0 is an activation (a click), any other value a movement
// (callers use 2).
struct EntityMouseEvent {
  int32_t x = 0;
  int32_t y = 0;
  int32_t kind = 2;
  int32_t reserved = 0;
};

// state 1: the pointer is over a hyperlink.
struct EntityHoverEvent {
  int32_t x = 0;
  int32_t y = 0;
  int32_t kind = 0;
  int32_t state = 0;
};

struct EntityActionEvent {
  int32_t id = 1;
  std::string url;
};

class IGraphicalEntityActionEventListener {
 public:
  virtual ~IGraphicalEntityActionEventListener() = default;
  virtual void onHover(EntityHoverEvent* event) = 0;
  virtual void onAction(EntityActionEvent* event) = 0;
};

class IGraphicalEntity;
using EntityPtr = SmartPointer<IGraphicalEntity>;

class IGraphicalEntity : public CListenerAccu<IGraphicalEntityActionEventListener> {
 public:
  ~IGraphicalEntity() override = default;

  virtual void draw(RenderTargetPtr target, const plat::Point* offset) = 0;
  virtual void measure(plat::Rect* result, RenderTargetPtr target) = 0;
  virtual void getBounds(plat::Rect* result) = 0;
  virtual bool hitTest(const EntityMouseEvent* event) = 0;
  // True when the entity changed and wants a repaint.
  virtual bool handleMouseEvent(const EntityMouseEvent* event) = 0;
  virtual void setPosition(const plat::Point* position) = 0;
  virtual void setPosition(const int* x, const int* y) = 0;
  virtual void getPosition(plat::Point* result) = 0;
  virtual int getDescent() { return 0; }
  virtual bool isComposite() { return false; }
  virtual bool isLineBreak() { return false; }
  virtual void addChild(EntityPtr) {}
  virtual bool setChild(EntityPtr, const int&) { return false; }
  virtual bool removeChild(EntityPtr) { return false; }
  virtual void removeAllChildren() {}
  virtual void getChild(EntityPtr* result, const int&) {
    if (result != nullptr) *result = EntityPtr();
  }
  virtual int getChildCount() { return 0; }
  virtual IGraphicalEntity* getParent() = 0;
  virtual void setParent(IGraphicalEntity* parent) = 0;
  // Tells this entity's listeners, then passes the event to the parent.
  virtual void fireAction(EntityActionEvent* event);
  virtual void fireHover(EntityHoverEvent* event);

 protected:
  // Calls every listener of this entity (not the parent's).
  void notifyAction(EntityActionEvent* event);
  void notifyHover(EntityHoverEvent* event);
};

class FormattingEntity : public IGraphicalEntity {
 public:
  // With a SimpleFormatter of its own, both alignments 0.
  FormattingEntity();
  // With the given formatter (shared with the caller; may be empty).
  explicit FormattingEntity(FormatterPtr formatter);
  ~FormattingEntity() override;

  // Every child draws with the same target and offset, in order.
  void draw(RenderTargetPtr target, const plat::Point* offset) override;
  // The children side by side in one row: the sum of their widths, the
  // largest of their heights.
  void measure(plat::Rect* result, RenderTargetPtr target) override;
  void getBounds(plat::Rect* result) override;
  // Every child is asked, also after one said yes.
  bool hitTest(const EntityMouseEvent* event) override;
  bool handleMouseEvent(const EntityMouseEvent* event) override;
  void setPosition(const plat::Point* position) override;
  void setPosition(const int* x, const int* y) override;
  void getPosition(plat::Point* result) override;
  bool isComposite() override { return true; }
  void addChild(EntityPtr child) override;
  bool setChild(EntityPtr child, const int& index) override;
  void removeAllChildren() override;
  void getChild(EntityPtr* result, const int& index) override;
  int getChildCount() override { return static_cast<int>(children_.size()); }
  IGraphicalEntity* getParent() override { return parent_; }
  void setParent(IGraphicalEntity* parent) override { parent_ = parent; }

  FormatterPtr getFormatter() const { return formatter_; }
  // Lets the formatter replace this entity's children by the laid-out runs
  // of the source; nothing without a formatter.
  void format(EntityPtr source, RenderTargetPtr target, const plat::Rect* available);

 private:
  IGraphicalEntity* parent_ = nullptr;
  FormatterPtr formatter_;
  std::vector<EntityPtr> children_;
  int32_t x_ = 0, y_ = 0;
  int32_t width_ = 0, height_ = 0;
};
