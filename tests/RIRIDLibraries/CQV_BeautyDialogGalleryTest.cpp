// Screens of skinned dialogs made from the skin's dialog templates, saved
// in the build folder for a person to look at: the nine-part dialog with
// its bitmap-font caption (active and inactive) and caption buttons, and
// the shaped dialogs (picture, rounded corners, polygon) on the desktop.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQVControlTemplateCacheEntry.h"
#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialog.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

class DialogGallery : public ::testing::Test {
 protected:
  void SetUp() override {
    setMessageClock(&clock_);
    InitGUILibrary(nullptr, nullptr, 12, 1);
    clearDialogTemplates();
    ASSERT_GT(loadDialogTemplates(fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "dialogs"), 0);
    const std::string skin =
        (fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "bitmaps/ririd.4.0/dialogs").string() + "/";
    entry_ = GetGUIUtils().GetTemplateFile(skin.c_str(), "dialogs.ini");
    ASSERT_NE(entry_, nullptr);
  }
  void TearDown() override {
    dialogs_.clear();
    if (entry_ != nullptr) GetGUIUtils().ReleaseTemplateFile(entry_);
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
    clearDialogTemplates();
  }
  // A dialog with the template's look at (x, y), w x h, painted.
  CQV_BeautyDialog* make(const char* look, const char* title, int x, int y, int w, int h) {
    const auto* t = entry_->FindRecord<tagsQVDialogTemplate>(look);
    EXPECT_NE(t, nullptr) << look;
    if (t == nullptr) return nullptr;
    auto d = std::make_unique<CQV_BeautyDialog>(9300, nullptr, 0);
    if (!d->Create(9300, nullptr)) return nullptr;
    for (HWND c : childWindows(d->hwnd())) ShowWindow(c, SW_HIDE);
    SetWindowText(d->hwnd(), title);
    d->ApplyDialogOptions(t);
    SetWindowPos(d->hwnd(), nullptr, x, y, w, h, SWP_NOZORDER);
    ShowWindow(d->hwnd(), SW_SHOW);
    repaint(d.get());
    dialogs_.push_back(std::move(d));
    return dialogs_.back().get();
  }
  static void repaint(CQV_BeautyDialog* d) {
    RedrawWindow(d->hwnd(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    pumpMessages();
  }
  static ColorRef at(const Bitmap& b, int x, int y) {
    return colorRefFromBgra(const_cast<Bitmap&>(b).surface().row32(y)[x]) & 0xFFFFFF;
  }
  ManualClock clock_;
  CQVControlTemplateCacheEntry* entry_ = nullptr;
  std::vector<std::unique_ptr<CQV_BeautyDialog>> dialogs_;
};

TEST_F(DialogGallery, NinePartDialogWithCaptionAndButtons) {
  CQV_BeautyDialog* d = make("Dialog.NinePart", "Nine-part dialog", 40, 40, 260, 150);
  ASSERT_NE(d, nullptr);
  SendMessage(d->hwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  repaint(d);
  EXPECT_TRUE(saveWindowPng(d->hwnd(), "ririd_dialog_ninepart_active.png"));
  auto active = composeWindow(d->hwnd());
  SendMessage(d->hwnd(), WM_ACTIVATE, WA_INACTIVE, 0);
  EXPECT_TRUE(saveWindowPng(d->hwnd(), "ririd_dialog_ninepart_inactive.png"));
  auto inactive = composeWindow(d->hwnd());
  ASSERT_TRUE(active && inactive);
  // The caption's text colours: amber when active, grey when not.
  int amber = 0, grey = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 8; x < 120; ++x) {
      amber += at(*active, x, y) == RGB(255, 214, 140);
      grey += at(*inactive, x, y) == RGB(150, 156, 166);
    }
  EXPECT_GT(amber, 30);
  EXPECT_GT(grey, 30);
  // The nine parts: the corner keeps its 1-pixel rim, the middle stretches.
  EXPECT_EQ(at(*active, 0, 0), RGB(16, 18, 22));
  EXPECT_EQ(at(*active, 259, 149), RGB(16, 18, 22));
  EXPECT_EQ(at(*active, 0, 75), RGB(16, 18, 22));
  CQV_UniButton* close = nullptr;
  ASSERT_TRUE(d->GetCaptionButton(QVBDLG_FLG_CLOSE_BUTTON, &close, nullptr));
  EXPECT_TRUE(saveWindowPng(d->hwnd(), "ririd_dialog_caption_buttons.png"));
}

TEST_F(DialogGallery, ShapedDialogsOnTheDesktop) {
  ASSERT_NE(make("Dialog.Region", "", 10, 10, 240, 160), nullptr);
  ASSERT_NE(make("Dialog.Rounded", "", 270, 10, 200, 120), nullptr);
  ASSERT_NE(make("Dialog.Polygon", "", 490, 10, 180, 140), nullptr);
  const Rect area{0, 0, 690, 190};
  EXPECT_TRUE(saveScreenPng(area, "ririd_dialog_shapes.png"));
  auto screen = composeScreen(area);
  ASSERT_TRUE(screen);
  const ColorRef desktop = at(*screen, 5, 5);
  // Inside each shape the dialog's colour, at its cut corners the desktop.
  EXPECT_EQ(at(*screen, 60, 60), RGB(62, 69, 80));
  EXPECT_EQ(at(*screen, 10 + 238, 10 + 2), desktop);    // bevelled corner of the picture
  EXPECT_EQ(at(*screen, 10 + 120, 10 + 155), desktop);  // the notch
  EXPECT_EQ(at(*screen, 370, 70), RGB(62, 69, 80));
  EXPECT_EQ(at(*screen, 270, 10), desktop);
  EXPECT_EQ(at(*screen, 580, 80), RGB(240, 160, 48));
  EXPECT_EQ(at(*screen, 491, 11), desktop);
  EXPECT_EQ(at(*screen, 490 + 179, 10 + 139), desktop);
}

}  // namespace
