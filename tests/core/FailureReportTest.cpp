#include <gtest/gtest.h>

#include <string>

#include "core/FailureReport.h"
#include "tests/core/LogRecorder.h"

namespace {

TEST(FailureReport, TheBlockNamesTheTextAndWhereItHappened) {
  coretest::LogRecorder log;
  EXPECT_EQ(ReportInternalFailure("Bad MemType", "PRIM", 312, nullptr), 1);
  EXPECT_EQ(ReportInternalFailure("No file", nullptr, 5, nullptr), 1);
  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].text, "Internal Failure !\n\nBad MemType\nFile: PRIM\nLine: 312\r\n");
  EXPECT_TRUE(entries[0].withHeader);
  EXPECT_EQ(entries[1].text, "Internal Failure !\n\nNo file\n");
}

TEST(FailureReport, LockStatisticsAreAddedOnlyWhenAskedFor) {
  coretest::LogRecorder log;
  int marker = 0;
  ReportInternalFailure("x", "INTERN", 1, &marker);
  ReportInternalFailure("x", "INTERN", 1, nullptr);
  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), 2u);
  const std::string& withStats = entries[0].text;
  EXPECT_EQ(withStats.rfind("Internal Failure !\n\nx\nFile: INTERN\nLine: 1\r\nDeadLocksDetected:  "
                            "ListAccess ",
                            0),
            0u)
      << withStats;
  EXPECT_EQ(withStats.substr(withStats.size() - 2), "\r\n");
  EXPECT_EQ(entries[1].text.find("DeadLocksDetected"), std::string::npos);
}

TEST(FailureReport, ALongTextIsCutSoThatTheFileLineAndLockLinesStay) {
  coretest::LogRecorder log;
  const std::string longText(2000, 'm');
  int marker = 0;
  ReportInternalFailure(longText.c_str(), "LoadSave", 99, &marker);
  ReportInternalFailure(nullptr, "LoadSave", 99, nullptr);
  const auto entries = log.entries();
  ASSERT_EQ(entries.size(), 2u);
  const std::string& text = entries[0].text;
  EXPECT_EQ(text.size(), 511u);
  EXPECT_NE(text.find("m\nFile: LoadSave\nLine: 99\r\nDeadLocksDetected:"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(entries[1].text, "Internal Failure !\n\n\nFile: LoadSave\nLine: 99\r\n");
}

}  // namespace
