#include "RIRIDLibraries/ririd/Source/CQVControlTemplateCacheEntry.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <set>
#include <system_error>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/QVTemplateReading.h"
#include "platform/base/Log.h"

namespace {

constexpr int kSectionListSize = 10240;

struct ClassName {
  const char* name;
  EQVTemplateKind kind;
};
constexpr ClassName kClasses[] = {
    {"CQV_BeautyDialog", EQVTemplateKind::BeautyDialog},
    {"CQV_Static", EQVTemplateKind::Static},
    {"CQV_UniButton", EQVTemplateKind::UniButton},
    {"CQV_Menu", EQVTemplateKind::Menu},
    {"CQV_Edit", EQVTemplateKind::Edit},
    {"CQV_ComboBox", EQVTemplateKind::ComboBox},
    {"CQV_ListBox", EQVTemplateKind::ListBox},
    {"CQV_RichEditCtrlEx", EQVTemplateKind::RichEdit},
    {"CQV_DateTimeCtrl", EQVTemplateKind::DateTime},
    {"CQV_ScrollBar", EQVTemplateKind::ScrollBar},
    {"CQV_SpinButtonCtrl", EQVTemplateKind::SpinButton},
    {"CQV_Fader", EQVTemplateKind::Fader},
    {"CQV_Knob", EQVTemplateKind::Knob},
    {"CQV_PeakMeterCtrl", EQVTemplateKind::PeakMeter},
    {"CQV_ColorFrame", EQVTemplateKind::ColorFrame},
    {"CQV_FarbTafelCtrl", EQVTemplateKind::ColorTable},
};

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

bool hasDriveLetter(const std::string& name) {
  return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
}

// Calls f with a null pointer of the record type of the kind.
template <class F>
void visitKind(EQVTemplateKind kind, F&& f) {
  switch (kind) {
    case EQVTemplateKind::None:
      break;
    case EQVTemplateKind::BeautyDialog:
      f(static_cast<tagsQVDialogTemplate*>(nullptr));
      break;
    case EQVTemplateKind::Static:
      f(static_cast<tagSQVCFGStatic*>(nullptr));
      break;
    case EQVTemplateKind::UniButton:
      f(static_cast<tagSQVCFGUniButton*>(nullptr));
      break;
    case EQVTemplateKind::Menu:
      f(static_cast<tagsQVMenuTemplate*>(nullptr));
      break;
    case EQVTemplateKind::Edit:
      f(static_cast<tagsQVEditTemplate*>(nullptr));
      break;
    case EQVTemplateKind::ComboBox:
      f(static_cast<tagSQVCFGComboBox*>(nullptr));
      break;
    case EQVTemplateKind::ListBox:
      f(static_cast<tagsQVListBoxTemplate*>(nullptr));
      break;
    case EQVTemplateKind::RichEdit:
      f(static_cast<tagSQVCFGRichEdit*>(nullptr));
      break;
    case EQVTemplateKind::DateTime:
      f(static_cast<tagSQVCFGDateTime*>(nullptr));
      break;
    case EQVTemplateKind::ScrollBar:
      f(static_cast<tagSQVCFGScrollBar*>(nullptr));
      break;
    case EQVTemplateKind::SpinButton:
      f(static_cast<tagSQVCFGSpinButton*>(nullptr));
      break;
    case EQVTemplateKind::Fader:
      f(static_cast<tagSQVCFGFader*>(nullptr));
      break;
    case EQVTemplateKind::Knob:
      f(static_cast<tagSQVCFGKnob*>(nullptr));
      break;
    case EQVTemplateKind::PeakMeter:
      f(static_cast<tagSQVCFGPeakMeter*>(nullptr));
      break;
    case EQVTemplateKind::ColorFrame:
      f(static_cast<tagSQVCFGColorFrame*>(nullptr));
      break;
    case EQVTemplateKind::ColorTable:
      f(static_cast<tagSQVCFGFarbTafel*>(nullptr));
      break;
  }
}

// One reader per record type, with the common signature.
bool readRecord(CQVIniFileReader* r, const char* s, tagsQVDialogTemplate* p,
                CQVControlTemplateCacheEntry* e) {
  return ReadDialogTemplate(r, s, p, e);
}
bool readRecord(CQVIniFileReader* r, const char* s, tagSQVCFGStatic* p,
                CQVControlTemplateCacheEntry* e) {
  return ReadStaticTemplate(r, s, p, e);
}
bool readRecord(CQVIniFileReader* r, const char* s, tagSQVCFGUniButton* p,
                CQVControlTemplateCacheEntry* e) {
  return ReadUniButtonTemplate(r, s, p, e);
}
bool readRecord(CQVIniFileReader* r, const char* s, tagsQVMenuTemplate* p,
                CQVControlTemplateCacheEntry*) {
  return ReadMenuTemplate(r, s, nullptr, p);
}
bool readRecord(CQVIniFileReader* r, const char* s, tagsQVEditTemplate* p,
                CQVControlTemplateCacheEntry* e) {
  return ReadEditTemplate(r, s, p, e);
}
bool readRecord(CQVIniFileReader* r, const char* s, tagSQVCFGComboBox* p,
                CQVControlTemplateCacheEntry* e) {
  return ReadComboBoxTemplate(r, s, p, e);
}
bool readRecord(CQVIniFileReader* r, const char* s, tagsQVListBoxTemplate* p,
                CQVControlTemplateCacheEntry* e) {
  return ReadListBoxTemplate(r, s, p, e);
}
bool readRecord(CQVIniFileReader* r, const char* s, tagSQVCFGRichEdit* p,
                CQVControlTemplateCacheEntry* e) {
  return ReadRichEditTemplate(r, s, p, e);
}
bool readRecord(CQVIniFileReader* r, const char* s, tagSQVCFGDateTime* p,
                CQVControlTemplateCacheEntry* e) {
  return ReadDateTimeTemplate(r, s, p, e);
}
bool readRecord(CQVIniFileReader* r, const char* s, tagSQVCFGScrollBar* p,
                CQVControlTemplateCacheEntry* e) {
  return ReadScrollBarTemplate(r, s, p, e);
}
bool readRecord(CQVIniFileReader* r, const char* s, tagSQVCFGSpinButton* p,
                CQVControlTemplateCacheEntry* e) {
  return ReadSpinButtonTemplate(r, s, p, e);
}
bool readRecord(CQVIniFileReader* r, const char* s, tagSQVCFGFader* p,
                CQVControlTemplateCacheEntry* e) {
  return ReadFaderTemplate(r, s, p, e);
}
bool readRecord(CQVIniFileReader* r, const char* s, tagSQVCFGKnob* p,
                CQVControlTemplateCacheEntry* e) {
  return ReadKnobTemplate(r, s, p, e);
}
bool readRecord(CQVIniFileReader* r, const char* s, tagSQVCFGPeakMeter* p,
                CQVControlTemplateCacheEntry* e) {
  return ReadPeakMeterTemplate(r, s, p, e);
}
bool readRecord(CQVIniFileReader* r, const char* s, tagSQVCFGColorFrame* p,
                CQVControlTemplateCacheEntry* e) {
  return ReadColorFrameTemplate(r, s, p, e);
}
bool readRecord(CQVIniFileReader* r, const char* s, tagSQVCFGFarbTafel* p,
                CQVControlTemplateCacheEntry* e) {
  return ReadColorTableTemplate(r, s, p, e);
}

// A new record with its class's defaults.
template <class T>
T* newRecord() {
  return new T();
}
template <>
tagSQVCFGUniButton* newRecord<tagSQVCFGUniButton>() {
  return InitButtonTemplateRecord(new tagSQVCFGUniButton());
}
template <>
tagsQVMenuTemplate* newRecord<tagsQVMenuTemplate>() {
  return InitMenuTemplate(new tagsQVMenuTemplate());
}

}  // namespace

tagSQVCFGUniButton* InitButtonTemplateRecord(tagSQVCFGUniButton* record) {
  if (record == nullptr) return nullptr;
  *record = tagSQVCFGUniButton{};
  return record;
}

const char* QVTemplateClassName(EQVTemplateKind kind) {
  for (const ClassName& c : kClasses)
    if (c.kind == kind) return c.name;
  return "";
}

EQVTemplateKind QVTemplateKindOfClass(const char* className) {
  if (className == nullptr) return EQVTemplateKind::None;
  for (const ClassName& c : kClasses)
    if (equalNoCase(c.name, className)) return c.kind;
  return EQVTemplateKind::None;
}

std::string QVResolveTemplatePath(const std::string& written) {
  std::string path = written;
  std::replace(path.begin(), path.end(), '\\', '/');
  std::error_code ec;
  if (path.empty() || std::filesystem::exists(path, ec)) return path;
  // Look each name up without case, from the first one that is missing.
  const std::filesystem::path p(path);
  std::filesystem::path built = p.root_path();
  for (const auto& part : p.relative_path()) {
    std::filesystem::path next = built / part;
    if (!std::filesystem::exists(next, ec)) {
      const std::filesystem::path dir = built.empty() ? std::filesystem::path(".") : built;
      bool matched = false;
      for (const auto& item : std::filesystem::directory_iterator(dir, ec)) {
        if (equalNoCase(item.path().filename().string(), part.string())) {
          next = built / item.path().filename();
          matched = true;
          break;
        }
      }
      if (!matched) return path;
    }
    built = next;
  }
  return built.string();
}

CQVControlTemplateCacheEntry::CQVControlTemplateCacheEntry() = default;

CQVControlTemplateCacheEntry::~CQVControlTemplateCacheEntry() {
  for (TemplateInfo& t : templates_) FreeTemplateRecord(t);
  if (inUse_ && reader_) GetGUIUtils().SetReaderInUse(reader_.get(), false);
  CQV_DIBList* list = GetDIBList();
  for (auto& [name, bitmap] : bitmaps_) {
    if (bitmap.dib == nullptr) continue;
    CQV_DIBBase* held = bitmap.dib;
    if (list != nullptr) list->Release(&held);
    bitmap.dib = nullptr;
    bitmap.path.clear();
  }
}

void CQVControlTemplateCacheEntry::FreeTemplateRecord(TemplateInfo& info) {
  // The records' own destructors do the class clean-up: the button frees its
  // multiple text format, the combo box its break text, the dialog its
  // region list.
  visitKind(info.kind, [&](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    delete static_cast<T*>(info.record);
  });
  info.record = nullptr;
}

bool CQVControlTemplateCacheEntry::Load(const char* folder, const char* fileName) {
  if (folder == nullptr || fileName == nullptr) return false;
  folder_ = folder;
  fileName_ = fileName;
  const std::string path = QVResolveTemplatePath(folder_ + fileName_);
  reader_ = GetGUIUtils().OpenIniFileShared(path.c_str(), false, false);
  if (!reader_) {
    plat::log(plat::LogLevel::Warning, "%s:%d: control template file \"%s\" cannot be opened",
              __FILE__, __LINE__, path.c_str());
    return false;
  }
  return Parse();
}

void CQVControlTemplateCacheEntry::readBitmapTable() {
  if (!reader_ || GetDIBList() == nullptr) return;
  auto add = [&](const char* key) {
    char value[256];
    value[0] = 0;
    reader_->GetString("general", key, "", value, sizeof value);
    if (value[0] != 0) bitmaps_[key] = TemplateBitmap{value, nullptr};
  };
  for (const char* key : {"dibStandard", "dibPressed", "dibHilite", "dibDisabled"}) add(key);
  for (int n = 0; n <= 99; ++n) {
    char key[16];
    std::snprintf(key, sizeof key, "dib%d", n);
    add(key);
  }
}

void CQVControlTemplateCacheEntry::sortTemplates() {
  std::stable_sort(templates_.begin(), templates_.end(),
                   [](const TemplateInfo& a, const TemplateInfo& b) { return a.name < b.name; });
}

bool CQVControlTemplateCacheEntry::Parse() {
  readBitmapTable();
  if (!reader_) return false;
  if (!inUse_) inUse_ = GetGUIUtils().SetReaderInUse(reader_.get(), true);

  // A default bitmap that is named must be readable, used or not.
  for (const char* key : {"dibStandard", "dibPressed", "dibHilite", "dibDisabled"}) {
    char value[qvtemplate::kValueSize];
    if (!qvtemplate::ReadText(reader_.get(), "general", key, value)) continue;
    const std::string path = hasDriveLetter(value) ? std::string(value) : folder_ + value;
    const std::string resolved = QVResolveTemplatePath(path);
    std::error_code ec;
    FILE* f = std::filesystem::is_regular_file(resolved, ec) ? std::fopen(resolved.c_str(), "rb")
                                                             : nullptr;
    if (f == nullptr) {
      plat::log(plat::LogLevel::Warning,
                "%s:%d: control template file \"%s%s\": %s \"%s\" is not readable", __FILE__,
                __LINE__, folder_.c_str(), fileName_.c_str(), key, path.c_str());
      return false;
    }
    std::fclose(f);
  }

  // First pass, in file order; the list is kept sorted so that references
  // to templates read earlier resolve at once.
  std::vector<char> names(kSectionListSize, 0);
  const int got = reader_->GetSectionNames(names.data(), kSectionListSize);
  if (got == kSectionListSize - 2)
    plat::log(plat::LogLevel::Warning,
              "%s:%d: control template file \"%s%s\": section names beyond %d bytes are ignored",
              __FILE__, __LINE__, folder_.c_str(), fileName_.c_str(), kSectionListSize);
  const char* const end = names.data() + kSectionListSize;
  for (const char* p = names.data(); p < end && *p != 0;
       p += strnlen(p, static_cast<size_t>(end - p)) + 1) {
    const char* section = p;
    if (equalNoCase(section, "general")) continue;
    char className[qvtemplate::kValueSize];
    if (!qvtemplate::ReadText(reader_.get(), section, "controlClass", className)) continue;
    const EQVTemplateKind kind = QVTemplateKindOfClass(className);
    bool handled = false;
    visitKind(kind, [&](auto* tag) {
      using T = std::remove_pointer_t<decltype(tag)>;
      addTemplate<T>(reader_.get(), section);
      handled = true;
    });
    if (!handled) {
      TemplateInfo info;
      info.name = section;
      info.className = equalNoCase(className, "unknown") ? "unknown" : className;
      info.loaded = true;
      templates_.push_back(std::move(info));
    }
    sortTemplates();
  }

  // Resolution passes: read the unloaded templates again while that
  // changes how many stay unloaded.
  auto unloaded = [&] {
    return std::count_if(templates_.begin(), templates_.end(),
                         [](const TemplateInfo& t) { return !t.loaded; });
  };
  for (auto before = unloaded(); before > 0;) {
    for (TemplateInfo& t : templates_)
      if (!t.loaded) t.loaded = readInto(t);
    const auto after = unloaded();
    if (after == before) break;
    before = after;
  }
  for (const TemplateInfo& t : templates_)
    if (!t.loaded)
      plat::log(plat::LogLevel::Warning,
                "%s:%d: template \"%s\" of \"%s\" stays incomplete (a base or a template it "
                "names is missing, of another class or part of a loop)",
                __FILE__, __LINE__, t.name.c_str(), fileName_.c_str());
  return true;
}

bool CQVControlTemplateCacheEntry::readInto(TemplateInfo& info) {
  bool result = true;
  visitKind(info.kind, [&](auto* tag) {
    using T = std::remove_pointer_t<decltype(tag)>;
    result = readRecord(reader_.get(), info.name.c_str(), static_cast<T*>(info.record), this);
  });
  return result;
}

template <class T>
bool CQVControlTemplateCacheEntry::addTemplate(CQVIniFileReader* reader, const char* section) {
  if (reader == nullptr || section == nullptr) return false;
  T* record = newRecord<T>();
  TemplateInfo info;
  info.record = record;
  info.name = section;
  info.kind = QVTemplateKindOf<T>::kind;
  info.className = QVTemplateClassName(info.kind);
  info.loaded = readRecord(reader, section, record, this);
  templates_.push_back(std::move(info));
  return templates_.back().loaded;
}

#define QV_ADD(Name, T)                                                                    \
  bool CQVControlTemplateCacheEntry::Name(CQVIniFileReader* reader, const char* section) { \
    return addTemplate<T>(reader, section);                                                \
  }
QV_ADD(AddDialogTemplate, tagsQVDialogTemplate)
QV_ADD(AddStaticTemplate, tagSQVCFGStatic)
QV_ADD(AddUniButtonTemplate, tagSQVCFGUniButton)
QV_ADD(AddMenuTemplate, tagsQVMenuTemplate)
QV_ADD(AddEditTemplate, tagsQVEditTemplate)
QV_ADD(AddComboBoxTemplate, tagSQVCFGComboBox)
QV_ADD(AddListBoxTemplate, tagsQVListBoxTemplate)
QV_ADD(AddRichEditTemplate, tagSQVCFGRichEdit)
QV_ADD(AddDateTimeTemplate, tagSQVCFGDateTime)
QV_ADD(AddScrollBarTemplate, tagSQVCFGScrollBar)
QV_ADD(AddSpinButtonTemplate, tagSQVCFGSpinButton)
QV_ADD(AddFaderTemplate, tagSQVCFGFader)
QV_ADD(AddKnobTemplate, tagSQVCFGKnob)
QV_ADD(AddPeakMeterTemplate, tagSQVCFGPeakMeter)
QV_ADD(AddColorFrameTemplate, tagSQVCFGColorFrame)
QV_ADD(AddColorTableTemplate, tagSQVCFGFarbTafel)
#undef QV_ADD

int CQVControlTemplateCacheEntry::FindTemplate(const char* name) const {
  if (name == nullptr || templates_.empty()) return -1;
  size_t low = 0, high = templates_.size();
  size_t previous = static_cast<size_t>(-1);
  for (;;) {
    const size_t mid = (low + high) / 2;
    if (mid == previous || mid >= templates_.size()) return -1;
    const int c = std::strcmp(name, templates_[mid].name.c_str());
    if (c == 0) return static_cast<int>(mid);
    if (c < 0)
      high = mid;
    else
      low = mid;
    previous = mid;
  }
}

TemplateInfo CQVControlTemplateCacheEntry::GetTemplate(int index) const {
  if (index < 0 || index >= GetTemplateCount()) return TemplateInfo{};
  return templates_[static_cast<size_t>(index)];
}

CQV_DIB* CQVControlTemplateCacheEntry::GetDib(const char* section, const char* key,
                                              const char* defaultName) {
  char name[255];
  name[0] = 0;
  if (reader_ && section != nullptr && key != nullptr)
    reader_->GetString(section, key, "", name, sizeof name);
  if (name[0] == 0) {
    if (defaultName == nullptr) return nullptr;
    return GetDibByName(defaultName);
  }
  return GetDibByName(name);
}

CQV_DIB* CQVControlTemplateCacheEntry::GetDibByName(const char* name) {
  if (name == nullptr) return nullptr;
  auto it = bitmaps_.find(name);
  if (it == bitmaps_.end()) return nullptr;
  TemplateBitmap& bitmap = it->second;
  if (bitmap.dib == nullptr && !bitmap.path.empty()) {
    CQV_DIBList* list = GetDIBList();
    if (list == nullptr) return nullptr;
    const std::string path =
        QVResolveTemplatePath(hasDriveLetter(bitmap.path) ? bitmap.path : folder_ + bitmap.path);
    bitmap.dib = static_cast<CQV_DIB*>(list->Acquire(path.c_str(), false));
    if (bitmap.dib == nullptr)
      plat::log(plat::LogLevel::Warning, "%s:%d: template bitmap \"%s\" cannot be loaded", __FILE__,
                __LINE__, path.c_str());
  }
  return bitmap.dib;
}

bool CQVControlTemplateCacheEntry::BaseChainLoops(const char* section) const {
  if (!reader_ || section == nullptr) return false;
  // Sections are looked up as the reader does (without case); a loop is a
  // base that leads back to a section already on the way.
  std::set<std::string> seen;
  std::string current = section;
  for (;;) {
    std::string lower = current;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!seen.insert(lower).second) return true;
    char base[qvtemplate::kValueSize];
    if (!qvtemplate::ReadText(reader_.get(), current.c_str(), "baseTemplate", base)) return false;
    current = base;
  }
}

// ---------------------------------------------------------------------------
// The template cache of the utilities object.

CQVControlTemplateCacheEntry* CQVGUIUtils::GetTemplateFile(const char* folder,
                                                           const char* fileName) {
  if (folder == nullptr || fileName == nullptr) return nullptr;
  for (CQVTemplateCacheRecord& r : templateCache_) {
    if (r.entry != nullptr && equalNoCase(r.fileName, fileName) && equalNoCase(r.folder, folder)) {
      ++r.users;
      return r.entry;
    }
  }
  auto* entry = new CQVControlTemplateCacheEntry();
  if (!entry->Load(folder, fileName)) {
    delete entry;
    return nullptr;
  }
  templateCache_.push_back(CQVTemplateCacheRecord{fileName, folder, entry, 1});
  return entry;
}

bool CQVGUIUtils::ReleaseTemplateFile(CQVControlTemplateCacheEntry* entry) {
  if (entry == nullptr) return false;
  auto it = std::find_if(templateCache_.begin(), templateCache_.end(),
                         [&](const CQVTemplateCacheRecord& r) { return r.entry == entry; });
  if (it == templateCache_.end()) return false;
  if (--it->users > 0) return true;
  templateCache_.erase(it);
  delete entry;
  return true;
}

CQVControlTemplateCacheEntry* GetTemplateFile(const char* folder, const char* fileName) {
  return GetGUIUtils().GetTemplateFile(folder, fileName);
}

bool ReleaseTemplateFile(CQVControlTemplateCacheEntry* entry) {
  return GetGUIUtils().ReleaseTemplateFile(entry);
}

void ClearTemplateCache() { GetGUIUtils().ClearTemplateCache(); }
