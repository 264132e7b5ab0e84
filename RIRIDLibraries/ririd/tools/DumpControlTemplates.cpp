// dump_control_templates FOLDER FILE: parses a control template file as a
// dialog would and prints every template with every field of its record,
// bitmaps by their table names, for a person to review a skin's templates.
// The file is only read. Exit code 0, or 1 when the file is rejected.
#include <cstdio>
#include <map>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQVControlTemplateCacheEntry.h"
#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"

namespace {

class Printer {
 public:
  explicit Printer(const CQVControlTemplateCacheEntry& entry) {
    for (const auto& [name, bitmap] : entry.GetBitmaps())
      if (bitmap.dib != nullptr) names_[bitmap.dib] = name;
  }
  void operator()(const char* field, uint32_t v) { line(field, hex(v)); }
  void operator()(const char* field, int32_t v) { line(field, std::to_string(v)); }
  void operator()(const char* field, int16_t v) { line(field, std::to_string(v)); }
  void operator()(const char* field, uint8_t v) { line(field, std::to_string(v)); }
  void operator()(const char* field, float v) { line(field, std::to_string(v)); }
  void operator()(const char* field, const plat::Rect& r) {
    line(field, std::to_string(r.left) + ", " + std::to_string(r.top) + ", " +
                    std::to_string(r.right) + ", " + std::to_string(r.bottom));
  }
  void operator()(const char* field, const plat::Point& p) {
    line(field, std::to_string(p.x) + ", " + std::to_string(p.y));
  }
  void operator()(const char* field, const plat::Size& s) {
    line(field, std::to_string(s.cx) + ", " + std::to_string(s.cy));
  }
  void operator()(const char* field, const CQV_DIB* dib) {
    if (dib == nullptr) return line(field, "none");
    auto it = names_.find(dib);
    line(field, it != names_.end() ? it->second : "(picture)");
  }
  void operator()(const char* field, const std::string& s) { line(field, "\"" + s + "\""); }
  void operator()(const char* field, const void* p) { line(field, p != nullptr ? "set" : "none"); }
  void operator()(const char* field, const plat::LogFont& f) {
    line(field, std::string("\"") + f.lfFaceName + "\" height " + std::to_string(f.lfHeight) +
                    " weight " + std::to_string(f.lfWeight) + " charset " +
                    std::to_string(f.lfCharSet) + " quality " + std::to_string(f.lfQuality));
  }
  void operator()(const char* field, const tagsRIRIDGenericOptions& g) {
    line(field, "type " + std::to_string(g.type) + " flags " + hex(g.flags) + " centre " +
                    std::to_string(g.center) + " edges " + std::to_string(g.left) + " " +
                    std::to_string(g.top) + " " + std::to_string(g.right) + " " +
                    std::to_string(g.bottom) + " quality " + std::to_string(g.quality) + " ROP " +
                    hex(g.ROP));
    std::string sub = std::string(field) + ".source";
    (*this)(sub.c_str(), g.source);
    sub = std::string(field) + ".borders";
    (*this)(sub.c_str(), g.borders);
  }
  void operator()(const char* field, const QVIconAnimation& a) {
    line(field, "frames " + std::to_string(a.first) + " to " + std::to_string(a.last) + " cycles " +
                    std::to_string(a.loopLimit) + " interval " + std::to_string(a.interval));
  }

 private:
  static std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
  }
  static void line(const char* field, const std::string& value) {
    std::printf("    %-28s %s\n", field, value.c_str());
  }
  std::map<const CQV_DIB*, std::string> names_;
};

// clang-format off: one field list a record, in record order.
#define F(name) p(#name, r.name)

void dump(Printer& p, const tagsQVDialogTemplate& r) {
  F(options);
  F(flags);
  F(backgroundColor);
  F(backgroundDib);
  F(backgroundPlacement);
  F(background);
  F(captionBarHeight);
  F(regionDib);
  F(regionDrawing);
  F(regionCornerX);
  F(regionCornerY);
  F(blendInDuration);
  F(blendInDelay);
  F(blendOutDuration);
  F(blendOutDelay);
  F(targetAlpha);
  F(blendColor);
  p("caption.flags", r.caption.captionFlags);
  p("caption.path", std::string(r.caption.captionPath));
  p("caption.fontColor", r.caption.captionFontColor);
  p("caption.area", r.caption.captionArea);
  p("regionPoints", std::to_string(r.regionPoints.size()) + " points");
}
void dump(Printer& p, const tagSQVCFGStatic& r) {
  F(options);
  F(flags);
  F(textHeight);
  F(textColor);
  F(backgroundDib);
  F(placement);
  F(genericOffset);
  F(genericType);
  F(genericStruct);
  F(backgroundColor);
  F(font);
  F(textOffset);
  F(minimumTextExtent);
  F(maximumTextExtent);
  F(disabledColor);
  F(activeColor);
  F(iconDib);
  F(iconPlacement);
  F(iconCount);
  F(iconIndex);
  F(iconOffset);
  F(iconAnimation);
  F(textFormat);
}
void dump(Printer& p, const tagSQVCFGUniButton& r) {
  F(options);
  F(styleEx);
  F(flags);
  F(extendedFlags);
  F(backgroundColor);
  F(standardDib);
  F(pressedDib);
  F(disabledDib);
  F(placement);
  F(genericOffset);
  F(genericType);
  F(genericDrawing);
  F(font);
  F(textColor);
  F(pressedColor);
  F(mouseOverColor);
  F(hiliteColor);
  F(disabledColor);
  F(textOffset);
  F(textFormat);
  F(minimumTextExtent);
  F(maximumTextExtent);
  F(hiliteDib);
  F(hilitePlacement);
  F(secondDib);
  F(secondPlacement);
  F(thirdDib);
  F(thirdPlacement);
  F(markerDib);
  F(markerPlacement);
  F(markerColor);
  F(markerRect);
  F(markerStyle);
  F(disabledDibIndex);
  F(disabledCheckedDibIndex);
  F(animationDibIndex);
  F(animationHighlightDibIndex);
  F(handledKeys);
  F(iconDib);
  F(iconPlacement);
  F(iconCount);
  F(iconIndex);
  F(iconOffset);
  F(iconAnimation);
  p("borderStyle.borderRect", r.borderStyle.borderRect);
  p("multiFormat", r.multiFormat
                       ? std::to_string(r.multiFormat.get()->Entries().size()) + " entries"
                       : std::string("none"));
}
void dump(Printer& p, const tagsQVMenuTemplate& r) {
  F(options);
  F(flags);
  F(textHeight);
  F(selTextHeight);
  F(textColor);
  F(selTextColor);
  F(bkgColor);
  F(selBkgColor);
  F(headColor);
  F(headTextColor);
  F(headULColor);
  F(defaultItemColor);
  F(selDefaultItemColor);
  F(font);
  F(fontSelected);
  F(fontHeadline);
  F(fontDefault);
  F(itemMargins);
}
void dump(Printer& p, const tagsQVEditTemplate& r) {
  F(options);
  F(flags);
  F(extendedFlags);
  F(backgroundColor);
  F(textColor);
  F(dialogColor);
  F(border);
  F(levelDisplayColor);
  F(levelBkgndColor);
  F(levelOffset);
  F(levelBarHeight);
  F(font);
  F(scrollBarSize);
  F(scrollBarHOffset);
  F(scrollBarVOffset);
  F(nonClientEdge);
  F(backgroundDib);
  F(background);
  p("scrollBarH", static_cast<const void*>(r.scrollBarH.record));
  p("scrollBarV", static_cast<const void*>(r.scrollBarV.record));
}
void dump(Printer& p, const tagSQVCFGComboBox& r) {
  F(options);
  F(style);
  F(comboFlags);
  F(standardDib);
  F(pressedDib);
  F(comboPlacement);
  F(buttonPlacement);
  F(buttonFlags);
  F(buttonXFlags);
  F(leftPixels);
  F(backgroundColor);
  F(backgroundSelectedColor);
  F(textColor);
  F(selectedTextColor);
  F(disabledTextColor);
  F(buttonTextColor);
  F(font);
  F(disabledDib);
  F(disabledPlacement);
  F(hiliteDib);
  F(mouseOverPlacement);
  F(menuAlign);
  F(menuPopupFlagsToAdd);
  F(menuPopupFlagsToRemove);
  F(customBackgroundDib);
  F(customBackground);
  F(buttonTextOffset);
  F(buttonTextFormat);
  F(menuBreakString);
  p("customButton", static_cast<const void*>(r.customButton));
  p("customEdit", static_cast<const void*>(r.customEdit));
  p("menu.bkgColor", r.menu.bkgColor);
}
void dump(Printer& p, const tagsQVListBoxTemplate& r) {
  F(options);
  F(flags);
  F(backgroundColor);
  F(backgroundSelectedColor);
  F(textColor);
  F(selectedTextColor);
  F(font);
  F(itemHeight);
  p("vScrollBar", static_cast<const void*>(r.vScrollBar));
  p("hScrollBar", static_cast<const void*>(r.hScrollBar));
}
void dump(Printer& p, const tagSQVCFGRichEdit& r) {
  F(options);
  F(flags);
  F(colorBackground);
  F(scrollBarSize);
  p("scrollBarH", static_cast<const void*>(r.scrollBarH.record));
  p("scrollBarV", static_cast<const void*>(r.scrollBarV.record));
}
void dump(Printer& p, const tagSQVCFGDateTime& r) {
  F(options);
  F(position);
  F(id);
  F(flags);
  F(font);
  F(backgroundDib);
  F(background);
  F(nonClientEdge);
  p("dropdown", static_cast<const void*>(r.dropdown));
  p("spin", static_cast<const void*>(r.spin));
}
void dump(Printer& p, const tagSQVCFGScrollBar& r) {
  F(options);
  F(flags);
  const std::pair<const char*, const tagsQVScrollBarPart*> parts[] = {
      {"buttonLess", &r.buttonLess},
      {"buttonMore", &r.buttonMore},
      {"faderScroll", &r.faderScroll},
      {"staticLess", &r.staticLess},
      {"staticMore", &r.staticMore}};
  for (const auto& [name, part] : parts) {
    p((std::string(name) + ".template").c_str(), part->record);
    p((std::string(name) + ".offset").c_str(), part->offset);
  }
}
void dump(Printer& p, const tagSQVCFGSpinButton& r) {
  F(options);
  F(flags);
  F(correction);
  for (int i = 0; i < 6; ++i) {
    const std::string n = "part" + std::to_string(i);
    p((n + ".dib").c_str(), r.dibs[i]);
    p((n + ".placement").c_str(), r.placements[i]);
    p((n + ".borders").c_str(), r.borders[i]);
  }
}
void dump(Printer& p, const tagSQVCFGFader& r) {
  F(options);
  F(flags);
  F(genericOffset);
  F(genericType);
  F(genericBackground);
  F(backgroundDib);
  F(backgroundPlacement);
  F(backgroundDefaultDib);
  F(backgroundDefaultPlacement);
  F(thumbDib);
  F(thumbPlacement);
  F(thumbDefaultDib);
  F(thumbDefaultPlacement);
  F(thumbDisabledDib);
  F(thumbDisabledPlacement);
  F(thumbMargins);
  F(genericThumb);
  F(positionIndicatorDib);
  F(positionIndicatorPlacement);
  F(genericIndicator);
}
void dump(Printer& p, const tagSQVCFGKnob& r) {
  F(options);
  F(flags);
  F(pivotPoint);
  F(maximum);
  F(initialPosition);
  F(defaultPosition);
  F(backgroundDib);
  F(positionIndicatorDib);
  F(placement);
  F(positionIndicatorPlacement);
  F(knobPlacement);
  F(colorPen);
  F(colorDefault);
  F(needleReduction);
}
void dump(Printer& p, const tagSQVCFGPeakMeter& r) {
  F(options);
  F(flags);
  F(range);
  F(backgroundDib);
  F(ledDib);
  F(placement);
  F(genericOffset);
  F(genericType);
  F(genericStruct);
  F(maxColor);
  F(maxThickness);
  F(maxGap);
  F(maxDeflate);
  F(barCount);
  F(barThickness);
  F(barDistance);
  F(barOffset);
  F(barSeparationColor);
  F(headBuffer);
  F(highPos);
  F(lowPos);
  F(highLevel);
  F(lowLevel);
}
void dump(Printer& p, const tagSQVCFGColorFrame& r) {
  F(options);
  F(flags);
  F(graphicDib);
  F(graphicPlacement);
  F(generic);
  F(genericOffset);
  F(frameColor);
  F(backgroundColor);
  F(transparencyColor);
  F(captionHeight);
  F(font);
  F(captionColor);
  F(frameMargins);
  F(textOffset);
  F(textFormat);
}
void dump(Printer& p, const tagSQVCFGFarbTafel& r) {
  F(options);
  F(position);
  F(id);
  F(backgroundDib);
  F(placement);
  F(flags);
}
#undef F
// clang-format on

template <class T>
bool tryDump(Printer& p, const CQVControlTemplateCacheEntry& e, int index) {
  const T* r = e.GetRecord<T>(index);
  if (r == nullptr) return false;
  dump(p, *r);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER/ FILE\n", argv[0]);
    return 2;
  }
  InitGUILibrary(nullptr, nullptr, 12, 1);
  std::string folder = argv[1];
  if (!folder.empty() && folder.back() != '/') folder += '/';
  CQVControlTemplateCacheEntry* e = GetTemplateFile(folder.c_str(), argv[2]);
  if (e == nullptr) {
    std::fprintf(stderr, "%s%s: rejected\n", folder.c_str(), argv[2]);
    return 1;
  }
  Printer p(*e);
  std::printf("%s%s: %d templates\n", folder.c_str(), argv[2], e->GetTemplateCount());
  for (int i = 0; i < e->GetTemplateCount(); ++i) {
    const TemplateInfo t = e->GetTemplate(i);
    std::printf("[%s] %s%s\n", t.name.c_str(), t.className.c_str(),
                t.loaded ? "" : " (incomplete)");
    tryDump<tagsQVDialogTemplate>(p, *e, i) || tryDump<tagSQVCFGStatic>(p, *e, i) ||
        tryDump<tagSQVCFGUniButton>(p, *e, i) || tryDump<tagsQVMenuTemplate>(p, *e, i) ||
        tryDump<tagsQVEditTemplate>(p, *e, i) || tryDump<tagSQVCFGComboBox>(p, *e, i) ||
        tryDump<tagsQVListBoxTemplate>(p, *e, i) || tryDump<tagSQVCFGRichEdit>(p, *e, i) ||
        tryDump<tagSQVCFGDateTime>(p, *e, i) || tryDump<tagSQVCFGScrollBar>(p, *e, i) ||
        tryDump<tagSQVCFGSpinButton>(p, *e, i) || tryDump<tagSQVCFGFader>(p, *e, i) ||
        tryDump<tagSQVCFGKnob>(p, *e, i) || tryDump<tagSQVCFGPeakMeter>(p, *e, i) ||
        tryDump<tagSQVCFGColorFrame>(p, *e, i) || tryDump<tagSQVCFGFarbTafel>(p, *e, i);
  }
  ReleaseTemplateFile(e);
  return 0;
}
