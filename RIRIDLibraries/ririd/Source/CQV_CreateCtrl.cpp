// The control factory and its built-in styles (see the header).
#include "RIRIDLibraries/ririd/Source/CQV_CreateCtrl.h"

#include <cstdio>
#include <cstring>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialog.h"
#include "RIRIDLibraries/ririd/Source/CQV_ComboBox.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIBList.h"
#include "RIRIDLibraries/ririd/Source/CQV_Fader.h"
#include "RIRIDLibraries/ririd/Source/CQV_PeakMeterCtrl.h"
#include "RIRIDLibraries/ririd/Source/CQV_PointField.h"
#include "RIRIDLibraries/ririd/Source/CQV_Static.h"
#include "RIRIDLibraries/ririd/Source/CQV_UniButton.h"
#include "RIRIDLibraries/ririd/Source/QVIniFileReader.h"
#include "platform/base/Paths.h"
#include "platform/base/TextCatalogue.h"
#include "platform/ui/wnd/CommonDialogs.h"

namespace {

const char kShared[] = "CorStyleDefault";

// The keys of the built-in style with their defaults, in reading order.
enum class K { Rect, Color, Int, Font };
struct Key {
  K kind;
  const char* name;
  const char* def;
  const char* fontStyle = nullptr;
};
const Key kKeys[] = {
    {K::Color, "dialog_bkgcolor", "222 225 230"},
    {K::Rect, "button_subline_placement", "0 0 50 25"},
    {K::Rect, "button_default_placement", "50 0 100 25"},
    {K::Rect, "button_reset_placement", "50 25 100 45"},
    {K::Rect, "button_defaultsmall_placement", "0 25 50 45"},
    {K::Rect, "button_graph_placement", "0 45 100 64"},
    {K::Rect, "checkbox_blue_placement", "56 86 100 107"},
    {K::Rect, "checkbox_red_placement", "6 86 50 107"},
    {K::Rect, "checkbox_graph_placement", "56 111 100 132"},
    {K::Rect, "checkbox_subline_placement", "6 111 50 132"},
    {K::Rect, "radio_blue_placement", "4 136 50 156"},
    {K::Rect, "radio_graph_placement", "54 136 100 156"},
    {K::Rect, "button_setupa_placement", "0 628 33 648"},
    {K::Rect, "button_setupb_placement", "33 628 63 648"},
    {K::Rect, "button_setupc_placement", "63 628 93 648"},
    {K::Rect, "button_copy_placement", "41 304 67 324"},
    {K::Rect, "button_paste_placement", "69 304 95 324"},
    {K::Rect, "button_graphleft_placement", "44 651 60 665"},
    {K::Rect, "button_graphright_placement", "78 651 94 665"},
    {K::Rect, "button_default_margins", "15 0 10 0"},
    {K::Rect, "checkbox_blue_margins", "19 0 0 0"},
    {K::Rect, "checkbox_blue_textmargins", "19 0 0 0"},
    {K::Font, "button_default_font", "Arial", "14 700 0 0"},
    {K::Font, "button_defaultsmall_font", "Arial", "14 700 0 0"},
    {K::Color, "button_subline_textcolor", "196 210 223"},
    {K::Color, "button_subline_downtextcolor", "255 255 255"},
    {K::Color, "button_subline_distextcolor", "80 96 124"},
    {K::Color, "button_default_textcolor", "125 138 152"},
    {K::Color, "button_default_downtextcolor", "255 255 255"},
    {K::Color, "button_default_distextcolorv", "192 192 192"},
    {K::Color, "button_graph_textcolor", "166 185 218"},
    {K::Color, "button_graph_downtextcolor", "166 185 218"},
    {K::Color, "button_graph_distextcolor", "80 96 124"},
    {K::Int, "button_default_focusstyle", "16"},
    {K::Rect, "button_default_focusborder", "3 3 4 3"},
    {K::Int, "button_default_focuswidth", "1"},
    {K::Rect, "button_default_focussize", "10, 5, 0, 0"},
    {K::Int, "button_default_focuspen", "0"},
    {K::Color, "button_subline_focuscolor", "239 239 243"},
    {K::Color, "button_default_focuscolor", "103 116 134"},
    {K::Color, "button_graph_focuscolor", "239 239 243"},
    {K::Rect, "edit_default_placement", "0 396 100 421"},
    {K::Rect, "edit_default_framemargins", "4 4 4 4"},
    {K::Font, "edit_default_font", "Arial", "14 0 0 0"},
    {K::Color, "edit_default_textcolor", "0 0 0"},
    {K::Color, "edit_default_bkgcolor", "231 235 244"},
    {K::Color, "edit_default_activebordercolor", "255 0 0"},
    {K::Color, "edit_default_levelcolor", "114 113 131"},
    {K::Color, "edit_default_levelbkgcolor", "231 235 244"},
    {K::Rect, "edit_default_activeborderindent", "4 4 3 4"},
    {K::Rect, "edit_default_activeborderedge", "5 5 0 0"},
    {K::Int, "edit_default_activeborderwidth", "1"},
    {K::Int, "edit_default_leveloffset", "2"},
    {K::Int, "edit_default_levelwidth", "2"},
    {K::Rect, "frame_groupbox_placement", "0 421 100 471"},
    {K::Rect, "frame_graphbox_placement", "0 576 100 626"},
    {K::Rect, "frame_graphbox_interiorplacement", "50 600 51 601"},
    {K::Rect, "frame_options_placement", "0 471 100 501"},
    {K::Rect, "frame_options_interiorplacement", "50 471 51 501"},
    {K::Rect, "frame_subline_placement", "0 501 100 531"},
    {K::Rect, "frame_main_placement", "0 531 100 536"},
    {K::Rect, "frame_graph_placement", "0 536 100 576"},
    {K::Rect, "frame_graph_interiorplacement", "50 546 51 566"},
    {K::Rect, "frame_inset_placement", "75 682 100 707"},
    {K::Rect, "frame_hline_placement", "68 156 87 158"},
    {K::Rect, "frame_vline_placement", "66 156 68 180"},
    {K::Rect, "frame_groubox_margins", "5 20 5 6"},
    {K::Rect, "frame_options_margins", "2 1 2 2"},
    {K::Rect, "frame_main_margins", "2 1 2 1"},
    {K::Rect, "frame_graph_margins", "8 8 8 8"},
    {K::Rect, "frame_inset_margins", "5 5 5 5"},
    {K::Font, "frame_groupbox_font", "Arial", "14 700 0 0"},
    {K::Color, "frame_groupbox_textcolor", "80 96 124"},
    {K::Color, "frame_groupboxactive_textcolor", "6 13 39"},
    {K::Color, "frame_subline_interiorcolor", "75 84 110"},
    {K::Color, "frame_graph_interiorcolor", "5 7 12"},
    {K::Rect, "fader_big_bkgplacement", "0 156 40 326"},
    {K::Rect, "fader_big_defplacement", "0 327 18 364"},
    {K::Rect, "fader_big_thbplacement", "18 327 36 364"},
    {K::Rect, "fader_big_displacement", "36 327 54 364"},
    {K::Rect, "fader_small_bkgplacement", "41 156 66 266"},
    {K::Rect, "fader_small_defplacement", "0 366 13 397"},
    {K::Rect, "fader_small_thbplacement", "14 366 27 397"},
    {K::Rect, "fader_small_displacement", "28 366 41 397"},
    {K::Rect, "fader_hsmall_bkgplacement", "45 735 93 750"},
    {K::Rect, "fader_hsmall_defplacement", "44 755 75 768"},
    {K::Rect, "fader_hsmall_thbplacement", "44 769 75 782"},
    {K::Rect, "fader_hsmall_displacement", "44 782 75 795"},
    {K::Rect, "fader_hgraph_bkgplacement", "59 651 79 665"},
    {K::Rect, "fader_hgraph_thbplacement", "44 667 94 677"},
    {K::Rect, "fader_vgraph_bkgplacement", "44 694 58 714"},
    {K::Rect, "fader_vgraph_thbplacement", "60 679 70 729"},
    {K::Rect, "fader_big_margins", "62 10 43 10"},
    {K::Rect, "fader_small_margins", "0 10 0 10"},
    {K::Rect, "fader_hsmall_margins", "10 0 10 0"},
    {K::Rect, "fader_hgraph_margins", "10 0 10 0"},
    {K::Rect, "fader_vgraph_margins", "0 10 0 10"},
    {K::Rect, "fader_graph_thumbmargins", "2 2 2 2"},
    {K::Font, "static_default_font", "Arial", "14 700 0 0"},
    {K::Font, "static_defaultsmall_font", "Arial", "12 0 0 0"},
    {K::Color, "static_default_textcolor", "105 115 145"},
    {K::Color, "static_default_activetextcolor", "6 13 39"},
    {K::Color, "static_defaultsmall_textcolor", "105 115 145"},
    {K::Rect, "combo_default_placement", "50 64 100 85"},
    {K::Rect, "combo_default_buttonplacement", "80 64 100 85"},
    {K::Rect, "combo_preset_placement", "0 64 50 85"},
    {K::Rect, "combo_preset_buttonplacement", "30 64 50 85"},
    {K::Font, "combo_default_font", "Arial", "14 0 0 0"},
    {K::Color, "combo_default_textcolor", "74 79 105"},
    {K::Color, "combo_default_seltextcolor", "74 79 105"},
    {K::Color, "combo_default_menucolor", "243 244 248"},
    {K::Color, "combo_default_menuselcolor", "222 225 230"},
    {K::Rect, "knob_default_placement", "43 265 76 298"},
    {K::Rect, "peak_default_placement", "3 653 42 820"},
    {K::Int, "peak_default_count", "2"},
    {K::Int, "peak_default_thickness", "9"},
    {K::Int, "peak_default_distance", "20"},
    {K::Int, "peak_default_offset", "0"},
    {K::Int, "peak_default_headbuffer", "15"},
    {K::Int, "peak_default_highpos", "74"},
    {K::Int, "peak_default_lowpos", "167"},
    {K::Int, "peak_default_highlevel", "-10"},
    {K::Int, "peak_default_lowlevel", "-60"},
    {K::Int, "peak_default_range", "-60"},
    {K::Int, "peak_default_maxthickness", "5"},
    {K::Int, "peak_default_maxgap", "1"},
    {K::Int, "peak_default_maxhighpos", "150"},
    {K::Int, "peak_default_maxlowpos", "114"},
    {K::Color, "peak_default_maxcolor", "248 0 0"},
    {K::Color, "peak_default_maxhighcolor", "173 255 145"},
    {K::Color, "peak_default_maxlowcolor", "146 209 255"},
};

const char* const kBitmapKeys[QVSB_COUNT] = {
    "bitmap_default",        "bitmap_pressed",        "bitmap_disabled",
    "bitmap_highlighted",    "bitmap_dialog_default", "bitmap_dialog_pressed",
    "bitmap_dialog_disabled", "bitmap_dialog_highlighted"};

}  // namespace

std::string QVCatalogueText(uint32_t id, const char* fallback) {
  return plat::findText(id).value_or(fallback);
}

CQV_CreateCtrlBase::CQV_CreateCtrlBase() = default;

CQV_CreateCtrlBase::~CQV_CreateCtrlBase() {
  releaseBitmaps();
  SetIniReader(nullptr);
}

void CQV_CreateCtrlBase::releaseBitmaps() {
  for (int i = 0; i < QVSB_COUNT; ++i) {
    m_Bitmaps[i].Free();  // never owned: only forgets the shared pixels
    if (shared_[i] != nullptr && GetDIBList() != nullptr) GetDIBList()->Release(&shared_[i]);
    shared_[i] = nullptr;
  }
}

int CQV_CreateCtrlBase::ApplyStaticStyle(int, tagSQVCFGStatic*) { return 0; }
int CQV_CreateCtrlBase::ApplyUniButtonStyle(int, tagSQVCFGUniButton*) { return 0; }
int CQV_CreateCtrlBase::ApplyFaderStyle(int, tagSQVCFGFader*) { return 0; }
int CQV_CreateCtrlBase::ApplySpareStyle(int, void*) { return 0; }
int CQV_CreateCtrlBase::ApplyComboBoxStyle(int, tagSQVCFGComboBox*) { return 0; }
int CQV_CreateCtrlBase::ApplyPeakMeterStyle(int, tagSQVCFGPeakMeter*) { return 0; }
int CQV_CreateCtrlBase::ApplyPointFieldStyle(int, SQVCFGPointField*) { return 0; }
int CQV_CreateCtrlBase::ApplySecondSpareStyle(int, void*) { return 0; }

void CQV_CreateCtrlBase::FormatSectionName(std::string* out, const char* name) {
  *out = name != nullptr ? name : "";
}

void CQV_CreateCtrlBase::FormatKeyName(std::string* out, const char* first, const char* second) {
  *out = std::string(first != nullptr ? first : "") + (second != nullptr ? second : "");
}

int CQV_CreateCtrlBase::LoadStyle(const char* section, plat::WindowBehavior* owner, uint32_t flags,
                                  const char* sharedSection, const char* styleFile,
                                  const char* folder, const char* const defaults[QVSB_COUNT]) {
  if (owner == nullptr) return 0;
  owner_ = owner;
  flags_ = flags;
  lastError_.clear();
  folder_ = folder != nullptr ? folder : "";
  if (folder_.size() > 259) folder_.resize(259);
  stylePath_.clear();
  if (styleFile != nullptr && *styleFile != 0)
    stylePath_ = plat::fromWindowsPath(folder_ + styleFile);
  FormatSectionName(&section_, section);
  if (section_.size() > 511) section_.resize(511);
  sharedSection_ = sharedSection != nullptr ? sharedSection : "";
  SetFileAndSection(stylePath_.c_str(), section_.c_str());
  // With flag 0x40, or a reader that cannot load the file, the values come
  // through the profile functions.
  SetIniReader(nullptr);
  if ((flags & QVCC_FLAG_PROFILE_FUNCTIONS) == 0 && !stylePath_.empty()) {
    reader_ = std::make_unique<CQVIniFileReader>();
    if (reader_->LoadFromFile(stylePath_.c_str())) SetIniReader(reader_.get());
  }
  releaseBitmaps();
  CQV_DIBList* list = GetDIBList();
  const bool keep = (flags & QVCC_FLAG_KEEP_BITMAPS) != 0;
  for (int i = 0; i < QVSB_COUNT; ++i) {
    const char* def = defaults != nullptr && defaults[i] != nullptr ? defaults[i] : "";
    char name[kLegacyTextSize];
    // The dialog bitmaps have no shared section.
    ReadString(name, def, kBitmapKeys[i], section_.c_str(), stylePath_.c_str(),
               i < QVSB_DIALOG_DEFAULT ? sharedSection_.c_str() : nullptr);
    if (*name == 0) continue;
    const std::string path = plat::fromWindowsPath(folder_ + name);
    shared_[i] = list != nullptr ? list->Acquire(path.c_str(), keep) : nullptr;
    if (shared_[i] == nullptr && *def != 0) {
      lastError_ = QVCatalogueText(QVCC_TEXT_BITMAP_MISSING, "Dialog bitmap missing: ") +
                   folder_ + def + "!";
      if ((flags & QVCC_FLAG_REPORT_MISSING) != 0)
        plat::MessageBox(owner_->hwnd(), lastError_, "", plat::MB_OK);
      return 0;
    }
  }
  for (int i = 0; i < QVSB_COUNT; ++i)
    if (shared_[i] != nullptr) m_Bitmaps[i].Wrap(shared_[i]->GetHeader(), shared_[i]->GetBits());
  return 1;
}

int CQV_CreateCtrlBase::ReadStyleRect(plat::Rect* out, const char* def, const char* key) {
  return ReadRect(out, def, key, section_.c_str(), stylePath_.c_str(), sharedSection_.c_str());
}
int CQV_CreateCtrlBase::ReadStyleColor(plat::ColorRef* out, const char* def, const char* key) {
  return ReadColor(out, def, key, section_.c_str(), stylePath_.c_str(), sharedSection_.c_str());
}
int CQV_CreateCtrlBase::ReadStyleInt(int* out, int def, const char* key) {
  return ReadInt(out, def, key, section_.c_str(), stylePath_.c_str(), sharedSection_.c_str());
}
int CQV_CreateCtrlBase::ReadStyleFont(plat::LogFont* out, const char* face, const char* style,
                                      const char* key) {
  const std::string styleKey = std::string(key) + "style";
  return ReadFont(out, face, style, key, styleKey.c_str(), section_.c_str(), stylePath_.c_str(),
                  sharedSection_.c_str());
}

bool CQV_CreateCtrlBase::placeByName(const char* name, plat::Rect* out) {
  if ((flags_ & (QVCC_FLAG_PLACE_BY_NAME | QVCC_FLAG_PLACE_BY_NAME2)) == 0 || name == nullptr)
    return false;
  std::string key;
  FormatKeyName(&key, name, "");
  // The dialog's own section only, and no default.
  return ReadRect(out, "", key.c_str(), section_.c_str(), stylePath_.c_str(), nullptr) != 0;
}

namespace {

// The rectangle that placement by name replaces: every record calls it
// "position" except the point field's.
template <class Record>
plat::Rect& placedRect(Record& r) {
  return r.position;
}
plat::Rect& placedRect(SQVCFGPointField& r) { return r.rect; }

// A new control of the kind; the point field is given the dialog as owner.
template <class Control>
Control* newControl(plat::WindowBehavior*) {
  return new Control;
}
template <>
CQV_PointField* newControl<CQV_PointField>(plat::WindowBehavior* owner) {
  return new CQV_PointField(owner->hwnd(), nullptr, nullptr);
}

}  // namespace

template <class Control, class Record, class Apply, class Setup>
Control* CQV_CreateCtrlBase::createControl(const char* name, Control* control, int type,
                                           uint32_t flags, uint32_t options, const Record* tmpl,
                                           uint32_t placementBit, Apply&& apply, Setup&& setup,
                                           uint32_t Record::*flagsField) {
  if (owner_ == nullptr || (flags_ & QVCC_FLAG_DISABLED) != 0) return nullptr;
  if (control == nullptr) {
    auto* dialog = dynamic_cast<CQV_BeautyDialog*>(owner_);
    if (dialog == nullptr) return nullptr;
    control = newControl<Control>(owner_);
    dialog->AddOwnedObject(control);  // owned by the dialog even when the setup fails
  }
  if (name != nullptr) control->SetName(name);
  Record record = tmpl != nullptr ? *tmpl : Record{};
  record.*flagsField |= flags;
  record.options |= options;
  apply(type, &record);
  plat::Rect placed;
  if (placeByName(name, &placed)) {
    placedRect(record) = placed;
    record.options |= placementBit;
  }
  if ((record.options & 0x02) == 0) record.options |= 0x01;
  if (control->hwnd() != nullptr) record.options &= ~0x01u;
  return setup(control, &record) ? control : nullptr;
}

// ---------------------------------------------------------------------------

int CQV_CreateCtrl::LoadDefaultStyle(const char* section, plat::WindowBehavior* owner,
                                     uint32_t flags, const char* styleFile, const char* folder,
                                     const char* dialogBitmap, const char* dialogPressedBitmap,
                                     const char* dialogDisabledBitmap,
                                     const char* dialogHighlightedBitmap) {
  const char* const defaults[QVSB_COUNT] = {
      "ririd.4.0\\v8_style_default.bmp", "ririd.4.0\\v8_style_default_down.bmp",
      "ririd.4.0\\v8_style_default_dis.bmp", "", dialogBitmap, dialogPressedBitmap,
      dialogDisabledBitmap, dialogHighlightedBitmap};
  if (LoadStyle(section, owner, flags | QVCC_FLAG_KEEP_BITMAPS, kShared, styleFile, folder,
                defaults) == 0)
    return 0;
  readBuiltInStyle();
  return 1;
}

void CQV_CreateCtrl::readBuiltInStyle() {
  for (const Key& k : kKeys) {
    switch (k.kind) {
      case K::Rect: {
        plat::Rect r;
        ReadStyleRect(&r, k.def, k.name);
        rects_[k.name] = r;
        break;
      }
      case K::Color: {
        plat::ColorRef c = 0;
        ReadStyleColor(&c, k.def, k.name);
        colors_[k.name] = c;
        break;
      }
      case K::Int: {
        int v = 0;
        ReadStyleInt(&v, std::atoi(k.def), k.name);
        ints_[k.name] = v;
        break;
      }
      case K::Font: {
        plat::LogFont f{};
        ReadStyleFont(&f, k.def, k.fontStyle, k.name);
        fonts_[k.name] = f;
        break;
      }
    }
  }
  m_PeakColors[0] = {Color("peak_default_maxhighcolor"), Int("peak_default_maxhighpos")};
  m_PeakColors[1] = {Color("peak_default_maxlowcolor"), Int("peak_default_maxlowpos")};
}

plat::Rect CQV_CreateCtrl::Rect(const std::string& key) const {
  auto it = rects_.find(key);
  return it != rects_.end() ? it->second : plat::Rect{};
}
plat::ColorRef CQV_CreateCtrl::Color(const std::string& key) const {
  auto it = colors_.find(key);
  return it != colors_.end() ? it->second : 0;
}
int CQV_CreateCtrl::Int(const std::string& key) const {
  auto it = ints_.find(key);
  return it != ints_.end() ? it->second : 0;
}
plat::LogFont CQV_CreateCtrl::Font(const std::string& key) const {
  auto it = fonts_.find(key);
  return it != fonts_.end() ? it->second : plat::LogFont{};
}

int CQV_CreateCtrl::SetupDialog(CQV_BeautyDialog* dialog, uint32_t dialogFlags) {
  if (dialog == nullptr || (flags_ & QVCC_FLAG_DISABLED) != 0) return 0;
  dialog->SetDialogStyle(dialogFlags, Color("dialog_bkgcolor"), nullptr, nullptr);
  return 1;
}

CQV_Static* CQV_CreateCtrl::CreateStatic(const char* name, CQV_Static* control, int id, int type,
                                         uint32_t flags, uint32_t, uint32_t options,
                                         const tagSQVCFGStatic* tmpl) {
  plat::HWND parent = owner_ != nullptr ? owner_->hwnd() : nullptr;
  return createControl(
      name, control, type, flags, options, tmpl, QVS_OPT_MOVEWINDOW,
      [&](int t, tagSQVCFGStatic* r) { ApplyStaticStyle(t, r); },
      [&](CQV_Static* c, tagSQVCFGStatic* r) { return c->Setup(id, parent, r); },
      &tagSQVCFGStatic::flags);
}

CQV_UniButton* CQV_CreateCtrl::CreateUniButton(const char* name, CQV_UniButton* control, int id,
                                               int type, uint32_t flags, uint32_t extraFlags,
                                               uint32_t options, const tagSQVCFGUniButton* tmpl) {
  plat::HWND parent = owner_ != nullptr ? owner_->hwnd() : nullptr;
  return createControl(
      name, control, type, flags, options, tmpl, QVB_OPT_MOVEWINDOW,
      [&](int t, tagSQVCFGUniButton* r) {
        r->extendedFlags |= extraFlags;
        ApplyUniButtonStyle(t, r);
      },
      [&](CQV_UniButton* c, tagSQVCFGUniButton* r) { return c->Setup(parent, id, r); },
      &tagSQVCFGUniButton::flags);
}

CQV_Fader* CQV_CreateCtrl::CreateFader(const char* name, CQV_Fader* control, int id, int type,
                                       uint32_t flags, uint32_t secondFlags, uint32_t options,
                                       const tagSQVCFGFader* tmpl) {
  plat::HWND parent = owner_ != nullptr ? owner_->hwnd() : nullptr;
  return createControl(
      name, control, type, flags, options, tmpl, QVF_OPT_MOVEWINDOW,
      [&](int t, tagSQVCFGFader* r) {
        r->extendedFlags |= secondFlags;
        ApplyFaderStyle(t, r);
      },
      [&](CQV_Fader* c, tagSQVCFGFader* r) { return c->Setup(parent, id, r); },
      &tagSQVCFGFader::flags);
}

CQV_ComboBox* CQV_CreateCtrl::CreateComboBox(const char* name, CQV_ComboBox* control, int id,
                                             int buttonId, int type, uint32_t flags, uint32_t,
                                             uint32_t options, const tagSQVCFGComboBox* tmpl) {
  plat::HWND parent = owner_ != nullptr ? owner_->hwnd() : nullptr;
  return createControl(
      name, control, type, flags, options, tmpl, QVCB_OPT_MOVEWINDOW,
      [&](int t, tagSQVCFGComboBox* r) {
        r->buttonId = static_cast<uint32_t>(buttonId);
        ApplyComboBoxStyle(t, r);
      },
      [&](CQV_ComboBox* c, tagSQVCFGComboBox* r) { return c->Setup(parent, id, r); },
      &tagSQVCFGComboBox::comboFlags);
}

CQV_PeakMeterCtrl* CQV_CreateCtrl::CreatePeakMeter(const char* name, CQV_PeakMeterCtrl* control,
                                                   int id, int type, uint32_t flags, uint32_t,
                                                   uint32_t options,
                                                   const tagSQVCFGPeakMeter* tmpl) {
  plat::HWND parent = owner_ != nullptr ? owner_->hwnd() : nullptr;
  return createControl(
      name, control, type, flags, options, tmpl, QVPM_OPT_MOVEWINDOW,
      [&](int t, tagSQVCFGPeakMeter* r) { ApplyPeakMeterStyle(t, r); },
      [&](CQV_PeakMeterCtrl* c, tagSQVCFGPeakMeter* r) { return c->Setup(parent, id, r); },
      &tagSQVCFGPeakMeter::flags);
}

CQV_PointField* CQV_CreateCtrl::CreatePointField(const char* name, CQV_PointField* control, int id,
                                                 int type, uint32_t flags, uint32_t,
                                                 uint32_t options, const SQVCFGPointField* tmpl) {
  plat::HWND parent = owner_ != nullptr ? owner_->hwnd() : nullptr;
  return createControl(
      name, control, type, flags, options, tmpl, QVPF_OPT_MOVEWINDOW,
      [&](int t, SQVCFGPointField* r) { ApplyPointFieldStyle(t, r); },
      [&](CQV_PointField* c, SQVCFGPointField* r) { return c->Setup(parent, id, r) != 0; },
      &SQVCFGPointField::flags);
}

// ---------------------------------------------------------------------------
// Built-in styles.

int CQV_CreateCtrl::ApplyStaticStyle(int type, tagSQVCFGStatic* r) {
  if (r == nullptr || type < 1 || type > 4) return 0;
  const bool graph = type >= 3, small = type % 2 == 0;
  r->options |= QVS_OPT_INIT | QVS_OPT_BKGCOLOR | QVS_OPT_SETFONT | QVS_OPT_DISABLEDCOLOR |
                QVS_OPT_ACTIVECOLOR;
  r->textHeight = small ? 10 : 11;
  r->textColor = Color(graph   ? "button_graph_textcolor"
                       : small ? "static_defaultsmall_textcolor"
                               : "static_default_textcolor");
  r->backgroundColor = Color(graph ? "frame_graph_interiorcolor" : "dialog_bkgcolor");
  r->font = Font(small ? "static_defaultsmall_font" : "static_default_font");
  r->activeColor = Color(graph ? "button_subline_downtextcolor" : "static_default_activetextcolor");
  r->disabledColor = Color(graph ? "button_subline_distextcolor" : "button_default_distextcolorv");
  if (type == 3) r->flags |= 0x10;  // QVS_USER_BACKGRND
  return 1;
}

int CQV_CreateCtrl::ApplyUniButtonStyle(int type, tagSQVCFGUniButton* r) {
  if (r == nullptr || type < 1 || type > 18) return 0;
  static const char* const kPlacement[18] = {
      "button_subline_placement",    "button_default_placement",   "button_defaultsmall_placement",
      "button_reset_placement",      "button_graph_placement",     "checkbox_blue_placement",
      "checkbox_red_placement",      "checkbox_graph_placement",   "checkbox_subline_placement",
      "radio_blue_placement",        "radio_graph_placement",      "button_setupa_placement",
      "button_setupb_placement",     "button_setupc_placement",    "button_copy_placement",
      "button_paste_placement",      "button_graphleft_placement", "button_graphright_placement"};
  constexpr uint32_t STATUS = 0x1, GETTEXT = 0x2, BITMAP_SIZE = 0x8, PRESS = 0x4000,
                     TEXT_LEFT = 0x100000, GENERIC = 0x4000000, NO_FOCUS = 0x10000000;
  r->options |= QVB_OPT_INIT;
  r->standardDib = &m_Bitmaps[QVSB_DEFAULT];
  r->pressedDib = &m_Bitmaps[QVSB_PRESSED];
  r->disabledDib = &m_Bitmaps[QVSB_DISABLED];
  r->placement = Rect(kPlacement[type - 1]);

  // Text colour family: subline, default or graph.
  enum { Subline, Default, Graph } family = Default;
  if (type == 1 || type == 9) family = Subline;
  if (type == 5 || type == 8 || type == 11) family = Graph;
  const char* text = family == Subline ? "button_subline_textcolor"
                     : family == Graph ? "button_graph_textcolor"
                                       : "button_default_textcolor";
  const char* down = family == Subline ? "button_subline_downtextcolor"
                     : family == Graph ? "button_graph_downtextcolor"
                                       : "button_default_downtextcolor";
  const char* dis = family == Subline ? "button_subline_distextcolor"
                    : family == Graph ? "button_graph_distextcolor"
                                      : "button_default_distextcolorv";
  const char* focus = family == Subline ? "button_subline_focuscolor"
                      : family == Graph ? "button_graph_focuscolor"
                                        : "button_default_focuscolor";
  const bool checkbox = type >= 6 && type <= 11;
  if (type <= 11) {
    const plat::Rect m = Rect(checkbox ? "checkbox_blue_margins" : "button_default_margins");
    r->options |= QVB_OPT_PREGENERIC;
    r->genericOffset = m;
  }
  if (type <= 14) {
    r->options |= QVB_OPT_SETFONT | QVB_OPT_TEXTCOLOR;
    r->font = Font(type == 3 || type == 4 ? "button_defaultsmall_font" : "button_default_font");
    r->textColor = Color(text);
    // A check box keeps its text colour when pressed.
    r->pressedColor = Color(checkbox ? text : down);
    r->mouseOverColor = Color(text);
    r->hiliteColor = Color(text);
    r->disabledColor = Color(dis);
  }
  if (checkbox) {
    r->options |= QVB_OPT_TEXTOFFSET;
    r->textOffset = Rect("checkbox_blue_textmargins");
  }
  if (type <= 16) {
    const plat::Rect size = Rect("button_default_focussize");
    r->options |= QVB_OPT_BORDERSTYLE;
    r->focusFrameCount = Int("button_default_focusstyle");
    r->focusFrameRect = Rect("button_default_focusborder");
    r->focusFrameStyle = static_cast<int16_t>(Int("button_default_focuswidth"));
    r->focusFrameColors = {size.left, size.top, Int("button_default_focuspen"),
                           static_cast<int>(Color(focus))};
  }
  if (type <= 11) r->flags |= GENERIC;
  if (checkbox) r->flags |= TEXT_LEFT | STATUS;
  if (type >= 12 && type <= 14) r->flags |= STATUS;
  if (type >= 15) r->flags = (r->flags ^ GETTEXT) | BITMAP_SIZE;
  if (type >= 17) r->flags |= NO_FOCUS | PRESS;
  return 1;
}

int CQV_CreateCtrl::ApplyFaderStyle(int type, tagSQVCFGFader* r) {
  if (r == nullptr || type < 1 || type > 5) return 0;
  static const char* const kName[5] = {"big", "hsmall", "small", "hgraph", "vgraph"};
  const std::string n = kName[type - 1];
  const bool horizontal = type == 2 || type == 4, graph = type >= 4;
  r->options |= QVF_OPT_PREGENERIC | QVF_OPT_INIT | QVF_OPT_BKGDIB | QVF_OPT_THUMBDIB |
                QVF_OPT_THUMBDEF | QVF_OPT_THUMBDIS;
  if (r->genericType == 0) {
    r->genericOffset = Rect("fader_" + n + "_margins");
    r->genericType = static_cast<int16_t>(horizontal ? 3 : 1);
  }
  CQV_DIB* dib = &m_Bitmaps[QVSB_DEFAULT];
  r->backgroundDib = r->thumbDib = r->thumbDefaultDib = r->thumbDisabledDib = dib;
  r->backgroundPlacement = Rect("fader_" + n + "_bkgplacement");
  r->thumbPlacement = Rect("fader_" + n + "_thbplacement");
  r->thumbDefaultPlacement = Rect("fader_" + n + (graph ? "_thbplacement" : "_defplacement"));
  r->thumbDisabledPlacement = Rect("fader_" + n + (graph ? "_thbplacement" : "_displacement"));
  if (graph) {
    r->options |= QVF_OPT_THUMBMARGINS;
    r->thumbMargins = Rect("fader_graph_thumbmargins");
  }
  if (horizontal) r->flags |= QVF_HORIZONTAL;
  return 1;
}

int CQV_CreateCtrl::ApplyComboBoxStyle(int type, tagSQVCFGComboBox* r) {
  if (r == nullptr || type < 1 || type > 2) return 0;
  const bool preset = type == 2;
  r->options |= QVCB_OPT_INIT | QVCB_OPT_MENUCOLOR | QVCB_OPT_TEXTCOLOR | QVCB_OPT_CHANGEFONT |
                QVCB_OPT_BORDERSTYLE;
  r->standardDib = &m_Bitmaps[QVSB_DEFAULT];
  r->pressedDib = &m_Bitmaps[QVSB_PRESSED];
  r->comboPlacement = Rect(preset ? "combo_preset_placement" : "combo_default_placement");
  r->buttonPlacement =
      Rect(preset ? "combo_preset_buttonplacement" : "combo_default_buttonplacement");
  if (!preset) r->buttonXFlags |= 1;  // QVCB_DEFAULT_BUTTONXFLAGS
  r->comboFlags |= 0x4;
  r->buttonFlags |= 0xE8100008u;  // QVCB_DEFAULT_BUTTONFLAGS
  r->backgroundColor = Color("combo_default_menucolor");
  r->backgroundSelectedColor = Color("combo_default_menuselcolor");
  r->textColor = Color("combo_default_textcolor");
  r->selectedTextColor = Color("combo_default_seltextcolor");
  r->font = Font("combo_default_font");
  const plat::Rect border = Rect("button_default_focusborder");
  const plat::Rect size = Rect("button_default_focussize");
  r->borderValues[0] = Int("button_default_focusstyle");
  r->borderValues[1] = border.left;
  r->borderValues[2] = border.top;
  r->borderValues[3] = border.right;
  r->borderValues[4] = border.bottom;
  r->borderWord = static_cast<int16_t>(Int("button_default_focuswidth"));
  r->borderRect = {size.left, size.top, Int("button_default_focuspen"),
                   static_cast<int>(Color("button_default_focuscolor"))};
  return 1;
}

int CQV_CreateCtrl::ApplyPeakMeterStyle(int type, tagSQVCFGPeakMeter* r) {
  if (r == nullptr || type != 1) return 0;
  r->options |= QVPM_OPT_INIT | QVPM_OPT_SETBARS | QVPM_OPT_HIGHLOWPOS | QVPM_OPT_MAXCOLOR |
                QVPM_OPT_MAXCOLORS;
  r->range = static_cast<float>(Int("peak_default_range"));
  r->backgroundDib = &m_Bitmaps[QVSB_DEFAULT];
  r->ledDib = &m_Bitmaps[QVSB_PRESSED];
  r->placement = Rect("peak_default_placement");
  r->barCount = Int("peak_default_count");
  r->barThickness = Int("peak_default_thickness");
  r->barDistance = Int("peak_default_distance");
  r->barOffset = Int("peak_default_offset");
  r->headBuffer = Int("peak_default_headbuffer");
  r->highPos = Int("peak_default_highpos");
  r->lowPos = Int("peak_default_lowpos");
  r->highLevel = Int("peak_default_highlevel");
  r->lowLevel = Int("peak_default_lowlevel");
  r->maxColor = Color("peak_default_maxcolor");
  r->maxThickness = static_cast<int16_t>(Int("peak_default_maxthickness"));
  r->maxGap = static_cast<int16_t>(Int("peak_default_maxgap"));
  r->colorTable = m_PeakColors;
  r->colorCount = 2;
  return 1;
}
