// The universal button look's markup text: the button's text drawn as
// markup through a markup document, within the text offset.
//
// User-interface thread only.
#include "RIRIDLibraries/ririd/Source/CQV_UniButtonGUIBase.h"

void CQV_UniButtonGUIBase::PaintMarkupText(IQVMemoryRC* rc, CQV_ControlBase* control) {
  if (rc == nullptr || control == nullptr) return;
  const CQVSize<int> size = control->GetSize();
  const CQVRect& off = state_->textOffset;
  const plat::Rect area{off.left, off.top, size.cx - off.right, size.cy - off.bottom};
  const std::string text = control->GetText();
  // A document lays out once; a new text or width needs a new document, or
  // the button would keep showing the old text. A new alignment or font
  // drops the document where it is set.
  if (!state_->markupDocument || state_->markupText != text ||
      state_->markupWidth != area.width()) {
    state_->markupDocument = SmartPointer<CQVMarkupTextDocument>(new CQVMarkupTextDocument(0));
    state_->markupDocument->SetText(text.c_str(), state_->textFormat,
                                    state_->fonts[kQVBFontNormal]);
    state_->markupText = text;
    state_->markupWidth = area.width();
  }
  state_->markupDocument->Draw(rc, &area);
}
