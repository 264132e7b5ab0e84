// The "RichEdit20A" class procedure over an off-screen QTextEdit: text,
// typing and clicks, background, event mask and EN_UPDATE, URL detection,
// scrolling and the window's own scroll information.
//
// Every change the QTextEdit reports (document, scroll ranges or values)
// only marks the window; after each message the class procedure settles the
// mark once: scroll information, EN_UPDATE, repaint. So one message gives at
// most one EN_UPDATE, however many signals it caused.
//
// User-interface thread only.
#include "platform/ui/wnd/RichEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/base/Log.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/wnd/WndInternal.h"

namespace plat {

namespace {

bool g_libraryAvailable = true;

struct RichState {
  std::unique_ptr<QTextEdit> edit;
  bool created = false;
  DWORD eventMask = 0;
  bool autoUrl = false;
  ColorRef background = 0;
  bool dirty = false;  // something changed since the last settling
  bool textDirty = false;
  bool formatting = false;  // our own link formats are being applied
  int depth = 0;            // nesting of the class procedure
  std::vector<TextRun> links;
};

std::map<HWND, RichState>& states() {
  static std::map<HWND, RichState> s;
  return s;
}

RichState* stateOf(HWND h) {
  auto it = states().find(h);
  return it == states().end() ? nullptr : &it->second;
}

QColor qColor(ColorRef c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

void applyBackground(RichState& s) {
  if (!s.edit) return;
  QPalette p = s.edit->palette();
  p.setColor(QPalette::Base, qColor(s.background));
  p.setColor(QPalette::Window, qColor(s.background));
  s.edit->setPalette(p);
  s.edit->viewport()->setPalette(p);
}

// Line ends as CR LF.
std::string plainText(const RichState& s, const WindowRecord* r) {
  if (!s.edit) return r ? r->text : std::string();
  const std::string lf = s.edit->toPlainText().toStdString();
  std::string out;
  out.reserve(lf.size() + lf.size() / 16);
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

QString fromText(const char* text) {
  std::string t = text ? text : "";
  t.erase(std::remove(t.begin(), t.end(), '\r'), t.end());
  return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

// Addresses as the rich edit library detects them: a scheme with "//", a
// "mailto:" or a "www." start, up to white space or angle brackets and
// quotes, less trailing punctuation.
std::vector<TextRun> findLinks(const QString& text) {
  static const QRegularExpression address(
      QStringLiteral("(?:\\b(?:https?|ftp|file|news|telnet|gopher|nntp|wais|prospero)://|"
                     "\\bmailto:|\\bwww\\.)[^\\s<>\"]+"),
      QRegularExpression::CaseInsensitiveOption);
  std::vector<TextRun> runs;
  auto it = address.globalMatch(text);
  while (it.hasNext()) {
    const QRegularExpressionMatch m = it.next();
    int length = static_cast<int>(m.capturedLength());
    const int start = static_cast<int>(m.capturedStart());
    while (length > 0 && QStringLiteral(".,;:!?)]}'").contains(text[start + length - 1])) --length;
    if (length > 4) runs.push_back({start, length});
  }
  return runs;
}

void markLinks(HWND h, RichState& s) {
  if (!s.edit) return;
  std::vector<TextRun> runs = s.autoUrl ? findLinks(s.edit->toPlainText()) : std::vector<TextRun>{};
  if (runs == s.links) return;
  s.formatting = true;
  QTextDocument* doc = s.edit->document();
  const bool undo = doc->isUndoRedoEnabled();
  doc->setUndoRedoEnabled(false);
  QTextCursor all(doc);
  all.select(QTextCursor::Document);
  QTextCharFormat plain;
  plain.setFontUnderline(false);
  plain.setForeground(s.edit->palette().color(QPalette::Text));
  all.mergeCharFormat(plain);
  QTextCharFormat link;
  link.setFontUnderline(true);
  link.setForeground(QColor(0, 0, 255));
  for (const TextRun& run : runs) {
    QTextCursor c(doc);
    c.setPosition(run.start);
    c.setPosition(run.start + run.length, QTextCursor::KeepAnchor);
    c.mergeCharFormat(link);
  }
  doc->setUndoRedoEnabled(undo);
  s.formatting = false;
  s.links = std::move(runs);
  (void)h;
}

void syncScroll(HWND h, RichState& s) {
  if (!s.edit) return;
  // Qt lays long documents out piece by piece on a timer and tells the
  // QTextEdit the size as it grows; here the whole document is laid out at
  // once and its size handed on, so the ranges are final when read.
  QTextDocument* doc = s.edit->document();
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  layout->blockBoundingRect(doc->lastBlock());
  emit layout->documentSizeChanged(layout->documentSize());
  const int bars[2] = {SB_HORZ, SB_VERT};
  for (int bar : bars) {
    QScrollBar* b = bar == SB_VERT ? s.edit->verticalScrollBar() : s.edit->horizontalScrollBar();
    SCROLLINFO si;
    // The strips stay while there is nothing to scroll: skinned bars lie
    // over them, and the client must not change under them.
    si.fMask = SIF_ALL | SIF_DISABLENOSCROLL;
    si.nMin = b->minimum();
    si.nPage = static_cast<UINT>(std::max(0, b->pageStep()));
    si.nMax = b->maximum() + std::max(0, b->pageStep() - 1);
    si.nPos = b->value();
    SetScrollInfo(h, bar, &si, true);
  }
}

// After a message: the scroll information, EN_UPDATE and a repaint, once.
void settle(HWND h) {
  RichState* s = stateOf(h);
  if (!s || !s->dirty || s->depth > 0) return;
  s->dirty = false;
  if (s->textDirty) {
    s->textDirty = false;
    markLinks(h, *s);
    if (WindowRecord* r = WindowSystem::get().peek(h)) r->text = plainText(*s, r);
  }
  syncScroll(h, *s);
  InvalidateRect(h, nullptr, false);
  if (!(s->eventMask & ENM_UPDATE)) return;
  if (HWND parent = GetParent(h))
    SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(h), static_cast<int>(EN_UPDATE)),
                reinterpret_cast<LPARAM>(h));
}

void markDirty(HWND h, bool text) {
  RichState* s = stateOf(h);
  if (!s || s->formatting) return;
  s->dirty = true;
  if (text) s->textDirty = true;
}

QFont qFontOf(HFONT font) {
  QFont f;
  if (!font) return f;
  const LogFont& lf = font->logFont();
  if (lf.lfFaceName[0]) f.setFamily(QString::fromLatin1(lf.lfFaceName));
  if (lf.lfHeight < 0) f.setPixelSize(-lf.lfHeight);
  if (lf.lfHeight > 0) f.setPixelSize(std::max(1, lf.lfHeight * 4 / 5));  // cell to em height
  f.setWeight(
      static_cast<QFont::Weight>(std::clamp<int>(lf.lfWeight ? lf.lfWeight : 400, 1, 1000)));
  f.setItalic(lf.lfItalic != 0);
  f.setUnderline(lf.lfUnderline != 0);
  f.setStrikeOut(lf.lfStrikeOut != 0);
  return f;
}

void create(HWND h, RichState& s) {
  if (s.created) return;
  s.created = true;
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
    log(LogLevel::Warning, "RichEdit20A without a QApplication: text is kept but not shown");
    return;
  }
  const DWORD style = windowStyle(h);
  s.background = GetSysColor(COLOR_WINDOW);
  s.edit = std::make_unique<QTextEdit>();
  QTextEdit* e = s.edit.get();
  e->setAttribute(Qt::WA_DontShowOnScreen);
  e->setFrameShape(QFrame::NoFrame);
  e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  e->setAcceptRichText(false);
  e->setReadOnly((style & ES_READONLY) != 0);
  const bool wrap = (style & ES_MULTILINE) && !(style & (WS_HSCROLL | ES_AUTOHSCROLL));
  e->setLineWrapMode(wrap ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
  e->document()->setDocumentMargin(2);
  applyBackground(s);
  Rect c;
  GetClientRect(h, &c);
  e->resize(std::max(1, c.width()), std::max(1, c.height()));
  e->show();
  QObject::connect(e->document(), &QTextDocument::contentsChanged, e, [h] { markDirty(h, true); });
  for (QScrollBar* b : {e->verticalScrollBar(), e->horizontalScrollBar()}) {
    QObject::connect(b, &QScrollBar::valueChanged, e, [h] { markDirty(h, false); });
    QObject::connect(b, &QScrollBar::rangeChanged, e, [h] { markDirty(h, false); });
  }
  if (WindowRecord* r = WindowSystem::get().peek(h); r && !r->text.empty())
    e->setPlainText(fromText(r->text.c_str()));
  s.dirty = true;
}

void paint(HWND h, RichState& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  Rect c;
  GetClientRect(h, &c);
  if (dc && c.width() > 0 && c.height() > 0) {
    QImage image(c.width(), c.height(), QImage::Format_ARGB32);
    image.fill(qColor(s.background));
    if (s.edit) s.edit->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    BitmapInfo info;
    info.bmiHeader.biWidth = c.width();
    info.bmiHeader.biHeight = -c.height();
    info.bmiHeader.biBitCount = 32;
    dc->setDIBitsToDevice(0, 0, c.width(), c.height(), 0, 0, 0, c.height(), image.constBits(), info,
                          DIB_RGB_COLORS, static_cast<std::size_t>(image.sizeInBytes()));
  }
  EndPaint(h, &ps);
}

int qtKeyOf(WPARAM vk) {
  switch (vk) {
    case VK_BACK:
      return Qt::Key_Backspace;
    case VK_DELETE:
      return Qt::Key_Delete;
    case VK_LEFT:
      return Qt::Key_Left;
    case VK_RIGHT:
      return Qt::Key_Right;
    case VK_UP:
      return Qt::Key_Up;
    case VK_DOWN:
      return Qt::Key_Down;
    case VK_HOME:
      return Qt::Key_Home;
    case VK_END:
      return Qt::Key_End;
    case VK_PRIOR:
      return Qt::Key_PageUp;
    case VK_NEXT:
      return Qt::Key_PageDown;
    default:
      return 0;
  }
}

void sendKey(RichState& s, int key, const QString& text) {
  if (!s.edit) return;
  Qt::KeyboardModifiers mods;
  if (GetKeyState(VK_SHIFT) & 0x8000) mods |= Qt::ShiftModifier;
  if (GetKeyState(VK_CONTROL) & 0x8000) mods |= Qt::ControlModifier;
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QCoreApplication::sendEvent(s.edit.get(), &press);
}

void scroll(RichState& s, UINT msg, WPARAM wParam) {
  if (!s.edit) return;
  QScrollBar* b = msg == WM_VSCROLL ? s.edit->verticalScrollBar() : s.edit->horizontalScrollBar();
  switch (LOWORD(wParam)) {
    case SB_LINEUP:
      b->setValue(b->value() - b->singleStep());
      break;
    case SB_LINEDOWN:
      b->setValue(b->value() + b->singleStep());
      break;
    case SB_PAGEUP:
      b->setValue(b->value() - b->pageStep());
      break;
    case SB_PAGEDOWN:
      b->setValue(b->value() + b->pageStep());
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      b->setValue(static_cast<int>(HIWORD(wParam)));
      break;
    case SB_TOP:
      b->setValue(b->minimum());
      break;
    case SB_BOTTOM:
      b->setValue(b->maximum());
      break;
    default:
      break;
  }
}

LRESULT handle(HWND hwnd, RichState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowRecord* r = WindowSystem::get().peek(hwnd);
  switch (msg) {
    case WM_CREATE:
      create(hwnd, s);
      return 0;
    case WM_SETTEXT:
      if (s.edit) {
        s.edit->setPlainText(fromText(reinterpret_cast<const char*>(lParam)));
        s.textDirty = s.dirty = true;
      }
      DefWindowProc(hwnd, msg, wParam, lParam);
      return 1;
    case WM_GETTEXT: {
      char* out = reinterpret_cast<char*>(lParam);
      if (!out || wParam == 0) return 0;
      const std::string t = plainText(s, r);
      const std::size_t n = std::min<std::size_t>(wParam - 1, t.size());
      std::memcpy(out, t.data(), n);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(plainText(s, r).size());
    case WM_SETFONT:
      if (s.edit) s.edit->setFont(qFontOf(reinterpret_cast<HFONT>(wParam)));
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case EM_GETEVENTMASK:
      return s.eventMask;
    case EM_SETEVENTMASK: {
      const DWORD old = s.eventMask;
      s.eventMask = static_cast<DWORD>(lParam);
      return old;
    }
    case EM_AUTOURLDETECT:
      s.autoUrl = wParam != 0;
      s.textDirty = s.dirty = true;
      return 0;
    case EM_SETBKGNDCOLOR: {
      const ColorRef old = s.background;
      s.background = wParam ? GetSysColor(COLOR_WINDOW) : static_cast<ColorRef>(lParam);
      applyBackground(s);
      InvalidateRect(hwnd, nullptr, false);
      return old;
    }
    case EM_SETSEL:
      if (s.edit) {
        const int length = static_cast<int>(s.edit->document()->characterCount()) - 1;
        int start = static_cast<int>(static_cast<LPARAM>(wParam)), end = static_cast<int>(lParam);
        if (start < 0) start = end = length;  // -1: no selection, caret at the end
        if (end < 0 || end > length) end = length;
        QTextCursor c(s.edit->document());
        c.setPosition(std::clamp(start, 0, length));
        c.setPosition(std::clamp(end, 0, length), QTextCursor::KeepAnchor);
        s.edit->setTextCursor(c);
      }
      return 0;
    case EM_GETSEL: {
      if (!s.edit) return 0;
      const QTextCursor c = s.edit->textCursor();
      const int a = c.selectionStart(), b = c.selectionEnd();
      if (auto* p = reinterpret_cast<DWORD*>(wParam)) *p = static_cast<DWORD>(a);
      if (auto* p = reinterpret_cast<DWORD*>(lParam)) *p = static_cast<DWORD>(b);
      return MAKELPARAM(a, b);
    }
    case WM_KEYDOWN:
      if (const int key = qtKeyOf(wParam)) {
        sendKey(s, key, {});
        return 0;
      }
      return DefWindowProc(hwnd, msg, wParam, lParam);
    case WM_CHAR: {
      const char32_t ch = static_cast<char32_t>(wParam);
      if (ch == '\r') {
        if (windowStyle(hwnd) & ES_MULTILINE) sendKey(s, Qt::Key_Return, QStringLiteral("\r"));
      } else if (ch >= 0x20 && ch != 0x7F) {
        sendKey(s, 0, QString::fromUcs4(&ch, 1));
      }
      return 0;
    }
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      if (s.edit)
        s.edit->setTextCursor(
            s.edit->cursorForPosition(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))));
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL;
      if ((windowStyle(hwnd) & (ES_MULTILINE | ES_WANTRETURN)) == (ES_MULTILINE | ES_WANTRETURN))
        code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_VSCROLL:
    case WM_HSCROLL:
      scroll(s, msg, wParam);
      return 0;
    case WM_MOUSEWHEEL:
      if (s.edit) {
        QScrollBar* b = s.edit->verticalScrollBar();
        b->setValue(b->value() -
                    GET_WHEEL_DELTA_WPARAM(wParam) * 3 * b->singleStep() / WHEEL_DELTA);
      }
      return 0;
    case WM_SIZE:
      if (s.edit)
        s.edit->resize(std::max(1, static_cast<int>(LOWORD(static_cast<WPARAM>(lParam)))),
                       std::max(1, static_cast<int>(HIWORD(static_cast<WPARAM>(lParam)))));
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      paint(hwnd, s);
      return 0;
    default:
      return DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

std::vector<TextRun> richEditLinks(HWND hwnd) {
  RichState* s = stateOf(hwnd);
  return s ? s->links : std::vector<TextRun>{};
}

ColorRef richEditBackground(HWND hwnd) {
  RichState* s = stateOf(hwnd);
  return s ? s->background : CLR_INVALID;
}

bool isRichEditLibraryAvailable() { return g_libraryAvailable; }
void setRichEditLibraryAvailableForTesting(bool available) { g_libraryAvailable = available; }

LRESULT richEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCDESTROY) {
    if (RichState* s = stateOf(hwnd)) {
      // The QTextEdit goes first, so none of its signals reaches a state
      // that is being erased.
      std::unique_ptr<QTextEdit> edit = std::move(s->edit);
      edit.reset();
      states().erase(hwnd);
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
  }
  if (!IsWindow(hwnd)) return 0;
  RichState* s = &states()[hwnd];
  if (!s->created && msg != WM_CREATE && msg != WM_NCCREATE && msg != WM_NCCALCSIZE)
    create(hwnd, *s);  // a behaviour kept WM_CREATE to itself
  ++s->depth;
  const LRESULT result = handle(hwnd, *s, msg, wParam, lParam);
  if ((s = stateOf(hwnd))) {
    --s->depth;
    settle(hwnd);
  }
  return result;
}

}  // namespace plat
