// Universal button ("CQV_UniButton") and menu ("CQV_Menu") template readers.
#include "RIRIDLibraries/ririd/Source/CQVControlTemplateCacheEntry.h"
#include "RIRIDLibraries/ririd/Source/QVTemplateReading.h"

using namespace qvtemplate;

bool ReadUniButtonTemplate(CQVIniFileReader* reader, const char* section, tagSQVCFGUniButton* r,
                           CQVControlTemplateCacheEntry* entry) {
  if (!ArgumentsPresent(reader, section, r, entry)) return false;
  r->standardDib = entry->GetDib(section, "standardButtonDib", "dibStandard");
  r->pressedDib = entry->GetDib(section, "pressedButtonDib", "dibPressed");
  r->disabledDib = entry->GetDib(section, "disabledButtonDib", "dibDisabled");
  r->hiliteDib = entry->GetDib(section, "hiliteButtonDib", "dibHilite");
  r->secondDib = entry->GetDib(section, "secondButtonDib", "dibDisabled");
  r->thirdDib = entry->GetDib(section, "thirdButtonDib", "dibDisabled");
  // The base's multiple text format is cloned by the record's copy.
  bool result = ApplyBaseTemplate(reader, section, r, entry);
  r->options = ReadOptionWord(reader, section, r->options);
  const uint32_t o = r->options;

  ReadFlags(reader, section, "flags", &r->flags);
  ReadFlags(reader, section, "extendedFlags", &r->extendedFlags);
  if (ReadRect(reader, section, "placement", &r->placement)) r->hilitePlacement = r->placement;
  ReadColor(reader, section, "backgroundColor", &r->backgroundColor);

  if (o & QVB_OPT_SECONDDIB) ReadRect(reader, section, "secondDibPlacement", &r->secondPlacement);
  if (o & QVB_OPT_THIRDDIB) ReadRect(reader, section, "thirdDibPlacement", &r->thirdPlacement);
  if (o & QVB_OPT_STYLEEX) ReadFlags(reader, section, "styleEx", &r->styleEx);
  if (o & QVB_OPT_PREGENERIC) {
    ReadRect(reader, section, "genericOffset", &r->genericOffset);
    ReadFlagsAs(reader, section, "genericType", &r->genericType);
  }
  if (o & QVB_OPT_PREGENERICSTRUCT)
    ReadGenericOptions(&r->genericDrawing, reader, section, "genericDrawing");
  if (o & QVB_OPT_SETFONT) ReadFont(&r->font, reader, section, "font", "font.alternative");
  if (o & QVB_OPT_TEXTCOLOR) {
    ReadColor(reader, section, "textColor", &r->textColor);
    ReadColor(reader, section, "pressedColor", &r->pressedColor);
    ReadColor(reader, section, "mouseOverColor", &r->mouseOverColor);
    ReadColor(reader, section, "hiliteColor", &r->hiliteColor);
    ReadColor(reader, section, "disabledColor", &r->disabledColor);
  }
  if (o & QVB_OPT_TEXTOFFSET) ReadRect(reader, section, "textOffset", &r->textOffset);
  if (o & QVB_OPT_TEXTFORMAT) ReadFlags(reader, section, "textFormat", &r->textFormat);
  if (o & QVB_OPT_MINTEXTEXT) ReadSize(reader, section, "minimumTextExtend", &r->minimumTextExtent);
  if (o & QVB_OPT_MAXTEXTEXT) ReadSize(reader, section, "maximumTextExtend", &r->maximumTextExtent);
  if (o & QVB_OPT_BORDERSTYLESTRUCT) {
    ReadInt16(reader, section, "borderStyle.nBorder", &r->borderStyle.nBorder);
    ReadFlagsAs(reader, section, "borderStyle.style", &r->borderStyle.style);
    ReadRect(reader, section, "borderStyle.borderRect", &r->borderStyle.borderRect);
    ReadColor(reader, section, "borderStyle.borderColor", &r->borderStyle.borderColor);
  }
  if (o & QVB_OPT_MARKERDIB) {
    r->markerDib = entry->GetDib(section, "markerButtonDib", "dibStandard");
    ReadRect(reader, section, "markerPlacement", &r->markerPlacement);
  }
  if (o & QVB_OPT_SETMARKER) {
    ReadColor(reader, section, "markerColor", &r->markerColor);
    ReadRect(reader, section, "markerRect", &r->markerRect);
    ReadFlagsAs(reader, section, "markerStyle", &r->markerStyle);
  }
  if (o & QVB_OPT_DISABLEDDIBS) {
    ReadFlagsAs(reader, section, "disabledDIBIndex", &r->disabledDibIndex);
    ReadFlagsAs(reader, section, "disabledCheckedDIBIndex", &r->disabledCheckedDibIndex);
  }
  if (o & QVB_OPT_ANIMATIONDIBS) {
    ReadFlagsAs(reader, section, "animationDIBIndex", &r->animationDibIndex);
    ReadFlagsAs(reader, section, "animationHighlightDIBIndex", &r->animationHighlightDibIndex);
  }
  if (o & QVB_OPT_SETANIMATION) {
    plat::Rect a;
    if (ReadRect(reader, section, "animationType", &a)) {
      r->animationType[0] = a.left;
      r->animationType[1] = a.top;
      r->animationType[2] = a.right;
      r->animationType[3] = a.bottom;
    }
  }
  if (o & QVB_OPT_HANDLEKEYS) ReadFlags(reader, section, "handledKeys", &r->handledKeys);
  if (o & QVB_OPT_MARKUPTEXTFORMAT) {
    if (!r->multiFormat) r->multiFormat.reset(new CQVMultipleTextFormat());
    ReadStateTextFormats(r->multiFormat.get(), reader, section, "multiFormat");
  }
  if (o & QVB_OPT_SETICONDIB) {
    if (ReadRect(reader, section, "iconPlacement", &r->iconPlacement))
      r->iconDib = entry->GetDib(section, "iconStaticDib", "dibStandard");
    if (!ReadInt(reader, section, "iconCount", &r->iconCount) && r->iconCount == 0)
      r->iconCount = 1;
  }
  if (o & QVB_OPT_SETICONINDEX) ReadInt(reader, section, "iconIndex", &r->iconIndex);
  if (o & QVB_OPT_SETICONOFFSET) ReadRect(reader, section, "iconOffset", &r->iconOffset);
  if (o & QVB_OPT_SETICONANIMATION) ReadIconAnimation(&r->iconAnimation, reader, section);
  return result;
}

bool ReadMenuTemplate(CQVIniFileReader* reader, const char* section, const char* prefix,
                      tagsQVMenuTemplate* r) {
  if (reader == nullptr || section == nullptr || r == nullptr) return false;
  const char* p = prefix;
  auto key = [&](const char* name) {
    return Key(p != nullptr && *p != 0 ? p : nullptr,
               p != nullptr && *p != 0 ? (std::string(".") + name).c_str() : name);
  };
  ReadFlags(reader, section, key("options"), &r->options);
  ReadFlags(reader, section, key("flags"), &r->flags);
  ReadRect(reader, section, key("ItemMargins"), &r->itemMargins);
  ReadInt(reader, section, key("TextHeight"), &r->textHeight);
  ReadInt(reader, section, key("SelTextHeight"), &r->selTextHeight);
  ReadColor(reader, section, key("TextColor"), &r->textColor);
  ReadColor(reader, section, key("SelTextColor"), &r->selTextColor);
  ReadColor(reader, section, key("BkgColor"), &r->bkgColor);
  ReadColor(reader, section, key("SelBkgColor"), &r->selBkgColor);
  ReadColor(reader, section, key("HeadColor"), &r->headColor);
  ReadColor(reader, section, key("HeadTextColor"), &r->headTextColor);
  ReadColor(reader, section, key("HeadULColor"), &r->headULColor);
  ReadColor(reader, section, key("DefaultItemColor"), &r->defaultItemColor);
  ReadColor(reader, section, key("SelDefaultItemColor"), &r->selDefaultItemColor);
  struct FontKey {
    plat::LogFont* font;
    const char* name;
  } fonts[] = {{&r->font, "font"},
               {&r->fontSelected, "fontSelected"},
               {&r->fontHeadline, "fontHeadline"},
               {&r->fontDefault, "fontDefault"}};
  for (const FontKey& f : fonts) {
    const std::string alternative = std::string(f.name) + ".alternative";
    const Key k = key(f.name);
    const Key a = key(alternative.c_str());
    ReadFont(f.font, reader, section, k, a);
  }
  return true;
}
