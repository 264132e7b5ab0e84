// Scroll bar ("CQV_ScrollBar") and spin button ("CQV_SpinButtonCtrl")
// template readers.
#include "RIRIDLibraries/ririd/Source/CQVControlTemplateCacheEntry.h"
#include "RIRIDLibraries/ririd/Source/QVTemplateReading.h"

using namespace qvtemplate;

namespace {

// A part's ".template" names a template of the part's own class (a button,
// the fader or a static); a name not found, or one of another class, clears
// the reference and makes the result false.
template <class T>
bool readPart(CQVIniFileReader* reader, const char* section, const char* prefix,
              tagsQVScrollBarPart* part, CQVControlTemplateCacheEntry* entry) {
  bool ok = true, present = false, found = false;
  const T* record =
      FindReference<T>(reader, section, Key(prefix, ".template"), entry, &present, &found);
  if (present) {
    part->record = record;
    ok = found;
  }
  ReadRect(reader, section, Key(prefix, ".offset"), &part->offset);
  ReadFlags(reader, section, Key(prefix, ".style"), &part->style);
  ReadFlags(reader, section, Key(prefix, ".exstyle"), &part->styleEx);
  return ok;
}

}  // namespace

bool ReadScrollBarTemplate(CQVIniFileReader* reader, const char* section, tagSQVCFGScrollBar* r,
                           CQVControlTemplateCacheEntry* entry) {
  if (!ArgumentsPresent(reader, section, r, entry)) return false;
  bool result = ApplyBaseTemplate(reader, section, r, entry);
  r->options = ReadOptionWord(reader, section, r->options);
  const uint32_t o = r->options;
  if (o & QVSB_OPT_INIT) ReadFlags(reader, section, "flags", &r->flags);
  if (o & QVSB_OPT_BUTTONLESS)
    result &= readPart<tagSQVCFGUniButton>(reader, section, "buttonLess", &r->buttonLess, entry);
  if (o & QVSB_OPT_BUTTONMORE)
    result &= readPart<tagSQVCFGUniButton>(reader, section, "buttonMore", &r->buttonMore, entry);
  if (o & QVSB_OPT_FADERSCROLL)
    result &= readPart<tagSQVCFGFader>(reader, section, "faderScroll", &r->faderScroll, entry);
  if (o & QVSB_OPT_STATICLESS) {
    result &= readPart<tagSQVCFGStatic>(reader, section, "staticLess", &r->staticLess, entry);
    result &= readPart<tagSQVCFGStatic>(reader, section, "staticMore", &r->staticMore, entry);
  }
  return result;
}

bool ReadSpinButtonTemplate(CQVIniFileReader* reader, const char* section, tagSQVCFGSpinButton* r,
                            CQVControlTemplateCacheEntry* entry) {
  if (!ArgumentsPresent(reader, section, r, entry)) return false;
  struct DibKey {
    const char* key;
    const char* fallback;
  } dibs[6] = {
      {"defaultUpSpinButtonDib", "dibStandard"}, {"defaultDownSpinButtonDib", "dibStandard"},
      {"pressedUpSpinButtonDib", "dibPressed"},  {"pressedDownSpinButtonDib", "dibPressed"},
      {"highliteUpSpinButtonDib", "dibHilite"},  {"highliteDownSpinButtonDib", "dibHilite"}};
  for (int i = 0; i < 6; ++i) r->dibs[i] = entry->GetDib(section, dibs[i].key, dibs[i].fallback);
  bool result = ApplyBaseTemplate(reader, section, r, entry);
  // Spin buttons take "options" alone.
  ReadFlags(reader, section, "options", &r->options);
  ReadFlags(reader, section, "flags", &r->flags);
  ReadRect(reader, section, "correction", &r->correction);
  if (r->options & QVSP_OPT_SETDIBS) {
    // Up rectangles are the even indices, down ones the odd.
    auto three = [&](const char* key, plat::Rect* rects, int first) {
      plat::Rect v;
      if (!ReadRect(reader, section, key, &v)) return;
      for (int i = first; i < 6; i += 2) rects[i] = v;
    };
    three("placementUp", r->placements, 0);
    three("placementDown", r->placements, 1);
    three("bordersUp", r->borders, 0);
    three("bordersDown", r->borders, 1);
  }
  return result;
}
