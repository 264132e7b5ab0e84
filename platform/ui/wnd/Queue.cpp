// The message queue: posted messages (from any thread), registered message
// numbers, timers on the installed clock, the deterministic pump and the
// pre-translate chain with dialog navigation.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <unordered_set>

#include "platform/base/Log.h"
#include "platform/ui/wnd/ToolTips.h"
#include "platform/ui/wnd/WndInternal.h"

namespace plat {

namespace {

struct PostQueue {
  std::mutex mutex;
  std::deque<MSG> messages;
  std::unordered_set<HWND> live;
  std::map<std::string, UINT> registered;
  UINT nextRegistered = kFirstRegisteredMessage;
  bool quit = false;
  int quitCode = 0;
  bool wakePending = false;
};

PostQueue& queue() {
  static PostQueue q;
  return q;
}

Clock* installedClock = nullptr;
MessageHook messageHook = nullptr;
IdleHandler idleHandler = nullptr;
bool idleWanted = false;
int pumpDepth = 0;
bool lastMoveKnown = false;
Point lastMovePoint;

// The running wait pump's filter (null when none runs).
struct WaitFilter {
  HWND window = nullptr;
  unsigned kinds = 0;
  bool stopped = false;
  int dispatched = 0;  // by this wait pump and the pumps inside it
};
WaitFilter* activeWait = nullptr;

bool inWaitWindow(HWND h) {
  return activeWait && activeWait->window && h &&
         (h == activeWait->window || IsChild(activeWait->window, h));
}

bool isInputMessage(UINT m) {
  return (m >= WM_KEYDOWN && m <= WM_KEYDOWN + 9) || (m >= WM_MOUSEMOVE && m <= WM_MOUSEHWHEEL) ||
         (m >= WM_NCMOUSEMOVE && m <= WM_NCMOUSEMOVE + 0x0D);
}

// Whether the running wait pump dispatches this posted message now.
bool waitTakes(const MSG& m) {
  if (!m.hwnd) return false;
  if (inWaitWindow(m.hwnd)) return true;
  constexpr UINT kWomOpen = 0x3BB, kWomDone = 0x3BD, kWimData = 0x3C0;
  if ((activeWait->kinds & kWaitWaveInput) && m.message == kWimData) return true;
  return (activeWait->kinds & kWaitWaveOutput) && m.message >= kWomOpen && m.message <= kWomDone;
}

bool isStopKey(const MSG& m) {
  return (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) &&
         (m.wParam == VK_RETURN || m.wParam == VK_ESCAPE || m.wParam == VK_SPACE);
}

std::int64_t steadyMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Receives the wake-up events on the main thread and runs the pump there;
// arms a Qt timer for the next window timer when the steady clock runs.
class Dispatcher : public QObject {
 public:
  static constexpr QEvent::Type kWake = static_cast<QEvent::Type>(QEvent::User + 0x51);
  Dispatcher() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this, [] { pumpMessages(); });
  }
  bool event(QEvent* e) override {
    if (e->type() != kWake) return QObject::event(e);
    {
      std::lock_guard lock(queue().mutex);
      queue().wakePending = false;
    }
    pumpMessages();
    return true;
  }
  void armTimer() {
    auto& ws = WindowSystem::get();
    if (installedClock || ws.timers.empty()) {
      timer_.stop();
      return;
    }
    std::int64_t next = ws.timers.front().due;
    for (const Timer& t : ws.timers) next = std::min(next, t.due);
    timer_.start(static_cast<int>(std::max<std::int64_t>(0, next - steadyMs())));
  }

 private:
  QTimer timer_;
};

std::atomic<Dispatcher*> theDispatcher{nullptr};

// Created on the main thread only; gone with the application.
Dispatcher* dispatcher() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!theDispatcher.load() && app && app->thread() == QThread::currentThread()) {
    auto* d = new Dispatcher;
    d->setParent(app);
    QObject::connect(d, &QObject::destroyed, [] { theDispatcher = nullptr; });
    theDispatcher = d;
  }
  return theDispatcher.load();
}

}  // namespace

void markLive(HWND hwnd, bool live) {
  std::lock_guard lock(queue().mutex);
  if (live)
    queue().live.insert(hwnd);
  else
    queue().live.erase(hwnd);
}

std::int64_t messageNow() { return installedClock ? installedClock->nowMs() : steadyMs(); }
void setMessageClock(Clock* clock) { installedClock = clock; }
DWORD GetTickCount() { return static_cast<DWORD>(messageNow()); }

void wakePump() {
  {
    std::lock_guard lock(queue().mutex);
    if (queue().wakePending) return;
    queue().wakePending = true;
  }
  if (Dispatcher* d = dispatcher()) {
    QCoreApplication::postEvent(d, new QEvent(Dispatcher::kWake));
  } else {
    std::lock_guard lock(queue().mutex);
    queue().wakePending = false;
  }
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard lock(queue().mutex);
    if (hwnd && !queue().live.count(hwnd)) {
      log(LogLevel::Warning, "PostMessage: no window %p", static_cast<void*>(hwnd));
      return false;
    }
    MSG m;
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wParam;
    m.lParam = lParam;
    queue().messages.push_back(m);
  }
  wakePump();
  return true;
}

bool PostThreadMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostMessage(nullptr, msg, wParam, lParam);
}

void PostQuitMessage(int code) {
  std::lock_guard lock(queue().mutex);
  queue().quit = true;
  queue().quitCode = code;
}

bool takeQuit(int* code) {
  std::lock_guard lock(queue().mutex);
  if (!queue().quit) return false;
  queue().quit = false;
  if (code) *code = queue().quitCode;
  return true;
}

UINT RegisterWindowMessage(const std::string& name) {
  if (name.empty()) {
    log(LogLevel::Warning, "RegisterWindowMessage: empty name");
    return 0;
  }
  std::lock_guard lock(queue().mutex);
  std::string key = name;
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto it = queue().registered.find(key);
  if (it != queue().registered.end()) return it->second;
  if (queue().nextRegistered > 0xFFFF) return 0;
  UINT id = queue().nextRegistered++;
  queue().registered[key] = id;
  return id;
}

void setThreadPreTranslate(std::function<bool(MSG*)> handler) {
  WindowSystem::get().threadPreTranslate = std::move(handler);
}
void setThreadMessageHandler(std::function<void(const MSG&)> handler) {
  WindowSystem::get().threadHandler = std::move(handler);
}

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  auto& ws = WindowSystem::get();
  if (!msg->hwnd) {
    if (ws.threadHandler) ws.threadHandler(*msg);
    return 0;
  }
  if (!ws.peek(msg->hwnd)) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void setMessageHook(MessageHook hook) { messageHook = hook; }
void setIdleHandler(IdleHandler handler) { idleHandler = handler; }

bool deliverMessage(MSG* msg) {
  if (preTranslate(msg)) return true;
  DispatchMessage(msg);
  return false;
}

bool isIdleMessageDefault(const MSG* msg) {
  constexpr UINT kSystemTimer = 0x0118;
  if (msg->message == WM_MOUSEMOVE || msg->message == WM_NCMOUSEMOVE) {
    const bool same = lastMoveKnown && msg->pt.x == lastMovePoint.x && msg->pt.y == lastMovePoint.y;
    lastMoveKnown = true;
    lastMovePoint = msg->pt;
    return !same;
  }
  return msg->message != WM_PAINT && msg->message != kSystemTimer;
}

void holdMessage(const MSG& msg) {
  std::lock_guard lock(queue().mutex);
  queue().messages.push_back(msg);
}

bool waitPumpHolds(HWND target) { return activeWait && !inWaitWindow(target); }

bool runMessage(MSG* msg) {
  if (activeWait && isInputMessage(msg->message) && !inWaitWindow(msg->hwnd)) {
    holdMessage(*msg);
    return true;
  }
  bool restart = false;
  bool consumed;
  if (messageHook) {
    consumed = messageHook(msg, &restart);
  } else {
    restart = isIdleMessageDefault(msg);
    consumed = deliverMessage(msg);
  }
  noteMouseMoveForToolTips(*msg);
  if (restart) idleWanted = true;
  return consumed;
}

// ---------------------------------------------------------------------------
// Timers.

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  auto& ws = WindowSystem::get();
  if (hwnd && !ws.find(hwnd, "SetTimer")) return 0;
  if (!hwnd) id = ws.nextThreadTimer++;
  elapseMs = std::clamp<UINT>(elapseMs, 10, 0x7FFFFFFF);
  auto it = std::find_if(ws.timers.begin(), ws.timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  Timer t{hwnd, id, elapseMs, messageNow() + elapseMs, proc};
  if (it != ws.timers.end())
    *it = t;
  else
    ws.timers.push_back(t);
  if (Dispatcher* d = dispatcher()) d->armTimer();
  return hwnd ? (id ? id : 1) : id;
}

bool KillTimer(HWND hwnd, UINT_PTR id) {
  auto& ws = WindowSystem::get();
  auto it = std::find_if(ws.timers.begin(), ws.timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (it == ws.timers.end()) return false;
  ws.timers.erase(it);
  return true;
}

void dropTimersOf(HWND hwnd) {
  auto& ws = WindowSystem::get();
  ws.timers.erase(std::remove_if(ws.timers.begin(), ws.timers.end(),
                                 [&](const Timer& t) { return t.hwnd == hwnd; }),
                  ws.timers.end());
}

// ---------------------------------------------------------------------------
// The pump.

namespace {

bool takePosted(MSG* out) {
  std::lock_guard lock(queue().mutex);
  auto& q = queue().messages;
  if (!activeWait) {
    if (q.empty()) return false;
    *out = q.front();
    q.pop_front();
    return true;
  }
  for (auto it = q.begin(); it != q.end(); ++it) {
    if (!waitTakes(*it)) continue;
    const MSG m = *it;
    q.erase(it);
    if (inWaitWindow(m.hwnd) && isStopKey(m)) {
      activeWait->stopped = true;
      return false;
    }
    *out = m;
    return true;
  }
  return false;
}

// Fires each due timer once (in order of their deadlines); false when none.
bool fireDueTimers() {
  auto& ws = WindowSystem::get();
  std::int64_t now = messageNow();
  std::vector<Timer> due;
  for (Timer& t : ws.timers)
    if (t.due <= now && (!activeWait || inWaitWindow(t.hwnd))) {
      due.push_back(t);
      t.due = now + t.interval;
    }
  std::stable_sort(due.begin(), due.end(),
                   [](const Timer& a, const Timer& b) { return a.due < b.due; });
  for (const Timer& t : due) {
    auto still = std::find_if(ws.timers.begin(), ws.timers.end(),
                              [&](const Timer& x) { return x.hwnd == t.hwnd && x.id == t.id; });
    if (still == ws.timers.end()) continue;
    MSG m;
    m.hwnd = t.hwnd;
    m.message = WM_TIMER;
    m.wParam = t.id;
    m.lParam = reinterpret_cast<LPARAM>(t.proc);
    m.time = static_cast<DWORD>(now);
    runMessage(&m);
  }
  return !due.empty();
}

}  // namespace

int pumpOnce();

namespace {

bool queueEmpty() {
  std::lock_guard lock(queue().mutex);
  return queue().messages.empty();
}

// Idle work once the queue ran empty, MFC-style: count 0, 1, ... while the
// handler wants more and nothing new arrived.
void runIdle() {
  if (pumpDepth != 1 || activeWait) return;
  const bool wanted = idleWanted;
  idleWanted = false;
  if (!idleHandler || !wanted) return;
  constexpr long kMaxIdleCalls = 64;
  for (long count = 0; count < kMaxIdleCalls; ++count) {
    if (!idleHandler(count) || !queueEmpty()) break;
  }
}

}  // namespace

int pumpMessages() {
  ++pumpDepth;
  int count = pumpOnce();
  runIdle();
  --pumpDepth;
  return count;
}

int pumpOnce() {
  int count = 0;
  for (int guard = 0; guard < 100000; ++guard) {
    MSG m;
    if (takePosted(&m)) {
      m.time = static_cast<DWORD>(messageNow());
      if (m.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(m.wParam));
        continue;
      }
      runMessage(&m);
      ++count;
      if (activeWait) ++activeWait->dispatched;
      continue;
    }
    if (activeWait && activeWait->stopped) break;
    if ((!activeWait || (activeWait->kinds & kWaitPaint)) && hasPendingPaint()) {
      paintPending();
      ++count;
      if (activeWait) ++activeWait->dispatched;
      continue;
    }
    if (fireDueTimers()) {
      ++count;
      if (activeWait) ++activeWait->dispatched;
      continue;
    }
    break;
  }
  if (Dispatcher* d = dispatcher()) d->armTimer();
  return count;
}

int pumpWaitMessages(HWND window, unsigned kinds) {
  if (activeWait) return 0;
  WaitFilter filter;
  filter.window = IsWindow(window) ? window : nullptr;
  filter.kinds = kinds;
  activeWait = &filter;
  ++pumpDepth;
  // Live input reaches the layer through Qt's events: the filter holds what
  // is not the window's.
  if (QCoreApplication* app = QCoreApplication::instance())
    if (app->thread() == QThread::currentThread()) QCoreApplication::processEvents();
  if (!filter.stopped) pumpOnce();
  --pumpDepth;
  activeWait = nullptr;
  // What stayed queued goes out once the event loop runs again.
  if (!queueEmpty()) wakePump();
  return filter.dispatched;
}

int processPendingEvents() {
  if (QCoreApplication* app = QCoreApplication::instance())
    if (app->thread() == QThread::currentThread()) QCoreApplication::processEvents();
  return pumpMessages();
}

int dispatchQueuedCommands(bool dropCancel) {
  std::vector<MSG> commands;
  {
    std::lock_guard lock(queue().mutex);
    auto& q = queue().messages;
    for (auto it = q.begin(); it != q.end();) {
      if (it->message == WM_COMMAND) {
        commands.push_back(*it);
        it = q.erase(it);
      } else {
        ++it;
      }
    }
  }
  int count = 0;
  for (MSG& m : commands) {
    if (dropCancel && LOWORD(m.wParam) == IDCANCEL) continue;
    m.time = static_cast<DWORD>(messageNow());
    DispatchMessage(&m);
    ++count;
  }
  return count;
}

bool runMessagesFor(std::int64_t ms) {
  auto* manual = dynamic_cast<ManualClock*>(installedClock);
  if (!manual) {
    log(LogLevel::Warning, "runMessagesFor: no manual clock installed");
    return false;
  }
  std::int64_t end = manual->nowMs() + ms;
  pumpMessages();
  for (;;) {
    auto& ws = WindowSystem::get();
    std::int64_t next = end + 1;
    for (const Timer& t : ws.timers) next = std::min(next, t.due);
    if (next > end) break;
    manual->set(std::max(next, manual->nowMs()));
    pumpMessages();
  }
  manual->set(end);
  pumpMessages();
  return true;
}

// ---------------------------------------------------------------------------
// Pre-translation and dialog navigation.

bool preTranslate(MSG* msg) {
  auto& ws = WindowSystem::get();
  if (menuPreTranslate(msg)) return true;
  for (HWND h = msg->hwnd; h && ws.peek(h); h = GetParent(h)) {
    WindowRecord* r = ws.peek(h);
    if (r->top) {
      if (r->top->preTranslateMessage(msg)) return true;
    } else if (equalsNoCase(r->className, "#32770") && IsDialogMessage(h, msg)) {
      return true;
    }
    if (!(r->style & WS_CHILD)) break;
  }
  return ws.threadPreTranslate && ws.threadPreTranslate(msg);
}

bool IsDialogMessage(HWND dialog, MSG* msg) {
  auto& ws = WindowSystem::get();
  if (!msg || !ws.peek(dialog)) return false;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return false;
  if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR) return false;
  unsigned key = static_cast<unsigned>(msg->wParam);
  if (key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE) return false;
  LRESULT code =
      msg->hwnd ? SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg))
                : 0;
  if (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return false;
  if (key == VK_TAB && (code & DLGC_WANTTAB)) return false;
  if (msg->message == WM_CHAR) return true;  // the key itself was handled
  if (key == VK_TAB) {
    bool back = GetKeyState(static_cast<int>(VK_SHIFT)) < 0;
    if (HWND next = GetNextDlgTabItem(dialog, ws.focus, back)) SetFocus(next);
    return true;
  }
  int id = key == VK_ESCAPE ? IDCANCEL : IDOK;
  if (key == VK_RETURN) {
    LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
    if (HIWORD(static_cast<WPARAM>(def)) == DC_HASDEFID) id = static_cast<int>(LOWORD(def));
    if (code & DLGC_DEFPUSHBUTTON || code & DLGC_UNDEFPUSHBUTTON) id = GetDlgCtrlID(msg->hwnd);
  }
  HWND control = GetDlgItem(dialog, id);
  if (control && !IsWindowEnabled(control)) return true;
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
  return true;
}

}  // namespace plat
