// The dialog designer's registry, records and template files (see the header).
#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialogDesigner.h"

#include <algorithm>
#include <cstring>

#include "RIRIDLibraries/ririd/Source/CQVControlTemplateCacheEntry.h"
#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialog.h"

CQV_BeautyDialogDesigner::CQV_BeautyDialogDesigner() : layout_(new CQVLayoutManager) {
  if ((GetLibraryFlags() & QVLIB_FLG_DESIGNER_CLIENTPOS) != 0)
    flags_ |= QVBDD_FLAG_USE_DIALOG_CLIENT_POSITION;
}

CQV_BeautyDialogDesigner::~CQV_BeautyDialogDesigner() {
  // Objects the designer made itself.
  for (auto& r : records_)
    if (r.owned) delete r.object;
  records_.clear();
  layout_.reset();
  releaseTemplateFiles();
}

const CQV_BeautyDialogDesignerRegistryEntry* CQV_BeautyDialogDesigner::findEntry(
    const char* name) const {
  if (name == nullptr) return nullptr;
  for (const auto& e : registry_)
    if (e.name == name) return &e;
  return nullptr;
}

bool CQV_BeautyDialogDesigner::RegisterControlName(const char* name, int id,
                                                   plat::WindowBehavior* object,
                                                   plat::HWND parent) {
  if (name == nullptr || id == -1 || findEntry(name) != nullptr) return false;
  registry_.push_back({name, id, object, parent});
  return true;
}

bool CQV_BeautyDialogDesigner::UnregisterControlName(const char* name, int id) {
  if (name == nullptr) return false;
  for (auto it = registry_.begin(); it != registry_.end(); ++it) {
    if (it->name == name && it->id == id) {
      registry_.erase(it);
      return true;
    }
  }
  return false;
}

int CQV_BeautyDialogDesigner::GetControlId(const char* name) const {
  const auto* e = findEntry(name);
  return e != nullptr ? e->id : -1;
}

std::optional<std::string> CQV_BeautyDialogDesigner::GetControlName(int id) const {
  for (const auto& e : registry_)
    if (e.id == id) return e.name;
  return std::nullopt;
}

plat::WindowBehavior* CQV_BeautyDialogDesigner::GetControlWindow(const char* name) const {
  const auto* e = findEntry(name);
  if (e == nullptr) return nullptr;
  if (e->object != nullptr) return e->object;
  if (e->id > 0) {
    plat::HWND item = plat::GetDlgItem(GetDesignerDialog(), e->id);
    return item != nullptr ? plat::behaviorFromHandle(item) : nullptr;
  }
  return nullptr;
}

std::string CQV_BeautyDialogDesigner::GetNameOfWindow(const plat::WindowBehavior* object) const {
  if (object == nullptr) return {};
  for (const auto& r : records_)
    if (r.object == object) return r.name;
  return {};
}

plat::HWND CQV_BeautyDialogDesigner::GetControlParent(const char* name) const {
  const auto* e = findEntry(name);
  return e != nullptr ? e->parent : nullptr;
}

void CQV_BeautyDialogDesigner::releaseTemplateFiles() {
  // Only this dialog's use of each entry: other dialogs may share it.
  if (controlTemplates_ != nullptr) GetGUIUtils().ReleaseTemplateFile(controlTemplates_);
  if (dialogTemplates_ != nullptr) GetGUIUtils().ReleaseTemplateFile(dialogTemplates_);
  controlTemplates_ = nullptr;
  dialogTemplates_ = nullptr;
}

bool CQV_BeautyDialogDesigner::ReleaseLayout() {
  layout_.reset();
  if (dialogTemplates_ != nullptr) GetGUIUtils().ReleaseTemplateFile(dialogTemplates_);
  dialogTemplates_ = nullptr;
  return true;
}

int CQV_BeautyDialogDesigner::AppendControlRecord(
    const CQV_BeautyDialogDesignerControlRecord* record) {
  if (record == nullptr) return -1;
  records_.push_back(*record);
  return static_cast<int>(records_.size()) - 1;
}

int CQV_BeautyDialogDesigner::FindControlRecord(const char* name,
                                                CQV_BeautyDialogDesignerControlRecord* out) const {
  if (name == nullptr) return -1;
  for (size_t i = 0; i < records_.size(); ++i) {
    if (records_[i].name == name) {
      if (out != nullptr) *out = records_[i];
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool CQV_BeautyDialogDesigner::GetControlRecord(int index,
                                                CQV_BeautyDialogDesignerControlRecord* out) const {
  if (out == nullptr || index < 0 || index >= static_cast<int>(records_.size())) return false;
  *out = records_[static_cast<size_t>(index)];
  return true;
}

bool CQV_BeautyDialogDesigner::GetDialogInfo(CQV_BeautyDialogDesignerInfo* out) const {
  if (out == nullptr) return false;
  *out = info_;
  return true;
}

plat::Rect CQV_BeautyDialogDesigner::childRect(plat::HWND child) const {
  plat::Rect r;
  plat::GetWindowRect(child, &r);
  ScreenToParentClient(child, &r);
  return r;
}

int CQV_BeautyDialogDesigner::CaptureDialog() {
  auto* dialog = dynamic_cast<CQV_BeautyDialog*>(this);
  plat::HWND hwnd = GetDesignerDialog();
  if (dialog == nullptr || !plat::IsWindow(hwnd)) return 0;
  dialog->GetWindowRectClient(&info_.dialogRect);
  plat::GetClientRect(hwnd, &info_.clientRect);
  for (plat::HWND child : plat::childWindows(hwnd)) {
    bool described = false;
    for (auto& r : records_) {
      if (r.window == child) {
        r.rect = childRect(child);
        described = true;
      }
    }
    if (described) continue;
    CQV_BeautyDialogDesignerControlRecord record;
    if (MakeRecordForChild(child, &record)) records_.push_back(record);
  }
  return static_cast<int>(records_.size());
}

bool CQV_BeautyDialogDesigner::MakeRecordForChild(plat::HWND child,
                                                  CQV_BeautyDialogDesignerControlRecord* record) {
  if (record == nullptr || !plat::IsWindow(child)) return false;
  const auto name = GetControlName(plat::GetDlgCtrlID(child));
  if (!name) return false;
  *record = CQV_BeautyDialogDesignerControlRecord{};
  record->window = child;
  record->create = false;
  record->valid = false;
  record->name = *name;
  record->rect = childRect(child);
  record->type = "unknown";
  record->object = GetControlWindow(name->c_str());
  record->owned = record->object == nullptr;
  record->general = false;
  return true;
}

void CQV_BeautyDialogDesigner::SetDescriptionFolder(const std::string& folder) { folder_ = folder; }

void CQV_BeautyDialogDesigner::ReloadTemplateFiles() {
  // The new uses are taken before the old ones go, so an entry both name
  // stays loaded.
  CQVControlTemplateCacheEntry* controls = nullptr;
  CQVControlTemplateCacheEntry* dialogs = nullptr;
  if (!info_.controlTemplateFile.empty())
    controls = GetGUIUtils().GetTemplateFile(folder_.c_str(), info_.controlTemplateFile.c_str());
  if (!info_.dialogTemplateFile.empty())
    dialogs = GetGUIUtils().GetTemplateFile(folder_.c_str(), info_.dialogTemplateFile.c_str());
  releaseTemplateFiles();
  controlTemplates_ = controls;
  dialogTemplates_ = dialogs;
}

CQVControlTemplateCacheEntry* CQV_BeautyDialogDesigner::FindTemplateEntry(
    const char* templateName) const {
  if (templateName == nullptr || *templateName == 0) return nullptr;
  for (CQVControlTemplateCacheEntry* e : {controlTemplates_, dialogTemplates_})
    if (e != nullptr && e->GetReader() != nullptr && e->GetReader()->HasSection(templateName))
      return e;
  return nullptr;
}

bool CQV_BeautyDialogDesigner::TemplateExists(const char* templateName) const {
  if (controlTemplates_ == nullptr || templateName == nullptr) return false;
  for (CQVControlTemplateCacheEntry* e : {controlTemplates_, dialogTemplates_})
    if (e != nullptr && e->FindTemplate(templateName) >= 0) return true;
  return false;
}

bool CQV_BeautyDialogDesigner::CheckControlName(const char* name, bool registeredWanted) const {
  if (!registeredWanted) return findEntry(name) == nullptr;
  return GetControlId(name) > 0;
}

bool CQV_BeautyDialogDesigner::ApplyLayout(int width, int height) {
  return layout_ != nullptr && layout_->Apply(width, height);
}
