// The program's dialog base over the program's real main frame: two skinned
// dialogs owned by the frame, the wheel turned over one while the other has
// the focus, a button release on empty space, and the description files of
// the skin folder for dialogs that run modally over the frame.
#include <QCoreApplication>
#include <QWheelEvent>
#include <QWidget>

#include "RIRIDLibraries/ririd/Source/CQV_Fader.h"
#include "controls/BeautyDialog.h"
#include "platform/ui/wnd/Dialog.h"
#include "tests/app/OverMainFrame.h"

using namespace plat;

namespace {

constexpr unsigned kReceiverDialog = 9710, kFaderDialog = 9711, kFramed = 9300;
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

class DialogsOverFrame : public OverMainFrame {
 protected:
  void SetUp() override {
    OverMainFrame::SetUp();
    auto add = [](unsigned id, const char* caption, int x) {
      DialogTemplate t;
      t.id = static_cast<int>(id);
      t.caption = caption;
      t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT;
      t.rect = {x, 60, x + 150, 160};
      t.fontPoints = 8;
      t.fontFace = "Tahoma";
      t.items.push_back({"Static", kText, "Pegel", WS_CHILD | WS_VISIBLE, 0, {10, 10, 80, 20}});
      t.items.push_back(
          {"Button", kButton, "Reset", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, {10, 70, 60, 84}});
      addDialogTemplate(t);
    };
    add(kReceiverDialog, "Effekt", 40);
    add(kFaderDialog, "Mixer", 250);
  }
  static Point centreOnScreen(HWND h) {
    Rect r;
    GetWindowRect(h, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
};

TEST_F(DialogsOverFrame, TheWheelMovesTheFaderOfAnotherDialogUnderTheCursor) {
  CBeautyDialog receiver(kReceiverDialog, frame->hwnd(), BDS_DEFAULT),
      mixer(kFaderDialog, frame->hwnd(), BDS_DEFAULT);
  ASSERT_TRUE(receiver.Create(kReceiverDialog, frame->hwnd()));
  ASSERT_TRUE(mixer.Create(kFaderDialog, frame->hwnd()));
  EXPECT_EQ(GetWindow(receiver.hwnd(), GW_OWNER), frame->hwnd());
  CQV_Fader fader;
  ASSERT_TRUE(fader.Create(WS_CHILD | WS_VISIBLE, {10, 30, 200, 50}, mixer.hwnd(), kFader));
  fader.Init(kFader, 100, 50, 50, mixer.hwnd(), QVF_HORIZONTAL | QVF_SMALLCONTROL, 0, true);
  WheelCounter onFader, onText, onDialog, onFrameClient;
  const HWND client = frame->mdiClient();
  ASSERT_NE(client, nullptr);
  ASSERT_TRUE(attachBehavior(fader.hwnd(), &onFader));
  ASSERT_TRUE(attachBehavior(GetDlgItem(mixer.hwnd(), kText), &onText));
  ASSERT_TRUE(attachBehavior(mixer.hwnd(), &onDialog));
  ASSERT_TRUE(attachBehavior(client, &onFrameClient));
  ShowWindow(mixer.hwnd(), SW_SHOW);
  ShowWindow(receiver.hwnd(), SW_SHOW);
  pumpMessages();
  SetActiveWindow(receiver.hwnd());
  SetFocus(GetDlgItem(receiver.hwnd(), kButton));
  const int before = fader.GetPos();

  // A turn towards the user over the mixer's fader; the wheel message goes
  // to the receiver, which has the focus.
  const Point overFader = centreOnScreen(fader.hwnd());
  SetCursorPos(overFader.x, overFader.y);
  ASSERT_EQ(WindowFromPoint(overFader), fader.hwnd());
  EXPECT_EQ(SendMessage(receiver.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -120), MAKELPARAM(1, 1)), 1);
  EXPECT_EQ(onFader.count, 1);
  EXPECT_EQ(static_cast<int64_t>(onFader.last), -120);  // sign-extended
  EXPECT_EQ(fader.GetPos(), before - 10);
  EXPECT_EQ(onDialog.count, 0);

  // The same turned the other way through Qt, over the mixer's window: the
  // event reaches the receiver's focus window, which hands it up.
  QWidget* host = hostWidget(mixer.hwnd());
  ASSERT_NE(host, nullptr);
  Rect mixerRect;
  GetWindowRect(mixer.hwnd(), &mixerRect);
  const QPointF local(overFader.x - mixerRect.left, overFader.y - mixerRect.top);
  QWheelEvent up(local, QPointF(overFader.x, overFader.y), QPoint(), QPoint(0, 120), Qt::NoButton,
                 Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(host, &up);
  pumpMessages();
  EXPECT_EQ(onFader.count, 2);
  EXPECT_EQ(static_cast<int64_t>(onFader.last), 120);
  EXPECT_EQ(fader.GetPos(), before);

  // Over the mixer's text, its background and the frame's own client area
  // the wheel arrives there and nothing moves.
  const Point overText = centreOnScreen(GetDlgItem(mixer.hwnd(), kText));
  SetCursorPos(overText.x, overText.y);
  SendMessage(receiver.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
  EXPECT_EQ(onText.count, 1);
  SetCursorPos(mixerRect.right - 8, mixerRect.bottom - 8);
  SendMessage(receiver.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
  EXPECT_EQ(onDialog.count, 1);
  Rect clientRect;
  GetWindowRect(client, &clientRect);
  const Point overFrame{clientRect.right - 20, clientRect.bottom - 20};
  SetCursorPos(overFrame.x, overFrame.y);
  ASSERT_EQ(WindowFromPoint(overFrame), client);
  EXPECT_EQ(SendMessage(receiver.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0), 1);
  EXPECT_EQ(onFrameClient.count, 1);
  EXPECT_EQ(fader.GetPos(), before);
  EXPECT_EQ(onFader.count, 2);

  SetCursorPos(overFader.x, overFader.y);
  SendMessage(receiver.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
  EXPECT_EQ(fader.GetPos(), before - 10);
  EXPECT_TRUE(saveOverFrame("beauty-dialogs-over-frame.png"));
  detachBehavior(fader.hwnd(), &onFader);
  detachBehavior(GetDlgItem(mixer.hwnd(), kText), &onText);
  detachBehavior(mixer.hwnd(), &onDialog);
  detachBehavior(client, &onFrameClient);
}

TEST_F(DialogsOverFrame, AButtonReleaseOnEmptySpaceTakesTheFocusFromTheFrame) {
  CBeautyDialog d(kReceiverDialog, frame->hwnd(), BDS_DEFAULT);
  ASSERT_TRUE(d.Create(kReceiverDialog, frame->hwnd()));
  ShowWindow(d.hwnd(), SW_SHOW);
  pumpMessages();
  SetActiveWindow(frame->hwnd());
  SetFocus(frame->hwnd());
  ASSERT_NE(GetFocus(), d.hwnd());
  Rect r;
  GetClientRect(d.hwnd(), &r);
  SendMessage(d.hwnd(), WM_LBUTTONUP, 0, MAKELPARAM(r.right - 6, r.bottom - 6));
  EXPECT_EQ(GetFocus(), d.hwnd());
  EXPECT_EQ(SendMessage(d.hwnd(), WM_USER + 113, 5, 5), 0);
}

// A dialog that lays itself out from a description file when it opens.
class DesignedDialog : public CBeautyDialog {
 public:
  DesignedDialog(unsigned id, HWND parent, const char* file, bool close)
      : CBeautyDialog(id, parent, BDS_DEFAULT), file_(file), close_(close) {}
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

TEST_F(DialogsOverFrame, MissingDescriptionsEndOrKeepTheModalDialogsOverTheFrame) {
  DesignedDialog page(kFramed, frame->hwnd(), "CDBWPhase1.ini", true);
  bool shown = false;
  setModalTestHook([&](HWND) { shown = true; });
  EXPECT_EQ(page.DoModal(), IDCANCEL);
  EXPECT_FALSE(page.loaded);
  EXPECT_FALSE(shown);
  EXPECT_TRUE(IsWindowEnabled(frame->hwnd()));

  DesignedDialog manager(kFramed, frame->hwnd(), "CManager.ini", false);
  Rect ok;
  bool frameDisabled = false, saved = false;
  setModalTestHook([&](HWND dialog) {
    frameDisabled = !IsWindowEnabled(frame->hwnd());
    GetWindowRect(GetDlgItem(dialog, IDOK), &ok);
    ScreenToClient(dialog, reinterpret_cast<Point*>(&ok.left));
    saved = saveOverFrame("beauty-dialog-modal-over-frame.png");
    EndDialog(dialog, IDOK);
  });
  EXPECT_EQ(manager.DoModal(), IDOK);
  EXPECT_FALSE(manager.loaded);
  EXPECT_TRUE(frameDisabled);  // modal over its owner
  EXPECT_TRUE(saved);
  EXPECT_LT(ok.left, 200);  // where the template puts OK, not the file's 230
  EXPECT_TRUE(IsWindowEnabled(frame->hwnd()));
}

}  // namespace
