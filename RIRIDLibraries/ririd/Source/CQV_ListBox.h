// The library's list box: a "ListBox" window of the layer drawn by its
// wrapper (owner-drawn fixed items with strings) in four colours and a font,
// with optional skinned scroll bars beside and below it and flat scroll bars.
//
// The skinned bars (CQV_ScrollBar) are siblings of the list box in its
// parent, in a strip 10 pixels wide at its right and one 15 pixels high
// below it; the list box owns them, is their owner (their WM_VSCROLL and
// WM_HSCROLL scroll it) and keeps them in step with its items, top item and
// widest text. With a skinned bar the list box has no non-client area.
//
// Scroll flags: QVL_FLG_QV_VSCROLLBAR, QVL_FLG_QV_HSCROLLBAR and
// QVL_FLG_REFLECT_TO_PARENT, which keeps the selection change from the
// parent (the name is the constant table's; the bit means "not passed on").
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "RIRIDLibraries/ririd/Source/CQV_ScrollBar.h"
#include "RIRIDLibraries/ririd/Source/tagsQVListBoxTemplate.h"
#include "platform/ui/gdi/GdiObjects.h"
#include "platform/ui/wnd/Window.h"

class CQV_ListBox : public plat::WindowBehavior {
 public:
  CQV_ListBox();
  ~CQV_ListBox() override;

  // The record's steps in order: subclass, create, scroll flags, move,
  // colours, font, item height, flat bars, skinned bars. FALSE for a null
  // parent or record (nothing was set up), a missing item, a failed
  // subclassing or creation, or a skinned bar that could not be made.
  bool Setup(plat::HWND parent, plat::UINT id, const tagsQVListBoxTemplate* record);
  // Adoption and creation add LBS_OWNERDRAWFIXED | LBS_HASSTRINGS.
  void PreSubclassWindow();
  virtual void DrawItem(plat::DRAWITEMSTRUCT* dis);

  void SetColors(plat::ColorRef text, plat::ColorRef background, plat::ColorRef selectedText,
                 plat::ColorRef selectedBackground);
  // FALSE for a null font or one that cannot be made.
  bool SetFont(const plat::LogFont* font);
  void SetScrollFlags(uint32_t flags) { scrollFlags_ = flags; }
  uint32_t GetScrollFlags() const { return scrollFlags_; }
  // TRUE at once when the bar's scroll flag is off; FALSE without a window,
  // parent or record, or when the bar's setup fails.
  bool CreateScrollBar(bool vertical, const tagSQVCFGScrollBar* record);
  void UpdateScrollBars();
  // The widest item text in the list box's font (pixels).
  int GetWidestText();
  bool InitFlatScrollBars();
  CQV_ScrollBar* GetScrollBar(bool vertical) const { return vertical ? vBar_.get() : hBar_.get(); }
  plat::ColorRef GetTextColor() const { return text_; }
  plat::ColorRef GetBackgroundColor() const { return background_; }

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
  bool onChildNotify(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam,
                     plat::LRESULT* result) override;

 private:
  // The strip beside (vertical) or below the list box in its parent.
  plat::Rect barStrip(bool vertical) const;
  void placeBars();
  plat::Brush* backgroundBrush();

  plat::ColorRef text_ = 0, background_ = 0xFFFFFF, selectedText_, selectedBackground_;
  plat::HFONT font_ = nullptr;
  std::unique_ptr<CQV_ScrollBar> vBar_, hBar_;
  uint32_t scrollFlags_ = 0;
  std::unique_ptr<plat::Brush> brush_;
};
