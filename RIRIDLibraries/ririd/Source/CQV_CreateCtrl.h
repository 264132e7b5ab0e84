// The control factory: gives the controls of one dialog a common look from a
// style file. A dialog builds a factory in its initialisation, loads its
// style (a section of the style INI file, the shared section
// "CorStyleDefault" and eight state bitmaps), lets the factory set its
// background colour and then asks it for each skinned control by name and
// style type. Every value is looked up in the dialog's section, then in
// "CorStyleDefault", then taken from the built-in default; an empty value
// counts as absent.
//
// CQV_CreateCtrlBase loads the style and runs the creation steps, with one
// overridable style operation per control kind that does nothing;
// CQV_CreateCtrl reads the built-in style and implements the styles of
// statics, universal buttons, faders, combo boxes and peak meters (point
// fields keep the base's "no style").
//
// The state bitmaps are shared through the library's bitmap list: the
// factory's own pictures only show the shared pixels, and with flag 0x20 the
// list keeps them for the next dialog of the same style.
//
// User-interface thread only; a factory serves one dialog's set-up.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQV_ControlBase.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGComboBox.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGFader.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGPeakMeter.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGPointField.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGStatic.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGUniButton.h"
#include "platform/ui/wnd/Window.h"

class CQVIniFileReader;
class CQV_BeautyDialog;
class CQV_Static;
class CQV_UniButton;
class CQV_Fader;
class CQV_ComboBox;
class CQV_PeakMeterCtrl;
class CQV_PointField;

// Factory flags.
constexpr uint32_t QVCC_FLAG_DISABLED = 0x01, QVCC_FLAG_PLACE_BY_NAME = 0x02,
                   QVCC_FLAG_REPORT_MISSING = 0x08, QVCC_FLAG_KEEP_BITMAPS = 0x20,
                   QVCC_FLAG_PROFILE_FUNCTIONS = 0x40, QVCC_FLAG_PLACE_BY_NAME2 = 0x80;

// Catalogue texts: the start of the missing-bitmap report, and the text
// the effect dialogs pass to CheckInitResult with the folder when the style
// does not load.
constexpr uint32_t QVCC_TEXT_BITMAP_MISSING = 61200, QVCC_TEXT_GRAPHICS_MISSING = 61201;
std::string QVCatalogueText(uint32_t id, const char* fallback);

// The eight state bitmaps, in the order of their keys.
enum EQVStyleBitmap {
  QVSB_DEFAULT, QVSB_PRESSED, QVSB_DISABLED, QVSB_HIGHLIGHTED,
  QVSB_DIALOG_DEFAULT, QVSB_DIALOG_PRESSED, QVSB_DIALOG_DISABLED, QVSB_DIALOG_HIGHLIGHTED,
  QVSB_COUNT
};

class CQV_CreateCtrlBase : public CQVLegacyIniFileSupport {
 public:
  CQV_CreateCtrlBase();
  ~CQV_CreateCtrlBase() override;
  CQV_CreateCtrlBase(const CQV_CreateCtrlBase&) = delete;
  CQV_CreateCtrlBase& operator=(const CQV_CreateCtrlBase&) = delete;

  // defaults: the default file names of the eight bitmaps (an empty name
  // may be missing). 1 on success; 0 for a null owner or a bitmap that must
  // load and does not (reported in a message box with flag 0x08).
  int LoadStyle(const char* section, plat::WindowBehavior* owner, uint32_t flags,
                const char* sharedSection, const char* styleFile, const char* folder,
                const char* const defaults[QVSB_COUNT]);

  // Style operations: 1 when the type has a style, else 0 (record unchanged).
  virtual int ApplyStaticStyle(int type, tagSQVCFGStatic* record);
  virtual int ApplyUniButtonStyle(int type, tagSQVCFGUniButton* record);
  virtual int ApplyFaderStyle(int type, tagSQVCFGFader* record);
  virtual int ApplySpareStyle(int type, void* record);
  virtual int ApplyComboBoxStyle(int type, tagSQVCFGComboBox* record);
  virtual int ApplyPeakMeterStyle(int type, tagSQVCFGPeakMeter* record);
  virtual int ApplyPointFieldStyle(int type, SQVCFGPointField* record);
  virtual int ApplySecondSpareStyle(int type, void* record);
  virtual void FormatSectionName(std::string* out, const char* name);
  virtual void FormatKeyName(std::string* out, const char* first, const char* second);

  // The state pictures (showing the shared bitmaps' pixels, never owning them).
  CQV_DIB m_Bitmaps[QVSB_COUNT];
  uint32_t GetFlags() const { return flags_; }
  const std::string& GetSection() const { return section_; }
  const std::string& GetSharedSection() const { return sharedSection_; }
  const std::string& GetStylePath() const { return stylePath_; }
  // The text of the last missing-bitmap report ("" when none).
  const std::string& GetLastError() const { return lastError_; }

  // Reads through the style file with the shared section as fallback.
  int ReadStyleRect(plat::Rect* out, const char* def, const char* key);
  int ReadStyleColor(plat::ColorRef* out, const char* def, const char* key);
  int ReadStyleInt(int* out, int def, const char* key);
  int ReadStyleFont(plat::LogFont* out, const char* face, const char* style, const char* key);

 protected:
  // The creation steps shared by every kind; null on failure.
  template <class Control, class Record, class Apply, class Setup>
  Control* createControl(const char* name, Control* control, int type, uint32_t flags,
                         uint32_t options, const Record* tmpl, uint32_t placementBit,
                         Apply&& apply, Setup&& setup, uint32_t Record::*flagsField);
  bool placeByName(const char* name, plat::Rect* out);
  void releaseBitmaps();

  plat::WindowBehavior* owner_ = nullptr;
  uint32_t flags_ = 0;
  std::string section_;
  std::string sharedSection_;
  std::string folder_;
  std::string stylePath_;
  std::string lastError_;
  std::unique_ptr<CQVIniFileReader> reader_;
  CQV_DIBBase* shared_[QVSB_COUNT] = {};
};

class CQV_CreateCtrl : public CQV_CreateCtrlBase {
 public:
  CQV_CreateCtrl() = default;

  // LoadStyle with flags | 0x20, "CorStyleDefault" and the three default
  // control bitmaps; then, only on success, the built-in style's keys.
  int LoadDefaultStyle(const char* section, plat::WindowBehavior* owner, uint32_t flags,
                       const char* styleFile, const char* folder, const char* dialogBitmap,
                       const char* dialogPressedBitmap, const char* dialogDisabledBitmap,
                       const char* dialogHighlightedBitmap);
  // The dialog's background colour from "dialog_bkgcolor"; 0 for no dialog
  // or a disabled factory.
  int SetupDialog(CQV_BeautyDialog* dialog, uint32_t dialogFlags);

  CQV_Static* CreateStatic(const char* name, CQV_Static* control, int id, int type,
                           uint32_t flags, uint32_t ignored, uint32_t options,
                           const tagSQVCFGStatic* tmpl);
  CQV_UniButton* CreateUniButton(const char* name, CQV_UniButton* control, int id, int type,
                                 uint32_t flags, uint32_t extraFlags, uint32_t options,
                                 const tagSQVCFGUniButton* tmpl);
  CQV_Fader* CreateFader(const char* name, CQV_Fader* control, int id, int type, uint32_t flags,
                         uint32_t secondFlags, uint32_t options, const tagSQVCFGFader* tmpl);
  CQV_ComboBox* CreateComboBox(const char* name, CQV_ComboBox* control, int id, int buttonId,
                               int type, uint32_t flags, uint32_t ignored, uint32_t options,
                               const tagSQVCFGComboBox* tmpl);
  CQV_PeakMeterCtrl* CreatePeakMeter(const char* name, CQV_PeakMeterCtrl* control, int id,
                                     int type, uint32_t flags, uint32_t ignored, uint32_t options,
                                     const tagSQVCFGPeakMeter* tmpl);
  // The point field has no built-in style: it takes the template, the added
  // flags and options and the placement by name. A new one is made with the
  // dialog as its owner window, no paint callback and no interface.
  CQV_PointField* CreatePointField(const char* name, CQV_PointField* control, int id, int type,
                                   uint32_t flags, uint32_t ignored, uint32_t options,
                                   const SQVCFGPointField* tmpl);

  int ApplyStaticStyle(int type, tagSQVCFGStatic* record) override;
  int ApplyUniButtonStyle(int type, tagSQVCFGUniButton* record) override;
  int ApplyFaderStyle(int type, tagSQVCFGFader* record) override;
  int ApplyComboBoxStyle(int type, tagSQVCFGComboBox* record) override;
  int ApplyPeakMeterStyle(int type, tagSQVCFGPeakMeter* record) override;

  // The values read by LoadDefaultStyle, by key (the font's face key).
  plat::Rect Rect(const std::string& key) const;
  plat::ColorRef Color(const std::string& key) const;
  int Int(const std::string& key) const;
  plat::LogFont Font(const std::string& key) const;
  // The peak meter's two (colour, position) pairs: high, then low.
  tagsQVPeakColor m_PeakColors[2];

 private:
  void readBuiltInStyle();
  std::map<std::string, plat::Rect> rects_;
  std::map<std::string, plat::ColorRef> colors_;
  std::map<std::string, int> ints_;
  std::map<std::string, plat::LogFont> fonts_;
};
