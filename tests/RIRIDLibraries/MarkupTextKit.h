// Helpers of the markup renderer's tests: a render target on a canvas,
// formats in the fixed-advance test font (advance = height / 2, descent =
// height / 4), runs of a given width, and the texts of a root's runs.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/EntityBuilder.h"
#include "RIRIDLibraries/ririd/Source/GDIRenderTarget.h"
#include "RIRIDLibraries/ririd/Source/SimpleString.h"
#include "tests/platform/ui/GdiCanvas.h"

namespace markupkit {

inline FontFormat testFormat(int height) {
  FontFormat f;
  f.faceName = plat::kTestFontFace;
  f.height = height;
  return f;
}

inline SmartPointer<plat::LogFont> testLogFont(int height) {
  auto* lf = new plat::LogFont;
  lf->lfHeight = height;
  std::strncpy(lf->lfFaceName, plat::kTestFontFace, sizeof lf->lfFaceName - 1);
  return SmartPointer<plat::LogFont>(lf);
}

struct Target {
  plat::gditest::Canvas canvas;
  RenderTargetPtr target;
  explicit Target(int w = 8, int h = 8) : canvas(w, h), target(new GDIRenderTarget(&canvas.dc)) {}
};

// A word of `chars` letters in the test font of that height: chars * height
// / 2 wide and `height` high.
inline EntityPtr word(int chars, int height) {
  auto* s = new SimpleString(std::string(static_cast<size_t>(chars), 'x'));
  EntityPtr p(s);
  s->setFormat(testFormat(height));
  return p;
}

inline EntityPtr lineBreak(int height = 16) {
  auto* s = new SpecialCharacter(SpecialCharacter::kLineBreak);
  EntityPtr p(s);
  s->setFormat(testFormat(height));
  return p;
}

inline EntityPtr generate(const std::string& markup) {
  EntityBuilder b(LanguageMapperPtr(new XAMLLanguageMapper()), 1);
  return b.generateEntities(markup);
}

inline SimpleString* run(const EntityPtr& root, int i) {
  EntityPtr c;
  root->getChild(&c, i);
  return dynamic_cast<SimpleString*>(c.get());
}

// The texts of the root's runs, in order.
inline std::vector<std::string> texts(const EntityPtr& root) {
  std::vector<std::string> out;
  for (int i = 0; i < root->getChildCount(); ++i) out.push_back(run(root, i)->text());
  return out;
}

inline plat::Point positionOf(const EntityPtr& e) {
  plat::Point p;
  e->getPosition(&p);
  return p;
}

}  // namespace markupkit
