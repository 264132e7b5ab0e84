// The combined fader: one fader that serves several numeric edit fields
// (CQV_Edit) of the same dialog, one at a time. Each edit is an entry with
// its own fader range, default and double-click memory; the selected entry
// lends these to the fader. Moving the fader writes the converted value into
// the selected edit; a value the selected edit takes over (its text set, or
// the focus lost after typing) moves the fader; giving an edit the keyboard
// focus selects it.
//
// The conversion between fader positions and edit values is linear between
// the entry's range and the edit's limits, unless the dialog answers the
// request: with QVCF_XFLG_UPDATEMESSAGE it goes to the parent as
// WM_QVCOMBIFADER_CONVERT (wParam MAKEWPARAM(fader id, 100), lParam the
// address of a QVCombiFaderConversion), otherwise to the entry's callback
// when it has one. QVCF_XFLG_NOUPDATE stops all synchronising.
//
// A typed value far outside the edit's limits is clamped to the entry's
// range in floating point before it becomes an int position, so "1e30"
// gives the entry maximum rather than an overflowed position.
//
// Sibling edits are found by id through the parent's dialog items and the
// behaviour's class; a missing one is skipped silently.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQV_Edit.h"
#include "RIRIDLibraries/ririd/Source/CQV_Fader.h"

constexpr plat::UINT WM_QVCOMBIFADER_CONVERT = 0x9028;
// The high word of the conversion message's wParam.
constexpr int QVCF_CONVERT_TAG = 100;

// The conversion request a combined fader hands to the dialog.
struct QVCombiFaderConversion {
  int32_t handled = 0;     // set nonzero by a receiver that filled in the answer
  int32_t faderId = 0;     // dialog control id of the combined fader
  int16_t direction = 0;   // nonzero: edit value to fader position; 0: the reverse
  int32_t editId = 0;      // control id of the edit concerned
  int32_t position = 0;    // the fader position; the answer when direction is nonzero
  float editValue = 0.0f;  // the edit's parsed value; the answer when direction is 0
};

// Called instead of sending the conversion message: (dialog, message,
// wParam, lParam) as a window procedure gets them; the result is not used.
using QVCombiFaderCallback = plat::LRESULT (*)(plat::HWND, plat::UINT, plat::WPARAM, plat::LPARAM);

struct QVCombiFaderEntry {
  plat::UINT editId = 0;
  int minimum = 0;
  int maximum = 0;
  int defaultValue = 0;
  int savedValue = 0;  // the fader's double-click memory for this entry
  QVCombiFaderCallback callback = nullptr;
};

class CQV_CombiFader : public CQV_Fader, public CQV_EditListener {
 public:
  static constexpr const char* kClassName = "CQV_CombiFader";

  CQV_CombiFader();
  ~CQV_CombiFader() override;

  // FALSE (nothing added) when editId names no CQV_Edit sibling.
  bool AddEntry(plat::UINT editId, int min, int max, int def,
                QVCombiFaderCallback callback = nullptr);
  void ClearEntries();
  void SelectEdit(plat::UINT editId);
  // 0 when no entry is selected.
  plat::UINT GetSelectedEdit() const;
  int GetEntryCount() const { return static_cast<int>(entries_.size()); }
  QVCombiFaderEntry* GetEntry(int index) const;
  QVCombiFaderEntry* FindEntry(plat::UINT editId, int* index) const;
  CQV_Edit* GetEdit(plat::UINT editId) const;
  int GetEditText(plat::UINT editId, char* buffer, int size) const;
  void EnableEntry(plat::UINT editId, bool enable);
  // SetCursors of every entry's edit.
  void SetEditCursors(uint16_t plain, uint16_t ctrl, uint16_t shift);
  void SyncEdit(plat::UINT editId, bool toFader);

  void SetValue(int v) override;
  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

  // CQV_EditListener: OnEditTextSet is the edit's new-value report.
  void OnEditTextSet(CQV_Sender* sender) override;
  void OnEditSetFocus(CQV_Sender* sender) override;
  void OnEditEnable(CQV_Sender* sender, bool enable) override;
  // A dialog's edits are destroyed before the fader that follows them, so
  // that WM_DESTROY can no longer find them: the registration is undone
  // when the edit reports its own destruction instead.
  void OnEditDestroy(CQV_Sender* sender) override;

 private:
  CQV_Edit* selectedEdit() const;

  std::vector<std::unique_ptr<QVCombiFaderEntry>> entries_;
  int selected_ = -1;
  int busy_ = 0;
};
