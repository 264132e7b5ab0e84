// RedrawWindow's flags and the update region calls around it, as the
// paint messages they cause.
#include <gtest/gtest.h>

#include <optional>

#include "platform/ui/wnd/Window.h"
#include "tests/platform/ui/WndRecorder.h"

namespace plat {
namespace {

class WndRedraw : public WndMessage {
 protected:
  // P (40x40) with children a at (0, 0) and b at (20, 20), both 10x10.
  void SetUp() override {
    WndMessage::SetUp();
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "RedrawTest";
    WNDCLASS existing;
    if (!GetClassInfo(wc.lpszClassName, &existing)) RegisterClass(wc);
    for (Recorder* r : {&P_, &a_, &b_})
      r->filter_ = [](UINT m) { return m == WM_PAINT || m == WM_ERASEBKGND || m == WM_NCPAINT; };
    p = make(&P_, "P", WS_POPUP | WS_VISIBLE, {0, 0, 40, 40}, nullptr, 0, "RedrawTest");
    a = make(&a_, "a", WS_CHILD | WS_VISIBLE, {0, 0, 10, 10}, p, 1, "RedrawTest");
    b = make(&b_, "b", WS_CHILD | WS_VISIBLE, {20, 20, 30, 30}, p, 2, "RedrawTest");
    pumpMessages();
    log_.clear();
  }
  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(log_);
    return out;
  }
  Recorder P_{&log_, "P"}, a_{&log_, "a"}, b_{&log_, "b"};
  HWND p = nullptr, a = nullptr, b = nullptr;
};

using Log = std::vector<std::string>;

TEST_F(WndRedraw, FlagsDecideWhatIsPaintedAndWhen) {
  struct Case {
    const char* name;
    UINT before;  // a first call on the whole of P, 0 for none
    UINT flags;
    std::optional<Rect> rect;
    Log during, after;  // messages inside the call, then from the pump
  };
  const UINT inv = RDW_INVALIDATE;
  const Case cases[] = {
      {"invalidate", 0, inv, std::nullopt, {}, {"P PAINT"}},
      {"erase", 0, inv | RDW_ERASE, std::nullopt, {}, {"P PAINT", "P ERASEBKGND"}},
      {"update now",
       0,
       inv | RDW_ERASE | RDW_UPDATENOW,
       std::nullopt,
       {"P PAINT", "P ERASEBKGND"},
       {}},
      {"all children",
       0,
       inv | RDW_ALLCHILDREN | RDW_UPDATENOW,
       std::nullopt,
       {"P PAINT", "a PAINT", "b PAINT"},
       {}},
      {"no children", 0, inv | RDW_NOCHILDREN | RDW_UPDATENOW, std::nullopt, {"P PAINT"}, {}},
      {"children under the rectangle only",
       0,
       inv | RDW_ALLCHILDREN,
       Rect{5, 5, 15, 15},
       {},
       {"P PAINT", "a PAINT"}},
      {"erase now", inv | RDW_ERASE, RDW_ERASENOW, std::nullopt, {"P ERASEBKGND"}, {"P PAINT"}},
      {"validate", inv | RDW_ERASE, RDW_VALIDATE, std::nullopt, {}, {}},
      {"validate part",
       inv | RDW_ERASE,
       RDW_VALIDATE,
       Rect{0, 0, 40, 20},
       {},
       {"P PAINT", "P ERASEBKGND"}},
      {"no erase", inv | RDW_ERASE, inv | RDW_NOERASE, std::nullopt, {}, {"P PAINT"}},
      {"frame", 0, inv | RDW_FRAME | RDW_UPDATENOW, std::nullopt, {"P NCPAINT", "P PAINT"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) RedrawWindow(p, nullptr, nullptr, c.before);
    const Rect* r = c.rect ? &*c.rect : nullptr;
    ASSERT_TRUE(RedrawWindow(p, r, nullptr, c.flags));
    EXPECT_EQ(take(), c.during);
    pumpMessages();
    EXPECT_EQ(take(), c.after);
  }
}

TEST_F(WndRedraw, ARegionInvalidatesOnlyItsShape) {
  Region g = Region::combine(Region::fromRect({0, 0, 5, 5}), Region::fromRect({30, 30, 35, 35}),
                             RegionOp::Or);
  ASSERT_TRUE(RedrawWindow(p, nullptr, &g, RDW_INVALIDATE | RDW_ALLCHILDREN));
  Rect r;
  ASSERT_TRUE(GetUpdateRect(p, &r, false));
  EXPECT_EQ(r, (Rect{0, 0, 35, 35}));
  ASSERT_TRUE(GetUpdateRect(a, &r, false));
  EXPECT_EQ(r, (Rect{0, 0, 5, 5}));
  EXPECT_FALSE(GetUpdateRect(b, &r, false));  // the shape misses b
  EXPECT_FALSE(RedrawWindow(reinterpret_cast<HWND>(0x7FFFFFF0), nullptr, nullptr, RDW_INVALIDATE));
}

TEST_F(WndRedraw, UpdateRegionCallsWorkTogether) {
  Rect r{1, 1, 1, 1};
  EXPECT_FALSE(GetUpdateRect(p, &r, false));
  EXPECT_EQ(r, Rect{});
  EXPECT_TRUE(UpdateWindow(p));  // nothing to paint
  EXPECT_EQ(take(), Log{});

  const Rect corner{0, 0, 10, 10}, middle{20, 20, 30, 30};
  InvalidateRect(p, &corner, true);
  InvalidateRect(p, &middle, false);
  ASSERT_TRUE(GetUpdateRect(p, &r, false));
  EXPECT_EQ(r, (Rect{0, 0, 30, 30}));
  ValidateRect(p, &corner);
  ASSERT_TRUE(GetUpdateRect(p, &r, false));
  EXPECT_EQ(r, (Rect{20, 20, 30, 30}));
  // Asking with erase erases now; the paint then has nothing left to erase.
  ASSERT_TRUE(GetUpdateRect(p, &r, true));
  EXPECT_EQ(take(), Log{"P ERASEBKGND"});
  InvalidateRect(a, nullptr, false);
  EXPECT_TRUE(UpdateWindow(p));  // paints P alone, at once
  EXPECT_EQ(take(), Log{"P PAINT"});
  EXPECT_FALSE(GetUpdateRect(p, nullptr, false));

  // Validating everything drops the pending erase with the region.
  InvalidateRect(p, nullptr, true);
  ValidateRect(p, nullptr);
  InvalidateRect(p, nullptr, false);
  UpdateWindow(p);
  EXPECT_EQ(take(), Log{"P PAINT"});
  pumpMessages();
  EXPECT_EQ(take(), Log{"a PAINT"});
}

}  // namespace
}  // namespace plat
