// The library's rich edit control: a "RichEdit20A" window that can give up
// its own scroll bars for two skinned ones (CQV_ScrollBar) lying over the
// right and bottom strips of its non-client area. The skinned bars are its
// siblings, owned by it (their WM_HSCROLL / WM_VSCROLL come here), and learn
// the edit's scroll information from each EN_UPDATE it sends its parent;
// the edit's window region is cut so that the bars show where its own strips
// were, while its left and top borders stay.
//
// Bar indexes: 0 horizontal, 1 vertical, 3 both (DestroyScrollBars).
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "RIRIDLibraries/ririd/Source/CQV_ControlBase.h"
#include "RIRIDLibraries/ririd/Source/CQV_ScrollBar.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGRichEdit.h"
#include "platform/ui/wnd/Window.h"

constexpr uint32_t QVRE_OPT_NONE = 0, QVRE_FLAG_NONE = 0;

// The rich edit library's state: its module handle once loaded, freed at
// program exit. The library is built into the window layer, so "loading"
// takes a handle of ours; its absence is a switch of the layer's for tests.
class CQV_AFX_RICHEDITEX_STATE {
 public:
  CQV_AFX_RICHEDITEX_STATE() = default;
  ~CQV_AFX_RICHEDITEX_STATE();
  const void* m_hInstRichEdit20 = nullptr;
};
CQV_AFX_RICHEDITEX_STATE& AfxGetRichEditStateEx();
// The framework's own rich edit set-up must succeed, then "RICHED20.DLL" is
// loaded once; TRUE when its handle is there.
bool AfxInitRichEditEx();

class CQV_RichEditCtrlEx : public plat::WindowBehavior, public CQV_ControlBase {
 public:
  CQV_RichEditCtrlEx();
  ~CQV_RichEditCtrlEx() override;

  plat::HWND GetControlWindow() const override { return hwnd(); }

  virtual plat::LRESULT SetAutoURLDetect(bool on);
  // FALSE when the rich edit library cannot be had or the window not made.
  virtual bool Create(plat::DWORD style, const plat::Rect& rect, plat::HWND parent, plat::UINT id);
  void PreSubclassWindow() {}

  // FALSE for a null parent or record, a missing dialog item, or a failed
  // subclassing or creation.
  bool Setup(plat::HWND parent, plat::UINT id, const tagSQVCFGRichEdit* record);
  // The second argument is not read.
  void SetFlags(uint32_t flags, const void* ignored = nullptr);
  uint32_t GetFlags() const { return flags_; }
  // Only with QVRE_FLAG_USEQVSCROLLBARS and a parent: the bar set up from
  // record, or a plain child scroll bar with style over its strip.
  void CreateScrollBar(int which, plat::UINT id, plat::DWORD style, uint32_t barFlags,
                       const tagSQVCFGScrollBar* record);
  CQV_ScrollBar* GetScrollBar(int which, bool create);
  void DestroyScrollBars(int which);
  // The non-client widths (left, top, right, bottom) of the last
  // WM_NCCALCSIZE.
  const plat::Rect* GetMargins() const { return &margins_; }

  // The window region becomes the client rectangle grown by the margins,
  // less the bottom margin for which 0 or 3 and the right margin for which
  // 1 or 3, at the window's origin.
  static void SetScrollBarClipRegion(plat::HWND window, int which, const plat::Rect* margins);

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
  bool onChildNotify(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam,
                     plat::LRESULT* result) override;

 private:
  bool useBars() const { return (flags_ & QVRE_FLAG_USEQVSCROLLBARS) != 0; }
  // The window rectangle in the parent's client area and the client size.
  void measure(plat::Rect* window, plat::Size* client) const;
  std::unique_ptr<CQV_ScrollBar>& bar(int which) { return which == 1 ? vertical_ : horizontal_; }

  // On a plain bar: its scroll requests, which the window layer sends to the
  // bar's parent, go on to the rich edit, its owner.
  class OwnerRelay : public plat::WindowBehavior {
   public:
    explicit OwnerRelay(plat::HWND owner) : owner_(owner) {}
    bool onChildNotify(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam,
                       plat::LRESULT* result) override;

   private:
    plat::HWND owner_;
    bool relaying_ = false;
  };

  uint32_t flags_ = 0;
  std::unique_ptr<CQV_ScrollBar> horizontal_, vertical_;
  std::unique_ptr<OwnerRelay> relays_[2];
  plat::Rect margins_;
};
