// Overview freshness by file times set with touch, the question for long
// projects with its remembered answer and never-ask bit, CD-ROM mounts,
// and the repair of channel file headers read back by soxi.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/FileRequester.h"
#include "core/ProgramState.h"
#include "core/RiffFile.h"
#include "core/Settings.h"
#include "formats/OverviewFreshness.h"
#include "tests/formats/FormatsFixture.h"

namespace {

using formatstest::FormatsTest;

std::vector<ProjektInfo*> g_queued;
int recordQueue(ProjektInfo* p, SampleInfo*) {
  g_queued.push_back(p);
  return 1;
}

class OverviewFreshnessTest : public FormatsTest {
 protected:
  void SetUp() override {
    FormatsTest::SetUp();
    g_queued.clear();
    SetPeakQueueForTesting(&recordQueue);
    ClearProgramStateBits(kStateOverviewCompute | kStateOverviewLeave);
    flags3 = MainSettings.Flags3;
    wave = make("song", 1, 16, 1000, false, true);
    ASSERT_NE(wave, nullptr);
    formatstest::Track(wave, 0)->si_Extension->se_FileTime = 0;
    wave->pi_State &= ~kPiStateOverviewPending;  // its overview is built
    std::snprintf(wave->pi_AudioExt, sizeof wave->pi_AudioExt, ".wav");
    testkit::writeFile(dir / "x.wav", "sound");
    testkit::writeFile(dir / "x.HDP", "companion");
  }
  void TearDown() override {
    SetPeakQueueForTesting(nullptr);
    SetMountTableForTesting(nullptr);
    ClearProgramStateBits(kStateOverviewCompute | kStateOverviewLeave);
    MainSettings.Flags3 = flags3;
    FormatsTest::TearDown();
  }
  // The sound file `newer` seconds after its companion.
  void times(int newer) {
    const long base = 1714564800;  // 2024-05-01 12:00:00 UTC
    testkit::expectTool({"touch", "-d", "@" + std::to_string(base), (dir / "x.HDP").string()});
    testkit::expectTool(
        {"touch", "-d", "@" + std::to_string(base + newer), (dir / "x.wav").string()});
  }
  int check(int silent = 0) {
    char path[kPathBytes];
    std::snprintf(path, sizeof path, "%s", (dir / "x.wav").c_str());
    return CheckOverviewUpToDate(wave, path, silent);
  }
  size_t questions() {
    size_t n = 0;
    for (const auto& r : ui.records())
      n += r.text.find("sind nicht auf dem letzten Stand") != std::string::npos;
    return n;
  }
  ProjektInfo* wave = nullptr;
  int32_t flags3 = 0;
};

TEST_F(OverviewFreshnessTest, ACompanionUpTo429SecondsOlderCountsAsCurrent) {
  struct Row {
    int newer;
    int result;
  };
  for (const Row& r : {Row{-10, 1}, Row{400, 1}, Row{429, 1}, Row{430, 0}, Row{4000, 0}}) {
    g_queued.clear();
    times(r.newer);
    EXPECT_EQ(check(), r.result) << r.newer;
    EXPECT_EQ(g_queued.size(), r.result ? 0u : 1u) << r.newer;
  }
  EXPECT_EQ(questions(), 0u) << "a short project is never asked about";
  EXPECT_EQ(testkit::readFile(dir / "x.wav"), "sound");
}

TEST_F(OverviewFreshnessTest, LongProjectsAskOnceAndTheAnswerIsRemembered) {
  times(1000);
  wave->pi_Length = kOverviewQuestionFrames;
  EXPECT_EQ(check(), 0);
  EXPECT_EQ(questions(), 0u) << "exactly one minute is recomputed without a question";

  wave->pi_Length = kOverviewQuestionFrames + 1;
  g_queued.clear();
  ui.queueRequesterAnswer(1);  // "&Ignorieren"
  EXPECT_EQ(check(), 1);
  EXPECT_EQ(questions(), 1u);
  EXPECT_TRUE(g_queued.empty());
  EXPECT_EQ(check(), 1) << "the remembered answer";
  EXPECT_EQ(questions(), 1u);

  ClearProgramStateBits(kStateOverviewCompute | kStateOverviewLeave);
  ui.queueRequesterAnswer(0);  // "Grafik berechnen"
  EXPECT_EQ(check(), 0);
  EXPECT_EQ(questions(), 2u);
  EXPECT_EQ(g_queued.size(), 1u);

  ClearProgramStateBits(kStateOverviewCompute | kStateOverviewLeave);
  MainSettings.Flags3 |= kFlags3NeverAskOverview;
  EXPECT_EQ(check(), 0);
  EXPECT_EQ(questions(), 2u) << "the never-ask bit";
  EXPECT_EQ(g_queued.size(), 2u);

  g_queued.clear();
  EXPECT_EQ(check(1), 0) << "silent: would compute";
  EXPECT_TRUE(g_queued.empty());
}

TEST_F(OverviewFreshnessTest, AnOverviewNeverBuiltIsComputedWithoutAQuestion) {
  times(-100);
  wave->pi_Length = 100 * kOverviewQuestionFrames;
  wave->pi_State |= kPiStateOverviewPending;
  EXPECT_EQ(check(), 0);
  EXPECT_EQ(g_queued.size(), 1u);
  EXPECT_EQ(questions(), 0u);
  wave->pi_State &= ~kPiStateOverviewPending;
}

TEST_F(OverviewFreshnessTest, FilesOnACdRomAreNeverRecomputed) {
  times(5000);
  const auto table = dir / "mounts";
  struct Row {
    std::string type;
    int result;
  };
  for (const Row& r : {Row{"iso9660", 1}, Row{"udf", 1}, Row{"ext4", 0}}) {
    testkit::writeFile(table, "/dev/sda1 / ext4 rw 0 0\n/dev/sr0 " + dir.path().string() + " " +
                                  r.type + " ro 0 0\n");
    SetMountTableForTesting(table.c_str());
    EXPECT_EQ(check(), r.result) << r.type;
  }
  EXPECT_EQ(IsOnCdRomFileSystem("/elsewhere/x.wav", table.c_str()), 0);
}

TEST_F(OverviewFreshnessTest, TheRateTypedIntoTheFormatDialogMustBeANumberAboveZero) {
  struct Row {
    const char* text;
    int rate;
  };
  for (const Row& r : {Row{"abc", 44100}, Row{"0", 44100}, Row{"-5", 44100}, Row{"48000", 48000},
                       Row{"96000Hz", 96000}}) {
    WaveFormatValues v;
    ApplyWaveFormatChoice(&v, r.text, 24, 1);
    EXPECT_EQ(v.rate, r.rate) << r.text;
    EXPECT_EQ(v.bits, 24);
    EXPECT_EQ(v.channels, 1);
  }
}

// The format dialog as the user leaves it; counts what it was shown.
struct ScriptedFormat : FileRequesterHook {
  FileRequesterWaveFormat answer;
  std::vector<FileRequesterWaveFormat> shown;
  FileRequesterAnswer ask(const FileRequesterQuery&) override { return {}; }
  bool askWaveFormat(FileRequesterWaveFormat& format) override {
    shown.push_back(format);
    format.rateText = answer.rateText;
    format.bits = answer.bits;
    format.channels = answer.channels;
    return true;
  }
};

TEST_F(OverviewFreshnessTest, RepairedChannelFilesCarryHeadersSoxiReads) {
  TESTKIT_REQUIRE_TOOL("soxi");
  struct Row {
    int bits;
    const char* encoding;
    const char* rateText;
    const char* rateShown;
  };
  for (const Row& r : {Row{16, "Signed Integer PCM", "22050", "22050"},
                       Row{32, "Floating Point PCM", "abc", "48000"}}) {
    const std::string body(44 + 4000, '\0');
    testkit::writeFile(dir / "p.wa0", body);
    testkit::writeFile(dir / "p.wa1", body);
    HdWaveHeaderFacts h;
    h.channels = 2;
    h.rate = 48000;
    h.bits = 16;
    ScriptedFormat dialog;
    dialog.answer.rateText = r.rateText;
    dialog.answer.bits = r.bits;
    dialog.answer.channels = 1;
    setFileRequesterHook(&dialog);
    ASSERT_EQ(RepairChannelFileHeaders((dir / "p.HDP").c_str(), h), 1);
    setFileRequesterHook(nullptr);
    // Shown once per channel file, starting from the header's format.
    ASSERT_EQ(dialog.shown.size(), 2u);
    EXPECT_EQ(dialog.shown[0].fileName, (dir / "p.wa0").string());
    EXPECT_EQ(dialog.shown[0].rateText, "48000");
    EXPECT_EQ(dialog.shown[0].bits, 16);
    for (const char* name : {"p.wa0", "p.wa1"}) {
      const std::string out = testkit::expectTool({"soxi", (dir / name).string()});
      EXPECT_NE(out.find(std::string("Sample Rate    : ") + r.rateShown), std::string::npos)
          << out;
      EXPECT_NE(out.find("Channels       : 1"), std::string::npos) << out;
      EXPECT_NE(out.find(r.encoding), std::string::npos) << out;
      EXPECT_EQ(testkit::readFile(dir / name).size(), body.size());
    }
  }
  // Cancelled: the header's own format.
  testkit::writeFile(dir / "q.wav", std::string(44 + 400, '\x7f'));
  HdWaveHeaderFacts mono;
  mono.channels = 1;
  mono.rate = 32000;
  mono.bits = 16;
  ASSERT_EQ(RepairChannelFileHeaders((dir / "q.HDP").c_str(), mono), 1);
  const std::string out = testkit::expectTool({"soxi", (dir / "q.wav").string()});
  EXPECT_NE(out.find("Sample Rate    : 32000"), std::string::npos) << out;
  EXPECT_EQ(testkit::readFile(dir / "q.wav").substr(44), std::string(400, '\x7f'));
}

TEST_F(OverviewFreshnessTest, ALargeChannelFileGetsItsDataChunkEndedAt2147418112) {
  const auto path = dir / "big.wav";
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 3000000000LL), 0);  // sparse
  ::close(fd);
  HdWaveHeaderFacts h;
  h.channels = 1;
  h.rate = 44100;
  h.bits = 16;
  ASSERT_EQ(RepairChannelFileHeaders((dir / "big.HDP").c_str(), h), 1);
  std::string head(44, '\0');
  {
    std::ifstream in(path, std::ios::binary);
    in.read(head.data(), 44);
  }
  const auto* b = reinterpret_cast<const uint8_t*>(head.data());
  EXPECT_EQ(head.substr(0, 4), "RIFF");
  EXPECT_EQ(head.substr(36, 4), "data");
  EXPECT_EQ(GetLE32(b + 4) + 8u, 2147418112u);
  EXPECT_EQ(GetLE32(b + 40) + 44u, 2147418112u);
  EXPECT_EQ(std::filesystem::file_size(path), 3000000000ull) << "the file keeps its size";
}

TEST_F(OverviewFreshnessTest, TheHeaderNamesItsSoundFileOnlyAtItsOwnSize) {
  auto form = [](uint32_t size) {
    std::string chunk(size, '\0');
    auto* b = reinterpret_cast<uint8_t*>(chunk.data());
    if (size >= 44) {
      PutLE32(b + 8, 2);
      PutLE32(b + 24, 48000);
      PutLE32(b + 28, 0x80);
      PutLE16(b + 32, 24);
    }
    if (size >= 60) std::memcpy(b + 40, "/music/a.mp3", 13);
    std::string out = "RIFF" + std::string(4, '\0') + "KPRX" + "SHDP" + std::string(4, '\0') + chunk;
    PutLE32(reinterpret_cast<uint8_t*>(out.data()) + 4, static_cast<uint32_t>(out.size() - 8));
    PutLE32(reinterpret_cast<uint8_t*>(out.data()) + 16, size);
    return out;
  };
  testkit::writeFile(dir / "a.HDP", form(kHdWaveHeaderBytes));
  HdWaveHeaderFacts h;
  ASSERT_TRUE(ReadHdWaveHeaderFacts((dir / "a.HDP").c_str(), &h));
  EXPECT_EQ(h.channels, 2);
  EXPECT_EQ(h.rate, 48000);
  EXPECT_EQ(h.flags, 0x80u);
  EXPECT_EQ(h.bits, 24);
  EXPECT_EQ(h.soundFile, "/music/a.mp3");
  testkit::writeFile(dir / "b.HDP", form(600));
  ASSERT_TRUE(ReadHdWaveHeaderFacts((dir / "b.HDP").c_str(), &h));
  EXPECT_EQ(h.channels, 2);
  EXPECT_EQ(h.soundFile, "");
  testkit::writeFile(dir / "c.HDP", "RIFF\x04\0\0\0KPRX");
  EXPECT_FALSE(ReadHdWaveHeaderFacts((dir / "c.HDP").c_str(), &h));
  EXPECT_EQ(h.channels, 0);
}

}  // namespace
