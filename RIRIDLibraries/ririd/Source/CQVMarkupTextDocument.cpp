#include "RIRIDLibraries/ririd/Source/CQVMarkupTextDocument.h"

#include <cstring>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/EntityBuilder.h"
#include "RIRIDLibraries/ririd/Source/SimpleFormatter.h"

using common::general::io::DefaultException;

CQVMarkupTextDocument::CQVMarkupTextDocument(int) : state_(new CQVMarkupTextDocumentState) {}

std::string CQVMarkupTextDocument::BuildMarkupDocument(const char* text, unsigned alignment,
                                                       const SmartPointer<plat::LogFont>& font) {
  std::string face = "Orvanta Corpid", size = "14";
  if (font) {
    face.assign(font->lfFaceName, strnlen(font->lfFaceName, sizeof font->lfFaceName));
    size = std::to_string(font->lfHeight);
  }
  std::string out = "<textblock fontfamily=\"" + face + "\" fontsize=\"" + size + "\" ";
  // A bottom alignment (DT_BOTTOM) has no meaning for the layout, which
  // never moves lines vertically; it adds nothing, so the root stays
  // well-formed whatever else the flags say.
  if ((alignment & plat::DT_CENTER) != 0)
    out += "textalignment=\"center\" ";
  else if ((alignment & plat::DT_RIGHT) != 0)
    out += "textalignment=\"right\" ";
  out += ">";
  if (text != nullptr) out += text;
  out += "</textblock>";
  return out;
}

LanguageMapperPtr CQVMarkupTextDocument::CreateLanguageMapper() {
  return LanguageMapperPtr(new XAMLLanguageMapper());
}

int CQVMarkupTextDocument::SetText(const char* text, unsigned alignment,
                                   SmartPointer<plat::LogFont> font) {
  return GenerateEntities(BuildMarkupDocument(text, alignment, font));
}

int CQVMarkupTextDocument::GenerateEntities(const std::string& markup) {
  try {
    EntityBuilder builder(CreateLanguageMapper(), GetDefaultCharSet());
    state_->generated = builder.generateEntities(markup);
    return 0;
  } catch (const DefaultException&) {
    return 1;
  }
}

EntityPtr CQVMarkupTextDocument::LayOut(EntityPtr source, RenderTargetPtr target,
                                        const plat::Rect* rect) {
  if (!source) return {};
  FormattingEntity* composite = nullptr;
  if (auto* f = dynamic_cast<FormattingEntity*>(source.get())) {
    const FormatterPtr own = f->getFormatter();
    if (!own) return {};
    composite = new FormattingEntity(FormatterPtr(
        new SimpleFormatter(own->getHorizontalAlignment(), own->getVerticalAlignment())));
  } else {
    composite = new FormattingEntity();
  }
  EntityPtr result(composite);
  composite->format(source, std::move(target), rect);
  return result;
}

void CQVMarkupTextDocument::Draw(IQVMemoryRC* rc, const plat::Rect* rect) {
  if (rc == nullptr || rect == nullptr) return;
  plat::HDC dc = rc->GetDC();
  if (dc == nullptr) return;
  RenderTargetPtr target(new GDIRenderTarget(dc));
  if (!state_->isLaidOut) {
    state_->laidOut = LayOut(state_->generated, target, rect);
    state_->isLaidOut = true;
  }
  if (state_->laidOut) {
    const plat::Point offset{rect->left, rect->top};
    state_->laidOut->draw(target, &offset);
  }
}
