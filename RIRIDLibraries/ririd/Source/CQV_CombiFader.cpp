// The combined fader: entries, selection, conversion and synchronising.
#include "RIRIDLibraries/ririd/Source/CQV_CombiFader.h"

#include <cmath>
#include <cstdio>

namespace {

constexpr int kEditTextSize = 512;

plat::UINT senderId(const CQV_Sender* sender) {
  return sender != nullptr ? static_cast<plat::UINT>(sender->m_nDetail) : 0;
}

}  // namespace

CQV_CombiFader::CQV_CombiFader() = default;

CQV_CombiFader::~CQV_CombiFader() { ClearEntries(); }

CQV_Edit* CQV_CombiFader::GetEdit(plat::UINT editId) const {
  if (editId == 0 || !plat::IsWindow(hwnd())) return nullptr;
  const plat::HWND parent = plat::GetParent(hwnd());
  if (parent == nullptr) return nullptr;
  const plat::HWND item = plat::GetDlgItem(parent, static_cast<int>(editId));
  if (item == nullptr) return nullptr;
  return dynamic_cast<CQV_Edit*>(plat::behaviorFromHandle(item));
}

bool CQV_CombiFader::AddEntry(plat::UINT editId, int min, int max, int def,
                              QVCombiFaderCallback callback) {
  CQV_Edit* edit = GetEdit(editId);
  if (edit == nullptr) return false;
  auto entry = std::make_unique<QVCombiFaderEntry>();
  entry->editId = editId;
  entry->minimum = min;
  entry->maximum = max;
  entry->defaultValue = def;
  entry->savedValue = def;
  entry->callback = callback;
  entries_.push_back(std::move(entry));
  edit->SetLevel(static_cast<float>(GetValue()), static_cast<float>(max) - static_cast<float>(min));
  SyncEdit(editId, true);
  edit->AddListener(static_cast<CQV_EditListener*>(this), 0);
  return true;
}

void CQV_CombiFader::ClearEntries() {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (CQV_Edit* edit = GetEdit((*it)->editId))
      edit->RemoveListener(static_cast<CQV_EditListener*>(this));
    it->reset();
  }
  entries_.clear();
  selected_ = -1;
}

plat::UINT CQV_CombiFader::GetSelectedEdit() const {
  if (selected_ < 0 || selected_ >= GetEntryCount()) return 0;
  return entries_[static_cast<size_t>(selected_)]->editId;
}

QVCombiFaderEntry* CQV_CombiFader::GetEntry(int index) const {
  if (index < 0 || index >= GetEntryCount()) return nullptr;
  return entries_[static_cast<size_t>(index)].get();
}

QVCombiFaderEntry* CQV_CombiFader::FindEntry(plat::UINT editId, int* index) const {
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i]->editId != editId) continue;
    if (index != nullptr) *index = static_cast<int>(i);
    return entries_[i].get();
  }
  return nullptr;
}

int CQV_CombiFader::GetEditText(plat::UINT editId, char* buffer, int size) const {
  if (buffer == nullptr) return 0;
  CQV_Edit* edit = GetEdit(editId);
  if (edit == nullptr) return 0;
  return edit->GetText(buffer, size);
}

CQV_Edit* CQV_CombiFader::selectedEdit() const { return GetEdit(GetSelectedEdit()); }

void CQV_CombiFader::EnableEntry(plat::UINT editId, bool enable) {
  int index = -1;
  if (FindEntry(editId, &index) == nullptr) return;
  CQV_Edit* edit = GetEdit(editId);
  if (edit == nullptr) return;
  plat::EnableWindow(edit->hwnd(), enable);
  if (index == selected_) {
    EnableInput(enable, true);
    plat::EnableWindow(hwnd(), enable);
  }
}

void CQV_CombiFader::SetEditCursors(uint16_t plain, uint16_t ctrl, uint16_t shift) {
  for (const auto& entry : entries_)
    if (CQV_Edit* edit = GetEdit(entry->editId))
      edit->SetDragCursors(static_cast<short>(plain), static_cast<short>(ctrl),
                           static_cast<short>(shift));
}

void CQV_CombiFader::SelectEdit(plat::UINT editId) {
  if (editId == 0 || editId == GetSelectedEdit()) return;
  // Each entry keeps its own double-click memory.
  if (QVCombiFaderEntry* current = GetEntry(selected_)) current->savedValue = GetSavedValue();
  for (size_t i = 0; i < entries_.size(); ++i) {
    const QVCombiFaderEntry& entry = *entries_[i];
    CQV_Edit* edit = GetEdit(entry.editId);
    if (edit == nullptr) continue;
    if (entry.editId != editId) {
      edit->ShowActiveFrame(false);
      continue;
    }
    edit->ShowActiveFrame(true);
    selected_ = static_cast<int>(i);
    SetRangeEx(entry.minimum, entry.maximum, entry.defaultValue, entry.savedValue);
    const bool enabled = plat::IsWindowEnabled(edit->hwnd());
    EnableInput(enabled, true);
    plat::EnableWindow(hwnd(), enabled);
  }
  SyncEdit(editId, true);
}

void CQV_CombiFader::SyncEdit(plat::UINT editId, bool toFader) {
  if ((GetExtendedFlags() & QVCF_XFLG_NOUPDATE) != 0 || busy_ != 0) return;
  QVCombiFaderEntry* entry = FindEntry(editId, nullptr);
  CQV_Edit* edit = GetEdit(editId);
  const plat::HWND parent = plat::IsWindow(hwnd()) ? plat::GetParent(hwnd()) : nullptr;
  if (entry == nullptr || edit == nullptr || parent == nullptr) return;
  busy_ = 1;

  const int faderId = plat::GetDlgCtrlID(hwnd());
  int position = GetValue();
  char text[kEditTextSize] = {0};
  GetEditText(editId, text, kEditTextSize);
  float value = 0.0f;
  if (std::sscanf(text, "%f", &value) != 1) value = 0.0f;

  QVCombiFaderConversion request;
  request.handled = 0;
  request.faderId = faderId;
  request.direction = toFader ? 1 : 0;
  request.editId = static_cast<int32_t>(editId);
  request.position = position;
  request.editValue = value;
  const plat::WPARAM wParam = plat::MAKEWPARAM(faderId, QVCF_CONVERT_TAG);
  const auto lParam = reinterpret_cast<plat::LPARAM>(&request);
  if ((GetExtendedFlags() & QVCF_XFLG_UPDATEMESSAGE) != 0)
    plat::SendMessage(parent, WM_QVCOMBIFADER_CONVERT, wParam, lParam);
  else if (entry->callback != nullptr)
    entry->callback(parent, WM_QVCOMBIFADER_CONVERT, wParam, lParam);
  // The receiver may have removed entries or the edit: look them up again.
  entry = FindEntry(editId, nullptr);
  edit = GetEdit(editId);
  if (entry == nullptr || edit == nullptr) {
    busy_ = 0;
    return;
  }

  const double entryMin = entry->minimum, entryMax = entry->maximum;
  const double editMin = edit->GetMin(), editMax = edit->GetMax();
  if (toFader) {
    // Clamped into the entry's range while still floating point, so that a
    // value far outside the edit's limits cannot overflow the int position.
    double wanted;
    if (request.handled != 0)
      wanted = request.position;
    else if (editMax == editMin)
      wanted = entryMin;
    else
      wanted = entryMin + std::trunc((entryMax - entryMin) *
                                     (static_cast<double>(value) - editMin) / (editMax - editMin));
    if (!(wanted <= entryMax)) wanted = std::isnan(wanted) ? entryMin : entryMax;
    if (wanted < entryMin) wanted = entryMin;
    position = static_cast<int>(wanted);
    if (position != GetValue() && editId == GetSelectedEdit()) SetPosEx(position, false, false);
    edit->SetLevel(static_cast<float>(position - entry->minimum), edit->GetLevelRange());
  } else if (editId == GetSelectedEdit()) {
    double result;
    if (request.handled != 0)
      result = request.editValue;
    else if (entryMax == entryMin)
      result = editMin;
    else
      result = editMin + (position - entryMin) * (editMax - editMin) / (entryMax - entryMin);
    edit->SetValue(static_cast<float>(result), nullptr, true);
    edit->SetLevel(static_cast<float>(position - entry->minimum), edit->GetLevelRange());
  }
  busy_ = 0;
}

void CQV_CombiFader::SetValue(int v) {
  CQV_Fader::SetValue(v);
  if (selected_ >= 0) SyncEdit(GetSelectedEdit(), false);
}

plat::LRESULT CQV_CombiFader::windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) {
  switch (msg) {
    case plat::WM_LBUTTONDOWN: {
      CQV_Edit* edit = selectedEdit();
      if (edit != nullptr) plat::SetFocus(edit->hwnd());
      const plat::LRESULT r = CQV_Fader::windowProc(msg, wParam, lParam);
      // The fader's own handling takes the focus for itself; the selected
      // edit keeps it, so that typing goes on in the edit.
      edit = selectedEdit();
      if (edit != nullptr && plat::GetFocus() != edit->hwnd()) plat::SetFocus(edit->hwnd());
      return r;
    }
    case plat::WM_LBUTTONUP: {
      CQV_Edit* edit = selectedEdit();
      if (plat::GetParent(hwnd()) != nullptr && edit != nullptr &&
          plat::GetFocus() == edit->hwnd()) {
        plat::SendMessage(edit->hwnd(), plat::EM_SETSEL, 0, -1);
        plat::SendMessage(edit->hwnd(), plat::EM_SCROLLCARET, 0, 0);
      }
      return CQV_Fader::windowProc(msg, wParam, lParam);
    }
    case plat::WM_DESTROY:
      ClearEntries();
      return CQV_Fader::windowProc(msg, wParam, lParam);
    default:
      return CQV_Fader::windowProc(msg, wParam, lParam);
  }
}

void CQV_CombiFader::OnEditTextSet(CQV_Sender* sender) {
  const plat::UINT id = senderId(sender);
  if (id != 0 && id == GetSelectedEdit()) SyncEdit(id, true);
}

void CQV_CombiFader::OnEditSetFocus(CQV_Sender* sender) { SelectEdit(senderId(sender)); }

void CQV_CombiFader::OnEditEnable(CQV_Sender* sender, bool enable) {
  EnableEntry(senderId(sender), enable);
}

void CQV_CombiFader::OnEditDestroy(CQV_Sender* sender) {
  if (sender == nullptr || sender->m_pSource == nullptr) return;
  static_cast<CQV_Edit*>(sender->m_pSource)->RemoveListener(static_cast<CQV_EditListener*>(this));
}
