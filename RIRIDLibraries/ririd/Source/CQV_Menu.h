// The library's owner-drawn pop-up menu. A CQV_Menu owns a menu of the
// window layer whose entries carry CQV_MenuItem records as item data and are
// measured (WM_MEASUREITEM) and drawn (WM_DRAWITEM) by the menu itself in
// the look of a menu template: colours, four fonts, margins, headline items,
// the default item, check marks, separators and optional pictures. The
// owner tracks the handle with the layer's TrackPopupMenu and acts on the
// chosen command; the combo box and the program's dynamic pop-up menus do.
//
// Owner drawing reaches the menu through its owner window: a skinned dialog
// routes WM_MEASUREITEM with QVBDLG_FLG_MEASUREPOPUPITEMS and every menu
// WM_DRAWITEM; other windows call OnMeasureMenuItem and OnDrawMenuItem.
//
// Listeners (CQV_MenuListener, mask 0x1) hear of every item drawn.
//
// User-interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "RIRIDLibraries/ririd/Source/QVListener.h"
#include "RIRIDLibraries/ririd/Source/tagsQVMenuTemplate.h"
#include "platform/ui/gdi/Icon.h"
#include "platform/ui/wnd/Menu.h"

// The unnamed option bit that takes the disabled colour.
constexpr uint32_t QVM_OPT_NONE = 0, QVM_OPT_DISABLEDCOLOR = 0x2;
constexpr uint32_t QVM_FLG_NONE = 0;
// Item flags of CQV_MenuItem.
constexpr uint32_t QVM_ITEM_HEADLINE = 0x2, QVM_ITEM_HEADLINE_UNDERLINED = 0x4;

class CQV_MenuItem {
 public:
  CQV_MenuItem(uint32_t id, std::string text, uint32_t flags)
      : m_nId(id), m_strText(std::move(text)), m_nFlags(flags) {}
  virtual ~CQV_MenuItem() = default;

  bool SetPicture(const CQV_DIBBase* source);
  // Width and absolute height; -1, -1 without a picture.
  plat::Size GetPictureSize() const;
  bool DrawPicture(plat::Point topLeft, plat::HDC dc) const;
  plat::HICON GetIcon(int* size) const {
    if (size != nullptr) *size = m_nIconSize;
    return m_hIcon;
  }
  const CQV_DIB* GetPicture() const { return m_pPicture.get(); }
  bool IsHeadline() const {
    return (m_nFlags & (QVM_ITEM_HEADLINE | QVM_ITEM_HEADLINE_UNDERLINED)) != 0;
  }

  uint32_t m_nId;
  std::string m_strText;
  plat::HICON m_hIcon = nullptr;  // not owned
  int m_nIconSize = 0;
  uint32_t m_nFlags;

 private:
  std::unique_ptr<CQV_DIB> m_pPicture;
};

class CQV_Menu;

class CQV_MenuListener : public CQV_Listener {
 public:
  // The sender carries the menu and its handle (in place of a control id).
  virtual void OnMenuDrawItem(CQV_Sender*, plat::HDC, plat::DRAWITEMSTRUCT*, CQV_MenuItem*) {}
};

class CQV_MenuListenerAccu : public CQV_ListenerAccu {
 public:
  static constexpr uint32_t kDrawItem = 0x1;
  void NotifyMenuDrawItem(CQV_Sender* s, plat::HDC dc, plat::DRAWITEMSTRUCT* dis,
                          CQV_MenuItem* item) {
    NotifyAll<CQV_MenuListener>(kDrawItem, [&](auto* l) { l->OnMenuDrawItem(s, dc, dis, item); });
  }
};

// The look of a menu: the template record without its option and flag words.
using CQV_MenuLook = tagsQVMenuTemplate;

class CQV_Menu : public CQV_MenuListenerAccu {
 public:
  explicit CQV_Menu(plat::HMENU source = nullptr, uint32_t flags = QVM_DEFAULT_FLAGS);
  ~CQV_Menu() override;
  CQV_Menu(const CQV_Menu&) = delete;
  CQV_Menu& operator=(const CQV_Menu&) = delete;

  plat::HMENU GetSafeHmenu() const { return menu_; }
  // The menu object that owns a handle, or null.
  static CQV_Menu* FromHandle(plat::HMENU menu);

  // Building.
  // LoadFromResource with id 0, then EnsureCreated.
  void Init();
  void EnsureCreated();
  bool AppendItem(unsigned flags, unsigned id, const char* text, uint32_t itemFlags = 0);
  bool InsertItem(unsigned position, unsigned flags, uintptr_t idOrHandle, const char* text);
  // AppendSubMenu in the control services.
  bool AppendPopup(plat::HMENU source, const char* text, uint32_t itemFlags = 0);
  void AppendFromHMenu(plat::HMENU source);
  void AppendFromMenu(plat::HMENU source, uint32_t flags);
  // The program keeps no menu resources: every id leaves the menu empty,
  // with the flags and pictures taken.
  bool LoadFromResource(unsigned id, uint32_t flags, const CQV_DIBBase* const* pictures = nullptr,
                        unsigned pictureCount = 0);
  bool LoadFromResourceName(const char* name, uint32_t flags);
  // RemoveAll in the control services.
  void RemoveAllItems();
  void SetFlags(uint32_t flags) { flags_ = flags; }
  uint32_t GetFlags() const { return flags_; }
  CQV_MenuItem* GetItemData(unsigned item, bool byPosition) const;
  int GetMenuString(unsigned item, std::string& text, unsigned flags) const;
  int GetMenuString(unsigned item, char* buffer, int size, unsigned flags) const;

  // Look; all but SetItemMargins reach every sub-menu too.
  // SetTextColors.
  void SetTextColors(plat::ColorRef text, plat::ColorRef selectedText);
  // SetDisabledColor in the control services.
  void SetDisabledTextColor(plat::ColorRef color);
  // SetBackgroundColors in the control services.
  void SetColors(plat::ColorRef background, plat::ColorRef selection);
  void SetHeadlineColors(plat::ColorRef background, plat::ColorRef text, plat::ColorRef line);
  void SetDefaultItem(const plat::LogFont* font, plat::ColorRef text, plat::ColorRef selectedText);
  // SetTextFont in the control services.
  void SetFont(const plat::LogFont* font);
  void SetTextHeights(int text, int selectedText);
  void SetItemMargins(const plat::Rect& margins);
  // ApplyLook in the control services.
  bool ApplyProps(const tagsQVMenuTemplate* look);
  // The look of menus made afterwards.
  static void SetDefaultMenuLook(const CQV_MenuLook* look);
  // The menu background through the layer's SetMenuInfo; null (and the
  // system's background stays) while SetMenuInfo counts as missing.
  plat::HBRUSH SetBackgroundColor(plat::ColorRef color);
  static void SetMenuInfoMissingForTesting(bool missing);

  const CQV_MenuLook& GetLook() const { return look_; }
  const std::vector<std::unique_ptr<CQV_Menu>>& GetSubMenus() const { return subMenus_; }
  const std::vector<std::unique_ptr<CQV_MenuItem>>& GetItems() const { return items_; }
  // The pictures the items take in turn (QVM_FLG_CUSTOM_PICTURES).
  const std::vector<std::unique_ptr<CQV_DIB>>& GetPictures() const { return pictures_; }
  int m_nArrowStyle = 0;  // 0: "\t>>" after the text; else a drawn triangle

  // Owner drawing.
  virtual void MeasureItem(plat::MEASUREITEMSTRUCT* mis);
  virtual void DrawItem(plat::DRAWITEMSTRUCT* dis);
  // A WM_MEASUREITEM of the window: menu entries go to the menu the window
  // tracks that holds the entry; true when a menu measured it.
  static bool OnMeasureMenuItem(plat::HWND window, plat::MEASUREITEMSTRUCT* mis);
  // A WM_DRAWITEM of a menu entry: the menu that owns the handle draws it.
  static bool OnDrawMenuItem(plat::DRAWITEMSTRUCT* dis);
  // The text DrawItemText draws: five spaces, the text and the sub-menu
  // mark, with the ampersand rule of QVM_FLG_NOMNEMONICS.
  static std::string FormatItemText(const std::string& text, uint32_t flags, bool subMenuMark);

 private:
  CQV_MenuItem* makeItem(unsigned id, const char* text, uint32_t itemFlags, bool pictureFirst);
  void givePicture(CQV_MenuItem* item);
  void MeasureText(CQV_MenuItem* item);
  bool ownsItem(const CQV_MenuItem* item) const;
  bool isDefaultItem(const CQV_MenuItem* item) const;
  bool isSeparator(const CQV_MenuItem* item, unsigned id) const;
  void DrawHeadline(plat::DRAWITEMSTRUCT* dis, CQV_MenuItem* item);
  void DrawSeparator(plat::DRAWITEMSTRUCT* dis);
  void DrawEntry(plat::DRAWITEMSTRUCT* dis, CQV_MenuItem* item);
  void DrawItemText(plat::DRAWITEMSTRUCT* dis, CQV_MenuItem* item, bool selected);
  void DrawSubMenuArrow(plat::DRAWITEMSTRUCT* dis);
  void walkFrom(plat::HMENU source, bool wholeState);
  void attach(plat::HMENU menu);

  plat::HMENU menu_ = nullptr;
  bool isSubMenu_ = false;  // its handle belongs to the parent's menu
  uint32_t flags_;
  std::vector<std::unique_ptr<CQV_MenuItem>> items_;
  std::vector<std::unique_ptr<CQV_Menu>> subMenus_;
  CQV_MenuItem* widest_ = nullptr;
  CQV_MenuLook look_;
  std::unique_ptr<plat::Brush> background_;
  std::vector<std::unique_ptr<CQV_DIB>> pictures_;
};
