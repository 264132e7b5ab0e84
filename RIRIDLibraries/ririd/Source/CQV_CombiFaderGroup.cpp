// The fader group: parallel entry selection across combined faders.
#include "RIRIDLibraries/ririd/Source/CQV_CombiFaderGroup.h"

CQV_CombiFaderGroup::CQV_CombiFaderGroup() = default;

// The registrations were undone in WM_DESTROY already when the window went
// first; then this finds nothing left to undo.
CQV_CombiFaderGroup::~CQV_CombiFaderGroup() { Clear(); }

plat::WindowBehavior* CQV_CombiFaderGroup::sibling(plat::UINT id) const {
  if (id == 0 || !plat::IsWindow(hwnd())) return nullptr;
  const plat::HWND parent = plat::GetParent(hwnd());
  if (parent == nullptr) return nullptr;
  const plat::HWND item = plat::GetDlgItem(parent, static_cast<int>(id));
  return item != nullptr ? plat::behaviorFromHandle(item) : nullptr;
}

CQV_CombiFader* CQV_CombiFaderGroup::GetFader(plat::UINT id) const {
  return dynamic_cast<CQV_CombiFader*>(sibling(id));
}

CQV_Static* CQV_CombiFaderGroup::GetLabel(plat::UINT id) const {
  return dynamic_cast<CQV_Static*>(sibling(id));
}

bool CQV_CombiFaderGroup::AddFader(plat::UINT faderId) {
  CQV_CombiFader* fader = GetFader(faderId);
  if (fader == nullptr) return false;
  faders_.push_back(std::make_unique<plat::UINT>(faderId));
  for (int i = 0; i < fader->GetEntryCount(); ++i)
    if (CQV_Edit* edit = fader->GetEdit(fader->GetEntry(i)->editId))
      edit->AddListener(static_cast<CQV_EditListener*>(this), 0);
  return true;
}

bool CQV_CombiFaderGroup::AddLabel(plat::UINT staticId) {
  if (GetLabel(staticId) == nullptr) return false;
  labels_.push_back(std::make_unique<plat::UINT>(staticId));
  return true;
}

void CQV_CombiFaderGroup::Clear() {
  for (auto it = faders_.rbegin(); it != faders_.rend(); ++it) {
    if (CQV_CombiFader* fader = GetFader(**it))
      for (int i = 0; i < fader->GetEntryCount(); ++i)
        if (CQV_Edit* edit = fader->GetEdit(fader->GetEntry(i)->editId))
          edit->RemoveListener(static_cast<CQV_EditListener*>(this));
    it->reset();
  }
  faders_.clear();
  labels_.clear();
}

CQV_CombiFader* CQV_CombiFaderGroup::FindFaderByEdit(plat::UINT editId, plat::UINT* faderId) const {
  for (const auto& id : faders_) {
    CQV_CombiFader* fader = GetFader(*id);
    if (fader == nullptr || fader->FindEntry(editId, nullptr) == nullptr) continue;
    if (faderId != nullptr) *faderId = *id;
    return fader;
  }
  return nullptr;
}

void CQV_CombiFaderGroup::SetEditCursors(uint16_t plain, uint16_t ctrl, uint16_t shift) {
  for (const auto& id : faders_)
    if (CQV_CombiFader* fader = GetFader(*id)) fader->SetEditCursors(plain, ctrl, shift);
}

void CQV_CombiFaderGroup::SelectEntry(plat::UINT faderId, plat::UINT editId) {
  CQV_CombiFader* chosen = GetFader(faderId);
  int index = -1;
  if (chosen == nullptr || chosen->FindEntry(editId, &index) == nullptr) return;
  for (const auto& id : faders_) {
    CQV_CombiFader* fader = GetFader(*id);
    if (fader == nullptr) continue;
    if (const QVCombiFaderEntry* entry = fader->GetEntry(index)) fader->SelectEdit(entry->editId);
  }
  for (size_t i = 0; i < labels_.size(); ++i) {
    CQV_Static* label = GetLabel(*labels_[i]);
    if (label == nullptr) break;
    label->SetActive(static_cast<int>(i) == index);
  }
}

void CQV_CombiFaderGroup::OnEditSetFocus(CQV_Sender* sender) {
  const plat::UINT editId = sender != nullptr ? static_cast<plat::UINT>(sender->m_nDetail) : 0;
  plat::UINT faderId = 0;
  if (FindFaderByEdit(editId, &faderId) != nullptr && faderId != 0) SelectEntry(faderId, editId);
}

void CQV_CombiFaderGroup::OnEditDestroy(CQV_Sender* sender) {
  if (sender == nullptr || sender->m_pSource == nullptr) return;
  static_cast<CQV_Edit*>(sender->m_pSource)->RemoveListener(static_cast<CQV_EditListener*>(this));
}

plat::LRESULT CQV_CombiFaderGroup::windowProc(plat::UINT msg, plat::WPARAM wParam,
                                              plat::LPARAM lParam) {
  if (msg == plat::WM_DESTROY) Clear();
  return CQV_SimpleControl::windowProc(msg, wParam, lParam);
}
