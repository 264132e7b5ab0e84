// The library's combo box: a "ComboBox" window of the layer with four looks
// chosen by its style flags.
//   - Enable/disable list (QVCB_STYLE_ENABLE_DISABLE): owner-drawn text
//     items; items without QVCB_DATA_ENABLE in their data draw grey and are
//     refused when chosen.
//   - Bitmap list (QVCB_STYLE_BITMAP): items show a bitmap (the item data),
//     with or without text.
//   - Button with popup menu (QVCB_STYLE_OTHER): the combo box stays hidden;
//     a skinned button in its place shows the current text (faces three-
//     sliced from the skin) and opens a skinned popup menu of the items, with
//     separators, menu breaks and an extra command menu mixed in.
//   - Custom combo (QVCB_CUSTOMCOMBO): a drop-down whose frame is a skin
//     picture and whose arrow is covered by a skinned drop button (id 101).
//     Its edit child stays the layer's plain edit.
// Selections reach the owner as CBN_SELENDOK and CBN_SELCHANGE, as
// WM_USER+350 (0x55E) after an accepted list selection and through the
// listeners (CQV_ComboBoxListener).
//
// User-interface thread only; each notification's guard bit keeps it from
// re-entering itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQVGenericBlt.h"
#include "RIRIDLibraries/ririd/Source/CQV_ControlBase.h"
#include "RIRIDLibraries/ririd/Source/CQV_DIB.h"
#include "RIRIDLibraries/ririd/Source/CQV_Menu.h"
#include "RIRIDLibraries/ririd/Source/CQV_UniButton.h"
#include "RIRIDLibraries/ririd/Source/tagSQVCFGComboBox.h"
#include "platform/ui/wnd/Window.h"

// Style flags (0x80 and 0x400 carry no name in the library's constant table).
constexpr uint32_t QVCB_STYLE_NONE = 0, QVCB_STYLE_ENABLE_DISABLE = 0x1, QVCB_STYLE_BITMAP = 0x2,
                   QVCB_STYLE_OTHER = 0x4, QVCB_DISABLE_MESSAGES = 0x8, QVCB_LEAVE_SELECTION = 0x10,
                   QVCB_CHANGE_BUTTONNOTIFYID = 0x20, QVCB_FIXED_TEXT = 0x40,
                   QVCB_CUSTOMCOMBO = 0x80, QVCB_INTERPRET_MENUBREAK = 0x100,
                   QVCB_INTERPRET_SEPARATOR = 0x200, QVCB_MENUBITMAP_FACE = 0x400,
                   QVCB_NO_UNIBUTTON_KEYNAVI = 0x800, QVCB_IGNORE_SEPARATORS_ON_SEL = 0x1000;
constexpr uint32_t QVCB_DATA_ENABLE = 0x10000000;
constexpr uint32_t QVCB_DEFAULT_BUTTONFLAGS = 0xE8100008, QVCB_DEFAULT_BUTTONXFLAGS = 0x1;
// The message to the owner after an accepted list selection (wParam: the
// control id).
constexpr plat::UINT WM_QVCOMBOBOX_SELECTION = plat::WM_USER + 350;
// The custom combo's drop button id.
constexpr unsigned QVCB_DROPBUTTON_ID = 101;

class CQV_ComboBoxListener : public CQV_Listener {
 public:
  // detail: the control id.
  virtual void OnSelChange(CQV_Sender*) {}
  virtual void OnMenuCommand(CQV_Sender*, unsigned /*command*/) {}
  // True when the listener set the button up itself.
  virtual bool OnCreateDropButton(CQV_Sender*, CQV_UniButton*, const tagSQVCFGUniButton*) {
    return false;
  }
  virtual void OnBeforePopup(CQV_Sender*) {}
  // True when text was replaced.
  virtual bool OnGetItemText(CQV_Sender*, int /*index*/, std::string& /*text*/) { return false; }
};

class CQV_ComboBoxListenerAccu : public CQV_ListenerAccu {
 public:
  static constexpr uint32_t kBitSelChange = 0x1, kBitMenuCommand = 0x2, kBitCreateDropButton = 0x8,
                            kBitBeforePopup = 0x10, kBitGetItemText = 0x20;

 protected:
  void NotifySelChange(CQV_Sender* s) {
    NotifyAll<CQV_ComboBoxListener>(kBitSelChange, [&](auto* l) { l->OnSelChange(s); });
  }
  void NotifyMenuCommand(CQV_Sender* s, unsigned id) {
    NotifyAll<CQV_ComboBoxListener>(kBitMenuCommand, [&](auto* l) { l->OnMenuCommand(s, id); });
  }
  bool NotifyCreateDropButton(CQV_Sender* s, CQV_UniButton* b, const tagSQVCFGUniButton* r) {
    return NotifyFirstTrue<CQV_ComboBoxListener>(
        kBitCreateDropButton, [&](auto* l) { return l->OnCreateDropButton(s, b, r); });
  }
  void NotifyBeforePopup(CQV_Sender* s) {
    NotifyAll<CQV_ComboBoxListener>(kBitBeforePopup, [&](auto* l) { l->OnBeforePopup(s); });
  }
  bool NotifyGetItemText(CQV_Sender* s, int index, std::string& text) {
    return NotifyFirstTrue<CQV_ComboBoxListener>(
        kBitGetItemText, [&](auto* l) { return l->OnGetItemText(s, index, text); });
  }
};

class CQV_ComboBox : public plat::WindowBehavior,
                     public CQV_UniButtonListener,
                     public CQV_ComboBoxListenerAccu,
                     public CQV_ControlBase {
 public:
  CQV_ComboBox();
  ~CQV_ComboBox() override;

  int AddListener(CQV_ComboBoxListener* l, uint32_t mask = 0) {
    return CQV_ComboBoxListenerAccu::AddListener(l, mask);
  }
  plat::HWND GetControlWindow() const override { return hwnd(); }

  // FALSE for a null parent or record, a missing dialog item, or a failed
  // subclassing or creation; the steps already done stay.
  bool Setup(plat::HWND parent, plat::UINT id, const tagSQVCFGComboBox* options);
  // Adoption of a combo box: the enable/disable style and the owner-draw
  // bits (CBS_OWNERDRAWFIXED | CBS_HASSTRINGS).
  void PreSubclassWindow();
  bool DestroyWindow();

  // TRUE at or above the item count, else whether the item's data carries
  // QVCB_DATA_ENABLE.
  virtual bool IsItemEnabled(plat::UINT index);
  virtual void DrawItem(plat::DRAWITEMSTRUCT* dis);
  virtual void MeasureItem(plat::MEASUREITEMSTRUCT* mis);
  void UpdateItemHeight(int width, int height);

  // With QVCB_IGNORE_SEPARATORS_ON_SEL and QVCB_INTERPRET_SEPARATOR the
  // index counts only the items that are not separators.
  int SetCurSel(int index);
  int GetCurSel();
  void ResetContent();
  bool ShowWindow(int command);
  void SetFont(const plat::LogFont* font);
  // disabled -1: the stored menu colour 1.
  void SetTextColors(plat::ColorRef normal, plat::ColorRef second, plat::ColorRef disabled);
  void SetMenuColors(plat::ColorRef c1, plat::ColorRef c2);
  int SetLeftPixels(int pixels);
  int SetMenuAlign(int align);
  void ModifyPopupFlags(plat::UINT add, plat::UINT remove);
  plat::UINT GetPopupFlags() const { return popupFlags_; }
  CQV_UniButton* GetButton() const { return button_.get(); }
  plat::UINT GetButtonId() const { return buttonId_; }
  int AddBitmapItem(plat::Bitmap* bitmap, const char* text);
  int InsertBitmapItem(int index, plat::Bitmap* bitmap, const char* text);
  void SetCustomCombo(const tagSQVCFGUniButton* button, const tagsQVEditTemplate* edit);
  bool SetBackground(const CQV_DIB* picture, const tagsRIRIDGenericOptions* options);
  CQV_UniButton* GetDropButton() const { return dropButton_.get(); }

  void SetExtraMenu(plat::HMENU menu, bool useFirstSubMenu) {
    extraMenu_ = menu;
    useFirstSubMenu_ = useFirstSubMenu;
  }
  void SetMenuIdBase(plat::UINT base) { menuIdBase_ = base; }
  void SetMenuBreakMarker(const std::string& marker) { menuBreak_ = marker; }
  CQV_Menu* GetPopupMenu() const { return menu_.get(); }
  uint32_t GetStyleFlags() const { return styleFlags_; }
  void SetStyleFlags(uint32_t flags) { styleFlags_ = flags; }
  const CQV_DIB* GetFace(bool pressed) const { return pressed ? pressedFace_.get() : face_.get(); }

  void ShowPopupMenu();
  void NotifySelectionChange();
  void SelectNext(int step);
  void SelectPrevious(int step);

  // The button's notifications.
  bool OnButtonKey(CQV_Sender* s, const plat::MSG* m) override;
  void OnButtonPressed(CQV_Sender* s, unsigned keys, const plat::Point* p) override;
  void OnButtonReleased(CQV_Sender* s, unsigned keys, const plat::Point* p) override;
  void OnButtonDraw(CQV_Sender* s, plat::HDC dc, const plat::Rect* r) override;
  bool OnButtonMove(CQV_Sender* s, int x, int y) override;

  // CQV_ControlBase: the button is redrawn in the combo box's place.
  void Redraw() override;

  plat::LRESULT windowProc(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam) override;
  bool onChildNotify(plat::UINT msg, plat::WPARAM wParam, plat::LPARAM lParam,
                     plat::LRESULT* result) override;

 private:
  bool buttonStyle() const { return (styleFlags_ & QVCB_STYLE_OTHER) != 0; }
  bool custom() const { return (styleFlags_ & QVCB_CUSTOMCOMBO) != 0; }
  int id() const;
  int count() const;
  std::string itemText(int index) const;
  bool isSeparator(int index) const;
  plat::HWND owner() const;
  plat::Rect rectInOwner() const;
  void InitButtonStyle(const tagSQVCFGComboBox* options);
  void buildFace(CQV_DIB& face, const CQV_DIB* skin, const plat::Rect& left,
                 const plat::Rect& right, int width);
  void updateButtonText();
  void onListSelection();
  void select(int position);
  void createDropButton(const tagSQVCFGUniButton* options);
  plat::Rect arrowRect() const;
  void paintFrame();
  // QVCB_MENUBITMAP_FACE: the menu picture of the selection, and the combo
  // box sized to it plus the face offset.
  const CQV_DIB* facePicture();
  void fitToFacePicture();

  uint32_t styleFlags_ = 0;
  int notifyId_ = 0;
  plat::HWND owner_ = nullptr;
  std::string savedText_;
  int widestBitmap_ = 0, tallestBitmap_ = 0;
  plat::HFONT font_ = nullptr;
  std::unique_ptr<CQV_UniButton> button_;
  std::unique_ptr<CQV_DIB> face_, pressedFace_;
  int rightCap_ = 0;
  plat::UINT buttonId_ = 0;
  int leftCap_ = 6;
  std::unique_ptr<CQV_Menu> menu_;
  plat::HMENU extraMenu_ = nullptr;
  bool useFirstSubMenu_ = false;
  plat::UINT menuIdBase_ = 0;
  int menuAlign_ = 0;
  plat::UINT popupFlags_ = 0x188;
  std::string menuBreak_;
  std::string separatorText_ = "$----------$";
  plat::DWORD subclassStyle_ = 0;
  std::unique_ptr<CQV_UniButton> dropButton_;
  CQV_DIB background_;
  tagsRIRIDGenericOptions backgroundOptions_;
  plat::ColorRef textColor_ = 0, secondTextColor_ = 0, disabledTextColor_ = 0x808080;
  plat::ColorRef menuColor1_ = 0xFFFFFF, menuColor2_ = 0xFFFFFF;
  int faceOffsetX_ = 0, faceOffsetY_ = 0;
};
