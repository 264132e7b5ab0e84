// The frame's status bar: a control bar on the layer's "msctls_statusbar32"
// class (which draws the panes), laid out by the frame at the bottom.
//
// Panes come from indicator ids: ID_SEPARATOR (0) is the message pane;
// another id's pane is as wide as the id's title text (resource title) plus
// a margin. SBPS_STRETCH lets one pane take what the others leave. Texts
// go through SB_SETTEXT (SBPS_POPOUT raised, SBPS_NOBORDERS none);
// setMessageText of the frame writes pane 0.
//
// Main thread only.
#pragma once

#include "platform/ui/frame/ControlBar.h"
#include "platform/ui/wnd/StatusBar.h"

namespace plat {

constexpr UINT SBPS_NORMAL = 0x0000, SBPS_NOBORDERS = SBT_NOBORDERS, SBPS_POPOUT = SBT_POPOUT,
               SBPS_OWNERDRAW = SBT_OWNERDRAW, SBPS_DISABLED = 0x04000000,
               SBPS_STRETCH = 0x08000000;
constexpr int kStatusPaneMargin = 8, kStatusBarHeight = 22;

class StatusBar : public ControlBar {
 public:
  bool create(FrameWindow* frame, DWORD barStyle = CBRS_BOTTOM, UINT id = AFX_IDW_STATUS_BAR);
  bool setIndicators(const std::vector<UINT>& ids);
  int paneCount() const { return static_cast<int>(panes_.size()); }
  void setPaneInfo(int index, UINT id, UINT style, int width);
  void getPaneInfo(int index, UINT* id, UINT* style, int* width) const;
  UINT paneStyle(int index) const;
  void setPaneStyle(int index, UINT style);
  bool setPaneText(int index, const std::string& text, bool update = true);
  std::string paneText(int index) const;
  // The pane's rectangle (client coordinates).
  bool getItemRect(int index, Rect* r) const;
  // The width a text needs in the bar's font.
  int textWidth(const std::string& text) const;

  Size calcFixedLayout(bool stretch, bool horz) override;
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  struct Pane {
    UINT id = 0;
    UINT style = 0;
    int width = 0;
    std::string text;
  };
  // SB_SETPARTS from the widths, the stretching pane taking the rest.
  void applyParts();
  std::vector<Pane> panes_;
};

}  // namespace plat
