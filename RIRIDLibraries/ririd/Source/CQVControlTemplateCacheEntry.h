// CQVControlTemplateCacheEntry: one parsed control template file. A template
// file is an INI file with a bitmap table (section "general") and named
// templates, each of one control class, that describe the look of skinned
// controls and dialogs once for many dialogs. The template cache of the
// utilities object (GetTemplateFile) opens each file once per folder and
// name and shares the entry between every dialog that names it; the entry
// counts those users and goes when the last lets go.
//
// Parsing reads every template into its class's setup record once; a
// template whose "baseTemplate" or template reference stands later in the
// file is completed by the resolution passes. Records are read only after
// Parse: callers copy from them or point to them.
//
// The class readers (Read…Template) are free functions so that the control
// factory and the program's dialogs can read a section into a record of
// their own; the Add…Template members create, read and append.
//
// User-interface thread only; nothing is locked.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVMultipleTextFormat.h"
#include "RIRIDLibraries/ririd/Source/CQVTextFormat.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "RIRIDLibraries/ririd/Source/QVIniFileReader.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGColorFrame.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGComboBox.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGDateTime.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGFader.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGFarbTafel.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGKnob.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGPeakMeter.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGRichEdit.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGScrollBar.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGSpinButton.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGStatic.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGUniButton.h"
#include "RIRIDLibraries/ririd/Source/tagsQVDialogTemplate.h"
#include "RIRIDLibraries/ririd/Source/tagsQVEditTemplate.h"
#include "RIRIDLibraries/ririd/Source/tagsQVListBoxTemplate.h"
#include "RIRIDLibraries/ririd/Source/tagsQVMenuTemplate.h"
#include "RIRIDLibraries/ririd/Source/tagsQVTreeListViewTemplate.h"

// The record classes of a template file, in the order of the class table.
enum class EQVTemplateKind {
  None,  // "unknown" and foreign classes: no record
  BeautyDialog,
  Static,
  UniButton,
  Menu,
  Edit,
  ComboBox,
  ListBox,
  RichEdit,
  DateTime,
  ScrollBar,
  SpinButton,
  Fader,
  Knob,
  PeakMeter,
  ColorFrame,
  ColorTable,
};

// The record type of each kind.
template <class T>
struct QVTemplateKindOf;
#define QV_TEMPLATE_KIND(T, K)                                  \
  template <>                                                   \
  struct QVTemplateKindOf<T> {                                  \
    static constexpr EQVTemplateKind kind = EQVTemplateKind::K; \
  }
QV_TEMPLATE_KIND(tagsQVDialogTemplate, BeautyDialog);
QV_TEMPLATE_KIND(tagSQVCFGStatic, Static);
QV_TEMPLATE_KIND(tagSQVCFGUniButton, UniButton);
QV_TEMPLATE_KIND(tagsQVMenuTemplate, Menu);
QV_TEMPLATE_KIND(tagsQVEditTemplate, Edit);
QV_TEMPLATE_KIND(tagSQVCFGComboBox, ComboBox);
QV_TEMPLATE_KIND(tagsQVListBoxTemplate, ListBox);
QV_TEMPLATE_KIND(tagSQVCFGRichEdit, RichEdit);
QV_TEMPLATE_KIND(tagSQVCFGDateTime, DateTime);
QV_TEMPLATE_KIND(tagSQVCFGScrollBar, ScrollBar);
QV_TEMPLATE_KIND(tagSQVCFGSpinButton, SpinButton);
QV_TEMPLATE_KIND(tagSQVCFGFader, Fader);
QV_TEMPLATE_KIND(tagSQVCFGKnob, Knob);
QV_TEMPLATE_KIND(tagSQVCFGPeakMeter, PeakMeter);
QV_TEMPLATE_KIND(tagSQVCFGColorFrame, ColorFrame);
QV_TEMPLATE_KIND(tagSQVCFGFarbTafel, ColorTable);
#undef QV_TEMPLATE_KIND

// The canonical class name of a kind ("CQV_UniButton" …); "" for None.
const char* QVTemplateClassName(EQVTemplateKind kind);
// The kind of a "controlClass" value, compared without case; None for
// "unknown" and every foreign text.
EQVTemplateKind QVTemplateKindOfClass(const char* className);

struct TemplateInfo {
  void* record = nullptr;  // the class's record; none for record-less templates
  std::string name;        // the section name
  std::string className;   // canonical class name, or the foreign text as written
  bool loaded = true;      // the last reading of the section succeeded
  EQVTemplateKind kind = EQVTemplateKind::None;
};

struct TemplateBitmap {
  std::string path;        // the value as written in section "general"
  CQV_DIB* dib = nullptr;  // from the DIB list; none until first referred to
};

class CQVControlTemplateCacheEntry {
 public:
  CQVControlTemplateCacheEntry();
  virtual ~CQVControlTemplateCacheEntry();
  CQVControlTemplateCacheEntry(const CQVControlTemplateCacheEntry&) = delete;
  CQVControlTemplateCacheEntry& operator=(const CQVControlTemplateCacheEntry&) = delete;

  // Loads folder + fileName (no separator inserted; the folder ends with
  // one) through the INI file cache and parses it. False when the file
  // cannot be opened or a named default bitmap is not readable.
  bool Load(const char* folder, const char* fileName);
  bool Parse();

  // Halving search with exact byte comparison; -1 when absent.
  int FindTemplate(const char* name) const;
  // A copy; outside the list: no record, empty name and class, loaded.
  TemplateInfo GetTemplate(int index) const;
  int GetTemplateCount() const { return static_cast<int>(templates_.size()); }
  // The record of a template when it is of class T, else none.
  template <class T>
  const T* GetRecord(int index) const {
    if (index < 0 || index >= GetTemplateCount()) return nullptr;
    const TemplateInfo& t = templates_[static_cast<size_t>(index)];
    if (t.kind != QVTemplateKindOf<T>::kind) return nullptr;
    return static_cast<const T*>(t.record);
  }
  template <class T>
  const T* FindRecord(const char* name) const {
    return GetRecord<T>(FindTemplate(name));
  }

  // The bitmap named by the section's key, or by defaultName when the key is
  // absent; none when the name is not in the bitmap table.
  CQV_DIB* GetDib(const char* section, const char* key, const char* defaultName);
  CQV_DIB* GetDibByName(const char* name);
  CQVIniFileReader* GetReader() const { return reader_.get(); }
  const std::string& GetFolder() const { return folder_; }
  const std::string& GetFileName() const { return fileName_; }
  const std::map<std::string, TemplateBitmap>& GetBitmaps() const { return bitmaps_; }

  // True when following "baseTemplate" from `section` comes back to a
  // section already seen (a loop of bases); such a base is not applied.
  bool BaseChainLoops(const char* section) const;

  bool AddDialogTemplate(CQVIniFileReader* reader, const char* section);
  bool AddStaticTemplate(CQVIniFileReader* reader, const char* section);
  bool AddUniButtonTemplate(CQVIniFileReader* reader, const char* section);
  bool AddMenuTemplate(CQVIniFileReader* reader, const char* section);
  bool AddEditTemplate(CQVIniFileReader* reader, const char* section);
  bool AddComboBoxTemplate(CQVIniFileReader* reader, const char* section);
  bool AddListBoxTemplate(CQVIniFileReader* reader, const char* section);
  bool AddRichEditTemplate(CQVIniFileReader* reader, const char* section);
  bool AddDateTimeTemplate(CQVIniFileReader* reader, const char* section);
  bool AddScrollBarTemplate(CQVIniFileReader* reader, const char* section);
  bool AddSpinButtonTemplate(CQVIniFileReader* reader, const char* section);
  bool AddFaderTemplate(CQVIniFileReader* reader, const char* section);
  bool AddKnobTemplate(CQVIniFileReader* reader, const char* section);
  bool AddPeakMeterTemplate(CQVIniFileReader* reader, const char* section);
  bool AddColorFrameTemplate(CQVIniFileReader* reader, const char* section);
  bool AddColorTableTemplate(CQVIniFileReader* reader, const char* section);

  static void FreeTemplateRecord(TemplateInfo& info);

 private:
  template <class T>
  bool addTemplate(CQVIniFileReader* reader, const char* section);
  bool readInto(TemplateInfo& info);
  void readBitmapTable();
  void sortTemplates();

  std::shared_ptr<CQVIniFileReader> reader_;
  std::vector<TemplateInfo> templates_;
  std::string folder_;
  std::string fileName_;
  std::map<std::string, TemplateBitmap> bitmaps_;
  bool inUse_ = false;
};

// A path of the template's folder with backslashes taken as separators and
// each name looked up without case when the exact spelling does not exist.
std::string QVResolveTemplatePath(const std::string& path);

// The template cache of the utilities object. GetTemplateFile hands out the
// shared entry of (folder, fileName), both compared without case, and counts
// the caller as a user; ReleaseTemplateFile lets one user go and deletes the
// entry with the last. ClearTemplateCache is CQVGUIUtils::ClearTemplateCache.
CQVControlTemplateCacheEntry* GetTemplateFile(const char* folder, const char* fileName);
bool ReleaseTemplateFile(CQVControlTemplateCacheEntry* entry);
void ClearTemplateCache();

// Class readers (reader, section, record, entry): false for a missing
// argument or constant table, and when a "baseTemplate" or a template
// reference the class checks names no template of the file.
bool ReadDialogTemplate(CQVIniFileReader* reader, const char* section, tagsQVDialogTemplate* record,
                        CQVControlTemplateCacheEntry* entry);
bool ReadStaticTemplate(CQVIniFileReader* reader, const char* section, tagSQVCFGStatic* record,
                        CQVControlTemplateCacheEntry* entry);
bool ReadUniButtonTemplate(CQVIniFileReader* reader, const char* section,
                           tagSQVCFGUniButton* record, CQVControlTemplateCacheEntry* entry);
// With a prefix P every key is P + "." + key. False only without a record,
// section or reader.
bool ReadMenuTemplate(CQVIniFileReader* reader, const char* section, const char* prefix,
                      tagsQVMenuTemplate* record);
bool ReadEditTemplate(CQVIniFileReader* reader, const char* section, tagsQVEditTemplate* record,
                      CQVControlTemplateCacheEntry* entry);
bool ReadComboBoxTemplate(CQVIniFileReader* reader, const char* section, tagSQVCFGComboBox* record,
                          CQVControlTemplateCacheEntry* entry);
bool ReadListBoxTemplate(CQVIniFileReader* reader, const char* section,
                         tagsQVListBoxTemplate* record, CQVControlTemplateCacheEntry* entry);
bool ReadRichEditTemplate(CQVIniFileReader* reader, const char* section, tagSQVCFGRichEdit* record,
                          CQVControlTemplateCacheEntry* entry);
bool ReadDateTimeTemplate(CQVIniFileReader* reader, const char* section, tagSQVCFGDateTime* record,
                          CQVControlTemplateCacheEntry* entry);
bool ReadScrollBarTemplate(CQVIniFileReader* reader, const char* section,
                           tagSQVCFGScrollBar* record, CQVControlTemplateCacheEntry* entry);
bool ReadSpinButtonTemplate(CQVIniFileReader* reader, const char* section,
                            tagSQVCFGSpinButton* record, CQVControlTemplateCacheEntry* entry);
bool ReadFaderTemplate(CQVIniFileReader* reader, const char* section, tagSQVCFGFader* record,
                       CQVControlTemplateCacheEntry* entry);
bool ReadKnobTemplate(CQVIniFileReader* reader, const char* section, tagSQVCFGKnob* record,
                      CQVControlTemplateCacheEntry* entry);
bool ReadPeakMeterTemplate(CQVIniFileReader* reader, const char* section,
                           tagSQVCFGPeakMeter* record, CQVControlTemplateCacheEntry* entry);
bool ReadColorFrameTemplate(CQVIniFileReader* reader, const char* section,
                            tagSQVCFGColorFrame* record, CQVControlTemplateCacheEntry* entry);
bool ReadColorTableTemplate(CQVIniFileReader* reader, const char* section,
                            tagSQVCFGFarbTafel* record, CQVControlTemplateCacheEntry* entry);

// The tree-list view: applies a named section of the entry over the
// caller's defaults. False when an argument is missing or the entry has no
// reader.
bool ReadTreeListViewTemplate(CQVControlTemplateCacheEntry* entry, const char* section,
                              tagsQVTreeListViewTemplate* record);
bool ReadTreeListViewSettings(CQVIniFileReader* reader, const char* section,
                              tagsQVTreeListViewTemplate* record);

// Shared sub-records.
bool ReadLogFont(plat::LogFont* logfont, CQVIniFileReader* reader, const char* section,
                 const char* prefix);
bool ReadFont(plat::LogFont* logfont, CQVIniFileReader* reader, const char* section,
              const char* key, const char* alternativeKey);
bool ReadTextFormat(CQVTextFormat* textFormat, CQVIniFileReader* reader, const char* section,
                    const char* prefix);
bool ReadStateTextFormats(CQVMultipleTextFormat* multipleTextFormat, CQVIniFileReader* reader,
                          const char* section, const char* prefix);
bool ReadTextFormatList(CQVMultipleTextFormat* multipleTextFormat, CQVIniFileReader* reader,
                        const char* section, const char* prefix, const char* stateName,
                        int state = 0);
bool ReadGenericOptions(tagsRIRIDGenericOptions* options, CQVIniFileReader* reader,
                        const char* section, const char* prefix);
bool ReadIconAnimation(QVIconAnimation* animation, CQVIniFileReader* reader, const char* section);
// The caption group of a dialog template; true when a caption key other
// than ".ID" and ".height" was present.
bool ReadCaption(tagsQVCaptionTemplate* caption, const char* folder, CQVIniFileReader* reader,
                 const char* section, const char* prefix);
// The joined regionPoint0, regionPoint1 … values of section "REGION1";
// false when regionPoint0 to regionPoint9 are all absent.
bool ReadRegionPoints(CQVIniFileReader* regionReader, std::string* text);
