// Window records: creation, hierarchy, geometry, the class procedures of the
// built-in classes, message dispatch with reflection, and the retained
// surfaces with their DCs and composition.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "platform/base/Log.h"
#include "platform/ui/wnd/HeaderControl.h"
#include "platform/ui/wnd/ListView.h"
#include "platform/ui/wnd/StatusBar.h"
#include "platform/ui/wnd/TabControl.h"
#include "platform/ui/wnd/WndInternal.h"

namespace plat {

LRESULT buttonProc(HWND, UINT, WPARAM, LPARAM);
LRESULT staticProc(HWND, UINT, WPARAM, LPARAM);
LRESULT editProc(HWND, UINT, WPARAM, LPARAM);
LRESULT scrollBarProc(HWND, UINT, WPARAM, LPARAM);  // ScrollBar.cpp
LRESULT listBoxProc(HWND, UINT, WPARAM, LPARAM);    // ListBox.cpp
LRESULT comboBoxProc(HWND, UINT, WPARAM, LPARAM);   // ComboBox.cpp
LRESULT upDownProc(HWND, UINT, WPARAM, LPARAM);     // UpDown.cpp
LRESULT richEditProc(HWND, UINT, WPARAM, LPARAM);   // RichEdit.cpp
LRESULT dateTimeProc(HWND, UINT, WPARAM, LPARAM);   // DateTimePicker.cpp
LRESULT progressProc(HWND, UINT, WPARAM, LPARAM);   // ProgressControl.cpp
LRESULT animationProc(HWND, UINT, WPARAM, LPARAM);  // AnimationControl.cpp
void markLive(HWND hwnd, bool live);                // Queue.cpp

bool equalsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

namespace {

std::string lower(const std::string& s) {
  std::string out = s;
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

WindowSystem& WindowSystem::get() {
  static WindowSystem system;
  return system;
}

WindowRecord* WindowSystem::peek(HWND hwnd) const {
  auto it = records.find(hwnd);
  return it == records.end() ? nullptr : it->second.get();
}

WindowRecord* WindowSystem::find(HWND hwnd, const char* caller) const {
  WindowRecord* r = peek(hwnd);
  if (!r) log(LogLevel::Warning, "%s: no window %p", caller, static_cast<void*>(hwnd));
  return r;
}

// ---------------------------------------------------------------------------
// Behaviours.

WindowBehavior::~WindowBehavior() {
  if (hwnd_) detachBehavior(hwnd_, this);
}

LRESULT WindowBehavior::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return defaultProc(msg, wParam, lParam);
}

bool WindowBehavior::onChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  return below_ ? below_->onChildNotify(msg, wParam, lParam, result) : false;
}

bool WindowBehavior::preTranslateMessage(MSG* msg) {
  if (below_) return below_->preTranslateMessage(msg);
  if (equalsNoCase(className(hwnd_), "#32770")) return IsDialogMessage(hwnd_, msg);
  return false;
}

LRESULT WindowBehavior::defaultProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return WindowSystem::callBelow(this, msg, wParam, lParam);
}

LRESULT WindowSystem::callBelow(WindowBehavior* b, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (b->below_) return b->below_->windowProc(msg, wParam, lParam);
  WindowRecord* r = get().peek(b->hwnd_);
  if (!r) return 0;
  return r->classProc ? r->classProc(r->handle, msg, wParam, lParam)
                      : DefWindowProc(r->handle, msg, wParam, lParam);
}

LRESULT WindowSystem::callTop(WindowRecord* r, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (r->top) return r->top->windowProc(msg, wParam, lParam);
  return r->classProc ? r->classProc(r->handle, msg, wParam, lParam)
                      : DefWindowProc(r->handle, msg, wParam, lParam);
}

bool WindowSystem::childNotify(WindowBehavior* b, UINT msg, WPARAM wParam, LPARAM lParam,
                               LRESULT* result) {
  return b->onChildNotify(msg, wParam, lParam, result);
}

void WindowSystem::detach(WindowBehavior* b) {
  b->hwnd_ = nullptr;
  b->below_ = nullptr;
}

void WindowSystem::link(WindowBehavior* b, HWND hwnd, WindowBehavior* below) {
  b->hwnd_ = hwnd;
  b->below_ = below;
}
WindowBehavior* WindowSystem::belowOf(WindowBehavior* b) { return b->below_; }
void WindowSystem::setBelow(WindowBehavior* b, WindowBehavior* below) { b->below_ = below; }

bool attachBehavior(HWND hwnd, WindowBehavior* behavior) {
  WindowRecord* r = WindowSystem::get().find(hwnd, "attachBehavior");
  if (!r || !behavior) return false;
  if (behavior->hwnd()) {
    log(LogLevel::Warning, "attachBehavior: behaviour already attached");
    return false;
  }
  WindowSystem::link(behavior, hwnd, r->top);
  r->top = behavior;
  return true;
}

bool detachBehavior(HWND hwnd, WindowBehavior* behavior) {
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  if (!r || !behavior || behavior->hwnd() != hwnd) return false;
  if (r->top == behavior) {
    r->top = WindowSystem::belowOf(behavior);
  } else {
    for (WindowBehavior* b = r->top; b; b = WindowSystem::belowOf(b))
      if (WindowSystem::belowOf(b) == behavior) {
        WindowSystem::setBelow(b, WindowSystem::belowOf(behavior));
        break;
      }
  }
  WindowSystem::detach(behavior);
  return true;
}

WindowBehavior* behaviorFromHandle(HWND hwnd) {
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  return r ? r->top : nullptr;
}

// ---------------------------------------------------------------------------
// Classes.

namespace {

std::map<std::string, WNDCLASS>& classes() {
  static std::map<std::string, WNDCLASS> table = [] {
    std::map<std::string, WNDCLASS> t;
    auto add = [&t](const char* name, WNDPROC proc, UINT style, HBRUSH bg) {
      WNDCLASS wc;
      wc.lpszClassName = name;
      wc.lpfnWndProc = proc;
      wc.style = style;
      wc.hbrBackground = bg;
      wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
      t[lower(name)] = wc;
    };
    static auto face = Brush::solid(GetSysColor(COLOR_BTNFACE));
    static auto window = Brush::solid(GetSysColor(COLOR_WINDOW));
    add("Button", buttonProc, CS_DBLCLKS, face.get());
    add("Static", staticProc, CS_DBLCLKS, face.get());
    add("Edit", editProc, CS_DBLCLKS, window.get());
    add("ScrollBar", scrollBarProc, CS_DBLCLKS, face.get());
    add("ListBox", listBoxProc, CS_DBLCLKS, window.get());
    add("ComboBox", comboBoxProc, CS_DBLCLKS, window.get());
    add("ComboLBox", listBoxProc, CS_DBLCLKS | CS_SAVEBITS, window.get());
    add("#32770", dialogClassProc, CS_DBLCLKS | CS_SAVEBITS, face.get());
    add("#32768", menuClassProc, CS_DBLCLKS | CS_SAVEBITS | CS_DROPSHADOW, nullptr);
    for (const char* name : {"msctls_trackbar32", "SysTreeView32", "tooltips_class32"})
      add(name, nullptr, CS_DBLCLKS, window.get());
    // Common controls with class procedures of their own.
    add("msctls_updown32", upDownProc, CS_DBLCLKS, face.get());
    add("RichEdit20A", richEditProc, CS_DBLCLKS, window.get());
    add("SysDateTimePick32", dateTimeProc, CS_DBLCLKS, window.get());
    add("msctls_statusbar32", statusBarProc, CS_DBLCLKS, face.get());
    add("SysListView32", listViewProc, CS_DBLCLKS, window.get());
    add("SysHeader32", headerProc, CS_DBLCLKS, face.get());
    add("SysTabControl32", tabControlProc, CS_DBLCLKS, face.get());
    add("msctls_progress32", progressProc, 0, face.get());
    add("SysAnimate32", animationProc, 0, face.get());
    return t;
  }();
  return table;
}

}  // namespace

bool RegisterClass(const WNDCLASS& wc) {
  if (wc.lpszClassName.empty()) {
    log(LogLevel::Warning, "RegisterClass: empty class name");
    return false;
  }
  auto& t = classes();
  if (t.count(lower(wc.lpszClassName))) {
    log(LogLevel::Warning, "RegisterClass: class %s exists", wc.lpszClassName.c_str());
    return false;
  }
  t[lower(wc.lpszClassName)] = wc;
  return true;
}

bool GetClassInfo(const std::string& name, WNDCLASS* out) {
  auto& t = classes();
  auto it = t.find(lower(name));
  if (it == t.end()) return false;
  if (out) *out = it->second;
  return true;
}

std::string className(HWND hwnd) {
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  return r ? r->className : std::string();
}

int GetClassName(HWND hwnd, char* buffer, int size) {
  WindowRecord* r = WindowSystem::get().find(hwnd, "GetClassName");
  if (!r || !buffer || size <= 0) return 0;
  int n = std::min<int>(size - 1, static_cast<int>(r->className.size()));
  std::memcpy(buffer, r->className.data(), static_cast<std::size_t>(n));
  buffer[n] = 0;
  return n;
}

// ---------------------------------------------------------------------------
// Non-client metrics.

namespace {

constexpr int kCaption = 19, kToolCaption = 15;

Rect ncMargins(DWORD style, DWORD exStyle) {
  Rect m;
  int frame = 0;
  if (style & WS_THICKFRAME)
    frame = 4;
  else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
    frame = 3;
  else if (style & WS_BORDER)
    frame = 1;
  m = {frame, frame, frame, frame};
  if ((style & WS_CAPTION) == WS_CAPTION)
    m.top += (exStyle & WS_EX_TOOLWINDOW) ? kToolCaption : kCaption;
  int edge = ((exStyle & WS_EX_CLIENTEDGE) ? 2 : 0) + ((exStyle & WS_EX_STATICEDGE) ? 1 : 0);
  m.left += edge;
  m.top += edge;
  m.right += edge;
  m.bottom += edge;
  if (style & WS_VSCROLL) m.right += GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) m.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return m;
}

Rect windowBounds(const WindowRecord* r) { return {0, 0, r->rect.width(), r->rect.height()}; }

void recomputeClient(WindowRecord* r) {
  NCCALCSIZE_PARAMS p;
  p.rgrc[0] = r->rect;
  SendMessage(r->handle, WM_NCCALCSIZE, 0, reinterpret_cast<LPARAM>(&p.rgrc[0]));
  Rect c = p.rgrc[0];
  OffsetRect(&c, -r->rect.left, -r->rect.top);
  c.left = std::clamp(c.left, 0, std::max(0, r->rect.width()));
  c.top = std::clamp(c.top, 0, std::max(0, r->rect.height()));
  c.right = std::clamp(c.right, c.left, std::max(c.left, r->rect.width()));
  c.bottom = std::clamp(c.bottom, c.top, std::max(c.top, r->rect.height()));
  r->client = c;
}

void ensureSurface(WindowRecord* r) {
  if (r->messageOnly) return;
  int w = r->rect.width(), h = r->rect.height();
  if (w <= 0 || h <= 0 || w > kMaxBitmapDimension || h > kMaxBitmapDimension) {
    r->surface.reset();
    return;
  }
  if (r->surface && r->surface->width() == w && r->surface->height() == h) return;
  auto next = Bitmap::createCompatible(w, h);
  if (!next) return;
  if (r->surface) {
    Surface a = r->surface->surface(), b = next->surface();
    int cw = std::min(a.width, b.width), ch = std::min(a.height, b.height);
    for (int y = 0; y < ch; ++y) std::memcpy(b.row(y), a.row(y), static_cast<std::size_t>(cw) * 4);
  }
  r->surface = std::move(next);
}

}  // namespace

bool AdjustWindowRectEx(Rect* r, DWORD style, bool, DWORD exStyle) {
  if (!r) return false;
  Rect m = ncMargins(style, exStyle);
  r->left -= m.left;
  r->top -= m.top;
  r->right += m.right;
  r->bottom += m.bottom;
  return true;
}

Point clientOriginOnScreen(const WindowRecord* r) {
  Point p = windowOriginOnScreen(r);
  return {p.x + r->client.left, p.y + r->client.top};
}

Point windowOriginOnScreen(const WindowRecord* r) {
  Point p{r->rect.left, r->rect.top};
  if (WindowRecord* parent = WindowSystem::get().peek(r->parent)) {
    Point o = clientOriginOnScreen(parent);
    p.x += o.x;
    p.y += o.y;
  }
  return p;
}

// ---------------------------------------------------------------------------
// Creation and destruction.

namespace {

std::vector<HWND>& siblingsOf(WindowRecord* r) {
  auto& ws = WindowSystem::get();
  if (WindowRecord* p = ws.peek(r->parent)) return p->children;
  return ws.topLevels;
}

void insertTopLevel(WindowRecord* r) {
  auto& list = WindowSystem::get().topLevels;
  auto& ws = WindowSystem::get();
  auto it = list.begin();
  if (!(r->exStyle & WS_EX_TOPMOST))
    while (it != list.end() && ws.peek(*it) && (ws.peek(*it)->exStyle & WS_EX_TOPMOST)) ++it;
  list.insert(it, r->handle);
}

void unlink(WindowRecord* r) {
  auto& s = siblingsOf(r);
  s.erase(std::remove(s.begin(), s.end(), r->handle), s.end());
}

bool isAncestorOrSelf(HWND ancestor, HWND hwnd) {
  auto& ws = WindowSystem::get();
  for (WindowRecord* r = ws.peek(hwnd); r; r = ws.peek(r->parent))
    if (r->handle == ancestor) return true;
  return false;
}

void destroyInner(HWND hwnd) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = ws.peek(hwnd);
  if (!r) return;
  r->destroying = true;
  SendMessage(hwnd, WM_DESTROY, 0, 0);
  if (!(r = ws.peek(hwnd))) return;
  std::vector<HWND> kids = r->children;
  for (HWND c : kids) destroyInner(c);
  if (!(r = ws.peek(hwnd))) return;
  dropTimersOf(hwnd);
  for (auto it = ws.dcs.begin(); it != ws.dcs.end();) {
    if (it->second == hwnd) {
      delete it->first;
      it = ws.dcs.erase(it);
    } else {
      ++it;
    }
  }
  SendMessage(hwnd, WM_NCDESTROY, 0, 0);
  if (!(r = ws.peek(hwnd))) return;
  destroyHost(r);
  unlink(r);
  std::vector<WindowBehavior*> behaviors;
  for (WindowBehavior* b = r->top; b; b = WindowSystem::belowOf(b)) behaviors.push_back(b);
  r->top = nullptr;
  markLive(hwnd, false);
  auto owned = std::move(ws.records[hwnd]);
  ws.records.erase(hwnd);
  for (WindowBehavior* b : behaviors) WindowSystem::detach(b);
  for (WindowBehavior* b : behaviors) b->onDetached();
}

}  // namespace

HWND CreateWindowEx(DWORD exStyle, const std::string& cls, const std::string& text, DWORD style,
                    int x, int y, int cx, int cy, HWND parent, int id, void* createParam) {
  return createWindowWith(nullptr, exStyle, cls, text, style, Rect{x, y, x + cx, y + cy}, parent,
                          id, createParam);
}

HWND createWindowWith(WindowBehavior* behavior, DWORD exStyle, const std::string& cls,
                      const std::string& text, DWORD style, const Rect& rect, HWND parent, int id,
                      void* createParam) {
  auto& ws = WindowSystem::get();
  WNDCLASS wc;
  if (!GetClassInfo(cls, &wc)) {
    log(LogLevel::Warning, "CreateWindowEx: unknown class \"%s\"", cls.c_str());
    return nullptr;
  }
  if (behavior && behavior->hwnd()) {
    log(LogLevel::Warning, "CreateWindowEx: behaviour already attached");
    return nullptr;
  }
  bool messageOnly = parent == HWND_MESSAGE;
  if (messageOnly) parent = nullptr;
  if ((style & WS_CHILD) && !messageOnly && !ws.peek(parent)) {
    log(LogLevel::Warning, "CreateWindowEx: child window without a valid parent");
    return nullptr;
  }
  if (!(style & WS_CHILD) && parent && !ws.peek(parent)) {
    log(LogLevel::Warning, "CreateWindowEx: invalid owner");
    return nullptr;
  }
  if (rect.width() < 0 || rect.height() < 0 || rect.width() > kMaxBitmapDimension ||
      rect.height() > kMaxBitmapDimension) {
    log(LogLevel::Warning, "CreateWindowEx: bad size %d x %d", rect.width(), rect.height());
    return nullptr;
  }
  auto rec = std::make_unique<WindowRecord>();
  WindowRecord* r = rec.get();
  r->handle = reinterpret_cast<HWND>(ws.nextSerial);
  ws.nextSerial += 0x10;
  r->className = wc.lpszClassName;
  r->classStyle = wc.style;
  r->classProc = wc.lpfnWndProc;
  r->classCursor = wc.hCursor;
  r->classBackground = wc.hbrBackground;
  r->id = (style & WS_CHILD) ? id : 0;
  r->style = style & ~WS_VISIBLE;
  r->exStyle = exStyle;
  r->rect = rect;
  r->text = text;
  r->messageOnly = messageOnly;
  if (style & WS_CHILD && !messageOnly)
    r->parent = parent;
  else if (parent)
    r->owner = GetAncestorTopLevel(parent);
  HWND h = r->handle;
  ws.records[h] = std::move(rec);
  markLive(h, true);
  if (r->parent)
    ws.peek(r->parent)->children.push_back(h);
  else if (!messageOnly)
    insertTopLevel(r);
  if (behavior) {
    WindowSystem::link(behavior, h, nullptr);
    r->top = behavior;
  }

  CREATESTRUCT cs;
  cs.lpCreateParams = createParam;
  cs.hwndParent = parent;
  cs.x = rect.left;
  cs.y = rect.top;
  cs.cx = rect.width();
  cs.cy = rect.height();
  cs.style = style;
  cs.lpszName = r->text.c_str();
  cs.lpszClass = r->className.c_str();
  cs.dwExStyle = exStyle;
  if (!(style & WS_CHILD) && ((style & WS_CAPTION) == WS_CAPTION || (style & WS_THICKFRAME))) {
    queryMinMaxInfo(h);
  }
  if (!SendMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    log(LogLevel::Warning, "CreateWindowEx: WM_NCCREATE refused");
    DestroyWindow(h);
    return nullptr;
  }
  if (!(r = ws.peek(h))) return nullptr;
  recomputeClient(r);
  ensureSurface(r);
  r->update = Region::fromRect(r->client);
  r->erase = true;
  r->frameInvalid = r->client != windowBounds(r);
  if (SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(h);
    return nullptr;
  }
  if (!(r = ws.peek(h))) return nullptr;
  SendMessage(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r->client.width(), r->client.height()));
  if (!(r = ws.peek(h))) return nullptr;
  SendMessage(h, WM_MOVE, 0,
              MAKELPARAM(r->rect.left + r->client.left, r->rect.top + r->client.top));
  if (!(r = ws.peek(h))) return nullptr;
  parentNotify(h, WM_CREATE);
  if (!(r = ws.peek(h))) return nullptr;
  if (!r->parent && !messageOnly) createHost(r);
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  wakePump();
  return ws.peek(h) ? h : nullptr;
}

bool DestroyWindow(HWND hwnd) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = ws.find(hwnd, "DestroyWindow");
  if (!r || r->destroying) return false;
  r->destroying = true;
  parentNotify(hwnd, WM_DESTROY);
  if (!(r = ws.peek(hwnd))) return true;
  std::vector<HWND> owned;
  for (auto& [h, rec] : ws.records)
    if (rec->owner == hwnd) owned.push_back(h);
  for (HWND o : owned) DestroyWindow(o);
  if (!(r = ws.peek(hwnd))) return true;
  if (r->style & WS_VISIBLE)
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  if (ws.capture && isAncestorOrSelf(hwnd, ws.capture)) ReleaseCapture();
  if (ws.focus && isAncestorOrSelf(hwnd, ws.focus)) {
    HWND old = ws.focus;
    ws.focus = nullptr;
    SendMessage(old, WM_KILLFOCUS, 0, 0);
  }
  HWND owner = nullptr;
  if (ws.active == hwnd) {
    owner = r->owner;
    SendMessage(hwnd, WM_NCACTIVATE, 0, 0);
    SendMessage(hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
    ws.active = nullptr;
  }
  destroyInner(hwnd);
  if (owner && ws.peek(owner)) SetActiveWindow(owner);
  return true;
}

bool IsWindow(HWND hwnd) { return WindowSystem::get().peek(hwnd) != nullptr; }

namespace {

// The parent a child's notices go to, or null when the child keeps quiet.
WindowRecord* noticeParent(HWND child) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = ws.peek(child);
  if (!r || (r->style & (WS_CHILD | WS_POPUP)) != WS_CHILD || (r->exStyle & WS_EX_NOPARENTNOTIFY))
    return nullptr;
  return ws.peek(r->parent);
}

}  // namespace

void parentNotify(HWND child, UINT event) {
  WindowRecord* r = WindowSystem::get().peek(child);
  WindowRecord* p = noticeParent(child);
  if (!r || !p) return;
  SendMessage(p->handle, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<int>(event), r->id),
              reinterpret_cast<LPARAM>(child));
}

void notifyAncestorsOfClick(HWND child, UINT buttonDown, Point screen) {
  for (WindowRecord* p = noticeParent(child); p; p = noticeParent(p->handle)) {
    HWND parent = p->handle;
    Point c = screen;
    ScreenToClient(parent, &c);
    SendMessage(parent, WM_PARENTNOTIFY, MAKEWPARAM(static_cast<int>(buttonDown), 0),
                MAKELPARAM(c.x, c.y));
    if (!IsWindow(parent)) return;
  }
}

void resetWindowSystemForTesting() {
  auto& ws = WindowSystem::get();
  destroyAllMenus();
  std::vector<HWND> all;
  for (auto& [h, rec] : ws.records)
    if (!rec->parent) all.push_back(h);
  for (HWND h : all)
    if (ws.peek(h)) DestroyWindow(h);
  for (auto& [dc, h] : ws.dcs) delete dc;
  ws.dcs.clear();
  ws.timers.clear();
  ws.capture = ws.focus = ws.active = nullptr;
  ws.threadPreTranslate = nullptr;
  ws.threadHandler = nullptr;
  std::memset(ws.keys, 0, sizeof ws.keys);
  ws.layeringSupported = true;
  ws.cursorPos = {};
  ws.cursor = nullptr;
  int code = 0;
  while (pumpMessages() > 0) {
  }
  takeQuit(&code);
}

// ---------------------------------------------------------------------------
// Dispatch.

namespace {

HWND notificationSource(HWND parent, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto& ws = WindowSystem::get();
  HWND child = nullptr;
  switch (msg) {
    case WM_COMMAND:
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      child = reinterpret_cast<HWND>(lParam);
      break;
    case WM_NOTIFY:
      if (lParam) child = reinterpret_cast<const NMHDR*>(lParam)->hwndFrom;
      break;
    case WM_DRAWITEM:
      if (lParam && reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->CtlType != ODT_MENU)
        child = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
      break;
    case WM_MEASUREITEM:
      if (lParam && reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam)->CtlType != ODT_MENU)
        child = GetDlgItem(parent, static_cast<int>(wParam));
      break;
    default:
      return nullptr;
  }
  if (!child || child == parent || !ws.peek(child)) return nullptr;
  return child;
}

}  // namespace

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = ws.find(hwnd, "SendMessage");
  if (!r) return 0;
  if (HWND child = notificationSource(hwnd, msg, wParam, lParam)) {
    WindowRecord* c = ws.peek(child);
    LRESULT result = 0;
    if (c->top && WindowSystem::childNotify(c->top, msg, wParam, lParam, &result)) return result;
    if (!(r = ws.peek(hwnd))) return 0;
  }
  return WindowSystem::callTop(r, msg, wParam, lParam);
}

// ---------------------------------------------------------------------------
// Hierarchy.

HWND GetParent(HWND hwnd) {
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  if (!r) return nullptr;
  if (r->parent) return r->parent;
  return (r->style & WS_POPUP) ? r->owner : nullptr;
}

HWND SetParent(HWND hwnd, HWND parent) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = ws.find(hwnd, "SetParent");
  if (!r || (parent && !ws.peek(parent)) || isAncestorOrSelf(hwnd, parent)) return nullptr;
  HWND old = r->parent;
  unlink(r);
  r->parent = parent;
  if (parent) {
    ws.peek(parent)->children.insert(ws.peek(parent)->children.begin(), hwnd);
    destroyHost(r);
  } else {
    insertTopLevel(r);
    createHost(r);
  }
  requestShow(r);
  return old;
}

HWND GetAncestorTopLevel(HWND hwnd) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = ws.peek(hwnd);
  while (r && r->parent) r = ws.peek(r->parent);
  return r ? r->handle : nullptr;
}

bool IsChild(HWND parent, HWND hwnd) { return parent != hwnd && isAncestorOrSelf(parent, hwnd); }

HWND GetWindow(HWND hwnd, UINT cmd) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = ws.find(hwnd, "GetWindow");
  if (!r) return nullptr;
  if (cmd == GW_CHILD) return r->children.empty() ? nullptr : r->children.front();
  if (cmd == GW_OWNER) return r->owner;
  auto& s = siblingsOf(r);
  auto it = std::find(s.begin(), s.end(), hwnd);
  if (it == s.end()) return nullptr;
  switch (cmd) {
    case GW_HWNDFIRST:
      return s.front();
    case GW_HWNDLAST:
      return s.back();
    case GW_HWNDNEXT:
      return it + 1 == s.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return it == s.begin() ? nullptr : *(it - 1);
    default:
      return nullptr;
  }
}

HWND GetDlgItem(HWND parent, int id) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = ws.peek(parent);
  if (!r) return nullptr;
  for (HWND c : r->children)
    if (ws.peek(c)->id == id) return c;
  return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  return r ? r->id : 0;
}

std::vector<HWND> childWindows(HWND parent) {
  WindowRecord* r = WindowSystem::get().peek(parent);
  return r ? r->children : std::vector<HWND>{};
}

std::vector<HWND> topLevelWindows() { return WindowSystem::get().topLevels; }

int findFreeDlgCtrlId(HWND parent) {
  for (int id = 101; id <= 0xDFFF; ++id)
    if (!GetDlgItem(parent, id)) return id;
  return 0;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, bool previous) {
  auto& ws = WindowSystem::get();
  WindowRecord* d = ws.peek(dialog);
  if (!d) return nullptr;
  std::vector<HWND> stops;
  for (HWND c : d->children) {
    WindowRecord* cr = ws.peek(c);
    if ((cr->style & WS_TABSTOP) && (cr->style & WS_VISIBLE) && !(cr->style & WS_DISABLED))
      stops.push_back(c);
  }
  if (stops.empty()) return nullptr;
  auto it = std::find(stops.begin(), stops.end(), control);
  if (it == stops.end()) return previous ? stops.back() : stops.front();
  if (previous) return it == stops.begin() ? stops.back() : *(it - 1);
  return it + 1 == stops.end() ? stops.front() : *(it + 1);
}

// ---------------------------------------------------------------------------
// Words.

LRESULT GetWindowLong(HWND hwnd, int index) {
  WindowRecord* r = WindowSystem::get().find(hwnd, "GetWindowLong");
  if (!r) return 0;
  switch (index) {
    case GWL_STYLE:
      return r->style;
    case GWL_EXSTYLE:
      return r->exStyle;
    case GWL_ID:
      return r->id;
    case GWLP_USERDATA:
      return r->userData;
    default:
      log(LogLevel::Warning, "GetWindowLong: unknown index %d", index);
      return 0;
  }
}

HBRUSH windowBackgroundBrush(HWND hwnd) {
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  return r ? r->classBackground : nullptr;
}

HBRUSH setWindowBackgroundBrush(HWND hwnd, HBRUSH brush) {
  WindowRecord* r = WindowSystem::get().find(hwnd, "setWindowBackgroundBrush");
  if (!r) return nullptr;
  HBRUSH old = r->classBackground;
  r->classBackground = brush;
  return old;
}

LRESULT SetWindowLong(HWND hwnd, int index, LRESULT value) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = ws.find(hwnd, "SetWindowLong");
  if (!r) return 0;
  LRESULT old = GetWindowLong(hwnd, index);
  if (index == GWL_STYLE || index == GWL_EXSTYLE) {
    STYLESTRUCT ss{static_cast<DWORD>(old), static_cast<DWORD>(value)};
    SendMessage(hwnd, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
    if (!(r = ws.peek(hwnd))) return 0;
    if (index == GWL_STYLE)
      r->style = ss.styleNew;
    else
      r->exStyle = ss.styleNew;
    SendMessage(hwnd, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
  } else if (index == GWL_ID) {
    r->id = static_cast<int>(value);
  } else if (index == GWLP_USERDATA) {
    r->userData = value;
  } else {
    log(LogLevel::Warning, "SetWindowLong: unknown index %d", index);
    return 0;
  }
  return old;
}

DWORD windowStyle(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }
DWORD windowExStyle(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_EXSTYLE)); }

namespace {
bool modifyWord(HWND hwnd, int index, DWORD remove, DWORD add, UINT swpFlags) {
  if (!IsWindow(hwnd)) return false;
  DWORD old = static_cast<DWORD>(GetWindowLong(hwnd, index));
  DWORD next = (old & ~remove) | add;
  if (next == old) return false;
  SetWindowLong(hwnd, index, next);
  if (swpFlags)
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 swpFlags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}
}  // namespace

bool ModifyStyle(HWND hwnd, DWORD remove, DWORD add, UINT swpFlags) {
  return modifyWord(hwnd, GWL_STYLE, remove, add, swpFlags);
}
bool ModifyStyleEx(HWND hwnd, DWORD remove, DWORD add, UINT swpFlags) {
  return modifyWord(hwnd, GWL_EXSTYLE, remove, add, swpFlags);
}

// ---------------------------------------------------------------------------
// Geometry.

bool GetWindowRect(HWND hwnd, Rect* out) {
  WindowRecord* r = WindowSystem::get().find(hwnd, "GetWindowRect");
  if (!r || !out) return false;
  Point o = windowOriginOnScreen(r);
  *out = {o.x, o.y, o.x + r->rect.width(), o.y + r->rect.height()};
  return true;
}

bool GetClientRect(HWND hwnd, Rect* out) {
  WindowRecord* r = WindowSystem::get().find(hwnd, "GetClientRect");
  if (!r || !out) return false;
  *out = {0, 0, r->client.width(), r->client.height()};
  return true;
}

bool clientAreaInWindow(HWND hwnd, Rect* out) {
  WindowRecord* r = WindowSystem::get().find(hwnd, "clientAreaInWindow");
  if (!r || !out) return false;
  *out = r->client;
  return true;
}

bool ScreenToClient(HWND hwnd, Point* p) {
  WindowRecord* r = WindowSystem::get().find(hwnd, "ScreenToClient");
  if (!r || !p) return false;
  Point o = clientOriginOnScreen(r);
  p->x -= o.x;
  p->y -= o.y;
  return true;
}

bool ClientToScreen(HWND hwnd, Point* p) {
  WindowRecord* r = WindowSystem::get().find(hwnd, "ClientToScreen");
  if (!r || !p) return false;
  Point o = clientOriginOnScreen(r);
  p->x += o.x;
  p->y += o.y;
  return true;
}

namespace {

void invalidateParentArea(WindowRecord* r, const Rect& rectInParent) {
  WindowRecord* p = WindowSystem::get().peek(r->parent);
  if (!p) return;
  Rect a = rectInParent;
  OffsetRect(&a, p->client.left, p->client.top);
  Rect b;
  if (!IntersectRect(&b, a, p->client)) return;
  p->update = Region::combine(p->update, Region::fromRect(b), RegionOp::Or);
  p->erase = true;
  wakePump();
}

}  // namespace

bool SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = ws.find(hwnd, "SetWindowPos");
  if (!r) return false;
  WINDOWPOS wp{hwnd, after, x, y, cx, cy, flags};
  if (flags & SWP_NOMOVE) wp.x = r->rect.left, wp.y = r->rect.top;
  if (flags & SWP_NOSIZE) wp.cx = r->rect.width(), wp.cy = r->rect.height();
  if (!(flags & SWP_NOSENDCHANGING))
    SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  if (!(r = ws.peek(hwnd))) return false;
  wp.cx = std::clamp(wp.cx, 0, kMaxBitmapDimension);
  wp.cy = std::clamp(wp.cy, 0, kMaxBitmapDimension);
  if (!(wp.flags & SWP_NOZORDER) && !r->messageOnly) {
    auto& s = siblingsOf(r);
    if (wp.hwndInsertAfter == HWND_TOPMOST) r->exStyle |= WS_EX_TOPMOST;
    if (wp.hwndInsertAfter == HWND_NOTOPMOST) r->exStyle &= ~WS_EX_TOPMOST;
    auto self = std::find(s.begin(), s.end(), hwnd);
    if (self != s.end() && wp.hwndInsertAfter != hwnd) {
      s.erase(self);
      if (wp.hwndInsertAfter == HWND_BOTTOM) {
        s.push_back(hwnd);
      } else if (wp.hwndInsertAfter == HWND_TOP || wp.hwndInsertAfter == HWND_TOPMOST ||
                 wp.hwndInsertAfter == HWND_NOTOPMOST) {
        if (r->parent)
          s.insert(s.begin(), hwnd);
        else
          insertTopLevel(r);
      } else {
        auto pos = std::find(s.begin(), s.end(), wp.hwndInsertAfter);
        s.insert(pos == s.end() ? s.begin() : pos + 1, hwnd);
      }
    }
  }
  Rect old = r->rect;
  Rect next{wp.x, wp.y, wp.x + wp.cx, wp.y + wp.cy};
  bool moved = next.left != old.left || next.top != old.top;
  bool sized = next.width() != old.width() || next.height() != old.height();
  bool wasVisible = r->style & WS_VISIBLE;
  Rect oldClient = r->client;
  r->rect = next;
  if (sized || (wp.flags & SWP_FRAMECHANGED)) {
    recomputeClient(r);
    ensureSurface(r);
  }
  if (wp.flags & SWP_SHOWWINDOW) r->style |= WS_VISIBLE;
  if (wp.flags & SWP_HIDEWINDOW) r->style &= ~WS_VISIBLE;
  bool visible = r->style & WS_VISIBLE;
  bool clientSized =
      r->client.width() != oldClient.width() || r->client.height() != oldClient.height();
  if (!(wp.flags & SWP_NOREDRAW) &&
      (sized || (wp.flags & SWP_FRAMECHANGED) || (visible && !wasVisible))) {
    r->update = Region::fromRect(r->client);
    r->erase = true;
    r->frameInvalid = r->client != windowBounds(r);
  }
  if (!(wp.flags & SWP_NOREDRAW) && (moved || sized || visible != wasVisible) && wasVisible)
    invalidateParentArea(r, old);
  if (!(moved))
    wp.flags |= SWP_NOMOVE;
  else
    wp.flags &= ~SWP_NOMOVE;
  if (!(sized || clientSized))
    wp.flags |= SWP_NOSIZE;
  else
    wp.flags &= ~SWP_NOSIZE;
  if (!r->parent) syncHost(r);
  requestShow(r);
  wakePump();
  SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  return true;
}

bool MoveWindow(HWND hwnd, int x, int y, int cx, int cy, bool repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, cx, cy,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

namespace {

// The top-level after hwnd in z-order that is visible, enabled and not
// minimised, or null.
HWND nextActivatable(HWND hwnd) {
  auto& ws = WindowSystem::get();
  for (HWND h : ws.topLevels) {
    WindowRecord* t = ws.peek(h);
    if (h != hwnd && t && (t->style & WS_VISIBLE) && !(t->style & (WS_DISABLED | WS_MINIMIZE)) &&
        !(t->exStyle & WS_EX_NOACTIVATE))
      return h;
  }
  return nullptr;
}

}  // namespace

MINMAXINFO queryMinMaxInfo(HWND hwnd) {
  auto& ws = WindowSystem::get();
  MINMAXINFO mmi;
  WindowRecord* r = ws.peek(hwnd);
  if (!r) return mmi;
  int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (WindowRecord* p = ws.peek(r->parent)) w = p->client.width(), h = p->client.height();
  mmi.ptMaxSize = {w, h};
  mmi.ptMaxPosition = {0, 0};
  mmi.ptMinTrackSize = {112, 27};
  mmi.ptMaxTrackSize = {w + 12, h + 12};
  SendMessage(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  return mmi;
}

bool GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp) {
  WindowRecord* r = WindowSystem::get().find(hwnd, "GetWindowPlacement");
  if (!r || !wp) return false;
  if (wp->length != sizeof(WINDOWPLACEMENT)) {
    log(LogLevel::Warning, "GetWindowPlacement: length %u is not the structure's size", wp->length);
    return false;
  }
  bool iconic = r->style & WS_MINIMIZE, zoomed = r->style & WS_MAXIMIZE;
  wp->flags = iconic && r->restoreToMaximized ? WPF_RESTORETOMAXIMIZED : 0;
  wp->showCmd = iconic ? SW_SHOWMINIMIZED : zoomed ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  wp->ptMinPosition = r->minPosition;
  wp->ptMaxPosition = r->maxPosition;
  wp->rcNormalPosition = iconic || zoomed ? r->restoreRect : r->rect;
  return true;
}

bool SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = ws.find(hwnd, "SetWindowPlacement");
  if (!r || !wp) return false;
  if (wp->length != sizeof(WINDOWPLACEMENT)) {
    log(LogLevel::Warning, "SetWindowPlacement: length %u is not the structure's size", wp->length);
    return false;
  }
  const Rect& n = wp->rcNormalPosition;
  if (n.width() < 0 || n.height() < 0 || n.width() > kMaxBitmapDimension ||
      n.height() > kMaxBitmapDimension) {
    log(LogLevel::Warning, "SetWindowPlacement: bad normal size %d x %d", n.width(), n.height());
    return false;
  }
  if (wp->flags & WPF_SETMINPOSITION) r->minPosition = wp->ptMinPosition;
  r->maxPosition = wp->ptMaxPosition;
  bool iconic = r->style & WS_MINIMIZE, zoomed = r->style & WS_MAXIMIZE;
  int cmd = static_cast<int>(wp->showCmd);
  bool minimize = cmd == SW_SHOWMINIMIZED || cmd == SW_MINIMIZE || cmd == SW_SHOWMINNOACTIVE;
  if (iconic || zoomed) {
    r->restoreRect = n;
  } else if (n != r->rect) {
    // Normal now: move first, so a later maximise or minimise restores here.
    SetWindowPos(hwnd, nullptr, n.left, n.top, n.width(), n.height(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (!(r = ws.peek(hwnd))) return false;
  }
  r->restoreToMaximized = (wp->flags & WPF_RESTORETOMAXIMIZED) && minimize;
  if (cmd == SW_HIDE) return ShowWindow(hwnd, SW_HIDE), true;
  if (minimize && iconic) {  // already minimised: just take the new position
    if (wp->flags & WPF_SETMINPOSITION)
      SetWindowPos(hwnd, nullptr, r->minPosition.x, r->minPosition.y, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    if ((r = ws.peek(hwnd))) r->restoreToMaximized = wp->flags & WPF_RESTORETOMAXIMIZED;
    return IsWindow(hwnd);
  }
  if (minimize && zoomed && (wp->flags & WPF_RESTORETOMAXIMIZED)) r->restoreToMaximized = true;
  if (minimize) {
    bool toMax = r->restoreToMaximized;
    ShowWindow(hwnd, cmd);
    if ((r = ws.peek(hwnd))) r->restoreToMaximized = toMax;
    return IsWindow(hwnd);
  }
  if (cmd == SW_SHOWMAXIMIZED) {
    if (!zoomed) ShowWindow(hwnd, SW_MAXIMIZE);
    return IsWindow(hwnd);
  }
  ShowWindow(hwnd, (iconic || zoomed) ? SW_RESTORE : cmd);
  return IsWindow(hwnd);
}

bool ShowWindow(HWND hwnd, int cmd) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = ws.find(hwnd, "ShowWindow");
  if (!r) return false;
  bool wasVisible = r->style & WS_VISIBLE;
  const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
  if (cmd == SW_HIDE) {
    if (!wasVisible) return false;
    SendMessage(hwnd, WM_SHOWWINDOW, 0, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | keep);
    if (ws.focus && isAncestorOrSelf(hwnd, ws.focus)) SetFocus(GetParent(hwnd));
    if (ws.active == hwnd) {
      WindowRecord* rr = ws.peek(hwnd);
      SetActiveWindow(rr ? rr->owner : nullptr);
    }
    return true;
  }
  bool iconic = r->style & WS_MINIMIZE, zoomed = r->style & WS_MAXIMIZE;
  bool minimize = cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED || cmd == SW_SHOWMINNOACTIVE;
  // SW_SHOWNORMAL and SW_SHOWNOACTIVE restore a minimised or maximised window.
  bool restore = cmd == SW_RESTORE ||
                 ((cmd == SW_SHOWNORMAL || cmd == SW_SHOWNOACTIVATE) && (iconic || zoomed));
  if (cmd == SW_MAXIMIZE || minimize || restore) {
    if (!iconic && !zoomed) r->restoreRect = r->rect;
    bool maximize = cmd == SW_MAXIMIZE || (restore && iconic && r->restoreToMaximized);
    Rect target = r->rect;
    if (maximize) {
      MINMAXINFO mmi = queryMinMaxInfo(hwnd);
      if (!(r = ws.peek(hwnd))) return false;
      r->style = (r->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
      r->restoreToMaximized = false;
      target = {mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
                mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
      r->maxPosition = mmi.ptMaxPosition;
    } else if (restore) {
      r->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
      r->restoreToMaximized = false;
      if (iconic || zoomed) target = r->restoreRect;
    } else {
      if (!iconic) r->restoreToMaximized = zoomed;
      r->style = (r->style & ~WS_MAXIMIZE) | WS_MINIMIZE;
      Point at = r->minPosition;
      if (at.x == -1 && at.y == -1) {
        if (WindowRecord* p = ws.peek(r->parent))
          at = {0, p->client.height() - kMinimizedHeight};
        else
          at = {kMinimizedTopLevelPos, kMinimizedTopLevelPos};
      }
      r->minPosition = at;
      target = {at.x, at.y, at.x + kMinimizedWidth, at.y + kMinimizedHeight};
    }
    if (!wasVisible && cmd != SW_HIDE) SendMessage(hwnd, WM_SHOWWINDOW, 1, 0);
    SetWindowPos(hwnd, nullptr, target.left, target.top, target.width(), target.height(),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_FRAMECHANGED);
    if (!(r = ws.peek(hwnd)) || r->parent) return wasVisible;
    if (cmd == SW_MINIMIZE) {
      // The window steps aside: the next top-level that can be takes over.
      if (ws.active == hwnd) SetActiveWindow(nextActivatable(hwnd));
    } else if (cmd != SW_SHOWMINNOACTIVE && cmd != SW_SHOWNOACTIVATE) {
      SetActiveWindow(hwnd);
    }
    return wasVisible;
  }
  if (!wasVisible) {
    SendMessage(hwnd, WM_SHOWWINDOW, 1, 0);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | keep);
  }
  r = ws.peek(hwnd);
  bool activate = cmd != SW_SHOWNA && cmd != SW_SHOWNOACTIVATE && cmd != SW_SHOWMINNOACTIVE;
  if (r && !r->parent && !r->messageOnly && activate && !(r->exStyle & WS_EX_NOACTIVATE) &&
      !(r->style & WS_DISABLED))
    SetActiveWindow(hwnd);
  return wasVisible;
}

bool IsWindowVisible(HWND hwnd) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = ws.peek(hwnd);
  if (!r) return false;
  for (; r; r = ws.peek(r->parent))
    if (!(r->style & WS_VISIBLE)) return false;
  return true;
}

bool IsIconic(HWND hwnd) {
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  return r && (r->style & WS_MINIMIZE);
}
bool IsZoomed(HWND hwnd) {
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  return r && (r->style & WS_MAXIMIZE);
}

bool EnableWindow(HWND hwnd, bool enable) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = ws.find(hwnd, "EnableWindow");
  if (!r) return false;
  bool wasDisabled = r->style & WS_DISABLED;
  if (wasDisabled == !enable) return wasDisabled;
  if (enable) {
    r->style &= ~WS_DISABLED;
  } else {
    r->style |= WS_DISABLED;
    if (ws.focus && isAncestorOrSelf(hwnd, ws.focus)) SetFocus(nullptr);
    if (ws.capture && isAncestorOrSelf(hwnd, ws.capture)) SendMessage(hwnd, WM_CANCELMODE, 0, 0);
  }
  if (ws.peek(hwnd)) SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
  return wasDisabled;
}

bool IsWindowEnabled(HWND hwnd) {
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  return r && !(r->style & WS_DISABLED);
}

namespace {

bool containsScreen(const WindowRecord* r, Point screen) {
  Point o = windowOriginOnScreen(r);
  Point q{screen.x - o.x, screen.y - o.y};
  if (!PtInRect(windowBounds(r), q)) return false;
  return !r->region || r->region->contains(q);
}

HWND deepestAt(WindowRecord* r, Point screen) {
  auto& ws = WindowSystem::get();
  Point c = clientOriginOnScreen(r);
  Rect client{c.x, c.y, c.x + r->client.width(), c.y + r->client.height()};
  if (PtInRect(client, screen))
    for (HWND h : r->children) {
      WindowRecord* k = ws.peek(h);
      if ((k->style & WS_VISIBLE) && !(k->style & WS_DISABLED) && containsScreen(k, screen))
        return deepestAt(k, screen);
    }
  return r->handle;
}

}  // namespace

HWND WindowFromPoint(Point screen) {
  auto& ws = WindowSystem::get();
  for (HWND h : ws.topLevels) {
    WindowRecord* r = ws.peek(h);
    if (!(r->style & WS_VISIBLE) || (r->exStyle & WS_EX_TRANSPARENT)) continue;
    if (!containsScreen(r, screen)) continue;
    if (r->style & WS_DISABLED) return h;
    return deepestAt(r, screen);
  }
  return nullptr;
}

HWND ChildWindowFromPoint(HWND parent, Point client) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = ws.find(parent, "ChildWindowFromPoint");
  if (!r) return nullptr;
  if (!PtInRect(Rect{0, 0, r->client.width(), r->client.height()}, client)) return nullptr;
  for (HWND h : r->children)
    if (PtInRect(ws.peek(h)->rect, client)) return h;
  return parent;
}

bool SetWindowRgn(HWND hwnd, const Region* region, bool redraw) {
  WindowRecord* r = WindowSystem::get().find(hwnd, "SetWindowRgn");
  if (!r) return false;
  if (region)
    r->region = *region;
  else
    r->region.reset();
  if (!r->parent) syncHost(r);
  if (redraw) {
    if (r->parent) invalidateParentArea(r, r->rect);
    requestShow(r);
  }
  return true;
}

int GetWindowRgn(HWND hwnd, Region* out) {
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  if (!r || !r->region || !out) return ERROR;
  *out = *r->region;
  return static_cast<int>(out->kind());
}

// ---------------------------------------------------------------------------
// Text.

bool SetWindowText(HWND hwnd, const std::string& text) {
  if (!WindowSystem::get().find(hwnd, "SetWindowText")) return false;
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) != 0;
}

int GetWindowText(HWND hwnd, char* buffer, int size) {
  if (!buffer || size <= 0 || !WindowSystem::get().find(hwnd, "GetWindowText")) return 0;
  return static_cast<int>(
      SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) {
  if (!IsWindow(hwnd)) return 0;
  return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

std::string windowText(HWND hwnd) {
  int n = GetWindowTextLength(hwnd);
  if (n <= 0) return {};
  std::string s(static_cast<std::size_t>(n) + 1, '\0');
  int got = GetWindowText(hwnd, s.data(), n + 1);
  s.resize(static_cast<std::size_t>(std::max(0, got)));
  return s;
}

bool SetDlgItemText(HWND dialog, int id, const std::string& text) {
  HWND h = GetDlgItem(dialog, id);
  return h && SetWindowText(h, text);
}

std::string dlgItemText(HWND dialog, int id) { return windowText(GetDlgItem(dialog, id)); }

// ---------------------------------------------------------------------------
// Surfaces and DCs.

namespace {

Surface subSurface(const Surface& s, const Rect& r) {
  Rect c;
  if (!s.valid() || !IntersectRect(&c, r, s.bounds()) || c != r) return Surface{};
  Surface out = s;
  out.data = s.row(r.top) + static_cast<std::ptrdiff_t>(r.left) * 4;
  out.width = r.width();
  out.height = r.height();
  return out;
}

void copyRegion(const Surface& src, const Surface& dst, int dx, int dy, const Region& area) {
  for (const Rect& rc : area.rects()) {
    for (int y = rc.top; y < rc.bottom; ++y) {
      int sy = y - dy;
      if (sy < 0 || sy >= src.height) continue;
      int x0 = std::max(rc.left, dx), x1 = std::min(rc.right, dx + src.width);
      if (x1 <= x0) continue;
      std::memcpy(dst.row32(y) + x0, src.row32(sy) + (x0 - dx),
                  static_cast<std::size_t>(x1 - x0) * 4);
    }
  }
}

// Draws the visible children of r into r's own surface, so that reading a
// window DC sees them.
void composeChildrenIntoOwn(WindowRecord* r) {
  if (!r->surface) return;
  auto& ws = WindowSystem::get();
  bool any = false;
  for (HWND h : r->children) any = any || (ws.peek(h)->style & WS_VISIBLE);
  if (!any) return;
  Surface s = r->surface->surface();
  for (auto it = r->children.rbegin(); it != r->children.rend(); ++it) {
    WindowRecord* k = ws.peek(*it);
    if (k->style & WS_VISIBLE)
      composeInto(k, s, r->client.left + k->rect.left, r->client.top + k->rect.top, r->client);
  }
}

HDC makeDc(WindowRecord* r, bool whole, const Region* extraClip) {
  auto& ws = WindowSystem::get();
  composeChildrenIntoOwn(r);
  Surface s = r->surface ? r->surface->surface() : Surface{};
  Rect area = whole ? windowBounds(r) : r->client;
  Surface view = subSurface(s, area);
  std::optional<Region> clip;
  auto restrict = [&clip](const Region& g) {
    clip = clip ? Region::combine(*clip, g, RegionOp::And) : g;
  };
  if (r->style & WS_CLIPCHILDREN) {
    Region g = Region::fromRect(Rect{0, 0, area.width(), area.height()});
    for (HWND h : r->children) {
      WindowRecord* k = ws.peek(h);
      if (!(k->style & WS_VISIBLE)) continue;
      Rect kr = k->rect;
      OffsetRect(&kr, r->client.left - area.left, r->client.top - area.top);
      g = Region::combine(g, Region::fromRect(kr), RegionOp::Diff);
    }
    restrict(g);
  }
  if (r->region) {
    Region g = *r->region;
    g.offset(-area.left, -area.top);
    restrict(g);
  }
  if (extraClip) restrict(*extraClip);
  HDC dc = new DeviceContext(view, clip);
  if (r->font) dc->selectFont(r->font);
  ws.dcs[dc] = r->handle;
  return dc;
}

}  // namespace

namespace {

// Children are clipped to their parent's shape as well as their own.
void composeClipped(const WindowRecord* r, const Surface& dst, int dx, int dy, const Region& clip) {
  auto& ws = WindowSystem::get();
  Rect box{dx, dy, dx + r->rect.width(), dy + r->rect.height()};
  Rect c;
  if (!IntersectRect(&c, box, dst.bounds())) return;
  Region area = Region::combine(clip, Region::fromRect(c), RegionOp::And);
  if (r->region) {
    Region g = *r->region;
    g.offset(dx, dy);
    area = Region::combine(area, g, RegionOp::And);
  }
  if (area.empty()) return;
  if (r->surface) copyRegion(r->surface->surface(), dst, dx, dy, area);
  Rect client = r->client;
  OffsetRect(&client, dx, dy);
  Region inner = Region::combine(area, Region::fromRect(client), RegionOp::And);
  if (inner.empty()) return;
  for (auto it = r->children.rbegin(); it != r->children.rend(); ++it) {
    WindowRecord* k = ws.peek(*it);
    if (k->style & WS_VISIBLE)
      composeClipped(k, dst, client.left + k->rect.left, client.top + k->rect.top, inner);
  }
}

}  // namespace

void composeInto(const WindowRecord* r, const Surface& dst, int dx, int dy, const Rect& clip) {
  composeClipped(r, dst, dx, dy, Region::fromRect(clip));
}

HDC GetDC(HWND hwnd) {
  WindowRecord* r = WindowSystem::get().find(hwnd, "GetDC");
  return r ? makeDc(r, false, nullptr) : nullptr;
}

HDC GetWindowDC(HWND hwnd) {
  WindowRecord* r = WindowSystem::get().find(hwnd, "GetWindowDC");
  return r ? makeDc(r, true, nullptr) : nullptr;
}

bool ReleaseDC(HWND hwnd, HDC dc) {
  auto& ws = WindowSystem::get();
  auto it = ws.dcs.find(dc);
  if (it == ws.dcs.end() || it->second != hwnd) {
    log(LogLevel::Warning, "ReleaseDC: DC not from this window");
    return false;
  }
  ws.dcs.erase(it);
  delete dc;
  if (WindowRecord* r = ws.peek(hwnd)) requestShow(r);
  return true;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = ws.find(hwnd, "BeginPaint");
  if (!r || !ps) return nullptr;
  Region update = Region::combine(r->update, Region::fromRect(r->client), RegionOp::And);
  update.offset(-r->client.left, -r->client.top);
  bool erase = r->erase;
  r->update = Region();
  r->erase = false;
  HDC dc = makeDc(r, false, &update);
  ps->hdc = dc;
  ps->rcPaint = update.bounds();
  ps->fErase = true;
  if (erase) ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) == 0;
  return dc;
}

bool EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps || !ps->hdc) return false;
  return ReleaseDC(hwnd, ps->hdc);
}

bool InvalidateRect(HWND hwnd, const Rect* rect, bool erase) {
  WindowRecord* r = WindowSystem::get().find(hwnd, "InvalidateRect");
  if (!r) return false;
  Rect a = r->client;
  if (rect) {
    Rect b = *rect;
    OffsetRect(&b, r->client.left, r->client.top);
    if (!IntersectRect(&a, a, b)) return true;
  }
  r->update = Region::combine(r->update, Region::fromRect(a), RegionOp::Or);
  r->erase = r->erase || erase;
  wakePump();
  return true;
}

bool ValidateRect(HWND hwnd, const Rect* rect) {
  WindowRecord* r = WindowSystem::get().find(hwnd, "ValidateRect");
  if (!r) return false;
  if (!rect) {
    r->update = Region();
    r->erase = false;
    return true;
  }
  Rect b = *rect;
  OffsetRect(&b, r->client.left, r->client.top);
  r->update = Region::combine(r->update, Region::fromRect(b), RegionOp::Diff);
  if (r->update.empty()) r->erase = false;
  return true;
}

bool GetUpdateRect(HWND hwnd, Rect* out, bool erase) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = ws.find(hwnd, "GetUpdateRect");
  if (!r) return false;
  // Asked to, the pending erase happens now rather than in BeginPaint.
  if (erase && r->erase && !r->update.empty() && IsWindowVisible(hwnd)) {
    r->erase = false;
    HDC dc = GetDC(hwnd);
    SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    if (!ws.peek(hwnd)) return false;
    ReleaseDC(hwnd, dc);
    r = ws.peek(hwnd);
  }
  Rect b = r->update.bounds();
  if (!r->update.empty()) OffsetRect(&b, -r->client.left, -r->client.top);
  if (out) *out = r->update.empty() ? Rect{} : b;
  return !r->update.empty();
}

namespace {

void paintOne(HWND hwnd) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = ws.peek(hwnd);
  if (!r || !IsWindowVisible(hwnd)) return;
  if (r->frameInvalid) {
    r->frameInvalid = false;
    SendMessage(hwnd, WM_NCPAINT, 1, 0);
    if (!(r = ws.peek(hwnd))) return;
  }
  if (!r->update.empty()) {
    SendMessage(hwnd, WM_PAINT, 0, 0);
    if (!(r = ws.peek(hwnd))) return;
    if (!r->update.empty()) {
      log(LogLevel::Debug, "WM_PAINT left the window invalid; validating");
      r->update = Region();
    }
  }
}

void paintTree(HWND hwnd) {
  paintOne(hwnd);
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  if (!r) return;
  std::vector<HWND> kids = r->children;
  for (HWND c : kids) paintTree(c);
}

bool needsPaint(const WindowRecord* r) {
  auto& ws = WindowSystem::get();
  if (!(r->style & WS_VISIBLE)) return false;
  if (r->frameInvalid || !r->update.empty()) return true;
  for (HWND c : r->children)
    if (needsPaint(ws.peek(c))) return true;
  return false;
}

}  // namespace

bool hasPendingPaint() {
  auto& ws = WindowSystem::get();
  for (HWND h : ws.topLevels)
    if (needsPaint(ws.peek(h))) return true;
  return false;
}

void paintPending() {
  std::vector<HWND> tops = WindowSystem::get().topLevels;
  for (HWND h : tops) paintTree(h);
}

bool UpdateWindow(HWND hwnd) {
  if (!WindowSystem::get().find(hwnd, "UpdateWindow")) return false;
  paintOne(hwnd);
  return true;
}

bool RedrawWindow(HWND hwnd, const Rect* rect, const Region* region, UINT flags) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = ws.find(hwnd, "RedrawWindow");
  if (!r) return false;
  // The area on the screen (all of the client without one): each affected
  // window takes the part of it over its own client area.
  std::optional<Region> area;
  if (region)
    area = *region;
  else if (rect)
    area = Region::fromRect(*rect);
  if (area) {
    Point o = clientOriginOnScreen(r);
    area->offset(o.x, o.y);
  }
  std::vector<HWND> targets{hwnd};
  if ((flags & RDW_ALLCHILDREN) && !(flags & RDW_NOCHILDREN)) {
    for (std::size_t i = 0; i < targets.size(); ++i)
      for (HWND c : ws.peek(targets[i])->children) targets.push_back(c);
  }
  for (HWND t : targets) {
    WindowRecord* w = ws.peek(t);
    Region part = Region::fromRect(w->client);
    if (area) {
      Region a = *area;
      Point o = windowOriginOnScreen(w);
      a.offset(-o.x, -o.y);
      part = Region::combine(part, a, RegionOp::And);
    }
    if (flags & RDW_INVALIDATE) {
      if (!part.empty()) {
        w->update = Region::combine(w->update, part, RegionOp::Or);
        w->erase = w->erase || (flags & RDW_ERASE);
        wakePump();
      }
      if (flags & RDW_FRAME) w->frameInvalid = true;
    }
    if (flags & RDW_VALIDATE) {
      w->update = Region::combine(w->update, part, RegionOp::Diff);
      if (flags & RDW_NOFRAME) w->frameInvalid = false;
    }
    if ((flags & RDW_NOERASE) || w->update.empty()) w->erase = false;
  }
  if (flags & RDW_UPDATENOW) {
    for (HWND t : targets) paintOne(t);
  } else if (flags & RDW_ERASENOW) {
    for (HWND t : targets) {
      WindowRecord* w = ws.peek(t);
      if (w && w->erase && IsWindowVisible(t)) {
        HDC dc = GetDC(t);
        w->erase = false;
        SendMessage(t, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        if (ws.peek(t)) ReleaseDC(t, dc);
      }
    }
  }
  return true;
}

Surface windowSurface(HWND hwnd) {
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  return r && r->surface ? r->surface->surface() : Surface{};
}

std::unique_ptr<Bitmap> composeWindow(HWND hwnd) {
  WindowRecord* r = WindowSystem::get().find(hwnd, "composeWindow");
  if (!r || !r->surface) return nullptr;
  auto out = Bitmap::createCompatible(r->rect.width(), r->rect.height());
  if (!out) return nullptr;
  composeInto(r, out->surface(), 0, 0, windowBounds(r));
  return out;
}

std::unique_ptr<Bitmap> composeScreen(const Rect& area) {
  auto& ws = WindowSystem::get();
  auto out = Bitmap::createCompatible(area.width(), area.height());
  if (!out || area.width() <= 0 || area.height() <= 0) return nullptr;
  Surface s = out->surface();
  Bgra desktop = bgraFromColorRef(RGB(58, 110, 165));
  for (int y = 0; y < s.height; ++y) std::fill(s.row32(y), s.row32(y) + s.width, desktop);
  for (auto it = ws.topLevels.rbegin(); it != ws.topLevels.rend(); ++it) {
    WindowRecord* r = ws.peek(*it);
    if (!(r->style & WS_VISIBLE) || ((r->exStyle & WS_EX_LAYERED) && !r->layeredSet)) continue;
    int dx = r->rect.left - area.left, dy = r->rect.top - area.top;
    if (!(r->exStyle & WS_EX_LAYERED)) {
      composeInto(r, s, dx, dy, s.bounds());
      continue;
    }
    // Layered: the premultiplied image over what lies below, inside the
    // window's region.
    auto image = layeredView(r, true);
    if (!image) continue;
    Surface src = image->surface();
    for (int y = 0; y < src.height; ++y) {
      int ty = y + dy;
      if (ty < 0 || ty >= s.height) continue;
      for (int x = 0; x < src.width; ++x) {
        int tx = x + dx;
        if (tx < 0 || tx >= s.width || (r->region && !r->region->contains(Point{x, y}))) continue;
        Bgra p = src.row32(y)[x], &d = s.row32(ty)[tx];
        unsigned inv = 255 - (p >> 24);
        Bgra o = 0;
        for (int shift = 0; shift < 32; shift += 8) {
          unsigned c = ((p >> shift) & 0xFF) + (((d >> shift) & 0xFF) * inv + 127) / 255;
          o |= static_cast<Bgra>(std::min(c, 255u)) << shift;
        }
        d = o;
      }
    }
  }
  return out;
}

std::unique_ptr<Bitmap> layeredView(const WindowRecord* r, bool constantAlpha) {
  if (!(r->exStyle & WS_EX_LAYERED) || !r->layeredSet) return nullptr;
  std::unique_ptr<Bitmap> image;
  if (r->layeredImage) {
    Surface from = r->layeredImage->surface();
    image = Bitmap::createCompatible(from.width, from.height);
    if (!image) return nullptr;
    copyRegion(from, image->surface(), 0, 0, Region::fromRect(from.bounds()));
    return image;  // its constant alpha is already applied
  }
  image = composeWindow(r->handle);
  if (!image) return nullptr;
  Surface s = image->surface();
  Bgra key = bgraFromColorRef(r->layeredKey);
  bool keyed = r->layeredFlags & LWA_COLORKEY;
  unsigned alpha = constantAlpha && (r->layeredFlags & LWA_ALPHA) ? r->layeredAlpha : 255;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      Bgra& px = s.row32(y)[x];
      if (keyed && (px & 0xFFFFFF) == key) {
        px = 0;
        continue;
      }
      Bgra o = 0;
      for (int shift = 0; shift < 24; shift += 8)
        o |= static_cast<Bgra>((((px >> shift) & 0xFF) * alpha + 127) / 255) << shift;
      px = o | (static_cast<Bgra>(alpha) << 24);
    }
  return image;
}

bool saveWindowPng(HWND hwnd, const std::string& path) {
  auto b = composeWindow(hwnd);
  return b && saveSurfacePng(b->surface(), path);
}

bool saveScreenPng(const Rect& area, const std::string& path) {
  auto b = composeScreen(area);
  return b && saveSurfacePng(b->surface(), path);
}

}  // namespace plat
