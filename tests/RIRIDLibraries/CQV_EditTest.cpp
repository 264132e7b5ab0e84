// The edit field's value model, keys, wheel, drags and notifications on the
// dialog of EditFields.dlg, driven by posted messages on the manual clock.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "RIRIDLibraries/ririd/Source/CQV_Edit.h"
#include "tests/RIRIDLibraries/EditStaticKit.h"

using namespace plat;
using editkit::Fixture;

namespace {

constexpr float kNoLimit = 100000.0f;
constexpr uint32_t kNumeric = QVE_FLOAT_EDIT | QVE_NOTIFY_ENTER;

struct EditLog : CQV_EditListener {
  void OnEditChanged(CQV_Sender*) override {
    ++changed;
    if (onChanged) onChanged();
  }
  void OnEditTextSet(CQV_Sender*) override { ++textSet; }
  void OnEditSetFocus(CQV_Sender*) override { ++focus; }
  void OnEditKillFocus(CQV_Sender*) override { ++killFocus; }
  int changed = 0, textSet = 0, focus = 0, killFocus = 0;
  std::function<void()> onChanged;
};

class Edit : public Fixture {
 protected:
  // The dialog item id as a numeric edit with the range and text.
  void adopt(CQV_Edit& e, int id, float min, float max, float step, const char* text,
             uint32_t flags = kNumeric) {
    tagsQVEditTemplate rec;
    rec.options = QVE_OPT_SUBCLASS | QVE_OPT_INIT;
    rec.flags = flags;
    rec.minimum = min;
    rec.maximum = max;
    rec.step = step;
    ASSERT_TRUE(e.ApplyTemplate(dlg(), static_cast<unsigned>(id), &rec));
    SetWindowText(e.hwnd(), text);
  }
  void down(HWND w, int x, int y) { SendMessage(w, WM_LBUTTONDOWN, MK_LBUTTON, at(x, y)); }
  void move(HWND w, int x, int y) { SendMessage(w, WM_MOUSEMOVE, MK_LBUTTON, at(x, y)); }
  void up(HWND w, int x, int y) { SendMessage(w, WM_LBUTTONUP, 0, at(x, y)); }
};

}  // namespace

TEST_F(Edit, DragsStepEveryTenPixelsFromTheAnchorBothWays) {
  CQV_Edit e(dlg(), 0, 0);
  adopt(e, editkit::kEditA, -100, 100, 1, "10");
  e.SetDragCursors(kCursorVerticalDrag, kCursorVerticalDragCtrl, kCursorVerticalDragShift);
  down(e.hwnd(), 5, 10);
  EXPECT_EQ(GetCapture(), e.hwnd());
  EXPECT_EQ(cursorId(GetCursor()), kCursorVerticalDrag);
  const struct {
    int y;
    const char* text;
  } moves[] = {{-15, "12.00"}, {1, "10.00"}, {10, "10.00"}, {35, "8.00"}, {19, "10.00"}};
  for (const auto& m : moves) {
    move(e.hwnd(), 5, m.y);
    EXPECT_EQ(windowText(e.hwnd()), m.text) << "y " << m.y;
  }
  EXPECT_EQ(e.GetLastAction(), QVE_ACTION_DRAG);
  // With Ctrl the drag takes coarse steps and the Ctrl cursor.
  setKeyStateForTesting(VK_CONTROL, true);
  SendMessage(e.hwnd(), WM_SETCURSOR, reinterpret_cast<WPARAM>(e.hwnd()), HTCLIENT);
  EXPECT_EQ(cursorId(GetCursor()), kCursorVerticalDragCtrl);
  move(e.hwnd(), 5, -10);
  EXPECT_EQ(windowText(e.hwnd()), "30.00");
  setKeyStateForTesting(VK_CONTROL, false);
  up(e.hwnd(), 5, -10);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Edit, AMissingCursorKeepsTheCurrentOne) {
  CQV_Edit e(dlg(), 0, 0);
  adopt(e, editkit::kEditA, 0, 10, 1, "1");
  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  SetCursor(arrow);
  e.SetDragCursors(999, 999, 999);
  down(e.hwnd(), 5, 5);
  EXPECT_EQ(GetCursor(), arrow);
  up(e.hwnd(), 5, 5);
}

TEST_F(Edit, StepKeysTakeTheStepItsTenfoldWithCtrlAndATenthWithShift) {
  CQV_Edit e(dlg(), 0, 0);
  adopt(e, editkit::kEditA, -100, 100, 1, "5");
  SetFocus(e.hwnd());
  key(e.hwnd(), VK_UP);
  EXPECT_EQ(windowText(e.hwnd()), "6.00");
  EXPECT_EQ(e.GetLastAction(), QVE_ACTION_UP);
  setKeyStateForTesting(VK_CONTROL, true);
  key(e.hwnd(), VK_UP);
  setKeyStateForTesting(VK_CONTROL, false);
  EXPECT_EQ(windowText(e.hwnd()), "16.00");
  setKeyStateForTesting(VK_SHIFT, true);
  key(e.hwnd(), VK_DOWN);
  setKeyStateForTesting(VK_SHIFT, false);
  EXPECT_EQ(windowText(e.hwnd()), "15.90");
  EXPECT_EQ(e.GetLastAction(), QVE_ACTION_DOWN);
  key(e.hwnd(), VK_PRIOR);
  EXPECT_EQ(windowText(e.hwnd()), "25.90");
  // Stepping stops at the limit on the side of the movement.
  SetWindowText(e.hwnd(), "99.5");
  key(e.hwnd(), VK_UP);
  EXPECT_EQ(windowText(e.hwnd()), "100.00");
  // A text that is no number steps from 0.
  SetWindowText(e.hwnd(), "loud");
  key(e.hwnd(), VK_UP);
  EXPECT_EQ(windowText(e.hwnd()), "1.00");
}

TEST_F(Edit, TypedCommasBecomePointsButTheKeyStaysTheCommaKey) {
  CQV_Edit e(dlg(), 0, 0);
  adopt(e, editkit::kEditA, 0, 10, 1, "");
  SetFocus(e.hwnd());
  SendMessage(e.hwnd(), EM_SETSEL, 0, -1);
  std::vector<std::pair<UINT, WPARAM>> seen;
  setThreadPreTranslate([&](MSG* m) {
    if (m->message == WM_KEYDOWN || m->message == WM_CHAR) seen.push_back({m->message, m->wParam});
    return false;
  });
  PostMessage(e.hwnd(), WM_KEYDOWN, VK_OEM_COMMA, 1);
  typed(e.hwnd(), "1,5");
  setThreadPreTranslate(nullptr);
  EXPECT_EQ(windowText(e.hwnd()), "1.5");
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], (std::pair<UINT, WPARAM>{WM_KEYDOWN, VK_OEM_COMMA}));
  EXPECT_EQ(seen[2], (std::pair<UINT, WPARAM>{WM_CHAR, '.'}));
  EXPECT_EQ(e.GetLastAction(), QVE_ACTION_KEY);
}

TEST_F(Edit, CtrlHomeAndEndGiveTheLimitsThatAreSet) {
  CQV_Edit e(dlg(), 0, 0);
  adopt(e, editkit::kEditA, -20, 20, 1, "3");
  SetFocus(e.hwnd());
  SetWindowText(e.hwnd(), "3");
  key(e.hwnd(), VK_HOME);
  EXPECT_EQ(windowText(e.hwnd()), "3") << "Home without Ctrl is the edit control's";
  setKeyStateForTesting(VK_CONTROL, true);
  key(e.hwnd(), VK_HOME);
  EXPECT_EQ(windowText(e.hwnd()), "20.00");
  key(e.hwnd(), VK_END);
  EXPECT_EQ(windowText(e.hwnd()), "-20.00");
  e.SetMax(kNoLimit);
  e.SetMin(kNoLimit);
  SetWindowText(e.hwnd(), "3");
  key(e.hwnd(), VK_HOME);
  key(e.hwnd(), VK_END);
  EXPECT_EQ(windowText(e.hwnd()), "3");
}

TEST_F(Edit, HighPrecisionKeepsTheTypedTextAfterEnter) {
  for (bool high : {true, false}) {
    CQV_Edit e(dlg(), 0, 0);
    adopt(e, high ? editkit::kEditA : editkit::kEditB, 0, 10, 1, "0",
          kNumeric | (high ? QVE_HIGH_PRECISION : 0));
    SetFocus(e.hwnd());
    SetWindowText(e.hwnd(), "1.23456");
    dialog_->commands.clear();
    key(e.hwnd(), VK_RETURN);
    EXPECT_EQ(windowText(e.hwnd()), high ? "1.23456" : "1.23");
    EXPECT_DOUBLE_EQ(e.GetCurrentValue(), 1.23456);
    EXPECT_EQ(e.GetLastAction(), QVE_ACTION_ENTER);
    EXPECT_NE(e.GetFlags() & QVE_ENTER_PRESSED, 0u);
    EXPECT_EQ(dialog_->codesOf(GetDlgCtrlID(e.hwnd())), (std::vector<unsigned>{EN_CHANGE}));
    EXPECT_TRUE(IsWindow(dlg())) << "Enter stays with the edit";
    SetFocus(nullptr);
  }
}

TEST_F(Edit, FormatSetTextReformatsNumbersOnly) {
  CQV_Edit e(dlg(), 0, 0);
  adopt(e, editkit::kEditA, 0, 10, 1, "");
  e.SetFlags(kNumeric, QVE_XFLG_FORMATSETTEXT);
  for (auto [in, out] : std::vector<std::pair<const char*, const char*>>{
           {"3", "3.00"}, {"abc", "abc"}, {"", ""}, {"2.5", "2.50"}}) {
    SetWindowText(e.hwnd(), in);
    EXPECT_EQ(windowText(e.hwnd()), out) << in;
  }
  // Only a format with one double conversion is taken.
  EXPECT_FALSE(e.SetFormat("%s"));
  EXPECT_FALSE(e.SetFormat("%.1f %d"));
  EXPECT_TRUE(e.SetFormat("%.1f dB"));
  SetWindowText(e.hwnd(), "4");
  EXPECT_EQ(windowText(e.hwnd()), "4.0 dB");
}

TEST_F(Edit, ValuesFollowTheRangeLabelsAndPrecision) {
  // No range: both limits 0 pin every value to 0.
  CQV_Edit bare(dlg(), kNumeric, 0);
  ASSERT_TRUE(bare.SubclassDlgItem(editkit::kEditA, dlg()));
  SetWindowText(bare.hwnd(), "5");
  EXPECT_EQ(bare.GetValue(), 0.0);
  // A label is the stored value, compared with case.
  CQV_Edit e(dlg(), 0, 0);
  adopt(e, editkit::kEditB, 0, 100, 1, "");
  e.SetValue(7, "1e1", false);
  EXPECT_EQ(windowText(e.hwnd()), "1e1");
  EXPECT_EQ(e.GetValue(), 7.0);
  SetWindowText(e.hwnd(), "1E1");
  EXPECT_EQ(e.GetValue(), 10.0);
  SetWindowText(e.hwnd(), "no number");
  EXPECT_EQ(e.GetValue(), 7.0);
  // Sample counts above 2^24 keep every digit.
  e.SetMin(kNoLimit);
  e.SetMax(kNoLimit);
  SetWindowText(e.hwnd(), "20000001");
  EXPECT_EQ(e.GetValue(), 20000001.0);
  SetWindowText(e.hwnd(), "20000000");
  EXPECT_EQ(e.GetValue(), 20000000.0);
}

TEST_F(Edit, AWheelBurstGivesTheParentOneChangeFiftyMillisecondsAfterTheLast) {
  CQV_Edit e(dlg(), 0, 0);
  adopt(e, editkit::kEditA, 0, 100, 1, "1", QVE_CORDEFAULT_FLAGS);
  dialog_->commands.clear();
  for (int i = 0; i < 4; ++i) {
    SendMessage(e.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    runMessagesFor(20);
  }
  EXPECT_EQ(windowText(e.hwnd()), "5.00");
  EXPECT_EQ(e.GetLastAction(), QVE_ACTION_WHEEL);
  runMessagesFor(29);  // 49 ms after the last notch
  EXPECT_TRUE(dialog_->codesOf(editkit::kEditA).empty());
  runMessagesFor(1);
  EXPECT_EQ(dialog_->codesOf(editkit::kEditA), (std::vector<unsigned>{EN_CHANGE, EN_KILLFOCUS}));
  runMessagesFor(200);
  EXPECT_EQ(dialog_->codesOf(editkit::kEditA).size(), 2u);
}

TEST_F(Edit, UpWithoutNotificationChangesTheTextUnheardAndPassesTheKeyOn) {
  CQV_Edit e(dlg(), 0, 0);
  adopt(e, editkit::kEditA, 0, 100, 1, "1", kNumeric | QVE_NO_NOTIFY_UP_DOWN);
  SetFocus(e.hwnd());
  runMessagesFor(100);
  EditLog log;
  e.AddListener(&log);
  dialog_->commands.clear();
  bool reached = false;
  setThreadPreTranslate([&](MSG* m) {
    reached |= m->message == WM_KEYDOWN && m->wParam == VK_UP;
    return false;
  });
  key(e.hwnd(), VK_UP);
  setThreadPreTranslate(nullptr);
  EXPECT_EQ(windowText(e.hwnd()), "2.00");
  EXPECT_TRUE(reached) << "the key is not consumed";
  EXPECT_EQ(log.changed, 0);
  EXPECT_TRUE(dialog_->codesOf(editkit::kEditA).empty());
  e.RemoveListener(&log);
}

TEST_F(Edit, NotificationsDuringANotificationAreDropped) {
  CQV_Edit e(dlg(), 0, 0);
  adopt(e, editkit::kEditA, 0, 100, 1, "1");
  EditLog log;
  e.AddListener(&log);
  log.onChanged = [&] { SetWindowText(e.hwnd(), "2"); };  // would notify OnEditTextSet
  e.NotifyValueChanged();
  EXPECT_GE(log.changed, 1);
  EXPECT_EQ(log.textSet, 0);
  log.onChanged = nullptr;
  SetWindowText(e.hwnd(), "3");
  EXPECT_EQ(log.textSet, 1);
  e.RemoveListener(&log);
}

TEST_F(Edit, FocusValidatesSelectsAndNotifies) {
  CQV_Edit e(dlg(), 0, 0);
  adopt(e, editkit::kEditA, 0, 10, 1, "42");
  SetFocus(item(editkit::kEditB));  // the dialog gave the first edit the focus
  SetWindowText(e.hwnd(), "42");
  EditLog log;
  e.AddListener(&log);
  SetFocus(e.hwnd());
  EXPECT_EQ(windowText(e.hwnd()), "10.00") << "validation clamps the text";
  DWORD a = 0, b = 0;
  SendMessage(e.hwnd(), EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 0u);
  EXPECT_EQ(b, 5u);
  EXPECT_TRUE(e.IsActive());
  EXPECT_EQ(log.focus, 1);
  SetFocus(dlg());
  EXPECT_FALSE(e.IsActive());
  EXPECT_EQ(log.killFocus, 1);
  SendMessage(e.hwnd(), EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, b);
  e.RemoveListener(&log);
}

TEST_F(Edit, SetupHelpersTakeOnlyLibraryEdits) {
  CQV_Edit e(dlg(), kNumeric, 0);
  ASSERT_TRUE(e.SubclassDlgItem(editkit::kEditA, dlg()));
  EXPECT_FALSE(SetupEdit(nullptr, 0, 1, 1, nullptr, nullptr, 0, 0, 0));
  EXPECT_FALSE(SetupDlgEdit(dlg(), editkit::kEditB, -20, 20, 1, "%.1f", "0", 0, 0, 0));
  ASSERT_TRUE(SetupDlgEdit(dlg(), editkit::kEditA, -20, 20, 1, "%.1f", "7", 0, 0, 0));
  EXPECT_EQ(e.GetMin(), -20.0f);
  EXPECT_EQ(e.GetMax(), 20.0f);
  EXPECT_EQ(e.GetFormat(), "%.1f");
  EXPECT_EQ(windowText(e.hwnd()), "7");
}

TEST_F(Edit, AForwardedWheelFocusesAnIdleNumericEditAndStepsIt) {
  CQV_Edit text(dlg(), 0, 0), e(dlg(), 0, 0);
  ASSERT_TRUE(text.SubclassDlgItem(editkit::kEditB, dlg()));
  EXPECT_EQ(SendMessage(text.hwnd(), WM_QVFORWARDED_WHEEL, static_cast<WPARAM>(120), 0), 0);
  adopt(e, editkit::kEditC, 0, 100, 1, "4");
  EXPECT_EQ(SendMessage(e.hwnd(), WM_QVFORWARDED_WHEEL, static_cast<WPARAM>(120), 0), 1);
  EXPECT_EQ(GetFocus(), e.hwnd());
  EXPECT_EQ(windowText(e.hwnd()), "5.00");
  // While the edit is active a forwarded turn is answered and ignored.
  EXPECT_EQ(SendMessage(e.hwnd(), WM_QVFORWARDED_WHEEL, static_cast<WPARAM>(0xFF88), 0), 1);
  EXPECT_EQ(windowText(e.hwnd()), "5.00");
  SendMessage(e.hwnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, -120), 0);
  EXPECT_EQ(windowText(e.hwnd()), "4.00");
}

TEST_F(Edit, EscapeIsOutsideTheDefaultKeyMaskAndButtonUpCanNotify) {
  CQV_Edit e(dlg(), 0, 0);
  adopt(e, editkit::kEditA, 0, 100, 1, "4", kNumeric | QVE_NOTIFY_LBUTTONUP);
  SetFocus(e.hwnd());
  runMessagesFor(100);
  dialog_->commands.clear();
  MSG escape{};
  escape.hwnd = e.hwnd();
  escape.message = WM_KEYDOWN;
  escape.wParam = VK_ESCAPE;
  EXPECT_FALSE(e.preTranslateMessage(&escape)) << "Escape is left to the dialog";
  EXPECT_EQ(e.GetFlags() & QVE_ESCAPE_PRESSED, 0u);
  EXPECT_EQ(e.SetKeyMask(0xFF), 0xFDu);
  key(e.hwnd(), VK_ESCAPE);
  EXPECT_EQ(e.GetLastAction(), QVE_ACTION_ESCAPE);
  EXPECT_NE(e.GetFlags() & QVE_ESCAPE_PRESSED, 0u);
  dialog_->commands.clear();
  SendMessage(e.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, at(3, 3));
  SendMessage(e.hwnd(), WM_LBUTTONUP, 0, at(3, 3));
  EXPECT_EQ(e.GetLastAction(), QVE_ACTION_LBUTTONUP);
  EXPECT_EQ(dialog_->codesOf(editkit::kEditA), (std::vector<unsigned>{EN_CHANGE}));
}

TEST_F(Edit, ATemporaryEditEndsItsWindowOnReturnAndOnFocusLoss) {
  CQV_Edit a(dlg(), QVE_FLG_TEMPEDIT, 0), b(dlg(), QVE_FLG_TEMPEDIT, 0);
  ASSERT_TRUE(a.SubclassDlgItem(editkit::kEditB, dlg()));
  ASSERT_TRUE(b.SubclassDlgItem(editkit::kEditC, dlg()));
  SendMessage(a.hwnd(), WM_CHAR, 13, 1);
  EXPECT_EQ(item(editkit::kEditB), nullptr);
  SetFocus(b.hwnd());
  SetFocus(dlg());
  EXPECT_EQ(item(editkit::kEditC), nullptr);
  EXPECT_EQ(b.GetCurrentValue(), 0.0) << "the object stays with its owner";
}

TEST_F(Edit, AValueTableShowsNamesAndReadsThemBackAsNumbers) {
  CQV_Edit e(dlg(), 0, 0);
  adopt(e, editkit::kEditA, 0, 127, 1, "");
  e.SetFormat("%.0f");
  CQVValueTable notes;
  CQVValueTable::Entry c4{60, "C4"};
  notes.AddEntry(&c4);
  notes.SetFormats("<STR>", nullptr);
  EXPECT_EQ(e.SetValueTable(&notes), nullptr);
  e.SetText("60");
  EXPECT_EQ(windowText(e.hwnd()), "C4");
  EXPECT_EQ(e.GetValue(), 60.0);
  char buffer[2];
  EXPECT_EQ(e.GetText(buffer, sizeof buffer), 2) << "the length of the shown text";
  EXPECT_STREQ(buffer, "6");
  SetFocus(e.hwnd());
  key(e.hwnd(), VK_DOWN);
  EXPECT_EQ(windowText(e.hwnd()), "59");
  EXPECT_EQ(e.SetValueTable(nullptr), &notes);
}

TEST_F(Edit, EnablingAndDestroyingAreHeard) {
  struct Life : CQV_EditListener {
    void OnEditEnable(CQV_Sender*, bool on) override { enables.push_back(on); }
    void OnEditDestroy(CQV_Sender*) override { ++destroyed; }
    std::vector<bool> enables;
    int destroyed = 0;
  } life;
  CQV_Edit e(dlg(), 0, 0);
  adopt(e, editkit::kEditA, 0, 100, 1, "1", QVE_CORDEFAULT_FLAGS);
  e.AddListener(&life);
  EnableWindow(e.hwnd(), false);
  EnableWindow(e.hwnd(), true);
  EXPECT_EQ(life.enables, (std::vector<bool>{false, true}));
  DestroyWindow(e.hwnd());
  EXPECT_EQ(life.destroyed, 1);
  e.RemoveListener(&life);
}
