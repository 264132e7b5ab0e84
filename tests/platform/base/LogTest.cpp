#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Log.h"

TEST(Log, LinesReachTheInstalledSinkWithLongTextIntact) {
  std::vector<std::string> lines;
  plat::setLogSink([&](plat::LogLevel, std::string_view line) { lines.emplace_back(line); });
  std::string longText(3000, 'x');
  plat::log(plat::LogLevel::Warning, "value %d", 42);
  plat::log(plat::LogLevel::Error, "%s", longText.c_str());
  plat::log(plat::LogLevel::Debug, "dropped below the level");
  plat::setLogSink({});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "value 42");
  EXPECT_EQ(lines[1], longText);
}
