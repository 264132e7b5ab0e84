// The skinned dialog on the dialogs of resources/dialogs/SkinnedDialogs.dlg,
// driven by messages on a manual clock: font substitution for modal and
// modeless use, keys, flags, the init-result box, mouse-wheel reflection,
// message forwarding, frame removal and hit testing, caption buttons,
// background erasing, the render cache, window shapes and the caption.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVControlTemplateCacheEntry.h"
#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialog.h"
#include "platform/ui/wnd/CommonDialogs.h"
#include "tests/RIRIDLibraries/DrawingKit.h"

using namespace plat;
using drawkit::Canvas;
namespace fs = std::filesystem;

namespace {

constexpr unsigned kFramed = 9300, kFixed = 9301;
constexpr int kApply = 1005, kCaptionText = 1007;

// A dialog that records what reaches it.
class TestDialog : public CQV_BeautyDialog {
 public:
  TestDialog(unsigned id = kFramed, uint32_t fontFlags = 0)
      : CQV_BeautyDialog(id, nullptr, fontFlags) {}
  bool OnControlKey(int id) override {
    controlKeys.push_back(id);
    return CQV_BeautyDialog::OnControlKey(id);
  }
  void onOK() override {
    ++oks;
    CQV_BeautyDialog::onOK();
  }
  void onCancel() override {
    ++cancels;
    CQV_BeautyDialog::onCancel();
  }
  LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_COMMAND && HIWORD(w) == BN_CLICKED) ++clicks;
    if (msg == WM_SYSCOMMAND && ((w & 0xFFF0) == SC_SIZE || (w & 0xFFF0) == SC_MOVE)) {
      sysCommands.push_back(w);
      return 0;  // no drag without a pointer
    }
    return CQV_BeautyDialog::windowProc(msg, w, l);
  }
  void DrawBackground(HDC dc, const plat::Rect* r, const plat::Rect* s, const plat::Rect* d,
                      bool c) override {
    ++backgrounds;
    CQV_BeautyDialog::DrawBackground(dc, r, s, d, c);
  }
  bool DrawDrawers(IQVMemoryRC* cache, const plat::Rect* r, int mode) override {
    ++drawerPasses;
    return CQV_BeautyDialog::DrawDrawers(cache, r, mode);
  }
  std::vector<int> controlKeys;
  std::vector<WPARAM> sysCommands;
  int oks = 0, cancels = 0, clicks = 0, backgrounds = 0, drawerPasses = 0;
};

// A child behaviour that records the reflected wheel message.
struct WheelTarget : WindowBehavior {
  LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_QVFORWARDED_WHEEL) got.push_back({w, l});
    return defaultProc(msg, w, l);
  }
  std::vector<std::pair<WPARAM, LPARAM>> got;
};

std::string fontFace(HWND dialog) {
  auto* font = reinterpret_cast<HFONT>(SendMessage(dialog, WM_GETFONT, 0, 0));
  return font != nullptr ? font->logFont().lfFaceName : "";
}

Rect clientRectOf(HWND dialog, HWND child) {
  Rect r;
  GetWindowRect(child, &r);
  Point tl{r.left, r.top}, br{r.right, r.bottom};
  ScreenToClient(dialog, &tl);
  ScreenToClient(dialog, &br);
  return {tl.x, tl.y, br.x, br.y};
}

LPARAM screenPoint(int x, int y) {
  return MAKELPARAM(static_cast<unsigned>(x), static_cast<unsigned>(y));
}

class BeautyDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    setMessageClock(&clock_);
    InitGUILibrary(nullptr, nullptr, 12, 1);
    clearDialogTemplates();
    ASSERT_GT(loadDialogTemplates(fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "dialogs"), 0);
    ASSERT_TRUE(findDialogTemplate(kFramed).has_value());
  }
  void TearDown() override {
    setModalTestHook(nullptr);
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
    clearDialogTemplates();
    SetDialogFontMode(0);
    SetDialogFont("Tahoma", 8);
  }
  // A modeless dialog, made and shown.
  std::unique_ptr<TestDialog> open(unsigned id = kFramed, uint32_t fontFlags = 0) {
    auto d = std::make_unique<TestDialog>(id, fontFlags);
    EXPECT_TRUE(d->Create(id, nullptr));
    ShowWindow(d->hwnd(), SW_SHOW);
    pumpMessages();
    return d;
  }
  static std::string skin() {
    return (fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "bitmaps/ririd.4.0/dialogs").string() + "/";
  }
  ManualClock clock_;
};

// --- life cycle, keys and flags ---------------------------------------------------------

TEST_F(BeautyDialog, FontFlagOneBuildsModalAndModelessDialogsFromTheSubstitutedTemplate) {
  SetDialogFontMode(1);
  SetDialogFont("DejaVu Sans", 9);
  {
    TestDialog d(kFramed, QVBDLG_FONT_SUBSTITUTE);
    ASSERT_TRUE(d.IsTemplateSubstituted());
    EXPECT_EQ(d.GetSubstitutedTemplate()->fontFace, "DejaVu Sans");
    std::string face;
    bool substitutedInside = true;
    setModalTestHook([&](HWND w) {
      face = fontFace(w);
      substitutedInside = d.IsTemplateSubstituted();
      EndDialog(w, IDOK);
    });
    // Every modal run is built from a substituted template again.
    for (int run = 0; run < 2; ++run) {
      face.clear();
      EXPECT_EQ(d.DoModal(), IDOK) << run;
      EXPECT_EQ(face, "DejaVu Sans") << run;
      EXPECT_FALSE(substitutedInside) << run;  // freed by onInitDialog
      EXPECT_EQ(d.GetSubstitutedTemplate(), nullptr) << run;
    }
  }
  {
    TestDialog d(kFramed, QVBDLG_FONT_SUBSTITUTE);
    ASSERT_TRUE(d.Create(kFramed, nullptr));
    EXPECT_EQ(fontFace(d.hwnd()), "DejaVu Sans");
    EXPECT_FALSE(d.IsTemplateSubstituted());
  }
  // Without the flag, or when the library never substitutes, the
  // template's own font stays.
  for (auto [mode, flags] : {std::pair{1, 0u}, std::pair{-1, QVBDLG_FONT_SUBSTITUTE}}) {
    SetDialogFontMode(mode);
    TestDialog d(kFramed, flags);
    EXPECT_FALSE(d.IsTemplateSubstituted());
    ASSERT_TRUE(d.Create(kFramed, nullptr));
    EXPECT_EQ(fontFace(d.hwnd()), "Tahoma") << mode;
  }
}

TEST_F(BeautyDialog, SpaceOnAFocusedItemReachesOnControlKey) {
  auto d = open();
  HWND apply = GetDlgItem(d->hwnd(), kApply);
  SetFocus(apply);
  PostMessage(apply, WM_KEYDOWN, VK_SPACE, 0);
  pumpMessages();
  EXPECT_TRUE(d->controlKeys.empty());  // HANDLE_KEYS is off
  d->ModifyFlags(QVBDLG_FLG_HANDLE_KEYS, false);
  PostMessage(apply, WM_KEYDOWN, VK_SPACE, 0);
  PostMessage(apply, WM_KEYDOWN, 'A', 0);
  pumpMessages();
  EXPECT_EQ(d->controlKeys, std::vector<int>{kApply});
  // HANDLE_FOCUS: a click on the surface takes the focus to the dialog.
  SendMessage(d->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 40));
  EXPECT_EQ(GetFocus(), apply);
  d->ModifyFlags(QVBDLG_FLG_HANDLE_FOCUS, false);
  SendMessage(d->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 40));
  EXPECT_EQ(GetFocus(), d->hwnd());
}

TEST_F(BeautyDialog, DoNotSwallowKeysLeavesTabAndReturnAlone) {
  for (bool swallow : {true, false}) {
    auto d = open();
    if (!swallow) d->ModifyFlags(QVBDLG_FLG_DONOTSWALLOWKEYS, false);
    HWND apply = GetDlgItem(d->hwnd(), kApply);
    SetFocus(apply);
    PostMessage(apply, WM_KEYDOWN, VK_TAB, 0);
    pumpMessages();
    EXPECT_EQ(GetFocus() != apply, swallow) << swallow;
    SetFocus(apply);
    PostMessage(apply, WM_KEYDOWN, VK_RETURN, 0);
    pumpMessages();
    EXPECT_EQ(d->clicks, swallow ? 1 : 0) << swallow;
    resetWindowSystemForTesting();
  }
}

TEST_F(BeautyDialog, ModifyFlagsReturnsThePreviousMaskedBits) {
  auto d = open();
  d->SetDialogStyle(QVBDLG_CORDEFAULT_FLAGS, 0xFFFFFFFF, nullptr, nullptr);
  EXPECT_EQ(d->ModifyFlags(QVBDLG_FLG_NO_DRAGNDROP, false), 0u);
  EXPECT_EQ(d->GetFlags(), 0x83Au);
  EXPECT_EQ(d->ModifyFlags(0x808, true), 0x808u);
  EXPECT_EQ(d->GetFlags(), 0x32u);
}

TEST_F(BeautyDialog, AFailedInitShowsItsBoxAndCancels) {
  TestDialog d(kFramed);
  std::string boxText;
  bool result = true;
  setModalTestHook([&](HWND w) {
    if (w == d.hwnd()) {
      EXPECT_TRUE(d.CheckInitResult(true, 3, "never ", "shown"));
      result = d.CheckInitResult(false, 3, "Init: ", "the device is missing");
      return;
    }
    boxText = dlgItemText(w, kMessageBoxTextId);
    EndDialog(w, IDOK);
  });
  EXPECT_EQ(d.DoModal(), IDCANCEL);
  EXPECT_FALSE(result);
  EXPECT_EQ(boxText, "Init: the device is missing");
  // Mode 2 alone cancels without a box; a long text is cut to the box's 511.
  TestDialog quiet(kFramed);
  boxText.clear();
  setModalTestHook([&](HWND w) {
    if (w == quiet.hwnd()) {
      quiet.CheckInitResult(false, 1, std::string(600, 'x').c_str(), "y");
      quiet.CheckInitResult(false, 2, "a", "b");
      return;
    }
    boxText = dlgItemText(w, kMessageBoxTextId);
    EndDialog(w, IDOK);
  });
  EXPECT_EQ(quiet.DoModal(), IDCANCEL);
  EXPECT_EQ(boxText, std::string(511, 'x'));
}

TEST_F(BeautyDialog, MouseReflectSendsTheWheelToTheWindowUnderThePointer) {
  auto d = open();
  WheelTarget target;
  HWND apply = GetDlgItem(d->hwnd(), kApply);
  ASSERT_TRUE(attachBehavior(apply, &target));
  Rect r;
  GetWindowRect(apply, &r);
  const LPARAM at = screenPoint(r.left + 2, r.top + 2);
  SendMessage(d->hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<unsigned>(-240)), at);
  EXPECT_TRUE(target.got.empty());
  d->ModifyFlags(QVBDLG_FLG_MOUSE_REFLECT, false);
  EXPECT_EQ(SendMessage(d->hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<unsigned>(-240)), at),
            1);
  ASSERT_EQ(target.got.size(), 1u);
  EXPECT_EQ(static_cast<LPARAM>(target.got[0].first), -240);
  EXPECT_EQ(target.got[0].second, 0);
  detachBehavior(apply, &target);
}

TEST_F(BeautyDialog, ForwardedMessagesGoToTheDesignerListenersFirst) {
  struct Taker : CQV_BeautyDialogDesignerListener {
    bool OnDialogMessage(CQV_Sender* s, int64_t* result, uint32_t message, uint64_t,
                         int64_t) override {
      source = s->m_pSource;
      if (message != 0x8123) return false;
      *result = 42;
      return true;
    }
    void* source = nullptr;
  } taker;
  auto d = open();
  d->CQV_BeautyDialogDesignerListenerAccu::AddListener(&taker, 0);
  EXPECT_EQ(SendMessage(d->hwnd(), 0x8123, 0, 0), 0);
  d->ModifyFlags(QVBDLG_FLG_FORWARD_MESSAGES, false);
  EXPECT_EQ(SendMessage(d->hwnd(), 0x8123, 0, 0), 42);
  EXPECT_EQ(taker.source, static_cast<void*>(d.get()));
  d->CQV_BeautyDialogDesignerListenerAccu::RemoveListener(&taker);
}

TEST_F(BeautyDialog, OwnedObjectsAreCountedOnceAndDeletedWithTheWindow) {
  struct Counted : WindowBehavior {
    explicit Counted(int* n) : n(n) {}
    ~Counted() override { ++*n; }
    int* n;
  };
  int deleted = 0;
  auto d = open();
  auto* o = new Counted(&deleted);
  EXPECT_FALSE(d->AddOwnedObject(nullptr));
  EXPECT_TRUE(d->AddOwnedObject(o));
  EXPECT_TRUE(d->AddOwnedObject(o));
  EXPECT_EQ(d->GetOwnedObjectCount(), 1u);
  DestroyWindow(d->hwnd());
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(d->GetOwnedObjectCount(), 0u);
}

// --- frame --------------------------------------------------------------------------

TEST_F(BeautyDialog, RemovingTheFrameKeepsTheClientAreaInPlace) {
  auto d = open();
  Rect client;
  GetClientRect(d->hwnd(), &client);
  Point origin{0, 0};
  ClientToScreen(d->hwnd(), &origin);
  d->SetDialogStyle(QVBDLG_FLG_NO_DLGFRAME, 0xFFFFFFFF, nullptr, nullptr);
  Rect window, after;
  GetWindowRect(d->hwnd(), &window);
  GetClientRect(d->hwnd(), &after);
  EXPECT_EQ(window,
            (Rect{origin.x, origin.y, origin.x + client.width(), origin.y + client.height()}));
  EXPECT_EQ(after, client);
  EXPECT_EQ(windowStyle(d->hwnd()) & (WS_CAPTION | WS_THICKFRAME), 0u);
  // The saved style still says it can be sized.
  EXPECT_NE(d->GetFrameStyle(false) & WS_THICKFRAME, 0u);
  EXPECT_TRUE(d->IsResizable());
  EXPECT_TRUE(d->HadCaption());
}

TEST_F(BeautyDialog, HitTestAnswersBordersAndCaptionBar) {
  auto d = open();
  d->SetDialogStyle(QVBDLG_FLG_NO_DLGFRAME, 0xFFFFFFFF, nullptr, nullptr);
  Rect r;
  GetWindowRect(d->hwnd(), &r);
  const int mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
  struct Case {
    int x, y;
    LRESULT hit;
  } cases[] = {
      {r.left, r.top, HTTOPLEFT},
      {r.left + 2, r.top + 2, HTTOPLEFT},
      {r.right - 1, r.top, HTTOPRIGHT},
      {r.left, r.bottom - 1, HTBOTTOMLEFT},
      {r.right - 3, r.bottom - 3, HTBOTTOMRIGHT},
      {r.left + 2, my, HTLEFT},
      {mx, r.top + 2, HTTOP},
      {r.right - 1, my, HTRIGHT},
      {mx, r.bottom - 1, HTBOTTOM},
      {r.left + 3, r.top + 3, HTCAPTION},
      {mx, r.top + 18, HTCAPTION},
      {mx, r.top + 19, HTCLIENT},
      {r.left + 3, my, HTCLIENT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SendMessage(d->hwnd(), WM_NCHITTEST, 0, screenPoint(c.x, c.y)), c.hit)
        << c.x - r.left << "," << c.y - r.top;
  // The edges and the caption bar reach the layer's system size and move.
  SendMessage(d->hwnd(), WM_NCLBUTTONDOWN, HTLEFT, screenPoint(r.left + 1, my));
  SendMessage(d->hwnd(), WM_NCLBUTTONDOWN, HTCAPTION, screenPoint(mx, r.top + 5));
  EXPECT_EQ(d->sysCommands, (std::vector<WPARAM>{SC_SIZE | WMSZ_LEFT, SC_MOVE | HTCAPTION}));

  // A caption bar taller than the client area is refused.
  Rect client;
  GetClientRect(d->hwnd(), &client);
  EXPECT_FALSE(d->SetCaptionBarHeight(client.bottom + 1));
  EXPECT_EQ(d->GetCaptionBarHeight(), 19);
  EXPECT_TRUE(d->SetCaptionBarHeight(30));
  EXPECT_EQ(SendMessage(d->hwnd(), WM_NCHITTEST, 0, screenPoint(mx, r.top + 25)), HTCAPTION);

  // Maximised: no resize borders.
  ShowWindow(d->hwnd(), SW_MAXIMIZE);
  GetWindowRect(d->hwnd(), &r);
  EXPECT_FALSE(d->IsResizable());
  EXPECT_EQ(SendMessage(d->hwnd(), WM_NCHITTEST, 0, screenPoint(r.left + 1, r.top + 1)), HTCAPTION);
  ShowWindow(d->hwnd(), SW_RESTORE);

  // NO_DRAGNDROP wins over DRAGNDROP: never a caption.
  d->ModifyFlags(QVBDLG_FLG_NO_DRAGNDROP | QVBDLG_FLG_DRAGNDROP, false);
  GetWindowRect(d->hwnd(), &r);
  EXPECT_NE(SendMessage(d->hwnd(), WM_NCHITTEST, 0, screenPoint(r.left + 5, r.top + 5)), HTCAPTION);
}

TEST_F(BeautyDialog, AFixedFrameHasNoResizeBorders) {
  auto d = open(kFixed);
  d->SetDialogStyle(QVBDLG_FLG_NO_DLGFRAME, 0xFFFFFFFF, nullptr, nullptr);
  Rect r;
  GetWindowRect(d->hwnd(), &r);
  EXPECT_FALSE(d->IsResizable());
  EXPECT_EQ(SendMessage(d->hwnd(), WM_NCHITTEST, 0, screenPoint(r.left, r.top)), HTCAPTION);
  SendMessage(d->hwnd(), WM_NCLBUTTONDOWN, HTLEFT, screenPoint(r.left, r.top + 30));
  EXPECT_TRUE(d->sysCommands.empty());
}

TEST_F(BeautyDialog, NoNonClientCutsTheFrameOffAndWidensMoves) {
  auto d = open();
  d->SetDialogStyle(QVBDLG_FLG_NO_NONCLIENT, 0xFFFFFFFF, nullptr, nullptr);
  Rect window, client, inner;
  GetWindowRect(d->hwnd(), &window);
  clientAreaInWindow(d->hwnd(), &client);
  Region region;
  ASSERT_NE(GetWindowRgn(d->hwnd(), &region), ERROR);
  EXPECT_EQ(region.bounds(), client);
  const Rect& m = d->GetNonClientMargins();
  EXPECT_EQ(m, (Rect{client.left, client.top, window.width() - client.right,
                     window.height() - client.bottom}));
  d->GetWindowRectClient(&inner);
  EXPECT_EQ(inner.width(), client.width());
  // Sizing the client to 200 x 150 makes the window that much larger.
  d->MoveWindowClient(nullptr, 0, 0, 200, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  GetClientRect(d->hwnd(), &client);
  EXPECT_EQ(client.width(), 200);
  EXPECT_EQ(client.height(), 150);
  MINMAXINFO mmi{};
  SendMessage(d->hwnd(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  EXPECT_EQ(mmi.ptMinTrackSize.x, m.left + m.right);
  EXPECT_EQ(mmi.ptMaxPosition.x, -m.left);
}

TEST_F(BeautyDialog, NoNonClientKeepsTheWindowShape) {
  auto d = open();
  d->SetDialogStyle(QVBDLG_FLG_NO_NONCLIENT, 0xFFFFFFFF, nullptr, nullptr);
  // A triangle over the whole window: top-left, top-right, bottom-left.
  ASSERT_TRUE(d->SetRegionPoints({{0, 0, 0, 0}, {-1, 0, 0, 0}, {0, -1, 0, 0}}));
  auto check = [&](const char* when) {
    Rect window, client;
    GetWindowRect(d->hwnd(), &window);
    clientAreaInWindow(d->hwnd(), &client);
    Region region;
    ASSERT_NE(GetWindowRgn(d->hwnd(), &region), ERROR) << when;
    // The frame stays cut off and the triangle stays cut out.
    EXPECT_FALSE(region.contains({1, 1})) << when;
    EXPECT_TRUE(region.contains({client.left + 2, client.top + 2})) << when;
    EXPECT_FALSE(region.contains({client.right - 2, client.bottom - 2})) << when;
    plat::Rect inside;
    EXPECT_TRUE(IntersectRect(&inside, region.bounds(), client)) << when;
    EXPECT_EQ(inside, region.bounds()) << when;
  };
  check("shaped");
  Rect w;
  GetWindowRect(d->hwnd(), &w);
  SetWindowPos(d->hwnd(), nullptr, 0, 0, w.width() + 30, w.height() + 20,
               SWP_NOMOVE | SWP_NOZORDER);
  check("resized");
  d->SetDialogStyle(QVBDLG_FLG_NO_NONCLIENT, 0xFFFFFFFF, nullptr, nullptr);
  check("styled again");
}

TEST_F(BeautyDialog, CaptionButtonsArePlacedAndAnswerClicks) {
  auto d = open();
  d->SetDialogStyle(QVBDLG_FLG_NO_DLGFRAME | QVBDLG_FLG_ALL_MENU_BUTTONS, 0xFFFFFFFF, nullptr,
                    nullptr);
  Rect c;
  GetClientRect(d->hwnd(), &c);
  CQV_UniButton *close = nullptr, *max = nullptr, *restore = nullptr, *min = nullptr;
  int closeId = 0;
  ASSERT_TRUE(d->GetCaptionButton(QVBDLG_FLG_CLOSE_BUTTON, &close, &closeId));
  ASSERT_TRUE(d->GetCaptionButton(QVBDLG_FLG_MAXIMIZE_BUTTON, &max, nullptr));
  ASSERT_TRUE(d->GetCaptionButton(QVBDLG_FLG_RESTORE_BUTTON, &restore, nullptr));
  ASSERT_TRUE(d->GetCaptionButton(QVBDLG_FLG_MINIMIZE_BUTTON, &min, nullptr));
  EXPECT_FALSE(d->GetCaptionButton(QVBDLG_FLG_NO_DRAGNDROP, &close, nullptr));
  ASSERT_TRUE(close && max && restore && min);
  EXPECT_EQ(closeId, GetDlgCtrlID(close->hwnd()));
  EXPECT_GE(closeId, 101);
  const HWND dlg = d->hwnd();
  EXPECT_EQ(clientRectOf(dlg, close->hwnd()), (Rect{c.right - 30, 5, c.right - 20, 15}));
  EXPECT_EQ(clientRectOf(dlg, max->hwnd()), (Rect{c.right - 40, 5, c.right - 30, 15}));
  EXPECT_EQ(clientRectOf(dlg, restore->hwnd()), (Rect{c.right - 40, 5, c.right - 30, 15}));
  EXPECT_EQ(clientRectOf(dlg, min->hwnd()), (Rect{c.right - 50, 5, c.right - 40, 15}));

  d->SetCaptionButtonOffset({3, 4});
  d->PositionCaptionButtons();
  EXPECT_EQ(clientRectOf(dlg, close->hwnd()), (Rect{c.right - 13, 4, c.right - 3, 14}));
  EXPECT_EQ(clientRectOf(dlg, max->hwnd()), (Rect{c.right - 23, 4, c.right - 13, 14}));
  EXPECT_EQ(clientRectOf(dlg, min->hwnd()), (Rect{c.right - 33, 4, c.right - 23, 14}));

  auto click = [&](CQV_UniButton* b) {
    SendMessage(b->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    SendMessage(b->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    pumpMessages();
  };
  click(max);
  EXPECT_TRUE(IsZoomed(dlg));
  EXPECT_FALSE(IsWindowVisible(max->hwnd()));
  EXPECT_TRUE(IsWindowVisible(restore->hwnd()));
  GetClientRect(dlg, &c);
  EXPECT_EQ(clientRectOf(dlg, close->hwnd()), (Rect{c.right - 13, 4, c.right - 3, 14}));
  click(restore);
  EXPECT_FALSE(IsZoomed(dlg));
  EXPECT_TRUE(IsWindowVisible(max->hwnd()));
  click(min);
  EXPECT_TRUE(IsIconic(dlg));
  ShowWindow(dlg, SW_RESTORE);
  EXPECT_EQ(d->cancels, 0);
  click(close);
  EXPECT_EQ(d->cancels, 1);

  // Any button of the dialog that carries the close flag closes it.
  CQV_UniButton other;
  tagSQVCFGUniButton record;
  record.options = QVB_OPT_CREATE | QVB_OPT_INIT;
  record.style = WS_CHILD | WS_VISIBLE;
  record.position = {10, 30, 40, 44};
  record.extendedFlags = QVB_XFLG_CLOSEBUTTON;
  ASSERT_TRUE(other.Setup(dlg, 777, &record));
  ShowWindow(dlg, SW_SHOW);
  click(&other);
  EXPECT_EQ(d->cancels, 2);
}

// --- background and shape -----------------------------------------------------------

TEST_F(BeautyDialog, CustomBackgroundAloneLeavesTheColourToTheDefaultErase) {
  auto d = open();
  constexpr ColorRef kCustom = RGB(10, 200, 30), kMark = RGB(1, 2, 3);
  Canvas plain(20, 20, drawkit::px(kMark));
  const LRESULT standard =
      DefDlgProc(d->hwnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(&plain.dc), 0);
  for (auto [flags, expected] :
       {std::pair{QVBDLG_FLG_CUSTOMBKGND, drawkit::rgbAt(plain, 5, 5)},
        std::pair{QVBDLG_FLG_CUSTOMBKGND | QVBDLG_FLG_SOLIDERASEBKGND, kCustom}}) {
    d->SetDialogStyle(flags, kCustom, nullptr, nullptr);
    Canvas canvas(20, 20, drawkit::px(kMark));
    const LRESULT r =
        SendMessage(d->hwnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(&canvas.dc), 0);
    EXPECT_EQ(drawkit::rgbAt(canvas, 5, 5), expected) << flags;
    EXPECT_EQ(r, (flags & QVBDLG_FLG_SOLIDERASEBKGND) ? 1 : standard) << flags;
  }
  EXPECT_NE(kCustom, drawkit::rgbAt(plain, 5, 5));
  // The reflected colour message hands out the brush only with the flag.
  Canvas canvas(4, 4);
  EXPECT_EQ(SendMessage(d->hwnd(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(&canvas.dc), 0),
            reinterpret_cast<LRESULT>(d->GetBackgroundBrush()));
}

TEST_F(BeautyDialog, TheRenderCachePaintsOncePerChangeAndCopiesOtherwise) {
  auto d = open();
  d->SetDialogStyle(
      QVBDLG_FLG_USE_CONTROL_BLITTING | QVBDLG_FLG_CUSTOMBKGND | QVBDLG_FLG_SOLIDERASEBKGND,
      RGB(90, 20, 140), nullptr, nullptr);
  d->backgrounds = d->drawerPasses = 0;
  Rect client;
  GetClientRect(d->hwnd(), &client);
  auto erase = [&] {
    Canvas canvas(client.width(), client.height());
    SendMessage(d->hwnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(&canvas.dc), 0);
    return drawkit::rgbAt(canvas, client.width() / 2, client.height() - 2);
  };
  EXPECT_EQ(erase(), RGB(90, 20, 140));
  EXPECT_EQ(d->backgrounds, 1);
  EXPECT_EQ(d->drawerPasses, 1);
  EXPECT_FALSE(d->IsRenderCacheDirty());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(erase(), RGB(90, 20, 140));
  EXPECT_EQ(d->backgrounds, 1);
  EXPECT_EQ(d->drawerPasses, 1);
  d->SetBackgroundColor(RGB(200, 100, 0));
  d->InvalidateCacheAll();
  EXPECT_TRUE(d->IsRenderCacheDirty());
  EXPECT_EQ(erase(), RGB(200, 100, 0));
  EXPECT_EQ(erase(), RGB(200, 100, 0));
  EXPECT_EQ(d->backgrounds, 2);
  EXPECT_EQ(d->drawerPasses, 2);

  // A resize drops the cached picture: the next erase draws the controls
  // again, once.
  Rect w;
  GetWindowRect(d->hwnd(), &w);
  SetWindowPos(d->hwnd(), nullptr, 0, 0, w.width() + 20, w.height() + 10,
               SWP_NOMOVE | SWP_NOZORDER);
  GetClientRect(d->hwnd(), &client);
  d->backgrounds = d->drawerPasses = 0;
  EXPECT_EQ(erase(), RGB(200, 100, 0));
  EXPECT_EQ(erase(), RGB(200, 100, 0));
  EXPECT_EQ(d->drawerPasses, 1);
  EXPECT_FALSE(d->IsRenderCacheDirty());
}

TEST_F(BeautyDialog, BackgroundCacheAndBackBufferGiveThePictureOfADirectErase) {
  // A picture whose every pixel tells its place.
  CQV_DIB picture;
  picture.Create(400, 300, 24, 0);
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 400; ++x) {
      uint8_t* p = picture.GetRow(y) + 3 * x;
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = 50;
    }
  auto d = open();
  Rect client;
  GetClientRect(d->hwnd(), &client);
  auto erase = [&] {
    auto canvas = std::make_unique<Canvas>(client.width(), client.height());
    SendMessage(d->hwnd(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(&canvas->dc), 0);
    return canvas;
  };
  d->SetDialogStyle(QVBDLG_FLG_SOLIDERASEBKGND, 0xFFFFFFFF, &picture, nullptr);
  auto direct = erase();
  EXPECT_EQ(drawkit::rgbAt(*direct, 30, 40), RGB(50, 40, 30));
  for (uint32_t extra : {QVBDLG_FLG_CACHE_BACKGROUND, QVBDLG_FLG_BACKBUFFERERASEBKGND}) {
    d->SetDialogStyle(QVBDLG_FLG_SOLIDERASEBKGND | extra, 0xFFFFFFFF, nullptr, nullptr);
    SetWindowPos(d->hwnd(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    // A resize builds the cache.
    Rect w;
    GetWindowRect(d->hwnd(), &w);
    SetWindowPos(d->hwnd(), nullptr, 0, 0, w.width() + 1, w.height(), SWP_NOMOVE | SWP_NOZORDER);
    SetWindowPos(d->hwnd(), nullptr, 0, 0, w.width(), w.height(), SWP_NOMOVE | SWP_NOZORDER);
    if (extra == QVBDLG_FLG_CACHE_BACKGROUND) {
      EXPECT_TRUE(d->HasBackgroundCache());
    }
    auto other = erase();
    for (int y = 0; y < client.height(); y += 7)
      for (int x = 0; x < client.width(); x += 5)
        ASSERT_EQ(drawkit::rgbAt(*other, x, y), drawkit::rgbAt(*direct, x, y))
            << extra << " at " << x << "," << y;
  }
  DestroyWindow(d->hwnd());
  EXPECT_FALSE(d->HasBackgroundCache());
}

TEST_F(BeautyDialog, RegionPointsAndRoundedCornersShapeTheWindow) {
  auto d = open();
  d->SetDialogStyle(QVBDLG_FLG_NO_DLGFRAME, 0xFFFFFFFF, nullptr, nullptr);
  SetWindowPos(d->hwnd(), nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER);
  // (-1, 5, 10, 0) lies at x 200 - 10 = 190, y 5.
  ASSERT_TRUE(d->SetRegionPoints({{0, 0, 0, 0}, {-1, 5, 10, 0}, {-1, -1, 10, 0}, {0, -1, 0, 0}}));
  EXPECT_FALSE(d->SetRegionPoints({}));
  ASSERT_TRUE(d->SetRegionPoints({{0, 0, 0, 0}, {-1, 5, 10, 0}, {-1, -1, 10, 0}, {0, -1, 0, 0}}));
  Region region;
  ASSERT_NE(GetWindowRgn(d->hwnd(), &region), ERROR);
  EXPECT_EQ(region.bounds(), (Rect{0, 0, 190, 100}));
  EXPECT_TRUE(region.contains({189, 50}));
  EXPECT_FALSE(region.contains({150, 1}));  // above the edge to (190, 5)
  // A resize shapes the window anew.
  SetWindowPos(d->hwnd(), nullptr, 0, 0, 200, 101, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_NE(GetWindowRgn(d->hwnd(), &region), ERROR);
  EXPECT_EQ(region.bounds(), (Rect{0, 0, 190, 101}));

  // One corner size 0: no rounded shape (the points are gone too).
  d->SetRegionPoints({});
  d->SetRegionCorners(0, 16);
  EXPECT_EQ(GetWindowRgn(d->hwnd(), &region), ERROR);
  d->SetRegionCorners(16, 16);
  ASSERT_NE(GetWindowRgn(d->hwnd(), &region), ERROR);
  EXPECT_FALSE(region.contains({0, 0}));
  EXPECT_FALSE(region.contains({199, 100}));
  EXPECT_TRUE(region.contains({8, 8}));
  EXPECT_TRUE(region.contains({0, 50}));
  EXPECT_EQ(region.bounds(), (Rect{0, 0, 200, 101}));
}

TEST_F(BeautyDialog, MissingPicturesAndFontsLeaveTheLookAsItWas) {
  auto d = open();
  EXPECT_FALSE(d->SetBackgroundPicture(nullptr, nullptr));
  CQV_DIB empty;
  EXPECT_FALSE(d->SetBackgroundPicture(&empty, nullptr));
  EXPECT_EQ(d->GetBackgroundPicture(), nullptr);
  EXPECT_FALSE(d->SetRegionPicture(nullptr, nullptr));
  tagsQVCaptionTemplate caption;
  std::strcpy(caption.captionPath, "/no/such/font");
  caption.captionFlags = QVBDLG_CFM_USEDIALOGTEXT;
  EXPECT_FALSE(d->SetCaptionFont(&caption));
  EXPECT_EQ(d->GetCaptionFontMapper(), nullptr);
  EXPECT_EQ(d->DrawCaptionText(nullptr), 0);
  EXPECT_FALSE(d->ApplyDialogOptions(nullptr));
  // A caption control that does not exist fails after loading the font.
  std::snprintf(caption.captionPath, sizeof caption.captionPath, "%scaptionfont", skin().c_str());
  caption.captionFlags = QVBDLG_CFM_USECONTROLTEXT;
  caption.captionId = 4242;
  EXPECT_FALSE(d->SetCaptionFont(&caption));
}

TEST_F(BeautyDialog, TheCaptionTurnsToTheActiveColourOnAClickActivation) {
  auto d = open();
  d->SetDialogStyle(QVBDLG_FLG_NO_DLGFRAME | QVBDLG_FLG_CUSTOMBKGND | QVBDLG_FLG_SOLIDERASEBKGND,
                    RGB(0, 0, 0), nullptr, nullptr);
  tagsQVCaptionTemplate caption;
  std::snprintf(caption.captionPath, sizeof caption.captionPath, "%scaptionfont", skin().c_str());
  caption.captionFlags = QVBDLG_CFM_USECONTROLTEXT;
  caption.captionId = kCaptionText;
  caption.captionFontColor = RGB(255, 0, 0);
  caption.captionInactiveColor = RGB(0, 0, 255);
  caption.captionBackground = RGB(0, 0, 0);
  caption.captionHeight = 16;
  ASSERT_TRUE(d->SetCaptionFont(&caption));
  EXPECT_EQ(windowText(d->hwnd()), "Skinned caption");
  auto count = [&](ColorRef colour) {
    auto image = composeWindow(d->hwnd());
    const Rect at = clientRectOf(d->hwnd(), GetDlgItem(d->hwnd(), kCaptionText));
    int n = 0;
    for (int y = at.top; y < at.top + 16; ++y)
      for (int x = at.left; x < at.left + 80; ++x)
        n += (colorRefFromBgra(image->surface().row32(y)[x]) & 0xFFFFFF) == colour;
    return n;
  };
  ShowWindow(GetDlgItem(d->hwnd(), kCaptionText), SW_HIDE);
  SendMessage(d->hwnd(), WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_GT(count(RGB(0, 0, 255)), 20);
  EXPECT_EQ(count(RGB(255, 0, 0)), 0);
  SendMessage(d->hwnd(), WM_ACTIVATE, WA_CLICKACTIVE, 0);
  EXPECT_GT(count(RGB(255, 0, 0)), 20);
  EXPECT_EQ(count(RGB(0, 0, 255)), 0);
}

TEST_F(BeautyDialog, AFramedDialogRedrawsItsCaptionInPlace) {
  auto d = open();
  d->SetDialogStyle(QVBDLG_FLG_CUSTOMBKGND | QVBDLG_FLG_SOLIDERASEBKGND, RGB(0, 0, 0), nullptr,
                    nullptr);
  tagsQVCaptionTemplate caption;
  std::snprintf(caption.captionPath, sizeof caption.captionPath, "%scaptionfont", skin().c_str());
  caption.captionFlags = QVBDLG_CFM_USECONTROLTEXT;
  caption.captionId = kCaptionText;
  caption.captionFontColor = RGB(255, 0, 0);
  caption.captionInactiveColor = RGB(0, 0, 255);
  caption.captionBackground = RGB(0, 0, 0);
  caption.captionHeight = 16;
  ASSERT_TRUE(d->SetCaptionFont(&caption));
  ShowWindow(GetDlgItem(d->hwnd(), kCaptionText), SW_HIDE);
  InvalidateRect(d->hwnd(), nullptr, true);
  UpdateWindow(d->hwnd());
  // The picture holds the frame: the client area starts inside it.
  Rect client;
  clientAreaInWindow(d->hwnd(), &client);
  ASSERT_GT(client.top, 0);
  auto count = [&](ColorRef colour) {
    auto image = composeWindow(d->hwnd());
    const Rect at = clientRectOf(d->hwnd(), GetDlgItem(d->hwnd(), kCaptionText));
    int n = 0;
    for (int y = client.top + at.top; y < client.top + at.top + 16; ++y)
      for (int x = client.left + at.left; x < client.left + at.left + 80; ++x)
        n += (colorRefFromBgra(image->surface().row32(y)[x]) & 0xFFFFFF) == colour;
    return n;
  };
  EXPECT_GT(count(RGB(255, 0, 0)), 20);
  SendMessage(d->hwnd(), WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_GT(count(RGB(0, 0, 255)), 20);
  EXPECT_EQ(count(RGB(255, 0, 0)), 0);
}

TEST_F(BeautyDialog, CaptionTextsAreCutTo127Characters) {
  auto d = open();
  tagsQVCaptionTemplate caption;
  std::snprintf(caption.captionPath, sizeof caption.captionPath, "%scaptionfont", skin().c_str());
  caption.captionFlags = QVBDLG_CFM_USEDIALOGTEXT;
  caption.captionFontColor = RGB(255, 0, 0);
  caption.captionBackground = RGB(0, 0, 0);
  caption.captionHeight = 16;
  ASSERT_TRUE(d->SetCaptionFont(&caption));
  SetWindowText(d->hwnd(), std::string(200, 'M'));
  CQVTexFontMapper* m = d->GetCaptionFontMapper();
  const int cut = m->GetTextWidth(std::string(127, 'M').c_str(), 127, 16);
  Canvas canvas(cut + 200, 16);
  ASSERT_EQ(d->DrawCaptionText(&canvas.dc), 1);
  int last = -1;
  for (int x = 0; x < cut + 200; ++x)
    for (int y = 0; y < 16; ++y)
      if (drawkit::rgbAt(canvas, x, y) == RGB(255, 0, 0)) last = x;
  EXPECT_GT(last, cut - m->GetGlyphWidth('M'));
  EXPECT_LT(last, cut);
}

// --- templates from the skin ---------------------------------------------------------

TEST_F(BeautyDialog, DialogTemplatesOfTheSkinApplyTheirGroups) {
  CQVControlTemplateCacheEntry* entry =
      GetGUIUtils().GetTemplateFile(skin().c_str(), "dialogs.ini");
  ASSERT_NE(entry, nullptr);
  const auto* nine = entry->FindRecord<tagsQVDialogTemplate>("Dialog.NinePart");
  ASSERT_NE(nine, nullptr);
  auto d = open();
  ASSERT_TRUE(d->ApplyDialogOptions(nine));
  EXPECT_EQ(d->GetFlags() & QVBDLG_FLG_GENERICDRAWING, QVBDLG_FLG_GENERICDRAWING);
  ASSERT_NE(d->GetBackgroundPicture(), nullptr);
  EXPECT_EQ(d->GetBackgroundPicture()->GetWidth(), 96);
  ASSERT_NE(d->GetCaptionFontMapper(), nullptr);
  EXPECT_EQ(d->GetCaptionBarHeight(), 16);
  EXPECT_EQ(d->GenericOptions().borders, (Rect{16, 16, 16, 16}));
  CQV_UniButton* close = nullptr;
  EXPECT_TRUE(d->GetCaptionButton(QVBDLG_FLG_CLOSE_BUTTON, &close, nullptr));
  EXPECT_NE(close, nullptr);

  // The region picture: magenta is cut away (the notch in the bottom edge).
  const auto* shaped = entry->FindRecord<tagsQVDialogTemplate>("Dialog.Region");
  ASSERT_NE(shaped, nullptr);
  auto s = open(kFixed);
  ASSERT_TRUE(s->ApplyDialogOptions(shaped));
  SetWindowPos(s->hwnd(), nullptr, 0, 0, 240, 160, SWP_NOMOVE | SWP_NOZORDER);
  Region region;
  ASSERT_NE(GetWindowRgn(s->hwnd(), &region), ERROR);
  EXPECT_TRUE(region.contains({10, 10}));
  EXPECT_FALSE(region.contains({120, 150}));
  EXPECT_FALSE(region.contains({120, 140}));  // the notch is 30 deep
  EXPECT_TRUE(region.contains({120, 125}));
  EXPECT_FALSE(region.contains({238, 2}));
  GetGUIUtils().ReleaseTemplateFile(entry);
}

}  // namespace
