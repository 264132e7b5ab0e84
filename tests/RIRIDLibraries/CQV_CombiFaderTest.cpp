// The combined fader and the fader group on the dialog 9341 of
// resources/dialogs/CombiFaders.dlg: nine numeric edits, three combined
// faders (one alone, two in a group box) and three label statics, driven by
// messages on the manual clock.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <memory>
#include <string>
#include <vector>

#include "RIRIDLibraries/ririd/Source/CQVGUIUtils.h"
#include "RIRIDLibraries/ririd/Source/CQVLibraryDefaults.h"
#include "RIRIDLibraries/ririd/Source/CQV_BeautyDialog.h"
#include "RIRIDLibraries/ririd/Source/CQV_CombiFader.h"
#include "RIRIDLibraries/ririd/Source/CQV_CombiFaderGroup.h"
#include "RIRIDLibraries/ririd/Source/CQV_Static.h"
#include "RIRIDLibraries/ririd/Source/CQV_StaticGUIBase.h"
#include "platform/ui/wnd/Dialog.h"
#include "platform/ui/wnd/Window.h"
#include "tests/RIRIDLibraries/DrawingKit.h"

using namespace plat;

namespace {

constexpr unsigned kDialog = 9341;
constexpr UINT kEditA = 1201, kEditB = 1202, kEditC = 1203;
constexpr UINT kFader = 1301, kBandA = 1311, kBandB = 1321, kGroup = 1400;
constexpr std::array<UINT, 3> kLabels{1501, 1502, 1503};
constexpr std::array<UINT, 3> kBandAEdits{1211, 1212, 1213}, kBandBEdits{1221, 1222, 1223};
constexpr std::array<UINT, 9> kAllEdits{1201, 1202, 1203, 1211, 1212, 1213, 1221, 1222, 1223};

// The dialog: answers the conversion request through an optional handler
// and keeps a copy of every request it saw.
class Dialog : public CQV_BeautyDialog {
 public:
  Dialog() : CQV_BeautyDialog(kDialog, nullptr, 0) {}
  LRESULT windowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == WM_QVCOMBIFADER_CONVERT) {
      auto* request = reinterpret_cast<QVCombiFaderConversion*>(l);
      wParams.push_back(w);
      requests.push_back(*request);
      if (answer) answer(*request);
      return 0;
    }
    return CQV_BeautyDialog::windowProc(msg, w, l);
  }
  std::function<void(QVCombiFaderConversion&)> answer;
  std::vector<QVCombiFaderConversion> requests;
  std::vector<WPARAM> wParams;
};

// The conversion callback of an entry: answers every request with position
// 77 and value 3.5.
int callbackCalls = 0;
LRESULT answerBy77(HWND, UINT msg, WPARAM, LPARAM l) {
  ++callbackCalls;
  auto* request = reinterpret_cast<QVCombiFaderConversion*>(l);
  if (msg == WM_QVCOMBIFADER_CONVERT) {
    request->handled = 1;
    request->position = 77;
    request->editValue = 3.5f;
  }
  return 0;
}

class CombiFader : public ::testing::Test {
 protected:
  void SetUp() override {
    setMessageClock(&clock_);
    InitGUILibrary(nullptr, nullptr, 12, 1);
    clearDialogTemplates();
    ASSERT_GT(loadDialogTemplates(std::filesystem::path(CORVADYNE_TEST_RESOURCE_DIR) / "dialogs"),
              0);
    dialog_ = std::make_unique<Dialog>();
    ASSERT_TRUE(dialog_->Create(kDialog, nullptr));
    ShowWindow(dlg(), SW_SHOW);
    pumpMessages();
    // Every edit a numeric edit from -20 to 20.
    for (UINT id : kAllEdits) {
      auto e = std::make_unique<CQV_Edit>(dlg(), 0, 0);
      tagsQVEditTemplate rec;
      rec.options = QVE_OPT_SUBCLASS | QVE_OPT_INIT;
      rec.flags = QVE_FLOAT_EDIT | QVE_NOTIFY_ENTER;
      rec.minimum = -20;
      rec.maximum = 20;
      rec.step = 1;
      ASSERT_TRUE(e->ApplyTemplate(dlg(), id, &rec));
      e->SetLevelColors(RGB(240, 160, 48), RGB(60, 64, 72), 3, 2);
      edits_.push_back(std::move(e));
    }
    drawkit::fill24(track_, 8, 4, RGB(90, 96, 108));
    makeFader(fader_, kFader);
    makeFader(bandA_, kBandA);
    makeFader(bandB_, kBandB);
  }
  void TearDown() override {
    resetWindowSystemForTesting();
    dialog_.reset();
    setMessageClock(nullptr);
    clearDialogTemplates();
  }
  void makeFader(CQV_CombiFader& f, UINT id) {
    ASSERT_TRUE(f.SubclassDlgItem(static_cast<int>(id), dlg()));
    f.Init(id, 100, 0, 0, dlg(), QVF_HORIZONTAL, 0, true);
    Rect client;
    GetClientRect(f.hwnd(), &client);
    drawkit::fill24(thumb_, 10, client.height(), RGB(200, 204, 214));
    const Rect trackPart{0, 0, 8, 4}, thumbPart{0, 0, 10, client.height()};
    ASSERT_TRUE(f.SetImage(0, &track_, &trackPart));
    ASSERT_TRUE(f.SetImage(2, &thumb_, &thumbPart));
  }
  // The three labels and the group of the two band faders, each with the
  // entries (0, 400, 200) for its three edits.
  void makeGroup() {
    for (size_t i = 0; i < kLabels.size(); ++i) {
      tagSQVCFGStatic rec;
      rec.options = QVS_OPT_SUBCLASS | QVS_OPT_INIT | QVS_OPT_ACTIVECOLOR;
      rec.flags = QVS_TEXTALIGN_LEFT | QVS_USER_BACKGRND;
      rec.textHeight = -11;
      rec.textColor = RGB(160, 165, 175);
      rec.activeColor = RGB(240, 160, 48);
      std::strcpy(rec.text, std::array<const char*, 3>{"Freq", "Gain", "Q"}[i]);
      ASSERT_TRUE(labels_[i].Setup(kLabels[i], dlg(), &rec));
      labels_[i].SetBackgroundColor(RGB(43, 48, 56));
    }
    for (UINT id : kBandAEdits) ASSERT_TRUE(bandA_.AddEntry(id, 0, 400, 200));
    for (UINT id : kBandBEdits) ASSERT_TRUE(bandB_.AddEntry(id, 0, 400, 200));
    ASSERT_TRUE(group_.SubclassDlgItem(static_cast<int>(kGroup), dlg()));
    ASSERT_TRUE(group_.AddFader(kBandA));
    ASSERT_TRUE(group_.AddFader(kBandB));
    for (UINT id : kLabels) ASSERT_TRUE(group_.AddLabel(id));
  }
  HWND dlg() const { return dialog_->hwnd(); }
  HWND item(UINT id) const { return GetDlgItem(dlg(), static_cast<int>(id)); }
  CQV_Edit& edit(UINT id) {
    for (size_t i = 0; i < kAllEdits.size(); ++i)
      if (kAllEdits[i] == id) return *edits_[i];
    throw std::out_of_range("no such edit");
  }
  std::string text(UINT id) const { return windowText(item(id)); }
  void setText(UINT id, const char* t) { SetWindowText(item(id), t); }
  static std::string png(const std::string& name) {
    return (std::filesystem::current_path() / name).string();
  }
  // The middle of the thumb as last drawn.
  static LPARAM thumbCentre(CQV_Fader& f) {
    UpdateWindow(f.hwnd());
    const Rect r = f.GetLook()->data()->thumbRect;
    return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  ManualClock clock_;
  std::unique_ptr<Dialog> dialog_;
  std::vector<std::unique_ptr<CQV_Edit>> edits_;
  CQV_DIB track_, thumb_;
  CQV_CombiFader fader_, bandA_, bandB_;
  std::array<CQV_Static, 3> labels_;
  CQV_CombiFaderGroup group_;
};

}  // namespace

TEST_F(CombiFader, ConvertsLinearlyBothWaysAndClampsTypedValuesInTheEntrysRange) {
  ASSERT_TRUE(fader_.AddEntry(kEditA, 0, 400, 200));
  EXPECT_EQ(fader_.GetSelectedEdit(), 0u);
  fader_.SelectEdit(kEditA);
  EXPECT_EQ(fader_.GetSelectedEdit(), kEditA);
  EXPECT_EQ(fader_.GetMax(), 400);
  EXPECT_EQ(fader_.GetDefault(), 200);
  EXPECT_EQ(fader_.GetValue(), 200) << "the edit's 0 is the middle of -20..20";

  fader_.SetPosition(300, true, false);
  EXPECT_DOUBLE_EQ(edit(kEditA).GetCurrentValue(), 10.0);
  EXPECT_EQ(text(kEditA), "10.00");
  EXPECT_FLOAT_EQ(edit(kEditA).GetLevelValue(), 300.0f);
  EXPECT_FLOAT_EQ(edit(kEditA).GetLevelRange(), 400.0f);

  // Text set into the selected edit moves the fader. Far values, typed or
  // set, clamp to the entry's range before they become a position;
  // unparsable text counts as 0.
  const struct {
    const char* text;
    int position;
  } cases[] = {{"5", 250},   {"99", 400},   {"-20", 0},   {"1e30", 400}, {"-1e30", 0},
               {"abc", 200}, {"-19.99", 0}, {"inf", 400}, {"nan", 0},    {"12.5", 325}};
  for (const auto& c : cases) {
    setText(kEditA, c.text);
    EXPECT_EQ(fader_.GetValue(), c.position) << c.text;
    EXPECT_FLOAT_EQ(edit(kEditA).GetLevelValue(), static_cast<float>(c.position)) << c.text;
  }

  // Typing and leaving the edit: the edit takes -10 over when it loses the
  // focus.
  SetFocus(item(kEditA));
  SendMessage(item(kEditA), EM_SETSEL, 0, -1);
  for (char ch : std::string("-10")) PostMessage(item(kEditA), WM_CHAR, ch, 1);
  pumpMessages();
  SetFocus(fader_.hwnd());
  EXPECT_EQ(fader_.GetValue(), 100);
}

TEST_F(CombiFader, TheDialogsAnswerWinsAndNoUpdateChangesNothing) {
  ASSERT_TRUE(fader_.AddEntry(kEditA, 0, 400, 200));
  fader_.SetStyles(fader_.GetStyle(), QVCF_XFLG_UPDATEMESSAGE);
  fader_.SelectEdit(kEditA);
  ASSERT_FALSE(dialog_->requests.empty());
  const QVCombiFaderConversion& first = dialog_->requests.back();
  EXPECT_EQ(first.faderId, static_cast<int>(kFader));
  EXPECT_EQ(first.editId, static_cast<int>(kEditA));
  EXPECT_NE(first.direction, 0);
  EXPECT_EQ(dialog_->wParams.back(), MAKEWPARAM(kFader, 100));
  EXPECT_EQ(fader_.GetValue(), 200) << "an unanswered request falls back to the linear rule";

  dialog_->answer = [](QVCombiFaderConversion& r) {
    r.handled = 1;
    if (r.direction != 0)
      r.position = 123;
    else
      r.editValue = 7.5f;
  };
  for (const char* t : {"5", "-19", "abc"}) {
    setText(kEditA, t);
    EXPECT_EQ(fader_.GetValue(), 123) << t;
  }
  // The answer is clamped into the entry's range too.
  dialog_->answer = [](QVCombiFaderConversion& r) {
    r.handled = 1;
    r.position = 5000;
  };
  setText(kEditA, "0");
  EXPECT_EQ(fader_.GetValue(), 400);

  // From the fader: the answered value goes into the edit.
  dialog_->answer = [](QVCombiFaderConversion& r) {
    r.handled = 1;
    r.editValue = 7.5f;
  };
  fader_.SetPosition(10, true, false);
  EXPECT_EQ(text(kEditA), "7.50");
  EXPECT_EQ(dialog_->requests.back().direction, 0);
  EXPECT_EQ(dialog_->requests.back().position, 10);

  // QVCF_XFLG_NOUPDATE: neither direction changes anything, nobody is asked.
  fader_.SetStyles(fader_.GetStyle(), QVCF_XFLG_UPDATEMESSAGE | QVCF_XFLG_NOUPDATE);
  const size_t asked = dialog_->requests.size();
  fader_.SetPosition(300, true, false);
  EXPECT_EQ(text(kEditA), "7.50");
  setText(kEditA, "-20");
  EXPECT_EQ(fader_.GetValue(), 300);
  EXPECT_EQ(dialog_->requests.size(), asked);
}

TEST_F(CombiFader, WithoutTheMessageFlagTheEntrysCallbackAnswers) {
  callbackCalls = 0;
  ASSERT_TRUE(fader_.AddEntry(kEditA, 0, 400, 200, &answerBy77));
  ASSERT_TRUE(fader_.AddEntry(kEditB, 0, 400, 200));
  fader_.SelectEdit(kEditA);
  EXPECT_EQ(fader_.GetValue(), 77);
  fader_.SetPosition(300, true, false);
  EXPECT_EQ(text(kEditA), "3.50");
  EXPECT_TRUE(dialog_->requests.empty()) << "no message without QVCF_XFLG_UPDATEMESSAGE";
  const int calls = callbackCalls;
  fader_.SelectEdit(kEditB);  // the plain entry converts linearly
  EXPECT_EQ(callbackCalls, calls);
  EXPECT_EQ(fader_.GetValue(), 200);
}

TEST_F(CombiFader, AValueInAnEditThatIsNotSelectedMovesNothing) {
  for (UINT id : {kEditA, kEditB, kEditC}) ASSERT_TRUE(fader_.AddEntry(id, 0, 400, 200));
  fader_.SelectEdit(kEditA);
  fader_.SetPosition(300, true, false);
  const float barB = edit(kEditB).GetLevelValue();
  setText(kEditB, "15");
  EXPECT_EQ(fader_.GetValue(), 300);
  EXPECT_FLOAT_EQ(edit(kEditB).GetLevelValue(), barB);
  EXPECT_EQ(text(kEditA), "10.00");
  // Only the selected edit is marked; focusing another edit selects it.
  EXPECT_NE(edit(kEditA).GetRuntimeState() & QVE_RUNTIME_HAS_ACTIVEFRAME, 0u);
  EXPECT_EQ(edit(kEditB).GetRuntimeState() & QVE_RUNTIME_HAS_ACTIVEFRAME, 0u);
  SetFocus(item(kEditB));
  EXPECT_EQ(fader_.GetSelectedEdit(), kEditB);
  EXPECT_EQ(fader_.GetValue(), 350);
  EXPECT_EQ(edit(kEditA).GetRuntimeState() & QVE_RUNTIME_HAS_ACTIVEFRAME, 0u);
  EXPECT_NE(edit(kEditB).GetRuntimeState() & QVE_RUNTIME_HAS_ACTIVEFRAME, 0u);
}

TEST_F(CombiFader, EachEntryKeepsItsDoubleClickMemoryAndItsOwnEnabledState) {
  ASSERT_TRUE(fader_.AddEntry(kEditA, 0, 400, 200));
  ASSERT_TRUE(fader_.AddEntry(kEditB, 0, 100, 50));
  fader_.SelectEdit(kEditA);
  fader_.SetPosition(300, true, false);
  SendMessage(fader_.hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, thumbCentre(fader_));
  ASSERT_EQ(fader_.GetValue(), 200) << "the double-click goes to the default";
  ASSERT_EQ(fader_.GetSavedValue(), 300);
  fader_.SelectEdit(kEditB);
  EXPECT_EQ(fader_.GetMax(), 100);
  EXPECT_EQ(fader_.GetSavedValue(), 50);
  fader_.SelectEdit(kEditA);
  EXPECT_EQ(fader_.GetSavedValue(), 300);
  SendMessage(fader_.hwnd(), WM_LBUTTONDBLCLK, MK_LBUTTON, thumbCentre(fader_));
  EXPECT_EQ(fader_.GetValue(), 300) << "the second double-click returns to the memory";

  // Disabling the entry that is not selected leaves the fader enabled.
  fader_.EnableEntry(kEditB, false);
  EXPECT_FALSE(IsWindowEnabled(item(kEditB)));
  EXPECT_TRUE(IsWindowEnabled(fader_.hwnd()));
  EXPECT_EQ(fader_.GetStyle() & QVF_DISABLE_USERINPUT, 0u);
  // Selecting it takes its disabled state; disabling the selected edit by
  // its window disables the fader too.
  fader_.SelectEdit(kEditB);
  EXPECT_FALSE(IsWindowEnabled(fader_.hwnd()));
  fader_.SelectEdit(kEditA);
  EXPECT_TRUE(IsWindowEnabled(fader_.hwnd()));
  EnableWindow(item(kEditA), false);
  EXPECT_FALSE(IsWindowEnabled(fader_.hwnd()));
  EXPECT_NE(fader_.GetStyle() & QVF_DISABLE_USERINPUT, 0u);
  EnableWindow(item(kEditA), true);
  EXPECT_TRUE(IsWindowEnabled(fader_.hwnd()));
}

TEST_F(CombiFader, AClickFocusesTheSelectedEditAndTheReleaseSelectsItsText) {
  ASSERT_TRUE(fader_.AddEntry(kEditA, 0, 400, 200));
  ASSERT_TRUE(fader_.AddEntry(kEditB, 0, 400, 200));
  fader_.SelectEdit(kEditB);
  SetFocus(dlg());
  SendMessage(fader_.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, thumbCentre(fader_));
  EXPECT_EQ(GetFocus(), item(kEditB));
  EXPECT_EQ(fader_.GetSelectedEdit(), kEditB);
  SendMessage(item(kEditB), EM_SETSEL, 1, 1);
  SendMessage(fader_.hwnd(), WM_LBUTTONUP, 0, thumbCentre(fader_));
  DWORD from = 99, to = 99;
  SendMessage(item(kEditB), EM_GETSEL, reinterpret_cast<WPARAM>(&from),
              reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, text(kEditB).size());
  // Without a selected entry a click leaves the focus alone.
  CQV_CombiFader& none = bandA_;
  SetFocus(dlg());
  SendMessage(none.hwnd(), WM_LBUTTONDOWN, MK_LBUTTON, thumbCentre(none));
  SendMessage(none.hwnd(), WM_LBUTTONUP, 0, thumbCentre(none));
  EXPECT_NE(GetFocus(), item(kEditB));
}

TEST_F(CombiFader, BadIdsAndEmptyRangesGiveFalseZeroOrTheMinimum) {
  EXPECT_FALSE(fader_.AddEntry(0, 0, 10, 5));
  EXPECT_FALSE(fader_.AddEntry(4444, 0, 10, 5));
  EXPECT_FALSE(fader_.AddEntry(kBandA, 0, 10, 5)) << "a fader is not an edit";
  EXPECT_FALSE(fader_.AddEntry(kLabels[0], 0, 10, 5)) << "a plain static is not an edit";
  EXPECT_EQ(fader_.GetEntryCount(), 0);
  EXPECT_EQ(fader_.GetEntry(0), nullptr);
  char buffer[16] = "kept";
  EXPECT_EQ(fader_.GetEditText(kEditA, nullptr, 16), 0);
  EXPECT_EQ(fader_.GetEditText(4444, buffer, 16), 0);
  EXPECT_STREQ(buffer, "kept");
  fader_.SelectEdit(4444);
  fader_.EnableEntry(4444, false);
  fader_.SyncEdit(4444, true);
  EXPECT_EQ(fader_.GetSelectedEdit(), 0u);

  // An entry range of zero width: the edit's value becomes the entry
  // minimum, the position becomes the edit's minimum.
  ASSERT_TRUE(fader_.AddEntry(kEditA, 40, 40, 40));
  fader_.SelectEdit(kEditA);
  EXPECT_EQ(fader_.GetValue(), 40);
  setText(kEditA, "12");
  EXPECT_EQ(fader_.GetValue(), 40);
  fader_.SetPosition(40, true, false);
  fader_.SyncEdit(kEditA, false);
  EXPECT_EQ(text(kEditA), "-20.00");
  // An edit whose limits are equal gives the entry minimum.
  edit(kEditB).SetMin(3);
  edit(kEditB).SetMax(3);
  ASSERT_TRUE(fader_.AddEntry(kEditB, 10, 90, 50));
  fader_.SelectEdit(kEditB);
  EXPECT_EQ(fader_.GetValue(), 10);
  int index = -1;
  EXPECT_EQ(fader_.FindEntry(kEditB, &index), fader_.GetEntry(1));
  EXPECT_EQ(index, 1);
  EXPECT_EQ(fader_.FindEntry(kEditC, &index), nullptr);

  // The group: ids that name no fader or no static.
  ASSERT_TRUE(group_.SubclassDlgItem(static_cast<int>(kGroup), dlg()));
  EXPECT_FALSE(group_.AddFader(kEditA));
  EXPECT_FALSE(group_.AddFader(0));
  EXPECT_FALSE(group_.AddLabel(kFader));
  EXPECT_FALSE(group_.AddLabel(4444));
  EXPECT_EQ(group_.GetFaderCount(), 0);
  group_.SelectEntry(4444, kEditA);
  group_.SelectEntry(kFader, 4444);
  EXPECT_EQ(group_.FindFaderByEdit(kEditA, nullptr), nullptr);

  // Clearing unregisters: text set afterwards reaches nobody.
  fader_.ClearEntries();
  EXPECT_EQ(fader_.GetSelectedEdit(), 0u);
  fader_.SetPosition(20, true, false);
  setText(kEditB, "1");
  EXPECT_EQ(fader_.GetValue(), 20);
}

TEST_F(CombiFader, AGroupSelectsTheSameEntryOnEveryFaderAndMarksOneLabel) {
  makeGroup();
  UINT found = 0;
  EXPECT_EQ(group_.FindFaderByEdit(kBandBEdits[1], &found), &bandB_);
  EXPECT_EQ(found, kBandB);
  group_.SelectEntry(kBandA, kBandAEdits[0]);
  EXPECT_EQ(bandA_.GetSelectedEdit(), kBandAEdits[0]);
  EXPECT_EQ(bandB_.GetSelectedEdit(), kBandBEdits[0]);

  SetFocus(item(kBandBEdits[2]));
  EXPECT_EQ(bandA_.GetSelectedEdit(), kBandAEdits[2]);
  EXPECT_EQ(bandB_.GetSelectedEdit(), kBandBEdits[2]);
  for (size_t i = 0; i < kLabels.size(); ++i)
    EXPECT_EQ((labels_[i].GetState() & QVS_STATE_ACTIVE) != 0, i == 2) << "label " << i;

  // Moving one fader writes only its own selected edit.
  setText(kBandBEdits[2], "-5");
  const int otherPosition = bandB_.GetValue();
  bandA_.SetPosition(300, true, false);
  EXPECT_EQ(text(kBandAEdits[2]), "10.00");
  EXPECT_EQ(text(kBandBEdits[2]), "-5");
  EXPECT_EQ(text(kBandAEdits[0]), "0");
  EXPECT_EQ(bandB_.GetValue(), otherPosition);

  // Focusing entry 1 of the first fader moves every fader and the label.
  SetFocus(item(kBandAEdits[1]));
  EXPECT_EQ(bandB_.GetSelectedEdit(), kBandBEdits[1]);
  EXPECT_NE(labels_[1].GetState() & QVS_STATE_ACTIVE, 0u);
  EXPECT_EQ(labels_[2].GetState() & QVS_STATE_ACTIVE, 0u);

  // The alone fader is no member: its edits do not move the group.
  ASSERT_TRUE(fader_.AddEntry(kEditC, 0, 400, 200));
  SetFocus(item(kEditC));
  EXPECT_EQ(fader_.GetSelectedEdit(), kEditC);
  EXPECT_EQ(bandA_.GetSelectedEdit(), kBandAEdits[1]);

  // Cursors reach every edit of every fader; Clear empties the group.
  group_.SetEditCursors(kCursorVerticalDrag, kCursorVerticalDragCtrl, kCursorVerticalDragShift);
  group_.Clear();
  EXPECT_EQ(group_.GetFaderCount(), 0);
  EXPECT_EQ(group_.GetLabelCount(), 0);
  SetFocus(item(kBandBEdits[0]));
  EXPECT_EQ(bandB_.GetSelectedEdit(), kBandBEdits[0]) << "the fader still listens";
  EXPECT_EQ(bandA_.GetSelectedEdit(), kBandAEdits[1]) << "the group no longer does";
}

TEST_F(CombiFader, TheDialogIsSavedAsAPicture) {
  makeGroup();
  for (UINT id : {kEditA, kEditB, kEditC}) ASSERT_TRUE(fader_.AddEntry(id, 0, 400, 200));
  fader_.SelectEdit(kEditB);
  fader_.SetPosition(300, true, false);
  SetFocus(item(kBandAEdits[1]));
  bandA_.SetPosition(100, true, false);
  setText(kBandBEdits[1], "15");
  SetFocus(dlg());
  pumpMessages();
  EXPECT_TRUE(saveWindowPng(dlg(), png("ririd_combifader_dialog.png")));
}

TEST_F(CombiFader, DestroyingTheWindowsUndoesEveryRegistration) {
  makeGroup();
  ASSERT_TRUE(fader_.AddEntry(kEditA, 0, 400, 200));
  auto listeners = [this](UINT id) {
    return static_cast<CQV_EditListenerAccu&>(edit(id)).GetCount();
  };
  EXPECT_EQ(listeners(kEditA), 1u);
  EXPECT_EQ(listeners(kBandAEdits[0]), 2u) << "its fader and the group";
  // A fader that goes alone leaves its edits.
  fader_.SelectEdit(kEditA);
  DestroyWindow(fader_.hwnd());
  EXPECT_EQ(listeners(kEditA), 0u);
  setText(kEditA, "5");
  // The dialog's edits go before the faders and the group that follow them
  // in the dialog; none of the edits keeps a registration.
  DestroyWindow(dlg());
  for (UINT id : kAllEdits) EXPECT_EQ(listeners(id), 0u) << id;
  EXPECT_EQ(bandA_.GetEntryCount(), 0);
  EXPECT_EQ(group_.GetFaderCount(), 0);
}
