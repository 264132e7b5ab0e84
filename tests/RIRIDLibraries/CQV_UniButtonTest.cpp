// The universal button on a real dialog of the window layer: template
// "Button" items adopted by Setup and buttons Setup creates, driven by
// messages on a manual clock. Clicks, double clicks, radio groups,
// auto-repeat, keys, hover, the hover message, the model's values and the
// routing through a parent that composes its controls.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"
#include "RIRIDLibraries/ririd/Source/CQVMemoryRCDrawingManager.h"
#include "RIRIDLibraries/ririd/Source/CQV_UniButton.h"
#include "platform/ui/gdi/DeviceContext.h"
#include "platform/ui/wnd/ColorDialog.h"
#include "platform/ui/wnd/Dialog.h"
#include "tests/RIRIDLibraries/DrawingKit.h"

using namespace plat;
using drawkit::Canvas;

namespace {

constexpr int kPush = 201, kStatus = 202, kRadio1 = 211, kRadio2 = 212, kRadio3 = 213,
              kOutside = 214, kCreated = 230;

// The dialog: every message that reaches it from its buttons, in order,
// with the clock time of its arrival.
class LogDialog : public DialogBehavior {
 public:
  explicit LogDialog(const ManualClock* clock) : clock_(clock) {}
  LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_COMMAND && LOWORD(w) >= 200) {
      log.push_back("cmd " + std::to_string(HIWORD(w)));
      if (HIWORD(w) == BN_CLICKED) clicks.push_back(clock_->nowMs());
      return 0;
    }
    if (msg == WM_QVBUTTON_PREPRESS) log.push_back("9029");
    if (msg == WM_QVCONTROL_HOVER) hover.push_back({w, l});
    return DialogBehavior::windowProc(msg, w, l);
  }
  std::vector<std::string> log;
  std::vector<std::int64_t> clicks;
  std::vector<std::pair<WPARAM, LPARAM>> hover;

 private:
  const ManualClock* clock_;
};

// A listener writing its notifications into the dialog's log.
struct LogListener : CQV_UniButtonListener {
  explicit LogListener(std::vector<std::string>* out, std::string tag = "")
      : log(out), tag(std::move(tag)) {}
  bool OnButtonPressQuery(CQV_Sender*, unsigned, const Point*) override {
    log->push_back(tag + "query");
    return allow;
  }
  void OnButtonPressed(CQV_Sender*, unsigned, const Point*) override { log->push_back("pressed"); }
  void OnButtonReleased(CQV_Sender*, unsigned, const Point*) override {
    log->push_back("released");
  }
  void OnButtonClicked(CQV_Sender*, unsigned, const Point*) override { log->push_back("clicked"); }
  void OnButtonDoubleClick(CQV_Sender*, unsigned, const Point*) override {
    log->push_back("double");
  }
  void OnButtonHoverStart(CQV_Sender*, const Point*, unsigned) override {
    log->push_back("hover start");
  }
  void OnButtonHoverEnd(CQV_Sender*) override { log->push_back("hover end"); }
  std::vector<std::string>* log;
  std::string tag;
  bool allow = true;
};

LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

class UniButtons : public ::testing::Test {
 protected:
  void SetUp() override {
    setMessageClock(&clock_);
    InitLogFont();
    DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE;
    t.rect = {0, 0, 200, 120};
    t.items = {
        {"Button", kPush, "Push", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, {4, 4, 44, 16}},
        {"Button", kStatus, "Status", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, {50, 4, 90, 16}},
        {"Button", kRadio1, "One", WS_CHILD | WS_VISIBLE | WS_GROUP, 0, {4, 30, 44, 42}},
        {"Button", kRadio2, "Two", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, {50, 30, 90, 42}},
        {"Button", kRadio3, "Three", WS_CHILD | WS_VISIBLE, 0, {96, 30, 136, 42}},
        {"Button", kOutside, "Four", WS_CHILD | WS_VISIBLE | WS_GROUP, 0, {142, 30, 182, 42}},
    };
    dialog_ = CreateDialogIndirect(t, nullptr, &dlg_);
    ASSERT_NE(dialog_, nullptr);
    drawkit::fill24(normal_, 40, 20, RGB(40, 60, 80));
    drawkit::fill24(pressed_, 40, 20, RGB(240, 160, 48));
    drawkit::fill24(over_, 40, 20, RGB(90, 100, 120));
  }
  void TearDown() override {
    buttons_.clear();
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
  }
  void InitLogFont() {
    font_ = LogFont{};
    font_.lfHeight = 8;
    std::strncpy(font_.lfFaceName, kTestFontFace, sizeof font_.lfFaceName - 1);
  }
  // Adopts a template item (or creates a button at rect when given).
  CQV_UniButton* make(int id, uint32_t flags, uint32_t xflags = 0, const Rect* create = nullptr,
                      bool picture = true) {
    auto b = std::make_unique<CQV_UniButton>();
    tagSQVCFGUniButton rec;
    InitButtonTemplateRecord(&rec);
    rec.options = QVB_OPT_INIT | QVB_OPT_SETFONT | (create ? QVB_OPT_CREATE : QVB_OPT_SUBCLASS);
    if (create) {
      rec.style = WS_CHILD | WS_VISIBLE;
      rec.position = *create;
    }
    rec.flags = flags;
    rec.extendedFlags = xflags;
    rec.font = font_;
    if (picture) {
      rec.standardDib = &normal_;
      rec.pressedDib = &pressed_;
      rec.placement = Rect{0, 0, 20, 10};
    }
    if (!b->Setup(dialog_, static_cast<unsigned>(id), &rec)) return nullptr;
    buttons_.push_back(std::move(b));
    return buttons_.back().get();
  }
  // The colour the button window shows at (x, y) after painting.
  ColorRef shown(CQV_UniButton* b, int x = 3, int y = 3) {
    InvalidateRect(b->hwnd(), nullptr, false);
    UpdateWindow(b->hwnd());
    HDC dc = GetDC(b->hwnd());
    const ColorRef c = GetPixel(dc, x, y);
    ReleaseDC(b->hwnd(), dc);
    return c;
  }

  ManualClock clock_;
  LogDialog dlg_{&clock_};
  HWND dialog_ = nullptr;
  LogFont font_;
  CQV_DIB normal_, pressed_, over_;
  std::vector<std::unique_ptr<CQV_UniButton>> buttons_;
};

}  // namespace

TEST_F(UniButtons, AClickNotifiesSendsThenPostsInOrder) {
  CQV_UniButton* b = make(kPush, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetText(), "Push");
  LogListener l(&dlg_.log);
  b->CQV_UniButtonListenerAccu::AddListener(&l);
  SendMessage(b->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(5, 5));
  EXPECT_EQ(GetCapture(), b->hwnd());
  EXPECT_EQ(dlg_.log, (std::vector<std::string>{"query", "pressed", "9029", "cmd 36866"}));
  SendMessage(b->hwnd(), WM_LBUTTONUP, 0, at(5, 5));
  EXPECT_EQ(dlg_.log.back(), "clicked");  // the click messages are posted
  pumpMessages();
  EXPECT_EQ(dlg_.log, (std::vector<std::string>{"query", "pressed", "9029", "cmd 36866", "released",
                                                "clicked", "cmd 36867", "cmd 0"}));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(b->GetState() & (QVB_STATE_PRESSED | QVB_STATE_LCAPTURE), 0u);
}

TEST_F(UniButtons, PressLeaveReenterDrawsPressedNormalPressed) {
  CQV_UniButton* b = make(kStatus, QVB_STATUS);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(shown(b), RGB(40, 60, 80));
  SendMessage(b->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(5, 5));
  EXPECT_EQ(shown(b), RGB(240, 160, 48));
  SendMessage(b->hwnd(), WM_MOUSEMOVE, MK_LBUTTON, at(-20, 5));
  EXPECT_EQ(shown(b), RGB(40, 60, 80));
  SendMessage(b->hwnd(), WM_MOUSEMOVE, MK_LBUTTON, at(6, 6));
  EXPECT_EQ(shown(b), RGB(240, 160, 48));
  SendMessage(b->hwnd(), WM_LBUTTONUP, 0, at(6, 6));
  pumpMessages();
  EXPECT_EQ(b->GetCheck(), 1);
  EXPECT_EQ(std::count(dlg_.log.begin(), dlg_.log.end(), "cmd 0"), 1);

  // Released outside: no click, the status stays.
  dlg_.log.clear();
  SendMessage(b->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(5, 5));
  SendMessage(b->hwnd(), WM_LBUTTONUP, 0, at(-20, 5));
  pumpMessages();
  EXPECT_EQ(b->GetCheck(), 1);
  EXPECT_EQ(dlg_.log, (std::vector<std::string>{"9029", "cmd 36866"}));
}

TEST_F(UniButtons, DoubleClickOnAStatusButtonTogglesTwice) {
  CQV_UniButton* b = make(kStatus, QVB_STATUS);
  ASSERT_NE(b, nullptr);
  SendMessage(b->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(5, 5));
  SendMessage(b->hwnd(), WM_LBUTTONUP, 0, at(5, 5));
  EXPECT_EQ(b->GetCheck(), 1);
  SendMessage(b->hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, at(5, 5));
  SendMessage(b->hwnd(), WM_LBUTTONUP, 0, at(5, 5));
  pumpMessages();
  EXPECT_EQ(b->GetCheck(), 0);
  EXPECT_EQ(std::count(dlg_.log.begin(), dlg_.log.end(), "cmd 5"), 1);
  EXPECT_EQ(std::count(dlg_.log.begin(), dlg_.log.end(), "cmd 0"), 2);
}

TEST_F(UniButtons, AFalsePressQueryStopsLaterListenersAndThePress) {
  CQV_UniButton* b = make(kPush, 0);
  ASSERT_NE(b, nullptr);
  LogListener first(&dlg_.log, "1 "), second(&dlg_.log, "2 ");
  first.allow = false;
  b->CQV_UniButtonListenerAccu::AddListener(&first);
  b->CQV_UniButtonListenerAccu::AddListener(&second);
  const uint32_t before = b->GetState();
  SendMessage(b->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(5, 5));
  SendMessage(b->hwnd(), WM_LBUTTONUP, 0, at(5, 5));
  pumpMessages();
  EXPECT_EQ(dlg_.log, std::vector<std::string>{"1 query"});
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(b->GetState(), before);
}

TEST_F(UniButtons, RadioButtonsBetweenGroupsUncheckEachOther) {
  // A template item that is checked keeps its state when adopted.
  SendMessage(GetDlgItem(dialog_, kRadio1), BM_SETCHECK, BST_CHECKED, 0);
  CQV_UniButton* r1 = make(kRadio1, QVB_RADIO | QVB_STATUS);
  CQV_UniButton* r2 = make(kRadio2, QVB_RADIO | QVB_STATUS);
  CQV_UniButton* r3 = make(kRadio3, QVB_RADIO | QVB_STATUS);
  CQV_UniButton* r4 = make(kOutside, QVB_RADIO | QVB_STATUS);
  ASSERT_TRUE(r1 && r2 && r3 && r4);
  EXPECT_EQ(r1->GetCheck(), 1);
  r4->SetCheck(true, true);
  r2->Click();
  EXPECT_EQ(r1->GetCheck(), 0);
  EXPECT_EQ(r2->GetCheck(), 1);
  EXPECT_EQ(r3->GetCheck(), 0);
  EXPECT_EQ(r4->GetCheck(), 1);  // another group
  r2->Click();
  EXPECT_EQ(r2->GetCheck(), 1);  // a checked radio button stays checked

  // BM_SETCHECK 2 changes no state but strips WS_TABSTOP, unless told not to.
  ASSERT_NE(windowStyle(r2->hwnd()) & WS_TABSTOP, 0u);
  EXPECT_EQ(SendMessage(r2->hwnd(), BM_SETCHECK, 2, 0), 1);
  EXPECT_EQ(r2->GetCheck(), 1);
  EXPECT_EQ(SendMessage(r2->hwnd(), BM_GETCHECK, 0, 0), 1);
  EXPECT_EQ(windowStyle(r2->hwnd()) & WS_TABSTOP, 0u);
  CQV_UniButton* push = make(kPush, 0, QVB_XFLG_NOTABSTOPREMOVE);
  ASSERT_NE(push, nullptr);
  SendMessage(push->hwnd(), BM_SETCHECK, 1, 0);
  EXPECT_EQ(push->GetCheck(), 1);
  EXPECT_NE(windowStyle(push->hwnd()) & WS_TABSTOP, 0u);
}

TEST_F(UniButtons, AutoRepeatSpeedsUpToZero) {
  const Rect r{10, 60, 50, 80};
  CQV_UniButton* b = make(kCreated, QVB_PRESS_BUTTON, 0, &r);
  ASSERT_NE(b, nullptr);
  const std::int64_t start = clock_.nowMs();
  SendMessage(b->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(5, 5));
  ASSERT_TRUE(runMessagesFor(4200));
  ASSERT_GT(dlg_.clicks.size(), 60u);
  std::vector<std::int64_t> gaps;
  std::int64_t last = start;
  for (std::int64_t t : dlg_.clicks) {
    gaps.push_back(t - last);
    last = t;
  }
  const std::vector<std::int64_t> expected = {160, 159, 158, 157, 156, 155, 154,
                                              153, 152, 151, 110, 109, 108};
  EXPECT_EQ(std::vector<std::int64_t>(gaps.begin(), gaps.begin() + 13), expected);
  EXPECT_EQ(b->GetRepeatInterval(), 0);
  // A 0 interval runs at the layer's 10 ms minimum.
  EXPECT_EQ(gaps.back(), 10);
  SendMessage(b->hwnd(), WM_LBUTTONUP, 0, at(5, 5));
  EXPECT_EQ(b->GetRepeatInterval(), 160);
  const size_t n = dlg_.clicks.size();
  runMessagesFor(500);
  EXPECT_EQ(dlg_.clicks.size(), n + 1);  // the release's own click only
}

TEST_F(UniButtons, KeysClickByTheKeyMask) {
  CQV_UniButton* b = make(kPush, 0);
  ASSERT_NE(b, nullptr);
  struct Case {
    unsigned vk;
    uint32_t mask;
    int clicks;
  } cases[] = {{VK_RETURN, QVB_HANDLE_DEFAULT, 1},
               {VK_PRIOR, QVB_HANDLE_DEFAULT, 1},
               {VK_NEXT, QVB_HANDLE_DEFAULT, 1},
               {VK_SPACE, QVB_HANDLE_DEFAULT, 0},
               {VK_SPACE, QVB_HANDLE_DEFAULT | QVB_HANDLE_SPACE, 1},
               {VK_RETURN, QVB_HANDLE_NONE, 0}};
  for (const Case& k : cases) {
    dlg_.clicks.clear();
    b->SetKeyMask(k.mask);
    SendMessage(b->hwnd(), WM_KEYDOWN, k.vk, 1);
    pumpMessages();
    EXPECT_EQ(static_cast<int>(dlg_.clicks.size()), k.clicks) << k.vk << " " << k.mask;
  }
}

TEST_F(UniButtons, HoverNeedsAMouseOverPictureAndTheSwitchPostsTheMove) {
  CQV_UniButton* plain = make(kPush, 0);
  CQV_UniButton* hover = make(kStatus, 0);
  ASSERT_TRUE(plain && hover);
  const Rect part{0, 0, 20, 10};
  ASSERT_TRUE(hover->SetMouseOverPicture(&over_, part));
  LogListener lp(&dlg_.log, "plain "), lh(&dlg_.log);
  plain->CQV_UniButtonListenerAccu::AddListener(&lp);
  hover->CQV_UniButtonListenerAccu::AddListener(&lh);

  SendMessage(plain->hwnd(), WM_MOUSEMOVE, 0, at(4, 4));
  EXPECT_TRUE(dlg_.log.empty());
  EXPECT_EQ(plain->GetState() & QVB_STATE_HOVER, 0u);

  Point inside{4, 4};
  ClientToScreen(hover->hwnd(), &inside);
  SetCursorPos(inside.x, inside.y);
  SendMessage(hover->hwnd(), WM_MOUSEMOVE, 0, at(4, 4));
  EXPECT_EQ(dlg_.log, std::vector<std::string>{"hover start"});
  EXPECT_EQ(shown(hover), RGB(90, 100, 120));
  runMessagesFor(100);  // the pointer stays: the hover goes on
  EXPECT_EQ(dlg_.log.size(), 1u);
  SetCursorPos(inside.x + 500, inside.y);
  runMessagesFor(40);
  EXPECT_EQ(dlg_.log, (std::vector<std::string>{"hover start", "hover end"}));
  EXPECT_EQ(shown(hover), RGB(40, 60, 80));

  // With the hover switch on, a move posts x in the high word.
  EXPECT_TRUE(dlg_.hover.empty());
  const bool old = SetControlHoverNotify(true);
  SendMessage(plain->hwnd(), WM_MOUSEMOVE, 0, at(3, 5));
  SetControlHoverNotify(old);
  pumpMessages();
  ASSERT_EQ(dlg_.hover.size(), 1u);
  EXPECT_EQ(dlg_.hover[0].first, static_cast<WPARAM>(kPush));
  EXPECT_EQ(dlg_.hover[0].second, 0x00030005);
}

TEST_F(UniButtons, ModelValuesOfTextFormatsMarkersAndSizes) {
  const Rect r{10, 60, 50, 80};  // 40 x 20
  CQV_UniButton* b = make(kCreated, QVB_MULTILINE | QVB_TEXT_RIGHT, 0, &r, false);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->GetTextFormat(), 0x12u);
  b->Init(kCreated, nullptr, nullptr, "x", QVB_MULTIPLE_FONTS, nullptr, nullptr, nullptr, {},
          nullptr, nullptr, 0, false);
  EXPECT_EQ(b->GetTextFormat(), 0x12u);  // the first Init set the format
  CQV_UniButton fresh;
  const Rect r2{60, 60, 100, 80};
  tagSQVCFGUniButton rec;
  InitButtonTemplateRecord(&rec);
  rec.options = QVB_OPT_CREATE | QVB_OPT_INIT;
  rec.style = WS_CHILD | WS_VISIBLE;
  rec.position = r2;
  rec.flags = QVB_MULTIPLE_FONTS | QVB_MULTILINE;
  ASSERT_TRUE(fresh.Setup(dialog_, 231, &rec));
  EXPECT_EQ(fresh.GetTextFormat(), 0x11u);

  // Markers on 40 x 20: margins, unchanged by zeros, centred picture.
  b->SetMarker(RGB(1, 2, 3), 2, 3, 4, 5, QVB_MST_MARGINS);
  EXPECT_EQ(b->GetLook()->MarkerRect.Get(), (CQVRect{2, 3, 36, 15}));
  b->SetMarker(RGB(1, 2, 3), 0, 0, 0, 0, 0);
  EXPECT_EQ(b->GetLook()->MarkerRect.Get(), (CQVRect{2, 3, 36, 15}));
  EXPECT_EQ(b->GetTextColor(128), RGB(1, 2, 3));
  CQV_DIB marker;
  drawkit::fill24(marker, 10, 6, RGB(9, 9, 9));
  const Rect mpart{0, 0, 10, 6};
  ASSERT_TRUE(b->SetPicture(QVB_DIB_MARKER, &marker, &mpart));
  b->SetMarker(RGB(1, 2, 3), 1, 1, 0, 0, QVB_MST_CENTERED);
  EXPECT_EQ(b->GetLook()->MarkerRect.Get(), (CQVRect{15, 7, 25, 13}));

  // Colour kinds: 3 is no kind; 32 reads back as -1.
  std::vector<ColorRef> before;
  for (unsigned k : {1u, 2u, 4u, 8u, 16u, 64u, 128u}) before.push_back(b->GetTextColor(k));
  b->SetTextColor(RGB(7, 7, 7), 3, false);
  std::vector<ColorRef> after;
  for (unsigned k : {1u, 2u, 4u, 8u, 16u, 64u, 128u}) after.push_back(b->GetTextColor(k));
  EXPECT_EQ(after, before);
  b->SetTextColor(RGB(7, 7, 7), 32, false);
  EXPECT_EQ(b->GetTextColor(32), static_cast<ColorRef>(-1));
  EXPECT_EQ(b->GetLook()->BackgroundColor.Get(), (CQVColor{7, 7, 7, 0}));

  // AutoSize with only the horizontal switch keeps the height.
  CQV_UniButton sized;
  rec.flags = 0;
  rec.extendedFlags = QVB_XFLG_DYNAMICHRESIZE;
  rec.options |= QVB_OPT_SETFONT;
  rec.font = font_;
  std::strcpy(rec.text, "abcd");
  rec.position = Rect{10, 90, 70, 110};
  ASSERT_TRUE(sized.Setup(dialog_, 232, &rec));
  EXPECT_EQ(sized.GetIdealSize(), (CQVSize<int>{16, 8}));
  sized.SetText("abcdef");  // a text change runs AutoSize
  EXPECT_EQ(sized.GetSize(), (CQVSize<int>{24, 20}));

  // The standard picture resizes a QVB_BITMAP_SIZE button; others never.
  CQV_UniButton pic;
  rec.options = QVB_OPT_CREATE | QVB_OPT_INIT;
  rec.flags = QVB_BITMAP_SIZE;
  rec.extendedFlags = 0;
  rec.position = Rect{100, 90, 140, 110};
  ASSERT_TRUE(pic.Setup(dialog_, 233, &rec));
  const Rect big{0, 0, 30, 12}, small{0, 0, 8, 4}, outside{0, 0, 41, 12};
  EXPECT_FALSE(pic.SetPicture(QVB_DIB_STANDARD, &normal_, &outside));
  EXPECT_EQ(pic.GetSize(), (CQVSize<int>{40, 20}));
  ASSERT_TRUE(pic.SetPicture(QVB_DIB_PRESSED, &normal_, &small));
  EXPECT_EQ(pic.GetSize(), (CQVSize<int>{40, 20}));
  ASSERT_TRUE(pic.SetPicture(QVB_DIB_STANDARD, &normal_, &big));
  EXPECT_EQ(pic.GetSize(), (CQVSize<int>{30, 12}));
  EXPECT_FALSE(pic.SetDisabledPictures(QVB_DIB_SECOND, -1));
  EXPECT_TRUE(pic.SetDisabledPictures(QVB_DIB_PRESSED, -1));
  EXPECT_EQ(pic.GetLook()->DisabledDIBIndex.Get(), QVB_DIB_PRESSED);

  // Bad set-up input: FALSE and nothing made.
  CQV_UniButton none;
  EXPECT_FALSE(none.Setup(nullptr, 240, &rec));
  EXPECT_FALSE(none.Setup(dialog_, 240, nullptr));
  rec.options = QVB_OPT_SUBCLASS | QVB_OPT_INIT;
  EXPECT_FALSE(none.Setup(dialog_, 999, &rec));
  EXPECT_EQ(none.GetModified(), 0);
}

TEST_F(UniButtons, AColourButtonTakesTheChosenColour) {
  CQV_UniButton* b = make(kPush, QVB_COLORBUTTON);
  ASSERT_NE(b, nullptr);
  QColor initial;
  setColorDialogTestHook([&](QColorDialog& d) {
    initial = d.currentColor();
    d.setCurrentColor(QColor(10, 200, 30));
    d.accept();
  });
  b->Click();
  EXPECT_EQ(initial, QColor(0, 0, 0));
  EXPECT_EQ(b->GetTextColor(128), RGB(10, 200, 30));
  setColorDialogTestHook([](QColorDialog& d) { d.reject(); });
  EXPECT_EQ(b->PickColor(), static_cast<ColorRef>(-1));
  EXPECT_EQ(b->GetTextColor(128), RGB(10, 200, 30));
  setColorDialogTestHook(nullptr);
}

namespace {

// A parent that composes its controls from their caches.
class ComposingDialog : public DialogBehavior, public CQVMemoryRCDrawingHandler {
 public:
  LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_COMMAND && HIWORD(w) == BN_CLICKED) ++clicks;
    return DialogBehavior::windowProc(msg, w, l);
  }
  int clicks = 0;
};

}  // namespace

TEST_F(UniButtons, AComposingParentTakesTheDrawerAndRoutesTheMouse) {
  ComposingDialog composing;
  DialogTemplate t;
  t.style = WS_POPUP | WS_VISIBLE;
  t.rect = {0, 0, 120, 60};
  HWND d = CreateDialogIndirect(t, nullptr, &composing);
  ASSERT_NE(d, nullptr);
  CQV_UniButton b;
  tagSQVCFGUniButton rec;
  InitButtonTemplateRecord(&rec);
  rec.options = QVB_OPT_CREATE | QVB_OPT_INIT;
  rec.style = WS_CHILD | WS_VISIBLE;
  rec.position = Rect{20, 10, 60, 30};
  rec.standardDib = &normal_;
  rec.placement = Rect{0, 0, 20, 10};
  ASSERT_TRUE(b.Setup(d, 250, &rec));
  CQVMemoryRCDrawingManager* m = composing.GetDrawingManager();
  EXPECT_EQ(m->GetDrawerCount(), 1u);
  EXPECT_TRUE(b.IsManaged());
  SendMessage(b.hwnd(), WM_MOUSEMOVE, 0, at(4, 4));
  EXPECT_EQ(m->GetHotDrawer(), static_cast<IQVMemoryRCDrawer*>(&b));
  SendMessage(b.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(4, 4));
  SendMessage(b.hwnd(), WM_LBUTTONUP, 0, at(4, 4));
  pumpMessages();
  EXPECT_EQ(composing.clicks, 1);
  // The cache holds the picture for the parent to compose.
  Canvas canvas(40, 20, 0);
  const Rect all{0, 0, 40, 20};
  ASSERT_TRUE(b.ControlRC().Draw(&canvas.dc, &all, 0));
  EXPECT_EQ(drawkit::rgbAt(canvas, 5, 5), RGB(40, 60, 80));
  DestroyWindow(d);
}

TEST_F(UniButtons, DropMessagesAndRightClicksReachTheParent) {
  struct DropDialog : LogDialog {
    using LogDialog::LogDialog;
    LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
      if (msg == WM_LBUTTONDOWN) presses.push_back({w, l});
      if (msg == WM_QVBUTTON_QUERYDROP || msg == WM_QVBUTTON_DODROP) {
        drops.push_back({msg, w, l});
        return 77;
      }
      return LogDialog::windowProc(msg, w, l);
    }
    std::vector<std::tuple<UINT, WPARAM, LPARAM>> drops;
    std::vector<std::pair<WPARAM, LPARAM>> presses;
  } drop(&clock_);
  DialogTemplate t;
  t.style = WS_POPUP | WS_VISIBLE;
  t.rect = {0, 0, 100, 40};
  HWND d = CreateDialogIndirect(t, nullptr, &drop);
  CQV_UniButton b;
  tagSQVCFGUniButton rec;
  InitButtonTemplateRecord(&rec);
  rec.options = QVB_OPT_CREATE | QVB_OPT_INIT;
  rec.style = WS_CHILD | WS_VISIBLE;
  rec.position = Rect{0, 0, 40, 20};
  ASSERT_TRUE(b.Setup(d, 260, &rec));
  const UINT query = RegisterWindowMessage(kQVQueryDropMessage);
  const UINT doDrop = RegisterWindowMessage(kQVDoDropMessage);
  EXPECT_EQ(SendMessage(b.hwnd(), query, 0, 1234), 77);
  EXPECT_EQ(SendMessage(b.hwnd(), doDrop, 0, 99), 1);
  ASSERT_EQ(drop.drops.size(), 2u);
  EXPECT_EQ(drop.drops[0], std::make_tuple(WM_QVBUTTON_QUERYDROP, WPARAM{260}, LPARAM{1234}));
  EXPECT_EQ(drop.drops[1], std::make_tuple(WM_QVBUTTON_DODROP, WPARAM{260}, LPARAM{99}));

  // A right click inside sends code 2; released outside, nothing.
  SendMessage(b.hwnd(), WM_RBUTTONDOWN, MK_RBUTTON, at(4, 4));
  SendMessage(b.hwnd(), WM_RBUTTONUP, 0, at(4, 4));
  SendMessage(b.hwnd(), WM_RBUTTONDOWN, MK_RBUTTON, at(4, 4));
  SendMessage(b.hwnd(), WM_RBUTTONUP, 0, at(90, 4));
  EXPECT_EQ(drop.log, std::vector<std::string>{"cmd 2"});

  // QVB_NO_LBUTTONDOWN hands left presses to the parent, in its coordinates.
  CQV_UniButton pass;
  rec.flags = QVB_NO_LBUTTONDOWN;
  rec.position = Rect{30, 10, 60, 30};
  ASSERT_TRUE(pass.Setup(d, 261, &rec));
  SendMessage(pass.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(4, 5));
  ASSERT_EQ(drop.presses.size(), 1u);
  EXPECT_EQ(drop.presses[0], (std::pair<WPARAM, LPARAM>{MK_LBUTTON, at(34, 15)}));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(pass.GetState() & QVB_STATE_PRESSED, 0u);
  DestroyWindow(d);
}

TEST_F(UniButtons, DialogCodesTabStopsAndTranslatedKeys) {
  CQV_UniButton* radio = make(kRadio1, QVB_RADIO);
  CQV_UniButton* keys = make(kPush, QVB_HANDLE_SHORTCUTS, QVB_XFLG_NOTABSTOP);
  CQV_UniButton* plain = make(kStatus, 0);
  ASSERT_TRUE(radio && keys && plain);
  EXPECT_EQ(SendMessage(radio->hwnd(), WM_GETDLGCODE, 0, 0), DLGC_RADIOBUTTON);
  EXPECT_EQ(SendMessage(plain->hwnd(), WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
  SetFocus(plain->hwnd());
  EXPECT_EQ(SendMessage(keys->hwnd(), WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  SetFocus(keys->hwnd());
  EXPECT_EQ(keys->GetState() & QVB_STATE_FOCUS, QVB_STATE_FOCUS);
  EXPECT_EQ(plain->GetState() & QVB_STATE_FOCUS, 0u);
  EXPECT_EQ(SendMessage(keys->hwnd(), WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);

  // QVB_XFLG_NOTABSTOP keeps WS_TABSTOP out of every new style.
  ModifyStyle(keys->hwnd(), WS_TABSTOP, 0);
  ModifyStyle(keys->hwnd(), 0, WS_TABSTOP | WS_GROUP);
  EXPECT_NE(windowStyle(keys->hwnd()) & WS_GROUP, 0u);
  EXPECT_EQ(windowStyle(keys->hwnd()) & WS_TABSTOP, 0u);
  ModifyStyle(plain->hwnd(), WS_TABSTOP, 0);
  ModifyStyle(plain->hwnd(), 0, WS_TABSTOP);
  EXPECT_NE(windowStyle(plain->hwnd()) & WS_TABSTOP, 0u);

  // A listener that eats a key keeps it from the button.
  struct Eater : CQV_UniButtonListener {
    bool OnButtonKey(CQV_Sender*, const MSG* m) override { return m->wParam == VK_RETURN; }
  } eater;
  keys->CQV_UniButtonListenerAccu::AddListener(&eater);
  MSG m{};
  m.hwnd = keys->hwnd();
  m.message = WM_KEYDOWN;
  m.wParam = VK_RETURN;
  EXPECT_TRUE(preTranslate(&m));
  m.wParam = VK_NEXT;
  EXPECT_FALSE(preTranslate(&m));
}

TEST_F(UniButtons, ASliverStillDrawsButASinglePixelDoesNot) {
  struct Case {
    Rect rect;
    bool draws;
  } cases[] = {{{10, 60, 11, 65}, true}, {{20, 60, 25, 61}, true}, {{30, 60, 31, 61}, false}};
  int id = 270;
  for (const Case& k : cases) {
    CQV_UniButton* b = make(id++, 0, 0, &k.rect);
    ASSERT_NE(b, nullptr);
    Canvas canvas(8, 8, 0);
    const Rect all{0, 0, k.rect.width(), k.rect.height()};
    const bool drawn = b->ControlRC().Draw(&canvas.dc, &all, 0);
    EXPECT_EQ(drawn && drawkit::rgbAt(canvas, 0, 0) == RGB(40, 60, 80), k.draws) << k.rect.right;
  }
}
