// The built-in edit and static classes: caret and selection by keys, mouse
// and EM_SETSEL, read-only edits, EN_UPDATE before EN_CHANGE for the user's
// edits only, the WM_CTLCOLOREDIT brush with its origin at the client
// corner, text inside the non-client insets; multi-line edits with their
// lines, vertical scrolling and keys; the static's icon messages and
// program cursors by resource id.
#include <gtest/gtest.h>

#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/gdi/Icon.h"
#include "tests/platform/ui/WndRecorder.h"

namespace plat {
namespace {

// A parent that logs edit notifications and answers WM_CTLCOLOREDIT with a
// brush it owns.
class EditParent : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_COMMAND) codes.push_back(HIWORD(w));
    if (msg == WM_CTLCOLOREDIT && brush) {
      origin = reinterpret_cast<HDC>(w)->brushOrg();
      return reinterpret_cast<LRESULT>(brush);
    }
    return defaultProc(msg, w, l);
  }
  std::vector<unsigned> codes;
  HBRUSH brush = nullptr;
  Point origin{-1, -1};
};

// An edit child with non-client insets of 3 on each side.
class InsetEdit : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_NCCALCSIZE) {
      auto* r = reinterpret_cast<Rect*>(l);
      const LRESULT res = defaultProc(msg, w, l);
      InflateRect(r, -3, -3);
      return res;
    }
    return defaultProc(msg, w, l);
  }
};

struct Sel {
  DWORD start = 0, end = 0;
};
Sel selection(HWND e) {
  Sel s;
  SendMessage(e, EM_GETSEL, reinterpret_cast<WPARAM>(&s.start), reinterpret_cast<LPARAM>(&s.end));
  return s;
}

class WndEdit : public WndMessage {
 protected:
  void SetUp() override {
    WndMessage::SetUp();
    top = createWindowWith(&parent, 0, "Static", "", WS_POPUP | WS_VISIBLE, {0, 0, 200, 60},
                           nullptr, 0);
    edit = CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE, 10, 10, 120, 20, top, 7);
    ASSERT_NE(edit, nullptr);
  }
  void chars(const std::string& s) {
    for (char c : s) SendMessage(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
  }
  EditParent parent;
  HWND top = nullptr, edit = nullptr;
};

TEST_F(WndEdit, TypingReplacesTheSelectionAndNotifiesUpdateBeforeChange) {
  SetWindowText(edit, "12345");
  EXPECT_TRUE(parent.codes.empty()) << "text set by the program sends no EN_CHANGE";
  SendMessage(edit, EM_SETSEL, 1, 3);
  EXPECT_EQ(selection(edit).start, 1u);
  EXPECT_EQ(selection(edit).end, 3u);
  chars("x");
  EXPECT_EQ(windowText(edit), "1x45");
  EXPECT_EQ((std::vector<unsigned>{EN_UPDATE, EN_CHANGE}), parent.codes);
  EXPECT_EQ(selection(edit).start, 2u);
  chars("\b\b");
  EXPECT_EQ(windowText(edit), "45");
  // -1 as the end selects to the end; -1 as the start removes the selection.
  SendMessage(edit, EM_SETSEL, 0, -1);
  EXPECT_EQ(selection(edit).end, 2u);
  SendMessage(edit, EM_SETSEL, static_cast<WPARAM>(-1), 0);
  EXPECT_EQ(selection(edit).start, selection(edit).end);
}

TEST_F(WndEdit, ShiftArrowsExtendAndHomeEndMoveTheCaret) {
  SetWindowText(edit, "abcdef");
  SendMessage(edit, WM_KEYDOWN, VK_END, 1);
  EXPECT_EQ(selection(edit).start, 6u);
  setKeyStateForTesting(VK_SHIFT, true);
  SendMessage(edit, WM_KEYDOWN, VK_LEFT, 1);
  SendMessage(edit, WM_KEYDOWN, VK_LEFT, 1);
  setKeyStateForTesting(VK_SHIFT, false);
  EXPECT_EQ(selection(edit).start, 4u);
  EXPECT_EQ(selection(edit).end, 6u);
  SendMessage(edit, WM_KEYDOWN, VK_DELETE, 1);
  EXPECT_EQ(windowText(edit), "abcd");
  SendMessage(edit, WM_KEYDOWN, VK_HOME, 1);
  SendMessage(edit, WM_KEYDOWN, VK_DELETE, 1);
  EXPECT_EQ(windowText(edit), "bcd");
}

TEST_F(WndEdit, AMultiLineEditScrollsByLinesAndMovesBetweenThem) {
  constexpr DWORD kMultiLine = 0x4;  // ES_MULTILINE
  HWND multi = CreateWindowEx(0, "Edit", "", WS_CHILD | WS_VISIBLE | kMultiLine | ES_AUTOVSCROLL,
                              10, 10, 120, 40, top, 8);
  ASSERT_NE(multi, nullptr);
  SetWindowText(multi, "one\r\ntwo\r\nthree\nfour\r\nfive");
  EXPECT_EQ(SendMessage(multi, EM_GETLINECOUNT, 0, 0), 5);
  EXPECT_EQ(SendMessage(edit, EM_GETLINECOUNT, 0, 0), 1);  // a single-line edit has one
  SCROLLINFO si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(multi, SB_VERT, &si));
  const int page = static_cast<int>(si.nPage);
  EXPECT_EQ(si.nMax, 4);
  ASSERT_GE(page, 1);
  ASSERT_LT(page, 5);
  struct Step {
    UINT msg;
    WPARAM w;
    LPARAM l;
    int top;
  } steps[] = {
      {WM_VSCROLL, SB_LINEDOWN, 0, 1},
      {WM_VSCROLL, SB_BOTTOM, 0, 5 - page},
      {WM_VSCROLL, SB_PAGEDOWN, 0, 5 - page},  // never past the last line
      {WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 1), 0, 1},
      {EM_LINESCROLL, 0, -3, 0},
      {WM_VSCROLL, SB_LINEUP, 0, 0},
  };
  for (const Step& s : steps) {
    SendMessage(multi, s.msg, s.w, s.l);
    EXPECT_EQ(SendMessage(multi, EM_GETFIRSTVISIBLELINE, 0, 0), s.top) << s.msg << " " << s.w;
    GetScrollInfo(multi, SB_VERT, &si);
    EXPECT_EQ(si.nPos, s.top);
  }
  // Down and up keep the caret at the start of the lines, past their breaks;
  // Enter breaks the line.
  SendMessage(multi, EM_SETSEL, 0, 0);
  SendMessage(multi, WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_EQ(selection(multi).start, 5u);
  SendMessage(multi, WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_EQ(selection(multi).start, 10u);
  for (int i = 0; i < 3; ++i) SendMessage(multi, WM_KEYDOWN, VK_UP, 1);  // none above the first
  EXPECT_EQ(selection(multi).start, 0u);
  SendMessage(multi, EM_SETSEL, 2, 2);
  SendMessage(multi, WM_CHAR, VK_RETURN, 1);
  EXPECT_EQ(windowText(multi).substr(0, 6), "on\ne\r\n");
  EXPECT_EQ(SendMessage(multi, EM_GETLINECOUNT, 0, 0), 6);
  // A single-line edit ignores Enter and vertical requests.
  SetWindowText(edit, "abc");
  SendMessage(edit, WM_CHAR, VK_RETURN, 1);
  SendMessage(edit, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(windowText(edit), "abc");
  EXPECT_EQ(SendMessage(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

TEST_F(WndEdit, MouseSelectsAndReleasesOnlyTheCaptureItTook) {
  SetWindowText(edit, "abcdefgh");
  SendMessage(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 5));
  EXPECT_EQ(GetCapture(), edit);
  EXPECT_EQ(GetFocus(), edit);
  SendMessage(edit, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(119, 5));
  EXPECT_EQ(selection(edit).start, 0u);
  EXPECT_EQ(selection(edit).end, 8u);
  SendMessage(edit, WM_LBUTTONUP, 0, MAKELPARAM(119, 5));
  EXPECT_EQ(GetCapture(), nullptr);
  // A capture the edit did not take stays with whoever took it.
  SetCapture(edit);
  SendMessage(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(0, 5));
  SendMessage(edit, WM_LBUTTONUP, 0, MAKELPARAM(0, 5));
  EXPECT_EQ(GetCapture(), edit);
}

TEST_F(WndEdit, ReadOnlyEditsKeepTheirText) {
  SetWindowText(edit, "fixed");
  SendMessage(edit, EM_SETREADONLY, 1, 0);
  EXPECT_NE(windowStyle(edit) & ES_READONLY, 0u);
  SendMessage(edit, EM_SETSEL, 0, -1);
  chars("z");
  SendMessage(edit, WM_KEYDOWN, VK_DELETE, 1);
  EXPECT_EQ(windowText(edit), "fixed");
  EXPECT_TRUE(parent.codes.empty());
}

TEST_F(WndEdit, TheParentsBrushFillsTheClientAreaFromItsCorner) {
  // A 2 x 1 pattern: red at even x, blue at odd x of the client area.
  auto bitmap = Bitmap::createCompatible(2, 1);
  Bgra* px = bitmap->surface().row32(0);
  px[0] = bgra(0, 0, 255, 0);
  px[1] = bgra(255, 0, 0, 0);
  auto brush = Brush::pattern(*bitmap);
  parent.brush = brush.get();
  InsetEdit inset;
  HWND e = createWindowWith(&inset, 0, "Edit", "", WS_CHILD | WS_VISIBLE, {10, 30, 70, 50}, top, 8);
  SetWindowPos(e, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  Rect c;
  clientAreaInWindow(e, &c);
  EXPECT_EQ(c, (Rect{3, 3, 57, 17}));
  UpdateWindow(e);
  EXPECT_EQ(parent.origin, (Point{0, 0}));
  Surface s = windowSurface(e);
  // Window pixel (3, 10) is client pixel (0, 7): red; (4, 10) blue.
  EXPECT_EQ(s.row32(10)[3] & 0xFFFFFF, bgra(0, 0, 255, 0) & 0xFFFFFF);
  EXPECT_EQ(s.row32(10)[4] & 0xFFFFFF, bgra(255, 0, 0, 0) & 0xFFFFFF);
  parent.brush = nullptr;
}

TEST_F(WndEdit, TheStaticKeepsItsIconAndUnknownProgramCursorsAreNull) {
  HWND st = CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, top, 9);
  EXPECT_EQ(SendMessage(st, STM_GETICON, 0, 0), 0);
  auto* icon = reinterpret_cast<Icon*>(0x1234);  // never drawn: only handed back
  EXPECT_EQ(SendMessage(st, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0), 0);
  EXPECT_EQ(SendMessage(st, STM_GETICON, 0, 0), reinterpret_cast<LRESULT>(icon));
  SendMessage(st, STM_SETICON, 0, 0);
  EXPECT_EQ(LoadProgramCursor(12345), nullptr);
}

}  // namespace
}  // namespace plat
