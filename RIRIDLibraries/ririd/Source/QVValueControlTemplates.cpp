// Template readers of the value and display controls: fader, knob, peak
// meter, coloured frame and colour table.
#include "RIRIDLibraries/ririd/Source/CQVControlTemplateCacheEntry.h"
#include "RIRIDLibraries/ririd/Source/QVTemplateReading.h"

using namespace qvtemplate;

bool ReadFaderTemplate(CQVIniFileReader* reader, const char* section, tagSQVCFGFader* r,
                       CQVControlTemplateCacheEntry* entry) {
  if (!ArgumentsPresent(reader, section, r, entry)) return false;
  r->backgroundDib = entry->GetDib(section, "backgroundFaderDib", "dibStandard");
  r->backgroundDefaultDib = entry->GetDib(section, "backgroundDefaultFaderDib", "dibStandard");
  r->thumbDib = entry->GetDib(section, "thumbFaderDib", "dibPressed");
  r->thumbDefaultDib = entry->GetDib(section, "thumbDefaultFaderDib", "dibStandard");
  r->thumbDisabledDib = entry->GetDib(section, "thumbDisabledFaderDib", "dibDisabled");
  r->positionIndicatorDib = entry->GetDib(section, "postionIndicatorDib", "dibStandard");
  bool result = ApplyBaseTemplate(reader, section, r, entry);
  r->options = ReadOptionWord(reader, section, r->options);
  const uint32_t o = r->options;

  ReadFlags(reader, section, "flags", &r->flags);
  if (o & QVF_OPT_PREGENERIC) {
    ReadRect(reader, section, "genericOffset", &r->genericOffset);
    ReadFlagsAs(reader, section, "genericType", &r->genericType);
  }
  if (o & QVF_OPT_PREGENERICSTRUCT)
    ReadGenericOptions(&r->genericBackground, reader, section, "genericBackground");
  if (o & QVF_OPT_PREGENERICSTRUCT_THUMB)
    ReadGenericOptions(&r->genericThumb, reader, section, "genericThumb");
  if (o & QVF_OPT_BKGDIB)
    ReadRect(reader, section, "backgroundDIB.placement", &r->backgroundPlacement);
  if (o & QVF_OPT_BKGDEF)
    ReadRect(reader, section, "backgroundDefaultDIB.placement", &r->backgroundDefaultPlacement);
  if (o & QVF_OPT_THUMBDIB) ReadRect(reader, section, "thumbDIB.placement", &r->thumbPlacement);
  if (o & QVF_OPT_THUMBDEF)
    ReadRect(reader, section, "thumbDIBDefault.placement", &r->thumbDefaultPlacement);
  if (o & QVF_OPT_THUMBDIS)
    ReadRect(reader, section, "thumbDIBDisabled.placement", &r->thumbDisabledPlacement);
  if (o & QVF_OPT_THUMBMARGINS) ReadRect(reader, section, "thumbMargins", &r->thumbMargins);
  if (o & QVF_OPT_POSITIONINDICATORDIB)
    ReadRect(reader, section, "postionIndicatorDib.placement", &r->positionIndicatorPlacement);
  if (o & QVF_OPT_PREGENERICSTRUCT_INDICATOR)
    ReadGenericOptions(&r->genericIndicator, reader, section, "genericIndicator");
  return result;
}

bool ReadKnobTemplate(CQVIniFileReader* reader, const char* section, tagSQVCFGKnob* r,
                      CQVControlTemplateCacheEntry* entry) {
  if (!ArgumentsPresent(reader, section, r, entry)) return false;
  r->backgroundDib = entry->GetDib(section, "backgroundKnobDib", "dibStandard");
  r->positionIndicatorDib = entry->GetDib(section, "postionIndicatorDib", "dibStandard");
  r->maximum = 100;
  r->initialPosition = 0;
  r->defaultPosition = 50;
  bool result = ApplyBaseTemplate(reader, section, r, entry);
  r->options = ReadOptionWord(reader, section, r->options);
  const uint32_t o = r->options;
  if (o & QVK_OPT_INIT) {
    ReadFlags(reader, section, "flags", &r->flags);
    ReadRect(reader, section, "placement", &r->placement);
  }
  if (o & QVK_OPT_POSITIONINDICATORDIB)
    ReadRect(reader, section, "PostionIndicatorDibPlacement", &r->positionIndicatorPlacement);
  if (o & QVK_OPT_PIVOTPOINT) ReadPoint(reader, section, "pivotPoint", &r->pivotPoint);
  if (o & QVK_OPT_KNOBDIB) ReadRect(reader, section, "knobDibPlacement", &r->knobPlacement);
  if (o & QVK_OPT_KNOBCOLOR) {
    ReadColor(reader, section, "colorPen", &r->colorPen);
    ReadColor(reader, section, "colorDefault", &r->colorDefault);
  }
  if (o & QVK_OPT_NEEDLEREDUCTION) ReadInt(reader, section, "needleReduction", &r->needleReduction);
  return result;
}

bool ReadPeakMeterTemplate(CQVIniFileReader* reader, const char* section, tagSQVCFGPeakMeter* r,
                           CQVControlTemplateCacheEntry* entry) {
  if (!ArgumentsPresent(reader, section, r, entry)) return false;
  r->backgroundDib = entry->GetDib(section, "backgroundPeakmeterDib", "dibStandard");
  r->ledDib = entry->GetDib(section, "ledPeakmeterDib", "dibPressed");
  bool result = ApplyBaseTemplate(reader, section, r, entry);
  r->options = ReadOptionWord(reader, section, r->options);
  const uint32_t o = r->options;

  ReadFlags(reader, section, "flags", &r->flags);
  ReadRect(reader, section, "placement", &r->placement);
  int32_t range = 0;  // 0 or absent keeps the field
  if (ReadInt(reader, section, "range", &range) && range != 0) r->range = static_cast<float>(range);
  if (o & QVPM_OPT_PREGENERIC) {
    ReadRect(reader, section, "genericOffset", &r->genericOffset);
    ReadFlagsAs(reader, section, "genericType", &r->genericType);
  }
  if (o & QVPM_OPT_PREGENERICSTRUCT)
    ReadGenericOptions(&r->genericStruct, reader, section, "genericStruct");
  if (o & QVPM_OPT_MAXCOLOR) {
    ReadColor(reader, section, "maxColor", &r->maxColor);
    ReadInt16(reader, section, "maxThickness", &r->maxThickness);
    ReadInt16(reader, section, "maxGap", &r->maxGap);
  }
  if (o & QVPM_OPT_MAXGAPS) ReadRect(reader, section, "maxDeflate", &r->maxDeflate);
  if (o & QVPM_OPT_SETBARS) {
    ReadInt(reader, section, "barCount", &r->barCount);
    ReadInt(reader, section, "barThickness", &r->barThickness);
    ReadInt(reader, section, "barDistance", &r->barDistance);
    ReadInt(reader, section, "barOffset", &r->barOffset);
    ReadColor(reader, section, "barSeparationColor", &r->barSeparationColor);
  }
  if (o & QVPM_OPT_HIGHLOWPOS) {
    ReadInt(reader, section, "headBuffer", &r->headBuffer);
    ReadInt(reader, section, "highPos", &r->highPos);
    ReadInt(reader, section, "lowPos", &r->lowPos);
    ReadInt(reader, section, "highLevel", &r->highLevel);
    ReadInt(reader, section, "lowLevel", &r->lowLevel);
  }
  return result;
}

bool ReadColorFrameTemplate(CQVIniFileReader* reader, const char* section, tagSQVCFGColorFrame* r,
                            CQVControlTemplateCacheEntry* entry) {
  if (!ArgumentsPresent(reader, section, r, entry)) return false;
  r->graphicDib = entry->GetDib(section, "graphicColorFrameDib", "dibStandard");
  bool result = ApplyBaseTemplate(reader, section, r, entry);
  r->options = ReadOptionWord(reader, section, r->options);

  if (r->options & QVCOLF_OPT_SETFLAGS) {
    ReadFlags(reader, section, "flags", &r->flags);
    // The last placement key present wins.
    ReadRect(reader, section, "placement", &r->graphicPlacement);
    ReadRect(reader, section, "graphics.Placement", &r->graphicPlacement);
    ReadRect(reader, section, "graphic.Placement", &r->graphicPlacement);
    if (!IsEmptyRect(r->graphicPlacement)) r->flags |= QVCOLF_FLG_GRAPHIC;
  }
  if (r->options & QVCOLF_OPT_FRAMECOLOR) ReadColor(reader, section, "frameColor", &r->frameColor);
  if (r->options & QVCOLF_OPT_BKGCOLOR)
    ReadColor(reader, section, "backgroundColor", &r->backgroundColor);
  if (r->options & QVCOLF_OPT_GRAPHICS) {
    ReadRect(reader, section, "genericOffset", &r->genericOffset);
    if (ReadRect(reader, section, "graphics.Margins", &r->genericOffset)) {
      r->frameMargins = r->genericOffset;
      r->options |= QVCOLF_OPT_FRAMEMARGINS;
    }
    r->flags |= QVCOLF_FLG_GENERICDRAWING;
  }
  if (r->options & QVCOLF_OPT_GENERICOPTIONS) {
    ReadGenericOptions(&r->generic, reader, section, "generic");
    plat::OffsetRect(&r->generic.source, -r->generic.source.left, -r->generic.source.top);
    r->flags |= QVCOLF_FLG_GENERICDRAWING;
  }
  if (r->options & QVCOLF_OPT_SETFONT) {
    ReadFont(&r->font, reader, section, "font", "font.alternative");
    ReadColor(reader, section, "captionColor", &r->captionColor);
  }
  if (r->options & QVCOLF_OPT_TEXTOFFSET) ReadRect(reader, section, "textOffset", &r->textOffset);
  if (r->options & QVCOLF_OPT_CAPTIONHEIGHT)
    ReadInt(reader, section, "captionHeight", &r->captionHeight);
  if (r->options & QVCOLF_OPT_DRAWTEXTFORMAT)
    ReadFlags(reader, section, "textFormat", &r->textFormat);
  if (r->options & QVCOLF_OPT_FRAMEMARGINS)
    ReadRect(reader, section, "frameMargins", &r->frameMargins);
  if (r->options & QVCOLF_OPT_TRANSPARENCY)
    ReadColor(reader, section, "transparencyColor", &r->transparencyColor);
  return result;
}

bool ReadColorTableTemplate(CQVIniFileReader* reader, const char* section, tagSQVCFGFarbTafel* r,
                            CQVControlTemplateCacheEntry* entry) {
  if (!ArgumentsPresent(reader, section, r, entry)) return false;
  r->backgroundDib = entry->GetDib(section, "backgroundFarbTafelDib", "dibStandard");
  ApplyBaseTemplate(reader, section, r, entry);  // a base not found is ignored
  r->options = ReadOptionWord(reader, section, r->options);
  if (r->options & QVFTC_OPTION_INIT) {
    ReadRect(reader, section, "placement", &r->placement);
    ReadFlags(reader, section, "flags", &r->flags);
  }
  return true;
}
