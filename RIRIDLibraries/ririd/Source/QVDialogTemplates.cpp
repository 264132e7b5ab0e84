// Dialog ("CQV_BeautyDialog") and static ("CQV_Static") template readers.
#include <cstring>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVControlTemplateCacheEntry.h"
#include "RIRIDLibraries/ririd/Source/QVTemplateReading.h"

using namespace qvtemplate;

bool ReadDialogTemplate(CQVIniFileReader* reader, const char* section, tagsQVDialogTemplate* r,
                        CQVControlTemplateCacheEntry* entry) {
  if (!ArgumentsPresent(reader, section, r, entry)) return false;
  CQV_DIB* background = entry->GetDib(section, "backgroundDialogDib", "dibStandard");
  CQV_DIB* region = entry->GetDib(section, "regionDialogDib", "dibStandard");
  r->backgroundDib = background;
  r->regionDib = region;
  bool result = ApplyBaseTemplate(reader, section, r, entry);
  r->options = ReadOptionWord(reader, section, r->options);
  const uint32_t o = r->options;

  if (o & QVBDLG_OPT_INIT) {
    ReadFlags(reader, section, "flags", &r->flags);
    ReadColor(reader, section, "backgroundColor", &r->backgroundColor);
  }
  if (o & QVBDLG_OPT_PREINITGENERIC) {
    if (!ReadGenericOptions(&r->background, reader, section, "background")) {
      // The older keys of the same description.
      ReadFlagsAs(reader, section, "generic.Type", &r->background.type);
      ReadRect(reader, section, "generic.Borders", &r->background.borders);
      ReadFlagsAs(reader, section, "generic.Tile", &r->background.center);
      ReadFlagsAs(reader, section, "generic.TileLeft", &r->background.left);
      ReadFlagsAs(reader, section, "generic.TileTop", &r->background.top);
      ReadFlagsAs(reader, section, "generic.TileRight", &r->background.right);
      ReadFlagsAs(reader, section, "generic.TileBottom", &r->background.bottom);
      r->background.quality = 1;
    }
  }
  if (o & QVBDLG_OPT_BACKGROUNDDIB)
    ReadRect(reader, section, "backgroundplacement", &r->backgroundPlacement);
  if (o & QVBDLG_OPT_REGIONDIB) ReadGenericOptions(&r->regionDrawing, reader, section, "regionDIB");
  if (o & QVBDLG_OPT_REGIONCORNERS) {
    plat::Point corners;  // absent gives 0, 0
    ReadPoint(reader, section, "regionCorners", &corners);
    r->regionCornerX = corners.x;
    r->regionCornerY = corners.y;
  }
  if (o & QVBDLG_OPT_REGIONPOINTS) {
    std::vector<char> value(10240);
    reader->GetString(section, "regionPoints", "", value.data(), static_cast<int>(value.size()));
    if (value[0] != 0) {
      std::string file = entry->GetFolder();
      if (file.empty() || (file.back() != '\\' && file.back() != '/')) file += '\\';
      file += value.data();
      const std::string path = QVResolveTemplatePath(file);
      std::string text;
      CQVIniFileReader* regionReader =
          path.size() < 260 ? GetGUIUtils().OpenIniFile(path.c_str(), false, false) : nullptr;
      if (regionReader != nullptr)
        ReadRegionPoints(regionReader, &text);
      else
        text = value.data();  // the points themselves
      ParseRegionPoints(text.c_str(), &r->regionPoints);
    } else {
      r->regionPoints.clear();
    }
  }
  if (o & QVBDLG_OPT_CAPTIONFONT) {
    r->caption.captionDib = r->backgroundDib;
    ReadCaption(&r->caption, entry->GetFolder().c_str(), reader, section, "caption");
  }
  if (o & QVBDLG_OPT_CAPTIONBARHEIGHT) ReadInt(reader, section, "captionbar", &r->captionBarHeight);
  if (o & QVBDLG_OPT_DARKEN_SURFACE) {
    int32_t alpha = r->targetAlpha;
    if (ReadInt(reader, section, "darkensurface.targetAlpha", &alpha))
      r->targetAlpha = static_cast<uint8_t>(alpha & 0xFF);
    ReadInt(reader, section, "darkensurface.blendInDuration", &r->blendInDuration);
    ReadInt(reader, section, "darkensurface.blendInDelay", &r->blendInDelay);
    ReadInt(reader, section, "darkensurface.blendOutDuration", &r->blendOutDuration);
    ReadInt(reader, section, "darkensurface.blendOutDelay", &r->blendOutDelay);
    ReadColor(reader, section, "darkensurface.blendColor", &r->blendColor);
  }
  return result;
}

bool ReadStaticTemplate(CQVIniFileReader* reader, const char* section, tagSQVCFGStatic* r,
                        CQVControlTemplateCacheEntry* entry) {
  if (!ArgumentsPresent(reader, section, r, entry)) return false;
  r->backgroundDib = entry->GetDib(section, "backgroundStaticDib", "dibStandard");
  bool result = ApplyBaseTemplate(reader, section, r, entry);
  r->options = ReadOptionWord(reader, section, r->options);
  const uint32_t o = r->options;

  ReadFlags(reader, section, "flags", &r->flags);
  ReadInt(reader, section, "textHeight", &r->textHeight);
  ReadColor(reader, section, "textColor", &r->textColor);
  ReadRect(reader, section, "placement", &r->placement);
  if (o & QVS_OPT_PREGENERIC) {
    ReadRect(reader, section, "genericOffset", &r->genericOffset);
    ReadFlagsAs(reader, section, "genericType", &r->genericType);
  }
  if (o & QVS_OPT_PREGENERICSTRUCT)
    ReadGenericOptions(&r->genericStruct, reader, section, "genericStruct");
  if (o & QVS_OPT_SETFONT) ReadFont(&r->font, reader, section, "font", "font.alternative");
  if (o & QVS_OPT_BKGCOLOR) ReadColor(reader, section, "backgroundColor", &r->backgroundColor);
  if (o & QVS_OPT_DISABLEDCOLOR) ReadColor(reader, section, "disabledColor", &r->disabledColor);
  if (o & QVS_OPT_ACTIVECOLOR) ReadColor(reader, section, "activeColor", &r->activeColor);
  if (o & QVS_OPT_SETTEXTOFFSET) ReadRect(reader, section, "textOffset", &r->textOffset);
  if (o & QVS_OPT_MINTEXTEXT) ReadSize(reader, section, "minimumTextExtend", &r->minimumTextExtent);
  if (o & QVS_OPT_MAXTEXTEXT) ReadSize(reader, section, "maximumTextExtend", &r->maximumTextExtent);
  if (o & QVS_OPT_SETICONDIB) {
    if (ReadRect(reader, section, "iconPlacement", &r->iconPlacement))
      r->iconDib = entry->GetDib(section, "iconStaticDib", "dibStandard");
    if (!ReadInt(reader, section, "iconCount", &r->iconCount) && r->iconCount == 0)
      r->iconCount = 1;
  }
  if (o & QVS_OPT_SETICONINDEX) ReadInt(reader, section, "iconIndex", &r->iconIndex);
  if (o & QVS_OPT_SETICONOFFSET) ReadRect(reader, section, "iconOffset", &r->iconOffset);
  if (o & QVS_OPT_SETICONANIMATION) ReadIconAnimation(&r->iconAnimation, reader, section);
  if (o & QVS_OPT_SETDRAWTEXTFLAGS) ReadFlags(reader, section, "textFormat", &r->textFormat);
  return result;
}
