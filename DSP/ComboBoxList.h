// CComboBoxList: a list of strings with a current selection that answers the
// combo-box operations either through the combo box of an attached dialog or
// from its own string list. The denoiser keeps its noise-print names in one:
// while the denoiser dialog is open the calls go to the dialog's combo box
// (as CB_* messages through the hook the GUI tier installs), while it is
// closed the effect reads and changes the names and the selection here.
//
// Threads: any. The string list takes its own lock for every walk and every
// change, so an effect on a worker thread and the dialog on the main thread
// can use one list at the same time. Changes allocate.
#pragma once

#include <cstdint>

#include "AudioEffects/MRList.h"
#include "platform/base/Sync.h"

// Combo-box messages as the dialog's control receives them.
inline constexpr unsigned kCbAddString = 0x0143;
inline constexpr unsigned kCbDeleteString = 0x0144;
inline constexpr unsigned kCbGetCount = 0x0146;
inline constexpr unsigned kCbGetCurSel = 0x0147;
inline constexpr unsigned kCbGetLbText = 0x0148;
inline constexpr unsigned kCbInsertString = 0x014A;
inline constexpr unsigned kCbSetCurSel = 0x014E;
inline constexpr unsigned kCbFindStringExact = 0x0158;

// SendDlgItemMessage of the GUI tier: the message goes to the control `id`
// of the dialog window; its result. Installed at start-up; unset, a list
// with a dialog answers from its own strings.
using ComboBoxDialogSend = intptr_t (*)(void* dialog, int id, unsigned message, uintptr_t wParam,
                                        intptr_t lParam);
void SetComboBoxDialogSend(ComboBoxDialogSend send);  // null: none
ComboBoxDialogSend GetComboBoxDialogSend();

class CComboBoxList {
 public:
  CComboBoxList();
  virtual ~CComboBoxList();
  CComboBoxList(const CComboBoxList&) = delete;
  // Replaces the items, the selection and the dialog by the other list's.
  CComboBoxList& operator=(CComboBoxList& other);

  int GetCurSel(int id);
  // Own list: stores and returns index for 0 <= index <= count (the count
  // itself is accepted), else -1.
  int SetCurSel(int id, int index);
  // Copies the index-th text (empty when there is none); its length.
  int GetLBText(int id, int index, char* out);
  // Case-insensitive, from item start to the end, then from item 0 up to
  // start - 1; the index or -1.
  int FindStringExact(int id, int start, const char* text);
  int AddString(int id, const char* text);
  // Index below 0 or not below the count appends; 0 puts the text first;
  // otherwise after item index - 1. index when the count grew, else -1.
  int InsertString(int id, int index, const char* text);
  // Removes the first case-insensitive match; its index or -1.
  int DeleteString(int id, const char* text);
  int GetCount();
  void SetDialog(void* dialog) { dialog_ = dialog; }
  void* GetDialog() const { return dialog_; }
  void RemoveAll();

 private:
  intptr_t Send(int id, unsigned message, uintptr_t wParam, intptr_t lParam);
  bool UsesDialog() const;
  // The index-th text under the walk lock, null past the end.
  const char* At(int index);
  static char* Copy(const char* text);

  int32_t selection_ = 0;
  CMRList<char> strings_;
  void* dialog_ = nullptr;
  plat::CriticalSection walkLock_;
};
