#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/QtShellHook.h"
#include "app/ProgressWindow.h"
#include "app/QtUiHook.h"
#include "app/WaitBoxes.h"
#include "engine/PlaybackControl.h"
#include "platform/base/Paths.h"
#include "DSP/EffectRangeProcessor.h"
#include "core/Progress.h"
#include "core/KeyState.h"
#include "core/MainThread.h"
#include "core/Requesters.h"
#include "core/Texts.h"
#include "platform/ui/wnd/CommonDialogs.h"
#include "platform/ui/wnd/Dialog.h"
#include "platform/ui/wnd/Window.h"

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app_ = std::make_unique<QApplication>(argc_, argv_);
  }
  void TearDown() override {
    plat::resetWindowSystemForTesting();
    app_.reset();
  }

 private:
  int argc_ = 1;
  char name_[16] = "app_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

class QtHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    shell_ = std::make_unique<QtShellHook>();
    frame_ = plat::CreateWindowEx(0, "Static", "frame", 0, 0, 0, 0, 0, plat::HWND_MESSAGE, 0);
    shell_->setMainFrame(frame_);
    setShellHook(shell_.get());
    setUiHook(&ui_);
  }
  void TearDown() override {
    plat::setModalTestHook(nullptr);
    setUiHook(nullptr);
    setShellHook(nullptr);
    plat::resetWindowSystemForTesting();
  }
  // Runs the main thread's event loop until done() holds.
  template <typename Done>
  void processUntil(Done done) {
    for (int i = 0; i < 1000 && !done(); ++i)
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }

  std::unique_ptr<QtShellHook> shell_;
  QtUiHook ui_;
  plat::HWND frame_ = nullptr;
};

TEST_F(QtHooks, WorkerMessageBoxIsAnsweredOnTheMainThreadByTheTestHook) {
  std::string text, caption;
  bool onMain = false;
  std::atomic<int> boxes{0};
  plat::setModalTestHook([&](plat::HWND box) {
    text = plat::dlgItemText(box, plat::kMessageBoxTextId);
    caption = plat::windowText(box);
    onMain = IsMainThread();
    plat::SendMessage(plat::GetDlgItem(box, plat::IDNO), plat::BM_CLICK, 0, 0);
    ++boxes;
  });
  int handed = -1;
  std::thread worker([&] { handed = MessageBoxText("Save the changes?", kMbYesNo); });
  worker.join();
  EXPECT_EQ(handed, 1);  // handed to the main thread
  processUntil([&] { return boxes == 1; });
  EXPECT_EQ(boxes, 1);
  EXPECT_TRUE(onMain);
  EXPECT_EQ(text, "Save the changes?");
  EXPECT_EQ(caption, GetProductTitleText());

  // The hook itself, called on a worker, waits for the main thread's answer.
  std::atomic<int> answer{0};
  std::thread direct([&] {
    MessageBoxRequest r;
    r.text = "Direct";
    r.buttons = MessageButtons::YesNoCancel;
    answer = uiHook().messageBox(r);
  });
  processUntil([&] { return boxes == 2; });  // set on the main thread
  direct.join();
  EXPECT_EQ(answer, kIdNo);
  EXPECT_EQ(text, "Direct");
}

TEST_F(QtHooks, RequestsFileAndRequesterTypesMapOntoTheLayer) {
  MessageBoxRequest r;
  r.buttons = MessageButtons::YesNoCancel;
  r.icon = MessageIcon::Warning;
  r.defaultButton = 2;
  r.helpContext = 7;
  EXPECT_EQ(QtUiHook::messageBoxType(r),
            plat::MB_YESNOCANCEL | plat::MB_ICONWARNING | plat::MB_DEFBUTTON3 | plat::MB_HELP);

  RequesterRequest q;
  q.text = "Which?";
  q.buttons = {"One", "Two", "Three", "Four"};
  q.flags = kRequesterCheckBox;
  plat::setModalTestHook([](plat::HWND box) {
    if (plat::HWND check = plat::GetDlgItem(box, plat::kRequesterCheckId))
      plat::SendMessage(check, plat::BM_CLICK, 0, 0);
    plat::SendMessage(plat::GetDlgItem(box, plat::kFirstRequesterButtonId + 3), plat::BM_CLICK, 0,
                      0);
  });
  bool ticked = false;
  EXPECT_EQ(ui_.requesterWithCheckBox(q, ticked), 3);
  EXPECT_TRUE(ticked);
  EXPECT_EQ(ui_.requester(q), 3);
}

TEST_F(QtHooks, TheAbortWindowShowsItsTextAndItsCancelStopsTheWork) {
  plat::clearDialogTemplates();
  ASSERT_GT(plat::loadDialogTemplates(plat::programFolder() / "dialogs"), 0);
  processingCancelState().goOn = 1;
  {
    ShellAbortWindow box("Berechne Audio Effekte .....", 0, nullptr);
    auto w = static_cast<plat::HWND>(shell_->abortWindow());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(plat::IsWindowVisible(w));
    EXPECT_TRUE(shellHook().AbortWindowOpen());
    EXPECT_EQ(plat::dlgItemText(w, kWaitTitleText), "Berechne Audio Effekte .....");
    plat::HWND button = plat::GetDlgItem(w, kAbortButton);
    ASSERT_NE(button, nullptr);
    plat::pumpMessages();
    EXPECT_TRUE(plat::saveWindowPng(w, "abort_window.png"));
    PumpWaitMessages(0);
    EXPECT_EQ(processingCancelState().goOn.load(), 1);
    plat::PostMessage(button, plat::WM_LBUTTONDOWN, plat::MK_LBUTTON, plat::MAKELPARAM(5, 5));
    plat::PostMessage(button, plat::WM_LBUTTONUP, 0, plat::MAKELPARAM(5, 5));
    PumpWaitMessages(0);  // the work's next pump runs the click
    EXPECT_EQ(processingCancelState().goOn.load(), 0);
  }
  EXPECT_EQ(shell_->abortWindow(), nullptr);
  EXPECT_FALSE(shellHook().AbortWindowOpen());
  processingCancelState().goOn = 1;
  SetPlaybackAbortFlag(0);
  plat::clearDialogTemplates();
}

TEST_F(QtHooks, WorkerProgressReachesTheWindowAndCancelIsReported) {
  std::thread worker([&] {
    ui_.beginProgress("Bouncing", "Preparing", true);
    ui_.updateProgress(0.25, "");
    ui_.updateProgress(0.5, "Half way");
  });
  worker.join();
  EXPECT_EQ(ui_.progressWindow(), nullptr);  // not before the main thread runs
  plat::HWND bar = nullptr;
  processUntil([&] {
    plat::HWND w = ui_.progressWindow();
    bar = w ? plat::GetDlgItem(w, ProgressWindow::kBarId) : nullptr;
    return bar && ProgressWindow::barPosition(bar) == 500;
  });
  plat::HWND w = ui_.progressWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(plat::IsWindowVisible(w));
  EXPECT_EQ(plat::windowText(w), "Bouncing");
  EXPECT_EQ(plat::dlgItemText(w, ProgressWindow::kTextId), "Half way");
  // The bar is drawn: the done half in the highlight colour, the rest not.
  plat::pumpMessages();
  plat::Surface s = plat::windowSurface(bar);
  ASSERT_TRUE(s.valid());
  plat::Bgra done = plat::bgraFromColorRef(plat::GetSysColor(plat::COLOR_HIGHLIGHT));
  EXPECT_EQ(s.row32(s.height / 2)[s.width / 4] & 0xFFFFFFu, done);
  EXPECT_NE(s.row32(s.height / 2)[s.width * 3 / 4] & 0xFFFFFFu, done);

  EXPECT_FALSE(ui_.progressCancelled());
  plat::SendMessage(plat::GetDlgItem(w, plat::IDCANCEL), plat::BM_CLICK, 0, 0);
  std::atomic<bool> seen{false};
  std::thread asker([&] { seen = ui_.progressCancelled(); });
  asker.join();
  EXPECT_TRUE(seen);
  EXPECT_TRUE(plat::IsWindow(w));  // the work ends the window, not the button
  ui_.endProgress();
  EXPECT_FALSE(plat::IsWindow(w));

  // Not cancellable: no button; a new run starts uncancelled.
  ui_.beginProgress("Copying", "", false);
  EXPECT_FALSE(ui_.progressCancelled());
  EXPECT_EQ(plat::GetDlgItem(ui_.progressWindow(), plat::IDCANCEL), nullptr);
  ui_.updateProgress(7.0, "");  // clamped
  EXPECT_EQ(
      ProgressWindow::barPosition(plat::GetDlgItem(ui_.progressWindow(), ProgressWindow::kBarId)),
      1000);
  ui_.endProgress();
}

TEST_F(QtHooks, LogEntriesGoToTheCrashFileWithTheHeaderBlock) {
  auto dir = std::filesystem::temp_directory_path() / ("app_log_" + std::to_string(::getpid()));
  shell_->setLogFolder(dir);
  EXPECT_EQ(shellHook().WriteLogEntry("first", true, nullptr, nullptr), 1);
  EXPECT_EQ(shellHook().WriteLogEntry("second", false, nullptr, nullptr), 1);
  std::ifstream in(dir / "crash.log", std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  std::string s = all.str();
  // The header block: two blank lines, 70 dashes, title and date, dashes.
  const std::string dashes(70, '-');
  ASSERT_EQ(s.rfind("\r\n\r\n" + dashes + "\r\n" + GetProductTitleText() + "   ", 0), 0u) << s;
  auto headerEnd = s.find("\r\n" + dashes + "\r\n", dashes.size() + 4);
  ASSERT_NE(headerEnd, std::string::npos);
  EXPECT_EQ(s.substr(headerEnd + dashes.size() + 4), "first\r\nsecond\r\n");
  // A folder that cannot be made answers 0.
  EXPECT_EQ(shellHook().WriteLogEntry("x", false, "Other", "/proc/no/such"), 0);
  std::filesystem::remove_all(dir);
}

TEST_F(QtHooks, MainThreadWakeUpPostingCaptureAndKeyState) {
  std::atomic<bool> ran{false};
  bool ranOnMain = false;
  std::thread worker([&] {
    PostToMainThread([&] {
      ranOnMain = IsMainThread();
      ran = true;
    });
  });
  worker.join();
  processUntil([&] { return ran.load(); });
  EXPECT_TRUE(ranOnMain);

  plat::HWND w = plat::CreateWindowEx(0, "Static", "w", plat::WS_POPUP | plat::WS_VISIBLE, 0, 0, 50,
                                      50, nullptr, 0);
  std::vector<unsigned> seen;
  plat::setThreadMessageHandler([&](const plat::MSG& m) { seen.push_back(m.message); });
  EXPECT_TRUE(shellHook().PostWindowMessage(nullptr, plat::WM_APP + 5, 1, 2));
  EXPECT_FALSE(shellHook().PostWindowMessage(reinterpret_cast<void*>(0x42), plat::WM_APP, 0, 0));
  plat::pumpMessages();
  plat::setThreadMessageHandler(nullptr);
  EXPECT_EQ(seen, std::vector<unsigned>{plat::WM_APP + 5});
  plat::SetCapture(w);
  shellHook().ReleaseMouseCapture();
  EXPECT_EQ(plat::GetCapture(), nullptr);

  QWidget target;
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&target, &down);
  EXPECT_TRUE(IsKeyDown(kVkEscape));
  QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(&target, &up);
  EXPECT_FALSE(IsKeyDown(kVkEscape));
  QApplicationStateChangeEvent active(Qt::ApplicationActive);
  QApplication::sendEvent(qApp, &active);
  EXPECT_TRUE(AppForegroundFlag());
  QApplication::sendEvent(&target, &down);
  QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
  QApplication::sendEvent(qApp, &inactive);
  EXPECT_FALSE(AppForegroundFlag());
  EXPECT_FALSE(IsKeyDown(kVkEscape));  // leaving the foreground releases every key
}

}  // namespace
