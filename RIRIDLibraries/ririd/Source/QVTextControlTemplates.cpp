// Template readers of the text-entry and list controls: edit, combo box,
// list box, rich edit and date-time picker.
//
// A ".template" key is taken only when it names a template of the class the
// field holds (a scroll bar, a button, a spin button, an edit, a menu): a
// record of another class would be read as the wrong type by the control.
#include "RIRIDLibraries/ririd/Source/CQVControlTemplateCacheEntry.h"
#include "RIRIDLibraries/ririd/Source/QVTemplateReading.h"

using namespace qvtemplate;

namespace {

// A library scroll bar of a text control: "P.template" (a name not found
// clears the reference and makes the result false), "P.style", "P.exstyle".
template <class Bar>
bool readTextScrollBar(CQVIniFileReader* reader, const char* section, const char* prefix, Bar* bar,
                       CQVControlTemplateCacheEntry* entry) {
  bool ok = true, present = false, found = false;
  const tagSQVCFGScrollBar* record = FindReference<tagSQVCFGScrollBar>(
      reader, section, Key(prefix, ".template"), entry, &present, &found);
  if (present) {
    bar->record = record;
    ok = found;
  }
  ReadFlags(reader, section, Key(prefix, ".style"), &bar->style);
  ReadFlags(reader, section, Key(prefix, ".exstyle"), &bar->styleEx);
  return ok;
}

}  // namespace

bool ReadEditTemplate(CQVIniFileReader* reader, const char* section, tagsQVEditTemplate* r,
                      CQVControlTemplateCacheEntry* entry) {
  if (!ArgumentsPresent(reader, section, r, entry)) return false;
  r->backgroundDib = entry->GetDib(section, "backgroundEditDib", "dibStandard");
  bool result = ApplyBaseTemplate(reader, section, r, entry);
  r->options = ReadOptionWord(reader, section, r->options);
  const uint32_t o = r->options;

  ReadFlags(reader, section, "flags", &r->flags);
  ReadFlags(reader, section, "extendedFlags", &r->extendedFlags);
  if (o & QVE_OPT_CUSTOMCOLORS) {
    ReadColor(reader, section, "backgroundColor", &r->backgroundColor);
    ReadColor(reader, section, "textColor", &r->textColor);
    ReadColor(reader, section, "dialogColor", &r->dialogColor);
  }
  if (o & QVE_OPT_BORDERINDENT) ReadRect(reader, section, "border", &r->border);
  if (o & QVE_OPT_FONTINDIRECT) ReadFont(&r->font, reader, section, "font", "font.alternative");
  if (o & QVE_OPT_NONCLIENTEDGE) ReadRect(reader, section, "nonClientEdge", &r->nonClientEdge);
  if (o & QVE_OPT_BACKGROUND) {
    ReadRect(reader, section, "framePlacement", &r->background.source);
    if (ReadRect(reader, section, "frameMargins", &r->background.borders)) {
      r->background.left = r->background.top = r->background.right = r->background.bottom = 0;
      r->background.center = 1;
    }
    ReadGenericOptions(&r->background, reader, section, "background");
  }
  if (o & QVE_OPT_SCROLLBARSIZE) ReadSize(reader, section, "sizeScrollBars", &r->scrollBarSize);
  if (o & QVE_OPT_QVSCROLLBARH) {
    ReadRect(reader, section, "scrollBarH.offset", &r->scrollBarHOffset);
    result &= readTextScrollBar(reader, section, "scrollBarH", &r->scrollBarH, entry);
  }
  if (o & QVE_OPT_QVSCROLLBARV) {
    ReadRect(reader, section, "scrollBarV.offset", &r->scrollBarVOffset);
    result &= readTextScrollBar(reader, section, "scrollBarV", &r->scrollBarV, entry);
  }
  if (o & QVE_OPT_LEVELDISPLAY) {
    ReadColor(reader, section, "levelDisplayColor", &r->levelDisplayColor);
    ReadColor(reader, section, "levelBkgndColor", &r->levelBkgndColor);
    ReadInt16(reader, section, "levelOffset", &r->levelOffset);
    ReadInt16(reader, section, "levelBarHeight", &r->levelBarHeight);
  }
  return result;
}

bool ReadComboBoxTemplate(CQVIniFileReader* reader, const char* section, tagSQVCFGComboBox* r,
                          CQVControlTemplateCacheEntry* entry) {
  if (!ArgumentsPresent(reader, section, r, entry)) return false;
  r->standardDib = entry->GetDib(section, "standardComboBoxDib", "dibStandard");
  r->pressedDib = entry->GetDib(section, "pressedComboBoxDib", "dibPressed");
  r->disabledDib = entry->GetDib(section, "disabledComboBoxDib", "dibDisabled");
  r->hiliteDib = entry->GetDib(section, "hiliteComboBoxDib", "dibHilite");
  // The break text is a string of the record: the copy is its own.
  bool result = ApplyBaseTemplate(reader, section, r, entry);
  r->options = ReadOptionWord(reader, section, r->options);
  const uint32_t o = r->options;

  ReadFlags(reader, section, "comboBoxFlags", &r->comboFlags);
  ReadFlags(reader, section, "flags", &r->comboFlags);
  ReadFlags(reader, section, "buttonFlags", &r->buttonFlags);
  ReadFlags(reader, section, "buttonXFlags", &r->buttonXFlags);
  ReadFlags(reader, section, "style", &r->style);
  ReadRect(reader, section, "comboDIB.placement", &r->comboPlacement);
  ReadRect(reader, section, "buttonDIB.placement", &r->buttonPlacement);
  if (o & QVCB_OPT_LEFTPIXELS) ReadInt(reader, section, "leftPixels", &r->leftPixels);
  if (o & QVCB_OPT_MENUCOLOR) {
    ReadColor(reader, section, "backgroundColor", &r->backgroundColor);
    ReadColor(reader, section, "backgroundSelectedColor", &r->backgroundSelectedColor);
  }
  if (o & QVCB_OPT_DISTEXTCOLOR) {
    ReadColor(reader, section, "textColor", &r->textColor);
    ReadColor(reader, section, "selectedTextColor", &r->selectedTextColor);
    ReadColor(reader, section, "disabledTextColor", &r->disabledTextColor);
  }
  if (o & QVCB_OPT_BUTTONTEXTCOLOR) {
    ReadColor(reader, section, "buttonTextColor", &r->buttonTextColor);
    ReadColor(reader, section, "buttonPressedColor", &r->buttonPressedColor);
    ReadColor(reader, section, "buttonMouseOverColor", &r->buttonMouseOverColor);
    ReadColor(reader, section, "buttonHighlightColor", &r->buttonHighlightColor);
    ReadColor(reader, section, "buttonDisabledColor", &r->buttonDisabledColor);
    ReadColor(reader, section, "buttonBackgroundColor", &r->buttonBackgroundColor);
  }
  if (o & QVCB_OPT_BUTTONTEXTOFFSET) {
    ReadRect(reader, section, "buttonTextOffset", &r->buttonTextOffset);
    ReadFlags(reader, section, "buttonTextFormat", &r->buttonTextFormat);
  }
  if (o & QVCB_OPT_CHANGEFONT) ReadFont(&r->font, reader, section, "font", "font.alternative");
  if (o & QVCB_OPT_SETDISABLED)
    ReadRect(reader, section, "comboDisabledDIB.placement", &r->disabledPlacement);
  if (o & QVCB_OPT_MOUSEOVERSTATE)
    ReadRect(reader, section, "comboMouseOverDIB.placement", &r->mouseOverPlacement);
  if (o & QVCB_OPT_CUSTOMCOMBO) {
    if (ReadGenericOptions(&r->customBackground, reader, section, "custom.background"))
      r->customBackgroundDib = entry->GetDib(section, "customBkgComboBoxDib", "dibStandard");
    bool present = false, found = false;
    const tagSQVCFGUniButton* button = FindReference<tagSQVCFGUniButton>(
        reader, section, "custom.template", entry, &present, &found);
    // A named template may stand further down the file: the section stays
    // unloaded until a later pass finds it.
    if (found) r->customButton = button;
    if (present) result &= found;
    const tagsQVEditTemplate* edit =
        FindReference<tagsQVEditTemplate>(reader, section, "custom.edit", entry, &present, &found);
    if (found) r->customEdit = edit;
    if (present) result &= found;
  }
  if (o & QVCB_OPT_MENUBREAK) {
    char text[kValueSize];
    if (ReadText(reader, section, "menuBreakString", text))
      r->menuBreakString = text;
    else
      r->menuBreakString.clear();
  }
  if (o & QVCB_OPT_MENUPROPS) {
    bool present = false, found = false;
    const tagsQVMenuTemplate* menu =
        FindReference<tagsQVMenuTemplate>(reader, section, "menuTemplate", entry, &present, &found);
    if (found) r->menu = *menu;
    if (present) result &= found;
  }
  // Absent, the alignment is 1, also over a base's.
  int32_t align = QVCB_MENUALIGN_BUTTONBOTTOMRIGHT;
  ReadFlagsAs(reader, section, "menuAlign", &align);
  r->menuAlign = align;
  ReadFlags(reader, section, "menuPopupFlagsToAdd", &r->menuPopupFlagsToAdd);
  ReadFlags(reader, section, "menuPopupFlagsToRemove", &r->menuPopupFlagsToRemove);
  return result;
}

bool ReadListBoxTemplate(CQVIniFileReader* reader, const char* section, tagsQVListBoxTemplate* r,
                         CQVControlTemplateCacheEntry* entry) {
  if (!ArgumentsPresent(reader, section, r, entry)) return false;
  bool result = ApplyBaseTemplate(reader, section, r, entry);
  r->options = ReadOptionWord(reader, section, r->options);
  const uint32_t o = r->options;

  ReadFlags(reader, section, "flags", &r->flags);
  if (o & QVL_OPT_SETFONT) ReadFont(&r->font, reader, section, "font", "font.alternative");
  if (o & QVL_OPT_SETITEMHEIGHT) ReadInt(reader, section, "itemHeight", &r->itemHeight);
  if (o & QVL_OPT_SETCOLOR) {
    ReadColor(reader, section, "backgroundColor", &r->backgroundColor);
    ReadColor(reader, section, "backgroundSelectedColor", &r->backgroundSelectedColor);
    ReadColor(reader, section, "textColor", &r->textColor);
    ReadColor(reader, section, "selectedTextColor", &r->selectedTextColor);
  }
  if (o & QVL_OPT_QVSCROLLBARS) {
    struct Bar {
      uint32_t flag;
      const char* key;
      uint32_t direction;
      const tagSQVCFGScrollBar** field;
    } bars[] = {
        {QVL_FLG_QV_VSCROLLBAR, "vScrollBar.template", QVSB_FLAG_VERTICAL, &r->vScrollBar},
        {QVL_FLG_QV_HSCROLLBAR, "hScrollBar.template", QVSB_FLAG_HORIZONTAL, &r->hScrollBar}};
    for (const Bar& b : bars) {
      if ((r->flags & b.flag) == 0) continue;
      char name[kValueSize];
      if (!ReadText(reader, section, b.key, name)) continue;
      const int index = entry->FindTemplate(name);
      if (index < 0) {
        result = false;
        continue;
      }
      const tagSQVCFGScrollBar* bar = entry->GetRecord<tagSQVCFGScrollBar>(index);
      if (bar != nullptr && (bar->flags & b.direction) != 0) *b.field = bar;
    }
  }
  return result;
}

bool ReadRichEditTemplate(CQVIniFileReader* reader, const char* section, tagSQVCFGRichEdit* r,
                          CQVControlTemplateCacheEntry* entry) {
  if (!ArgumentsPresent(reader, section, r, entry)) return false;
  bool result = ApplyBaseTemplate(reader, section, r, entry);
  r->options = ReadOptionWord(reader, section, r->options);
  const uint32_t o = r->options;
  if (o & QVRE_OPT_INIT) {
    ReadFlags(reader, section, "flags", &r->flags);
    ReadSize(reader, section, "sizeScrollBars", &r->scrollBarSize);
  }
  if (o & QVRE_OPT_BACKGROUNDCOLOR)
    ReadColor(reader, section, "colorBackground", &r->colorBackground);
  if (o & QVRE_OPT_QVSCROLLBARH)
    result &= readTextScrollBar(reader, section, "scrollBarH", &r->scrollBarH, entry);
  if (o & QVRE_OPT_QVSCROLLBARV)
    result &= readTextScrollBar(reader, section, "scrollBarV", &r->scrollBarV, entry);
  return result;
}

bool ReadDateTimeTemplate(CQVIniFileReader* reader, const char* section, tagSQVCFGDateTime* r,
                          CQVControlTemplateCacheEntry* entry) {
  if (!ArgumentsPresent(reader, section, r, entry)) return false;
  r->backgroundDib = entry->GetDib(section, "backgroundDateTimeDib", "dibStandard");
  bool result = ApplyBaseTemplate(reader, section, r, entry);
  r->options = ReadOptionWord(reader, section, r->options);
  const uint32_t o = r->options;
  if (o & QVDTC_OPTION_INIT) {
    ReadFlags(reader, section, "flags", &r->flags);
    bool present = false, found = false;
    const tagSQVCFGUniButton* drop = FindReference<tagSQVCFGUniButton>(
        reader, section, "dropdown.template", entry, &present, &found);
    if (present) {
      r->dropdown = drop;
      result &= found;
    }
    const tagSQVCFGSpinButton* spin = FindReference<tagSQVCFGSpinButton>(
        reader, section, "spin.template", entry, &present, &found);
    if (present) {
      r->spin = spin;
      result &= found;
    }
  }
  if (o & QVDTC_OPTION_SETFONT) ReadFont(&r->font, reader, section, "font", "font.alternative");
  if (o & QVDTC_OPTION_BACKGROUND)
    ReadGenericOptions(&r->background, reader, section, "background");
  if (o & QVDTC_OPTION_NONCLIENTEDGE) ReadRect(reader, section, "nonclientedge", &r->nonClientEdge);
  return result;
}
