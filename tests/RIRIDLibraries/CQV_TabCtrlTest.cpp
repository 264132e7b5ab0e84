// The library's tab control: buttons in place of the tabs that select them
// with TCN_SELCHANGE to the parent and keep one checked, the button row laid
// out along the control on paint, the page offered to the listeners, and
// rows without buttons; driven by messages to the real buttons.
#include "RIRIDLibraries/ririd/Source/CQV_TabCtrl.h"

#include <gtest/gtest.h>

#include "tests/RIRIDLibraries/DrawingKit.h"

namespace {

using namespace plat;

class NotifyLog : public WindowBehavior {
 public:
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_NOTIFY) {
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      codes.push_back(static_cast<int>(hdr->code));
      from = hdr->hwndFrom;
      id = hdr->idFrom;
    }
    return defaultProc(msg, wParam, lParam);
  }
  std::vector<int> codes;
  HWND from = nullptr;
  UINT_PTR id = 0;
};

class PageLog : public CQV_TabCtrlListener {
 public:
  void OnPaintPage(CQV_Sender*, HDC dc, const Rect* page) override {
    pages.push_back(*page);
    dc->fillSolidRect(*page, RGB(30, 60, 90));
  }
  std::vector<Rect> pages;
};

class TabCtrlWrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    setMessageClock(&clock_);
    dialog_ = createWindowWith(&parent_, 0, "#32770", "", WS_POPUP | WS_VISIBLE, {0, 0, 360, 280},
                               nullptr, 0);
    drawkit::fill24(face_, 80, 20, RGB(70, 80, 100));
    drawkit::fill24(pressed_, 80, 20, RGB(200, 150, 60));
    ASSERT_TRUE(tab_.Create(WS_CHILD | WS_VISIBLE, {20, 40, 320, 240}, dialog_, 70));
    tab_.m_dwFlags = QVTC_FLG_BUTTONS;
    const char* names[3] = {"Mixer", "Effects", "I/O"};
    for (int i = 0; i < 3; ++i) {
      TCITEM item;
      item.mask = TCIF_TEXT;
      item.pszText = const_cast<char*>(names[i]);
      SendMessage(tab_.hwnd(), TCM_INSERTITEM, static_cast<WPARAM>(i),
                  reinterpret_cast<LPARAM>(&item));
      auto row = std::make_unique<tagSQVTCButton>();
      row->name = names[i];
      row->button = std::make_unique<CQV_UniButton>();
      tagSQVCFGUniButton rec;
      rec.options = QVB_OPT_CREATE | QVB_OPT_INIT;
      rec.style = WS_CHILD | WS_VISIBLE;
      rec.position = {100 * i, 40, 100 * i + 80, 60};  // laid out on paint
      rec.standardDib = &face_;
      rec.pressedDib = &pressed_;
      ASSERT_TRUE(row->button->Setup(dialog_, static_cast<unsigned>(80 + i), &rec));
      row->button->SetText(names[i]);
      row->button->CQV_UniButtonListenerAccu::AddListener(
          static_cast<CQV_UniButtonListener*>(&tab_), 0);
      tab_.m_Buttons.push_back(std::move(row));
    }
  }
  void TearDown() override {
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
  }
  CQV_UniButton* button(int i) { return tab_.m_Buttons[static_cast<std::size_t>(i)]->button.get(); }
  std::vector<int> checks() {
    std::vector<int> out;
    for (int i = 0; i < 3; ++i) out.push_back(button(i)->GetCheck());
    return out;
  }
  ManualClock clock_;
  NotifyLog parent_;
  HWND dialog_ = nullptr;
  CQV_DIB face_, pressed_;
  CQV_TabCtrl tab_;
};

TEST_F(TabCtrlWrapper, APressSelectsTheTabAndTheReleaseChecksIt) {
  button(0)->SetCheck(true, false);
  button(2)->SetCheck(true, false);
  SendMessage(button(1)->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(SendMessage(tab_.hwnd(), TCM_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(parent_.codes, (std::vector<int>{-551}));
  EXPECT_EQ(parent_.from, tab_.hwnd());
  EXPECT_EQ(parent_.id, 70u);
  EXPECT_EQ(checks(), (std::vector<int>{0, 0, 0}));
  SendMessage(button(1)->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(checks(), (std::vector<int>{0, 1, 0}));
  // Clicks on the control itself are ignored.
  Rect first;
  SendMessage(tab_.hwnd(), TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
  SendMessage(tab_.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(first.left + 5, first.top + 5));
  EXPECT_EQ(SendMessage(tab_.hwnd(), TCM_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(parent_.codes.size(), 1u);
  // Without the buttons flag the presses do nothing.
  tab_.m_dwFlags = 0;
  SendMessage(button(2)->hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessage(button(2)->hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(SendMessage(tab_.hwnd(), TCM_GETCURSEL, 0, 0), 1);
}

TEST_F(TabCtrlWrapper, PaintLaysTheButtonsOutAndOffersThePageBelowThem) {
  PageLog pages;
  tab_.AddListener(&pages);
  tab_.m_dwFlags = QVTC_FLG_BUTTONS | QVTC_FLG_PAINTPAGE;
  SendMessage(tab_.hwnd(), TCM_SETCURSEL, 2, 0);
  InvalidateRect(tab_.hwnd(), nullptr, true);
  UpdateWindow(tab_.hwnd());
  ASSERT_EQ(pages.pages.size(), 1u);
  EXPECT_EQ(pages.pages[0], (Rect{0, 20, 300, 200}));  // the client area below the row
  const Rect expected[3] = {{20, 40, 100, 60}, {100, 40, 180, 60}, {180, 40, 260, 60}};
  for (int i = 0; i < 3; ++i) {
    Rect r;
    tab_.GetItemRect(i, &r);
    EXPECT_EQ(r, expected[i]) << i;
  }
  EXPECT_EQ(checks(), (std::vector<int>{0, 0, 1}));  // the selection's button
  // A hidden button keeps its place out of the row.
  ShowWindow(button(1)->hwnd(), SW_HIDE);
  InvalidateRect(tab_.hwnd(), nullptr, true);
  UpdateWindow(tab_.hwnd());
  Rect third;
  tab_.GetItemRect(2, &third);
  EXPECT_EQ(third.left, 100);
}

TEST_F(TabCtrlWrapper, RowsWithoutButtonWindowsAndBadIndexesGiveEmptyRectangles) {
  auto row = std::make_unique<tagSQVTCButton>();
  row->name = "empty";
  tab_.m_Buttons.push_back(std::move(row));
  auto unmade = std::make_unique<tagSQVTCButton>();
  unmade->button = std::make_unique<CQV_UniButton>();  // never set up
  tab_.m_Buttons.push_back(std::move(unmade));
  for (int index : {3, 4, 5, -1}) {
    Rect r{1, 2, 3, 4};
    tab_.GetItemRect(index, &r);
    EXPECT_EQ(r, Rect{}) << index;
  }
  tab_.GetItemRect(0, nullptr);
  EXPECT_EQ(tab_.FindButton(button(2)), 2);
  EXPECT_EQ(tab_.FindButton(nullptr), -1);
  CQV_UniButton stranger;
  EXPECT_EQ(tab_.FindButton(&stranger), -1);
  // Painting with the rows that lack windows still lays the others out.
  PageLog pages;
  tab_.AddListener(&pages);
  tab_.m_dwFlags = QVTC_FLG_BUTTONS | QVTC_FLG_PAINTPAGE;
  UpdateWindow(tab_.hwnd());
  InvalidateRect(tab_.hwnd(), nullptr, true);
  UpdateWindow(tab_.hwnd());
  EXPECT_FALSE(pages.pages.empty());
  tab_.UpdateButtonStates(7, true);
  EXPECT_EQ(checks(), (std::vector<int>{0, 0, 0}));
}

}  // namespace
