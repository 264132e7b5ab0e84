// The leaves of the markup entity tree. SimpleString is one run of text in
// one FontFormat; SpecialCharacter a one-character run for a space, a tab
// or a line break (which ends a line in layout); HyperLink a run that takes
// its hover colour under the pointer, its pressed colour when clicked and
// its normal colour after any event outside it, and reports hovering and
// activation to its listeners and up the tree. A link only reports its URL:
// nothing here opens it.
//
// A run measures itself once and keeps the extent until its text or format
// changes (the measuring mark). GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "RIRIDLibraries/ririd/Source/IGraphicalEntity.h"

class SimpleString : public IGraphicalEntity {
 public:
  static constexpr int32_t kMeasureMark = 2;

  SimpleString() = default;
  explicit SimpleString(std::string text) : text_(std::move(text)) {}

  void draw(RenderTargetPtr target, const plat::Point* offset) override;
  void measure(plat::Rect* result, RenderTargetPtr target) override;
  void getBounds(plat::Rect* result) override;
  // Inside from the left and top edges up to, not including, the right and
  // bottom ones.
  bool hitTest(const EntityMouseEvent* event) override;
  bool handleMouseEvent(const EntityMouseEvent* event) override { return hitTest(event); }
  void setPosition(const plat::Point* position) override;
  void setPosition(const int* x, const int* y) override;
  void getPosition(plat::Point* result) override;
  int getDescent() override { return descent_; }
  IGraphicalEntity* getParent() override { return parent_; }
  void setParent(IGraphicalEntity* parent) override { parent_ = parent; }

  virtual void setFormat(const FontFormat& format);
  virtual FontFormat* getFormat(FontFormat* result) const;
  virtual void setText(const std::string& text);

  // Text edits of the entity builder; each sets the measuring mark.
  // replaceAll replaces every occurrence, going on after each replacement.
  void replaceAll(const std::string& find, const std::string& replacement);
  void removeTabs();
  void removeLineFeeds();

  const std::string& text() const { return text_; }
  bool needsMeasuring() const { return (state_ & kMeasureMark) != 0; }

 protected:
  IGraphicalEntity* parent_ = nullptr;
  int32_t x_ = 0, y_ = 0;
  int32_t width_ = 0, height_ = 0;
  int32_t descent_ = 0;
  FontFormat format_;
  std::string text_;
  int32_t state_ = 1;
};

class SpecialCharacter : public SimpleString {
 public:
  enum Kind : int32_t { kSpace = 0, kTab = 1, kLineBreak = 2 };
  // A space.
  SpecialCharacter() : SimpleString(" ") {}
  // "\t" for 1, "\n" for 2, " " for any other kind.
  explicit SpecialCharacter(int kind);
  bool isLineBreak() override { return kind_ == kLineBreak; }
  // The text of a special character never changes.
  void setText(const std::string&) override {}
  int32_t kind() const { return kind_; }

 private:
  int32_t kind_ = kSpace;
};

struct EntityRGB {
  uint8_t red = 0, green = 0, blue = 0;
};

class HyperLink : public SimpleString {
 public:
  HyperLink() = default;
  // The given format's colour becomes the normal colour.
  void setFormat(const FontFormat& format) override;
  // Colours the link after the event (hover, pressed or normal), reports a
  // movement over it as a hover event (state 1) and a click on it as an
  // action with its URL, each to its own listeners and then up the tree.
  // Always true: the link may have changed colour.
  bool handleMouseEvent(const EntityMouseEvent* event) override;
  virtual void setNavigateURL(const std::string& url) { url_ = url; }
  virtual std::string getNavigateURL() const { return url_; }

  EntityRGB normalColor() const { return normal_; }
  EntityRGB hoverColor() const { return hover_; }
  EntityRGB pressedColor() const { return pressed_; }

 private:
  std::string url_;
  EntityRGB normal_{0, 0, 255};
  EntityRGB hover_{80, 120, 255};
  EntityRGB pressed_{10, 0, 130};
};
