// Dialog-description files of the designer: reading a description into
// control records, turning the records into controls, the alignment rules,
// and writing a running dialog back into its description.
//
// The INI reader cuts every value to the buffer it is given; the limits
// below are the sizes the description format allows (259 characters in
// section "dialog", 2047 in control sections, 255 in alignment sections and
// rectangles, 5120 and 4096 characters of section names). Longer values are
// cut, never written past.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <strings.h>

#include "RIRIDLibraries/ririd/Source/CQVControlTemplateCacheEntry.h"
#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"
#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialog.h"
#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialogDesigner.h"
#include "RIRIDLibraries/ririd/Source/CQV_ColorFrame.h"
#include "RIRIDLibraries/ririd/Source/CQV_ComboBox.h"
#include "RIRIDLibraries/ririd/Source/CQV_DateTimeCtrl.h"
#include "RIRIDLibraries/ririd/Source/CQV_Edit.h"
#include "RIRIDLibraries/ririd/Source/CQV_Fader.h"
#include "RIRIDLibraries/ririd/Source/CQV_FarbTafelCtrl.h"
#include "RIRIDLibraries/ririd/Source/CQV_Knob.h"
#include "RIRIDLibraries/ririd/Source/CQV_ListBox.h"
#include "RIRIDLibraries/ririd/Source/CQV_ListCtrl.h"
#include "RIRIDLibraries/ririd/Source/CQV_PeakMeterCtrl.h"
#include "RIRIDLibraries/ririd/Source/CQV_PointField.h"
#include "RIRIDLibraries/ririd/Source/CQV_RichEditCtrlEx.h"
#include "RIRIDLibraries/ririd/Source/CQV_ScrollBar.h"
#include "RIRIDLibraries/ririd/Source/CQV_SpinButtonCtrl.h"
#include "RIRIDLibraries/ririd/Source/CQV_Static.h"
#include "RIRIDLibraries/ririd/Source/CQV_StatusBarCtrl.h"
#include "RIRIDLibraries/ririd/Source/CQV_TabCtrl.h"
#include "RIRIDLibraries/ririd/Source/CQV_UniButton.h"
#include "RIRIDLibraries/ririd/Source/QVStringAndIntTable.h"

namespace {

constexpr size_t kDialogValue = 259, kControlValue = 2047, kAlignValue = 255, kRectValue = 255;
constexpr int kControlSectionList = 5120, kAlignmentSectionList = 4096;
const char kAbsent[] = "\x01";

// The value of a key cut to `limit` characters; false when the key is absent.
bool readKey(CQVIniFileReader* reader, const char* section, const char* key, size_t limit,
             std::string* out) {
  std::string buffer(limit + 1, '\0');
  reader->GetString(section, key, kAbsent, buffer.data(), static_cast<int>(buffer.size()));
  if (std::strcmp(buffer.c_str(), kAbsent) == 0) return false;
  *out = buffer.c_str();
  return true;
}

// Four decimal numbers separated by commas or blanks; missing ones read 0.
plat::Rect parseRectangle(std::string text) {
  if (text.size() > kRectValue) text.resize(kRectValue);
  for (char& c : text)
    if (c == ',') c = ' ';
  long v[4] = {0, 0, 0, 0};
  const char* p = text.c_str();
  for (long& x : v) {
    char* end = nullptr;
    x = std::strtol(p, &end, 10);
    p = end;
  }
  return {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
          static_cast<int>(v[3])};
}

uint32_t flagsOf(const std::string& text) {
  int32_t value = 0;
  if (const CQVStringAndIntTable* table = GetConstantTable())
    table->StringToFlags(text.c_str(), &value);
  return static_cast<uint32_t>(value);
}

std::vector<std::string> sectionNames(CQVIniFileReader* reader, int size) {
  std::string buffer(static_cast<size_t>(size), '\0');
  reader->GetSectionNames(buffer.data(), size);
  std::vector<std::string> names;
  for (const char* p = buffer.c_str(); *p != 0 && p < buffer.data() + size; p += std::strlen(p) + 1)
    names.emplace_back(p);
  return names;
}

// "ALIGNMENT" followed by a decimal number other than 0.
bool isAlignmentSection(const std::string& name) {
  if (name.compare(0, 9, "ALIGNMENT") != 0 || name.size() == 9) return false;
  char* end = nullptr;
  const long n = std::strtol(name.c_str() + 9, &end, 10);
  return *end == 0 && n != 0;
}

// The eighteen control classes.
enum class Kind {
  UniButton, Static, ColorFrame, Edit, Fader, ComboBox, ListBox, PeakMeter, ScrollBar,
  SpinButton, RichEdit, DateTime, ColorTable, Knob, ListCtrl, PointField, StatusBar, TabCtrl,
  None
};
const char* const kClassNames[] = {
    "CQV_UniButton",  "CQV_Static",        "CQV_ColorFrame",     "CQV_Edit",
    "CQV_Fader",      "CQV_ComboBox",      "CQV_ListBox",        "CQV_PeakMeterCtrl",
    "CQV_ScrollBar",  "CQV_SpinButtonCtrl", "CQV_RichEditCtrlEx", "CQV_DateTimeCtrl",
    "CQV_FarbTafelCtrl", "CQV_Knob",       "CQV_ListCtrl",       "CQV_PointField",
    "CQV_StatusBarCtrl", "CQV_TabCtrl"};
constexpr int kCreationClasses = 14;  // the first fourteen have windows

Kind kindOf(const std::string& type, bool exact) {
  for (int i = 0; i < 18; ++i) {
    if (exact ? type == kClassNames[i] : strcasecmp(type.c_str(), kClassNames[i]) == 0)
      return static_cast<Kind>(i);
  }
  return Kind::None;
}

plat::WindowBehavior* makeObject(Kind kind) {
  switch (kind) {
    case Kind::UniButton: return new CQV_UniButton;
    case Kind::Static: return new CQV_Static;
    case Kind::ColorFrame: return new CQV_ColorFrame;
    case Kind::Edit: return new CQV_Edit(nullptr, 8 /*QVE_FLG_TEMPEDIT*/, 0);
    case Kind::Fader: return new CQV_Fader;
    case Kind::ComboBox: return new CQV_ComboBox;
    case Kind::ListBox: return new CQV_ListBox;
    case Kind::PeakMeter: return new CQV_PeakMeterCtrl;
    case Kind::ScrollBar: return new CQV_ScrollBar;
    case Kind::SpinButton: return new CQV_SpinButtonCtrl;
    case Kind::RichEdit: return new CQV_RichEditCtrlEx;
    case Kind::DateTime: return new CQV_DateTimeCtrl;
    case Kind::ColorTable: return new CQV_FarbTafelCtrl;
    case Kind::Knob: return new CQV_Knob;
    case Kind::ListCtrl: return new CQV_ListCtrl;
    case Kind::PointField: return new CQV_PointField(nullptr, nullptr, nullptr);
    case Kind::StatusBar: return new CQV_StatusBarCtrl;
    case Kind::TabCtrl: return new CQV_TabCtrl;
    case Kind::None: break;
  }
  return nullptr;
}

void copyText(char* field, size_t size, const std::string& text) {
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}

plat::Rect windowInParent(plat::HWND window) {
  plat::Rect r;
  plat::GetWindowRect(window, &r);
  ScreenToParentClient(window, &r);
  return r;
}

}  // namespace

bool CQV_BeautyDialogDesigner::IsGlassFrameMode() const {
  if (!GetVistaDialogStyle() || (flags_ & QVBDD_FLAG_IGNORE_VISTA_GLASS_FRAME) != 0) return false;
  return (plat::windowStyle(GetDesignerDialog()) & plat::WS_CHILD) == 0;
}

bool CQV_BeautyDialogDesigner::LoadDialogDescription(const char* folder, const char* fileName,
                                                     plat::HWND dialog) {
  folder_ = folder != nullptr ? folder : "";
  fileName_ = fileName != nullptr ? fileName : "";
  if (fileName_.empty() || dynamic_cast<CQV_BeautyDialog*>(plat::behaviorFromHandle(dialog)) == nullptr)
    return false;
  CQVGUIUtils& utils = GetGUIUtils();
  std::shared_ptr<CQVIniFileReader> reader =
      utils.OpenIniFileShared(descriptionPath().c_str(), false, false);
  if (reader == nullptr) return false;
  utils.SetReaderInUse(reader.get(), true);
  layout_ = std::make_unique<CQVLayoutManager>();
  layout_->SetManagedWindow(dialog);
  dialog_ = dialog;
  if (!ReadDescription(reader.get())) {
    utils.SetReaderInUse(reader.get(), false);
    return false;
  }
  MakeAllControlObjects();
  CreateAllControls();
  if (ApplyAlignments()) ApplyLayout(info_.dialogRect.width(), info_.dialogRect.height());
  CQV_Sender sender(this, 0);
  NotifyDescriptionLoaded(&sender, reader.get());
  utils.SetReaderInUse(reader.get(), false);
  return true;
}

bool CQV_BeautyDialogDesigner::ReadDescription(CQVIniFileReader* reader) {
  if (reader == nullptr || !reader->IsLoaded()) return false;
  RemoveAllControls(true);
  std::string v;
  if (readKey(reader, "dialog", "controlTemplateFile", kDialogValue, &v))
    info_.controlTemplateFile = v;
  if (readKey(reader, "dialog", "dialogControlTemplateFile", kDialogValue, &v))
    info_.dialogTemplateFile = v;
  if (readKey(reader, "dialog", "name", kDialogValue, &v)) info_.name = v;
  if (readKey(reader, "dialog", "text", kDialogValue, &v)) info_.text = v;
  if (readKey(reader, "dialog", "template", kDialogValue, &v)) info_.templateName = v;
  if (readKey(reader, "dialog", "position", kDialogValue, &v)) info_.dialogRect = parseRectangle(v);
  if (readKey(reader, "dialog", "generalControlsFile", kDialogValue, &v))
    info_.generalControlsFile = v;
  if (readKey(reader, "dialog", "dialogIniFlags", kDialogValue, &v)) {
    info_.flagText = v;
    if (GetConstantTable() != nullptr) flags_ = flagsOf(v);
  }
  CQV_Sender sender(this, 0);
  NotifyDialogSectionRead(&sender, &info_, reader);

  // A named file must load; an unnamed one keeps the entry of an earlier load.
  for (auto [name, slot] : {std::pair{&info_.controlTemplateFile, &controlTemplates_},
                            std::pair{&info_.dialogTemplateFile, &dialogTemplates_}}) {
    if (name->empty()) continue;
    CQVControlTemplateCacheEntry* entry =
        GetGUIUtils().GetTemplateFile(folder_.c_str(), name->c_str());
    if (entry == nullptr) return false;
    if (*slot != nullptr) GetGUIUtils().ReleaseTemplateFile(*slot);
    *slot = entry;
  }
  NotifyTemplatesLoaded(&sender, reader, controlTemplates_, dialogTemplates_);
  if (controlTemplates_ != nullptr) ApplyDialogTemplate();
  ReadControls(reader);
  return true;
}

void CQV_BeautyDialogDesigner::ReadControls(CQVIniFileReader* reader) {
  if (reader == nullptr || !reader->IsLoaded()) return;
  if (CQVIniFileReader* general = OpenGeneralControls()) {
    GetGUIUtils().SetReaderInUse(general, true);
    ReadControlSections(general, true);
    GetGUIUtils().SetReaderInUse(general, false);
  }
  ReadControlSections(reader, false);
}

CQVIniFileReader* CQV_BeautyDialogDesigner::OpenGeneralControls() {
  if (info_.generalControlsFile.empty()) return nullptr;
  const std::string name =
      IsGlassFrameMode() ? std::string("generalControls_vistaDialog.ini") : info_.generalControlsFile;
  return GetGUIUtils().OpenIniFile((folder_ + name).c_str(), false, false);
}

void CQV_BeautyDialogDesigner::ReadControlSections(CQVIniFileReader* reader, bool general) {
  if (reader == nullptr) return;
  CQV_Sender sender(this, 0);
  int captionShift = 0;
  if (IsGlassFrameMode())
    if (auto* dialog = dynamic_cast<CQV_BeautyDialog*>(this))
      captionShift = dialog->GetCaptionBarHeight();
  for (const std::string& name : sectionNames(reader, kControlSectionList)) {
    if (strcasecmp(name.c_str(), "dialog") == 0 || isAlignmentSection(name)) continue;
    const char* s = name.c_str();
    CQV_BeautyDialogDesignerControlRecord r;
    r.name = name;
    r.valid = true;
    r.general = general;
    std::string v;
    if (readKey(reader, s, "create", kControlValue, &v) && (v == "create" || v == "subclass"))
      r.create = v == "create";
    else
      r.valid = false;
    if (readKey(reader, s, "type", kControlValue, &v))
      r.type = v;
    else
      r.valid = false;
    if (readKey(reader, s, "position", kControlValue, &v)) {
      r.rect = parseRectangle(v);
      r.rect.top -= captionShift;
      r.rect.bottom -= captionShift;
    } else if (r.create) {
      r.valid = false;
    }
    if (readKey(reader, s, "template", kControlValue, &v))
      r.templateName = v;
    else
      r.valid = false;
    if (readKey(reader, s, "style", kControlValue, &v) && !v.empty())
      r.style = flagsOf(v);
    else if (r.create)
      r.valid = false;
    if (readKey(reader, s, "styleEx", kControlValue, &v)) r.exStyle = flagsOf(v);
    if (readKey(reader, s, "text", kControlValue, &v)) r.text = v;
    if (!NotifyAcceptControlType(&sender, r.type.c_str())) continue;
    records_.push_back(r);
    NotifyControlSectionRead(&sender, &records_.back(), reader);
  }
}

bool CQV_BeautyDialogDesigner::ApplyAlignments() {
  if (layout_ == nullptr) return false;
  ReadAlignments(OpenGeneralControls());
  CQVIniFileReader* reader = GetGUIUtils().OpenIniFile(descriptionPath().c_str(), false, false);
  RememberAlignmentText();
  ReadAlignments(reader);
  return true;
}

void CQV_BeautyDialogDesigner::ReadAlignments(CQVIniFileReader* reader) {
  if (layout_ == nullptr || reader == nullptr) return;
  const std::vector<std::string> names = sectionNames(reader, kAlignmentSectionList);
  auto resolve = [&](const std::string& name) -> plat::HWND {
    const int id = GetControlId(name.c_str());
    if (id == -1) return nullptr;
    plat::HWND window = id > -666 ? plat::GetDlgItem(dialog_, id) : nullptr;
    if (window != nullptr) return window;
    CQV_BeautyDialogDesignerControlRecord r;
    return FindControlRecord(name.c_str(), &r) >= 0 ? r.window : nullptr;
  };
  auto anchorOk = [](uint32_t v, uint32_t a, uint32_t b, uint32_t c) {
    return v == 0 || v == a || v == b || v == c;
  };
  for (int n = 1;; ++n) {
    char section[32];
    std::snprintf(section, sizeof section, "ALIGNMENT%i", n);
    bool found = false;
    for (const auto& name : names) found = found || name == section;
    if (!found) break;
    char key[kAlignValue + 1], value[kAlignValue + 1];
    for (bool more = reader->GetFirstEntry(section, key, sizeof key, value, sizeof value); more;
         more = reader->GetNextEntry(section, key, sizeof key, value, sizeof value)) {
      std::string text;
      for (const char* p = value; *p != 0 && *p != '\n'; ++p)
        if (*p != ' ' && *p != '\t') text += *p;
      std::vector<std::string> fields;
      size_t start = 0;
      for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
        fields.push_back(text.substr(start, comma - start));
      fields.push_back(text.substr(start));
      if (fields.size() < 7) continue;
      const uint32_t left = flagsOf(fields[2]), top = flagsOf(fields[3]),
                     right = flagsOf(fields[4]), bottom = flagsOf(fields[5]),
                     ruleFlags = flagsOf(fields[6]);
      if (!anchorOk(left, RIRID_LEFT, RIRID_RIGHT, RIRID_PERCENT_WIDTH) ||
          !anchorOk(top, RIRID_TOP, RIRID_BOTTOM, RIRID_PERCENT_HEIGHT) ||
          !anchorOk(right, RIRID_LEFT, RIRID_RIGHT, RIRID_PERCENT_WIDTH) ||
          !anchorOk(bottom, RIRID_TOP, RIRID_BOTTOM, RIRID_PERCENT_HEIGHT) ||
          (ruleFlags != 0 && (ruleFlags & 0x780) == 0))
        continue;
      int off[4] = {0, 0, 0, 0};
      if (fields.size() >= 11) {
        for (int i = 0; i < 4; ++i) off[i] = static_cast<int>(std::strtol(fields[7 + i].c_str(), nullptr, 10));
      }
      layout_->AddControl(n - 1, resolve(fields[1]), resolve(fields[0]), static_cast<int>(left),
                          static_cast<int>(top), static_cast<int>(right), static_cast<int>(bottom),
                          ruleFlags, off[0], off[1], off[2], off[3]);
    }
  }
}

void CQV_BeautyDialogDesigner::RememberAlignmentText() {
  alignmentLines_.clear();
  CQVIniFileReader* reader = GetGUIUtils().OpenIniFile(descriptionPath().c_str(), false, false);
  if (reader == nullptr) return;
  for (int n = 1; n <= 9; ++n) {
    char section[32];
    std::snprintf(section, sizeof section, "ALIGNMENT%i", n);
    char key[kAlignValue + 1], value[kAlignValue + 1];
    bool more = reader->GetFirstEntry(section, key, sizeof key, value, sizeof value);
    if (!more) continue;
    alignmentLines_.push_back(std::string("[") + section + "]");
    for (; more; more = reader->GetNextEntry(section, key, sizeof key, value, sizeof value))
      alignmentLines_.push_back(std::string(key) + " = " + value);
  }
}

bool CQV_BeautyDialogDesigner::WriteDescription(std::string* outPath, std::string* outBackupPath) {
  CQVGUIUtils& utils = GetGUIUtils();
  std::shared_ptr<CQVIniFileReader> reader =
      utils.OpenIniFileShared(descriptionPath().c_str(), true, false);
  if (reader == nullptr || !reader->IsLoaded()) return false;
  utils.SetReaderInUse(reader.get(), true);
  const std::string path = reader->GetFileName();

  // The backup is the file's name with the local time; only the time part
  // loses its blanks, colons and line feed, so the folder's own name stays.
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[64];
  asctime_r(&local, stamp);
  std::string time = std::string(" ") + stamp;
  for (char& c : time)
    if (c == ':' || c == ' ' || c == '\n') c = '_';
  const std::string backup = path + time + ".ini";

  std::string out;
  auto line = [&](const char* format, auto... args) {
    char buffer[4096];
    std::snprintf(buffer, sizeof buffer, format, args...);
    out += buffer;
    out += '\n';
  };
  const plat::Rect pos =
      (flags_ & QVBDD_FLAG_USE_DIALOG_CLIENT_POSITION) != 0 ? info_.clientRect : info_.dialogRect;
  line("########################################################");
  line("# generated by CQV_BeautyDialogDesigner, do not modify #");
  line("########################################################");
  line("");
  line("# dialog related information ");
  line("");
  line("[dialog]");
  line("");
  line("name                 =            %s", info_.name.c_str());
  line("text                       =            %s", info_.text.c_str());
  line("template             =            %s", info_.templateName.c_str());
  line("position             =            %i, %i, %i, %i", pos.left, pos.top, pos.right, pos.bottom);
  line("controlTemplateFile        =            %s", info_.controlTemplateFile.c_str());
  line("dialogControlTemplateFile  =            %s", info_.dialogTemplateFile.c_str());
  line("");
  line("generalControlsFile  =            %s", info_.generalControlsFile.c_str());
  line("");
  line("dialogIniFlags       =            %s", info_.flagText.c_str());
  line("");
  line("# control information ");
  const CQVStringAndIntTable* table = GetConstantTable();
  for (const auto& r : records_) {
    if (r.general || (r.window == nullptr && r.object == nullptr)) continue;
    std::string style, styleEx;
    if (table != nullptr) {
      table->StyleToString(r.style, &style, r.window != nullptr ? plat::className(r.window) : "");
      table->StyleExToString(r.exStyle, &styleEx);
    }
    plat::Rect rect = r.rect;
    if (r.type == "CQV_Edit")
      if (auto* edit = dynamic_cast<CQV_Edit*>(r.object); edit != nullptr && edit->hwnd() != nullptr) {
        edit->GetInnerWindowRect(&rect);
        plat::Point tl{rect.left, rect.top}, br{rect.right, rect.bottom};
        plat::ScreenToClient(dialog_, &tl);
        plat::ScreenToClient(dialog_, &br);
        rect = {tl.x, tl.y, br.x, br.y};
      }
    line("");
    line("[%s]", r.name.c_str());
    line("");
    line("type            =             %s", r.type.c_str());
    line("template        =             %s", r.templateName.c_str());
    line("text            =             %s", r.text.c_str());
    line("style           =             %s", style.c_str());
    line("styleEx         =             %s", styleEx.c_str());
    line("position        =             %i, %i, %i, %i", rect.left, rect.top, rect.right, rect.bottom);
    line(r.create ? "create          =             create" : "create          =             subclass");
  }
  if (layout_ != nullptr && !alignmentLines_.empty()) {
    line("");
    line("################################################");
    line("#");
    line("#                  Alignment infos");
    line("#");
    line("################################################");
    for (const auto& l : alignmentLines_) line("%s", l.c_str());
  }

  // The new text goes to a temporary file first; the old file becomes the
  // backup only when that worked, and the write fails when no backup could
  // be made, so the old description is never lost.
  const std::string temporary = path + ".tmp";
  bool ok = false, madeTemporary = false;
  if (FILE* f = std::fopen(temporary.c_str(), "w")) {
    madeTemporary = true;
    ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    ok = std::fclose(f) == 0 && ok;
  }
  if (ok && std::rename(path.c_str(), backup.c_str()) != 0) ok = false;
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::rename(backup.c_str(), path.c_str());
    ok = false;
  }
  // Only a temporary file of this write goes: whatever stood under its name
  // and kept it from being made (a folder, say) stays.
  if (!ok && madeTemporary) std::remove(temporary.c_str());
  utils.SetReaderInUse(reader.get(), false);
  if (!ok) return false;
  if (outPath != nullptr) *outPath = path;
  if (outBackupPath != nullptr) *outBackupPath = backup;
  utils.OpenIniFile(path.c_str(), true, false);
  return true;
}

// ---------------------------------------------------------------------------
// Controls from the records.

bool CQV_BeautyDialogDesigner::MakeControlObject(int index) {
  if (index < 0 || index >= static_cast<int>(records_.size())) return false;
  auto& r = records_[static_cast<size_t>(index)];
  plat::WindowBehavior* found = GetControlWindow(r.name.c_str());
  if (r.valid && r.type != "unknown") {
    r.owned = false;
    const Kind kind = kindOf(r.type, false);
    if (kind == Kind::None) return false;
    if (found == nullptr) {
      found = makeObject(kind);
      r.owned = true;
    }
    r.object = found;
    return true;
  }
  if (r.type == "unknown" && found == nullptr) {
    plat::WindowBehavior* object = nullptr;
    CQV_Sender sender(this, 0);
    NotifyMakeControlObject(&sender, r.name.c_str(), r.rect, r.create, &object);
    r.object = object;
    r.owned = true;
    return object != nullptr;
  }
  r.object = found;
  r.owned = found == nullptr;
  return false;
}

void CQV_BeautyDialogDesigner::placeAtBottom(plat::HWND window) const {
  if ((flags_ & QVBDD_FLAG_USE_INI_Z_ORDER) != 0 && window != nullptr)
    plat::SetWindowPos(window, plat::HWND_BOTTOM, 0, 0, 0, 0,
                       plat::SWP_NOMOVE | plat::SWP_NOSIZE | plat::SWP_NOACTIVATE);
}

int CQV_BeautyDialogDesigner::FindFreeControlId(plat::HWND parent, const char* /*name*/) {
  if (parent == nullptr) return 0;
  int id = 101;
  while (id < 0xE000 && plat::GetDlgItem(parent, id) != nullptr) ++id;
  return id;
}

bool CQV_BeautyDialogDesigner::CreateControl(int index) {
  if (index < 0 || index >= static_cast<int>(records_.size())) return false;
  auto& r = records_[static_cast<size_t>(index)];
  plat::HWND parent = GetControlParent(r.name.c_str());
  if (parent == nullptr) parent = dialog_;
  if (!r.valid || r.type == "unknown") return createUnknown(r, parent);
  return createKnown(r, parent);
}

namespace {

// The option bits of each creation class: create, subclass, move.
struct Bits {
  uint32_t create, subclass, move;
};
Bits bitsOf(Kind k) {
  switch (k) {
    case Kind::UniButton: case Kind::Static: case Kind::Fader: return {2, 1, 8};
    case Kind::DateTime: case Kind::ColorTable: return {1, 2, 4};
    default: return {2, 1, 4};
  }
}

}  // namespace

bool CQV_BeautyDialogDesigner::createKnown(CQV_BeautyDialogDesignerControlRecord& r,
                                           plat::HWND parent) {
  CQVControlTemplateCacheEntry* entry = nullptr;
  int found = -1;
  for (CQVControlTemplateCacheEntry* e : {controlTemplates_, dialogTemplates_}) {
    if (e != nullptr && (found = e->FindTemplate(r.templateName.c_str())) >= 0) {
      entry = e;
      break;
    }
  }
  if (entry == nullptr) return false;
  const TemplateInfo info = entry->GetTemplate(found);
  const Kind kind = kindOf(r.type, true);
  if (kind != Kind::None && static_cast<int>(kind) < kCreationClasses) {
    if (info.record == nullptr || info.className != r.type) return false;
    const Bits bits = bitsOf(kind);
    int id = GetControlId(r.name.c_str());
    if (!r.create && id == -1) return false;
    if (r.create && id == -1) id = FindFreeControlId(parent, r.name.c_str());
    if (r.create && (r.style == 0 || plat::IsRectEmpty(r.rect))) return false;
    CQV_Sender sender(this, 0);
    plat::HWND window = nullptr;
    uint32_t copyStyle = 0;
    // Works on a copy so the cached template never changes.
    auto run = [&](auto* source, auto* object, auto&& prepare, auto&& setup) -> bool {
      if (object == nullptr) return false;
      auto copy = *source;
      copy.options |= r.create ? bits.create : bits.subclass;
      if (r.style != 0) copy.style = r.style;
      if (!plat::IsRectEmpty(r.rect)) {
        copy.position = r.rect;
        copy.options |= bits.move;
      }
      if (object->hwnd() != nullptr) copy.options &= ~bits.subclass;
      prepare(copy);
      if (!setup(copy)) return false;
      window = object->hwnd();
      copyStyle = copy.style;
      return window != nullptr;
    };
    auto none = [](auto&) {};
    const char* name = r.name.c_str();
    bool ok = false;
    switch (kind) {
      case Kind::UniButton:
        ok = run(static_cast<const tagSQVCFGUniButton*>(info.record),
                 dynamic_cast<CQV_UniButton*>(r.object),
                 [&](tagSQVCFGUniButton& c) {
                   if (!r.text.empty()) copyText(c.text, sizeof c.text, r.text);
                   NotifyPrepareUniButton(&sender, &c, &id, name);
                 },
                 [&](tagSQVCFGUniButton& c) {
                   return static_cast<CQV_UniButton*>(r.object)->Setup(parent, id, &c);
                 });
        break;
      case Kind::Static:
        ok = run(static_cast<const tagSQVCFGStatic*>(info.record), dynamic_cast<CQV_Static*>(r.object),
                 [&](tagSQVCFGStatic& c) {
                   if (!r.text.empty()) copyText(c.text, sizeof c.text, r.text);
                   NotifyPrepareStatic(&sender, &c, &id, name);
                 },
                 [&](tagSQVCFGStatic& c) {
                   return static_cast<CQV_Static*>(r.object)->Setup(id, parent, &c);
                 });
        break;
      case Kind::ColorFrame:
        ok = run(static_cast<const tagSQVCFGColorFrame*>(info.record),
                 dynamic_cast<CQV_ColorFrame*>(r.object),
                 [&](tagSQVCFGColorFrame& c) {
                   if (!r.text.empty()) copyText(c.text, sizeof c.text, r.text);
                 },
                 [&](tagSQVCFGColorFrame& c) {
                   return static_cast<CQV_ColorFrame*>(r.object)->Setup(parent, id, &c);
                 });
        break;
      case Kind::Edit:
        ok = run(static_cast<const tagsQVEditTemplate*>(info.record), dynamic_cast<CQV_Edit*>(r.object),
                 [&](tagsQVEditTemplate& c) { NotifyPrepareEdit(&sender, &c, &id, name); },
                 [&](tagsQVEditTemplate& c) {
                   return static_cast<CQV_Edit*>(r.object)->ApplyTemplate(parent, id, &c);
                 });
        break;
      case Kind::Fader:
        ok = run(static_cast<const tagSQVCFGFader*>(info.record), dynamic_cast<CQV_Fader*>(r.object),
                 [&](tagSQVCFGFader& c) {
                   c.maximum = 100;
                   c.faderPosition = 50;
                   NotifyPrepareFader(&sender, &c, &id, name);
                 },
                 [&](tagSQVCFGFader& c) {
                   return static_cast<CQV_Fader*>(r.object)->Setup(parent, id, &c);
                 });
        break;
#define QV_PLAIN(K, T, C)                                                                     \
  case Kind::K:                                                                               \
    ok = run(static_cast<const T*>(info.record), dynamic_cast<C*>(r.object), none,            \
             [&](T& c) { return static_cast<C*>(r.object)->Setup(parent, id, &c); });         \
    break;
        QV_PLAIN(ComboBox, tagSQVCFGComboBox, CQV_ComboBox)
        QV_PLAIN(ListBox, tagsQVListBoxTemplate, CQV_ListBox)
        QV_PLAIN(ScrollBar, tagSQVCFGScrollBar, CQV_ScrollBar)
        QV_PLAIN(SpinButton, tagSQVCFGSpinButton, CQV_SpinButtonCtrl)
        QV_PLAIN(RichEdit, tagSQVCFGRichEdit, CQV_RichEditCtrlEx)
#undef QV_PLAIN
      case Kind::PeakMeter:
        ok = run(static_cast<const tagSQVCFGPeakMeter*>(info.record),
                 dynamic_cast<CQV_PeakMeterCtrl*>(r.object),
                 [&](tagSQVCFGPeakMeter& c) { c.range = 100.0f; },
                 [&](tagSQVCFGPeakMeter& c) {
                   return static_cast<CQV_PeakMeterCtrl*>(r.object)->Setup(parent, id, &c);
                 });
        break;
      case Kind::Knob:
        ok = run(static_cast<const tagSQVCFGKnob*>(info.record), dynamic_cast<CQV_Knob*>(r.object),
                 none, [&](tagSQVCFGKnob& c) {
                   return static_cast<CQV_Knob*>(r.object)->Setup(parent, id, &c);
                 });
        break;
      case Kind::DateTime:
        ok = run(static_cast<const tagSQVCFGDateTime*>(info.record),
                 dynamic_cast<CQV_DateTimeCtrl*>(r.object), none, [&](tagSQVCFGDateTime& c) {
                   c.parent = parent;
                   c.id = id;
                   return static_cast<CQV_DateTimeCtrl*>(r.object)->Setup(&c);
                 });
        break;
      case Kind::ColorTable:
        ok = run(static_cast<const tagSQVCFGFarbTafel*>(info.record),
                 dynamic_cast<CQV_FarbTafelCtrl*>(r.object), none, [&](tagSQVCFGFarbTafel& c) {
                   c.parent = parent;
                   c.id = id;
                   return static_cast<CQV_FarbTafelCtrl*>(r.object)->Setup(&c);
                 });
        break;
      default:
        break;
    }
    if (!ok) return false;
    r.rect = windowInParent(window);
    if (r.create) {
      RegisterControlName(name, id, nullptr, nullptr);
    } else if (copyStyle != 0) {
      plat::ModifyStyle(window, plat::windowStyle(window), copyStyle);
    }
    if (!r.text.empty() &&
        (kind == Kind::UniButton || kind == Kind::Static || kind == Kind::ColorFrame))
      plat::SetWindowText(window, r.text);
    if (r.exStyle != 0) plat::ModifyStyleEx(window, plat::windowExStyle(window), r.exStyle);
  }
  // The classes without a window of their own end here too.
  if (r.object != nullptr) {
    r.window = r.object->hwnd();
    placeAtBottom(r.window);
  }
  return true;
}

bool CQV_BeautyDialogDesigner::createUnknown(CQV_BeautyDialogDesignerControlRecord& r,
                                             plat::HWND parent) {
  if (!r.valid && r.type != "unknown") return false;
  const int id = GetControlId(r.name.c_str());
  plat::HWND item = id != -1 ? plat::GetDlgItem(parent, id) : nullptr;
  if (item != nullptr) {
    r.window = item;
    if (!plat::IsRectEmpty(r.rect))
      plat::MoveWindow(item, r.rect.left, r.rect.top, r.rect.width(), r.rect.height(), true);
    if (!r.text.empty()) plat::SetWindowText(item, r.text);
    if (r.style != 0) plat::ModifyStyle(item, plat::windowStyle(item), r.style);
    if (r.exStyle != 0) plat::ModifyStyleEx(item, plat::windowExStyle(item), r.exStyle);
    placeAtBottom(item);
  }
  CQV_Sender sender(this, 0);
  plat::HWND window = nullptr;
  int givenId = id;
  NotifyCreateControl(&sender, r.name.c_str(), r.templateName.c_str(), r.rect, r.create, &window,
                      &givenId, FindTemplateEntry(r.templateName.c_str()));
  if (r.create)
    RegisterControlName(r.name.c_str(), givenId,
                        window != nullptr ? plat::behaviorFromHandle(window) : nullptr, nullptr);
  return true;
}

bool CQV_BeautyDialogDesigner::RemoveControl(int index, bool unsubclass) {
  if (index < 0 || index >= static_cast<int>(records_.size())) return false;
  auto& r = records_[static_cast<size_t>(index)];
  if (r.valid && r.type != "unknown") {
    const Kind kind = kindOf(r.type, false);
    if (kind == Kind::None) return true;
    if (unsubclass && r.owned && !r.create && r.object != nullptr && r.object->hwnd() != nullptr)
      plat::detachBehavior(r.object->hwnd(), r.object);  // the window goes back to the dialog
    if (r.owned) delete r.object;
    r.object = nullptr;
    r.window = nullptr;
    return true;
  }
  if (r.type == "unknown") {
    CQV_Sender sender(this, 0);
    NotifyControlRemoved(&sender, r.name.c_str(), r.rect, r.create);
    r.object = nullptr;
    r.window = nullptr;
  }
  return true;
}

void CQV_BeautyDialogDesigner::MakeAllControlObjects() {
  for (int i = 0; i < static_cast<int>(records_.size()); ++i) MakeControlObject(i);
}

void CQV_BeautyDialogDesigner::CreateAllControls() {
  for (int i = 0; i < static_cast<int>(records_.size()); ++i) CreateControl(i);
}

void CQV_BeautyDialogDesigner::RemoveAllControls(bool unsubclass) {
  for (int i = 0; i < static_cast<int>(records_.size()); ++i) RemoveControl(i, unsubclass);
  records_.clear();
}

void CQV_BeautyDialogDesigner::AdjustTemplateForGlassFrame(tagsQVDialogTemplate* record) {
  if (record == nullptr) return;
  record->options = (record->options & ~0xFFu) | (record->options & 0x37u);
  record->flags &= ~(0x40u | 0x2000u | 0x8000u);
  record->flags |= 0x2u;
}

void CQV_BeautyDialogDesigner::ApplyDialogTemplate() {
  auto* dialog = dynamic_cast<CQV_BeautyDialog*>(this);
  if (dialog == nullptr) return;
  plat::HWND hwnd = dialog->hwnd();
  for (CQVControlTemplateCacheEntry* e : {controlTemplates_, dialogTemplates_}) {
    if (e == nullptr) continue;
    const int index = e->FindTemplate(info_.templateName.c_str());
    if (index < 0) continue;
    if (const auto* source = e->GetRecord<tagsQVDialogTemplate>(index)) {
      tagsQVDialogTemplate copy = *source;
      if (IsGlassFrameMode()) AdjustTemplateForGlassFrame(&copy);
      dialog->ApplyDialogOptions(&copy);
      if (!info_.text.empty()) plat::SetWindowText(hwnd, info_.text);
      if ((copy.flags & QVBDLG_FLG_CLOSE_BUTTON) != 0) {
        std::string buttonName;
        if (e->GetReader() != nullptr &&
            readKey(e->GetReader(), info_.templateName.c_str(), "closeButtonTemplate", 255,
                    &buttonName)) {
          if (const auto* button = e->FindRecord<tagSQVCFGUniButton>(buttonName.c_str())) {
            tagSQVCFGUniButton buttonCopy = *button;
            CQV_UniButton* close = nullptr;
            int id = 0;
            if (dialog->GetCaptionButton(0x80, &close, &id) && close != nullptr)
              close->Setup(hwnd, static_cast<unsigned>(id), &buttonCopy);
          }
        }
        dialog->SetCaptionButtonOffset({3, 4});
      }
    }
    break;
  }
  if (!plat::IsRectEmpty(info_.dialogRect)) {
    plat::Rect r = info_.dialogRect;
    if ((flags_ & QVBDD_FLAG_USE_DIALOG_CLIENT_POSITION) != 0)
      plat::AdjustWindowRectEx(&r, plat::windowStyle(hwnd), false /* no menu bars here */,
                               plat::windowExStyle(hwnd));
    plat::SetWindowPos(hwnd, nullptr, 0, 0, r.width(), r.height(), 0x16);
  }
}
