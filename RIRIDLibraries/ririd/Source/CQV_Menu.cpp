#include "RIRIDLibraries/ririd/Source/CQV_Menu.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "RIRIDLibraries/ririd/Source/CQVDCSelection.h"
#include "RIRIDLibraries/ririd/Source/CQVDCLayer.h"
#include "platform/ui/gdi/Gdi.h"

namespace {

// Every menu object by its handle, for the owner-draw messages.
std::unordered_map<plat::HMENU, CQV_Menu*>& handleMap() {
  static std::unordered_map<plat::HMENU, CQV_Menu*> map;
  return map;
}

CQV_MenuLook& defaultLook() {
  static CQV_MenuLook look = [] {
    CQV_MenuLook l;
    InitMenuTemplateRecord(&l);
    return l;
  }();
  return look;
}

bool gSetMenuInfoMissing = false;

constexpr plat::UINT kKeepState = 0x6B;  // grayed, disabled, checked, the two breaks
constexpr int kSeparatorHeight = 10;

std::unique_ptr<plat::Font> makeFont(const plat::LogFont& lf) {
  return std::unique_ptr<plat::Font>(plat::CreateFontIndirect(&lf));
}

void line(plat::HDC dc, int x0, int y, int x1, plat::ColorRef c) {
  std::unique_ptr<plat::Pen> pen(plat::CreatePen(plat::PS_SOLID, 1, c));
  CQVDCSelection sel(dc);
  sel.select(pen.get());
  plat::MoveToEx(dc, x0, y, nullptr);
  plat::LineTo(dc, x1, y);
}

}  // namespace

// --- items ----------------------------------------------------------------------------

bool CQV_MenuItem::SetPicture(const CQV_DIBBase* source) {
  if (source == nullptr) return false;
  auto copy = std::make_unique<CQV_DIB>();
  const plat::Rect whole{0, 0, source->GetWidth(), source->GetAbsHeight()};
  if (!copy->LoadFromDIB(source, &whole)) return false;
  m_pPicture = std::move(copy);
  return true;
}

plat::Size CQV_MenuItem::GetPictureSize() const {
  if (!m_pPicture) return {-1, -1};
  return {m_pPicture->GetWidth(), m_pPicture->GetAbsHeight()};
}

bool CQV_MenuItem::DrawPicture(plat::Point topLeft, plat::HDC dc) const {
  if (dc == nullptr || !m_pPicture) return false;
  m_pPicture->Draw(dc, topLeft.x, topLeft.y, plat::SRCCOPY);
  return true;
}

// --- building -------------------------------------------------------------------------

CQV_Menu::CQV_Menu(plat::HMENU source, uint32_t flags) : flags_(flags), look_(defaultLook()) {
  attach(plat::CreatePopupMenu());
  plat::LogFont lf;
  CopyDefaultLogFont(&lf);
  lf.lfHeight = -11;
  SetFont(&lf);
  if (source != nullptr) AppendFromHMenu(source);
}

CQV_Menu::~CQV_Menu() {
  subMenus_.clear();
  handleMap().erase(menu_);
  // A sub-menu's handle goes with the menu it was inserted into; a menu of
  // its own gives its handle back (and its sub-menus' with it).
  if (!isSubMenu_ && plat::IsMenu(menu_)) plat::DestroyMenu(menu_);
}

void CQV_Menu::attach(plat::HMENU menu) {
  if (menu_ != nullptr) handleMap().erase(menu_);
  menu_ = menu;
  if (menu_ != nullptr) handleMap()[menu_] = this;
}

CQV_Menu* CQV_Menu::FromHandle(plat::HMENU menu) {
  auto it = handleMap().find(menu);
  return it != handleMap().end() ? it->second : nullptr;
}

void CQV_Menu::Init() {
  LoadFromResource(0, flags_);
  EnsureCreated();
}

void CQV_Menu::EnsureCreated() {
  if (menu_ != nullptr && plat::IsMenu(menu_)) return;
  look_.itemWidth = defaultLook().itemWidth;
  attach(plat::CreatePopupMenu());
}

void CQV_Menu::givePicture(CQV_MenuItem* item) {
  if ((flags_ & QVM_FLG_CUSTOM_PICTURES) == 0 || pictures_.empty()) return;
  // The list is used in turn.
  const size_t n = (items_.size() - 1) % pictures_.size();
  item->SetPicture(pictures_[n].get());
}

CQV_MenuItem* CQV_Menu::makeItem(unsigned id, const char* text, uint32_t itemFlags,
                                 bool pictureFirst) {
  items_.push_back(std::make_unique<CQV_MenuItem>(id, text != nullptr ? text : "", itemFlags));
  CQV_MenuItem* item = items_.back().get();
  if (pictureFirst) givePicture(item);
  MeasureText(item);
  if (!pictureFirst) givePicture(item);
  return item;
}

bool CQV_Menu::AppendItem(unsigned flags, unsigned id, const char* text, uint32_t itemFlags) {
  EnsureCreated();
  CQV_MenuItem* item = makeItem(id, text, itemFlags, true);
  if (flags_ & QVM_FLG_OWNERDRAW)
    return plat::AppendMenu(menu_, flags | plat::MF_OWNERDRAW, id, "",
                            reinterpret_cast<plat::UINT_PTR>(item));
  return plat::AppendMenu(menu_, flags, id, item->m_strText);
}

bool CQV_Menu::InsertItem(unsigned position, unsigned flags, uintptr_t idOrHandle,
                          const char* text) {
  EnsureCreated();
  const unsigned id = (flags & plat::MF_BYPOSITION) ? 0 : position;
  CQV_MenuItem* item = makeItem(id, text, flags, false);
  if (flags_ & QVM_FLG_OWNERDRAW)
    return plat::InsertMenu(menu_, position, flags | plat::MF_OWNERDRAW, idOrHandle, "",
                            reinterpret_cast<plat::UINT_PTR>(item));
  return plat::InsertMenu(menu_, position, flags, idOrHandle, item->m_strText);
}

bool CQV_Menu::AppendPopup(plat::HMENU source, const char* text, uint32_t itemFlags) {
  EnsureCreated();
  // The header item, measured here and kept by the child.
  auto header = std::make_unique<CQV_MenuItem>(0, text != nullptr ? text : "", itemFlags);
  items_.push_back(nullptr);  // counts for the picture turn
  givePicture(header.get());
  items_.pop_back();
  MeasureText(header.get());
  auto child = std::make_unique<CQV_Menu>(nullptr, QVM_FLG_OWNERDRAW);
  child->flags_ = flags_;
  child->pictures_.clear();
  if (widest_ == header.get()) widest_ = nullptr;
  child->items_.push_back(std::move(header));
  if (source != nullptr) {
    const int n = plat::GetMenuItemCount(source);
    for (int i = 0; i < n; ++i) {
      const unsigned pos = static_cast<unsigned>(i);
      if (plat::HMENU sub = plat::GetSubMenu(source, i)) {
        child->AppendPopup(sub, plat::menuString(source, pos, plat::MF_BYPOSITION).c_str(), 0);
        continue;
      }
      const unsigned id = plat::GetMenuItemID(source, i);
      const unsigned state = plat::GetMenuState(source, pos, plat::MF_BYPOSITION);
      child->AppendItem(state & 0xFFFF, id,
                        plat::menuString(source, id, plat::MF_BYCOMMAND).c_str(), 0);
    }
  }
  child->isSubMenu_ = true;
  const bool ok =
      InsertItem(static_cast<unsigned>(std::max(plat::GetMenuItemCount(menu_), 0)),
                 plat::MF_BYPOSITION | plat::MF_POPUP, reinterpret_cast<uintptr_t>(child->menu_),
                 child->items_[0]->m_strText.c_str());
  CQV_MenuLook look = look_;
  look.options = 0x7F;  // everything but the menu flags
  child->ApplyProps(&look);
  subMenus_.push_back(std::move(child));
  return ok;
}

void CQV_Menu::walkFrom(plat::HMENU source, bool wholeState) {
  const int n = plat::GetMenuItemCount(source);
  for (int i = 0; i < n; ++i) {
    const unsigned pos = static_cast<unsigned>(i);
    const unsigned state = plat::GetMenuState(source, pos, plat::MF_BYPOSITION);
    if (plat::HMENU sub = plat::GetSubMenu(source, i)) {
      std::string text = plat::menuString(source, pos, plat::MF_BYPOSITION);
      if (text.size() > 256) text.resize(256);
      AppendPopup(sub, text.c_str(), 0);
    } else if (state & plat::MF_SEPARATOR) {
      AppendItem((state & kKeepState) | plat::MF_SEPARATOR, 0, "", 0);
    } else {
      const unsigned id = plat::GetMenuItemID(source, i);
      AppendItem(wholeState ? (state & 0xFFFF) : (state & kKeepState), id,
                 plat::menuString(source, pos, plat::MF_BYPOSITION).c_str(), 0);
    }
  }
}

void CQV_Menu::AppendFromHMenu(plat::HMENU source) {
  if (plat::IsMenu(source)) walkFrom(source, false);
}

void CQV_Menu::AppendFromMenu(plat::HMENU source, uint32_t flags) {
  SetFlags(flags);
  if (plat::IsMenu(source)) walkFrom(source, true);
}

bool CQV_Menu::LoadFromResource(unsigned, uint32_t flags, const CQV_DIBBase* const* pictures,
                                unsigned pictureCount) {
  SetFlags(flags);
  pictures_.clear();
  for (unsigned i = 0; pictures != nullptr && i < pictureCount; ++i) {
    if (pictures[i] == nullptr) continue;
    auto copy = std::make_unique<CQV_DIB>();
    const plat::Rect whole{0, 0, pictures[i]->GetWidth(), pictures[i]->GetAbsHeight()};
    if (copy->LoadFromDIB(pictures[i], &whole)) pictures_.push_back(std::move(copy));
  }
  return false;  // no menu resource to load: the menu stays empty
}

bool CQV_Menu::LoadFromResourceName(const char*, uint32_t flags) {
  SetFlags(flags);
  return false;
}

void CQV_Menu::RemoveAllItems() {
  while (plat::GetMenuItemCount(menu_) > 0) plat::DeleteMenu(menu_, 0, plat::MF_BYPOSITION);
  subMenus_.clear();
}

bool CQV_Menu::ownsItem(const CQV_MenuItem* item) const {
  if (item == nullptr) return false;
  for (const auto& i : items_)
    if (i.get() == item) return true;
  return false;
}

CQV_MenuItem* CQV_Menu::GetItemData(unsigned item, bool byPosition) const {
  plat::MENUITEMINFO info;
  info.fMask = plat::MIIM_DATA;
  if (!plat::GetMenuItemInfo(menu_, item, byPosition, &info)) return nullptr;
  auto* data = reinterpret_cast<CQV_MenuItem*>(info.dwItemData);
  return ownsItem(data) ? data : nullptr;  // only records of this menu
}

int CQV_Menu::GetMenuString(unsigned item, std::string& text, unsigned flags) const {
  const CQV_MenuItem* data = GetItemData(item, (flags & plat::MF_BYPOSITION) != 0);
  text = data != nullptr ? data->m_strText : "";
  return static_cast<int>(text.size());
}

int CQV_Menu::GetMenuString(unsigned item, char* buffer, int size, unsigned flags) const {
  std::string text;
  const int n = GetMenuString(item, text, flags);
  if (buffer != nullptr && size > 0)
    std::snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
  return n;
}

// --- look -----------------------------------------------------------------------------

void CQV_Menu::SetTextColors(plat::ColorRef text, plat::ColorRef selectedText) {
  look_.textColor = look_.defaultItemColor = text;
  look_.selTextColor = look_.selDefaultItemColor = selectedText;
  for (auto& m : subMenus_) m->SetTextColors(text, selectedText);
}

void CQV_Menu::SetDisabledTextColor(plat::ColorRef color) {
  look_.disabledTextColor = color;
  for (auto& m : subMenus_) m->SetDisabledTextColor(color);
}

void CQV_Menu::SetColors(plat::ColorRef background, plat::ColorRef selection) {
  look_.bkgColor = background;
  look_.selBkgColor = selection;
  if (flags_ & QVM_FLG_CUSTOMBKGND) SetBackgroundColor(background);
  for (auto& m : subMenus_) m->SetColors(background, selection);
}

void CQV_Menu::SetHeadlineColors(plat::ColorRef background, plat::ColorRef text,
                                 plat::ColorRef line) {
  look_.headColor = background;
  look_.headTextColor = text;
  look_.headULColor = line;
  for (auto& m : subMenus_) m->SetHeadlineColors(background, text, line);
}

void CQV_Menu::SetDefaultItem(const plat::LogFont* font, plat::ColorRef text,
                              plat::ColorRef selectedText) {
  if (font != nullptr) look_.fontDefault = *font;
  look_.defaultItemColor = text;
  look_.selDefaultItemColor = selectedText;
  for (auto& m : subMenus_) m->SetDefaultItem(font, text, selectedText);
}

void CQV_Menu::SetFont(const plat::LogFont* font) {
  if (font == nullptr) return;
  look_.font = look_.fontSelected = look_.fontHeadline = look_.fontDefault = *font;
  look_.font.lfHeight = -look_.textHeight;
  look_.fontSelected.lfHeight = -look_.selTextHeight;
  look_.fontHeadline.lfWeight = 700;
  look_.fontDefault.lfWeight = 700;
  if (widest_ != nullptr) MeasureText(widest_);
  for (auto& m : subMenus_) m->SetFont(font);
}

void CQV_Menu::SetTextHeights(int text, int selectedText) {
  look_.textHeight = text;
  look_.selTextHeight = selectedText;
  look_.font.lfHeight = -text;
  look_.fontSelected.lfHeight = -selectedText;
  if (widest_ != nullptr) MeasureText(widest_);
  for (auto& m : subMenus_) m->SetTextHeights(text, selectedText);
}

void CQV_Menu::SetItemMargins(const plat::Rect& margins) { look_.itemMargins = margins; }

bool CQV_Menu::ApplyProps(const tagsQVMenuTemplate* t) {
  if (t == nullptr) return false;
  const uint32_t o = t->options;
  if (o & QVM_OPT_MENUFLAGS) SetFlags(t->flags);
  if (o & QVM_OPT_ITEMMARGINS) SetItemMargins(t->itemMargins);
  if (o & QVM_OPT_TEXTCOLOR) {
    SetTextColors(t->textColor, t->selTextColor);
    SetColors(t->bkgColor, t->selBkgColor);
  }
  if (o & QVM_OPT_DISABLEDCOLOR) SetDisabledTextColor(t->disabledTextColor);
  if (o & QVM_OPT_TEXTFONT) SetFont(&t->font);
  if (o & QVM_OPT_TEXTHEIGHT) SetTextHeights(t->textHeight, t->selTextHeight);
  if (o & QVM_OPT_HEADLINEITEM) SetHeadlineColors(t->headColor, t->headTextColor, t->headULColor);
  if (o & QVM_OPT_DEFAULTITEM)
    SetDefaultItem(&t->fontDefault, t->defaultItemColor, t->selDefaultItemColor);
  return true;
}

void CQV_Menu::SetDefaultMenuLook(const CQV_MenuLook* look) {
  if (look != nullptr) defaultLook() = *look;
}

void CQV_Menu::SetMenuInfoMissingForTesting(bool missing) { gSetMenuInfoMissing = missing; }

plat::HBRUSH CQV_Menu::SetBackgroundColor(plat::ColorRef color) {
  if (gSetMenuInfoMissing) return nullptr;  // the system's background stays
  std::unique_ptr<plat::Brush> brush(plat::CreateSolidBrush(color));
  plat::MENUINFO info;
  info.fMask = plat::MIM_BACKGROUND;  // for this menu; sub-menus set their own
  info.hbrBack = brush.get();
  if (!plat::SetMenuInfo(menu_, &info)) return nullptr;
  background_ = std::move(brush);
  return background_.get();
}

// --- measuring ------------------------------------------------------------------------

bool CQV_Menu::isDefaultItem(const CQV_MenuItem* item) const {
  const unsigned pos = plat::GetMenuDefaultItem(menu_, true, plat::GMDI_USEDISABLED);
  if (pos == 0xFFFFFFFF) return false;
  plat::MENUITEMINFO info;
  info.fMask = plat::MIIM_DATA;
  return plat::GetMenuItemInfo(menu_, pos, true, &info) &&
         info.dwItemData == reinterpret_cast<plat::UINT_PTR>(item);
}

// An entry without id; a sub-menu's entry and a headline (also without id)
// are no separators.
bool CQV_Menu::isSeparator(const CQV_MenuItem* item, unsigned id) const {
  if (item != nullptr)
    return item->m_nId == 0 && (item->m_nFlags & plat::MF_POPUP) == 0 && !item->IsHeadline();
  return id == 0;
}

void CQV_Menu::MeasureText(CQV_MenuItem* item) {
  if (item == nullptr) return;
  plat::HDC dc = plat::CreateCompatibleDC(nullptr);
  if (dc == nullptr) return;
  const plat::LogFont& lf = item->IsHeadline()    ? look_.fontHeadline
                            : isDefaultItem(item) ? look_.fontDefault
                                                  : look_.font;
  auto font = makeFont(lf);
  plat::Size size;
  {
    CQVDCSelection sel(dc);
    sel.select(font.get());
    plat::GetTextExtentPoint32(dc, "     " + item->m_strText + "  >", &size);
  }
  plat::DeleteDC(dc);
  const plat::Rect& m = look_.itemMargins;
  int needed = m.left + m.right + size.cx + 3;
  if (item->m_hIcon != nullptr) needed += item->m_nIconSize + 5;
  if (needed > look_.itemWidth) {
    look_.itemWidth = needed;
    look_.itemHeight = std::max(item->m_nIconSize, look_.textHeight + m.top + m.bottom + 2);
    widest_ = item;
  }
}

void CQV_Menu::MeasureItem(plat::MEASUREITEMSTRUCT* mis) {
  if (mis == nullptr) return;
  auto* item = reinterpret_cast<CQV_MenuItem*>(mis->itemData);
  if (!ownsItem(item)) item = nullptr;
  if ((flags_ & QVM_FLG_CUSTOM_PICTURES) == 0) {
    mis->itemWidth = static_cast<plat::UINT>(look_.itemWidth);
    mis->itemHeight = static_cast<plat::UINT>(isSeparator(item, mis->itemID) ? kSeparatorHeight
                                                                             : look_.itemHeight);
    return;
  }
  if (item != nullptr && item->GetPicture() != nullptr) {
    const plat::Size s = item->GetPictureSize();
    mis->itemWidth = static_cast<plat::UINT>(s.cx);
    mis->itemHeight = static_cast<plat::UINT>(s.cy);
  }
}

namespace {

// The (sub-)menu of the tree below root that holds the entry.
plat::HMENU findHolder(plat::HMENU root, const plat::MEASUREITEMSTRUCT& mis, int depth = 0) {
  if (depth > 32) return nullptr;
  const int n = plat::GetMenuItemCount(root);
  for (int i = 0; i < n; ++i) {
    plat::MENUITEMINFO info;
    info.fMask = plat::MIIM_DATA | plat::MIIM_ID | plat::MIIM_SUBMENU;
    if (!plat::GetMenuItemInfo(root, static_cast<unsigned>(i), true, &info)) continue;
    // The item data tells entries of equal id (separators) apart.
    if (mis.itemData != 0 ? info.dwItemData == mis.itemData : info.wID == mis.itemID) return root;
    if (info.hSubMenu != nullptr)
      if (plat::HMENU inner = findHolder(info.hSubMenu, mis, depth + 1)) return inner;
  }
  return nullptr;
}

}  // namespace

bool CQV_Menu::OnMeasureMenuItem(plat::HWND window, plat::MEASUREITEMSTRUCT* mis) {
  if (mis == nullptr || mis->CtlType != plat::ODT_MENU) return false;
  plat::HMENU root = plat::trackedMenuFor(window);
  if (root == nullptr) return false;
  CQV_Menu* menu = FromHandle(findHolder(root, *mis));
  if (menu == nullptr) return false;
  menu->MeasureItem(mis);
  return true;
}

bool CQV_Menu::OnDrawMenuItem(plat::DRAWITEMSTRUCT* dis) {
  if (dis == nullptr || dis->CtlType != plat::ODT_MENU) return false;
  CQV_Menu* menu = FromHandle(reinterpret_cast<plat::HMENU>(dis->hwndItem));
  if (menu == nullptr) return false;
  menu->DrawItem(dis);
  return true;
}

// --- drawing --------------------------------------------------------------------------

void CQV_Menu::DrawItem(plat::DRAWITEMSTRUCT* dis) {
  if (dis == nullptr || dis->hDC == nullptr) return;
  auto* item = reinterpret_cast<CQV_MenuItem*>(dis->itemData);
  if (!ownsItem(item)) return;
  if (item->IsHeadline())
    DrawHeadline(dis, item);
  else if (!isSeparator(item, dis->itemID))
    DrawEntry(dis, item);
  else
    DrawSeparator(dis);
  CQV_Sender sender(this, static_cast<int32_t>(reinterpret_cast<uintptr_t>(menu_)));
  NotifyMenuDrawItem(&sender, dis->hDC, dis, item);
}

void CQV_Menu::DrawHeadline(plat::DRAWITEMSTRUCT* dis, CQV_MenuItem* item) {
  plat::HDC dc = dis->hDC;
  plat::SetBkMode(dc, plat::TRANSPARENT);
  const plat::Rect& r = dis->rcItem;
  dc->fillSolidRect(r, look_.headColor);
  plat::SetBkMode(dc, plat::TRANSPARENT);
  plat::SetTextColor(dc, look_.headTextColor);
  DrawItemText(dis, item, false);
  if (item->m_nFlags & QVM_ITEM_HEADLINE_UNDERLINED)
    line(dc, r.left + 5, r.bottom - 2, r.right - 5, look_.headULColor);
}

void CQV_Menu::DrawSeparator(plat::DRAWITEMSTRUCT* dis) {
  plat::HDC dc = dis->hDC;
  const plat::Rect& r = dis->rcItem;
  dc->fillSolidRect(r, look_.bkgColor);
  const int mid = (r.top + r.bottom) / 2;
  if (flags_ & QVM_FLG_WINDOWSSTYLE) {
    line(dc, r.left + 4, mid, r.right - 4, 0x808080);
    line(dc, r.left + 4, mid + 1, r.right - 4, 0xFFFFFF);
  } else {
    line(dc, r.left + 5, mid, r.right - 5, look_.textColor);
  }
}

void CQV_Menu::DrawEntry(plat::DRAWITEMSTRUCT* dis, CQV_MenuItem* item) {
  plat::HDC dc = dis->hDC;
  plat::SetBkMode(dc, plat::TRANSPARENT);
  const bool isDefault = isDefaultItem(item);
  const bool selected = (dis->itemState & plat::ODS_SELECTED) != 0;
  const auto plain = [&] {
    dc->fillSolidRect(dis->rcItem, look_.bkgColor);
    plat::SetBkMode(dc, plat::TRANSPARENT);
    plat::SetTextColor(dc, isDefault ? look_.defaultItemColor : look_.textColor);
    DrawItemText(dis, item, false);
  };
  if (dis->itemAction & plat::ODA_DRAWENTIRE) plain();
  if (selected) {
    if (dis->itemAction & (plat::ODA_DRAWENTIRE | plat::ODA_SELECT)) {
      plat::SetBkColor(dc, look_.selBkgColor);
      dc->fillSolidRect(dis->rcItem, look_.selBkgColor);
      plat::SetBkMode(dc, plat::TRANSPARENT);
      plat::SetTextColor(dc, isDefault ? look_.selDefaultItemColor : look_.selTextColor);
      DrawItemText(dis, item, true);
    }
    return;
  }
  if (dis->itemAction & plat::ODA_SELECT) plain();
}

std::string CQV_Menu::FormatItemText(const std::string& text, uint32_t flags, bool subMenuMark) {
  std::string s = "     " + text + (subMenuMark ? "\t>>" : "");
  if (flags & QVM_FLG_NOMNEMONICS) {
    // "&&" stays, every other ampersand goes.
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] != '&') {
        out += s[i];
      } else if (i + 1 < s.size() && s[i + 1] == '&') {
        out += "&&";
        ++i;
      }
    }
    s = std::move(out);
  }
  return s;
}

void CQV_Menu::DrawItemText(plat::DRAWITEMSTRUCT* dis, CQV_MenuItem* item, bool selected) {
  plat::HDC dc = dis->hDC;
  const plat::Rect& m = look_.itemMargins;
  plat::Rect r{dis->rcItem.left + m.left, dis->rcItem.top + m.top, dis->rcItem.right - m.right,
               dis->rcItem.bottom - m.bottom};
  unsigned format = plat::DT_VCENTER | plat::DT_SINGLELINE;
  if (flags_ & QVM_FLG_NOPREFIX) format |= plat::DT_NOPREFIX;
  const bool disabled = (dis->itemState & plat::ODS_DISABLED) != 0;
  const bool isDefault = isDefaultItem(item);
  const plat::LogFont& lf = item->IsHeadline()        ? look_.fontHeadline
                            : isDefault               ? look_.fontDefault
                            : (selected && !disabled) ? look_.fontSelected
                                                      : look_.font;
  auto font = makeFont(lf);
  CQVDCSelection sel(dc);
  sel.select(font.get());
  std::string text =
      FormatItemText(item->m_strText, flags_, (dis->itemState & 0x10) && m_nArrowStyle == 0);

  if (dis->itemState & plat::ODS_CHECKED) {
    plat::ColorRef c = look_.textColor;
    if (selected) c = look_.selTextColor;
    if (disabled) c = look_.disabledTextColor;
    if (item->IsHeadline()) c = look_.headTextColor;
    const int mid = (dis->rcItem.top + dis->rcItem.bottom) / 2;
    const int tops[7] = {mid - 1, mid, mid + 1, mid, mid - 1, mid - 2, mid - 3};
    for (int k = 0; k < 7; ++k) {
      const int x = dis->rcItem.left + 4 + k;
      dc->fillSolidRect({x, tops[k], x + 1, tops[k] + 3}, c);
    }
  }
  if (disabled && !item->IsHeadline()) plat::SetTextColor(dc, look_.disabledTextColor);

  std::string label = text;
  const size_t tab = text.find('\t');
  if (tab != std::string::npos) {
    std::replace(text.begin(), text.end(), '\t', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    label = text.substr(0, tab);
    std::string accelerator = tab + 1 < text.size() ? text.substr(tab + 1) : "";
    plat::Rect ar = r;
    plat::DrawText(dc, accelerator, &ar, format | plat::DT_RIGHT);
  }
  int iconSize = 0;
  if (plat::HICON icon = item->GetIcon(&iconSize)) {
    const int y = r.top + (r.height() - iconSize) / 2;
    if (plat::DrawIconEx(dc, r.left + 5, y, icon, iconSize, iconSize, 0, nullptr, 3))
      r.left += iconSize + 5;
  }
  if (flags_ & QVM_FLG_CUSTOM_PICTURES) {
    const plat::Size ps = item->GetPictureSize();
    if (item->GetPicture() != nullptr) {
      const int x = r.left + (r.width() - ps.cx) / 2;
      if (selected && r.width() >= ps.cx) {
        // Inverted over the selection background.
        CQVDCLayer layer;
        layer.CreateFromDC(dc, plat::Rect{0, 0, ps.cx, ps.cy}, false);
        if (layer.GetDC() != nullptr) {
          plat::HDC ldc = layer.GetDC();
          item->DrawPicture({0, 0}, ldc);
          plat::BitBlt(dc, x, r.top, ps.cx, ps.cy, ldc, 0, 0, plat::SRCINVERT);
        }
      } else {
        item->DrawPicture({x, r.top}, dc);
      }
      r.left += ps.cx;
    }
  }
  r.left += 3;
  plat::DrawText(dc, label, &r, format);
  if (m_nArrowStyle != 0 && (dis->itemState & 0x10)) DrawSubMenuArrow(dis);
}

void CQV_Menu::DrawSubMenuArrow(plat::DRAWITEMSTRUCT* dis) {
  plat::HDC dc = dis->hDC;
  const int h = look_.itemHeight, q = h / 4;
  const int r = dis->rcItem.right, t = dis->rcItem.top, b = dis->rcItem.bottom;
  const plat::Point tri[3] = {
      {r - h + q + 1, b - q - 1}, {r - h + q + 1, t + q - 3}, {r - q - 1, b - h / 2 - 2}};
  std::unique_ptr<plat::Brush> brush(plat::CreateSolidBrush(look_.textColor));
  std::unique_ptr<plat::Pen> pen(plat::CreatePen(plat::PS_SOLID, 1, look_.textColor));
  CQVDCSelection sel(dc);
  sel.select(brush.get());
  sel.select(pen.get());
  plat::Polygon(dc, tri, 3);
}
