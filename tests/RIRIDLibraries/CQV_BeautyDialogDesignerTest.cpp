// The designer part of the skinned dialog: the name registry, lookups of
// control windows, capturing a running dialog into records, and template
// file entries shared with other dialogs through the template cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "RIRIDLibraries/ririd/Source/CQVControlTemplateCacheEntry.h"
#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialog.h"

using namespace plat;
namespace fs = std::filesystem;

namespace {

constexpr unsigned kFramed = 9300;
constexpr int kApply = 1005, kCaptionText = 1007;

class Designer : public ::testing::Test {
 protected:
  void SetUp() override {
    setMessageClock(&clock_);
    InitGUILibrary(nullptr, nullptr, 12, 1);
    clearDialogTemplates();
    ASSERT_GT(loadDialogTemplates(fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "dialogs"), 0);
    dialog_ = std::make_unique<CQV_BeautyDialog>(kFramed, nullptr, 0);
    ASSERT_TRUE(dialog_->Create(kFramed, nullptr));
  }
  void TearDown() override {
    dialog_.reset();
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
    clearDialogTemplates();
  }
  static std::string skin() {
    return (fs::path(CORVADYNE_TEST_RESOURCE_DIR) / "bitmaps/ririd.4.0/dialogs").string() + "/";
  }
  ManualClock clock_;
  std::unique_ptr<CQV_BeautyDialog> dialog_;
};

TEST_F(Designer, RegistryRefusesMinusOneAndTakenNamesButKeepsCase) {
  CQV_BeautyDialog& d = *dialog_;
  EXPECT_TRUE(d.RegisterControlName("Apply", kApply, nullptr, d.hwnd()));
  EXPECT_FALSE(d.RegisterControlName("Apply", 77, nullptr, nullptr));
  EXPECT_FALSE(d.RegisterControlName("Other", -1, nullptr, nullptr));
  EXPECT_TRUE(d.RegisterControlName("apply", 5, nullptr, nullptr));
  EXPECT_EQ(d.GetControlId("Apply"), kApply);
  EXPECT_EQ(d.GetControlId("apply"), 5);
  EXPECT_EQ(d.GetControlId("Other"), -1);
  EXPECT_EQ(d.GetControlName(5), std::optional<std::string>("apply"));
  EXPECT_EQ(d.GetControlName(6), std::nullopt);
  EXPECT_EQ(d.GetControlParent("Apply"), d.hwnd());
  EXPECT_FALSE(d.CheckControlName("Apply", false));
  EXPECT_TRUE(d.CheckControlName("Fresh", false));
  EXPECT_TRUE(d.CheckControlName("Apply", true));
  // Both name and id must match to unregister.
  EXPECT_FALSE(d.UnregisterControlName("Apply", 5));
  EXPECT_EQ(d.GetControlId("Apply"), kApply);
  EXPECT_TRUE(d.UnregisterControlName("Apply", kApply));
  EXPECT_EQ(d.GetControlId("Apply"), -1);
  EXPECT_FALSE(d.UnregisterControlName("Apply", kApply));
}

TEST_F(Designer, ControlWindowsComeFromTheEntryOrTheDialogsPermanentItems) {
  CQV_BeautyDialog& d = *dialog_;
  // Item 5 does not exist; give the dialog one with a permanent object.
  HWND five = CreateWindowEx(0, "Static", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, d.hwnd(), 5);
  ASSERT_NE(five, nullptr);
  ASSERT_TRUE(d.RegisterControlName("five", 5, nullptr, nullptr));
  ASSERT_TRUE(d.RegisterControlName("zero", 0, nullptr, nullptr));
  EXPECT_EQ(d.GetControlWindow("five"), nullptr);  // no permanent object yet
  WindowBehavior object;
  ASSERT_TRUE(attachBehavior(five, &object));
  EXPECT_EQ(d.GetControlWindow("five"), &object);
  EXPECT_EQ(d.GetControlWindow("zero"), nullptr);
  WindowBehavior own;
  ASSERT_TRUE(d.RegisterControlName("own", 0, &own, nullptr));
  EXPECT_EQ(d.GetControlWindow("own"), &own);
  EXPECT_EQ(d.GetControlWindow("missing"), nullptr);
  detachBehavior(five, &object);
}

TEST_F(Designer, CaptureDialogUpdatesDescribedChildrenAndAddsRegisteredOnes) {
  CQV_BeautyDialog& d = *dialog_;
  HWND apply = GetDlgItem(d.hwnd(), kApply);
  CQV_BeautyDialogDesignerControlRecord described;
  described.name = "Apply";
  described.type = "CQV_UniButton";
  described.window = apply;
  described.rect = {0, 0, 1, 1};
  described.create = true;
  ASSERT_EQ(d.AppendControlRecord(&described), 0);
  EXPECT_EQ(d.AppendControlRecord(nullptr), -1);
  ASSERT_TRUE(d.RegisterControlName("Apply", kApply, nullptr, nullptr));

  // Every registered child is described: only rectangles change.
  EXPECT_EQ(d.CaptureDialog(), 1);
  CQV_BeautyDialogDesignerControlRecord r;
  ASSERT_TRUE(d.GetControlRecord(0, &r));
  Rect window;
  GetWindowRect(apply, &window);
  Point tl{window.left, window.top};
  ScreenToClient(d.hwnd(), &tl);
  EXPECT_EQ(r.rect, (Rect{tl.x, tl.y, tl.x + window.width(), tl.y + window.height()}));
  EXPECT_EQ(r.type, "CQV_UniButton");

  // A registered child without a record is added as "unknown"; the
  // unregistered ones (OK, Cancel) are not captured.
  ASSERT_TRUE(d.RegisterControlName("Title", kCaptionText, nullptr, nullptr));
  EXPECT_EQ(d.CaptureDialog(), 2);
  EXPECT_EQ(d.FindControlRecord("Title", &r), 1);
  EXPECT_EQ(r.type, "unknown");
  EXPECT_FALSE(r.create);
  EXPECT_FALSE(r.valid);
  EXPECT_TRUE(r.owned);  // no object behind it
  EXPECT_EQ(r.window, GetDlgItem(d.hwnd(), kCaptionText));
  EXPECT_EQ(d.CaptureDialog(), 2);
  EXPECT_FALSE(d.GetControlRecord(2, &r));
  EXPECT_FALSE(d.GetControlRecord(0, nullptr));

  CQV_BeautyDialogDesignerInfo info;
  ASSERT_TRUE(d.GetDialogInfo(&info));
  Rect dialogWindow;
  GetWindowRect(d.hwnd(), &dialogWindow);
  EXPECT_EQ(info.dialogRect, dialogWindow);
  EXPECT_FALSE(d.MakeRecordForChild(GetDlgItem(d.hwnd(), IDOK), &r));
  EXPECT_FALSE(d.MakeRecordForChild(nullptr, &r));
}

TEST_F(Designer, ReleasingOneDialogsLayoutLeavesASharedTemplateFileLoaded) {
  CQV_BeautyDialog other(kFramed, nullptr, 0);
  for (CQV_BeautyDialog* d : {dialog_.get(), &other}) {
    d->SetDescriptionFolder(skin());
    d->DialogInfo().dialogTemplateFile = "dialogs.ini";
    d->ReloadTemplateFiles();
    ASSERT_NE(d->GetDialogTemplateFile(), nullptr);
  }
  ASSERT_EQ(dialog_->GetDialogTemplateFile(), other.GetDialogTemplateFile());
  // Only the dialog template file is loaded: TemplateExists needs the
  // control template file, FindTemplateEntry does not.
  EXPECT_FALSE(other.TemplateExists("Dialog.NinePart"));
  EXPECT_EQ(other.FindTemplateEntry("Dialog.NinePart"), other.GetDialogTemplateFile());
  EXPECT_EQ(other.FindTemplateEntry(""), nullptr);

  dialog_->ReleaseLayout();
  EXPECT_EQ(dialog_->GetDialogTemplateFile(), nullptr);
  EXPECT_EQ(dialog_->GetLayoutManager(), nullptr);
  EXPECT_FALSE(dialog_->ApplyLayout(100, 100));
  // The other dialog's use keeps the entry alive and readable.
  CQVControlTemplateCacheEntry* shared = other.GetDialogTemplateFile();
  EXPECT_GE(shared->FindTemplate("Dialog.Rounded"), 0);

  other.DialogInfo().controlTemplateFile = "dialogs.ini";
  other.ReloadTemplateFiles();
  EXPECT_TRUE(other.TemplateExists("Dialog.NinePart"));
  EXPECT_FALSE(other.TemplateExists("Dialog.Nothing"));
  other.DialogInfo().dialogTemplateFile = "no_such_file.ini";
  other.ReloadTemplateFiles();
  EXPECT_EQ(other.GetDialogTemplateFile(), nullptr);
  EXPECT_NE(other.GetControlTemplateFile(), nullptr);
}

}  // namespace
