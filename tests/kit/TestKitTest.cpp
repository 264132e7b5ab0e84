#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/kit/TestKit.h"

namespace {

struct Format {
  uint16_t channels;
  uint16_t bits;
  bool isFloat;
};

// A value of sox's "stat" report, or -1 when the line is missing.
double statValue(const std::string& report, const std::string& label) {
  size_t at = report.find(label);
  if (at == std::string::npos) return -1.0;
  return std::stod(report.substr(at + label.size()));
}

}  // namespace

// The fixtures must be what they claim: sox reads every combination back.
TEST(TestKit, WavFixturesAreReadBackBySox) {
  TESTKIT_REQUIRE_TOOL("soxi");
  testkit::TempDir dir;
  const Format formats[] = {{1, 8, false},  {2, 16, false}, {1, 24, false}, {2, 32, false},
                            {2, 32, true},  {6, 16, false}, {8, 24, false}, {4, 32, true}};
  for (const Format& f : formats) {
    testkit::WavSpec spec;
    spec.channels = f.channels;
    spec.bits = f.bits;
    spec.isFloat = f.isFloat;
    spec.sampleRate = 48000;
    spec.frames = 4801;
    auto path = dir / ("f" + std::to_string(f.channels) + "_" + std::to_string(f.bits) + ".wav");
    testkit::writeWav(path, spec);
    std::string what = std::to_string(f.channels) + " channels, " + std::to_string(f.bits) + " bits";
    EXPECT_EQ(testkit::expectTool({"soxi", "-c", path.string()}), std::to_string(f.channels) + "\n") << what;
    EXPECT_EQ(testkit::expectTool({"soxi", "-s", path.string()}), "4801\n") << what;
    EXPECT_EQ(testkit::expectTool({"soxi", "-r", path.string()}), "48000\n") << what;
    EXPECT_EQ(testkit::expectTool({"soxi", "-b", path.string()}), std::to_string(f.bits) + "\n") << what;
  }
}

TEST(TestKit, SineFixtureHasTheRequestedLevelAndSilenceIsSilent) {
  TESTKIT_REQUIRE_TOOL("sox");
  testkit::TempDir dir;
  testkit::WavSpec sine;
  sine.channels = 1;
  sine.amplitude = 0.5;
  testkit::writeWav(dir / "sine.wav", sine);
  // sox prints its statistics on standard error, which runTool captures.
  std::string stats = testkit::expectTool({"sox", (dir / "sine.wav").string(), "-n", "stat"});
  EXPECT_NEAR(statValue(stats, "Maximum amplitude:"), 0.5, 1e-3) << stats;
  EXPECT_NEAR(statValue(stats, "RMS     amplitude:"), 0.5 / std::sqrt(2.0), 1e-3) << stats;

  testkit::WavSpec silence = sine;
  silence.signal = testkit::Signal::Silence;
  testkit::writeWav(dir / "silence.wav", silence);
  stats = testkit::expectTool({"sox", (dir / "silence.wav").string(), "-n", "stat"});
  EXPECT_EQ(statValue(stats, "Maximum amplitude:"), 0.0) << stats;
}

TEST(TestKit, ToolRunnerReportsExitCodesAndMissingPrograms) {
  testkit::ToolResult ok = testkit::runTool({"sh", "-c", "echo out; echo err >&2; exit 3"});
  EXPECT_EQ(ok.exitCode, 3);
  EXPECT_NE(ok.output.find("out"), std::string::npos);
  EXPECT_NE(ok.output.find("err"), std::string::npos);
  testkit::ToolResult missing = testkit::runTool({"corvadyne-no-such-tool"});
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_FALSE(testkit::toolAvailable("corvadyne-no-such-tool"));
}
