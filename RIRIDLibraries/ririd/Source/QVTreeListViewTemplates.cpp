// Tree-list view templates. Their sections carry a class that the template
// table does not list, so the entry keeps them record-less; the owner of a
// tree-list control fills its own record with defaults and applies a named
// section over it.
//
// A "baseTemplate" of a view section is applied by reading the base
// section's keys first (bases before what derives from them), and only when
// the base is itself a tree-list view section of the same class; a loop of
// bases stops at the first section seen twice.
#include <set>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVControlTemplateCacheEntry.h"
#include "RIRIDLibraries/ririd/Source/QVTemplateReading.h"

using namespace qvtemplate;

namespace {

constexpr uint32_t QVTV_ENABLEKEYBOARD = 0x1000, QVTV_VARIABLEITEMHEIGHT = 0x10000,
                   QVTV_MULTISELECT_MOUSE = 0x40000, QVTV_DYNAMIC_WINCONTROLS = 0x100000;
constexpr uint32_t QVTVX_CUSTOM_WINCONTROLS = 0x4;
constexpr uint32_t kDefaultHeaderTextFlags = 0x8025;  // centred single line, ellipsis

bool allZero(const plat::Rect& r) {
  return r.left == 0 && r.top == 0 && r.right == 0 && r.bottom == 0;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The view section and its bases, the farthest base first.
std::vector<std::string> baseChain(CQVControlTemplateCacheEntry* entry, const char* section) {
  CQVIniFileReader* reader = entry->GetReader();
  std::vector<std::string> chain{section};
  std::set<std::string> seen{lower(section)};
  char viewClass[kValueSize];
  ReadText(reader, section, "controlClass", viewClass);
  std::string current = section;
  for (;;) {
    char base[kValueSize];
    if (!ReadText(reader, current.c_str(), "baseTemplate", base)) break;
    if (!seen.insert(lower(base)).second) {
      plat::log(plat::LogLevel::Warning, "%s:%d: tree-list view \"%s\": its bases form a loop",
                __FILE__, __LINE__, section);
      break;
    }
    const TemplateInfo info = entry->GetTemplate(entry->FindTemplate(base));
    if (info.name.empty() || info.record != nullptr || lower(info.className) != lower(viewClass)) {
      plat::log(plat::LogLevel::Warning,
                "%s:%d: tree-list view \"%s\": base \"%s\" is not a view of its class", __FILE__,
                __LINE__, section, base);
      break;
    }
    chain.push_back(base);
    current = base;
  }
  return {chain.rbegin(), chain.rend()};
}

void readDynamicScrollBars(CQVControlTemplateCacheEntry* entry, const char* section,
                           tagsQVTreeListViewTemplate* r) {
  CQVIniFileReader* reader = entry->GetReader();
  bool present = false, found = false;
  const tagSQVCFGScrollBar* h = FindReference<tagSQVCFGScrollBar>(
      reader, section, "DynamicHScroll.template", entry, &present, &found);
  if (present) {
    r->dynamicHScroll = h;
    r->given |= QVTV_MASK_DYNAMICSCROLL;
  }
  const tagSQVCFGScrollBar* v = FindReference<tagSQVCFGScrollBar>(
      reader, section, "DynamicVScroll.template", entry, &present, &found);
  if (present) {
    r->dynamicVScroll = v;
    r->given |= QVTV_MASK_DYNAMICSCROLL;
  }
}

}  // namespace

bool ReadTreeListViewTemplate(CQVControlTemplateCacheEntry* entry, const char* section,
                              tagsQVTreeListViewTemplate* r) {
  if (entry == nullptr || section == nullptr || r == nullptr || entry->GetReader() == nullptr)
    return false;
  CQVIniFileReader* reader = entry->GetReader();
  for (const std::string& s : baseChain(entry, section)) {
    readDynamicScrollBars(entry, s.c_str(), r);
    ReadTreeListViewSettings(reader, s.c_str(), r);
  }
  // The view's own bitmaps, after its bases.
  r->standardDib = entry->GetDib(section, "standardQVTLCViewDib", "dibStandard");
  r->pressedDib = entry->GetDib(section, "pressedQVTLCViewDib", "dibPressed");
  r->hiliteDib = entry->GetDib(section, "hiliteQVTLCViewDib", "dibHilite");
  r->parentButtonsDib = entry->GetDib(section, "parentButtonsQVTLCViewDib", "dibStandard");
  r->headerDib = entry->GetDib(section, "headerQVTLCViewDib", "dibStandard");
  return true;
}

bool ReadTreeListViewSettings(CQVIniFileReader* reader, const char* section,
                              tagsQVTreeListViewTemplate* r) {
  if (reader == nullptr || section == nullptr || r == nullptr || GetConstantTable() == nullptr)
    return false;
  r->flagsToRemove |= QVTV_VARIABLEITEMHEIGHT;
  r->flagsToAdd |= QVTV_ENABLEKEYBOARD | QVTV_MULTISELECT_MOUSE;
  OrFlags(reader, section, "flagsToRemove", &r->flagsToRemove);
  OrFlags(reader, section, "flagsToAdd", &r->flagsToAdd);
  r->given |= QVTV_MASK_FLAGS;
  OrFlags(reader, section, "extendedFlagsToRemove", &r->extendedFlagsToRemove);
  OrFlags(reader, section, "extendedFlagsToAdd", &r->extendedFlagsToAdd);
  r->given |= QVTV_MASK_EXTENDEDFLAGS;

  if (HasKey(reader, section, "hFaderFlagsToAdd")) {
    ReadFlags(reader, section, "hFaderExFlagsToAdd", &r->hFaderExFlagsToAdd);
    ReadFlags(reader, section, "hFaderExFlagsToRemove", &r->hFaderExFlagsToRemove);
    ReadFlags(reader, section, "hFaderFlagsToAdd", &r->hFaderFlagsToAdd);
    ReadFlags(reader, section, "hFaderFlagsToRemove", &r->hFaderFlagsToRemove);
    ReadFlags(reader, section, "vFaderExFlagsToAdd", &r->vFaderExFlagsToAdd);
    ReadFlags(reader, section, "vFaderExFlagsToRemove", &r->vFaderExFlagsToRemove);
    ReadFlags(reader, section, "vFaderFlagsToAdd", &r->vFaderFlagsToAdd);
    ReadFlags(reader, section, "vFaderFlagsToRemove", &r->vFaderFlagsToRemove);
    r->given |= QVTV_MASK_FADERFLAGS;
  }

  auto colour = [&](const char* key, plat::ColorRef* field) {
    if (ReadColor(reader, section, key, field)) r->given |= QVTV_MASK_COLORS;
  };
  auto colourAlpha = [&](const char* key, uint32_t* field) {
    if (ReadColorAlpha(reader, section, key, field)) r->given |= QVTV_MASK_COLORS;
  };
  colour("textColor", &r->textColor);
  colour("backgroundColor", &r->backgroundColor);
  colour("cmtColor", &r->cmtColor);
  colourAlpha("selectedBkgColor", &r->selectedBkgColor);
  colour("selectedTextColor", &r->selectedTextColor);
  colourAlpha("selectedPassiveColor", &r->selectedPassiveColor);
  colour("alternativeTextColor", &r->alternativeTextColor);
  colourAlpha("alternativeBkgColor", &r->alternativeBkgColor);
  colour("lineColor", &r->lineColor);
  colour("frameColor", &r->frameColor);
  colour("frameShadowColor", &r->frameShadowColor);
  colourAlpha("selectedTextBkgColor", &r->selectedTextBkgColor);
  colour("dotFrameColor", &r->dotFrameColor);
  colour("inactiveTextColor", &r->inactiveTextColor);

  if (ReadFont(&r->font, reader, section, "font", "font.alternative")) r->given |= QVTV_MASK_FONT;
  if (ReadRect(reader, section, "placement", &r->placement)) {
    r->given |= QVTV_MASK_PLACEMENT;
    if (r->frameDrawing != nullptr) {
      tagsRIRIDGenericOptions& f = *r->frameDrawing;
      f.borders = {};
      ReadRect(reader, section, "borders", &f.borders);
      f.left = 4;
      f.top = 2;
      f.right = 4;
      f.bottom = 2;
      f.center = 1;
      ReadGenericOptions(&f, reader, section, "generic");
    }
  }
  if (ReadRect(reader, section, "placementParentClosed", &r->placementParentClosed)) {
    r->placementParentOpened = {};
    ReadRect(reader, section, "placementParentOpened", &r->placementParentOpened);
    r->given |= QVTV_MASK_PARENTBUTTONS;
  }

  plat::Rect offset;
  if (ReadRect(reader, section, "offset", &offset)) {
    r->viewRect = {0, 0, r->placement.width(), r->placement.height()};
    struct Part {
      const char* key;
      plat::Rect* field;
    } parts[] = {{"headctrl", &r->headCtrl},     {"vscroll", &r->vScroll},
                 {"faderup", &r->faderUp},       {"faderdown", &r->faderDown},
                 {"hscroll", &r->hScroll},       {"faderleft", &r->faderLeft},
                 {"faderright", &r->faderRight}, {"foregroundclip", &r->foregroundClip},
                 {"treelist", &r->treeList}};
    for (const Part& p : parts) {
      plat::Rect v;
      const bool present = ReadRect(reader, section, p.key, &v);
      if (present && p.field == &r->headCtrl && allZero(v)) v = {0, 0, 100, 0};
      if (allZero(v)) continue;
      plat::OffsetRect(&v, -offset.left, -offset.top);
      *p.field = v;
    }
    r->flagsToRemove |= QVTV_DYNAMIC_WINCONTROLS;
    r->given |= QVTV_MASK_PARTS;
  }

  if (ReadSize(reader, section, "minimumMainSize", &r->minimumMainSize))
    r->given |= QVTV_MASK_MINIMUMSIZE;
  if (ReadRect(reader, section, "headerPlacement", &r->headerPlacement)) {
    r->headerBorders = {};
    ReadRect(reader, section, "headerBorders", &r->headerBorders);
    r->headerTextFlags = kDefaultHeaderTextFlags;
    ReadFlags(reader, section, "headerTextFlags", &r->headerTextFlags);
    ReadInt(reader, section, "headerStates", &r->headerStates);
    ReadInt(reader, section, "headerMouseOverState", &r->headerMouseOverState);
    ReadInt(reader, section, "headerPressedState", &r->headerPressedState);
    r->given |= QVTV_MASK_HEADER;
    if (ReadColor(reader, section, "headerTextColor", &r->headerTextColor))
      r->given |= QVTV_MASK_HEADERCOLORS;
    if (ReadColor(reader, section, "headerDividerColor", &r->headerDividerColor))
      r->given |= QVTV_MASK_HEADERCOLORS;
    if (ReadFont(&r->headerFont, reader, section, "headerFont", "headerFont.alternative"))
      r->given |= QVTV_MASK_HEADERFONT;
  }

  if (r->given & QVTV_MASK_DYNAMICSCROLL) {
    r->flagsToAdd |= QVTV_DYNAMIC_WINCONTROLS;
    r->flagsToRemove &= ~QVTV_DYNAMIC_WINCONTROLS;
    r->extendedFlagsToAdd |= QVTVX_CUSTOM_WINCONTROLS;
    r->extendedFlagsToRemove &= ~QVTVX_CUSTOM_WINCONTROLS;
    r->vScroll.top = r->faderUp.top;
    r->vScroll.bottom = r->faderDown.bottom;
    r->hScroll.left = r->faderLeft.left;
    r->hScroll.right = r->faderRight.right;
    r->faderUp = r->faderDown = r->faderLeft = r->faderRight = {};
  }

  if (ReadSize(reader, section, "foregroundCorners", &r->foregroundCorners))
    r->given |= QVTV_MASK_FOREGROUNDCORNERS;
  if (ReadSize(reader, section, "bigIconSize", &r->bigIconSize)) r->given |= QVTV_MASK_BIGICONSIZE;
  if (ReadInt(reader, section, "itemHeight", &r->itemHeight) && r->itemHeight != 0)
    r->given |= QVTV_MASK_ITEMHEIGHT;
  if (ReadInt(reader, section, "childIndent", &r->childIndent) && r->childIndent != 0)
    r->given |= QVTV_MASK_CHILDINDENT;
  return true;
}
