// The library's styled tooltip: a top-most pop-up (not the system tooltip)
// that an owner window creates once and then fills and shows on demand. It
// keeps a table of tools, each with an area in the owner, a text with a
// small tag mark-up, a style (borders, spacing, corner shape, header, body
// and footer rows), links that post actions to the owner and decoration
// images. Styles, links, link fonts and images are sections of the style
// file "Bitmaps/Default/surface.ini" of the program folder, read through
// the profile functions on every access.
//
// Mark-up (CQV_ToolTipMarkup.cpp): <TL INI="section">text</TL> a text link,
// <GL INI="section">text</GL> a bitmap link, </TT_STYLE INI="style"> reads
// a style into the tool, </TT_STATIC INI="image"> adds an image; "&name;"
// keeps only name. Each created link leaves one control character in the
// text (2 text link, 1 bitmap link).
//
// The window (CQV_ToolTip.cpp) lays the current tool out into lines and
// rows, wraps at the forced width, takes a plain, rounded or balloon shape,
// flips at the screen edges, follows the mouse over its links, posts
// WM_QVTOOLTIP_ACTION to its owner on a click and hides itself when the
// mouse leaves (check timer 739314).
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "platform/ui/gdi/Gdi.h"
#include "platform/ui/wnd/Window.h"

// Posted to the owner on a link click: wParam the action flag, lParam a
// pointer to the action text (flag below 4) or the text as a number.
constexpr unsigned WM_QVTOOLTIP_ACTION = 0x9025;
constexpr unsigned QVTT_CHECK_TIMER = 739314, QVTT_HOVER_TIMER = 739315;
constexpr uint32_t QVTT_FLG_VISIBLE = 0x2, QVTT_FLG_CHECKTIMER = 0x4, QVTT_FLG_GROWONLY = 0x8,
                   QVTT_FLG_ABOVE = 0x10, QVTT_FLG_SINGLELINE = 0x20, QVTT_FLG_MULTILINE = 0x40;
constexpr uint32_t QVTT_STYLE_ROUNDED = 0x1, QVTT_STYLE_BALLOON = 0x2;
// Row masks.
constexpr uint32_t QVTT_ROW_HEADER = 1, QVTT_ROW_BODY = 2, QVTT_ROW_FOOTER = 4, QVTT_ROW_ALL = 8,
                   QVTT_ROW_TIP = 16;
constexpr char QVTT_TEXTLINK_CHAR = 2, QVTT_BITMAPLINK_CHAR = 1;

struct sQVToolTipRow {
  plat::ColorRef background = 0;
  plat::ColorRef foreground = 0;
  int height = 0;
  int lines = 0;
  uint32_t alignment = 6;  // 0 left, 2 right, 6 centred
  plat::ColorRef borderColor = 0;
  int borderSize = 0;
  int spacing[4] = {3, 3, 3, 3};
};

struct sQVToolTipLink {
  plat::Rect rect{-1, -1, -1, -1};
  int bitmap = 0;  // 1 bitmap link, 0 text link
  std::shared_ptr<CQV_DIB> mover, press, plain;
  std::string text;
  plat::ColorRef plainColor = 0, moverColor = 0, pressColor = 0;
  int stretchLeft = -1, stretchRight = -1;
  uint32_t actionFlag = 0;
  std::string actionText;
  int fontIndex = 0;
  int state = 1;  // 1 plain, 2 mouse over, 3 pressed
};

struct sQVToolTipImage {
  std::shared_ptr<CQV_DIB> image;
  uint32_t row = 8;
  int startX = -1, startY = -1;
  uint8_t flag = 0;
  uint32_t alignment = 4;
  int hStretch[2] = {-1, -1};
  int vStretch[2] = {-1, -1};
};

struct sQVToolTipTool {
  plat::Rect rect{};
  int id = -1;
  std::string text;
  std::vector<plat::Size> lines;  // width, height per line (the layout)
  std::vector<sQVToolTipLink> links;
  uint32_t windowStyle = 0;
  plat::ColorRef borderColor = 0;
  int borderSize = 2;
  int spacing[4] = {3, 3, 3, 3};
  int rounded[2] = {11, 11};
  sQVToolTipRow header{plat::RGB(240, 240, 255)}, body{plat::RGB(255, 255, 225)},
      footer{plat::RGB(240, 240, 255)};
  std::vector<sQVToolTipImage> images;
  int forcedWidth = -1;
};

class CQV_ToolTip : public plat::WindowBehavior {
 public:
  CQV_ToolTip();
  ~CQV_ToolTip() override;

  virtual bool Create(plat::HWND owner, uint32_t classStyle, const char* styleName);
  int AddTool(const char* text, const plat::Rect* area);
  int SetToolRect(const char* text, int id, const plat::Rect* area);
  virtual int ShowTip(int id, const plat::Point* at, uint32_t flags);
  virtual bool ShowText(const char* text, const plat::Point* at, uint32_t flags);
  void Dismiss();
  void Hide();
  void SetDelay(unsigned ms) { delay_ = ms; }
  bool IsTool(int id) const { return findTool(id) != nullptr; }
  bool SelectTool(int id);
  sQVToolTipTool* FindTool(int id) { return findTool(id); }
  sQVToolTipTool* HitTestTool(plat::Point ownerClient);

  // Mark-up and styles (CQV_ToolTipMarkup.cpp).
  std::string ParseMarkup(const char* text);
  int ReadStyle(const char* style, int id, const std::filesystem::path* file = nullptr);
  int AddTextLink(const char* section, const char* text, int id,
                  const std::filesystem::path* file = nullptr);
  int AddGraphicLink(const char* section, const char* text, int id,
                     const std::filesystem::path* file = nullptr);
  int SetLinkFont(const char* section, int id, const std::filesystem::path* file = nullptr);
  bool AddImage(const char* section, int id);
  void SetRowAlignment(uint32_t rowMask, uint32_t alignment, int id);
  void SetBorder(uint32_t rowMask, plat::ColorRef color, int size, int id);
  void SetSpacing(uint32_t rowMask, int left, int top, int right, int bottom, int id);
  virtual int ReadColor(const std::filesystem::path& file, const char* section, const char* key,
                        plat::ColorRef* out);
  virtual int ReadOffsetRect(const char* section, const char* key, plat::Rect* out,
                             const plat::Rect* defaultRect, bool offset);

  // The process-wide style file and the program folder it is taken from.
  static std::filesystem::path StyleFilePath();
  static void SetProgramFolderForTesting(const std::filesystem::path& folder);

  // Queries.
  uint32_t GetFlags() const { return flags_; }
  int GetCurrentTool() const { return current_; }
  sQVToolTipTool& CurrentStyle() { return style_; }
  plat::Point GetContentOffset() const { return contentOffset_; }
  size_t GetFontCount() const { return fonts_.size(); }
  // The description of a font-table entry, null outside the table.
  const plat::LogFont* GetFontLogFont(size_t i) const {
    return i < fonts_.size() && fonts_[i].font ? &fonts_[i].font->logFont() : nullptr;
  }
  int GetTickCount() const { return ticks_; }

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;

 protected:
  virtual void OnLinkBitmapPath(std::filesystem::path&) {}
  virtual bool OnMayShow(int) { return true; }
  virtual unsigned OnActionMessage(unsigned message) { return message; }

 private:
  struct FontEntry {
    std::string name;
    std::unique_ptr<plat::Font> font;
  };
  void ensureSharedBitmaps();
  static void FreeSharedBitmaps();
  sQVToolTipTool* findTool(int id) const;
  sQVToolTipTool* toolFor(int id);  // -1: the current tool
  void layout();
  void layoutOnce(sQVToolTipTool& t, plat::HDC dc, plat::Size* size);
  int linkWidth(plat::HDC dc, const sQVToolTipLink& link);
  plat::Font* linkFont(const sQVToolTipLink& link);
  void paint();
  void paintBackground(plat::HDC dc, const sQVToolTipTool* t);
  void paintText(plat::HDC dc, sQVToolTipTool& t);
  void setLinkStates(plat::Point p);
  void onTimer(unsigned id);
  bool cursorOverTip() const;

  uint32_t flags_ = 0;
  plat::HWND owner_ = nullptr;
  plat::HWND underAnchor_ = nullptr;
  plat::Point anchor_{};
  int ticks_ = 0;
  std::vector<std::unique_ptr<sQVToolTipTool>> tools_;
  int current_ = 0;
  unsigned delay_ = 600;
  std::vector<FontEntry> fonts_;
  sQVToolTipTool style_;
  plat::Point contentOffset_{};
  bool buttonDown_ = false;
  std::unique_ptr<plat::Region> region_;
  // Action texts posted to the owner stay alive until the tooltip goes.
  std::deque<std::string> postedTexts_;
};
