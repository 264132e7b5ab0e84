// The rich edit class: its text with CR LF line ends, typing, the event mask
// and EN_UPDATE, scroll information from its document and scrolling by
// WM_VSCROLL, URL detection, the background colour and its painted text.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/ui/wnd/RichEdit.h"
#include "tests/platform/ui/WndRecorder.h"

namespace plat {
namespace {

// Counts EN_UPDATE from the rich edit.
class EditParent : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND && HIWORD(wParam) == EN_UPDATE) {
      ++updates;
      from = reinterpret_cast<HWND>(lParam);
    }
    return defaultProc(msg, wParam, lParam);
  }
  int updates = 0;
  HWND from = nullptr;
};

class WndRichEdit : public WndMessage {
 protected:
  void SetUp() override {
    WndMessage::SetUp();
    top_ = createWindowWith(&parent_, 0, "Static", "", WS_POPUP | WS_VISIBLE, {0, 0, 320, 240},
                            nullptr, 0);
  }
  HWND edit(DWORD style = ES_MULTILINE, Rect r = {10, 10, 210, 110}) {
    return CreateWindowEx(WS_EX_CLIENTEDGE, "RichEdit20A", "", WS_CHILD | WS_VISIBLE | style,
                          r.left, r.top, r.width(), r.height(), top_, 5);
  }
  static SCROLLINFO vert(HWND h) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(h, SB_VERT, &si);
    return si;
  }
  static std::string lines(int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += "line " + std::to_string(i) + "\n";
    return t;
  }
  static ColorRef at(HWND h, int x, int y) {
    auto b = composeWindow(h);
    return colorRefFromBgra(b->surface().row32(y)[x]) & 0xFFFFFF;
  }
  EditParent parent_;
  HWND top_ = nullptr;
};

TEST_F(WndRichEdit, TextComesBackWithCrLfAndTypingEditsIt) {
  HWND h = edit();
  SetWindowText(h, "one\r\ntwo\nthree");
  EXPECT_EQ(windowText(h), "one\r\ntwo\r\nthree");
  EXPECT_EQ(GetWindowTextLength(h), 15);
  char small[5];
  EXPECT_EQ(GetWindowText(h, small, sizeof small), 4);
  EXPECT_STREQ(small, "one\r");
  SendMessage(h, EM_SETSEL, static_cast<WPARAM>(-1), -1);  // caret at the end
  for (char c : std::string("!?")) SendMessage(h, WM_CHAR, static_cast<WPARAM>(c), 0);
  SendMessage(h, WM_KEYDOWN, VK_BACK, 0);
  SendMessage(h, WM_CHAR, '\r', 0);
  SendMessage(h, WM_CHAR, 'x', 0);
  EXPECT_EQ(windowText(h), "one\r\ntwo\r\nthree!\r\nx");
  // A single-line edit keeps Return out of its text.
  HWND single = edit(0, {10, 150, 210, 180});
  SendMessage(single, WM_CHAR, 'a', 0);
  SendMessage(single, WM_CHAR, '\r', 0);
  EXPECT_EQ(windowText(single), "a");
}

TEST_F(WndRichEdit, EventMaskDecidesOnEnUpdateOncePerChange) {
  HWND h = edit();
  EXPECT_EQ(SendMessage(h, EM_GETEVENTMASK, 0, 0), 0);
  SetWindowText(h, "quiet");
  EXPECT_EQ(parent_.updates, 0);
  EXPECT_EQ(SendMessage(h, EM_SETEVENTMASK, 0, ENM_UPDATE | ENM_REQUESTRESIZE), 0);
  EXPECT_EQ(SendMessage(h, EM_GETEVENTMASK, 0, 0), ENM_UPDATE | ENM_REQUESTRESIZE);
  SetWindowText(h, lines(40));
  EXPECT_EQ(parent_.updates, 1);
  EXPECT_EQ(parent_.from, h);
  SendMessage(h, WM_CHAR, 'z', 0);
  EXPECT_EQ(parent_.updates, 2);
  // Nothing changes: nothing to report.
  SendMessage(h, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(parent_.updates, 2);
}

TEST_F(WndRichEdit, ScrollInformationFollowsTheDocumentAndScrollMessages) {
  HWND h = edit();
  Rect c;
  GetClientRect(h, &c);
  SetWindowText(h, "short");
  SCROLLINFO si = vert(h);
  EXPECT_EQ(si.nMin, 0);
  EXPECT_EQ(si.nPage, static_cast<UINT>(c.height()));
  EXPECT_EQ(si.nMax + 1, static_cast<int>(si.nPage));  // nothing to scroll
  SendMessage(h, EM_SETEVENTMASK, 0, ENM_UPDATE);
  SetWindowText(h, lines(60));
  si = vert(h);
  EXPECT_GT(si.nMax + 1, 4 * static_cast<int>(si.nPage));
  EXPECT_EQ(si.nPos, 0);
  const int updates = parent_.updates;
  SendMessage(h, WM_VSCROLL, MAKEWPARAM(static_cast<int>(SB_THUMBPOSITION), 40), 0);
  EXPECT_EQ(vert(h).nPos, 40);
  EXPECT_EQ(parent_.updates, updates + 1);
  SendMessage(h, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(vert(h).nPos, 40 + static_cast<int>(si.nPage));
  SendMessage(h, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(vert(h).nPos, si.nMax - static_cast<int>(si.nPage) + 1);
  SendMessage(h, WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_LT(vert(h).nPos, si.nMax - static_cast<int>(si.nPage) + 1);
  // A very long text is taken whole, its lines CR LF.
  const std::string huge = lines(12000);
  SetWindowText(h, huge);
  EXPECT_EQ(GetWindowTextLength(h), static_cast<int>(huge.size()) + 12000);
  EXPECT_GT(vert(h).nMax, 100 * static_cast<int>(si.nMax));
}

TEST_F(WndRichEdit, LinesWiderThanTheViewScrollSidewaysWithoutWrapping) {
  struct Case {
    const char* name;
    DWORD style;
    bool scrolls;
  } cases[] = {{"wrapped", ES_MULTILINE, false},
               {"automatic horizontal scrolling", ES_MULTILINE | ES_AUTOHSCROLL, true},
               {"a single line", 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND h = edit(c.style);
    SetWindowText(h, std::string(40, 'w') + " " + std::string(40, 'm'));
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(h, SB_HORZ, &si));
    EXPECT_EQ(si.nMax + 1 > static_cast<int>(si.nPage), c.scrolls);
    SendMessage(h, WM_HSCROLL, SB_PAGERIGHT, 0);
    GetScrollInfo(h, SB_HORZ, &si);
    EXPECT_EQ(si.nPos > 0, c.scrolls);
    DestroyWindow(h);
  }
}

TEST_F(WndRichEdit, AddressesAreUnderlinedOnlyWithDetectionOn) {
  HWND h = edit();
  const std::string text = "see http://example.org/a?b=1, then www.test.de. or mailto:x@y.z";
  SetWindowText(h, text);
  EXPECT_TRUE(richEditLinks(h).empty());
  SendMessage(h, EM_AUTOURLDETECT, 1, 0);
  auto run = [&](const std::string& s) {
    return TextRun{static_cast<int>(text.find(s)), static_cast<int>(s.size())};
  };
  const std::vector<TextRun> want = {run("http://example.org/a?b=1"), run("www.test.de"),
                                     run("mailto:x@y.z")};
  EXPECT_EQ(richEditLinks(h), want);
  // Typing that breaks an address takes its mark away.
  SetWindowText(h, "plain words only");
  EXPECT_TRUE(richEditLinks(h).empty());
  SendMessage(h, EM_AUTOURLDETECT, 0, 0);
  SetWindowText(h, "http://off.example");
  EXPECT_TRUE(richEditLinks(h).empty());
}

TEST_F(WndRichEdit, BackgroundAndTextArePainted) {
  HWND h = edit();
  EXPECT_EQ(SendMessage(h, EM_SETBKGNDCOLOR, 0, RGB(250, 240, 200)), GetSysColor(COLOR_WINDOW));
  SendMessage(h, EM_AUTOURLDETECT, 1, 0);
  SetWindowText(h, "Rich edit text\nhttp://example.org\n" + lines(3));
  pumpMessages();
  Rect inner;
  clientAreaInWindow(h, &inner);
  // Bottom right is blank background; the first line holds dark glyphs.
  EXPECT_EQ(at(h, inner.right - 3, inner.bottom - 3), RGB(250, 240, 200));
  int dark = 0;
  for (int x = inner.left; x < inner.left + 80; ++x)
    for (int y = inner.top; y < inner.top + 16; ++y)
      if ((at(h, x, y) & 0xFF) < 100) ++dark;
  EXPECT_GT(dark, 20);
  EXPECT_TRUE(
      saveWindowPng(top_, (std::filesystem::current_path() / "wnd_rich_edit.png").string()));
  EXPECT_EQ(SendMessage(h, EM_SETBKGNDCOLOR, 1, 0), RGB(250, 240, 200));
  EXPECT_EQ(richEditBackground(h), GetSysColor(COLOR_WINDOW));
}

}  // namespace
}  // namespace plat
