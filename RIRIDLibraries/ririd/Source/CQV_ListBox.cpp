#include "RIRIDLibraries/ririd/Source/CQV_ListBox.h"

#include <algorithm>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/wnd/FlatScrollBar.h"

using namespace plat;

namespace {

constexpr int kVerticalStrip = 10, kHorizontalStrip = 15;
constexpr DWORD kHorizontalBarStyle = WS_CHILD | WS_VISIBLE | SBS_TOPALIGN;  // 0x50000002

std::string itemText(HWND list, int index) {
  LRESULT n = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
  if (n < 0) return {};
  std::string text(static_cast<std::size_t>(n) + 1, '\0');
  SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(n));
  return text;
}

void destroyBar(std::unique_ptr<CQV_ScrollBar>& bar) {
  if (!bar) return;
  HWND w = bar->hwnd();
  bar.reset();
  if (IsWindow(w)) DestroyWindow(w);
}

}  // namespace

CQV_ListBox::CQV_ListBox()
    : selectedText_(GetSysColor(COLOR_HIGHLIGHTTEXT)),
      selectedBackground_(GetSysColor(COLOR_HIGHLIGHT)) {}

CQV_ListBox::~CQV_ListBox() {
  destroyBar(vBar_);
  destroyBar(hBar_);
  if (hwnd()) detachBehavior(hwnd(), this);
  if (font_) DeleteObject(font_);
}

void CQV_ListBox::PreSubclassWindow() {
  if (hwnd()) ModifyStyle(hwnd(), 0, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS);
}

bool CQV_ListBox::Setup(HWND parent, UINT id, const tagsQVListBoxTemplate* o) {
  // A null parent or record sets nothing up, so it is no success.
  if (!parent || !o) return false;
  const uint32_t opt = o->options;
  if (opt & QVL_OPT_SUBCLASS) {
    HWND item = GetDlgItem(parent, static_cast<int>(id));
    if (!item || !attachBehavior(item, this)) return false;
    PreSubclassWindow();
  }
  if (opt & QVL_OPT_CREATE) {
    if (!createWindowWith(this, 0, "ListBox", "", o->style, o->position, parent,
                          static_cast<int>(id)))
      return false;
    PreSubclassWindow();
  }
  if (opt & QVL_OPT_SCROLLFLAGS) SetScrollFlags(o->flags);
  if ((opt & QVL_OPT_MOVEWINDOW) && hwnd())
    SetWindowPos(hwnd(), nullptr, o->position.left, o->position.top, o->position.width(),
                 o->position.height(), SWP_NOZORDER | SWP_NOACTIVATE);
  if (opt & QVL_OPT_SETCOLOR)
    SetColors(o->textColor, o->backgroundColor, o->selectedTextColor, o->backgroundSelectedColor);
  if (opt & QVL_OPT_SETFONT) SetFont(&o->font);
  if ((opt & QVL_OPT_SETITEMHEIGHT) && hwnd())
    SendMessage(hwnd(), LB_SETITEMHEIGHT, 0, o->itemHeight);
  if (opt & QVL_OPT_FLATSCROLLBARS) InitFlatScrollBars();
  if (opt & QVL_OPT_QVSCROLLBARS) {
    if ((scrollFlags_ & QVL_FLG_QV_VSCROLLBAR) && !CreateScrollBar(true, o->vScrollBar))
      return false;
    if ((scrollFlags_ & QVL_FLG_QV_HSCROLLBAR) && !CreateScrollBar(false, o->hScrollBar))
      return false;
  }
  return true;
}

void CQV_ListBox::DrawItem(DRAWITEMSTRUCT* dis) {
  if (!dis || !dis->hDC || !hwnd() || static_cast<int>(dis->itemID) < 0) return;
  HDC dc = dis->hDC;
  const bool selected = (dis->itemState & ODS_SELECTED) != 0;
  Font* previousFont = dc->selectFont(font_ ? font_ : stockFont(StockObject::DefaultGuiFont));
  ColorRef previousText = dc->setTextColor(selected ? selectedText_ : text_);
  BkMode previousMode = dc->setBkMode(BkMode::Transparent);
  dc->fillSolidRect(dis->rcItem, selected ? selectedBackground_ : background_);
  plat::Rect t = dis->rcItem;
  dc->drawText(itemText(hwnd(), static_cast<int>(dis->itemID)), &t, DT_SINGLELINE | DT_VCENTER);
  dc->setBkMode(previousMode);
  dc->setTextColor(previousText);
  dc->selectFont(previousFont);
}

void CQV_ListBox::SetColors(ColorRef text, ColorRef background, ColorRef selectedText,
                            ColorRef selectedBackground) {
  text_ = text;
  background_ = background;
  selectedText_ = selectedText;
  selectedBackground_ = selectedBackground;
  brush_.reset();  // made again in the new colour
  if (hwnd()) InvalidateRect(hwnd(), nullptr, true);
}

bool CQV_ListBox::SetFont(const LogFont* font) {
  if (!font) return false;
  HFONT made = CreateFontIndirect(font);
  if (!made) return false;
  if (hwnd()) SendMessage(hwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(made), 1);
  if (font_) DeleteObject(font_);
  font_ = made;
  return true;
}

plat::Rect CQV_ListBox::barStrip(bool vertical) const {
  plat::Rect r;
  GetWindowRect(hwnd(), &r);
  Point at{r.left, r.top};
  if (HWND parent = GetParent(hwnd())) ScreenToClient(parent, &at);
  plat::Rect box{at.x, at.y, at.x + r.width(), at.y + r.height()};
  if (vertical) return {box.right, box.top, box.right + kVerticalStrip, box.bottom};
  return {box.left, box.bottom, box.right, box.bottom + kHorizontalStrip};
}

bool CQV_ListBox::CreateScrollBar(bool vertical, const tagSQVCFGScrollBar* record) {
  if (!(scrollFlags_ & (vertical ? QVL_FLG_QV_VSCROLLBAR : QVL_FLG_QV_HSCROLLBAR))) return true;
  HWND parent = hwnd() ? GetParent(hwnd()) : nullptr;
  if (!parent || !record) return false;
  tagSQVCFGScrollBar copy = *record;
  copy.options = (copy.options & ~QVSB_OPT_SUBCLASS) | QVSB_OPT_CREATE;
  copy.position = barStrip(vertical);
  if (!vertical) copy.style = kHorizontalBarStyle;
  auto& bar = vertical ? vBar_ : hBar_;
  destroyBar(bar);
  bar = std::make_unique<CQV_ScrollBar>();
  if (!bar->Setup(parent, static_cast<UINT>(FindFreeDlgCtrlId(parent)), &copy)) {
    destroyBar(bar);
    return false;
  }
  bar->SetOwner(hwnd());
  // The list box now has no non-client area.
  SetWindowPos(hwnd(), nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  UpdateScrollBars();
  return true;
}

void CQV_ListBox::UpdateScrollBars() {
  if (!hwnd()) return;
  plat::Rect c;
  GetClientRect(hwnd(), &c);
  if (vBar_ && vBar_->hwnd()) {
    const int count = static_cast<int>(SendMessage(hwnd(), LB_GETCOUNT, 0, 0));
    // An item height of 0 counts as 1, so the page never divides by zero.
    const int height =
        std::max<int>(1, static_cast<int>(SendMessage(hwnd(), LB_GETITEMHEIGHT, 0, 0)));
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    si.nMin = 0;
    si.nMax = count - 1;
    si.nPage = count == 0 ? 1u : static_cast<UINT>(std::max(0, c.height() / height));
    si.nPos = static_cast<int>(SendMessage(hwnd(), LB_GETTOPINDEX, 0, 0));
    vBar_->SetScrollInfo(&si, true);
  }
  if (hBar_ && hBar_->hwnd()) {
    const int widest = GetWidestText();
    SendMessage(hwnd(), LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest), 0);
    SCROLLINFO old;
    hBar_->GetScrollInfo(&old, SIF_POS);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    si.nMin = 0;
    si.nMax = widest;
    si.nPage = static_cast<UINT>(std::max(0, c.width()));
    si.nPos = old.nPos;
    hBar_->SetScrollInfo(&si, true);
  }
}

int CQV_ListBox::GetWidestText() {
  if (!hwnd()) return 0;
  DeviceContext dc;
  dc.selectFont(font_ ? font_ : stockFont(StockObject::DefaultGuiFont));
  const int count = static_cast<int>(SendMessage(hwnd(), LB_GETCOUNT, 0, 0));
  int widest = 0;
  for (int i = 0; i < count; ++i) widest = std::max(widest, dc.textExtent(itemText(hwnd(), i)).cx);
  return widest;
}

bool CQV_ListBox::InitFlatScrollBars() {
  if (!hwnd() || !InitializeFlatSB(hwnd())) return false;
  if (scrollFlags_ & QVL_FLG_QV_VSCROLLBAR)
    FlatSB_EnableScrollBar(hwnd(), SB_VERT, ESB_DISABLE_BOTH);
  if (scrollFlags_ & QVL_FLG_QV_HSCROLLBAR)
    FlatSB_EnableScrollBar(hwnd(), SB_HORZ, ESB_DISABLE_BOTH);
  return true;
}

void CQV_ListBox::placeBars() {
  for (bool vertical : {true, false}) {
    CQV_ScrollBar* bar = GetScrollBar(vertical);
    if (!bar || !bar->hwnd()) continue;
    plat::Rect s = barStrip(vertical);
    SetWindowPos(bar->hwnd(), nullptr, s.left, s.top, s.width(), s.height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

Brush* CQV_ListBox::backgroundBrush() {
  if (!brush_) brush_ = Brush::solid(background_);
  return brush_.get();
}

LRESULT CQV_ListBox::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ERASEBKGND: {
      if (HDC dc = reinterpret_cast<HDC>(wParam)) {
        plat::Rect c;
        GetClientRect(hwnd(), &c);
        dc->fillSolidRect(c, background_);
      }
      UpdateScrollBars();
      return 1;
    }
    case WM_NCCALCSIZE:
      // The skinned bars stand outside: no border, no bars of its own.
      if (scrollFlags_ & (QVL_FLG_QV_VSCROLLBAR | QVL_FLG_QV_HSCROLLBAR)) return 0;
      break;
    case WM_SIZE: {
      placeBars();
      UpdateScrollBars();
      break;
    }
    case WM_VSCROLL:
    case WM_HSCROLL: {
      // The skinned bars' requests scroll the list as its own bars would.
      CQV_ScrollBar* bar = GetScrollBar(msg == WM_VSCROLL);
      if (bar && lParam == reinterpret_cast<LPARAM>(bar->hwnd())) {
        LRESULT r = defaultProc(msg, wParam, 0);
        UpdateScrollBars();
        return r;
      }
      break;
    }
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN: {
      LRESULT r = defaultProc(msg, wParam, lParam);
      UpdateScrollBars();
      return r;
    }
    default:
      break;
  }
  return defaultProc(msg, wParam, lParam);
}

bool CQV_ListBox::onChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  switch (msg) {
    case WM_DRAWITEM:
      DrawItem(reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
      if (result) *result = 1;
      return true;
    case WM_CTLCOLORLISTBOX: {
      if (HDC dc = reinterpret_cast<HDC>(wParam)) {
        dc->setTextColor(text_);
        dc->setBkColor(background_);
      }
      if (result) *result = reinterpret_cast<LRESULT>(backgroundBrush());
      return true;
    }
    case WM_COMMAND:
      if (HIWORD(wParam) != LBN_SELCHANGE) return false;
      UpdateScrollBars();
      if (!(scrollFlags_ & QVL_FLG_REFLECT_TO_PARENT)) return false;
      if (result) *result = 0;
      return true;
    default:
      return false;
  }
}
