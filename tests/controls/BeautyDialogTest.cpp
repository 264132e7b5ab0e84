// The program's dialog base on real layer windows: the wheel forwarded to
// whatever window the cursor is over, the focus on a button release, and
// the description files of the skin folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWheelEvent>
#include <QWidget>
#include <memory>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQV_Fader.h"
#include "NewStyleMixer/model/SkinFolder.h"
#include "controls/BeautyDialog.h"
#include "core/PathTable.h"
#include "platform/base/Paths.h"
#include "platform/ui/wnd/Dialog.h"

using namespace plat;

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (!QCoreApplication::instance()) app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override {
    resetWindowSystemForTesting();
    app_.reset();
  }

 private:
  int argc_ = 1;
  char name_[16] = "controls_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

constexpr unsigned kPlain = 9700, kWithFader = 9701, kFramed = 9300;
constexpr int kText = 10, kButton = 11, kFader = 12;

// Counts the forwarded wheel a window receives and keeps the last wParam.
struct WheelCounter : WindowBehavior {
  int count = 0;
  WPARAM last = 0;
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_WHEEL_FORWARD) {
      ++count;
      last = wParam;
    }
    return defaultProc(msg, wParam, lParam);
  }
};

class BeautyDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetWindowSystemForTesting();
    setMessageClock(&clock_);
    InitGUILibrary(nullptr, nullptr, 12, 1);
    clearDialogTemplates();
    ASSERT_GT(loadDialogTemplates(programFolder() / "dialogs"), 0);
    auto add = [](unsigned id, const char* caption, int x) {
      DialogTemplate t;
      t.id = static_cast<int>(id);
      t.caption = caption;
      t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT;
      t.rect = {x, 10, x + 150, 110};
      t.fontPoints = 8;
      t.fontFace = "Tahoma";
      t.items.push_back({"Static", kText, "Text", WS_CHILD | WS_VISIBLE, 0, {10, 10, 80, 20}});
      t.items.push_back(
          {"Button", kButton, "Push", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, {10, 70, 60, 84}});
      addDialogTemplate(t);
    };
    add(kPlain, "Receiver", 10);
    add(kWithFader, "Faders", 200);
  }
  void TearDown() override {
    resetWindowSystemForTesting();
    setMessageClock(nullptr);
    setModalTestHook(nullptr);
    clearDialogTemplates();
  }
  static Point centreOnScreen(HWND h) {
    Rect r;
    GetWindowRect(h, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  ManualClock clock_;
};

TEST_F(BeautyDialogTest, TheConstructorPassesOnlyTheDialogFontBitDown) {
  CBeautyDialog d(kPlain, nullptr, BDS_DEFAULT);
  EXPECT_EQ(d.GetStyleFlags(), 0x1C000u);
  EXPECT_EQ(BDS_FORWARDWHEEL | BDS_FOCUSONCLICK | BDS_DIALOGFONT, BDS_DEFAULT);
  CBeautyDialog plain(kPlain, nullptr, BDS_FORWARDWHEEL);
  EXPECT_EQ(plain.GetStyleFlags(), BDS_FORWARDWHEEL);
  // Without the font bit the base builds from the template as it stands.
  EXPECT_FALSE(plain.IsTemplateSubstituted());
}

TEST_F(BeautyDialogTest, TheWheelGoesToTheFaderUnderTheCursorInAnotherDialog) {
  CBeautyDialog receiver(kPlain, nullptr, BDS_DEFAULT), other(kWithFader, nullptr, BDS_DEFAULT);
  ASSERT_TRUE(receiver.Create(kPlain, nullptr));
  ASSERT_TRUE(other.Create(kWithFader, nullptr));
  CQV_Fader fader;
  ASSERT_TRUE(fader.Create(WS_CHILD | WS_VISIBLE, {10, 30, 200, 50}, other.hwnd(), kFader));
  fader.Init(kFader, 100, 50, 50, other.hwnd(), QVF_HORIZONTAL | QVF_SMALLCONTROL, 0, true);
  WheelCounter onFader, onText, onDialog;
  ASSERT_TRUE(attachBehavior(fader.hwnd(), &onFader));
  ASSERT_TRUE(attachBehavior(GetDlgItem(other.hwnd(), kText), &onText));
  ASSERT_TRUE(attachBehavior(other.hwnd(), &onDialog));
  pumpMessages();
  SetFocus(GetDlgItem(receiver.hwnd(), kButton));
  const int before = fader.GetPos();

  // A turn towards the user over the fader, the wheel message going to the
  // receiver (it has the focus) with a point the handler does not use.
  const Point overFader = centreOnScreen(fader.hwnd());
  SetCursorPos(overFader.x, overFader.y);
  EXPECT_EQ(SendMessage(receiver.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -120), MAKELPARAM(1, 1)), 1);
  EXPECT_EQ(onFader.count, 1);
  EXPECT_EQ(static_cast<int64_t>(onFader.last), -120);  // sign-extended
  EXPECT_EQ(static_cast<int32_t>(onFader.last), -120);
  EXPECT_EQ(fader.GetPos(), before - 10);
  EXPECT_EQ(onDialog.count, 0);

  // The same through Qt: the wheel turned over the other dialog's fader
  // reaches the focus window in the receiver, which hands it up to the
  // receiver, which forwards it to the window under the cursor.
  QWidget* host = hostWidget(other.hwnd());
  ASSERT_NE(host, nullptr);
  Rect otherRect;
  GetWindowRect(other.hwnd(), &otherRect);
  const QPointF local(overFader.x - otherRect.left, overFader.y - otherRect.top);
  QWheelEvent up(local, QPointF(overFader.x, overFader.y), QPoint(), QPoint(0, 120), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(host, &up);
  pumpMessages();
  EXPECT_EQ(onFader.count, 2);
  EXPECT_EQ(static_cast<int64_t>(onFader.last), 120);
  EXPECT_EQ(fader.GetPos(), before);

  // Over the static text and over the background nothing moves.
  const Point overText = centreOnScreen(GetDlgItem(other.hwnd(), kText));
  SetCursorPos(overText.x, overText.y);
  SendMessage(receiver.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
  EXPECT_EQ(onText.count, 1);
  Rect r;
  GetWindowRect(other.hwnd(), &r);
  SetCursorPos(r.right - 8, r.bottom - 8);
  SendMessage(receiver.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
  EXPECT_EQ(onDialog.count, 1);
  EXPECT_EQ(fader.GetPos(), before);
  EXPECT_EQ(onFader.count, 2);
  // Over no window at all the wheel is swallowed just the same.
  SetCursorPos(-5000, -5000);
  EXPECT_EQ(SendMessage(receiver.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0), 1);

  ShowWindow(other.hwnd(), SW_SHOW);
  ShowWindow(receiver.hwnd(), SW_SHOW);
  SetActiveWindow(receiver.hwnd());
  pumpMessages();
  EXPECT_TRUE(saveScreenPng({0, 0, 620, 260}, "beauty_dialog_wheel.png"));
  detachBehavior(fader.hwnd(), &onFader);
  detachBehavior(GetDlgItem(other.hwnd(), kText), &onText);
  detachBehavior(other.hwnd(), &onDialog);
}

TEST_F(BeautyDialogTest, WithoutForwardingTheWheelIsNotSentOn) {
  CBeautyDialog receiver(kPlain, nullptr, BDS_FOCUSONCLICK), other(kWithFader, nullptr, 0);
  ASSERT_TRUE(receiver.Create(kPlain, nullptr));
  ASSERT_TRUE(other.Create(kWithFader, nullptr));
  WheelCounter onText;
  ASSERT_TRUE(attachBehavior(GetDlgItem(other.hwnd(), kText), &onText));
  const Point overText = centreOnScreen(GetDlgItem(other.hwnd(), kText));
  SetCursorPos(overText.x, overText.y);
  SendMessage(receiver.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
  EXPECT_EQ(onText.count, 0);
  detachBehavior(GetDlgItem(other.hwnd(), kText), &onText);
}

TEST_F(BeautyDialogTest, AButtonReleaseOnEmptySpaceFocusesTheDialog) {
  CBeautyDialog d(kPlain, nullptr, BDS_DEFAULT), noFocus(kPlain, nullptr, BDS_FORWARDWHEEL);
  ASSERT_TRUE(d.Create(kPlain, nullptr));
  ASSERT_TRUE(noFocus.Create(kPlain, nullptr));
  for (int round = 0; round < 2; ++round) {  // also when it is already active
    SetActiveWindow(d.hwnd());
    SetFocus(GetDlgItem(d.hwnd(), kButton));
    SendMessage(d.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(140, 90));
    EXPECT_EQ(GetFocus(), d.hwnd()) << round;
  }
  HWND button = GetDlgItem(noFocus.hwnd(), kButton);
  SetFocus(button);
  SendMessage(noFocus.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(140, 90));
  EXPECT_EQ(GetFocus(), button);
  EXPECT_EQ(SendMessage(d.hwnd(), WM_USER + 113, 5, 5), 0);
}

// A dialog that lays itself out from a description file when it opens.
class DesignedDialog : public CBeautyDialog {
 public:
  DesignedDialog(unsigned id, const char* file, bool close)
      : CBeautyDialog(id, nullptr, BDS_DEFAULT), file_(file), close_(close) {}
  bool onInitDialog() override {
    CBeautyDialog::onInitDialog();
    RegisterControlName("IDOK", IDOK, nullptr, nullptr);
    loaded = LoadDesignFile(file_, close_, kDesignSubfolder);
    return true;
  }
  bool loaded = false;

 private:
  const char* file_;
  bool close_;
};

TEST_F(BeautyDialogTest, AMissingWizardPageDescriptionEndsThePageWithCancel) {
  DesignedDialog page(kFramed, "CDBWPhase1.ini", true);
  bool shown = false;
  setModalTestHook([&](HWND) { shown = true; });
  EXPECT_EQ(page.DoModal(), IDCANCEL);
  EXPECT_FALSE(page.loaded);
  EXPECT_FALSE(shown);
}

TEST_F(BeautyDialogTest, AMissingManagerDescriptionKeepsTheResourceLayout) {
  DesignedDialog page(kFramed, "CManager.ini", false);
  Rect okBefore;
  setModalTestHook([&](HWND dialog) {
    GetWindowRect(GetDlgItem(dialog, IDOK), &okBefore);
    ScreenToClient(dialog, reinterpret_cast<Point*>(&okBefore.left));
    EXPECT_TRUE(IsWindowVisible(dialog));
    EndDialog(dialog, IDOK);
  });
  EXPECT_EQ(page.DoModal(), IDOK);
  EXPECT_FALSE(page.loaded);
  // Where the template puts OK: 56 dialog units across, not the file's 230.
  EXPECT_LT(okBefore.left, 200);
}

TEST_F(BeautyDialogTest, ADescriptionOfTheSkinFolderLaysTheDialogOut) {
  char folder[260];
  GetBitmapsFolder(folder);
  EXPECT_EQ(std::string(folder), GetPathByIdStatic(118));
  DesignedDialog d(kFramed, "OptionsDlg.ini", true);
  ASSERT_TRUE(d.Create(kFramed, nullptr));
  EXPECT_TRUE(d.loaded);
  Rect window;
  GetWindowRect(d.hwnd(), &window);
  EXPECT_EQ(window.width(), 320);
  EXPECT_EQ(windowText(d.hwnd()), "Options");
}

}  // namespace
