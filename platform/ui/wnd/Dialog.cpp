// Dialogs: class procedure, modal loops, templates and dialog units.
#include <QApplication>
#include <QEventLoop>
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/base/Log.h"
#include "platform/ui/wnd/Dialog.h"

#include "platform/ui/wnd/Screen.h"
#include "platform/ui/wnd/WndInternal.h"

namespace plat {

namespace {

std::function<void(HWND)>& modalHook() {
  static std::function<void(HWND)> hook;
  return hook;
}

std::map<int, DialogTemplate>& templates() {
  static std::map<int, DialogTemplate> t;
  return t;
}

}  // namespace

LRESULT dialogClassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  if (!r) return 0;
  switch (msg) {
    case WM_GETDLGCODE:
      return 0;
    case DM_GETDEFID:
      if (r->defId) return MAKELPARAM(r->defId, static_cast<int>(DC_HASDEFID));
      for (HWND c : r->children)
        if ((SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON))
          return MAKELPARAM(GetDlgCtrlID(c), static_cast<int>(DC_HASDEFID));
      return 0;
    case DM_SETDEFID:
      r->defId = static_cast<int>(wParam);
      return 1;
    case WM_CLOSE:
      SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                  reinterpret_cast<LPARAM>(GetDlgItem(hwnd, IDCANCEL)));
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        HWND f = r->savedFocus;
        if (!IsWindow(f) || !IsChild(hwnd, f)) f = GetNextDlgTabItem(hwnd, nullptr, false);
        if (f) {
          SetFocus(f);
          return 0;
        }
      }
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_INITDIALOG:
      return 1;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

LRESULT DefDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return dialogClassProc(hwnd, msg, wParam, lParam);
}

LRESULT DialogBehavior::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) return onInitDialog() ? 1 : 0;
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    if (LOWORD(wParam) == static_cast<unsigned>(IDOK)) {
      onOK();
      return 0;
    }
    if (LOWORD(wParam) == static_cast<unsigned>(IDCANCEL)) {
      onCancel();
      return 0;
    }
  }
  return defaultProc(msg, wParam, lParam);
}

void DialogBehavior::onOK() { EndDialog(hwnd(), IDOK); }
void DialogBehavior::onCancel() { EndDialog(hwnd(), IDCANCEL); }

bool EndDialog(HWND dialog, int result) {
  WindowRecord* r = WindowSystem::get().find(dialog, "EndDialog");
  if (!r) return false;
  r->dialogEnded = true;
  r->dialogResult = result;
  wakePump();
  return true;
}

void setModalTestHook(std::function<void(HWND)> hook) { modalHook() = std::move(hook); }
bool hasModalTestHook() { return static_cast<bool>(modalHook()); }

void runNestedLoop(HWND window, const std::function<bool()>& done) {
  pumpMessages();
  if (done()) return;
  if (modalHook()) {
    auto hook = modalHook();
    hook(window);
    pumpMessages();
    return;
  }
  if (!QCoreApplication::instance()) {
    log(LogLevel::Warning, "modal loop without an application");
    return;
  }
  QEventLoop loop;
  while (!done() && IsWindow(window)) {
    loop.processEvents(QEventLoop::WaitForMoreEvents);
    pumpMessages();
    int code = 0;
    if (takeQuit(&code)) {
      PostQuitMessage(code);
      break;
    }
  }
}

int runModalLoop(HWND dialog) {
  auto& ws = WindowSystem::get();
  WindowRecord* r = ws.find(dialog, "runModalLoop");
  if (!r) return -1;
  HWND owner = r->owner;
  const int result = runWithOwnerDisabled(owner, [dialog, &ws] {
    WindowRecord* d = ws.peek(dialog);
    if (d && !(d->style & WS_VISIBLE)) ShowWindow(dialog, SW_SHOW);
    runNestedLoop(dialog, [dialog, &ws] {
      WindowRecord* e = ws.peek(dialog);
      return !e || e->dialogEnded;
    });
    int answer = IDCANCEL;
    if ((d = ws.peek(dialog))) {
      if (d->dialogEnded)
        answer = d->dialogResult;
      else
        log(LogLevel::Info, "modal loop left with the dialog open; cancelled");
    }
    return answer;
  });
  if (IsWindow(dialog)) {
    if (owner && IsWindow(owner) && GetActiveWindow() == dialog) SetActiveWindow(owner);
    DestroyWindow(dialog);
  }
  return result;
}

// ---------------------------------------------------------------------------
// Templates.

namespace {

struct Tokenizer {
  std::string line;
  std::size_t pos = 0;
  bool failed = false;
  void skip() {
    while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
  }
  bool atEnd() {
    skip();
    return pos >= line.size() || line[pos] == '#';
  }
  std::string word() {
    skip();
    std::size_t start = pos;
    while (pos < line.size() && !std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
    return line.substr(start, pos - start);
  }
  std::string quoted() {
    skip();
    if (pos >= line.size() || line[pos] != '"') {
      failed = true;
      return {};
    }
    std::string out;
    for (++pos; pos < line.size(); ++pos) {
      char c = line[pos];
      if (c == '\\' && pos + 1 < line.size()) {
        out += line[++pos];
      } else if (c == '"') {
        ++pos;
        return out;
      } else {
        out += c;
      }
    }
    failed = true;
    return out;
  }
  long long number() {
    std::string w = word();
    long long total = 0;
    std::stringstream parts(w);
    std::string part;
    bool any = false;
    while (std::getline(parts, part, '|')) {
      if (part.empty()) continue;
      char* end = nullptr;
      long long v = std::strtoll(part.c_str(), &end, 0);
      if (!end || *end) {
        failed = true;
        return 0;
      }
      total |= v;
      any = true;
    }
    if (!any) failed = true;
    return total;
  }
  // A position or size in dialog units: 16 bits, as a binary template holds
  // them, so that a corner (position plus size) never overflows.
  int coordinate() {
    const long long v = number();
    if (v < -32768 || v > 32767) {
      failed = true;
      return 0;
    }
    return static_cast<int>(v);
  }
};

}  // namespace

bool parseDialogTemplates(const std::string& text, std::vector<DialogTemplate>* out,
                          std::string* error) {
  std::vector<DialogTemplate> result;
  std::optional<DialogTemplate> current;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    log(LogLevel::Warning, "dialog template, line %d: %s", lineNo, why.c_str());
    return false;
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    Tokenizer t{raw};
    if (t.atEnd()) continue;
    std::string key = t.word();
    if (key == "dialog") {
      if (current) return fail("dialog inside a dialog");
      current = DialogTemplate{};
      current->id = static_cast<int>(t.number());
      if (!t.atEnd()) current->caption = t.quoted();
    } else if (!current) {
      return fail("statement outside a dialog: " + key);
    } else if (key == "rect") {
      const int x = t.coordinate(), y = t.coordinate();
      const int cx = t.coordinate(), cy = t.coordinate();
      current->rect = {x, y, x + cx, y + cy};
    } else if (key == "style") {
      current->style = static_cast<DWORD>(t.number());
    } else if (key == "exstyle") {
      current->exStyle = static_cast<DWORD>(t.number());
    } else if (key == "font") {
      current->fontPoints = static_cast<int>(t.number());
      current->fontFace = t.quoted();
    } else if (key == "class") {
      current->className = t.quoted();
    } else if (key == "control") {
      DialogItemTemplate item;
      item.className = t.quoted();
      item.id = static_cast<int>(t.number());
      item.text = t.quoted();
      item.style = static_cast<DWORD>(t.number());
      item.exStyle = static_cast<DWORD>(t.number());
      const int x = t.coordinate(), y = t.coordinate();
      const int cx = t.coordinate(), cy = t.coordinate();
      item.rect = {x, y, x + cx, y + cy};
      current->items.push_back(item);
    } else if (key == "end") {
      result.push_back(*current);
      current.reset();
    } else {
      return fail("unknown statement " + key);
    }
    if (t.failed) return fail("bad value in " + key);
    if (!t.atEnd()) return fail("extra text after " + key);
  }
  if (current) return fail("dialog without end");
  if (out) out->insert(out->end(), result.begin(), result.end());
  return true;
}

bool addDialogTemplate(const DialogTemplate& t) {
  if (templates().count(t.id)) {
    log(LogLevel::Warning, "dialog template %d defined twice", t.id);
    return false;
  }
  templates()[t.id] = t;
  return true;
}

int loadDialogTemplates(const std::filesystem::path& folder) {
  std::error_code ec;
  int added = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::string ext = entry.path().extension().string();
    if (!equalsNoCase(ext, ".dlg")) continue;
    std::ifstream f(entry.path(), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::vector<DialogTemplate> list;
    std::string error;
    if (!parseDialogTemplates(ss.str(), &list, &error)) {
      log(LogLevel::Warning, "%s: %s", entry.path().string().c_str(), error.c_str());
      continue;
    }
    for (const auto& t : list) added += addDialogTemplate(t) ? 1 : 0;
  }
  if (ec) log(LogLevel::Warning, "dialog templates: cannot read %s", folder.string().c_str());
  return added;
}

std::optional<DialogTemplate> findDialogTemplate(int id) {
  auto it = templates().find(id);
  if (it == templates().end()) return std::nullopt;
  return it->second;
}

void clearDialogTemplates() { templates().clear(); }

// ---------------------------------------------------------------------------
// Dialog units.

Size dialogBaseUnits(HFONT font) {
  DeviceContext dc;
  if (font) dc.selectFont(font);
  Size ext = dc.textExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  TextMetrics tm = dc.textMetrics();
  return {(ext.cx / 26 + 1) / 2, tm.tmHeight};
}

Rect mapDialogUnits(const Rect& dlu, Size base) {
  auto mx = [&](int v) { return v * base.cx / 4; };
  auto my = [&](int v) { return v * base.cy / 8; };
  return {mx(dlu.left), my(dlu.top), mx(dlu.right), my(dlu.bottom)};
}

bool MapDialogRect(HWND dialog, Rect* r) {
  if (!r || !IsWindow(dialog)) return false;
  HFONT f = reinterpret_cast<HFONT>(SendMessage(dialog, WM_GETFONT, 0, 0));
  *r = mapDialogUnits(*r, dialogBaseUnits(f ? f : stockFont(StockObject::SystemFont)));
  return true;
}

HFONT dialogFont(int points, const std::string& face) {
  static std::map<std::pair<int, std::string>, std::unique_ptr<Font>> fonts;
  auto key = std::make_pair(points, face);
  auto it = fonts.find(key);
  if (it != fonts.end()) return it->second.get();
  LogFont lf;
  lf.lfHeight = -(points * 96 + 36) / 72;
  std::strncpy(lf.lfFaceName, face.c_str(), kLogFontFaceSize - 1);
  auto font = std::make_unique<Font>(lf);
  HFONT h = font.get();
  fonts[key] = std::move(font);
  return h;
}

HWND CreateDialogIndirect(const DialogTemplate& t, HWND owner, WindowBehavior* behavior,
                          LPARAM initParam) {
  HFONT font = (t.style & DS_SETFONT) && !t.fontFace.empty() ? dialogFont(t.fontPoints, t.fontFace)
                                                             : stockFont(StockObject::SystemFont);
  Size base = dialogBaseUnits(font);
  Rect client = mapDialogUnits(Rect{0, 0, t.rect.width(), t.rect.height()}, base);
  Rect pos = mapDialogUnits(Rect{t.rect.left, t.rect.top, t.rect.left, t.rect.top}, base);
  DWORD style = t.style & ~WS_VISIBLE;
  DWORD exStyle = t.exStyle | ((t.style & DS_MODALFRAME) ? WS_EX_DLGMODALFRAME : 0);
  Rect outer = client;
  AdjustWindowRectEx(&outer, style, false, exStyle);
  int x = pos.left, y = pos.top;
  if (owner && !(style & WS_CHILD)) {
    Rect orc;
    GetWindowRect(owner, &orc);
    x += orc.left;
    y += orc.top;
  }
  if ((t.style & DS_CENTER) && !(style & WS_CHILD)) {
    // Centred in the screen's work area, as the platform places such dialogs.
    const Rect area = screenWorkArea();
    x = area.left + (area.width() - outer.width()) / 2;
    y = area.top + (area.height() - outer.height()) / 2;
  }
  HWND dlg = createWindowWith(behavior, exStyle, t.className, t.caption, style,
                              Rect{x, y, x + outer.width(), y + outer.height()}, owner, t.id);
  if (!dlg) return nullptr;
  SendMessage(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  for (const DialogItemTemplate& item : t.items) {
    Rect rc = mapDialogUnits(item.rect, base);
    // Template controls tell the dialog nothing of their creation or clicks.
    HWND c = CreateWindowEx(item.exStyle | WS_EX_NOPARENTNOTIFY, item.className, item.text,
                            item.style | WS_CHILD, rc.left, rc.top, rc.width(), rc.height(), dlg,
                            item.id);
    if (!c) {
      log(LogLevel::Warning, "dialog %d: control %d not created", t.id, item.id);
      continue;
    }
    SendMessage(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  }
  HWND first = GetNextDlgTabItem(dlg, nullptr, false);
  if (SendMessage(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), initParam) && first &&
      IsWindow(first))
    if (WindowRecord* r = WindowSystem::get().peek(dlg)) r->savedFocus = first;
  if (IsWindow(dlg) && (t.style & WS_VISIBLE)) ShowWindow(dlg, SW_SHOW);
  return IsWindow(dlg) ? dlg : nullptr;
}

HWND CreateDialogById(int id, HWND owner, WindowBehavior* behavior, LPARAM initParam) {
  auto t = findDialogTemplate(id);
  if (!t) {
    log(LogLevel::Warning, "no dialog template %d", id);
    return nullptr;
  }
  return CreateDialogIndirect(*t, owner, behavior, initParam);
}

int DialogBoxIndirect(const DialogTemplate& t, HWND owner, WindowBehavior* behavior,
                      LPARAM initParam) {
  DialogTemplate hidden = t;
  hidden.style &= ~WS_VISIBLE;
  HWND dlg = CreateDialogIndirect(hidden, owner, behavior, initParam);
  if (!dlg) return -1;
  return runModalLoop(dlg);
}

int DialogBoxById(int id, HWND owner, WindowBehavior* behavior, LPARAM initParam) {
  auto t = findDialogTemplate(id);
  if (!t) {
    log(LogLevel::Warning, "no dialog template %d", id);
    return -1;
  }
  return DialogBoxIndirect(*t, owner, behavior, initParam);
}

}  // namespace plat
