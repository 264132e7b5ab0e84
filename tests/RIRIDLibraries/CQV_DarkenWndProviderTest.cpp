// The darkening of a skinned dialog while it is disabled: the veil that the
// dialog's provider lays over it, faded in while a modal child of
// resources/dialogs/SkinnedDialogs.dlg runs and out when the child ends, on
// the manual clock of the 30 ms animation timer; enabling and disabling
// without darkening, moves, sizes and the rounded region by messages; the
// veil's property and its end with the dialog; no layering.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/Animation.h"
#include "RIRIDLibraries/ririd/Source/CQVControlTemplateCacheEntry.h"
#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialog.h"
#include "platform/base/Log.h"

using namespace plat;
namespace fs = std::filesystem;
using qvlibs::animation::AnimationHelper;

namespace {

constexpr unsigned kFramed = 9300, kFixed = 9301;

// Records what WM_MOVE and WM_SIZE report.
class MovedDialog : public CQV_BeautyDialog {
 public:
  explicit MovedDialog(unsigned id = kFramed, HWND parent = nullptr)
      : CQV_BeautyDialog(id, parent, 0) {}
  LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_MOVE) moved = {GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    if (msg == WM_SIZE) sized = {static_cast<int>(LOWORD(l)), static_cast<int>(HIWORD(l))};
    return CQV_BeautyDialog::windowProc(msg, w, l);
  }
  plat::Point moved{-1, -1};
  plat::Size sized{-1, -1};
};

struct ReleaseCounter : IPropertyListener {
  void OnPropertyReleased() override { ++released; }
  int released = 0;
};

class Darkening : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.set(80000);
    setMessageClock(&clock_);
    InitGUILibrary(nullptr, nullptr, 12, 1);
    clearDialogTemplates();
    ASSERT_GT(loadDialogTemplates(fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "dialogs"), 0);
    entry_ = GetGUIUtils().GetTemplateFile(skin().c_str(), "dialogs.ini");
    ASSERT_NE(entry_, nullptr);
    darkened_ = entry_->FindRecord<tagsQVDialogTemplate>("Dialog.Darkened");
    ASSERT_NE(darkened_, nullptr);
  }
  void TearDown() override {
    setModalTestHook(nullptr);
    setLogSink(nullptr);
    AnimationHelper::Release();
    if (entry_ != nullptr) GetGUIUtils().ReleaseTemplateFile(entry_);
    setLayeringSupportedForTesting(true);
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
    clearDialogTemplates();
  }
  static std::string skin() {
    return (fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "bitmaps/ririd.4.0/dialogs").string() + "/";
  }
  // A modeless dialog, made, placed and shown.
  std::unique_ptr<MovedDialog> open(unsigned id = kFramed) {
    auto d = std::make_unique<MovedDialog>(id);
    EXPECT_TRUE(d->Create(id, nullptr));
    SetWindowPos(d->hwnd(), nullptr, 60, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ShowWindow(d->hwnd(), SW_SHOW);
    pumpMessages();
    return d;
  }
  static CQV_DecorationWindow* veilOf(const CQV_BeautyDialog& d) { return d.Window.Get().get(); }
  static short opacity(const CQV_BeautyDialog& d) { return veilOf(d)->Opacity.Get(); }
  static bool veilVisible(const CQV_BeautyDialog& d) { return IsWindowVisible(veilOf(d)->hwnd()); }
  // The veil's opacity after each of n ticks of the animation timer.
  static std::vector<short> ticks(const CQV_BeautyDialog& d, int n) {
    std::vector<short> v;
    for (int i = 0; i < n; ++i) {
      runMessagesFor(30);
      v.push_back(opacity(d));
    }
    return v;
  }
  // The first tick (1-based) at which the values reach value; 0 if never.
  static int reachedAt(const std::vector<short>& v, short value) {
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i] == value) return static_cast<int>(i) + 1;
    return 0;
  }

  ManualClock clock_;
  CQVControlTemplateCacheEntry* entry_ = nullptr;
  const tagsQVDialogTemplate* darkened_ = nullptr;
};

}  // namespace

// Both darkenings, the template's group and the provider's defaults, while
// a modal child opened from a .dlg template runs.
TEST_F(Darkening, AModalChildDarkensItsDialogAndTheVeilLiftsWhenItEnds) {
  struct Case {
    bool group;
    short alpha;
    int outTicks;  // ticks of the fade-out: its duration / 30, rounded up
  };
  for (const Case c : {Case{true, 127, 7}, Case{false, 130, 10}}) {
    SCOPED_TRACE(c.group ? "template group" : "provider defaults");
    auto d = open();
    if (c.group) {
      ASSERT_TRUE(d->ApplyDialogOptions(darkened_));
    } else {
      d->SetDialogStyle(QVBDLG_FLG_CREATE_DECORATIONWINDOW, 0xFFFFFFFF, nullptr, nullptr);
    }
    ASSERT_NE(veilOf(*d), nullptr);
    const HWND veil = veilOf(*d)->hwnd();
    EXPECT_FALSE(veilVisible(*d));
    EXPECT_EQ(opacity(*d), 0);
    EXPECT_EQ(d->GetTargetAlpha(), c.alpha);
    if (c.group) {
      const RGBAColor<short> colour = veilOf(*d)->Color.Get();
      EXPECT_EQ((std::vector<short>{colour.red, colour.green, colour.blue, colour.alpha}),
                (std::vector<short>{10, 10, 10, 255}));
    }
    // Laid over the dialog's window rectangle.
    Rect dialogRect, veilRect;
    GetWindowRect(d->hwnd(), &dialogRect);
    GetWindowRect(veil, &veilRect);
    EXPECT_EQ(veilRect, dialogRect);
    // The rounded shape reaches the veil as soon as it is made.
    Region veilRegion;
    EXPECT_EQ(GetWindowRgn(veil, &veilRegion) != ERROR, c.group);

    std::vector<short> rise, held;
    bool childOverVeil = false, veilOverDialog = false, pictured = false;
    uint32_t shownState = 0;
    ColorRef dialogFace = 0, darkFace = 0, childFace = 0;
    MovedDialog child(kFixed, d->hwnd());
    setModalTestHook([&](HWND w) {
      EXPECT_FALSE(IsWindowEnabled(d->hwnd()));
      EXPECT_TRUE(veilVisible(*d));
      EXPECT_EQ(opacity(*d), 0);  // no tick yet
      // Aside, so that the picture shows both.
      SetWindowPos(w, nullptr, dialogRect.left + 150, dialogRect.top + 110, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      rise = ticks(*d, 24);
      shownState = d->GetDarkenState();
      held = ticks(*d, 5);
      childOverVeil = GetWindow(veil, GW_HWNDPREV) == w;
      veilOverDialog = GetWindow(d->hwnd(), GW_HWNDPREV) == veil;
      if (c.group) {
        // The veil over the rounded dialog, the child clear of it.
        Rect childRect;
        GetWindowRect(w, &childRect);
        const Rect area{0, 0, 520, 380};
        auto screen = composeScreen(area);
        auto at = [&](int x, int y) {
          return colorRefFromBgra(screen->surface().row32(y)[x]) & 0xFFFFFF;
        };
        darkFace = at(dialogRect.left + 40, dialogRect.top + 30);
        childFace = at(childRect.left + 40, childRect.top + 40);
        pictured = saveScreenPng(area, "ririd_darkened_dialog.png");
      }
      EndDialog(w, IDOK);
    });
    if (c.group) {
      UpdateWindow(d->hwnd());
      auto screen = composeScreen({0, 0, 520, 380});
      dialogFace =
          colorRefFromBgra(screen->surface().row32(dialogRect.top + 30)[dialogRect.left + 40]) &
          0xFFFFFF;
    }
    ASSERT_EQ(child.DoModal(), IDOK);
    setModalTestHook(nullptr);

    // 0 to the target alpha over 600 ms in the animation's steps, then held.
    ASSERT_EQ(rise.size(), 24u);
    EXPECT_TRUE(std::is_sorted(rise.begin(), rise.end()));
    EXPECT_LT(rise.front(), 10);
    EXPECT_GT(rise[1], 0);
    EXPECT_NEAR(rise[9], c.alpha / 2, 10);  // halfway at 300 ms
    const int reached = reachedAt(rise, c.alpha);
    EXPECT_GE(reached, 19) << "reached at tick " << reached;  // not before 570 ms
    EXPECT_LE(reached, 22);
    EXPECT_LT(std::adjacent_find(rise.begin(), rise.begin() + reached - 1) - rise.begin(),
              reached - 1);  // no stalls on the way up: each tick a new step
    EXPECT_EQ(held, std::vector<short>(5, c.alpha));
    EXPECT_TRUE(childOverVeil);
    EXPECT_TRUE(veilOverDialog);
    EXPECT_EQ(shownState, QVDARKEN_STATE_ENABLED | QVDARKEN_STATE_SHOWN);
    EXPECT_EQ(d->GetShowCount(), 1u);
    if (c.group) {
      EXPECT_TRUE(pictured);
      // The orange face under 127/255 of the grey 10; the child untouched.
      EXPECT_EQ(dialogFace, RGB(214, 160, 64));
      EXPECT_NEAR(GetRValue(darkFace), (214 * 128 + 10 * 127) / 255, 3);
      EXPECT_NEAR(GetBValue(darkFace), (64 * 128 + 10 * 127) / 255, 3);
      EXPECT_GT(GetRValue(childFace), 150);  // the plain dialog face
    }
    // The child has ended: the dialog is enabled and the veil falls.
    EXPECT_TRUE(IsWindowEnabled(d->hwnd()));
    EXPECT_EQ(d->GetDarkenState(), QVDARKEN_STATE_ENABLED);
    const std::vector<short> fall = ticks(*d, c.outTicks + 2);
    EXPECT_TRUE(std::is_sorted(fall.rbegin(), fall.rend()));
    EXPECT_GT(fall[c.outTicks - 2], 0) << "the fall ended early";
    EXPECT_EQ(fall[c.outTicks], 0);
    EXPECT_FALSE(veilVisible(*d));
  }
}

TEST_F(Darkening, WithoutDarkeningShowRunsTheHidePathAndEnablingHidesTheVeil) {
  auto d = open();
  ASSERT_TRUE(d->ApplyDialogOptions(darkened_));
  // Shown by a disable, then asked to show with darkening off: it hides.
  EnableWindow(d->hwnd(), false);
  ticks(*d, 22);
  ASSERT_EQ(opacity(*d), 127);
  d->EnableDarkening(false);
  EXPECT_FALSE(d->IsDarkeningEnabled());
  EXPECT_TRUE(d->ShowDarkening(true));
  EXPECT_EQ(d->GetDarkenState() & QVDARKEN_STATE_SHOWN, 0u);
  EXPECT_EQ(d->GetShowCount(), 1u);
  const std::vector<short> fall = ticks(*d, 9);
  EXPECT_LT(fall.front(), 127);
  EXPECT_EQ(fall.back(), 0);
  EXPECT_FALSE(veilVisible(*d));

  // Disabled without darkening: nothing shows.
  EnableWindow(d->hwnd(), true);
  EnableWindow(d->hwnd(), false);
  ticks(*d, 5);
  EXPECT_FALSE(veilVisible(*d));
  EXPECT_EQ(opacity(*d), 0);

  // Darkened, then enabled again after darkening was switched off.
  EnableWindow(d->hwnd(), true);
  d->EnableDarkening(true);
  EnableWindow(d->hwnd(), false);
  ticks(*d, 22);
  ASSERT_TRUE(veilVisible(*d));
  d->EnableDarkening(false);
  EnableWindow(d->hwnd(), true);
  ticks(*d, 9);
  EXPECT_EQ(opacity(*d), 0);
  EXPECT_FALSE(veilVisible(*d));
  EXPECT_EQ(d->GetShowCount(), 2u);

  // Hidden at once in the middle of a fade-in: the fade does not go on.
  d->EnableDarkening(true);
  EXPECT_TRUE(d->ShowDarkening(true));
  ticks(*d, 4);
  ASSERT_GT(opacity(*d), 0);
  d->HideDecorationWindow();
  ticks(*d, 10);
  EXPECT_EQ(opacity(*d), 0);
  EXPECT_FALSE(veilVisible(*d));
}

TEST_F(Darkening, TheVeilFollowsMovesAndSizesAndTakesTheRoundedRegion) {
  auto d = open();
  ASSERT_TRUE(d->ApplyDialogOptions(darkened_));
  CQV_DecorationWindow* veil = veilOf(*d);
  ASSERT_NE(veil, nullptr);
  SetWindowPos(d->hwnd(), nullptr, 130, 90, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ASSERT_EQ(d->moved, (Point{130, 90}));  // no frame: the client is the window
  EXPECT_EQ(veil->Position.Get().x, d->moved.x);
  EXPECT_EQ(veil->Position.Get().y, d->moved.y);
  SetWindowPos(d->hwnd(), nullptr, 0, 0, 250, 170, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_EQ(d->sized, (plat::Size{250, 170}));
  EXPECT_EQ(veil->Size.Get().cx, 250);
  EXPECT_EQ(veil->Size.Get().cy, 170);
  Rect r;
  GetWindowRect(veil->hwnd(), &r);
  EXPECT_EQ(r, (Rect{130, 90, 380, 260}));

  // The dialog's rounded region, made anew for the new size, is the veil's.
  Region dialogRegion, veilRegion;
  ASSERT_NE(GetWindowRgn(d->hwnd(), &dialogRegion), ERROR);
  ASSERT_NE(GetWindowRgn(veil->hwnd(), &veilRegion), ERROR);
  EXPECT_EQ(veilRegion.bounds(), (Rect{0, 0, 250, 170}));
  for (Point p :
       {Point{0, 0}, Point{249, 169}, Point{3, 3}, Point{12, 12}, Point{125, 0}, Point{246, 2}})
    EXPECT_EQ(veilRegion.contains(p), dialogRegion.contains(p)) << p.x << "," << p.y;
  EXPECT_FALSE(veilRegion.contains({0, 0}));

  // Left of the screen's origin: WM_MOVE's signed words.
  SetWindowPos(d->hwnd(), nullptr, -30, 15, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(veil->Position.Get().x, -30);
  EXPECT_EQ(veil->Position.Get().y, 15);

  // A move while darkened keeps the veil directly over its dialog.
  HWND other = CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr, 0);
  EnableWindow(d->hwnd(), false);
  SetWindowPos(d->hwnd(), other, 140, 95, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(GetWindow(d->hwnd(), GW_HWNDPREV), veil->hwnd());
  EXPECT_EQ(GetWindow(veil->hwnd(), GW_HWNDPREV), other);
  EXPECT_EQ(veil->Position.Get().x, 140);
  // The veil never takes the activation.
  EXPECT_NE(GetActiveWindow(), veil->hwnd());

  // The dialog's window goes while darkened: the veil does not stay behind.
  runMessagesFor(300);
  ASSERT_TRUE(IsWindowVisible(veil->hwnd()));
  DestroyWindow(d->hwnd());
  EXPECT_FALSE(IsWindowVisible(veil->hwnd()));
  EXPECT_EQ(veil->Opacity.Get(), 0);
}

TEST_F(Darkening, TheVeilPropertyAndItsEndWithTheDialog) {
  auto d = open();
  EXPECT_EQ(veilOf(*d), nullptr);
  // No veil: nothing to show, move or hide.
  EXPECT_FALSE(d->ShowDarkening(true));
  EXPECT_EQ(d->DestroyDecorationWindow(), 0);
  d->MoveDecorationWindow(5, 5);
  d->HideDecorationWindow();
  EnableWindow(d->hwnd(), false);
  EnableWindow(d->hwnd(), true);
  // Parameters set before the veil exists keep their values, not the colour.
  d->SetDarkenParameters(100, 10, 50, 5, 90, RGB(200, 0, 0));
  EXPECT_EQ(d->GetBlendInDuration(), 100u);
  EXPECT_EQ(d->GetBlendOutDelay(), 5u);

  ASSERT_TRUE(d->ApplyDialogOptions(darkened_));
  SmartPointer<CQV_DecorationWindow> held = d->Window.Get();
  ASSERT_TRUE(held);
  EXPECT_EQ(held.useCount(), 3);  // the provider, its effect and this copy
  const HWND first = held->hwnd();
  held = SmartPointer<CQV_DecorationWindow>();
  EXPECT_EQ(d->DestroyDecorationWindow(), 1);
  EXPECT_FALSE(IsWindow(first));
  EXPECT_FALSE(d->ShowDarkening(true));

  // A new veil; the dialog object goes while it fades in.
  d->CreateDecorationWindow(d->hwnd());
  const HWND veil = veilOf(*d)->hwnd();
  ReleaseCounter counter;
  d->Window.Add(&counter);
  EnableWindow(d->hwnd(), false);
  ticks(*d, 3);
  const std::string fade = d->GetBlendEffect()->GetAnimationName();
  ASSERT_TRUE(AnimationHelper::Instance()->GetManager()->Contains(fade));
  d.reset();
  EXPECT_EQ(counter.released, 1);
  EXPECT_FALSE(IsWindow(veil));
  runMessagesFor(90);  // the manager drops the fade of the gone veil
  EXPECT_FALSE(AnimationHelper::Instance()->GetManager()->Contains(fade));
}

TEST_F(Darkening, WithoutLayeringTheDialogStaysUndarkenedAndSaysSo) {
  std::vector<std::string> lines;
  setLogSink([&](LogLevel, std::string_view line) { lines.emplace_back(line); });
  setLayeringSupportedForTesting(false);
  auto d = open();
  EXPECT_TRUE(d->ApplyDialogOptions(darkened_));
  EXPECT_EQ(veilOf(*d), nullptr);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("darkening") != std::string::npos && l.find("not supported") != std::string::npos;
  }));
  // Only the dialog and no veil take part in a modal run.
  int topLevelsInside = 0;
  MovedDialog child(kFixed, d->hwnd());
  setModalTestHook([&](HWND w) {
    EXPECT_FALSE(d->ShowDarkening(true));
    for (HWND h = GetWindow(w, GW_HWNDFIRST); h != nullptr; h = GetWindow(h, GW_HWNDNEXT))
      if (IsWindowVisible(h)) ++topLevelsInside;
    EndDialog(w, IDOK);
  });
  EXPECT_EQ(child.DoModal(), IDOK);
  EXPECT_EQ(topLevelsInside, 2);
  EXPECT_TRUE(IsWindowEnabled(d->hwnd()));
}
