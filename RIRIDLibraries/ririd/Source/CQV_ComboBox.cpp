// The skinned combo box: set-up, the button style with its faces and popup
// menu, list drawing and selection, the keys of the button and the custom
// combo's frame and drop button.
#include "RIRIDLibraries/ririd/Source/CQV_ComboBox.h"

#include <algorithm>
#include <cstdio>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/wnd/Menu.h"

using namespace plat;

namespace {

plat::LogFont arialBold14() {
  plat::LogFont lf = QVZeroLogFont();
  lf.lfHeight = 14;
  lf.lfWeight = 700;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
  return lf;
}

plat::Rect screenRect(HWND w) {
  plat::Rect r;
  GetWindowRect(w, &r);
  return r;
}

// Whether text ends with the marker, found first at the end.
bool endsWithMarker(const std::string& text, const std::string& marker) {
  if (marker.empty() || text.size() < marker.size()) return false;
  return text.find(marker) == text.size() - marker.size();
}

}  // namespace

CQV_ComboBox::CQV_ComboBox() {
  const plat::LogFont lf = arialBold14();
  font_ = CreateFontIndirect(&lf);
}

CQV_ComboBox::~CQV_ComboBox() {
  if (button_ && IsWindow(button_->hwnd())) plat::DestroyWindow(button_->hwnd());
  button_.reset();
  face_.reset();
  pressedFace_.reset();
  menu_.reset();
  if (font_) DeleteObject(font_);
  if (dropButton_ && IsWindow(dropButton_->hwnd())) plat::DestroyWindow(dropButton_->hwnd());
  dropButton_.reset();
  if (hwnd()) detachBehavior(hwnd(), this);
}

int CQV_ComboBox::id() const { return hwnd() ? GetDlgCtrlID(hwnd()) : 0; }

int CQV_ComboBox::count() const {
  return hwnd() ? static_cast<int>(SendMessage(hwnd(), CB_GETCOUNT, 0, 0)) : 0;
}

std::string CQV_ComboBox::itemText(int index) const {
  if (!hwnd()) return {};
  LRESULT n = SendMessage(hwnd(), CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
  if (n < 0) return {};
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  SendMessage(hwnd(), CB_GETLBTEXT, static_cast<WPARAM>(index),
              reinterpret_cast<LPARAM>(out.data()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

bool CQV_ComboBox::isSeparator(int index) const { return itemText(index) == separatorText_; }

HWND CQV_ComboBox::owner() const {
  if (owner_ && IsWindow(owner_)) return owner_;
  return hwnd() ? GetParent(hwnd()) : nullptr;
}

plat::Rect CQV_ComboBox::rectInOwner() const {
  plat::Rect r = screenRect(hwnd());
  HWND o = owner();
  if (!o) return r;
  Point a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(o, &a);
  ScreenToClient(o, &b);
  return {a.x, a.y, b.x, b.y};
}

// --- set-up -------------------------------------------------------------------

void CQV_ComboBox::PreSubclassWindow() {
  if (!hwnd()) return;
  styleFlags_ |= QVCB_STYLE_ENABLE_DISABLE;
  subclassStyle_ = windowStyle(hwnd());
  ModifyStyle(hwnd(), 0, CBS_OWNERDRAWFIXED | CBS_HASSTRINGS);
}

bool CQV_ComboBox::Setup(HWND parent, UINT nId, const tagSQVCFGComboBox* o) {
  if (!parent || !o) return false;
  const uint32_t opt = o->options;
  if (opt & QVCB_OPT_SUBCLASS) {
    HWND item = GetDlgItem(parent, static_cast<int>(nId));
    if (!item || !attachBehavior(item, this)) return false;
    PreSubclassWindow();
  }
  if (opt & QVCB_OPT_CREATE) {
    if (!createWindowWith(this, 0, "ComboBox", "", o->style, o->position, parent,
                          static_cast<int>(nId)))
      return false;
    PreSubclassWindow();
  }
  if ((opt & QVCB_OPT_MOVEWINDOW) && hwnd()) {
    int height = o->position.height();
    if (o->comboFlags & QVCB_CUSTOMCOMBO) {
      plat::Rect dropped;
      SendMessage(hwnd(), CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
      height = dropped.height();
    }
    SetWindowPos(hwnd(), nullptr, o->position.left, o->position.top, o->position.width(), height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  buttonId_ =
      (opt & QVCB_OPT_GETBUTTONID) ? static_cast<UINT>(FindFreeDlgCtrlId(parent)) : o->buttonId;
  if (opt & QVCB_OPT_LEFTPIXELS) leftCap_ = o->leftPixels;
  if (opt & QVCB_OPT_INIT) {
    owner_ = parent;
    InitButtonStyle(o);
  }
  if (opt & QVCB_OPT_MENUCOLOR) SetMenuColors(o->backgroundColor, o->backgroundSelectedColor);
  if (opt & QVCB_OPT_TEXTCOLOR)
    SetTextColors(o->textColor, o->selectedTextColor, static_cast<ColorRef>(-1));
  if (opt & QVCB_OPT_DISTEXTCOLOR)
    SetTextColors(o->textColor, o->selectedTextColor, o->disabledTextColor);
  if (opt & QVCB_OPT_CHANGEFONT) SetFont(&o->font);
  if (opt & QVCB_OPT_MENUALIGN) SetMenuAlign(o->menuAlign);
  if (opt & QVCB_OPT_MENUPOPUPFLAGS)
    ModifyPopupFlags(o->menuPopupFlagsToAdd, o->menuPopupFlagsToRemove);
  if (button_ && IsWindow(button_->hwnd())) {
    if (opt & QVCB_OPT_SETDISABLED)
      button_->SetPicture(QVB_DIB_DISABLED, o->disabledDib, &o->disabledPlacement);
    if (opt & QVCB_OPT_MOUSEOVERSTATE)
      button_->SetPicture(QVB_DIB_MOUSEOVER, o->hiliteDib, &o->mouseOverPlacement);
    if (opt & QVCB_OPT_BORDERSTYLE) {
      const int32_t* v = o->borderValues;
      const plat::Rect& b = o->borderRect;
      button_->SetBorderStyle(static_cast<int16_t>(v[0]), v[1], v[2], v[3], v[4], o->borderWord,
                              b.left, b.top, b.right, b.bottom);
    }
    if (opt & QVCB_OPT_BUTTONTEXTCOLOR) {
      button_->SetTextColors(o->buttonTextColor, o->buttonPressedColor, o->buttonMouseOverColor,
                             o->buttonHighlightColor, o->buttonDisabledColor, 0);
      button_->SetTextColor(o->buttonBackgroundColor, 32, false);
    }
    if (opt & QVCB_OPT_BUTTONTEXTOFFSET)
      button_->SetTextOffset(&o->buttonTextOffset, static_cast<int>(o->buttonTextFormat));
  }
  if ((opt & QVCB_OPT_MENUPROPS) && menu_) menu_->ApplyProps(&o->menu);
  if (opt & QVCB_OPT_CUSTOMCOMBO) {
    SetCustomCombo(o->customButton, o->customEdit);
    if (o->customBackgroundDib) SetBackground(o->customBackgroundDib, &o->customBackground);
  }
  if (opt & QVCB_OPT_MENUBREAK) menuBreak_ = o->menuBreakString;
  faceOffsetX_ = o->faceOffsetX;
  faceOffsetY_ = o->faceOffsetY;
  return true;
}

void CQV_ComboBox::buildFace(CQV_DIB& face, const CQV_DIB* skin, const plat::Rect& left,
                             const plat::Rect& right, int width) {
  const int h = left.height();
  if (!skin || width <= 0 || h <= 0 || !face.Create(width, h, skin->GetBitCount(), 0)) return;
  const int L = leftCap_;
  CQV_DIBBase part;
  const plat::Rect leftCap{left.left, left.top, left.left + L, left.bottom};
  if (L > 0 && part.LoadFromDIB(skin, &leftCap)) part.CopyTo(face, 0, 0);
  // A combo narrower than its two caps has no middle (not one of negative
  // width).
  const int middle = std::max(0, width - rightCap_ - L);
  if (middle > 0) {
    const plat::Rect column{left.left + L, left.top, left.left + L + 1, left.bottom};
    const plat::Rect to{L, 0, L + middle, h};
    face.CopyPartScaled(skin, &column, &to, 2, 1);
  }
  if (rightCap_ > 0 && part.LoadFromDIB(skin, &right))
    part.CopyTo(face, std::max(0, width - rightCap_), 0);
}

void CQV_ComboBox::InitButtonStyle(const tagSQVCFGComboBox* o) {
  styleFlags_ = o->comboFlags;
  if (!buttonStyle() || !hwnd()) return;
  const DWORD style = windowStyle(hwnd());
  const DWORD keep = style & (WS_CHILD | WS_VISIBLE | WS_DISABLED | WS_TABSTOP);
  const bool transparent = (windowExStyle(hwnd()) & WS_EX_TRANSPARENT) != 0;
  const bool focused = GetFocus() == hwnd();
  const int sel = static_cast<int>(SendMessage(hwnd(), CB_GETCURSEL, 0, 0));
  const std::string text = sel >= 0 ? itemText(sel) : windowText(hwnd());
  plat::ShowWindow(hwnd(), SW_HIDE);
  const plat::Rect place = rectInOwner();
  const int W = place.width();
  rightCap_ = o->buttonPlacement.width();
  face_ = std::make_unique<CQV_DIB>();
  pressedFace_ = std::make_unique<CQV_DIB>();
  buildFace(*face_, o->standardDib, o->comboPlacement, o->buttonPlacement, W);
  buildFace(*pressedFace_, o->pressedDib ? o->pressedDib : o->standardDib, o->comboPlacement,
            o->buttonPlacement, W);
  HWND o_ = owner();
  if (!button_) {
    button_ = std::make_unique<CQV_UniButton>();
    tagSQVCFGUniButton r;
    InitButtonTemplateRecord(&r);
    r.options = QVB_OPT_CREATE;
    r.style = keep | SS_NOTIFY;
    r.position = place;
    if (!button_->Setup(o_, buttonId_, &r)) {
      button_.reset();
      return;
    }
    if (transparent) ModifyStyleEx(button_->hwnd(), 0, WS_EX_TRANSPARENT);
    SetWindowPos(button_->hwnd(), hwnd(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (focused) SetFocus(button_->hwnd());
  }
  button_->Init(buttonId_, nullptr, nullptr, text.c_str(), o->buttonFlags, nullptr, nullptr,
                nullptr, plat::Rect{}, nullptr, nullptr, o->buttonXFlags, true);
  button_->SetGenericRect(leftCap_, 0, rightCap_, 0, 1);
  const plat::Rect whole{0, 0, face_->GetWidth(), face_->GetAbsHeight()};
  for (int kind : {QVB_DIB_STANDARD, QVB_DIB_THIRD, QVB_DIB_PRESSED, QVB_DIB_DISABLED})
    button_->SetPicture(kind, face_.get(), &whole);
  button_->SetPicture(QVB_DIB_SECOND, pressedFace_.get(), &whole);
  button_->SetText(text.c_str());
  button_->SetTextOffset(leftCap_, 0, leftCap_ + rightCap_, 0);
  if (styleFlags_ & QVCB_CHANGE_BUTTONNOTIFYID) SetWindowLong(button_->hwnd(), GWL_ID, id());
  if (!menu_) {
    menu_ = std::make_unique<CQV_Menu>(nullptr, 1);
    menu_->LoadFromResource(0, 0x11, nullptr, 0);
    menu_->EnsureCreated();
  }
  button_->CQV_UniButtonListenerAccu::AddListener(static_cast<CQV_UniButtonListener*>(this), 0);
  // The button reads old-style settings under the combo box's legacy ini
  // name (the extra text).
  char legacyName[kLegacyTextSize];
  GetExtraText(legacyName);
  button_->SetExtraText(legacyName);
}

bool CQV_ComboBox::DestroyWindow() {
  if (button_ && IsWindow(button_->hwnd())) plat::DestroyWindow(button_->hwnd());
  return hwnd() && plat::DestroyWindow(hwnd());
}

// --- items and selection ------------------------------------------------------

bool CQV_ComboBox::IsItemEnabled(UINT index) {
  if (static_cast<int>(index) < 0 || static_cast<int>(index) >= count()) return true;
  const LRESULT data = SendMessage(hwnd(), CB_GETITEMDATA, index, 0);
  return (static_cast<uint64_t>(data) & QVCB_DATA_ENABLE) != 0;
}

int CQV_ComboBox::SetCurSel(int index) {
  if (!hwnd()) return CB_ERR;
  const bool skip =
      (styleFlags_ & QVCB_IGNORE_SEPARATORS_ON_SEL) && (styleFlags_ & QVCB_INTERPRET_SEPARATOR);
  if (skip && index >= 0) {
    int target = index;
    for (int i = 0; i <= target && i < count(); ++i)
      if (isSeparator(i)) ++target;
    index = target;
  }
  return static_cast<int>(SendMessage(hwnd(), CB_SETCURSEL, static_cast<WPARAM>(index), 0));
}

int CQV_ComboBox::GetCurSel() {
  if (!hwnd()) return CB_ERR;
  const int sel = static_cast<int>(SendMessage(hwnd(), CB_GETCURSEL, 0, 0));
  const bool skip =
      (styleFlags_ & QVCB_IGNORE_SEPARATORS_ON_SEL) && (styleFlags_ & QVCB_INTERPRET_SEPARATOR);
  if (!skip || sel < 0) return sel;
  int before = 0;
  for (int i = 0; i < sel; ++i)
    if (isSeparator(i)) ++before;
  return sel - before;
}

void CQV_ComboBox::ResetContent() {
  if (!hwnd()) return;
  SendMessage(hwnd(), CB_RESETCONTENT, 0, 0);
  if (buttonStyle() && button_) button_->SetText("");
}

bool CQV_ComboBox::ShowWindow(int command) {
  if (buttonStyle()) return button_ && plat::ShowWindow(button_->hwnd(), command);
  return hwnd() && plat::ShowWindow(hwnd(), command);
}

void CQV_ComboBox::SetFont(const plat::LogFont* lf) {
  if (!lf) return;
  if (font_) DeleteObject(font_);
  font_ = CreateFontIndirect(lf);
  if (buttonStyle()) {
    if (menu_) menu_->SetFont(lf);
    if (button_) button_->SetFont(lf, 15, false);
  } else if (hwnd()) {
    SendMessage(hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(font_), 1);
  }
}

void CQV_ComboBox::SetTextColors(ColorRef normal, ColorRef second, ColorRef disabled) {
  const bool given = disabled != static_cast<ColorRef>(-1);
  textColor_ = normal;
  secondTextColor_ = second;
  disabledTextColor_ = given ? disabled : menuColor1_;
  if (!buttonStyle()) return;
  if (menu_) {
    menu_->SetTextColors(normal, second);
    if (given) menu_->SetDisabledTextColor(disabled);
  }
  if (button_) button_->SetTextColors(normal, second, second, second, disabledTextColor_, 0);
}

void CQV_ComboBox::SetMenuColors(ColorRef c1, ColorRef c2) {
  menuColor1_ = c1;
  menuColor2_ = c2;
  if (buttonStyle() && menu_) menu_->SetColors(c1, c2);
}

int CQV_ComboBox::SetLeftPixels(int pixels) {
  std::swap(leftCap_, pixels);
  return pixels;
}

int CQV_ComboBox::SetMenuAlign(int align) {
  std::swap(menuAlign_, align);
  return align;
}

void CQV_ComboBox::ModifyPopupFlags(UINT add, UINT remove) {
  popupFlags_ = (popupFlags_ | add) & ~remove;
}

int CQV_ComboBox::AddBitmapItem(plat::Bitmap* bitmap, const char* text) {
  return InsertBitmapItem(-1, bitmap, text);
}

int CQV_ComboBox::InsertBitmapItem(int index, plat::Bitmap* bitmap, const char* text) {
  if (!hwnd()) return CB_ERR;
  const LRESULT at = SendMessage(hwnd(), CB_INSERTSTRING, static_cast<WPARAM>(index),
                                 reinterpret_cast<LPARAM>(text ? text : ""));
  if (at < 0) return static_cast<int>(at);
  SendMessage(hwnd(), CB_SETITEMDATA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(bitmap));
  if (bitmap) UpdateItemHeight(bitmap->width(), bitmap->height());
  return static_cast<int>(at);
}

void CQV_ComboBox::UpdateItemHeight(int width, int height) {
  widestBitmap_ = std::max(widestBitmap_, width);
  tallestBitmap_ = std::max(tallestBitmap_, height);
  if (!hwnd()) return;
  SendMessage(hwnd(), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), tallestBitmap_ + 6);
  for (int i = 0; i < count(); ++i)
    SendMessage(hwnd(), CB_SETITEMHEIGHT, static_cast<WPARAM>(i), tallestBitmap_ + 6);
}

// --- drawing ------------------------------------------------------------------

void CQV_ComboBox::MeasureItem(MEASUREITEMSTRUCT* mis) {
  if (!mis || !(styleFlags_ & QVCB_STYLE_BITMAP)) return;
  mis->itemWidth = static_cast<UINT>(widestBitmap_ + 2);
  mis->itemHeight = static_cast<UINT>(tallestBitmap_ + 2);
}

void CQV_ComboBox::DrawItem(DRAWITEMSTRUCT* dis) {
  if (!dis || !dis->hDC) return;
  HDC dc = dis->hDC;
  const plat::Rect& rc = dis->rcItem;
  const bool enabled = hwnd() && IsWindowEnabled(hwnd());
  const bool selected = (dis->itemState & ODS_SELECTED) != 0;
  const int item = static_cast<int>(dis->itemID);
  if (styleFlags_ & QVCB_STYLE_ENABLE_DISABLE) {
    if (dis->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
      const bool field = item < 0 || (dis->itemState & ODS_COMBOBOXEDIT);
      const std::string text = item < 0 ? windowText(hwnd()) : itemText(item);
      const bool normal = field || (enabled && IsItemEnabled(static_cast<UINT>(item)));
      ColorRef fg = GetSysColor(COLOR_WINDOWTEXT), bg = GetSysColor(COLOR_WINDOW);
      if (normal && selected) {
        fg = GetSysColor(COLOR_HIGHLIGHTTEXT);
        bg = GetSysColor(COLOR_HIGHLIGHT);
      } else if (!normal) {
        fg = 0x808080;
      }
      const ColorRef oldFg = dc->setTextColor(fg), oldBg = dc->setBkColor(bg);
      Font* oldFont = font_ ? dc->selectFont(font_) : nullptr;
      dc->extTextOut(rc.left + 2, rc.top + 2, ETO_OPAQUE, &rc, text);
      if (oldFont) dc->selectFont(oldFont);
      dc->setTextColor(oldFg);
      dc->setBkColor(oldBg);
    }
  } else if (styleFlags_ & QVCB_STYLE_BITMAP) {
    if (dis->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
      auto* bitmap = reinterpret_cast<plat::Bitmap*>(dis->itemData);
      if (dis->itemData == 0 || dis->itemData == static_cast<UINT_PTR>(-1)) bitmap = nullptr;
      std::unique_ptr<Brush> brush;
      std::unique_ptr<Pen> pen;
      if (enabled) {
        const ColorRef back = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
        brush = Brush::solid(back);
        pen = std::make_unique<Pen>(PenStyle::Solid, 1, back);
        dc->setBkColor(back);
        dc->setTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      } else {
        brush = Brush::solid(0xC0C0C0);
        pen = std::make_unique<Pen>(PenStyle::Solid, 1, 0xC0C0C0);
      }
      Brush* oldBrush = dc->selectBrush(brush.get());
      Pen* oldPen = dc->selectPen(pen.get());
      if (enabled) dc->rectangle(rc.left, rc.top, rc.right, rc.bottom);
      if (bitmap) {
        const std::string text = item >= 0 ? itemText(item) : std::string();
        DeviceContext mem;
        mem.selectBitmap(bitmap);
        const int bw = bitmap->width(), bh = bitmap->height();
        if (text.empty()) {
          dc->bitBlt(rc.left + (rc.width() - bw) / 2, rc.top + (rc.height() - bh) / 2, bw, bh, &mem,
                     0, 0, SRCCOPY);
        } else {
          dc->bitBlt(rc.left + 2, (rc.top + rc.bottom) / 2 - tallestBitmap_ / 2, bw, bh, &mem, 0, 0,
                     SRCCOPY);
          plat::Rect t = rc;
          t.left += widestBitmap_ + 4;
          dc->setBkMode(BkMode::Transparent);
          dc->drawText(text, &t, DT_SINGLELINE | DT_VCENTER);
        }
        mem.selectBitmap(nullptr);
      }
      dc->selectBrush(oldBrush);
      dc->selectPen(oldPen);
    }
  } else {
    return;
  }
  if (dis->itemAction & ODA_FOCUS) dc->drawFocusRect(rc);
}

void CQV_ComboBox::updateButtonText() {
  if (!buttonStyle() || (styleFlags_ & QVCB_FIXED_TEXT) || !button_ || !IsWindow(button_->hwnd()))
    return;
  const int sel = static_cast<int>(defaultProc(CB_GETCURSEL, 0, 0));
  std::string text = sel >= 0 ? itemText(sel) : std::string();
  CQV_Sender s(this, 0);
  NotifyGetItemText(&s, 0, text);
  button_->SetText(text.c_str());
}

void CQV_ComboBox::onListSelection() {
  savedText_ = windowText(hwnd());
  notifyId_ = id();
  const int sel = static_cast<int>(SendMessage(hwnd(), CB_GETCURSEL, 0, 0));
  const std::string current = sel >= 0 ? itemText(sel) : std::string();
  const LRESULT found = SendMessage(hwnd(), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(current.c_str()));
  if (sel >= 0 && found >= 0 && IsItemEnabled(static_cast<UINT>(found))) {
    if (!(styleFlags_ & QVCB_DISABLE_MESSAGES))
      if (HWND p = GetParent(hwnd()))
        SendMessage(p, WM_QVCOMBOBOX_SELECTION, static_cast<WPARAM>(notifyId_), 0);
    CQV_Sender s(this, notifyId_);
    NotifySelChange(&s);
    return;
  }
  // Refused: the text before the choice comes back, and with it the item
  // that was selected (the layer's own text handling, past this object's
  // WM_SETTEXT, which keeps texts from the list).
  if (!(styleFlags_ & QVCB_FIXED_TEXT))
    defaultProc(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(savedText_.c_str()));
}

// --- the button's popup menu --------------------------------------------------

void CQV_ComboBox::select(int position) {
  SendMessage(hwnd(), CB_SETCURSEL, static_cast<WPARAM>(position), 0);
}

void CQV_ComboBox::ShowPopupMenu() {
  if (!buttonStyle() || !button_ || !menu_ || !hwnd()) return;
  const int cid = id();
  CQV_Sender before(this, cid);
  NotifyBeforePopup(&before);
  if (!menu_ || !button_) return;
  const int n = count();
  for (int i = 0; i < n; ++i) {
    std::string text = itemText(i);
    CQV_Sender s(this, 0);
    NotifyGetItemText(&s, i, text);
    unsigned flags = MF_STRING;
    if (text.empty()) {
      menu_->AppendItem(MF_SEPARATOR, 0, "", 0);
      continue;
    }
    if ((styleFlags_ & QVCB_INTERPRET_MENUBREAK) && endsWithMarker(text, menuBreak_)) {
      text.resize(text.size() - menuBreak_.size());
      flags |= MF_MENUBREAK;
    }
    if ((styleFlags_ & QVCB_INTERPRET_SEPARATOR) && text == separatorText_) {
      menu_->AppendItem(MF_SEPARATOR, 0, "", 0);
      continue;
    }
    menu_->AppendItem(flags, menuIdBase_ + static_cast<UINT>(i) + 1, text.c_str(), 0);
  }
  HMENU extra = extraMenu_;
  if (extra && useFirstSubMenu_) extra = GetSubMenu(extra, 0);
  if (extra && IsMenu(extra)) {
    const int m = GetMenuItemCount(extra);
    for (int i = 0; i < m; ++i) {
      const UINT pos = static_cast<UINT>(i);
      const std::string text = menuString(extra, pos, MF_BYPOSITION);
      if (HMENU sub = GetSubMenu(extra, i)) {
        menu_->AppendPopup(sub, text.c_str(), 0);
        continue;
      }
      const UINT state = GetMenuState(extra, pos, MF_BYPOSITION);
      menu_->AppendItem(state & 0xFFFF, GetMenuItemID(extra, i), text.c_str(), 0);
    }
  }
  const int sel = static_cast<int>(SendMessage(hwnd(), CB_GETCURSEL, 0, 0));
  button_->SetDIBIndex(1);
  HWND o = owner();
  const UINT hilite = menuIdBase_ + static_cast<UINT>(sel) + 1;
  if ((styleFlags_ & QVCB_LEAVE_SELECTION) && sel >= 0)
    HiliteMenuItem(o, menu_->GetSafeHmenu(), hilite, MF_BYCOMMAND | MF_HILITE);
  const plat::Rect b = screenRect(button_->hwnd());
  Point at{b.right - rightCap_, b.top};
  if (menuAlign_ == QVCB_MENUALIGN_BUTTONBOTTOMRIGHT) at = {b.right, b.bottom};
  if (menuAlign_ == QVCB_MENUALIGN_BOTTOMLEFT) at = {b.left, b.bottom};
  const int result = TrackPopupMenu(menu_->GetSafeHmenu(), popupFlags_, at.x, at.y, 0, o);
  if (!menu_ || !button_) return;
  if ((styleFlags_ & QVCB_LEAVE_SELECTION) && sel >= 0)
    HiliteMenuItem(o, menu_->GetSafeHmenu(), hilite, MF_BYCOMMAND | MF_UNHILITE);
  button_->SetDIBIndex(0);
  const UINT r = static_cast<UINT>(result);
  if (result != 0) {
    if (r > menuIdBase_ && r <= menuIdBase_ + static_cast<UINT>(n)) {
      select(static_cast<int>(r - menuIdBase_ - 1));
      NotifySelectionChange();
    } else if (r > menuIdBase_) {
      select(sel);
    } else {
      CQV_Sender s(this, cid);
      NotifyMenuCommand(&s, r);
    }
  }
  if (menu_) menu_->RemoveAllItems();
}

void CQV_ComboBox::NotifySelectionChange() {
  if (!hwnd()) return;
  const int cid = id();
  const HWND self = hwnd();
  if (!(styleFlags_ & QVCB_DISABLE_MESSAGES)) {
    if (HWND o = owner()) {
      SendMessage(o, WM_COMMAND, MAKEWPARAM(cid, static_cast<int>(CBN_SELENDOK)),
                  reinterpret_cast<LPARAM>(self));
      if (!IsWindow(self)) return;
      SendMessage(o, WM_COMMAND, MAKEWPARAM(cid, static_cast<int>(CBN_SELCHANGE)),
                  reinterpret_cast<LPARAM>(self));
      if (!IsWindow(self)) return;
    }
  }
  CQV_Sender s(this, cid);
  NotifySelChange(&s);
}

void CQV_ComboBox::SelectNext(int step) {
  const int n = count();
  if (n == 0) return;
  const int sel = static_cast<int>(SendMessage(hwnd(), CB_GETCURSEL, 0, 0));
  if (sel < 0) {
    select(0);
    return;
  }
  if (sel >= n - 1) return;
  int at = std::min(sel + std::max(step, 1), n - 1);
  while (itemText(at).empty() && at < n - 1) ++at;
  while (itemText(at).empty() && at > 0) --at;
  if (itemText(at).empty()) return;  // only empty items
  select(at);
  NotifySelectionChange();
}

void CQV_ComboBox::SelectPrevious(int step) {
  const int n = count();
  if (n == 0) return;
  const int sel = static_cast<int>(SendMessage(hwnd(), CB_GETCURSEL, 0, 0));
  if (sel < 0) {
    select(0);
    return;
  }
  if (sel == 0) return;
  int at = std::max(sel - std::max(step, 1), 0);
  while (itemText(at).empty() && at > 0) --at;
  while (itemText(at).empty() && at < n - 1) ++at;
  if (itemText(at).empty()) return;
  select(at);
  NotifySelectionChange();
}

// --- the button's notifications ----------------------------------------------

bool CQV_ComboBox::OnButtonKey(CQV_Sender*, const MSG* m) {
  if (!m || (styleFlags_ & QVCB_NO_UNIBUTTON_KEYNAVI) || !buttonStyle()) return false;
  if (m->message == WM_KEYDOWN) {
    switch (m->wParam) {
      case VK_PRIOR:
        SelectPrevious(10);
        return true;
      case VK_NEXT:
        SelectNext(10);
        return true;
      case VK_UP:
        SelectPrevious(1);
        return true;
      case VK_DOWN:
        SelectNext(1);
        return true;
      default:
        return false;
    }
  }
  if (m->message == WM_SYSKEYDOWN && (m->wParam == VK_UP || m->wParam == VK_DOWN)) {
    ShowPopupMenu();
    return true;
  }
  return false;
}

void CQV_ComboBox::OnButtonPressed(CQV_Sender* s, unsigned keys, const Point* p) {
  if (!custom() || !dropButton_ || !s || s->m_pSource != dropButton_.get() || !p || !hwnd()) return;
  Point q = *p;
  ClientToScreen(dropButton_->hwnd(), &q);
  ScreenToClient(hwnd(), &q);
  SendMessage(hwnd(), WM_LBUTTONDOWN, keys, MAKELPARAM(q.x, q.y));
}

void CQV_ComboBox::OnButtonReleased(CQV_Sender* s, unsigned keys, const Point* p) {
  if (custom() && dropButton_ && s && s->m_pSource == dropButton_.get()) {
    if (!p || !hwnd()) return;
    Point q = *p;
    ClientToScreen(dropButton_->hwnd(), &q);
    ScreenToClient(hwnd(), &q);
    SendMessage(hwnd(), WM_LBUTTONUP, keys, MAKELPARAM(q.x, q.y));
    return;
  }
  if (buttonStyle()) ShowPopupMenu();
}

const CQV_DIB* CQV_ComboBox::facePicture() {
  if (!(styleFlags_ & QVCB_MENUBITMAP_FACE) || !menu_ || !hwnd()) return nullptr;
  if (!(menu_->GetFlags() & QVM_FLG_CUSTOM_PICTURES)) return nullptr;
  const auto& pictures = menu_->GetPictures();
  if (pictures.empty()) return nullptr;
  // With nothing selected the first picture shows.
  const int sel = std::max(0, static_cast<int>(defaultProc(CB_GETCURSEL, 0, 0)));
  return pictures[static_cast<std::size_t>(sel) % pictures.size()].get();
}

void CQV_ComboBox::fitToFacePicture() {
  const CQV_DIB* pic = facePicture();
  if (!pic) return;
  SetWindowPos(hwnd(), nullptr, 0, 0, pic->GetWidth() + faceOffsetX_,
               pic->GetAbsHeight() + faceOffsetY_, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CQV_ComboBox::OnButtonDraw(CQV_Sender*, HDC dc, const plat::Rect* r) {
  const CQV_DIB* pic = facePicture();
  if (!pic || !dc || !r) return;
  // The combo box (and with it the button) was fitted to the picture when
  // the selection changed: resizing here, inside the button's drawing,
  // would free the render cache being drawn.
  pic->Draw(dc, r->left + faceOffsetX_, r->top + faceOffsetY_, SRCCOPY);
}

bool CQV_ComboBox::OnButtonMove(CQV_Sender* s, int, int) {
  if (!buttonStyle() || !button_ || !s || s->m_pSource != button_.get() || !hwnd()) return false;
  WINDOWPLACEMENT wp;
  if (!GetWindowPlacement(hwnd(), &wp)) return false;
  const plat::Rect n = wp.rcNormalPosition;
  const plat::Rect b = screenRect(button_->hwnd());
  Point a{b.left, b.top};
  if (HWND p = GetParent(button_->hwnd())) ScreenToClient(p, &a);
  if (a.x == n.left && a.y == n.top) return false;
  SetWindowPos(button_->hwnd(), nullptr, n.left, n.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

void CQV_ComboBox::Redraw() {
  if (button_ && IsWindow(button_->hwnd())) {
    RedrawWindow(button_->hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return;
  }
  CQV_ControlBase::Redraw();
}

// --- the custom combo ---------------------------------------------------------

plat::Rect CQV_ComboBox::arrowRect() const {
  plat::Rect c;
  GetClientRect(hwnd(), &c);
  return {c.right - GetSystemMetrics(SM_CXEDGE) - GetSystemMetrics(SM_CXVSCROLL), c.top, c.right,
          c.bottom};
}

void CQV_ComboBox::createDropButton(const tagSQVCFGUniButton* options) {
  if (dropButton_ || !hwnd()) return;
  dropButton_ = std::make_unique<CQV_UniButton>();
  if (!createWindowWith(dropButton_.get(), 0, "Button", "", WS_CHILD | WS_VISIBLE | SS_NOTIFY,
                        arrowRect(), hwnd(), static_cast<int>(QVCB_DROPBUTTON_ID))) {
    dropButton_.reset();
    return;
  }
  dropButton_->CQV_UniButtonListenerAccu::AddListener(static_cast<CQV_UniButtonListener*>(this), 0);
  CQV_Sender s(this, id());
  if (NotifyCreateDropButton(&s, dropButton_.get(), options) || !options) return;
  tagSQVCFGUniButton r = *options;
  // The window exists: the record sets the button up on it.
  r.options &= ~(QVB_OPT_CREATE | QVB_OPT_SUBCLASS | QVB_OPT_MOVEWINDOW);
  dropButton_->Setup(hwnd(), QVCB_DROPBUTTON_ID, &r);
}

void CQV_ComboBox::SetCustomCombo(const tagSQVCFGUniButton* button, const tagsQVEditTemplate*) {
  styleFlags_ |= QVCB_CUSTOMCOMBO;
  if (!hwnd()) return;
  const DWORD added = windowStyle(hwnd()) & ~subclassStyle_;
  ModifyStyle(hwnd(), added, WS_CLIPCHILDREN);
  createDropButton(button);
}

bool CQV_ComboBox::SetBackground(const CQV_DIB* picture, const tagsRIRIDGenericOptions* options) {
  if (!picture) return false;
  if (options) backgroundOptions_ = *options;
  const plat::Rect whole{0, 0, picture->GetWidth(), picture->GetAbsHeight()};
  const plat::Rect src =
      backgroundOptions_.source.width() > 0 && backgroundOptions_.source.height() > 0
          ? backgroundOptions_.source
          : whole;
  const bool ok = background_.LoadFromDIB(picture, &src);
  backgroundOptions_.source = {0, 0, background_.GetWidth(), background_.GetAbsHeight()};
  if (hwnd()) InvalidateRect(hwnd(), nullptr, true);
  return ok;
}

void CQV_ComboBox::paintFrame() {
  if (!background_.GetBits()) return;
  plat::Rect c;
  GetClientRect(hwnd(), &c);
  const int ex = GetSystemMetrics(SM_CXEDGE), ey = GetSystemMetrics(SM_CYEDGE);
  const plat::Rect inner{c.left + ex, c.top + ey, c.right - ex - GetSystemMetrics(SM_CXVSCROLL),
                         c.bottom - ey};
  HDC dc = GetDC(hwnd());
  if (!dc) return;
  dc->excludeClipRect(inner);
  background_.DrawWithParams(dc, &c, backgroundOptions_);
  ReleaseDC(hwnd(), dc);
  // The four strips around the inner rectangle are done.
  for (const plat::Rect& strip : {plat::Rect{c.left, c.top, c.right, inner.top},
                                  plat::Rect{c.left, inner.bottom, c.right, c.bottom},
                                  plat::Rect{c.left, inner.top, inner.left, inner.bottom},
                                  plat::Rect{inner.right, inner.top, c.right, inner.bottom}})
    ValidateRect(hwnd(), &strip);
}

// --- messages -----------------------------------------------------------------

bool CQV_ComboBox::onChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (msg == WM_DRAWITEM && lParam) {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
    if (dis->CtlType != ODT_COMBOBOX) return false;
    DrawItem(dis);
    *result = 1;
    return true;
  }
  if (msg == WM_MEASUREITEM && lParam) {
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    if (mis->CtlType != ODT_COMBOBOX) return false;
    MeasureItem(mis);
    *result = 1;
    return true;
  }
  if (msg == WM_COMMAND && HIWORD(wParam) == CBN_SELENDOK &&
      reinterpret_cast<HWND>(lParam) == hwnd()) {
    onListSelection();
    return false;  // the owner handles it too
  }
  return false;
}

LRESULT CQV_ComboBox::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CHARTOITEM: {
      const LRESULT r = defaultProc(msg, wParam, lParam);
      if (r < 0 || IsItemEnabled(static_cast<UINT>(r))) return r;
      return -2;
    }
    case WM_MOVE:
    case WM_SIZE: {
      const LRESULT r = defaultProc(msg, wParam, lParam);
      if (buttonStyle() && button_ && IsWindow(button_->hwnd())) {
        const plat::Rect place = rectInOwner();
        if (msg == WM_MOVE)
          SetWindowPos(button_->hwnd(), nullptr, place.left, place.top, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        else
          SetWindowPos(button_->hwnd(), nullptr, 0, 0, place.width(), place.height(),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      if (msg == WM_SIZE && custom() && dropButton_ && IsWindow(dropButton_->hwnd())) {
        const plat::Rect a = arrowRect();
        SetWindowPos(dropButton_->hwnd(), nullptr, a.left, a.top, a.width(), a.height(),
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      return r;
    }
    case WM_ENABLE: {
      const LRESULT r = defaultProc(msg, wParam, lParam);
      if (buttonStyle() && button_ && IsWindow(button_->hwnd()))
        EnableWindow(button_->hwnd(), wParam != 0);
      return r;
    }
    case CB_SETCURSEL:
    case CB_SELECTSTRING: {
      const LRESULT r = defaultProc(msg, wParam, lParam);
      if (!custom()) {
        fitToFacePicture();
        updateButtonText();
      }
      return r;
    }
    case WM_SETTEXT: {
      if (custom()) return defaultProc(msg, wParam, lParam);
      if (buttonStyle() && button_ && IsWindow(button_->hwnd())) {
        std::string text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        CQV_Sender s(this, 0);
        NotifyGetItemText(&s, 0, text);
        button_->SetText(text.c_str());
      }
      return 0;
    }
    case WM_PAINT:
      if (custom()) paintFrame();
      return defaultProc(msg, wParam, lParam);
    default:
      return defaultProc(msg, wParam, lParam);
  }
}
