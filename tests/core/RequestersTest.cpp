#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/Requesters.h"
#include "core/Texts.h"
#include "platform/base/TextCatalogue.h"
#include "tests/core/CoreTestHooks.h"

namespace {

using Kind = testkit::ScriptedUiHook::Record::Kind;

std::string text(uint32_t id) { return *plat::findText(id); }

class RequestersTest : public ::testing::Test {
 protected:
  // The user-interface hook outlives the shell hook, which shows what is
  // left in the main-thread queue when it goes.
  coretest::CheckingUiHook ui;
  coretest::TestShellHook shell;
};

TEST_F(RequestersTest, RequestersAnswerWithTheCodesOfTheirButtons) {
  struct Row {
    int buttons;
    int answer;  // index the user picks, -1: closed without a button
    int expected;
  } rows[] = {
      {2, 0, 1}, {2, 1, 0}, {2, -1, 0},                          // TwoReq
      {3, 0, 1}, {3, 1, 2}, {3, 2, 5},  {3, -1, 2},              // ThreeReq
      {4, 0, 1}, {4, 1, 5}, {4, 2, 6},  {4, 3, 2},  {4, -1, 2},  // FourReq
  };
  for (const Row& row : rows) {
    ui.queueRequesterAnswer(row.answer);
    int result = row.buttons == 2   ? TwoReq("q", 21247, 21248, nullptr, 0)
                 : row.buttons == 3 ? ThreeReq("q", 21247, 21248, 21357, 0)
                                    : FourReq("q", 21247, 21248, 21357, 675, 0);
    EXPECT_EQ(result, row.expected) << row.buttons << " buttons, answer " << row.answer;
  }
  EXPECT_EQ(ui.unanswered(), 0u);
}

TEST_F(RequestersTest, ButtonsAreStringIdsOrLiteralTexts) {
  ui.queueRequesterAnswer(2);
  EXPECT_EQ(ThreeReqId(675, 21247, 0, ReqButtonText("Später"), 0), 5);
  auto records = ui.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, text(675));
  EXPECT_EQ(records[0].buttons, (std::vector<std::string>{text(21247), "", "Später"}));
  // The requester is constructed with the constructing bit and run without it.
  EXPECT_EQ(ui.seen()[0].stateWord & kStateRequesterConstructing, 0u);
}

TEST_F(RequestersTest, ATextFromTheThreadsBufferSurvivesTheRequestersOwnTexts) {
  // Caption and button texts are loaded into the same buffer as the message.
  MessageBoxText(LoadTextById(21266), kMbOk);
  TwoReq(LoadTextById(675), 21247, 21248, nullptr, 0);
  ThreeReq(LoadTextById(675), 21247, 21248, 21357, 0);
  auto records = ui.records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].text, text(21266));
  EXPECT_EQ(records[1].text, text(675));
  EXPECT_EQ(records[2].text, text(675));
}

TEST_F(RequestersTest, QuietModeShowsNoBoxOrTwoButtonRequesterButThreeButtonOnes) {
  SetProgramStateBits(kStateQuiet);
  EXPECT_EQ(TwoReq("q", 21247, 21248, nullptr, 0), 1);
  EXPECT_EQ(TwoReqId(675, 21247, 21248, nullptr, 0), 1);
  EXPECT_EQ(TwoReqText("q", "a", "b", nullptr, 0), 1);
  EXPECT_EQ(MessageBoxId(21266, kMbYesNo), 0);
  EXPECT_EQ(MessageBoxText("m", kMbOk), 0);
  EXPECT_TRUE(ui.records().empty());
  ui.queueRequesterAnswer(1);
  EXPECT_EQ(ThreeReq("q", 21247, 21248, 21357, 0), 2);
  EXPECT_EQ(ui.records().size(), 1u);
}

TEST_F(RequestersTest, CheckStateShowsTheBoxAndReceivesWhetherItWasLeftUnticked) {
  struct Row {
    int before;
    bool ticked;
    bool boxShown;
    int after;
  } rows[] = {
      {1, false, true, 1},
      {1, true, true, 0},
      {5, true, true, 0},
      {0, true, false, 0},  // no box: a ticked "don't ask again" stays
  };
  for (const Row& row : rows) {
    ui.queueTick(row.ticked);
    int check = row.before;
    TwoReq("q", 21247, 21248, &check, kRequesterLeftText);
    unsigned flags = ui.seen().back().flags;
    EXPECT_EQ((flags & kRequesterCheckBox) != 0, row.boxShown) << "before " << row.before;
    EXPECT_TRUE(flags & kRequesterLeftText);
    EXPECT_EQ(check, row.after) << "before " << row.before << " ticked " << row.ticked;
  }
}

TEST_F(RequestersTest, TwoReqClearsQueuedCommandsAndWaitsForEscapeToBeReleased) {
  KeyStateKeyDown(kVkEscape);
  shell.onInputEvents = [] { KeyStateKeyUp(kVkEscape); };
  ui.queueRequesterAnswer(0);
  EXPECT_EQ(TwoReqId(675, 21247, 21248, nullptr, 0), 1);
  EXPECT_FALSE(IsKeyDown(kVkEscape));
  EXPECT_GE(shell.inputPumps.load(), 1);
  EXPECT_GE(shell.commandDispatches.load(), 1);
  EXPECT_TRUE(ui.seen()[0].stateWord & kStateRequesterShowing);
  EXPECT_EQ(GetProgramStateWord() & kStateRequesterShowing, 0u);

  // TwoReqText does neither.
  int dispatches = shell.commandDispatches;
  int pumps = shell.inputPumps;
  KeyStateKeyDown(kVkEscape);
  ui.queueRequesterAnswer(1);
  EXPECT_EQ(TwoReqText("q", "Ja", "Nein", nullptr, 0), 0);
  EXPECT_EQ(shell.commandDispatches.load(), dispatches);
  EXPECT_EQ(shell.inputPumps.load(), pumps);
  EXPECT_EQ(ui.records().back().buttons, (std::vector<std::string>{"Ja", "Nein"}));
}

TEST_F(RequestersTest, MainThreadBoxIsShownAtOnceWithTheAppTitle) {
  ui.queueMessageAnswer(kIdNo);
  EXPECT_EQ(MessageBoxText("Speichern?", kMbYesNo | kMbIconQuestion | kMbDefButton2), kIdNo);
  auto records = ui.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "Speichern?");
  EXPECT_EQ(records[0].caption, text(kAppTitleTextId));
  EXPECT_TRUE(ui.seen()[0].stateWord & kStateBoxShowing);
  EXPECT_EQ(GetProgramStateWord() & kStateBoxShowing, 0u);
  EXPECT_EQ(PendingMainThreadRequests(), 0u);
}

TEST_F(RequestersTest, WorkerBoxesAreHandedToTheMainThreadAndEachIsShownInOrder) {
  int first = -1, second = -1;
  std::thread worker([&] {
    first = MessageBoxText("erste", kMbOk);
    second = MessageBoxId(21266, kMbOk);
  });
  worker.join();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  EXPECT_TRUE(ui.records().empty());

  EXPECT_EQ(DrainMainThreadRequests(), 2u);
  auto records = ui.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "erste");
  EXPECT_EQ(records[1].text, text(21266));
  EXPECT_EQ(records[0].caption, GetProductTitleText());
  EXPECT_TRUE(ui.seen()[0].stateWord & kStateBoxShowing);
  EXPECT_EQ(GetProgramStateWord() & kStateBoxShowing, 0u);
}

TEST_F(RequestersTest, WithoutMainFrameTheWorkerShowsTheBoxItself) {
  shell.hasMainFrame = false;
  ui.queueMessageAnswer(kIdCancel);
  int result = 0;
  std::thread worker([&] {
    EXPECT_EQ(PostMessageBoxToMainThread("x", kMbOk), 0);
    result = MessageBoxText("selbst", kMbOkCancel);
  });
  worker.join();
  EXPECT_EQ(result, kIdCancel);
  EXPECT_EQ(ui.records().size(), 1u);
  EXPECT_EQ(PendingMainThreadRequests(), 0u);
}

TEST_F(RequestersTest, ABoxThatCannotBeShownBecomesAStatusText) {
  ui.queueMessageAnswer(0);
  ui.queueMessageAnswer(0);
  EXPECT_EQ(MessageBoxText("Platte voll", kMbOk), 0);
  EXPECT_EQ(MessageBoxId(21266, kMbOk), 0);
  DrainMainThreadRequests();
  EXPECT_EQ(shell.status(), (std::vector<std::string>{"Platte voll", "No memory!"}));
}

TEST_F(RequestersTest, DacErrorsShowTheirTextAndUnknownCodesNothing) {
  struct Row {
    unsigned code;
    uint32_t textId;
  } rows[] = {{1, 270}, {3, 272}, {6, 273}, {15, 278}, {256, 279}, {260, 283},
              {0, 0},   {4, 0},   {5, 0},   {16, 0},   {261, 0}};
  for (const Row& row : rows) EXPECT_EQ(DacErrorTextId(row.code), row.textId) << row.code;
  ShowDacError(4);
  EXPECT_TRUE(ui.records().empty());
  ShowDacError(14);
  ASSERT_EQ(ui.records().size(), 1u);
  EXPECT_EQ(ui.records()[0].text, text(277));
}

}  // namespace
