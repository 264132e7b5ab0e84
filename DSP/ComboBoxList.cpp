#include "DSP/ComboBoxList.h"

#include <atomic>
#include <cstring>
#include <new>
#include <strings.h>

namespace {

// Reads take the list's section for every step, up to four reader cursors.
constexpr CMRListSwitches kStringListSwitches{false, true, true, true};

std::atomic<ComboBoxDialogSend> dialogSend{nullptr};

}  // namespace

void SetComboBoxDialogSend(ComboBoxDialogSend send) { dialogSend.store(send); }
ComboBoxDialogSend GetComboBoxDialogSend() { return dialogSend.load(); }

CComboBoxList::CComboBoxList() : strings_(kStringListSwitches) {}

CComboBoxList::~CComboBoxList() { RemoveAll(); }

char* CComboBoxList::Copy(const char* text) {
  const size_t length = text ? std::strlen(text) : 0;
  char* copy = new (std::nothrow) char[length + 1]();
  if (copy && length) std::memcpy(copy, text, length);
  return copy;
}

bool CComboBoxList::UsesDialog() const { return dialog_ != nullptr && dialogSend.load(); }

intptr_t CComboBoxList::Send(int id, unsigned message, uintptr_t wParam, intptr_t lParam) {
  return dialogSend.load()(dialog_, id, message, wParam, lParam);
}

const char* CComboBoxList::At(int index) {
  if (index < 0) return nullptr;
  int i = 0;
  for (char* s = strings_.GetFirst(); s; s = strings_.GetNext(), ++i)
    if (i == index) return s;
  return nullptr;
}

void CComboBoxList::RemoveAll() {
  plat::CriticalSectionLock lock(walkLock_);
  while (strings_.GetFirst()) {
    char* text = strings_.RemoveCurrent();
    if (text == nullptr) break;
  }
  strings_.PurgeDeferred([](char* text) { delete[] text; }, true);
}

CComboBoxList& CComboBoxList::operator=(CComboBoxList& other) {
  if (&other == this) return *this;
  RemoveAll();
  selection_ = other.selection_;
  dialog_ = other.dialog_;
  plat::CriticalSectionLock theirs(other.walkLock_);
  plat::CriticalSectionLock mine(walkLock_);
  other.strings_.LockReader();
  for (char* s = other.strings_.GetFirst(); s; s = other.strings_.GetNext())
    if (char* copy = Copy(s); copy && !strings_.AddTail(copy)) delete[] copy;
  other.strings_.UnlockReader();
  return *this;
}

int CComboBoxList::GetCurSel(int id) {
  if (UsesDialog()) return static_cast<int>(Send(id, kCbGetCurSel, 0, 0));
  return selection_;
}

int CComboBoxList::SetCurSel(int id, int index) {
  if (UsesDialog())
    return static_cast<int>(Send(id, kCbSetCurSel, static_cast<uintptr_t>(index), 0));
  if (index < 0 || index > GetCount()) return -1;
  selection_ = index;
  return index;
}

int CComboBoxList::GetLBText(int id, int index, char* out) {
  if (UsesDialog())
    return static_cast<int>(
        Send(id, kCbGetLbText, static_cast<uintptr_t>(index), reinterpret_cast<intptr_t>(out)));
  if (out == nullptr) return -1;
  plat::CriticalSectionLock lock(walkLock_);
  const char* text = At(index);
  if (text == nullptr) text = "";
  const size_t length = std::strlen(text);
  std::memcpy(out, text, length + 1);
  return static_cast<int>(length);
}

int CComboBoxList::FindStringExact(int id, int start, const char* text) {
  if (UsesDialog())
    return static_cast<int>(Send(id, kCbFindStringExact, static_cast<uintptr_t>(start),
                                 reinterpret_cast<intptr_t>(text)));
  if (text == nullptr) return -1;
  plat::CriticalSectionLock lock(walkLock_);
  if (start < 0) start = 0;
  int i = 0, early = -1;
  for (char* s = strings_.GetFirst(); s; s = strings_.GetNext(), ++i) {
    if (strcasecmp(s, text) != 0) continue;
    if (i >= start) return i;
    if (early < 0) early = i;
  }
  return early;
}

int CComboBoxList::AddString(int id, const char* text) {
  if (UsesDialog())
    return static_cast<int>(Send(id, kCbAddString, 0, reinterpret_cast<intptr_t>(text)));
  char* copy = Copy(text);
  if (copy == nullptr) return -2;
  plat::CriticalSectionLock lock(walkLock_);
  if (!strings_.AddTail(copy)) {
    delete[] copy;
    return -2;
  }
  return static_cast<int>(strings_.GetCount()) - 1;
}

int CComboBoxList::InsertString(int id, int index, const char* text) {
  if (UsesDialog())
    return static_cast<int>(
        Send(id, kCbInsertString, static_cast<uintptr_t>(index), reinterpret_cast<intptr_t>(text)));
  char* copy = Copy(text);
  if (copy == nullptr) return -1;
  plat::CriticalSectionLock lock(walkLock_);
  const int count = static_cast<int>(strings_.GetCount());
  bool linked = false;
  if (index < 0 || index >= count) {
    linked = strings_.AddTail(copy);
  } else if (index == 0) {
    linked = strings_.AddHead(copy);
  } else {
    At(index - 1);  // leaves the cursor on item index - 1
    linked = strings_.InsertAfterCurrent(copy);
  }
  if (!linked) {
    delete[] copy;
    return -1;
  }
  return static_cast<int>(strings_.GetCount()) == count + 1 ? index : -1;
}

int CComboBoxList::DeleteString(int id, const char* text) {
  if (UsesDialog()) {
    const int found = static_cast<int>(
        Send(id, kCbFindStringExact, static_cast<uintptr_t>(-1), reinterpret_cast<intptr_t>(text)));
    if (found < 0) return -1;
    return static_cast<int>(Send(id, kCbDeleteString, static_cast<uintptr_t>(found), 0));
  }
  if (text == nullptr) return -1;
  plat::CriticalSectionLock lock(walkLock_);
  int i = 0;
  for (char* s = strings_.GetFirst(); s; s = strings_.GetNext(), ++i) {
    if (strcasecmp(s, text) != 0) continue;
    if (strings_.RemoveCurrent() == nullptr) return -1;
    strings_.PurgeDeferred([](char* removed) { delete[] removed; }, true);
    return i;
  }
  return -1;
}

int CComboBoxList::GetCount() { return static_cast<int>(strings_.GetCount()); }
