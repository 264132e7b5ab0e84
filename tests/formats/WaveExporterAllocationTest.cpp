// The wave exporter's direct PCM writes run on the mixdown's thread: once
// Open has allocated its buffers, WriteAudio allocates nothing, through the
// 64-bit handle or through the mmio parts.
#include <cmath>
#include <vector>

#include "core/SettingsSwitches.h"
#include "formats/FlacFile.h"
#include "formats/WaveExporter.h"
#include "tests/formats/FormatsFixture.h"
// The counting operators pair malloc with free on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include "tests/kit/CountedAllocations.h"

using namespace formatstest;

namespace {

class WaveExporterAllocations : public FormatsTest {
 protected:
  void SetUp() override {
    FormatsTest::SetUp();
    LoadIniSwitches((dir / "none.ini").c_str());
    LoadIniTypedSettings((dir / "none.ini").c_str());
  }
  void TearDown() override {
    ResetIniSwitches();
    CACMExport::SetPartBytesForTesting(0);
    FormatsTest::TearDown();
  }
};

TEST_F(WaveExporterAllocations, DirectPcmWritesAllocateNothing) {
  struct Case {
    int bits;
    bool classic;
  } cases[] = {{24, false}, {32, false}, {24, true}};
  std::vector<float> block(2 * 4096);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<float>(0.3 * std::sin(0.01 * i));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bits * 10 + c.classic);
    SetIniValue(144, c.classic ? 1 : 0);
    CACMExport::SetPartBytesForTesting(c.classic ? 600000 : 0);
    CACMExport e;
    std::vector<uint8_t> preset(18);
    WAVEFORMATEX t{1, 2, 44100, 0, 6, 24, 0};
    PackWaveFormatEx(t, preset.data());
    ASSERT_EQ(e.Setup(preset.data(), 0, 0), S_OK);
    if (c.bits == 32) {
      static plat::CodecFormat chosen;
      chosen = plat::CodecFormat::fromBytes(preset.data(), 16);
      chosen.bits = 32;
      chosen.blockAlign = 8;
      SetAcmChooserHook([](AcmChooserChoice* choice, const WAVEFORMATEX&, unsigned) {
        choice->target = chosen;
        return 1;
      });
      ASSERT_EQ(e.Setup(nullptr, 0, 0), 1);
      SetAcmChooserHook(nullptr);
    }
    const std::string path = (dir / ("alloc" + std::to_string(c.bits) + ".wav")).string();
    WAVEFORMATEX in{3, 2, 44100, 44100 * 8, 8, 32, 0};
    ASSERT_EQ(e.Open(path.c_str(), 0, 0, 0, &in, 0), S_OK);
    ASSERT_TRUE(e.DirectPcmMode());
    EXPECT_EQ(e.DirectFileMode(), !c.classic);
    // The writes stay inside the part the first write opened.
    int bytes = 0;
    ASSERT_EQ(e.WriteAudio(4, 0, block.data(), 4096, &bytes, nullptr), S_OK);
    g_countedAllocations = 0;
    t_countAllocations = true;
    for (int i = 1; i < 4; ++i)
      e.WriteAudio(4, 2048 * (i + 1), block.data(), 2048, &bytes, nullptr);
    t_countAllocations = false;
    EXPECT_EQ(g_countedAllocations.load(), 0);
    e.Close(nullptr);
  }
}

// The FLAC reader decodes into the buffer Open allocated: reads that
// continue where the last one ended allocate nothing.
TEST_F(WaveExporterAllocations, FlacSequentialReadsAllocateNothing) {
  if (!testkit::toolAvailable("flac")) GTEST_SKIP() << "flac not installed";
  testkit::WavSpec spec;
  spec.frames = 100000;
  const std::string wav = (dir / "a.wav").string(), flac = (dir / "a.flac").string();
  testkit::writeWav(wav, spec);
  testkit::expectTool({"flac", "-s", "-f", wav, "-o", flac});
  CFlacReader r;
  ASSERT_EQ(r.Open(flac.c_str(), nullptr, 0, nullptr), S_OK);
  std::vector<uint8_t> buf(40000);
  int bytes = static_cast<int>(buf.size());
  ASSERT_EQ(r.Read(0, buf.data(), &bytes, 0), S_OK);
  int64_t frame = bytes / 4;
  g_countedAllocations = 0;
  t_countAllocations = true;
  for (int i = 0; i < 5; ++i) {
    bytes = static_cast<int>(buf.size());
    r.Read(frame, buf.data(), &bytes, 0);
    frame += bytes / 4;
  }
  t_countAllocations = false;
  EXPECT_EQ(frame, 6 * 10000);
  if (kAllocationsCounted) {
    EXPECT_EQ(g_countedAllocations.load(), 0);
  }
}

}  // namespace
