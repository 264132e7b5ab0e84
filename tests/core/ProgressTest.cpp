#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/Progress.h"
#include "core/Texts.h"
#include "platform/base/TextCatalogue.h"
#include "tests/core/CoreTestHooks.h"

namespace {

using Kind = testkit::ScriptedUiHook::Record::Kind;

std::atomic<uint32_t> g_now{0};
uint32_t fakeClock() { return g_now.load(); }

std::atomic<uint32_t> g_engineStateValue{0};
uint32_t fakeEngineState() { return g_engineStateValue.load(); }

size_t count(const std::vector<testkit::ScriptedUiHook::Record>& records, Kind kind) {
  size_t n = 0;
  for (const auto& r : records) n += r.kind == kind ? 1 : 0;
  return n;
}

class ProgressTest : public ::testing::Test {
 protected:
  ProgressTest() {
    g_now = 100000;
    SetProgressClock(fakeClock);
    g_engineStateValue = 0;
    SetEngineStateQuery(fakeEngineState);
    resetCancelState();
  }
  ~ProgressTest() override {
    EndProgress();
    SetProgressClock(nullptr);
    SetEngineStateQuery(nullptr);
    resetCancelState();
  }
  static void resetCancelState() {
    ProcessingCancelState& s = processingCancelState();
    s.goOn = 1;
    s.goOnIncomplete = 1;
    s.cancellable = 0;
    s.questionGuard = 0;
    s.noWarning = 0;
    s.warningKind = kWarnIncomplete;
    s.incompleteProjectMode = 0;
  }

  coretest::CheckingUiHook ui;
  coretest::TestShellHook shell;
};

TEST_F(ProgressTest, TheBarMovesOnTheMainThreadOnly) {
  std::thread worker([] {
    StartProgress(0, 100, 21357, 0, 0, 0);
    UpdateProgress(50, 0, 0);
    EndProgress();
  });
  worker.join();
  EXPECT_TRUE(ui.records().empty());
  EXPECT_FALSE(IsProgressActive());

  ui.cancelProgressAfter(2);
  StartProgress(0, 200, 21357, 0, 0, 0);
  EXPECT_TRUE(IsProgressActive());
  EXPECT_FALSE(UpdateProgress(50, 0, 0));
  EXPECT_TRUE(UpdateProgress(300, 0, 0));  // the user stopped the bar
  EXPECT_TRUE(ProgressAborted());
  EndProgress();
  EXPECT_FALSE(IsProgressActive());
  auto records = ui.records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].kind, Kind::ProgressBegin);
  EXPECT_EQ(records[0].text, *plat::findText(21357));
  EXPECT_DOUBLE_EQ(records[1].fraction, 0.25);
  EXPECT_DOUBLE_EQ(records[2].fraction, 1.0);
  EXPECT_EQ(records[3].kind, Kind::ProgressEnd);
  // A new start clears the abort state.
  StartProgress(0, 10, 0, 0, 0, 0);
  EXPECT_FALSE(ProgressAborted());
}

// A multi-file export's bar shows the whole export: each file's part is
// its share after the files before it.
TEST_F(ProgressTest, AMultiFileExportShowsItsOverallProgress) {
  struct Row {
    int count, number;
    int64_t position;
    double shown;
  } rows[] = {
      {1, 1, 50, 0.5},  {4, 1, 50, 0.125}, {4, 2, 50, 0.375},
      {4, 4, 100, 1.0}, {4, 0, 50, 0.125},  // numbers count from 1
      {4, 5, 50, 0.5},                      // a number past the count shows the file alone
      {0, 0, 50, 0.5},
  };
  StartProgress(0, 100, 0, 0, 0, 0);
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.count << "/" << r.number);
    SetProgressFileCounters(r.count, r.number);
    UpdateProgress(r.position, 0, 0);
    ASSERT_FALSE(ui.records().empty());
    EXPECT_DOUBLE_EQ(ui.records().back().fraction, r.shown);
  }
  SetProgressFileCounters(1, 1);
  EndProgress();
}

TEST_F(ProgressTest, AWorkersReporterSendsAtMostOneUpdatePer200Ms) {
  std::thread worker([] {
    ProgressReporter reporter;
    reporter.Start(0, 1000, 21357, 0);
    for (int i = 0; i < 100; ++i) {  // every 10 ms for a second
      reporter.Update(i * 10);
      g_now += 10;
    }
    reporter.End();
  });
  worker.join();
  EXPECT_TRUE(ui.records().empty());  // nothing reached the display from the worker

  DrainMainThreadRequests();
  auto records = ui.records();
  EXPECT_EQ(count(records, Kind::ProgressBegin), 1u);
  // At 0, 210, 420, 630 and 840 ms.
  EXPECT_EQ(count(records, Kind::ProgressUpdate), 5u);
  EXPECT_EQ(count(records, Kind::ProgressEnd), 1u);
  EXPECT_EQ(records.back().kind, Kind::ProgressEnd);
  EXPECT_FALSE(IsProgressActive());
}

TEST_F(ProgressTest, LargeRangesAreReportedInUnitsOf65536) {
  ProgressReporter reporter;
  reporter.Start(0, 3000000000LL, 21357, 0);
  EXPECT_TRUE(reporter.IsScaled());
  EXPECT_EQ(reporter.Last(), 3000000000LL / 65536);
  reporter.Update(1500000000LL);
  reporter.End();
  auto records = ui.records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_NEAR(records[1].fraction, 0.5, 1e-4);

  ProgressReporter small;
  small.Start(0, (int64_t{1} << 31) - 1, 0, 0);
  EXPECT_FALSE(small.IsScaled());
}

TEST_F(ProgressTest, OffsetIsAddedAndKeptOnRequest) {
  ProgressReporter reporter;
  reporter.Start(0, 100, 0, 0);
  reporter.SetOffset(50);
  reporter.Update(25);
  reporter.Start(0, 100, 0, ProgressReporter::kKeepOffset);
  g_now += 1000;
  reporter.Update(0);
  reporter.Start(0, 100, 0, 0);
  g_now += 1000;
  reporter.Update(10);
  reporter.End();
  std::vector<double> fractions;
  for (const auto& r : ui.records()) {
    if (r.kind == Kind::ProgressUpdate) fractions.push_back(r.fraction);
  }
  EXPECT_EQ(fractions, (std::vector<double>{0.75, 0.5, 0.1}));
}

TEST_F(ProgressTest, FinishWaitsForTheMainThreadAndTheReporterMayGoBeforeItsMessages) {
  std::atomic<bool> done{false};
  int pendingAfterFinish = -1;
  std::thread worker([&] {
    ProgressReporter reporter;
    reporter.Start(0, 10, 0, 0);
    reporter.Update(5);
    reporter.Finish();
    pendingAfterFinish = reporter.PendingMessages();
    done = true;
  });
  while (!done) {
    DrainMainThreadRequests();
    std::this_thread::yield();
  }
  worker.join();
  EXPECT_EQ(pendingAfterFinish, 0);

  // Destroyed with its start, update and end still queued.
  std::thread dropper([] {
    ProgressReporter reporter;
    reporter.Start(0, 10, 0, 0);
    reporter.Update(5);
  });
  dropper.join();
  size_t before = ui.records().size();
  EXPECT_EQ(DrainMainThreadRequests(), 3u);
  EXPECT_EQ(ui.records().size(), before + 3);
  EXPECT_FALSE(IsProgressActive());
}

TEST_F(ProgressTest, PumpingWaitsFor200MsUnlessAnAbortWindowIsOpen) {
  PumpWaitMessages(1);
  PumpWaitMessages(1);
  g_now += 199;
  PumpWaitMessages(1);
  g_now += 1;
  PumpWaitMessages(2);
  g_now += 200;
  PumpWaitMessages(4);
  g_now += 200;
  PumpWaitMessages(8);
  shell.abortWindow = true;
  PumpWaitMessages(0);
  PumpWaitMessages(0);
  using S = ShellHook;
  EXPECT_EQ(shell.pumps,
            (std::vector<unsigned>{S::kPumpWaveInput | S::kPumpWaveOutput | S::kPumpPaint,
                                   S::kPumpPaint, S::kPumpWaveInput, S::kPumpWaveOutput,
                                   S::kPumpAbortWindow, S::kPumpAbortWindow}));
  std::thread worker([] { PumpWaitMessages(1); });
  worker.join();
  EXPECT_EQ(shell.pumps.size(), 6u);
}

// A tap of Escape as the GUI tier reports it.
void tapEscape() {
  KeyStateKeyDown(kVkEscape);
  KeyStateKeyUp(kVkEscape);
}

TEST_F(ProgressTest, EscapeDuringProcessingAsksTwiceBeforeItCancels) {
  SetAppForegroundFlag(true);
  processingCancelState().cancellable = 1;
  struct Row {
    std::vector<int> answers;  // requester button indexes: 0 continue, 1 cancel
    int goOn;
  } rows[] = {{{0}, 1}, {{1, 0}, 1}, {{1, 1}, 0}};
  for (const Row& row : rows) {
    processingCancelState().goOn = 1;
    size_t before = ui.records().size();
    for (int answer : row.answers) ui.queueRequesterAnswer(answer);
    tapEscape();
    CheckCancelDuringProcessing();
    auto records = ui.records();
    EXPECT_EQ(records.size() - before, row.answers.size());
    EXPECT_EQ(records.back().text, *plat::findText(675));
    EXPECT_EQ(records.back().buttons,
              (std::vector<std::string>{*plat::findText(21247), *plat::findText(21248)}));
    EXPECT_EQ(processingCancelState().goOn.load(), row.goOn);
    EXPECT_EQ(processingCancelState().questionGuard.load(), 0);
  }
  EXPECT_EQ(ui.unanswered(), 0u);
  // Without a new Escape nothing is asked.
  size_t before = ui.records().size();
  CheckCancelDuringProcessing();
  EXPECT_EQ(ui.records().size(), before);
}

TEST_F(ProgressTest, EscapeIsHeldUntilReleasedBeforeTheQuestion) {
  SetAppForegroundFlag(true);
  processingCancelState().cancellable = 1;
  KeyStateKeyDown(kVkEscape);
  // The key-up arrives only while the check lets the shell deliver input.
  shell.onInputEvents = [] { KeyStateKeyUp(kVkEscape); };
  ui.queueRequesterAnswer(0);
  CheckCancelDuringProcessing();
  EXPECT_GE(shell.inputPumps.load(), 1);
  EXPECT_FALSE(IsKeyDown(kVkEscape));
  EXPECT_EQ(ui.records().size(), 1u);
  EXPECT_EQ(processingCancelState().goOn.load(), 1);
}

TEST_F(ProgressTest, NoQuestionWhenTheCheckMayNotAsk) {
  struct Row {
    const char* name;
    bool foreground;
    int cancellable;
    uint32_t engineState;
    int guard;
  } rows[] = {
      {"background", false, 1, 0, 0},
      {"not cancellable", true, 0, 0, 0},
      {"engine state 1", true, 1, 1, 0},
      {"question up", true, 1, 0, 1},
  };
  for (const Row& row : rows) {
    SetAppForegroundFlag(row.foreground);
    processingCancelState().cancellable = row.cancellable;
    processingCancelState().questionGuard = row.guard;
    g_engineStateValue = row.engineState;
    tapEscape();
    CheckCancelDuringProcessing();
    CheckCancelDuringPageWalk(false);
    EXPECT_TRUE(ui.records().empty()) << row.name;
    EXPECT_EQ(processingCancelState().questionGuard.load(), row.guard) << row.name;
    EXPECT_EQ(processingCancelState().goOn.load(), 1) << row.name;
  }
}

TEST_F(ProgressTest, PageWalkWarningFollowsTheSelection) {
  struct Row {
    bool stereo;
    int kind;
    int noWarning;
    int incomplete;
    uint32_t textId;
  } rows[] = {
      {false, 0, 0, 0, 305}, {true, 0, 0, 0, 306},  {false, 1, 0, 0, 307}, {true, 1, 0, 0, 308},
      {false, 2, 0, 0, 309}, {true, 2, 0, 0, 318},  {false, 3, 0, 0, 339}, {true, 3, 0, 0, 343},
      {false, 4, 0, 0, 344}, {true, 4, 0, 0, 345},  {false, 0, 2, 0, 0},   {false, 2, 2, 0, 309},
      {false, 2, 1, 0, 0},   {false, 0, 0, 1, 346}, {true, 3, 1, 1, 0},    {false, 7, 0, 0, 305},
  };
  for (const Row& row : rows) {
    processingCancelState().warningKind = row.kind;
    processingCancelState().noWarning = row.noWarning;
    processingCancelState().incompleteProjectMode = row.incomplete;
    EXPECT_EQ(PageWalkWarningTextId(row.stereo), row.textId)
        << row.stereo << " kind " << row.kind << " no " << row.noWarning << " inc "
        << row.incomplete;
  }
}

TEST_F(ProgressTest, PageWalkCancelShowsTheWarningAndItsAnswerDecides) {
  SetAppForegroundFlag(true);
  ProcessingCancelState& s = processingCancelState();
  s.cancellable = 1;
  s.warningKind = kWarnTwoRates;
  ui.queueRequesterAnswer(1);  // cancel
  ui.queueRequesterAnswer(1);  // cancel despite the warning
  tapEscape();
  CheckCancelDuringPageWalk(true);
  auto records = ui.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].text, *plat::findText(318));
  EXPECT_EQ(s.goOn.load(), 0);

  // In incomplete-project mode the answer goes to the second flag.
  s.goOn = 1;
  s.incompleteProjectMode = 1;
  ui.queueRequesterAnswer(1);
  ui.queueRequesterAnswer(1);
  tapEscape();
  CheckCancelDuringPageWalk(false);
  EXPECT_EQ(ui.records().back().text, *plat::findText(346));
  EXPECT_EQ(s.goOn.load(), 1);
  EXPECT_EQ(s.goOnIncomplete.load(), 0);
  EXPECT_EQ(s.questionGuard.load(), 0);
}

}  // namespace
