// The Qt side: one frameless widget shows each top-level record's composed
// surface, and its input events become the window system's messages
// (capture, focus, keyboard with virtual keys, mouse with button flags,
// double clicks and wheel deltas). Also cursors and layered windows.
#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstring>
#include <map>

#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/ui/gdi/PictureDecoders.h"
#include "platform/ui/wnd/Screen.h"
#include "platform/ui/wnd/WndInternal.h"

namespace plat {

struct CursorHandle {
  int id;
  Qt::CursorShape shape;
};

namespace {

const CursorHandle kCursors[] = {
    {IDC_ARROW, Qt::ArrowCursor},        {IDC_IBEAM, Qt::IBeamCursor},
    {IDC_WAIT, Qt::WaitCursor},          {IDC_CROSS, Qt::CrossCursor},
    {IDC_UPARROW, Qt::UpArrowCursor},    {IDC_SIZENWSE, Qt::SizeFDiagCursor},
    {IDC_SIZENESW, Qt::SizeBDiagCursor}, {IDC_SIZEWE, Qt::SizeHorCursor},
    {IDC_SIZENS, Qt::SizeVerCursor},     {IDC_SIZEALL, Qt::SizeAllCursor},
    {IDC_NO, Qt::ForbiddenCursor},       {IDC_HAND, Qt::PointingHandCursor},
};

WindowRecord* rec(HWND h) { return WindowSystem::get().peek(h); }

unsigned vkFromQt(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<unsigned>(key);
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<unsigned>(key);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
    return VK_F1 + static_cast<unsigned>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_Backspace:
      return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return VK_RETURN;
    case Qt::Key_Shift:
      return VK_SHIFT;
    case Qt::Key_Control:
      return VK_CONTROL;
    case Qt::Key_Alt:
      return VK_MENU;
    case Qt::Key_Pause:
      return VK_PAUSE;
    case Qt::Key_CapsLock:
      return VK_CAPITAL;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    case Qt::Key_Space:
      return VK_SPACE;
    case Qt::Key_PageUp:
      return VK_PRIOR;
    case Qt::Key_PageDown:
      return VK_NEXT;
    case Qt::Key_End:
      return VK_END;
    case Qt::Key_Home:
      return VK_HOME;
    case Qt::Key_Left:
      return VK_LEFT;
    case Qt::Key_Up:
      return VK_UP;
    case Qt::Key_Right:
      return VK_RIGHT;
    case Qt::Key_Down:
      return VK_DOWN;
    case Qt::Key_Insert:
      return VK_INSERT;
    case Qt::Key_Delete:
      return VK_DELETE;
    case Qt::Key_NumLock:
      return VK_NUMLOCK;
    case Qt::Key_ScrollLock:
      return VK_SCROLL;
    case Qt::Key_Semicolon:
      return VK_OEM_1;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      return VK_OEM_PLUS;
    case Qt::Key_Comma:
      return VK_OEM_COMMA;
    case Qt::Key_Minus:
      return VK_OEM_MINUS;
    case Qt::Key_Period:
      return VK_OEM_PERIOD;
    case Qt::Key_Slash:
      return VK_OEM_2;
    case Qt::Key_QuoteLeft:
      return VK_OEM_3;
    case Qt::Key_BracketLeft:
      return VK_OEM_4;
    case Qt::Key_Backslash:
      return VK_OEM_5;
    case Qt::Key_BracketRight:
      return VK_OEM_6;
    case Qt::Key_Apostrophe:
      return VK_OEM_7;
    case Qt::Key_Asterisk:
      return VK_MULTIPLY;
    default:
      return 0;
  }
}

bool extendedKey(unsigned vk) {
  return (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE ||
         vk == VK_DIVIDE || vk == VK_NUMLOCK;
}

void trackModifiers(Qt::KeyboardModifiers m) {
  auto& k = WindowSystem::get().keys;
  auto set = [&k](unsigned vk, bool down) {
    k[vk] = static_cast<std::uint8_t>(down ? (k[vk] | 0x80) : (k[vk] & ~0x80));
  };
  set(VK_SHIFT, m & Qt::ShiftModifier);
  set(VK_CONTROL, m & Qt::ControlModifier);
  set(VK_MENU, m & Qt::AltModifier);
}

void trackButtons(Qt::MouseButtons b) {
  auto& k = WindowSystem::get().keys;
  auto set = [&k](unsigned vk, bool down) {
    k[vk] = static_cast<std::uint8_t>(down ? (k[vk] | 0x80) : (k[vk] & ~0x80));
  };
  set(VK_LBUTTON, b & Qt::LeftButton);
  set(VK_RBUTTON, b & Qt::RightButton);
  set(VK_MBUTTON, b & Qt::MiddleButton);
}

WPARAM mouseKeys(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
  return ((b & Qt::LeftButton) ? MK_LBUTTON : 0) | ((b & Qt::RightButton) ? MK_RBUTTON : 0) |
         ((b & Qt::MiddleButton) ? MK_MBUTTON : 0) | ((m & Qt::ShiftModifier) ? MK_SHIFT : 0) |
         ((m & Qt::ControlModifier) ? MK_CONTROL : 0);
}

// The window under a screen point for mouse input: the deepest visible,
// enabled child, skipping those that answer HTTRANSPARENT.
HWND mouseTarget(HWND top, Point screen, int* hit) {
  auto& ws = WindowSystem::get();
  std::vector<HWND> path;
  std::function<bool(HWND)> descend = [&](HWND h) -> bool {
    WindowRecord* r = ws.peek(h);
    Rect wr;
    GetWindowRect(h, &wr);
    if (!PtInRect(wr, screen)) return false;
    if (r->region && !r->region->contains(Point{screen.x - wr.left, screen.y - wr.top}))
      return false;
    Point c{screen.x, screen.y};
    ScreenToClient(h, &c);
    Rect cl;
    GetClientRect(h, &cl);
    if (PtInRect(cl, c)) {
      std::vector<HWND> kids = r->children;
      for (HWND k : kids) {
        WindowRecord* kr = ws.peek(k);
        if (!kr || !(kr->style & WS_VISIBLE) || (kr->style & WS_DISABLED)) continue;
        if (descend(k)) return true;
      }
    }
    if (!ws.peek(h)) return false;
    int code = static_cast<int>(SendMessage(h, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)));
    if (code == HTTRANSPARENT) return false;
    *hit = code;
    path.push_back(h);
    return true;
  };
  if (descend(top)) return path.back();
  *hit = HTNOWHERE;
  return nullptr;
}

UINT buttonMessage(Qt::MouseButton b, int kind, bool client) {
  // kind 0 down, 1 up, 2 double click
  UINT base = b == Qt::RightButton ? 3 : b == Qt::MiddleButton ? 6 : 0;
  return (client ? WM_LBUTTONDOWN : WM_NCLBUTTONDOWN) + base + static_cast<UINT>(kind);
}

struct FrameDrag {
  HWND hwnd = nullptr;
  WPARAM edge = 0;  // 0: move
  Point start;
  Rect startRect;
  Point minSize;
  Point maxSize;
};
FrameDrag g_drag;
HWND g_systemDrag = nullptr;  // moved or sized by the window manager

void endFrameDrag() {
  HWND h = g_drag.hwnd;
  g_drag = {};
  if (!IsWindow(h)) return;
  if (GetCapture() == h) ReleaseCapture();
  if (IsWindow(h)) SendMessage(h, WM_EXITSIZEMOVE, 0, 0);
}

// Follows the mouse; true while a drag runs (the input is taken).
bool frameDragMouse(Point screen, bool released) {
  HWND h = g_drag.hwnd;
  if (!h) return false;
  if (!IsWindow(h) || GetCapture() != h) {
    g_drag = {};
    return false;
  }
  int dx = screen.x - g_drag.start.x, dy = screen.y - g_drag.start.y;
  Rect n = g_drag.startRect;
  if (g_drag.edge == 0) {
    SetWindowPos(h, nullptr, n.left + dx, n.top + dy, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    WPARAM e = g_drag.edge;
    bool left = e == WMSZ_LEFT || e == WMSZ_TOPLEFT || e == WMSZ_BOTTOMLEFT;
    bool right = e == WMSZ_RIGHT || e == WMSZ_TOPRIGHT || e == WMSZ_BOTTOMRIGHT;
    bool top = e == WMSZ_TOP || e == WMSZ_TOPLEFT || e == WMSZ_TOPRIGHT;
    bool bottom = e == WMSZ_BOTTOM || e == WMSZ_BOTTOMLEFT || e == WMSZ_BOTTOMRIGHT;
    auto clampW = [&](int w) { return std::clamp(w, g_drag.minSize.x, g_drag.maxSize.x); };
    auto clampH = [&](int v) { return std::clamp(v, g_drag.minSize.y, g_drag.maxSize.y); };
    if (right) n.right = n.left + clampW(n.width() + dx);
    if (left) n.left = n.right - clampW(n.width() - dx);
    if (bottom) n.bottom = n.top + clampH(n.height() + dy);
    if (top) n.top = n.bottom - clampH(n.height() - dy);
    SetWindowPos(h, nullptr, n.left, n.top, n.width(), n.height(), SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (released) endFrameDrag();
  return true;
}

FileDropHandler g_fileDropHandler = nullptr;

// The local files of a drag, empty when it carries none.
std::vector<std::string> droppedFiles(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  return paths;
}

class HostWidget : public QWidget {
 public:
  explicit HostWidget(HWND hwnd) : hwnd_(hwnd) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
  }
  HWND hwnd() const { return hwnd_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    WindowRecord* r = rec(hwnd_);
    if (!r) return;
    QPainter p(this);
    if (auto layered = layeredView(r, false)) {
      // The constant alpha is the widget's opacity.
      Surface s = layered->surface();
      QImage img(s.data, s.width, s.height, static_cast<qsizetype>(s.stride),
                 QImage::Format_ARGB32_Premultiplied);
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(0, 0, img);
      return;
    }
    auto b = composeWindow(hwnd_);
    if (!b) return;
    Surface s = b->surface();
    QImage img(s.data, s.width, s.height, static_cast<qsizetype>(s.stride), QImage::Format_RGB32);
    p.drawImage(0, 0, img);
  }
  void mousePressEvent(QMouseEvent* e) override { mouse(e, 0); }
  void mouseReleaseEvent(QMouseEvent* e) override { mouse(e, 1); }
  void mouseDoubleClickEvent(QMouseEvent* e) override { mouse(e, 2); }
  void mouseMoveEvent(QMouseEvent* e) override { mouse(e, -1); }
  void wheelEvent(QWheelEvent* e) override {
    auto& ws = WindowSystem::get();
    trackModifiers(e->modifiers());
    trackButtons(e->buttons());
    Point screen = toScreen(e->position().toPoint());
    ws.cursorPos = screen;
    bool horizontal = e->angleDelta().y() == 0 && e->angleDelta().x() != 0;
    int delta = horizontal ? e->angleDelta().x() : e->angleDelta().y();
    HWND target = ws.focus ? ws.focus : ws.active;
    if (!target) {
      int hit = 0;
      target = mouseTarget(hwnd_, screen, &hit);
    }
    if (!target) return;
    post(target, horizontal ? WM_MOUSEHWHEEL : WM_MOUSEWHEEL,
         MAKEWPARAM(static_cast<int>(mouseKeys(e->buttons(), e->modifiers())), delta),
         MAKELPARAM(screen.x, screen.y));
  }
  // The window manager moved or sized the window: the record follows.
  void moveEvent(QMoveEvent*) override { followGeometry(); }
  void resizeEvent(QResizeEvent*) override { followGeometry(); }
  void followGeometry() {
    WindowRecord* r = rec(hwnd_);
    if (!r || g_systemDrag != hwnd_) return;
    QRect g = geometry();
    if (g.x() != r->rect.left || g.y() != r->rect.top || g.width() != r->rect.width() ||
        g.height() != r->rect.height())
      SetWindowPos(hwnd_, nullptr, g.x(), g.y(), g.width(), g.height(),
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  void keyPressEvent(QKeyEvent* e) override { key(e, true); }
  void keyReleaseEvent(QKeyEvent* e) override { key(e, false); }
  // Local files dragged from outside go to the installed drop handler.
  void dragEnterEvent(QDragEnterEvent* e) override {
    if (g_fileDropHandler && !droppedFiles(e->mimeData()).empty()) e->acceptProposedAction();
  }
  void dragMoveEvent(QDragMoveEvent* e) override {
    if (g_fileDropHandler && !droppedFiles(e->mimeData()).empty()) e->acceptProposedAction();
  }
  void dropEvent(QDropEvent* e) override {
    std::vector<std::string> paths = droppedFiles(e->mimeData());
    if (!g_fileDropHandler || paths.empty() || !rec(hwnd_)) return;
    QPoint p = e->position().toPoint();
    g_fileDropHandler(hwnd_, toScreen(p), paths);
    e->acceptProposedAction();
    pumpMessages();
  }
  bool event(QEvent* e) override {
    if (e->type() == QEvent::WindowActivate && rec(hwnd_) && WindowSystem::get().active != hwnd_ &&
        IsWindowEnabled(hwnd_))
      SetActiveWindow(hwnd_);
    if (e->type() == QEvent::Close) {
      e->ignore();
      if (rec(hwnd_)) SendMessage(hwnd_, WM_SYSCOMMAND, SC_CLOSE, 0);
      return true;
    }
    return QWidget::event(e);
  }

 private:
  Point toScreen(QPoint p) const {
    Rect wr;
    GetWindowRect(hwnd_, &wr);
    return {wr.left + p.x(), wr.top + p.y()};
  }
  // Input runs the pre-translate chain, then dispatches, then the pump
  // delivers what it caused.
  static void post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    MSG m;
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = GetTickCount();
    m.pt = WindowSystem::get().cursorPos;
    runMessage(&m);
  }
  void mouse(QMouseEvent* e, int kind) {
    auto& ws = WindowSystem::get();
    trackModifiers(e->modifiers());
    trackButtons(e->buttons());
    WindowRecord* self = rec(hwnd_);
    if (!self) return;
    Point screen = toScreen(e->position().toPoint());
    ws.cursorPos = screen;
    if (g_drag.hwnd) {
      QPoint g = e->globalPosition().toPoint();
      if (frameDragMouse({g.x(), g.y()}, kind == 1)) {
        ws.cursorPos = {g.x(), g.y()};
        pumpMessages();
        return;
      }
    }
    if (kind == 0 && g_systemDrag == hwnd_) g_systemDrag = nullptr;
    WPARAM keys = mouseKeys(e->buttons(), e->modifiers());
    // Captured input goes straight to the capture window as client input in
    // its coordinates: no hit test, WM_SETCURSOR, WM_PARENTNOTIFY or
    // WM_MOUSEACTIVATE, and no activation by the click.
    HWND target = ws.capture;
    int hit = HTCLIENT;
    if (!target) {
      if (self->style & WS_DISABLED) return;
      target = mouseTarget(hwnd_, screen, &hit);
      if (!target) return;
      // Input a wait pump holds is neither activated nor asked for a cursor:
      // it waits in the queue as the platform's unretrieved input does.
      const bool held = waitPumpHolds(target);
      UINT trigger = kind < 0 ? WM_MOUSEMOVE : buttonMessage(e->button(), kind, true);
      bool eat = false;
      if (!held && (kind == 0 || kind == 2)) {
        // A double click is a button going down to the ancestors as well.
        notifyAncestorsOfClick(target, buttonMessage(e->button(), 0, true), screen);
        if (!rec(target)) return;
        eat = mouseActivate(target, hit, trigger);
        if (!rec(target)) return;
      }
      if (!held)
        SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target),
                    MAKELPARAM(hit, static_cast<int>(trigger)));
      if (!rec(target)) return;
      if (eat) {
        pumpMessages();
        return;
      }
    }
    bool client = hit == HTCLIENT;
    UINT msg;
    if (kind < 0) {
      msg = client ? WM_MOUSEMOVE : WM_NCMOUSEMOVE;
    } else {
      int k = kind;
      WindowRecord* t = rec(target);
      if (k == 2 && !(t->classStyle & CS_DBLCLKS) && client) k = 0;
      msg = buttonMessage(e->button(), k, client);
    }
    if (client) {
      Point c = screen;
      ScreenToClient(target, &c);
      post(target, msg, keys, MAKELPARAM(c.x, c.y));
    } else {
      post(target, msg, static_cast<WPARAM>(hit), MAKELPARAM(screen.x, screen.y));
    }
    pumpMessages();
  }
  // A click in an inactive top-level asks the clicked window whether to
  // activate and whether to keep the click; true when it is dropped.
  static bool mouseActivate(HWND target, int hit, UINT trigger) {
    auto& ws = WindowSystem::get();
    HWND top = GetAncestorTopLevel(target);
    if (!top || top == ws.active) return false;
    LRESULT answer = SendMessage(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                 MAKELPARAM(hit, static_cast<int>(trigger)));
    if (answer == MA_NOACTIVATE) return false;
    if (answer == MA_NOACTIVATEANDEAT) return true;
    if (IsWindow(top)) plat::activateWindow(top, WA_CLICKACTIVE);
    // A click that failed to activate its window is dropped as well.
    return answer == MA_ACTIVATEANDEAT || ws.active != top;
  }
  void key(QKeyEvent* e, bool down) {
    auto& ws = WindowSystem::get();
    unsigned vk = vkFromQt(e->key());
    bool modifierKey = vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU;
    // Qt reports a modifier key's own event with that modifier toggled, so
    // those keys keep their state from press and release alone.
    if (!modifierKey) trackModifiers(e->modifiers());
    if (e->key() == Qt::Key_Backtab) ws.keys[VK_SHIFT] |= 0x80;
    HWND target = ws.focus ? ws.focus : ws.active;
    if (vk) {
      std::uint8_t& state = ws.keys[vk];
      bool wasDown = state & 0x80;
      if (down) {
        if (!wasDown) state ^= 1;
        state |= 0x80;
      } else {
        state &= ~0x80;
      }
    }
    if (!target || !vk) return;
    bool alt = e->modifiers() & Qt::AltModifier;
    bool sys = alt || (vk == VK_MENU) || !ws.focus;
    LPARAM lp = 1 | (static_cast<LPARAM>(e->nativeScanCode() & 0xFF) << 16);
    if (extendedKey(vk)) lp |= kKeyExtendedBit;
    if (alt) lp |= kKeyContextBit;
    if (down && e->isAutoRepeat()) lp |= kKeyPreviousStateBit;
    if (!down) lp |= kKeyPreviousStateBit | kKeyTransitionBit;
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    MSG m;
    m.hwnd = target;
    m.message = msg;
    m.wParam = vk;
    m.lParam = lp;
    m.time = GetTickCount();
    m.pt = ws.cursorPos;
    if (waitPumpHolds(target)) {
      // Held with its character, both delivered after the wait.
      holdMessage(m);
      QString text = e->text();
      unsigned ch = text.isEmpty() ? 0 : text.at(0).unicode();
      if (down && ch && ch < 0x10000) {
        MSG c = m;
        c.message = sys ? WM_SYSCHAR : WM_CHAR;
        c.wParam = ch;
        holdMessage(c);
      }
      return;
    }
    if (!runMessage(&m)) {
      QString text = e->text();
      unsigned ch = text.isEmpty() ? 0 : text.at(0).unicode();
      if (down && ch && ch < 0x10000 && IsWindow(target)) {
        MSG c = m;
        c.message = sys ? WM_SYSCHAR : WM_CHAR;
        c.wParam = ch;
        runMessage(&c);
      }
    }
    pumpMessages();
  }

  HWND hwnd_;
};

bool hasWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }


}  // namespace

Rect screenWorkArea() {
  if (hasWidgets())
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect a = screen->availableGeometry();
      if (a.width() > 0 && a.height() > 0) return {a.left(), a.top(), a.right() + 1, a.bottom() + 1};
    }
  return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
          GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
          GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// ---------------------------------------------------------------------------
// Moving and sizing by the frame.

void startFrameDrag(HWND hwnd, WPARAM command, Point screen) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = ws.find(hwnd, "startFrameDrag");
  if (!r || r->parent || r->messageOnly) return;
  if (g_drag.hwnd) endFrameDrag();
  WPARAM edge = (command & 0xFFF0) == SC_SIZE ? (command & 0xF) : 0;
  if ((command & 0xFFF0) == SC_SIZE && (edge < WMSZ_LEFT || edge > WMSZ_BOTTOMRIGHT)) return;
  QWindow* window = r->host ? r->host->windowHandle() : nullptr;
  if (window && r->host->isVisible() &&
      QGuiApplication::platformName() != QLatin1String("offscreen")) {
    static const Qt::Edges edges[] = {{},
                                      Qt::LeftEdge,
                                      Qt::RightEdge,
                                      Qt::TopEdge,
                                      Qt::TopEdge | Qt::LeftEdge,
                                      Qt::TopEdge | Qt::RightEdge,
                                      Qt::BottomEdge,
                                      Qt::BottomEdge | Qt::LeftEdge,
                                      Qt::BottomEdge | Qt::RightEdge};
    bool started = edge ? window->startSystemResize(edges[edge]) : window->startSystemMove();
    if (started) {
      g_systemDrag = hwnd;
      return;
    }
  }
  // No window manager to ask: track the mouse ourselves.
  MINMAXINFO mmi = queryMinMaxInfo(hwnd);
  if (!(r = ws.peek(hwnd))) return;
  SendMessage(hwnd, WM_ENTERSIZEMOVE, 0, 0);
  if (!(r = ws.peek(hwnd))) return;
  g_drag.hwnd = hwnd;
  g_drag.edge = edge;
  g_drag.start = screen;
  g_drag.startRect = r->rect;
  g_drag.minSize = mmi.ptMinTrackSize;
  g_drag.maxSize = {std::max(mmi.ptMaxTrackSize.x, mmi.ptMinTrackSize.x),
                    std::max(mmi.ptMaxTrackSize.y, mmi.ptMinTrackSize.y)};
  SetCapture(hwnd);
}

void createHost(WindowRecord* r) {
  if (r->host || r->messageOnly || !hasWidgets()) return;
  auto* w = new HostWidget(r->handle);
  Qt::WindowFlags flags = Qt::FramelessWindowHint;
  flags |= (r->style & WS_POPUP) || (r->exStyle & WS_EX_TOOLWINDOW) ? Qt::Tool : Qt::Window;
  if (r->exStyle & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
  if (r->exStyle & WS_EX_TRANSPARENT) flags |= Qt::WindowTransparentForInput;
  if (r->exStyle & WS_EX_NOACTIVATE) flags |= Qt::WindowDoesNotAcceptFocus;
  w->setWindowFlags(flags);
  if (r->exStyle & WS_EX_LAYERED) w->setAttribute(Qt::WA_TranslucentBackground);
  if (r->exStyle & (WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW))
    w->setAttribute(Qt::WA_ShowWithoutActivating);
  r->host = w;
  syncHost(r);
}

void destroyHost(WindowRecord* r) {
  if (!r->host) return;
  delete r->host;
  r->host = nullptr;
}

void syncHost(WindowRecord* r) {
  QWidget* w = r->host;
  if (!w) return;
  // A minimised record sits far off screen; its widget is minimised instead.
  bool iconic = r->style & WS_MINIMIZE;
  if (!iconic)
    w->setGeometry(r->rect.left, r->rect.top, std::max(1, r->rect.width()),
                   std::max(1, r->rect.height()));
  w->setWindowTitle(QString::fromUtf8(r->text.c_str()));
  if (r->region) {
    QRegion q;
    for (const Rect& rc : r->region->rects()) q += QRect(rc.left, rc.top, rc.width(), rc.height());
    w->setMask(q);
  } else {
    w->clearMask();
  }
  bool show = (r->style & WS_VISIBLE) && (!(r->exStyle & WS_EX_LAYERED) || r->layeredSet);
  if (r->exStyle & WS_EX_LAYERED)
    w->setWindowOpacity((r->layeredFlags & LWA_ALPHA) && !r->layeredImage ? r->layeredAlpha / 255.0
                                                                          : 1.0);
  if (show && iconic && !w->isMinimized())
    w->showMinimized();
  else if (show && !iconic && w->isMinimized())
    w->showNormal();
  else if (show && !w->isVisible())
    w->show();
  else if (!show && w->isVisible())
    w->hide();
  w->update();
}

void updateHost(WindowRecord* r) {
  if (r->host) r->host->update();
}

void requestShow(WindowRecord* r) {
  if (WindowRecord* top = WindowSystem::get().peek(GetAncestorTopLevel(r->handle))) updateHost(top);
}

void hostGrab(WindowRecord* r, bool grab) {
  WindowRecord* top = WindowSystem::get().peek(GetAncestorTopLevel(r->handle));
  if (!top || !top->host || !top->host->isVisible()) return;
  if (grab)
    top->host->grabMouse();
  else
    top->host->releaseMouse();
}

unsigned virtualKeyFromQtKey(int qtKey) { return vkFromQt(qtKey); }

void setFileDropHandler(FileDropHandler handler) { g_fileDropHandler = handler; }

QWidget* hostWidget(HWND hwnd) {
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  return r ? r->host : nullptr;
}

HWND windowFromHost(const QWidget* widget) {
  auto* h = dynamic_cast<const HostWidget*>(widget);
  return h && IsWindow(h->hwnd()) ? h->hwnd() : nullptr;
}

// ---------------------------------------------------------------------------
// Capture, focus and activation.

HWND SetCapture(HWND hwnd) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = ws.find(hwnd, "SetCapture");
  if (!r) return nullptr;
  HWND old = ws.capture;
  if (old == hwnd) return old;
  ws.capture = hwnd;
  if (WindowRecord* o = ws.peek(old)) hostGrab(o, false);
  hostGrab(r, true);
  if (old && ws.peek(old)) SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
  return old;
}

bool ReleaseCapture() {
  auto& ws = WindowSystem::get();
  HWND old = ws.capture;
  if (!old) return true;
  ws.capture = nullptr;
  if (WindowRecord* o = ws.peek(old)) {
    hostGrab(o, false);
    SendMessage(old, WM_CAPTURECHANGED, 0, 0);
  }
  return true;
}

HWND GetCapture() { return WindowSystem::get().capture; }

HWND SetActiveWindow(HWND hwnd) { return activateWindow(hwnd, WA_ACTIVE); }

HWND activateWindow(HWND hwnd, WPARAM how) {
  auto& ws = WindowSystem::get();
  HWND old = ws.active;
  if (hwnd) {
    hwnd = GetAncestorTopLevel(hwnd);
    if (!ws.find(hwnd, "SetActiveWindow")) return nullptr;
  }
  if (old == hwnd) return old;
  if (old && ws.peek(old)) {
    SendMessage(old, WM_NCACTIVATE, 0, 0);
    if (ws.peek(old)) SendMessage(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    if (ws.focus && (ws.focus == old || IsChild(old, ws.focus))) {
      if (WindowRecord* o = ws.peek(old)) o->savedFocus = ws.focus;
      HWND f = ws.focus;
      ws.focus = nullptr;
      SendMessage(f, WM_KILLFOCUS, 0, 0);
    }
  }
  ws.active = hwnd;
  if (!hwnd) return old;
  WindowRecord* r = ws.peek(hwnd);
  auto it = std::find(ws.topLevels.begin(), ws.topLevels.end(), hwnd);
  if (it != ws.topLevels.end() && !(r->exStyle & WS_EX_TOPMOST)) {
    ws.topLevels.erase(it);
    auto pos = ws.topLevels.begin();
    while (pos != ws.topLevels.end() && ws.peek(*pos) && (ws.peek(*pos)->exStyle & WS_EX_TOPMOST))
      ++pos;
    ws.topLevels.insert(pos, hwnd);
  }
  if (r->host && r->host->isVisible()) r->host->raise();
  SendMessage(hwnd, WM_NCACTIVATE, 1, 0);
  if (ws.peek(hwnd)) SendMessage(hwnd, WM_ACTIVATE, how, reinterpret_cast<LPARAM>(old));
  return old;
}

HWND GetActiveWindow() { return WindowSystem::get().active; }

HWND SetFocus(HWND hwnd) {
  auto& ws = WindowSystem::get();
  if (hwnd && !ws.find(hwnd, "SetFocus")) return nullptr;
  HWND old = ws.focus;
  if (old == hwnd) return old;
  if (hwnd) {
    HWND top = GetAncestorTopLevel(hwnd);
    if (ws.active != top) {
      SetActiveWindow(top);
      old = ws.focus;
      if (old == hwnd || !ws.peek(hwnd)) return old;
    }
  }
  ws.focus = hwnd;
  if (old && ws.peek(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd && ws.peek(hwnd) && ws.focus == hwnd)
    SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

HWND GetFocus() { return WindowSystem::get().focus; }

short GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  std::uint8_t s = WindowSystem::get().keys[vk];
  return static_cast<short>(((s & 0x80) ? 0x8000 : 0) | (s & 1));
}

short GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  return static_cast<short>((WindowSystem::get().keys[vk] & 0x80) ? 0x8000 : 0);
}

// ---------------------------------------------------------------------------
// Cursors.

HCURSOR LoadCursor(std::nullptr_t, int id) {
  for (const CursorHandle& c : kCursors)
    if (c.id == id) return &c;
  log(LogLevel::Warning, "LoadCursor: unknown cursor id %d", id);
  return nullptr;
}

// The program's cursors: pictures of the skin folder by resource id, each
// with its hot spot. A loaded cursor is kept for the process; a picture
// that cannot be read is reported once and gives null.
namespace {

struct ProgramCursor {
  const char* file;
  int hotX, hotY;
};

const ProgramCursor* programCursorEntry(int id) {
  static const std::map<int, ProgramCursor> table = {
      {kCursorVerticalDrag, {"bitmaps/cursors/drag_vertical.png", 15, 15}},
      {kCursorVerticalDragCtrl, {"bitmaps/cursors/drag_vertical_ctrl.png", 15, 15}},
      {kCursorVerticalDragShift, {"bitmaps/cursors/drag_vertical_shift.png", 15, 15}},
  };
  auto it = table.find(id);
  return it == table.end() ? nullptr : &it->second;
}

struct LoadedCursor {
  std::unique_ptr<CursorHandle> handle;
  QImage image;
  int hotX = 0, hotY = 0;
};

std::map<int, LoadedCursor>& loadedCursors() {
  static std::map<int, LoadedCursor> loaded;
  return loaded;
}

QCursor qtCursor(HCURSOR cursor) {
  if (cursor->shape == Qt::BitmapCursor) {
    auto it = loadedCursors().find(cursor->id);
    if (it != loadedCursors().end())
      return QCursor(QPixmap::fromImage(it->second.image), it->second.hotX, it->second.hotY);
  }
  return QCursor(cursor->shape);
}

}  // namespace

HCURSOR LoadProgramCursor(int id) {
  auto& loaded = loadedCursors();
  if (auto it = loaded.find(id); it != loaded.end()) return it->second.handle.get();
  const ProgramCursor* entry = programCursorEntry(id);
  if (!entry) {
    log(LogLevel::Warning, "LoadProgramCursor: unknown cursor resource %d", id);
    return nullptr;
  }
  LoadedCursor& slot = loaded[id];
  const auto path = resourcePath(entry->file);
  auto picture = path ? decodePngFile(path->string()) : std::nullopt;
  if (!picture || picture->bitsPerPixel != 32 || picture->width <= 0 || picture->height <= 0) {
    log(LogLevel::Warning, "cursor resource missing or unreadable: %s", entry->file);
    return nullptr;
  }
  QImage image(picture->width, picture->height, QImage::Format_ARGB32);
  for (int y = 0; y < picture->height; ++y) {
    const std::uint8_t* row =
        picture->bits.data() + (picture->height - 1 - y) * picture->stride;  // bottom-up rows
    std::memcpy(image.scanLine(y), row, static_cast<size_t>(picture->width) * 4);
  }
  slot.image = std::move(image);
  slot.hotX = entry->hotX;
  slot.hotY = entry->hotY;
  slot.handle.reset(new CursorHandle{id, Qt::BitmapCursor});
  return slot.handle.get();
}

void setKeyStateForTesting(int vk, bool down) {
  if (vk < 0 || vk > 255) return;
  std::uint8_t& state = WindowSystem::get().keys[vk];
  state = down ? static_cast<std::uint8_t>(state | 0x80) : static_cast<std::uint8_t>(state & ~0x80);
}

HCURSOR SetCursor(HCURSOR cursor) {
  auto& ws = WindowSystem::get();
  HCURSOR old = ws.cursor;
  ws.cursor = cursor;
  HWND under = WindowFromPoint(ws.cursorPos);
  if (QWidget* w = hostWidget(GetAncestorTopLevel(under))) {
    if (cursor)
      w->setCursor(qtCursor(cursor));
    else
      w->setCursor(QCursor(Qt::BlankCursor));
  }
  return old;
}

HCURSOR GetCursor() { return WindowSystem::get().cursor; }
int cursorId(HCURSOR cursor) { return cursor ? cursor->id : 0; }

bool GetCursorPos(Point* p) {
  if (!p) return false;
  *p = WindowSystem::get().cursorPos;
  return true;
}

bool SetCursorPos(int x, int y) {
  WindowSystem::get().cursorPos = {x, y};
  if (hasWidgets()) QCursor::setPos(x, y);
  return true;
}

// ---------------------------------------------------------------------------
// Layered windows.

bool isLayeringSupported() { return WindowSystem::get().layeringSupported; }
void setLayeringSupportedForTesting(bool supported) {
  WindowSystem::get().layeringSupported = supported;
}

namespace {

bool layerable(const WindowRecord* r, const char* caller) {
  if (!isLayeringSupported()) {
    log(LogLevel::Warning, "%s: layered windows are not supported", caller);
    return false;
  }
  if (!(r->exStyle & WS_EX_LAYERED) || r->parent) {
    log(LogLevel::Warning, "%s: not a layered top-level window", caller);
    return false;
  }
  return true;
}

}  // namespace

bool SetLayeredWindowAttributes(HWND hwnd, ColorRef key, std::uint8_t alpha, DWORD flags) {
  WindowRecord* r = WindowSystem::get().find(hwnd, "SetLayeredWindowAttributes");
  if (!r || !layerable(r, "SetLayeredWindowAttributes")) return false;
  r->layeredSet = true;
  r->layeredKey = key;
  r->layeredAlpha = alpha;
  r->layeredFlags = flags;
  r->layeredImage.reset();
  syncHost(r);
  return true;
}

bool GetLayeredWindowAttributes(HWND hwnd, ColorRef* key, std::uint8_t* alpha, DWORD* flags) {
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  if (!r || !r->layeredSet || r->layeredImage) return false;
  if (key) *key = r->layeredKey;
  if (alpha) *alpha = r->layeredAlpha;
  if (flags) *flags = r->layeredFlags;
  return true;
}

bool UpdateLayeredWindow(HWND hwnd, const Point* position, const Size* size, HDC src,
                         const Point* srcPoint, ColorRef key, const BlendFunction* blend,
                         DWORD flags) {
  WindowRecord* r = WindowSystem::get().find(hwnd, "UpdateLayeredWindow");
  if (!r || !layerable(r, "UpdateLayeredWindow")) return false;
  if (position || size) {
    Point p = position ? *position : Point{r->rect.left, r->rect.top};
    Size s = size ? *size : Size{r->rect.width(), r->rect.height()};
    SetWindowPos(hwnd, nullptr, p.x, p.y, s.cx, s.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    if (!(r = WindowSystem::get().peek(hwnd))) return false;
  }
  if (src) {
    int w = r->rect.width(), h = r->rect.height();
    auto image = Bitmap::createCompatible(w, h);
    if (!image) return false;
    DeviceContext dc;
    dc.selectBitmap(image.get());
    Point sp = srcPoint ? *srcPoint : Point{};
    dc.bitBlt(0, 0, w, h, src, sp.x, sp.y, SRCCOPY);
    dc.selectBitmap(stockBitmap());
    Surface s = image->surface();
    std::uint8_t constant = blend ? blend->SourceConstantAlpha : 255;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        Bgra& px = s.row32(y)[x];
        if (!(flags & ULW_ALPHA)) px |= 0xFF000000u;
        if ((flags & ULW_COLORKEY) && (px & 0xFFFFFF) == bgraFromColorRef(key)) px = 0;
        if (constant != 255) {
          auto scale = [constant](Bgra v, int shift) {
            return static_cast<Bgra>((((v >> shift) & 0xFF) * constant / 255) << shift);
          };
          px = scale(px, 0) | scale(px, 8) | scale(px, 16) | scale(px, 24);
        }
      }
    r->layeredImage = std::move(image);
  }
  r->layeredSet = true;
  syncHost(r);
  return true;
}

}  // namespace plat
