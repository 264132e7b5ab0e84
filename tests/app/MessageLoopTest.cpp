// The message loop's steps in the window layer: paced idle work on the
// layer's manual clock, and keys routed from Qt input through the shortcut
// tables, the key-sequence detector and the scrub keys.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <stdexcept>
#include <vector>

#include "app/MessageLoop.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "engine/PlaySpeed.h"
#include "platform/ui/wnd/Window.h"
#include "transport/ScrubState.h"

using namespace plat;

namespace {

HWND g_frame = nullptr;

// Stands in for the frame's accelerators: records the keys that reach the
// shortcut tables and the commands the frame receives.
class Accelerators : public WindowBehavior {
 public:
  bool preTranslateMessage(MSG* msg) override {
    if (msg->message == WM_KEYDOWN) keys.push_back(static_cast<unsigned>(msg->wParam));
    return false;
  }
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COMMAND) commands.push_back(static_cast<int>(wParam));
    if (msg == 0x0363) ++idleUpdates;  // WM_IDLEUPDATECMDUI
    if (msg == WM_USER + 7) throw std::runtime_error("handler fault");
    return defaultProc(msg, wParam, lParam);
  }
  std::vector<unsigned> keys;
  std::vector<int> commands;
  int idleUpdates = 0;
};

class MessageLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    clock.set(100000);
    setMessageClock(&clock);
    LoadIniSwitches("/nonexistent/none.ini");  // the built-in values, loaded
    LoadIniTypedSettings("/nonexistent/none.ini");
    RegisterFrameOrViewClass();
    frame = createWindowWith(&accelerators, 0, kFrameOrViewClass, "frame",
                             WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 50, 650, 450}, nullptr, 0);
    ASSERT_NE(frame, nullptr);
    g_frame = frame;
    keyRoutingServices() = KeyRoutingServices{};
    keyRoutingServices().mainFrame = [] { return g_frame; };
    LastIdleTick = 0;
    FastIdleMode = 0;
    KeySequenceState = KeySequenceTime = 0;
    AppShortcutsEnabled = 1;
    app::InstallMessageLoop();
  }
  void TearDown() override {
    app::UninstallMessageLoop();
    keyRoutingServices() = KeyRoutingServices{};
    DestroyWindow(frame);
    g_frame = nullptr;
    setMessageClock(nullptr);
    ResetIniSwitches();
    SetPlaySpeed(0);
  }
  HWND child(const char* cls) {
    HWND h = CreateWindowEx(0, cls, "", WS_CHILD | WS_VISIBLE, 10, 10, 200, 24, frame, 1);
    SetFocus(h);
    return h;
  }
  // Real input: a Qt key event to the frame's host, 10 ms after the last.
  void key(int qtKey, bool down, Qt::KeyboardModifiers mods = Qt::NoModifier,
           const QString& text = {}) {
    clock.advance(10);
    QKeyEvent e(down ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, mods, text);
    QCoreApplication::sendEvent(hostWidget(frame), &e);
  }
  void tap(int qtKey, const QString& text = {}) {
    key(qtKey, true, Qt::NoModifier, text);
    key(qtKey, false, Qt::NoModifier, text);
  }
  ManualClock clock;
  Accelerators accelerators;
  HWND frame = nullptr;
};

TEST_F(MessageLoop, OnlyKeyAndButtonMessagesRestartPacedIdleWork) {
  HWND view = child(kFrameOrViewClass);
  PostMessage(view, WM_LBUTTONDOWN, 0, 0);
  pumpMessages();
  const int first = IdleWorkPasses();
  EXPECT_EQ(accelerators.idleUpdates, 1);
  // Timers, program messages and driver messages never wake it, not even
  // once the interval is over.
  for (UINT m : {UINT{WM_TIMER}, UINT{WM_USER + 1}, UINT{0x3BD}, UINT{0x3C3}, UINT{WM_APP + 2}}) {
    SCOPED_TRACE(m);
    clock.advance(700);
    PostMessage(view, m, 0, 0);
    pumpMessages();
    EXPECT_EQ(IdleWorkPasses(), first);
  }
  // A key press runs it at once, 10 ms after the last pass.
  LastIdleTick = static_cast<uint32_t>(clock.nowMs());
  clock.advance(10);
  PostMessage(view, WM_KEYDOWN, 'Q', 1);
  pumpMessages();
  EXPECT_EQ(IdleWorkPasses(), first + 1);
  EXPECT_EQ(LastIdleTick, static_cast<uint32_t>(clock.nowMs()));
}

TEST_F(MessageLoop, IdlePassesArePacedOnTheSignedClock) {
  struct Case {
    const char* name;
    int fast;
    uint32_t last;
    uint32_t now;
    bool runs;
  } cases[] = {
      {"within 500 ms", 0, 5000, 5499, false},
      {"at 500 ms", 0, 5000, 5500, true},
      {"same tick", 0, 5000, 5000, true},
      {"clock went back", 0, 5000, 4000, true},
      {"signed wrap: now below the last tick", 0, 0x7FFFFFF0u, 0x80000005u, true},
      {"fast: 49 ms", 1, 5000, 5049, false},
      {"fast: 50 ms", 1, 5000, 5050, true},
      {"fast: 100 ms (slow would wait)", 1, 5000, 5100, true},
      {"zero forces the pass", 0, 0, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FastIdleMode = c.fast;
    LastIdleTick = c.last;
    clock.set(c.now);
    const int before = IdleWorkPasses();
    const bool more = app::OnIdle(0);
    EXPECT_EQ(IdleWorkPasses() - before, c.runs ? 1 : 0);
    EXPECT_EQ(more, c.runs);
    EXPECT_EQ(LastIdleTick, c.runs ? c.now : c.last);
  }
  // Two passes in a row within 500 ms do the work once; later calls of one
  // pass are not paced and do not repeat it.
  FastIdleMode = 0;
  LastIdleTick = 0;
  clock.set(9000);
  const int before = IdleWorkPasses();
  EXPECT_TRUE(app::OnIdle(0));
  EXPECT_FALSE(app::OnIdle(1));
  clock.set(9300);
  EXPECT_FALSE(app::OnIdle(0));
  EXPECT_EQ(IdleWorkPasses() - before, 1);
}

TEST_F(MessageLoop, LettersInAnEditOfACaptionedViewFireNoShortcut) {
  // The keyboard input of plug-in editor frames is off, so the captioned
  // frame alone keeps no key (that rule has its own test).
  SetIniValue(122, 0);
  keyRoutingServices().activeProjectHasView = [] { return 1; };
  keyRoutingServices().hasActiveInPlaceEdit = [] { return 1; };
  HWND edit = child("Edit");
  ASSERT_TRUE(IsInCaptionedFrameOrView(edit));
  ASSERT_TRUE(IsEditControlWindow(edit));
  struct Case {
    int qt;
    unsigned vk;
    bool reaches;
  } cases[] = {
      {Qt::Key_Q, 'Q', false},       {Qt::Key_S, 'S', false},         {Qt::Key_Space, VK_SPACE, false},
      {Qt::Key_5, '5', false},       {Qt::Key_Return, VK_RETURN, true}, {Qt::Key_Escape, VK_ESCAPE, true},
      {Qt::Key_PageUp, VK_PRIOR, true}, {Qt::Key_PageDown, VK_NEXT, true},
      {Qt::Key_Up, VK_UP, true},     {Qt::Key_Down, VK_DOWN, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vk);
    accelerators.keys.clear();
    tap(c.qt);
    EXPECT_EQ(accelerators.keys, c.reaches ? std::vector<unsigned>{c.vk} : std::vector<unsigned>{});
  }
  // Without the in-place edit the same letter reaches the tables.
  keyRoutingServices().hasActiveInPlaceEdit = [] { return 0; };
  accelerators.keys.clear();
  tap(Qt::Key_Q, "q");
  EXPECT_EQ(accelerators.keys, std::vector<unsigned>{'Q'});
  // The mixer's inline edit keeps letters, and passes the navigation keys.
  WNDCLASS mixerEdit;
  mixerEdit.lpfnWndProc = &DefWindowProc;
  mixerEdit.lpszClassName = "MixerEdit";
  if (!GetClassInfo("MixerEdit", &mixerEdit)) RegisterClass(mixerEdit);
  child("MixerEdit");
  accelerators.keys.clear();
  tap(Qt::Key_Q, "q");
  tap(Qt::Key_Up);
  EXPECT_EQ(accelerators.keys, std::vector<unsigned>{VK_UP});
}

TEST_F(MessageLoop, CaptionedViewSettingLeavesOnlyTheSpaceBar) {
  HWND view = child(kFrameOrViewClass);
  struct Case {
    int setting;
    int qt;
    unsigned vk;
    bool reaches;
  } cases[] = {
      {0, Qt::Key_Q, 'Q', true},          {1, Qt::Key_Q, 'Q', false},
      {1, Qt::Key_Return, VK_RETURN, false}, {1, Qt::Key_Space, VK_SPACE, true},
      {2, Qt::Key_Space, VK_SPACE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.setting << " " << c.vk);
    SetIniValue(122, c.setting);
    accelerators.keys.clear();
    tap(c.qt);
    EXPECT_EQ(!accelerators.keys.empty(), c.reaches);
  }
  // Outside a captioned frame the setting does nothing.
  ModifyStyle(frame, WS_CAPTION, 0);
  EXPECT_FALSE(IsInCaptionedFrameOrView(view));
  SetIniValue(122, 1);
  accelerators.keys.clear();
  tap(Qt::Key_Q);
  EXPECT_EQ(accelerators.keys, std::vector<unsigned>{'Q'});
  // With the shortcuts turned off nothing reaches them.
  DisableAppShortcuts();
  accelerators.keys.clear();
  tap(Qt::Key_W);
  EnableAppShortcuts();
  EXPECT_TRUE(accelerators.keys.empty());
}

TEST_F(MessageLoop, TriggerKeyThreeTimesThenIPostsTheAdministrationCommand) {
  SetIniValue(122, 0);
  child(kFrameOrViewClass);
  ASSERT_EQ(GetIniValue(91), 17);  // Ctrl
  for (int i = 0; i < 3; ++i) tap(Qt::Key_Control);
  accelerators.keys.clear();
  tap(Qt::Key_I, "i");
  pumpMessages();
  EXPECT_EQ(accelerators.commands, std::vector<int>{32975});
  EXPECT_TRUE(accelerators.keys.empty()) << "the 'I' is consumed";
  // A pause beyond 1500 ms starts over; two taps are not enough.
  accelerators.commands.clear();
  tap(Qt::Key_Control);
  tap(Qt::Key_Control);
  clock.advance(1600);
  tap(Qt::Key_Control);
  tap(Qt::Key_I, "i");
  tap(Qt::Key_Control);
  tap(Qt::Key_Control);
  tap(Qt::Key_I, "i");
  pumpMessages();
  EXPECT_TRUE(accelerators.commands.empty());
  // With setting 91 at 0 the detector is off.
  SetIniValue(91, 0);
  for (int i = 0; i < 3; ++i) tap(Qt::Key_Control);
  tap(Qt::Key_I, "i");
  pumpMessages();
  EXPECT_TRUE(accelerators.commands.empty());
}

TEST_F(MessageLoop, HeldLeftThenRightScrubsForwardAndReleasingRightKeepsTheSpeed) {
  SetIniValue(122, 0);
  child(kFrameOrViewClass);
  ScrubInitDefaults();
  MainSettings.ScrubbingSpeed = 0.25f;
  key(Qt::Key_Left, true);
  EXPECT_DOUBLE_EQ(GetPlaySpeed(0), -0.25);
  key(Qt::Key_Right, true);
  EXPECT_DOUBLE_EQ(GetPlaySpeed(0), 0.25);
  EXPECT_EQ(GetScrubState(1)->keyScrub, 1);
  key(Qt::Key_Right, false);  // Left still held
  EXPECT_DOUBLE_EQ(GetPlaySpeed(0), 0.25);
  EXPECT_EQ(GetScrubState(1)->active, 0) << "the scrub is not stopped";
  key(Qt::Key_Left, false);
  EXPECT_DOUBLE_EQ(GetPlaySpeed(0), 0.0);
  EXPECT_EQ(GetScrubState(1)->active, 1);
  EXPECT_EQ(GetScrubState(1)->startFlag2, 1);
  // Shift halves the speed.
  key(Qt::Key_Shift, true, Qt::ShiftModifier);
  key(Qt::Key_Right, true, Qt::ShiftModifier);
  EXPECT_DOUBLE_EQ(GetPlaySpeed(0), 0.125);
  key(Qt::Key_Right, false, Qt::ShiftModifier);
  key(Qt::Key_Shift, false);
}

TEST_F(MessageLoop, KeyStateWordsFollowDownRepeatAndUp) {
  child(kFrameOrViewClass);
  clock.advance(10);
  QKeyEvent down(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q");
  QCoreApplication::sendEvent(hostWidget(frame), &down);
  EXPECT_EQ(KeyIsDown, 1);
  EXPECT_EQ(LastInputKind, kInputKeyDown);
  EXPECT_EQ(KeyRepeatState, 0);
  clock.advance(10);
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q", true);
  QCoreApplication::sendEvent(hostWidget(frame), &repeat);
  EXPECT_EQ(KeyRepeatState, 1);
  KeyRepeatState = 2;  // another part handles the held key
  QCoreApplication::sendEvent(hostWidget(frame), &repeat);
  EXPECT_EQ(KeyRepeatState, 2);
  key(Qt::Key_Q, false);
  EXPECT_EQ(KeyIsDown, 0);
  EXPECT_EQ(KeyRepeatState, -2);
  key(Qt::Key_Q, true);
  key(Qt::Key_Q, false);
  EXPECT_EQ(KeyRepeatState, 0);
  // A mouse release clears the held key command.
  HeldKeyCommand = 33797;
  PostMessage(frame, WM_LBUTTONUP, 0, 0);
  pumpMessages();
  EXPECT_EQ(HeldKeyCommand, 0);
  EXPECT_EQ(LastInputKind, kInputMouse);
  EXPECT_EQ(IsKeyHeldForMouse(static_cast<int>(VK_SHIFT)), 0);
}

TEST_F(MessageLoop, AFaultInAHandlerIsStoppedAndTheLoopGoesOn) {
  const int before = app::GuardedFaults();
  PostMessage(frame, WM_USER + 7, 0, 0);
  PostMessage(frame, WM_COMMAND, 4711, 0);
  pumpMessages();
  EXPECT_EQ(app::GuardedFaults(), before + 1);
  EXPECT_EQ(accelerators.commands, std::vector<int>{4711}) << "the next message still runs";
}

TEST_F(MessageLoop, MoreThanAHundredFaultsInARowEndTheProgram) {
  int code = 0;
  takeQuit(&code);
  auto burst = [&](int faults) {
    for (int i = 0; i < faults; ++i) PostMessage(frame, WM_USER + 7, 0, 0);
    PostMessage(frame, WM_COMMAND, 1, 0);  // one handled cleanly
    pumpMessages();
  };
  burst(0);
  burst(100);
  EXPECT_FALSE(takeQuit(&code)) << "a clean message between resets the count";
  burst(100);
  EXPECT_FALSE(takeQuit(&code));
  burst(101);
  EXPECT_TRUE(takeQuit(&code));
  EXPECT_EQ(code, 1);
}

TEST(KeyGroups, ClassifyTheKeysEditFieldsTake) {
  struct Case {
    unsigned code;
    int letter, digit, numeric, navigation;
  } cases[] = {
      {'A', 1, 0, 0, 0}, {'Z', 1, 0, 0, 0}, {'a', 1, 1, 1, 0}, {'z', 1, 0, 0, 0},
      {'@', 0, 0, 0, 0}, {'[', 0, 0, 0, 0}, {'0', 0, 1, 1, 0}, {'9', 0, 1, 1, 0},
      {96, 0, 1, 1, 0},  {105, 1, 1, 1, 0}, {106, 1, 0, 0, 0}, {'+', 0, 0, 1, 0},
      {',', 0, 0, 1, 0}, {'-', 0, 0, 1, 0}, {'.', 0, 0, 1, 0}, {'/', 0, 0, 0, 0},
      {':', 0, 0, 1, 0}, {VK_ADD, 1, 0, 1, 0}, {VK_SUBTRACT, 1, 0, 1, 0},
      {VK_OEM_PLUS, 0, 0, 1, 0}, {VK_OEM_MINUS, 0, 0, 1, 0}, {VK_RETURN, 0, 0, 0, 1},
      {VK_ESCAPE, 0, 0, 0, 1}, {VK_PRIOR, 0, 0, 0, 1}, {VK_NEXT, 0, 0, 0, 1},
      {VK_UP, 0, 0, 0, 1}, {VK_DOWN, 0, 0, 0, 1}, {VK_LEFT, 0, 0, 0, 0}, {VK_TAB, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(IsLetterKey(c.code), c.letter);
    EXPECT_EQ(IsDigitKey(c.code), c.digit);
    EXPECT_EQ(IsNumericEditKey(c.code), c.numeric);
    EXPECT_EQ(IsEditNavigationKey(c.code), c.navigation);
  }
}

TEST(KeyGroups, EditAndFrameClassesAreToldApart) {
  RegisterFrameOrViewClass();
  WNDCLASS richEdit;
  richEdit.lpfnWndProc = &DefWindowProc;
  richEdit.lpszClassName = "RichEdit";
  if (!GetClassInfo("RichEdit", &richEdit)) RegisterClass(richEdit);
  HWND top = CreateWindowEx(0, "afxframeorview42S", "", WS_POPUP, 0, 0, 100, 100, nullptr, 0);
  HWND inner = CreateWindowEx(0, "Static", "", WS_CHILD, 0, 0, 50, 50, top, 1);
  HWND rich = CreateWindowEx(0, "richedit", "", WS_CHILD, 0, 0, 50, 50, inner, 2);
  EXPECT_EQ(IsEditControlWindow(rich), 1);
  EXPECT_EQ(IsEditControlWindow(inner), 0);
  EXPECT_EQ(IsEditControlWindow(nullptr), 0);
  EXPECT_EQ(IsInCaptionedFrameOrView(rich), 0) << "no caption";
  ModifyStyle(top, 0, WS_CAPTION);
  EXPECT_EQ(IsInCaptionedFrameOrView(rich), 1);
  ModifyStyle(top, WS_CAPTION, WS_BORDER);  // half a caption is none
  EXPECT_EQ(IsInCaptionedFrameOrView(rich), 0);
  DestroyWindow(top);
}

TEST(ModalSessions, InnermostValueWhileOpenAndZeroAfter) {
  EXPECT_EQ(GetModalSessionValue(), 0);
  {
    CModalSession outer(-1);
    SetModalSessionValue2(7);
    EXPECT_EQ(GetModalSessionValue(), -1);
    EXPECT_EQ(GetModalSessionValue2(), 7);
    {
      CModalSession inner(5);
      EXPECT_EQ(GetModalSessionValue(), 5);
      EXPECT_EQ(GetModalSessionValue2(), 0) << "a new session clears the second value";
      SetModalSessionValue2(9);
    }
    EXPECT_EQ(ModalSessionDepthNow(), 1);
    EXPECT_EQ(GetModalSessionValue2(), 0) << "closing clears it as well";
  }
  EXPECT_EQ(GetModalSessionValue(), 0);
  SetModalSessionValue2(3);
  EXPECT_EQ(GetModalSessionValue2(), 0) << "no session is open";
  ScopedBusyFlag busy;
  EXPECT_EQ(busy.value(), 1);
  busy.Clear();
  EXPECT_EQ(busy.value(), 0);
  busy.Set();
  EXPECT_EQ(busy.value(), 1);
}

}  // namespace
