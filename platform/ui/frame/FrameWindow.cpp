#include "platform/ui/frame/FrameWindow.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/ui/frame/FrameLog.h"
#include "platform/ui/frame/ControlBar.h"
#include "platform/ui/frame/Document.h"
#include "platform/ui/frame/MenuBar.h"
#include "platform/ui/wnd/ToolTips.h"

namespace plat {

LRESULT mdiClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

struct DropFiles {
  HWND target = nullptr;
  Point point;
  bool inClient = true;
  std::vector<std::string> files;
};

namespace {

std::map<HWND, FrameWindow*>& frames() {
  static std::map<HWND, FrameWindow*> m;
  return m;
}

// Drops not yet finished by their receivers; what is left when the program
// ends is freed with the table.
std::map<HDROP, std::unique_ptr<DropFiles>>& drops() {
  static std::map<HDROP, std::unique_ptr<DropFiles>> m;
  return m;
}

HWND g_locked = nullptr;
int g_waitCount = 0;
HCURSOR g_cursorBeforeWait = nullptr;

void onQtDrop(HWND topLevel, Point screen, const std::vector<std::string>& paths) {
  deliverFileDrop(topLevel, screen, paths);
}

}  // namespace

void registerFrameKitClasses() {
  WNDCLASS existing;
  if (!GetClassInfo(kFrameOrViewClass, &existing)) {
    WNDCLASS wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &DefWindowProc;
    wc.lpszClassName = kFrameOrViewClass;
    RegisterClass(wc);
  }
  if (!GetClassInfo("AfxControlBar42s", &existing)) {
    WNDCLASS wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = &DefWindowProc;
    wc.lpszClassName = "AfxControlBar42s";
    RegisterClass(wc);
  }
  if (!GetClassInfo(kMdiClientClass, &existing)) {
    WNDCLASS wc;
    wc.style = 0;
    wc.lpfnWndProc = &mdiClientProc;
    wc.lpszClassName = kMdiClientClass;
    RegisterClass(wc);
  }
  setFileDropHandler(&onQtDrop);
}

FrameWindow::FrameWindow() = default;

FrameWindow::~FrameWindow() {
  if (hwnd()) {
    frames().erase(hwnd());
    DestroyWindow(hwnd());
  }
  miniFrames_.clear();
  dockBars_.clear();
}

bool FrameWindow::loadFrame(UINT resourceId, DWORD style, HWND parent, const Rect* rect) {
  registerFrameKitClasses();
  resourceId_ = resourceId;
  std::string title = resourceTitle(resourceId);
  if (title.empty())
    frameLog(LogLevel::Warning, "frame " + std::to_string(resourceId) + " has no title");
  HMENU menu = hasMenuResource(resourceId) ? loadMenuResource(resourceId) : nullptr;
  Rect r = rect ? *rect : Rect{40, 40, 840, 640};
  if (!create(title, style, r, parent, menu)) {
    if (menu) DestroyMenu(menu);
    return false;
  }
  accelerators_ = loadAccelerators(resourceId);
  return true;
}

bool FrameWindow::create(const std::string& title, DWORD style, const Rect& rect, HWND parent,
                         HMENU menu, DWORD exStyle) {
  registerFrameKitClasses();
  frameStyle_ = style & (FWS_ADDTOTITLE | FWS_PREFIXTITLE);
  title_ = title;
  DWORD windowStyle = style & ~(FWS_ADDTOTITLE | FWS_PREFIXTITLE);
  if (!createWindowWith(this, exStyle, kFrameOrViewClass, title, windowStyle, rect, parent, 0))
    return false;
  frames()[hwnd()] = this;
  if (menu && !(windowStyle & WS_CHILD)) {
    menu_ = menu;
    SetMenu(hwnd(), menu);
  }
  onUpdateFrameTitle(true);
  recalcLayout();
  return true;
}

FrameWindow* FrameWindow::fromHandle(HWND hwnd) {
  auto it = frames().find(hwnd);
  return it == frames().end() ? nullptr : it->second;
}

FrameWindow* FrameWindow::parentFrameOf(HWND hwnd) {
  for (HWND h = GetParent(hwnd); h; h = GetParent(h))
    if (FrameWindow* f = fromHandle(h)) return f;
  return nullptr;
}

void FrameWindow::setTitle(const std::string& title) {
  title_ = title;
  onUpdateFrameTitle(true);
}

void FrameWindow::onUpdateFrameTitle(bool addToTitle) {
  if (!hwnd()) return;
  std::string text = title_;
  Document* doc = activeDocument();
  if (addToTitle && (frameStyle_ & FWS_ADDTOTITLE) && doc && !doc->title().empty()) {
    if (frameStyle_ & FWS_PREFIXTITLE)
      text = doc->title() + (title_.empty() ? "" : " - " + title_);
    else
      text = title_.empty() ? doc->title() : title_ + " - " + doc->title();
  }
  if (windowText(hwnd()) != text) SetWindowText(hwnd(), text);
}

void FrameWindow::setActiveView(View* view, bool notify) {
  View* old = activeView_;
  if (old == view) return;
  activeView_ = view;
  if (notify) {
    if (old) old->onActivateView(false, view, old);
    if (view) view->onActivateView(true, view, old);
  }
  onUpdateFrameTitle(true);
}

Document* FrameWindow::activeDocument() { return activeView_ ? activeView_->document() : nullptr; }

void FrameWindow::registerBar(HWND bar) {
  if (std::find(bars_.begin(), bars_.end(), bar) == bars_.end()) bars_.push_back(bar);
  delayRecalcLayout();
}

void FrameWindow::unregisterBar(HWND bar) {
  bars_.erase(std::remove(bars_.begin(), bars_.end(), bar), bars_.end());
  delayRecalcLayout();
}

void FrameWindow::recalcLayout(bool) {
  if (!hwnd() || inLayout_) return;
  inLayout_ = true;
  layoutPending_ = false;
  SizeParentParams params;
  GetClientRect(hwnd(), &params.rect);
  bars_.erase(std::remove_if(bars_.begin(), bars_.end(), [](HWND b) { return !IsWindow(b); }),
              bars_.end());
  for (HWND bar : std::vector<HWND>(bars_))
    // A bar's own visibility counts, so a frame still hidden lays out too.
    if (IsWindow(bar) && GetParent(bar) == hwnd() && (windowStyle(bar) & WS_VISIBLE))
      SendMessage(bar, WM_SIZEPARENT, 0, reinterpret_cast<LPARAM>(&params));
  paneRect_ = params.rect;
  if (HWND pane = GetDlgItem(hwnd(), AFX_IDW_PANE_FIRST)) {
    Rect r = paneRect_;
    MoveWindow(pane, r.left, r.top, std::max(0, r.width()), std::max(0, r.height()), true);
  }
  inLayout_ = false;
}

void FrameWindow::setMessageText(const std::string& text) {
  if (HWND status = GetDlgItem(hwnd(), AFX_IDW_STATUS_BAR))
    SendMessage(status, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void FrameWindow::setMessageText(UINT id) {
  // A title "prompt\ntip" shows its prompt.
  std::string t = resourceTitle(id);
  setMessageText(t.substr(0, t.find('\n')));
}

bool FrameWindow::onCmdMsg(UINT id, int code, CommandUi* ui) {
  if (View* view = activeView_; view && view->onCmdMsg(id, code, ui)) return true;
  if (dispatchOwn(id, code, ui)) return true;
  // An MDI child's route ends here; its MDI frame goes on.
  if (isMdiChild()) return false;
  if (CommandTarget* app = appCommandTarget(); app && app->onCmdMsg(id, code, ui)) return true;
  // Exit that nobody took closes the frame.
  if (id == ID_APP_EXIT && code == CN_COMMAND && !isMdiChild()) {
    if (!ui) PostMessage(hwnd(), WM_CLOSE, 0, 0);
    return true;
  }
  return false;
}

bool FrameWindow::preTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) {
    // The active MDI child's table first, then the frame's.
    FrameWindow* active = activeFrame();
    if (active && active != this && active->accelerators_ &&
        TranslateAccelerator(hwnd(), active->accelerators_, msg))
      return true;
    if (accelerators_ && !isMdiChild() && TranslateAccelerator(hwnd(), accelerators_, msg))
      return true;
  }
  return CommandWindow::preTranslateMessage(msg);
}

LRESULT FrameWindow::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE:
      // Known as a frame from its first message on.
      frames()[hwnd()] = this;
      break;
    case WM_SIZE: {
      LRESULT res = defaultProc(msg, wParam, lParam);
      if (wParam != SIZE_MINIMIZED) recalcLayout();
      return res;
    }
    case WM_CLOSE:
      onClose();
      return 0;
    case WM_INITMENUPOPUP:
      onInitMenuPopup(reinterpret_cast<HMENU>(wParam), LOWORD(static_cast<WPARAM>(lParam)),
                      HIWORD(static_cast<WPARAM>(lParam)) != 0);
      return 0;
    case WM_IDLEUPDATECMDUI:
      onIdleUpdateCmdUi();
      return 0;
    case WM_RECALCPARENT:
      recalcLayout();
      return 0;
    case WM_SETMESSAGESTRING:
      if (lParam)
        setMessageText(std::string(reinterpret_cast<const char*>(lParam)));
      else
        setMessageText(static_cast<UINT>(wParam));
      return 0;
    case WM_MENUSELECT: {
      // The status line shows the item's prompt while a menu is open.
      UINT id = LOWORD(wParam), flags = HIWORD(wParam);
      if (flags == 0xFFFF && lParam == 0)
        setMessageText(AFX_IDS_IDLEMESSAGE);
      else if (!(flags & (MF_POPUP | MF_SEPARATOR)) && id)
        setMessageText(id);
      break;
    }
    case WM_DROPFILES: {
      HDROP drop = reinterpret_cast<HDROP>(wParam);
      std::vector<std::string> paths;
      UINT n = DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
      for (UINT i = 0; i < n; ++i) paths.push_back(dragQueryFile(drop, i));
      Point p;
      DragQueryPoint(drop, &p);
      DragFinish(drop);
      onDropFiles(paths, p);
      return 0;
    }
    case WM_NOTIFY: {
      // A bar's tip for a command: the title text's part after "\n".
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      if (hdr && hdr->code == static_cast<UINT>(-520)) {
        LRESULT res = CommandWindow::windowProc(msg, wParam, lParam);
        auto* info = reinterpret_cast<NMTTDISPINFO*>(lParam);
        if (info->text.empty() && !(info->uFlags & TTF_IDISHWND)) {
          std::string t = resourceTitle(static_cast<UINT>(hdr->idFrom));
          auto nl = t.find('\n');
          info->text = nl == std::string::npos ? t : t.substr(nl + 1);
        }
        return res;
      }
      break;
    }
    case WM_SETCURSOR:
      if (g_waitCount > 0) {
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
        return 1;
      }
      break;
    default:
      break;
  }
  return CommandWindow::windowProc(msg, wParam, lParam);
}

void FrameWindow::onClose() {
  if (!canCloseFrame()) return;
  DestroyWindow(hwnd());
}

bool FrameWindow::canCloseFrame() {
  std::vector<Document*> docs;
  for (HWND h : childWindows(hwnd()))
    if (auto* v = dynamic_cast<View*>(behaviorFromHandle(h));
        v && v->document() && std::find(docs.begin(), docs.end(), v->document()) == docs.end())
      docs.push_back(v->document());
  for (Document* d : docs)
    if (!d->canCloseFrame(this)) return false;
  return true;
}

void FrameWindow::onDropFiles(const std::vector<std::string>&, Point) {}

void FrameWindow::onInitMenuPopup(HMENU popup, int, bool systemMenu) {
  if (systemMenu) return;
  updateMenuItems(popup, this, true);
}

void FrameWindow::onIdleUpdateCmdUi() {
  if (layoutPending_) recalcLayout();
  // Every bar updates its items against this frame's route.
  for (HWND bar : std::vector<HWND>(bars_))
    if (IsWindow(bar)) SendMessage(bar, WM_IDLEUPDATECMDUI, 1, 0);
}

void FrameWindow::onDetached() {
  frames().erase(hwnd());
  if (menu_) {
    DestroyMenu(menu_);
    menu_ = nullptr;
  }
  activeView_ = nullptr;
  CommandWindow::onDetached();
}

bool LockWindowUpdate(HWND hwnd) {
  if (hwnd && g_locked && g_locked != hwnd && IsWindow(g_locked)) return false;
  if (!hwnd) {
    HWND was = g_locked;
    g_locked = nullptr;
    if (IsWindow(was)) {
      SendMessage(was, WM_SETREDRAW, 1, 0);
      RedrawWindow(was, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
    }
    return true;
  }
  if (!IsWindow(hwnd)) return false;
  g_locked = hwnd;
  SendMessage(hwnd, WM_SETREDRAW, 0, 0);
  return true;
}

HWND lockedUpdateWindow() { return IsWindow(g_locked) ? g_locked : nullptr; }

void beginWaitCursor() {
  if (g_waitCount++ == 0) g_cursorBeforeWait = SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

void endWaitCursor() {
  if (g_waitCount <= 0) return;
  if (--g_waitCount == 0)
    SetCursor(g_cursorBeforeWait ? g_cursorBeforeWait : LoadCursor(nullptr, IDC_ARROW));
}

int waitCursorCount() { return g_waitCount; }

UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size) {
  auto it = drops().find(drop);
  if (it == drops().end()) return 0;
  const auto& files = it->second->files;
  if (index == 0xFFFFFFFFu) return static_cast<UINT>(files.size());
  if (index >= files.size()) return 0;
  const std::string& f = files[index];
  if (!buffer) return static_cast<UINT>(f.size());
  if (size == 0) return 0;
  std::size_t n = std::min<std::size_t>(f.size(), size - 1);
  std::memcpy(buffer, f.data(), n);
  buffer[n] = 0;
  return static_cast<UINT>(n);
}

std::string dragQueryFile(HDROP drop, UINT index) {
  auto it = drops().find(drop);
  if (it == drops().end() || index >= it->second->files.size()) return {};
  return it->second->files[index];
}

bool DragQueryPoint(HDROP drop, Point* point) {
  auto it = drops().find(drop);
  if (it == drops().end() || !point) return false;
  *point = it->second->point;
  return it->second->inClient;
}

void DragFinish(HDROP drop) { drops().erase(drop); }

void DragAcceptFiles(HWND hwnd, bool accept) {
  ModifyStyleEx(hwnd, accept ? 0 : WS_EX_ACCEPTFILES, accept ? WS_EX_ACCEPTFILES : 0);
}

bool deliverFileDrop(HWND topLevel, Point screen, const std::vector<std::string>& paths) {
  if (!IsWindow(topLevel) || paths.empty()) return false;
  // The deepest visible window under the point, then up to one that takes
  // files.
  HWND h = topLevel;
  for (;;) {
    Point c = screen;
    ScreenToClient(h, &c);
    HWND next = ChildWindowFromPoint(h, c);
    if (!next || next == h || !IsWindowVisible(next)) break;
    h = next;
  }
  while (h && !(windowExStyle(h) & WS_EX_ACCEPTFILES)) h = GetParent(h);
  if (!h) return false;
  auto d = std::make_unique<DropFiles>();
  d->target = h;
  d->files = paths;
  d->point = screen;
  ScreenToClient(h, &d->point);
  Rect client;
  GetClientRect(h, &client);
  d->inClient = PtInRect(client, d->point);
  HDROP key = d.get();
  drops()[key] = std::move(d);
  if (!PostMessage(h, WM_DROPFILES, reinterpret_cast<WPARAM>(key), 0)) {
    drops().erase(key);
    return false;
  }
  return true;
}

}  // namespace plat
