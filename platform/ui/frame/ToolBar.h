// The tool bar: a control bar of buttons cut from one bitmap strip (image i
// at x = i * image width), each with a command id, and separators.
//
// Buttons are laid out in one row when docked at the top or bottom or
// floating at the MRU width, in one column at the sides, and wrapped into
// rows for a floating width or height (calcDynamicLayout). The idle pass
// enables and checks them through the frame's command route (a command
// nobody handles greys its button). A click sends the dock site
// WM_COMMAND (id, BN_CLICKED, the bar); a check box button toggles first.
// With CBRS_FLYBY the status line shows the button's prompt while the
// pointer is over it. Painting offers the owner NM_CUSTOMDRAW (WM_NOTIFY to
// the dock site): CDDS_PREPAINT, then with CDRF_NOTIFYITEMDRAW
// CDDS_ITEMPREPAINT per button (CDRF_SKIPDEFAULT: the owner drew it), and
// CDDS_POSTPAINT with CDRF_NOTIFYPOSTPAINT. With CBRS_TOOLTIPS a pointer
// resting kToolTipDelayMs on a button asks the dock site for the tip
// (WM_NOTIFY TTN_NEEDTEXT, idFrom the command id, no TTF_IDISHWND); a frame
// answers with the part after "\n" of the command's title text, or all of
// it. The layer shows no tip window of its own; toolTipText tells the tip.
//
// Main thread only.
#pragma once

#include "platform/ui/frame/ControlBar.h"
#include "platform/ui/wnd/ListView.h"
#include "platform/ui/wnd/ToolTips.h"

namespace plat {

// Button styles and states (ours: style in the low word, state above).
constexpr UINT TBBS_BUTTON = 0x0, TBBS_SEPARATOR = 0x1, TBBS_CHECKBOX = 0x2, TBBS_CHECKED = 0x10000,
               TBBS_PRESSED = 0x20000, TBBS_DISABLED = 0x40000, TBBS_INDETERMINATE = 0x80000;
constexpr int kToolSeparator = 8, kToolBorder = 2;
constexpr UINT CDIS_GRAYED = 0x2, CDIS_DISABLED = 0x4, CDIS_CHECKED = 0x8;

class ToolBar : public ControlBar {
 public:
  bool create(FrameWindow* frame,
              DWORD barStyle = CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY |
                               CBRS_SIZE_DYNAMIC,
              UINT id = AFX_IDW_TOOLBAR);
  // ID_SEPARATOR (0) makes a separator; the other ids take the images in
  // order.
  void setButtons(const std::vector<UINT>& ids);
  // The strip stays the caller's. Large buttons: a larger image size.
  void setBitmap(HBITMAP strip) { strip_ = strip; }
  void setSizes(Size button, Size image);
  Size buttonSize() const { return button_; }

  int buttonCount() const { return static_cast<int>(buttons_.size()); }
  UINT buttonId(int index) const;
  UINT buttonStyle(int index) const;
  void setButtonStyle(int index, UINT style);
  int commandToIndex(UINT id) const;
  // The tip asked for the button under the pointer (empty: none).
  const std::string& toolTipText() const { return tip_; }
  static constexpr UINT_PTR kToolTipTimer = 0xE800;

  // Client coordinates, from the last layout.
  bool itemRect(int index, Rect* r) const;

  Size calcFixedLayout(bool stretch, bool horz) override;
  Size calcDynamicLayout(int length, DWORD mode) override;
  void onUpdateCmdUi(FrameWindow* target, bool disableIfNoHandler) override;
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 protected:
  void drawBar(HDC dc, const Rect& client) override;
  bool hitTestFree(Point client) const override;
  // The owner's answer to a custom-draw stage.
  virtual LRESULT customDraw(DWORD stage, HDC dc, const Rect& rc, UINT_PTR item, UINT state);

 private:
  struct Button {
    UINT id = 0;
    UINT style = 0;
    int image = -1;
    Rect rect;
  };
  // Lays the buttons out: a row (wrapping at wrapWidth, 0: never) or a
  // column; answers the size.
  Size layout(bool horz, int wrapWidth, bool keep);
  int hitButton(Point p) const;
  void drawButton(HDC dc, const Button& b);

  std::vector<Button> buttons_;
  HBITMAP strip_ = nullptr;
  Size button_{23, 22}, image_{16, 15};
  int pressed_ = -1, hover_ = -1;
  std::string tip_;
};

}  // namespace plat
