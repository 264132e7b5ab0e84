// The library's tab control: a "SysTabControl32" window of the layer whose
// tabs, with QVTC_FLG_BUTTONS set by the owning code, are a row of skinned
// buttons (CQV_UniButton, siblings of the control) that select the tabs,
// and whose page, with QVTC_FLG_PAINTPAGE, is painted by its listeners.
//
// The owning code fills m_Buttons (one per tab, in tab order; each button
// owned by its row) and registers the control as each button's listener. A
// press selects the matching tab, tells the parent (WM_NOTIFY
// TCN_SELCHANGE) and unchecks the other buttons; the release checks it.
//
// User-interface thread only; the accumulator's busy mark keeps the
// notification from re-entering.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQV_UniButton.h"
#include "RIRIDLibraries/ririd/Source/QVListener.h"
#include "platform/ui/wnd/TabControl.h"
#include "platform/ui/wnd/Window.h"

constexpr uint32_t QVTC_FLG_BUTTONS = 0x1, QVTC_FLG_PAINTPAGE = 0x4;

// A tab's button and its name.
struct tagSQVTCButton {
  std::string name;
  std::unique_ptr<CQV_UniButton> button;
};

class CQV_TabCtrlListener : public CQV_Listener {
 public:
  ~CQV_TabCtrlListener() override = default;
  // The page below the tab row, in the control's client coordinates.
  virtual void OnPaintPage(CQV_Sender*, plat::HDC, const plat::Rect*) {}
};

class CQV_TabCtrlListenerAccu : public CQV_ListenerAccu {
 public:
  static constexpr uint32_t kBitPaintPage = 0x1;
  CQV_TabCtrlListenerAccu() { UseBusyMark(true); }

 protected:
  void NotifyPaintPage(CQV_Sender* s, plat::HDC dc, const plat::Rect* page) {
    NotifyAll<CQV_TabCtrlListener>(kBitPaintPage,
                                   [&](CQV_TabCtrlListener* l) { l->OnPaintPage(s, dc, page); });
  }
};

class CQV_TabCtrl : public plat::WindowBehavior,
                    public CQV_UniButtonListener,
                    public CQV_TabCtrlListenerAccu {
 public:
  CQV_TabCtrl() = default;
  ~CQV_TabCtrl() override;

  int AddListener(CQV_TabCtrlListener* l, uint32_t mask = 0) {
    return CQV_TabCtrlListenerAccu::AddListener(l, mask);
  }

  bool Create(plat::DWORD style, const plat::Rect& rect, plat::HWND parent, plat::UINT id);
  bool SubclassDlgItem(plat::UINT id, plat::HWND parent);

  // The button's row, or -1.
  int FindButton(const CQV_UniButton* button) const;
  // The button's window rectangle in the parent's client area; empty for a
  // row without a button window or a bad index.
  void GetItemRect(int index, plat::Rect* out) const;
  // Unchecks every button but the selected one, which is checked when
  // `check` is set (and left as it is otherwise).
  void UpdateButtonStates(int selected, bool check);

  void OnButtonPressed(CQV_Sender* s, unsigned keys, const plat::Point* p) override;
  void OnButtonReleased(CQV_Sender* s, unsigned keys, const plat::Point* p) override;

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

  std::unique_ptr<plat::WindowBehavior> m_pChild;  // deleted with the control
  uint32_t m_dwFlags = 0;                          // QVTC_FLG_*
  std::vector<std::unique_ptr<tagSQVTCButton>> m_Buttons;

 private:
  void layOutButtons();
  plat::Rect pageRect() const;
};
