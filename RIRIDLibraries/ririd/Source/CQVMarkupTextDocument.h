// Rich text on a control: the document wraps a text (which may hold markup)
// in a root textblock carrying the font and the alignment, has it turned
// into entities, lays them out once, at the first drawing, within that
// rectangle's width, and draws the kept layout at the top-left corner of
// every later rectangle. A control that needs a new text or width makes a
// new document. Copies share one state.
//
// Markup that cannot be used (not well-formed, nested too deeply, too long)
// makes SetText return 1 and keeps the previous entities; nothing is drawn
// when there were none. GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQVControlRC.h"
#include "RIRIDLibraries/ririd/Source/IGraphicalEntity.h"
#include "RIRIDLibraries/ririd/Source/XAMLLanguageMapper.h"
#include "platform/ui/gdi/GdiObjects.h"

struct CQVMarkupTextDocumentState {
  EntityPtr generated;  // the builder's root; empty until a text was set
  EntityPtr laidOut;    // the composite of the first drawing
  bool isLaidOut = false;
};

class CQVMarkupTextDocument {
 public:
  explicit CQVMarkupTextDocument(int = 0);
  virtual ~CQVMarkupTextDocument() = default;

  // 0 on success, 1 when the markup could not be used.
  int SetText(const char* text, unsigned alignment, SmartPointer<plat::LogFont> font);
  // Lays out (first call only) and draws into the render cache's DC.
  void Draw(IQVMemoryRC* rc, const plat::Rect* rect);

  // The root textblock around the text: face and size of the font ("Orvanta
  // Corpid", 14 without one) and "center" (DT_CENTER) or "right" (DT_RIGHT)
  // alignment. Other flags, DT_BOTTOM among them, add nothing.
  static std::string BuildMarkupDocument(const char* text, unsigned alignment,
                                         const SmartPointer<plat::LogFont>& font);
  static LanguageMapperPtr CreateLanguageMapper();
  int GenerateEntities(const std::string& markup);
  static EntityPtr LayOut(EntityPtr source, RenderTargetPtr target, const plat::Rect* rect);

  // The trees, for the control's mouse handling and for tests.
  EntityPtr GetGeneratedTree() const { return state_->generated; }
  EntityPtr GetLaidOutTree() const { return state_->laidOut; }

 private:
  SmartPointer<CQVMarkupTextDocumentState> state_;
};
