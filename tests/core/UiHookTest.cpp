#include <gtest/gtest.h>

#include "core/UiHook.h"
#include "tests/kit/ScriptedUiHook.h"

TEST(UiHook, ScriptedAnswersAreReturnedInOrderAndRecorded) {
  testkit::ScriptedUiHook hook;
  hook.queueMessageAnswer(kIdNo);
  hook.queueRequesterAnswer(2);
  EXPECT_EQ(uiHook().messageBox({"Save changes?", "corvadyne", MessageButtons::YesNoCancel}), kIdNo);
  EXPECT_EQ(uiHook().requester({"Which?", "", {"A", "B", "C"}, 0}), 2);
  // Nothing queued: the default button answers, flagged as unanswered.
  EXPECT_EQ(uiHook().messageBox({"Sure?", "", MessageButtons::OkCancel, MessageIcon::None, 1}),
            kIdCancel);
  EXPECT_TRUE(uiHook().fileRequester({}).empty());
  auto records = hook.records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].text, "Save changes?");
  EXPECT_EQ(records[1].buttons.size(), 3u);
  EXPECT_EQ(hook.unanswered(), 2u);
}

TEST(UiHook, ConsoleDefaultStandsInWhenNoneIsInstalled) {
  setUiHook(nullptr);
  EXPECT_EQ(uiHook().messageBox({"x", "y", MessageButtons::YesNo, MessageIcon::None, 1}), kIdNo);
  EXPECT_EQ(uiHook().requester({"x", "y", {"A", "B"}, 7}), 0);
  EXPECT_EQ(uiHook().requester({"x", "y", {}, 0}), -1);
  EXPECT_FALSE(uiHook().progressCancelled());
}

TEST(UiHook, ProgressCancelIsReportedAfterTheScriptedUpdates) {
  testkit::ScriptedUiHook hook;
  hook.cancelProgressAfter(2);
  uiHook().beginProgress("Work", "", true);
  uiHook().updateProgress(0.1, "");
  EXPECT_FALSE(uiHook().progressCancelled());
  uiHook().updateProgress(0.2, "");
  EXPECT_TRUE(uiHook().progressCancelled());
  uiHook().endProgress();
}
