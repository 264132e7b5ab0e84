#include "cd/ArrangementCdSource.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cd/CdExtraction.h"
#include "record/Bouncing.h"
#include "tests/engine/ArrangementFixture.h"
#include "tests/kit/ScriptedUiHook.h"

using namespace arrtest;
namespace fs = std::filesystem;

namespace {

int Collect(void* user, const float* frames, int count) {
  auto* out = static_cast<std::vector<float>*>(user);
  out->insert(out->end(), frames, frames + 2 * count);
  return 1;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class CdSource : public ArrangementTest {
 protected:
  void SetUp() override {
    ArrangementTest::SetUp();
    auto& a = make(1, 40000);
    ProjektInfo* s = source(40000, 300, -200);
    a.add(0, 0, 9000, s, enginetest::Channel(s, 0));
  }
  void TearDown() override {
    CloseArrangementCdSource();
    SetCdImageDrive("");
    ArrangementTest::TearDown();
  }
  // Reads the whole source into a dump and returns its bytes.
  std::string dumpOnce() {
    EXPECT_EQ(OpenArrangementCdSource(arrangement->vip, 1), 1);
    std::vector<uint8_t> buf(kCdSectorBytes);
    const int64_t total = CdSourceTotal();
    for (int64_t at = 0; at < total; at += kCdSectorFrames)
      EXPECT_EQ(ReadArrangementCdAudio(buf.data(), kCdSectorBytes), kCdSectorBytes);
    CloseArrangementCdSource();
    EXPECT_FALSE(CdDumpPath().empty());
    return ReadAll(CdDumpPath());
  }
  // A BIN/CUE image of the bytes (padded to whole sectors).
  std::string image(std::string bytes, const char* name, bool withTrack = true) {
    bytes.resize((bytes.size() + kCdSectorBytes - 1) / kCdSectorBytes * kCdSectorBytes, '\0');
    const fs::path bin = dir / (std::string(name) + ".bin"),
                   cue = dir / (std::string(name) + ".cue");
    testkit::writeFile(bin, bytes);
    std::string sheet = "FILE \"" + bin.filename().string() + "\" BINARY\n";
    if (withTrack) sheet += "  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    testkit::writeFile(cue, sheet);
    return cue.string();
  }
  std::string compare(const std::string& cue) {
    SetCdImageDrive("");
    SetCdImageDrive(cue);
    testkit::ScriptedUiHook ui;
    EXPECT_EQ(TestAndCompareCd(arrangement->vip, nullptr, "Image", "", nullptr), 1);
    std::string last;
    for (const auto& r : ui.records())
      if (r.kind == testkit::ScriptedUiHook::Record::Kind::MessageBox) last = r.text;
    return last;
  }
};

TEST_F(CdSource, IsSilentBeforeZeroAndAfterTheTotalAndTheArrangementBetween) {
  std::vector<float> mix;
  ASSERT_EQ(BouncingIntern(arrangement->vip, 0, 9000, &Collect, &mix), 1);
  ASSERT_EQ(OpenArrangementCdSource(arrangement->vip, 0), 1);
  EXPECT_EQ(CdSourceTotal(), 9000);  // no CD markers: the content end
  AdvanceCdProgress(nullptr, -400);  // 100 frames of lead-in
  std::vector<int16_t> v(2 * 300);
  ASSERT_EQ(ReadArrangementCdAudio(reinterpret_cast<uint8_t*>(v.data()), 1200), 1200);
  for (int f = 0; f < 100; ++f) ASSERT_EQ(v[2 * f], 0) << f;
  for (int f = 100; f < 300; ++f) {
    ASSERT_NEAR(v[2 * f], mix[2 * (f - 100)] * 32768.0, 2.0) << f;
    ASSERT_NEAR(v[2 * f + 1], mix[2 * (f - 100) + 1] * 32768.0, 2.0) << f;
  }
  EXPECT_NE(v[2 * 200], 0);
  // Up to 40 frames before the end: those, then silence.
  AdvanceCdProgress(nullptr, static_cast<int>((9000 - 40 - 200) * 4));
  ASSERT_EQ(ReadArrangementCdAudio(nullptr, 0), 0);
  std::vector<int16_t> w(2 * 100, 7);
  ASSERT_EQ(ReadArrangementCdAudio(reinterpret_cast<uint8_t*>(w.data()), 400), 400);
  EXPECT_EQ(CdSourcePosition(), 9060);
  for (int f = 40; f < 100; ++f) ASSERT_EQ(w[2 * f], 0) << f;
  CloseArrangementCdSource();
  EXPECT_EQ(arrangement->vip->pi_RangeInfo.ri_Right, 40000);
  EXPECT_EQ(PlayUnits[0].state, 0);
}

TEST_F(CdSource, TheDumpStaysInAPrivateFolder) {
  const std::string bytes = dumpOnce();
  EXPECT_EQ(bytes.size(), (9000 + kCdSectorFrames - 1) / kCdSectorFrames * kCdSectorBytes);
  const fs::path folder = fs::path(CdDumpPath()).parent_path();
  EXPECT_NE(folder, fs::temp_directory_path());
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, getuid());
}

TEST_F(CdSource, TheCompareTestFindsNoErrorsToleratesSmallOnesAndAlignsALateDisc) {
  std::string bytes = dumpOnce();
  EXPECT_EQ(compare(image(bytes, "same")),
            "Test and compare CD finished.\n\n0 Errors found on CD !");
  EXPECT_TRUE(CdDumpPath().empty());  // the test deletes the dump

  // Every value off by 16: still no error.
  bytes = dumpOnce();
  std::string off = bytes;
  for (size_t i = 0; i + 1 < off.size(); i += 2) {
    int16_t v;
    std::memcpy(&v, off.data() + i, 2);
    v = static_cast<int16_t>(std::clamp(v + 16, -32768, 32767));
    std::memcpy(off.data() + i, &v, 2);
  }
  EXPECT_EQ(compare(image(off, "off16")),
            "Test and compare CD finished.\n\n0 Errors found on CD !");

  // One value off by 17 is an error.
  bytes = dumpOnce();
  std::string bad = bytes;
  int16_t v;
  std::memcpy(&v, bad.data() + 4000, 2);
  v = static_cast<int16_t>(v + 17);
  std::memcpy(bad.data() + 4000, &v, 2);
  EXPECT_EQ(compare(image(bad, "bad")), "Test and compare CD finished.\n\n1 Errors found on CD !");

  // A disc starting five frames late compares after the alignment pass.
  bytes = dumpOnce();
  EXPECT_EQ(compare(image(std::string(5 * 4, '\0') + bytes, "late")),
            "Test and compare CD finished.\n\n0 Errors found on CD !");
  EXPECT_EQ(LastCdCompareErrors(), 0);
}

TEST_F(CdSource, AnImageWithoutTracksIsNotReadable) {
  dumpOnce();
  EXPECT_EQ(compare(image(std::string(kCdSectorBytes, '\1'), "empty", false)),
            "Test and compare CD aborted.\n\nCD not readable !");
  EXPECT_TRUE(CdDumpPath().empty());
}

}  // namespace
