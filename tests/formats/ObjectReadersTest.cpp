// Two objects of a virtual project that play one compressed wave file (IMA
// ADPCM made by sox) at the same time: the render core gives one of them a
// reader of its own, both render as each does alone, the private reader
// goes once its object lies outside the rendered blocks, and the file
// stays byte for byte as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "DSP/Dither.h"
#include "core/Lists.h"
#include "core/ProjectRecords.h"
#include "engine/ObjectRender.h"
#include "engine/OutputConversion.h"
#include "formats/ImportReaders.h"
#include "formats/FileKinds.h"
#include "core/RiffFile.h"
#include "formats/SoundFileImport.h"
#include "formats/WaveReader.h"
#include "tests/engine/ObjectRenderFixture.h"
#include "tests/formats/FormatsFixture.h"

namespace {

using formatstest::FormatsTest;
using objrendertest::TestArrangement;

class ObjectReadersTest : public FormatsTest {
 protected:
  void SetUp() override {
    FormatsTest::SetUp();
    RegisterWaveReader();
    InstallImportReaderHooks();
    MixFormat = kMixFormatFloat;
  }
  void TearDown() override {
    SetObjectReaderUpdate(nullptr);
    FormatsTest::TearDown();
  }

  // Renders [0, total) of the arrangement's tracks in blocks, every track of
  // a block before the next block (as the render core does); one output
  // per track. `during` runs after every block.
  static std::vector<std::vector<float>> render(TestArrangement& a, int64_t total, int block,
                                                const std::function<void()>& during = {}) {
    ObjectRenderContext context;
    context.project = a.vip;
    std::vector<std::vector<float>> out(a.tracks.size());
    std::vector<float> scratch(2 * block), buffer(2 * block);
    for (int64_t at = 0; at < total; at += block) {
      const int n = static_cast<int>(std::min<int64_t>(block, total - at));
      for (size_t t = 0; t < a.tracks.size(); ++t) {
        int filled = 0;
        EXPECT_EQ(RenderTrackObjects(nullptr, &context, a.tracks[t], scratch.data(),
                                     buffer.data(), at, n, 0, 0, &filled),
                  1);
        if (filled < n) ClearMixBuffer(buffer.data(), n - filled, filled, 0);
        out[t].insert(out[t].end(), buffer.begin(), buffer.begin() + 2 * n);
      }
      if (during) during();
    }
    return out;
  }
};

TEST_F(ObjectReadersTest, TwoObjectsOnOneCompressedWaveRenderAsEachAlone) {
  TESTKIT_REQUIRE_TOOL("sox");
  // GSM carries decoder state from frame to frame: sharing one decoder
  // between the two objects corrupts both; the block codecs would survive
  // it only by the reader's cache of decoded tails.
  for (const char* encoding : {"gsm-full-rate", "ima-adpcm", "ms-adpcm", "a-law"}) {
    SCOPED_TRACE(encoding);
    const auto file = dir / (std::string(encoding) + ".wav");
    testkit::expectTool({"sox", "-n", "-r", "22050", "-c", "2", "-e", encoding, file.string(),
                         "synth", "1.5", "sine", "440", "sine", "1250"});
    const std::string before = testkit::readFile(file);
    char path[kPathBytes];
    std::snprintf(path, sizeof path, "%s", file.c_str());
    ProjektInfo* wave =
        LoadSoundFile(path, 0, kLoadHdAndSoundFiles, 1, nullptr, nullptr, nullptr, 0, 0, 0);
    ASSERT_NE(wave, nullptr);
    projects_.push_back(wave);
    ASSERT_NE(wave->pi_Flags & kSfReader, 0u);
    SampleInfo* source = formatstest::Track(wave, 0);
    ASSERT_NE(source->si_Extension->se_Reader, nullptr);
    ASSERT_EQ(source->si_Extension->se_ReaderKind, 0);

    // A plays from 0, B overlaps it from 4000 playing another part of the
    // file; C on A's track comes after both.
    constexpr int64_t kTotal = 24000;
    constexpr int kBlock = 700;
    auto place = [&](TestArrangement& a, bool withA, bool withB, bool withC) {
      std::vector<PlayListEntry*> objects(3, nullptr);
      if (withA) objects[0] = a.add(0, 0, 12000, wave, source, 0);
      if (withB) objects[1] = a.add(1, 4000, 16000, wave, source, 9000);
      if (withC) objects[2] = a.add(0, 20000, 23000, wave, source, 100);
      return objects;
    };
    TestArrangement aloneA(2), aloneB(2);
    PlayListEntry* onlyA = place(aloneA, true, false, false)[0];
    place(aloneB, false, true, false);
    const auto refA = render(aloneA, kTotal, kBlock);
    const auto refB = render(aloneB, kTotal, kBlock);
    const auto peak = [](const std::vector<float>& v) {
      float m = 0;
      for (float x : v) m = std::max(m, std::abs(x));
      return m;
    };
    ASSERT_GT(peak(refA[0]), 0.1f) << "the object alone renders sound";
    ASSERT_GT(peak(refB[1]), 0.1f);
    EXPECT_EQ(ObjectPrivateReader(onlyA), nullptr)
        << "an object playing alone shares the sample's reader";

    TestArrangement both(2);
    const auto o = place(both, true, true, true);
    int blocksWithPrivate = 0, privateAtEnd = 0;
    bool onlyB = true;
    const auto out = render(both, kTotal, kBlock, [&] {
      blocksWithPrivate += ObjectPrivateReader(o[1]) != nullptr;
      onlyB = onlyB && !ObjectPrivateReader(o[0]) && !ObjectPrivateReader(o[2]);
      privateAtEnd = ObjectPrivateReader(o[1]) != nullptr;
    });
    EXPECT_GT(blocksWithPrivate, 0) << "overlapping objects decode through separate readers";
    EXPECT_TRUE(onlyB) << "the object that enters later gets the reader, once";
    EXPECT_EQ(privateAtEnd, 0) << "the private reader went once its object lay outside the blocks";

    // Track 0 holds A and later C: A's part is A alone; B is B alone.
    ASSERT_EQ(out[0].size(), refA[0].size());
    EXPECT_TRUE(std::equal(out[0].begin(), out[0].begin() + 2 * 12000, refA[0].begin()));
    EXPECT_TRUE(out[1] == refB[1]);
    EXPECT_EQ(testkit::readFile(file), before) << "opening and playing never write";
  }
}

TEST_F(ObjectReadersTest, OnlyWaveReaderSourcesGetPrivateReaders) {
  // A plain RAM wave project: its objects never get a reader of their own.
  ProjektInfo* ram = make("plain", 1, 16, 5000, true, false);
  ASSERT_NE(ram, nullptr);
  SampleInfo* s = formatstest::Track(ram, 0);
  TestArrangement a(2);
  PlayListEntry* x = a.add(0, 0, 4000, ram, s);
  PlayListEntry* y = a.add(1, 0, 4000, ram, s);
  UpdateObjectReaders(a.vip, x, 0, 512);
  AttachObjectReader(y);
  EXPECT_EQ(ObjectPrivateReader(x), nullptr);
  EXPECT_EQ(ObjectPrivateReader(y), nullptr);
}

}  // namespace
