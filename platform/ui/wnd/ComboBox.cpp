// The "ComboBox" class: a selection field with a drop button and a drop
// list. CBS_DROPDOWNLIST shows the selected item's text in the field (the
// window text); CBS_DROPDOWN has an "Edit" child (id 1001) in the field.
// The items live in the drop list, a "ComboLBox" popup the combo box owns,
// so the CB_ item messages are the list's LB_ messages.
//
// The window is as high as its selection field; the height it is made or
// sized with is the height the list drops to (CB_GETDROPPEDCONTROLRECT).
// With CBS_OWNERDRAWFIXED the parent measures the field (item -1) and the
// items (item 0) once, and draws the field (ODS_COMBOBOXEDIT, the selected
// item or -1, then ODA_FOCUS while focused) and the list's items as
// ODT_COMBOBOX; the owner-draw bits may be added after creation.
//
// The parent hears, as WM_COMMAND with the combo box's handle (offered to
// the combo box's own object first): CBN_DROPDOWN when the list opens;
// CBN_SELCHANGE as keys move the selection in the open list; on a choice
// (a click on an item, Return, F4 or Alt+Up in the open list, or an arrow or
// page key while it is closed) CBN_SELENDOK with the chosen item selected
// but the field not yet showing it, then the field takes the selection
// (which the CBN_SELENDOK handler may have changed), CBN_CLOSEUP when the
// list was open, and CBN_SELCHANGE when the selection differs from the one
// last announced. Escape (or losing the focus) closes the list with
// CBN_SELENDCANCEL, the selection it had when it opened and CBN_CLOSEUP.
// A click on a drop list, on the drop button, F4 or Alt+Down opens it.
//
// CB_GETCOMBOBOXINFO (GetComboBoxInfo) names the edit and the drop list.
// WM_SETTEXT on a drop list selects the item with exactly that text (CB_ERR
// and no change when there is none). Indexes outside the list get CB_ERR.
//
// User-interface thread only.
#include <algorithm>
#include <map>
#include <memory>

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/wnd/WndInternal.h"

namespace plat {

namespace {

WindowRecord* rec(HWND hwnd) { return WindowSystem::get().peek(hwnd); }

constexpr int kEditId = 1001;
constexpr int kEdge = 2;  // the sunken frame

bool dropList(const WindowRecord* r) { return (r->style & CBS_TYPEMASK) == CBS_DROPDOWNLIST; }
bool ownerDrawn(const WindowRecord* r) { return (r->style & CBS_OWNERDRAWFIXED) != 0; }

LRESULT toList(const WindowRecord* r, UINT msg, WPARAM wParam, LPARAM lParam) {
  return r->comboList ? SendMessage(r->comboList, msg, wParam, lParam) : CB_ERR;
}

int selection(const WindowRecord* r) {
  return r->comboList ? static_cast<int>(SendMessage(r->comboList, LB_GETCURSEL, 0, 0)) : -1;
}

std::string itemText(HWND list, int index) {
  LRESULT n = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (n < 0) return {};
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(out.data()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

Rect buttonRect(const WindowRecord* r) {
  int w = r->client.width(), h = r->client.height();
  return {std::max(kEdge, w - kEdge - GetSystemMetrics(SM_CXVSCROLL)), kEdge, w - kEdge, h - kEdge};
}

Rect fieldRect(const WindowRecord* r) {
  return {kEdge, kEdge, buttonRect(r).left, r->client.height() - kEdge};
}

void notify(HWND hwnd, unsigned code) {
  WindowRecord* r = rec(hwnd);
  if (!r || !r->parent) return;
  SendMessage(r->parent, WM_COMMAND, MAKEWPARAM(r->id, static_cast<int>(code)),
              reinterpret_cast<LPARAM>(hwnd));
}

// Programmatic edit texts are not the user's edits.
bool settingEdit = false;

// The field shows the current selection.
void showSelection(HWND hwnd) {
  WindowRecord* r = rec(hwnd);
  if (!r) return;
  int sel = selection(r);
  std::string text = sel >= 0 ? itemText(r->comboList, sel) : std::string();
  if (r->comboEdit) {
    // The chosen text is selected whole, so typing replaces it.
    settingEdit = true;
    SetWindowText(r->comboEdit, text);
    SendMessage(r->comboEdit, EM_SETSEL, 0, -1);
    settingEdit = false;
  } else {
    r->text = text;
  }
  InvalidateRect(hwnd, nullptr, false);
}

// Announces a selection other than the last one announced.
void announce(HWND hwnd) {
  WindowRecord* r = rec(hwnd);
  if (!r) return;
  int sel = selection(r);
  if (sel == r->comboSelAtDrop) return;
  r->comboSelAtDrop = sel;
  notify(hwnd, CBN_SELCHANGE);
}

// The selection announced last; kept apart from the one to restore on a
// cancel, which is the selection at the moment the list opened.
std::map<HWND, int>& openedWith() {
  static std::map<HWND, int> m;
  return m;
}

void setFieldHeight(HWND hwnd, int itemHeight) {
  WindowRecord* r = rec(hwnd);
  if (!r) return;
  r->comboFieldHeight = itemHeight + 2 * kEdge + 2;
  SetWindowPos(hwnd, nullptr, 0, 0, r->rect.width(), r->comboFieldHeight,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Asks the parent of an owner-drawn combo box for the field and item
// heights, once.
void measure(HWND hwnd) {
  WindowRecord* r = rec(hwnd);
  if (!r || !ownerDrawn(r) || r->comboMeasured || !r->parent) return;
  r->comboMeasured = true;
  for (int item : {-1, 0}) {
    if (!(r = rec(hwnd))) return;
    MEASUREITEMSTRUCT mis;
    mis.CtlType = ODT_COMBOBOX;
    mis.CtlID = static_cast<UINT>(r->id);
    mis.itemID = static_cast<UINT>(item);
    mis.itemWidth = static_cast<UINT>(r->client.width());
    mis.itemHeight =
        static_cast<UINT>(item < 0 ? r->comboFieldHeight - 2 * kEdge - 2
                                   : SendMessage(r->comboList, LB_GETITEMHEIGHT, 0, 0));
    SendMessage(r->parent, WM_MEASUREITEM, static_cast<WPARAM>(r->id),
                reinterpret_cast<LPARAM>(&mis));
    if (!(r = rec(hwnd)) || mis.itemHeight == 0 || mis.itemHeight > 255) continue;
    if (item < 0)
      setFieldHeight(hwnd, static_cast<int>(mis.itemHeight));
    else
      SendMessage(r->comboList, LB_SETITEMHEIGHT, 0, static_cast<LPARAM>(mis.itemHeight));
  }
}

// The list's style follows the combo box's owner-draw bits.
void syncListStyle(WindowRecord* r) {
  if (!r->comboList) return;
  DWORD style = windowStyle(r->comboList) & ~(LBS_OWNERDRAWFIXED | LBS_HASSTRINGS);
  if (r->style & CBS_OWNERDRAWFIXED) style |= LBS_OWNERDRAWFIXED;
  if (r->style & CBS_HASSTRINGS) style |= LBS_HASSTRINGS;
  SetWindowLong(r->comboList, GWL_STYLE, static_cast<LRESULT>(style));
}

Rect droppedRect(const WindowRecord* r) {
  Rect w;
  GetWindowRect(r->handle, &w);
  w.bottom = w.top + std::max(r->comboDropHeight, r->comboFieldHeight);
  return w;
}

void open(HWND hwnd) {
  WindowRecord* r = rec(hwnd);
  if (!r || r->comboDropped || !r->comboList || (r->style & WS_DISABLED)) return;
  notify(hwnd, CBN_DROPDOWN);
  if (!(r = rec(hwnd)) || r->comboDropped) return;
  Rect d = droppedRect(r);
  int itemHeight = static_cast<int>(SendMessage(r->comboList, LB_GETITEMHEIGHT, 0, 0));
  int height = std::max(d.height() - r->rect.height(), itemHeight + 2);
  r->comboDropped = true;
  r->comboSelAtDrop = selection(r);
  openedWith()[hwnd] = r->comboSelAtDrop;
  HWND list = r->comboList;
  SetWindowPos(list, HWND_TOPMOST, d.left, d.top + r->rect.height(), d.width(), height,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  if (!(r = rec(hwnd))) return;
  if (r->comboSelAtDrop >= 0)
    SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(r->comboSelAtDrop), 0);
  InvalidateRect(hwnd, nullptr, false);
}

enum class Close { Accept, Cancel, Quiet };

void close(HWND hwnd, Close how) {
  WindowRecord* r = rec(hwnd);
  if (!r) return;
  bool wasOpen = r->comboDropped;
  if (wasOpen) {
    r->comboDropped = false;
    if (r->comboList) ShowWindow(r->comboList, SW_HIDE);
    InvalidateRect(hwnd, nullptr, false);
  }
  if (how == Close::Quiet) {
    if (wasOpen) notify(hwnd, CBN_CLOSEUP);
    return;
  }
  if (how == Close::Cancel) {
    if (!wasOpen) return;
    auto it = openedWith().find(hwnd);
    int before = it == openedWith().end() ? -1 : it->second;
    SendMessage(r->comboList, LB_SETCURSEL, static_cast<WPARAM>(before), 0);
    notify(hwnd, CBN_SELENDCANCEL);
    showSelection(hwnd);
    if (wasOpen) notify(hwnd, CBN_CLOSEUP);
    announce(hwnd);
    return;
  }
  notify(hwnd, CBN_SELENDOK);
  showSelection(hwnd);
  if (wasOpen) notify(hwnd, CBN_CLOSEUP);
  announce(hwnd);
}

void toggle(HWND hwnd) {
  WindowRecord* r = rec(hwnd);
  if (!r) return;
  if (r->comboDropped)
    close(hwnd, Close::Accept);
  else
    open(hwnd);
}

bool isMoveKey(WPARAM vk) {
  return vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT || vk == VK_HOME ||
         vk == VK_END;
}

// The keys of a CBS_DROPDOWN's edit that belong to the combo box.
class EditKeys : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    HWND combo = GetParent(hwnd());
    WindowRecord* c = rec(combo);
    bool forward = false;
    if (c && msg == WM_KEYDOWN)
      forward =
          wParam == VK_F4 ||
          ((wParam == VK_UP || wParam == VK_DOWN || wParam == VK_PRIOR || wParam == VK_NEXT) ||
           (c->comboDropped && (wParam == VK_RETURN || wParam == VK_ESCAPE)));
    if (c && msg == WM_SYSKEYDOWN) forward = wParam == VK_UP || wParam == VK_DOWN;
    if (forward) return SendMessage(combo, msg, wParam, lParam);
    if (msg == WM_GETDLGCODE && c && c->comboDropped)
      return defaultProc(msg, wParam, lParam) | DLGC_WANTALLKEYS;
    return defaultProc(msg, wParam, lParam);
  }
};

std::map<HWND, std::unique_ptr<EditKeys>>& editKeys() {
  static std::map<HWND, std::unique_ptr<EditKeys>> m;
  return m;
}

void layoutEdit(WindowRecord* r) {
  if (!r->comboEdit) return;
  Rect f = fieldRect(r);
  SetWindowPos(r->comboEdit, nullptr, f.left + 1, f.top + 1, std::max(0, f.width() - 2),
               std::max(0, f.height() - 2), SWP_NOZORDER | SWP_NOACTIVATE);
}

void create(HWND hwnd, const CREATESTRUCT* cs) {
  WindowRecord* r = rec(hwnd);
  if (!r) return;
  r->comboDropHeight = cs ? cs->cy : r->rect.height();
  // The drop list scrolls with its own bar when the combo box asks for one.
  DWORD listStyle = WS_POPUP | WS_BORDER | LBS_NOTIFY | (r->style & WS_VSCROLL) |
                    ((r->style & CBS_DISABLENOSCROLL) ? LBS_DISABLENOSCROLL : 0);
  HWND list = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, "ComboLBox", "",
                             listStyle, 0, 0, std::max(1, r->rect.width()), 100, hwnd, 0);
  if (!(r = rec(hwnd))) return;
  r->comboList = list;
  if (WindowRecord* l = rec(list)) {
    l->font = r->font;
    l->comboOfList = hwnd;
  }
  syncListStyle(r);
  setFieldHeight(hwnd, r->comboFieldHeight - 2 * kEdge - 2);
  if (!(r = rec(hwnd))) return;
  if ((r->style & CBS_TYPEMASK) == CBS_DROPDOWN) {
    Rect f = fieldRect(r);
    HWND edit = CreateWindowEx(0, "Edit", r->text, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL,
                               f.left + 1, f.top + 1, f.width() - 2, f.height() - 2, hwnd, kEditId);
    if (!(r = rec(hwnd))) return;
    r->comboEdit = edit;
    if (edit) {
      auto keys = std::make_unique<EditKeys>();
      if (attachBehavior(edit, keys.get())) editKeys()[hwnd] = std::move(keys);
    }
  }
  measure(hwnd);
}

void paint(HWND hwnd, WindowRecord* r) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  Rect c;
  GetClientRect(hwnd, &c);
  bool disabled = r->style & WS_DISABLED;
  bool focused = GetFocus() == hwnd;
  // The sunken frame.
  dc->fillSolidRect({c.left, c.top, c.right, c.top + 1}, GetSysColor(COLOR_BTNSHADOW));
  dc->fillSolidRect({c.left, c.top, c.left + 1, c.bottom}, GetSysColor(COLOR_BTNSHADOW));
  dc->fillSolidRect({c.left + 1, c.top + 1, c.right - 1, c.top + 2}, GetSysColor(COLOR_3DDKSHADOW));
  dc->fillSolidRect({c.left + 1, c.top + 1, c.left + 2, c.bottom - 1},
                    GetSysColor(COLOR_3DDKSHADOW));
  dc->fillSolidRect({c.left, c.bottom - 1, c.right, c.bottom}, GetSysColor(COLOR_BTNHIGHLIGHT));
  dc->fillSolidRect({c.right - 1, c.top, c.right, c.bottom}, GetSysColor(COLOR_BTNHIGHLIGHT));
  dc->fillSolidRect({c.left + 1, c.bottom - 2, c.right - 1, c.bottom - 1},
                    GetSysColor(COLOR_3DLIGHT));
  dc->fillSolidRect({c.right - 2, c.top + 1, c.right - 1, c.bottom - 1},
                    GetSysColor(COLOR_3DLIGHT));
  Rect field = fieldRect(r);
  dc->fillSolidRect(field, GetSysColor(disabled ? COLOR_BTNFACE : COLOR_WINDOW));
  if (!r->comboEdit) {
    Rect item{field.left + 1, field.top + 1, field.right - 1, field.bottom - 1};
    int sel = selection(r);
    if (ownerDrawn(r) && r->parent) {
      DRAWITEMSTRUCT dis;
      dis.CtlType = ODT_COMBOBOX;
      dis.CtlID = static_cast<UINT>(r->id);
      dis.itemID = static_cast<UINT>(sel);
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = ODS_COMBOBOXEDIT |
                      (focused && !r->comboDropped ? ODS_SELECTED | ODS_FOCUS : 0) |
                      (disabled ? ODS_DISABLED : 0);
      dis.hwndItem = hwnd;
      dis.hDC = dc;
      dis.rcItem = item;
      dis.itemData =
          sel >= 0 ? static_cast<UINT_PTR>(SendMessage(r->comboList, LB_GETITEMDATA, sel, 0)) : 0;
      HWND parent = r->parent;
      SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID),
                  reinterpret_cast<LPARAM>(&dis));
      if (!(r = rec(hwnd))) {
        EndPaint(hwnd, &ps);
        return;
      }
      if (focused && !r->comboDropped) {
        dis.itemAction = ODA_FOCUS;
        SendMessage(parent, WM_DRAWITEM, static_cast<WPARAM>(dis.CtlID),
                    reinterpret_cast<LPARAM>(&dis));
        if (!(r = rec(hwnd))) {
          EndPaint(hwnd, &ps);
          return;
        }
      }
    } else {
      bool lit = focused && !r->comboDropped && !disabled;
      if (lit) dc->fillSolidRect(item, GetSysColor(COLOR_HIGHLIGHT));
      dc->selectFont(r->font ? r->font : stockFont(StockObject::DefaultGuiFont));
      dc->setBkMode(BkMode::Transparent);
      dc->setTextColor(GetSysColor(disabled ? COLOR_BTNSHADOW
                                   : lit    ? COLOR_HIGHLIGHTTEXT
                                            : COLOR_WINDOWTEXT));
      Rect t = item;
      t.left += 2;
      dc->drawText(r->text, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      if (lit) dc->drawFocusRect(item);
    }
  }
  Rect b = buttonRect(r);
  drawRaisedFace(dc, b, r->comboDropped);
  drawArrowGlyph(dc, b, true, false, disabled ? GetSysColor(COLOR_BTNSHADOW) : 0);
  EndPaint(hwnd, &ps);
}

}  // namespace

void comboListChosen(HWND list, int index) {
  WindowRecord* l = rec(list);
  if (!l || !l->comboOfList) return;
  HWND combo = l->comboOfList;
  SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  close(combo, Close::Accept);
}

void comboListMoved(HWND list) {
  WindowRecord* l = rec(list);
  if (!l || !l->comboOfList) return;
  HWND combo = l->comboOfList;
  WindowRecord* r = rec(combo);
  if (!r) return;
  if (!r->comboDropped) {
    close(combo, Close::Accept);
    return;
  }
  showSelection(combo);
  announce(combo);
}

LRESULT comboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowRecord* r = rec(hwnd);
  if (!r) return 0;
  switch (msg) {
    case WM_CREATE:
      create(hwnd, reinterpret_cast<const CREATESTRUCT*>(lParam));
      return 0;
    case WM_DESTROY: {
      openedWith().erase(hwnd);
      editKeys().erase(hwnd);
      HWND list = r->comboList;
      r->comboList = nullptr;
      r->comboEdit = nullptr;
      if (IsWindow(list)) DestroyWindow(list);
      return 0;
    }
    case CB_ADDSTRING:
    case CB_INSERTSTRING: {
      LRESULT at = toList(r, msg == CB_ADDSTRING ? LB_ADDSTRING : LB_INSERTSTRING, wParam, lParam);
      return at == LB_ERRSPACE ? CB_ERRSPACE : at;
    }
    case CB_DELETESTRING: {
      int before = selection(r);
      LRESULT n = toList(r, LB_DELETESTRING, wParam, lParam);
      if (n >= 0 && static_cast<int>(wParam) == before) showSelection(hwnd);
      return n;
    }
    case CB_RESETCONTENT:
      toList(r, LB_RESETCONTENT, 0, 0);
      r->comboSelAtDrop = -1;
      showSelection(hwnd);
      return 0;
    case CB_GETCOUNT:
      return toList(r, LB_GETCOUNT, 0, 0);
    case CB_GETLBTEXT:
      return toList(r, LB_GETTEXT, wParam, lParam);
    case CB_GETLBTEXTLEN:
      return toList(r, LB_GETTEXTLEN, wParam, 0);
    case CB_GETITEMDATA:
      return toList(r, LB_GETITEMDATA, wParam, 0);
    case CB_SETITEMDATA:
      return toList(r, LB_SETITEMDATA, wParam, lParam);
    case CB_FINDSTRING:
      return toList(r, LB_FINDSTRING, wParam, lParam);
    case CB_FINDSTRINGEXACT:
      return toList(r, LB_FINDSTRINGEXACT, wParam, lParam);
    case CB_GETCURSEL:
      return toList(r, LB_GETCURSEL, 0, 0);
    case CB_SETCURSEL: {
      LRESULT res = toList(r, LB_SETCURSEL, wParam, 0);
      if ((r = rec(hwnd))) r->comboSelAtDrop = selection(r);
      showSelection(hwnd);
      return res;
    }
    case CB_SELECTSTRING: {
      LRESULT res = toList(r, LB_SELECTSTRING, wParam, lParam);
      if (res < 0) return CB_ERR;
      if ((r = rec(hwnd))) r->comboSelAtDrop = selection(r);
      showSelection(hwnd);
      return res;
    }
    case CB_SETITEMHEIGHT: {
      if (lParam <= 0 || lParam > 255) return CB_ERR;
      if (static_cast<int>(wParam) == -1) {
        setFieldHeight(hwnd, static_cast<int>(lParam));
        return 0;
      }
      return toList(r, LB_SETITEMHEIGHT, 0, lParam) < 0 ? CB_ERR : 0;
    }
    case CB_GETITEMHEIGHT:
      if (static_cast<int>(wParam) == -1) return r->comboFieldHeight - 2 * kEdge - 2;
      return toList(r, LB_GETITEMHEIGHT, 0, 0);
    case CB_GETDROPPEDCONTROLRECT:
      if (auto* out = reinterpret_cast<Rect*>(lParam)) {
        *out = droppedRect(r);
        return 1;
      }
      return 0;
    case CB_SHOWDROPDOWN:
      if (wParam)
        open(hwnd);
      else
        close(hwnd, Close::Quiet);
      return 1;
    case CB_GETDROPPEDSTATE:
      return r->comboDropped ? 1 : 0;
    case CB_GETCOMBOBOXINFO: {
      auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
      if (!info) return 0;
      info->rcItem = fieldRect(r);
      info->rcButton = buttonRect(r);
      info->stateButton = r->comboDropped ? STATE_SYSTEM_PRESSED : 0;
      info->hwndCombo = hwnd;
      info->hwndItem = r->comboEdit ? r->comboEdit : hwnd;
      info->hwndList = r->comboList;
      return 1;
    }
    case WM_SETTEXT: {
      const char* text = reinterpret_cast<const char*>(lParam);
      if (r->comboEdit) {
        settingEdit = true;
        SetWindowText(r->comboEdit, text ? text : "");
        settingEdit = false;
        return 1;
      }
      LRESULT at = toList(r, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                          reinterpret_cast<LPARAM>(text ? text : ""));
      if (at < 0) return CB_ERR;
      toList(r, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
      if ((r = rec(hwnd))) r->comboSelAtDrop = static_cast<int>(at);
      showSelection(hwnd);
      return 1;
    }
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH:
      if (r->comboEdit) return SendMessage(r->comboEdit, msg, wParam, lParam);
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_SETFONT:
      r->font = reinterpret_cast<HFONT>(wParam);
      if (WindowRecord* l = rec(r->comboList)) l->font = r->font;
      if (r->comboEdit) SendMessage(r->comboEdit, WM_SETFONT, wParam, lParam);
      if ((r = rec(hwnd)) && lParam) InvalidateRect(hwnd, nullptr, true);
      return 0;
    case WM_WINDOWPOSCHANGING: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      if (wp && !(wp->flags & SWP_NOSIZE) && wp->cy != r->comboFieldHeight) {
        r->comboDropHeight = wp->cy;
        wp->cy = r->comboFieldHeight;
      }
      return 0;
    }
    case WM_SIZE:
      layoutEdit(r);
      InvalidateRect(hwnd, nullptr, false);
      return 0;
    case WM_STYLECHANGED:
      if (wParam == static_cast<WPARAM>(static_cast<std::int64_t>(GWL_STYLE))) {
        syncListStyle(r);
        measure(hwnd);
        InvalidateRect(hwnd, nullptr, false);
      }
      return 0;
    case WM_ENABLE:
      if (!wParam) close(hwnd, Close::Quiet);
      if ((r = rec(hwnd)) && r->comboEdit) EnableWindow(r->comboEdit, wParam != 0);
      InvalidateRect(hwnd, nullptr, false);
      return 0;
    case WM_DRAWITEM: {
      // The drop list's items, drawn by the combo box's parent.
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      if (!dis || dis->hwndItem != r->comboList || !r->parent) return 0;
      DRAWITEMSTRUCT copy = *dis;
      copy.CtlType = ODT_COMBOBOX;
      copy.CtlID = static_cast<UINT>(r->id);
      copy.hwndItem = hwnd;
      return SendMessage(r->parent, WM_DRAWITEM, static_cast<WPARAM>(r->id),
                         reinterpret_cast<LPARAM>(&copy));
    }
    case WM_CHARTOITEM: {
      // The list's own choice: the next item after the selection that
      // begins with the character.
      if (reinterpret_cast<HWND>(lParam) != r->comboList) return -1;
      char text[2] = {static_cast<char>(LOWORD(wParam)), 0};
      return toList(r, LB_FINDSTRING, static_cast<WPARAM>(selection(r)),
                    reinterpret_cast<LPARAM>(text));
    }
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lParam) == r->comboEdit && r->comboEdit &&
          HIWORD(wParam) == EN_CHANGE && !settingEdit)
        notify(hwnd, CBN_EDITCHANGE);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd);
      if (!(r = rec(hwnd))) return 0;
      Point p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      if (dropList(r) || PtInRect(buttonRect(r), p) || r->comboDropped) toggle(hwnd);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == VK_F4) {
        toggle(hwnd);
        return 0;
      }
      if (r->comboDropped && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        close(hwnd, wParam == VK_RETURN ? Close::Accept : Close::Cancel);
        return 0;
      }
      if (isMoveKey(wParam) && r->comboList) {
        SendMessage(r->comboList, WM_KEYDOWN, wParam, lParam);
        return 0;
      }
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_SYSKEYDOWN:
      if (wParam == VK_DOWN || wParam == VK_UP) {
        toggle(hwnd);
        return 0;
      }
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_CHAR:
      if (r->comboList && !r->comboEdit) SendMessage(r->comboList, WM_CHAR, wParam, lParam);
      return 0;
    case WM_SETFOCUS:
      if (r->comboEdit) SetFocus(r->comboEdit);
      notify(hwnd, CBN_SETFOCUS);
      if ((r = rec(hwnd))) InvalidateRect(hwnd, nullptr, false);
      return 0;
    case WM_KILLFOCUS: {
      HWND to = reinterpret_cast<HWND>(wParam);
      if (to && (to == r->comboEdit || to == r->comboList)) return 0;
      close(hwnd, Close::Cancel);
      notify(hwnd, CBN_KILLFOCUS);
      if (rec(hwnd)) InvalidateRect(hwnd, nullptr, false);
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (r->comboDropped ? DLGC_WANTALLKEYS : 0);
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      paint(hwnd, r);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace plat
