// Drawn controls on a dialog: the simple control adopting dialog items, the
// drawer and the drawing manager composing, invalidating and routing mouse
// input between overlapping controls.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"
#include "RIRIDLibraries/ririd/Source/CQVMemoryRCDrawingManager.h"
#include "RIRIDLibraries/ririd/Source/CQV_ControlGUIBase.h"
#include "RIRIDLibraries/ririd/Source/CQV_SimpleControl.h"
#include "platform/ui/gdi/DeviceContext.h"

namespace {

using namespace plat;

// A drawn control as the universal button is one: a simple control with a
// drawer whose look is a solid colour, transparent left of `clearLeft`.
class DrawnControl : public CQV_SimpleControl, public CQVMemoryRCDrawer {
 public:
  DrawnControl(Bgra colour, int clearLeft = 0) : colour_(colour), clearLeft_(clearLeft) {}
  ~DrawnControl() override { NotifyDestroyed(this); }

  void Render(int) override {
    ++renders;
    CQVControlRC& rc = ControlRC();
    rc.SetSize(GetSize());
    rc.SetAlphaMode(clearLeft_ > 0);
    rc.BeginDraw(nullptr);
    if (HDC dc = rc.GetDC()) {
      Bitmap* b = dc->selectedBitmap();
      for (int y = 0; y < b->height(); ++y)
        for (int x = 0; x < b->width(); ++x)
          b->surface().row32(y)[x] = x < clearLeft_ ? 0u : (colour_ | 0xFF000000u);
    }
    rc.EndDraw();
  }
  void OnMouseEvent(QVRCMouseEvent* e, bool routed) override {
    events.push_back(e->kind);
    EXPECT_TRUE(routed);
  }
  LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
    QVRCMouseEvent e;
    if (MakeRCMouseEvent(msg, w, l, &e) && IsManaged()) {
      ForwardMouseEvent(&e);
      return 0;
    }
    return CQV_SimpleControl::windowProc(msg, w, l);
  }

  std::vector<int> events;
  int renders = 0;

 private:
  Bgra colour_;
  int clearLeft_;
};

class RecordingHandler : public CQVMemoryRCDrawingHandler {
 public:
  void InvalidateCache(const Rect* r) override { invalidated.push_back(r ? *r : Rect{}); }
  std::vector<Rect> invalidated;
};

// The dialog: records what reaches it from its items.
class ParentLog : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_KEYDOWN) keys.push_back(static_cast<int>(w));
    return defaultProc(msg, w, l);
  }
  std::vector<int> keys;
};

struct PropertyIds : CQVPropertyChangedListener {
  void OnPropertyChanged(CQV_Sender*, int32_t id) override { ids.push_back(id); }
  std::vector<int32_t> ids;
};

class DrawnControls : public ::testing::Test {
 protected:
  void SetUp() override {
    setMessageClock(&clock_);
    dialog_ = createWindowWith(&parent_, 0, "#32770", "Drawn controls", WS_POPUP | WS_VISIBLE,
                               {100, 100, 340, 260}, nullptr, 0);
    // Two overlapping items the controls adopt: A at (20,20)-(120,80), B over
    // its right part at (80,40)-(200,100).
    CreateWindowEx(0, "Static", "Level", WS_CHILD | WS_VISIBLE, 20, 20, 100, 60, dialog_, 101);
    CreateWindowEx(0, "Static", "Pan", WS_CHILD | WS_VISIBLE, 80, 40, 120, 60, dialog_, 102);
  }
  void TearDown() override {
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
  }
  ManualClock clock_;
  ParentLog parent_;
  HWND dialog_ = nullptr;
};

TEST_F(DrawnControls, AdoptedItemsKeepTheirTextPlaceAndSize) {
  DrawnControl a(0x00C04040);
  PropertyIds log;
  a.CQV_ControlBase::AddListener(&log);
  ASSERT_TRUE(a.SubclassDlgItem(101, dialog_));
  EXPECT_EQ(a.GetText(), "Level");
  EXPECT_EQ(a.Position.Get(), (CQVPoint{20, 20}));
  EXPECT_EQ(a.Size.Get(), (CQVSize<int>{100, 60}));
  EXPECT_EQ(a.GetParentWindow(), dialog_);

  // The text lives in the control: a 4-byte buffer takes 3 characters.
  SendMessage(a.hwnd(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Volume"));
  char buffer[8];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(SendMessage(a.hwnd(), WM_GETTEXT, 4, reinterpret_cast<LPARAM>(buffer)), 3);
  EXPECT_STREQ(buffer, "Vol");
  EXPECT_EQ(buffer[4], 'x');
  EXPECT_EQ(SendMessage(a.hwnd(), WM_GETTEXTLENGTH, 0, 0), 6);
  EXPECT_EQ(SendMessage(a.hwnd(), WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer)), 0);

  // A move raises id 7; keys reach the parent with their count and flags.
  a.Position.Set({10, 20});
  EXPECT_EQ(a.Position.Get(), (CQVPoint{10, 20}));
  SendMessage(a.hwnd(), WM_KEYDOWN, VK_SPACE, 1);
  EXPECT_EQ(parent_.keys, std::vector<int>{VK_SPACE});
  EXPECT_EQ(SendMessage(a.hwnd(), WM_GETDLGCODE, 0, 0), 4);

  // Disabling clears state bit 0 and raises id 6 once; again, nothing.
  log.ids.clear();
  EnableWindow(a.hwnd(), false);
  EnableWindow(a.hwnd(), false);
  EXPECT_EQ(std::count(log.ids.begin(), log.ids.end(), QVPROP_STATE), 1);
  EXPECT_EQ(a.State.Get() & 1u, 0u);
  a.Visibility.Set(kVisibilityHidden);
  EXPECT_FALSE(IsWindowVisible(a.hwnd()));
  EXPECT_EQ(a.Visibility.Get(), kVisibilityHidden);
  a.CQV_ControlBase::RemoveListener(&log);
}

TEST_F(DrawnControls, TheManagerComposesInOrderAndRoutesTheMouse) {
  RecordingHandler handler;
  CQVMemoryRCDrawingManager& m = *handler.GetDrawingManager();
  DrawnControl a(0x00C04040);                // opaque reddish
  DrawnControl b(0x004060C0, /*clearLeft=*/60);  // blue, transparent left half
  ASSERT_TRUE(a.SubclassDlgItem(101, dialog_));
  ASSERT_TRUE(b.SubclassDlgItem(102, dialog_));
  EXPECT_TRUE(handler.AddDrawer(&a));
  EXPECT_TRUE(handler.AddDrawer(&b));
  EXPECT_FALSE(handler.AddDrawer(&b));
  EXPECT_EQ(m.GetDrawerCount(), 2u);
  EXPECT_TRUE(a.IsManaged());

  // Invalidating renders the cache and hands the host the rectangle.
  a.Invalidate(true);
  b.Invalidate(true);
  EXPECT_FALSE(a.IsInvalidating());
  EXPECT_EQ(a.renders, 1);
  ASSERT_EQ(handler.invalidated.size(), 2u);
  EXPECT_EQ(handler.invalidated[1], (Rect{80, 40, 200, 100}));
  EXPECT_TRUE(m.IsInvalidated());

  // Compose into a back buffer of the dialog's size: B lies over A.
  CQVControlRC back;
  back.SetSize({240, 160});
  back.BeginDraw(nullptr);
  HDC bdc = back.GetDC();
  ASSERT_NE(bdc, nullptr);
  const Rect all{0, 0, 240, 160};
  HBRUSH panel = CreateSolidBrush(RGB(40, 44, 52));
  FillRect(bdc, &all, panel);
  DeleteObject(panel);
  EXPECT_TRUE(handler.DrawDrawers(&back, &all, 3));
  auto pixel = [&](int x, int y) { return GetPixel(bdc, x, y) & 0xFFFFFF; };
  EXPECT_EQ(pixel(30, 30), colorRefFromBgra(0x00C04040));
  EXPECT_EQ(pixel(150, 70), colorRefFromBgra(0x004060C0));  // B's opaque part
  EXPECT_EQ(pixel(100, 60), colorRefFromBgra(0x00C04040));  // B transparent there: A shows
  EXPECT_EQ(pixel(5, 5), RGB(40, 44, 52));
  EXPECT_FALSE(m.IsInvalidated());
  // The composed back buffer, shown in a window of its own for the eye.
  HWND preview = CreateWindowEx(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 240, 160, nullptr, 0);
  HDC wdc = GetDC(preview);
  back.Draw(wdc, &all, QVRC_DRAW_COPY);
  ReleaseDC(preview, wdc);
  back.EndDraw();
  EXPECT_TRUE(saveWindowPng(preview, "ririd_drawn_controls.png"));

  // Move over A, then over B's opaque part: A gets one leave.
  SendMessage(a.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
  SendMessage(b.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(100, 30));
  SendMessage(b.hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(101, 30));
  EXPECT_EQ(a.events, (std::vector<int>{QVRCMouseEvent::kMove, QVRCMouseEvent::kLeave}));
  EXPECT_EQ(b.events, (std::vector<int>{QVRCMouseEvent::kMove, QVRCMouseEvent::kMove}));
  EXPECT_EQ(m.GetHotDrawer(), &b);

  // A click on B's transparent part, over A, reaches A; the hot one stays.
  a.events.clear();
  b.events.clear();
  SendMessage(b.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
  EXPECT_EQ(a.events, std::vector<int>{QVRCMouseEvent::kButtonDown});
  EXPECT_TRUE(b.events.empty());
  EXPECT_EQ(m.GetHotDrawer(), &b);

  // A removed drawer is cleared as hot and no longer tells the manager.
  EXPECT_TRUE(handler.RemoveDrawer(&b));
  EXPECT_EQ(m.GetHotDrawer(), nullptr);
  EXPECT_TRUE(static_cast<CQVMemoryRCDrawer&>(b).IsEmpty());
  EXPECT_FALSE(b.IsManaged());
  EXPECT_FALSE(handler.RemoveDrawer(&b));
}

TEST_F(DrawnControls, AHiddenDrawerRendersWithoutARectangle) {
  RecordingHandler handler;
  DrawnControl a(0x00C04040);
  ASSERT_TRUE(a.SubclassDlgItem(101, dialog_));
  handler.AddDrawer(&a);
  ShowWindow(a.hwnd(), SW_HIDE);
  a.Invalidate(true);
  EXPECT_EQ(a.renders, 1);
  EXPECT_TRUE(handler.invalidated.empty());
  handler.GetDrawingManager()->OnDrawerShow(&a, true);
  ASSERT_EQ(handler.invalidated.size(), 1u);
  EXPECT_EQ(handler.invalidated[0], (Rect{20, 20, 120, 80}));
}

TEST_F(DrawnControls, ADrawerOutlivingItsManagerNotifiesNobody) {
  DrawnControl a(0x00C04040);
  ASSERT_TRUE(a.SubclassDlgItem(101, dialog_));
  {
    RecordingHandler handler;
    handler.AddDrawer(&a);
    EXPECT_FALSE(static_cast<CQVMemoryRCDrawer&>(a).IsEmpty());
  }
  // AddressSanitizer would stop a notice to the freed manager here.
  EXPECT_TRUE(static_cast<CQVMemoryRCDrawer&>(a).IsEmpty());
  a.Invalidate(true);
  EXPECT_FALSE(a.IsManaged());
}

TEST(LibraryDefaults, SwitchesFontAndMenuRecord) {
  EXPECT_FALSE(SetControlHoverNotify(true));
  EXPECT_TRUE(SetControlHoverNotify(false));
  LogFont lf;
  CopyDefaultLogFont(&lf);
  EXPECT_STREQ(lf.lfFaceName, "Arial");
  EXPECT_EQ(lf.lfHeight, 10);
  EXPECT_EQ(lf.lfQuality, 4);
  CopyDefaultLogFont(nullptr);
  CQVMenuTemplateRecord menu;
  menu.options = 7;
  menu.textColor = 5;
  InitMenuTemplateRecord(&menu);
  EXPECT_EQ(menu.itemWidth, 5);
  EXPECT_EQ(menu.textHeight, 11);
  EXPECT_EQ(menu.disabledTextColor, 0x808080u);
  EXPECT_EQ(menu.bkgColor, 0x3000u);
  EXPECT_EQ(menu.textColor, 0u);
  EXPECT_EQ(menu.options, 7u);  // left for the template cache
  uint16_t cursors[3];
  GetDefaultEditCursors(cursors);
  EXPECT_EQ(cursors[0], 0xFFFF);
  EXPECT_EQ(CQV_ControlGUIBase::ToColorRef({300, 2, 3, 0}), RGB(44, 2, 3));
}

}  // namespace
