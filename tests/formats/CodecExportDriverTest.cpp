// The FLAC, Ogg Vorbis and AIFF exporters and readers as the program reaches
// them: made by the factories after their registration, driven by the
// export driver over a scripted mixdown (the Ogg file carrying the project's
// markers), their files checked by the formats' own tools and by ffprobe,
// and identified by CheckFile through the readers.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "arranger/model/MarkerEntries.h"
#include "core/SampleFileIO.h"
#include "formats/ExportDriver.h"
#include "formats/FileKinds.h"
#include "formats/AiffFile.h"
#include "formats/FlacFile.h"
#include "formats/OggVorbis.h"
#include "tests/formats/FormatsFixture.h"

using namespace formatstest;

namespace {

int RenderTone(ProjektInfo*, int64_t start, int64_t end, ExportRenderSink sink, void* user) {
  std::vector<float> block(2 * 4096);
  for (int64_t at = start; at < end;) {
    const int n = static_cast<int>(std::min<int64_t>(4096, end - at));
    for (int i = 0; i < n; ++i)
      block[2 * i] = block[2 * i + 1] = static_cast<float>(0.4 * std::sin(0.02 * double(at + i)));
    if (!sink(user, block.data(), n)) return 0;
    at += n;
  }
  return 1;
}

class CodecExportDriver : public FormatsTest {
 protected:
  void SetUp() override {
    FormatsTest::SetUp();
    // What InstallFormatsHooks registers for these formats (the whole
    // installation would leave hooks behind for the other tests).
    RegisterAiffFormats();
    RegisterFlacFormats();
    RegisterOggFormats();
    exportDriverHooks().render = &RenderTone;
  }
  void TearDown() override {
    exportDriverHooks() = ExportDriverHooks{};
    FormatsTest::TearDown();
  }
};

TEST_F(CodecExportDriver, ExportsThroughTheDriverAndReadBack) {
  TESTKIT_REQUIRE_TOOL("flac");
  TESTKIT_REQUIRE_TOOL("ogginfo");
  TESTKIT_REQUIRE_TOOL("vorbiscomment");
  TESTKIT_REQUIRE_TOOL("soxi");
  TESTKIT_REQUIRE_TOOL("ffprobe");
  ProjektInfo* p = make("song", 1, 16, 44100, true, false);
  ASSERT_TRUE(p);
  CursorEntryRequest m;
  m.position = 22050;
  m.name = "Bridge";
  m.mode = 1;
  ASSERT_TRUE(NewCursorEntry(p, m, 0));
  struct Case {
    int kind;
    const char* name;
    std::vector<std::string> check;  // FILE stands for the file
    std::string expect;              // in the check's output
    int readerKind;
    int fileKind;  // AIFF is the import's own kind, the others read through readers
    std::string probed;  // ffprobe's codec, rate, channels and length in samples
  };
  const Case cases[] = {
      {kExportFlac, "song.flac", {"flac", "-t", "FILE"}, "ok", kExportFlac, kFileKindReader,
       "flac,44100,2,44100"},
      {kExportOggVorbis, "song.ogg", {"vorbiscomment", "-l", "FILE"}, "Marker0=22050 Bridge", kExportOggVorbis,
       kFileKindReader, "vorbis,44100,2,44100"},
      {kExportAiff, "song.aif", {"soxi", "-s", "FILE"}, "44100", kExportAiff, kFileKindQuickTime,
       "pcm_s16be,44100,2,44100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<VideoExport2> e(CreateVideoExport(c.kind));
    ASSERT_TRUE(e);
    char name[kPathBytes];
    std::snprintf(name, sizeof name, "%s", (dir / c.name).c_str());
    std::vector<std::string> written;
    ASSERT_EQ(ExportProjectToFile(p, name, c.kind, e.get(), nullptr, 1, 0, 1, 1, &written), 1);
    ASSERT_EQ(written.size(), 1u);
    std::vector<std::string> argv = c.check;
    for (auto& a : argv)
      if (a == "FILE") a = written[0];
    EXPECT_NE(testkit::expectTool(argv).find(c.expect), std::string::npos);
    EXPECT_EQ(testkit::expectTool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                                   "stream=codec_name,sample_rate,channels,duration_ts", "-of", "csv=p=0",
                                   written[0]}),
              c.probed + "\n");
    // The file comes back through its reader.
    HMMIO h = MyMmioOpen(written[0].c_str(), MMIO_READ, 0);
    const int kind = CheckFile(&h, written[0].c_str(), 0, 0);
    if (h) MyMmioClose(h);
    EXPECT_EQ(kind, c.fileKind);
    EXPECT_EQ(CheckFileInfo.rate, 44100);
    EXPECT_EQ(CheckFileInfo.channels, 2);
    int readerKind = -1;
    std::unique_ptr<AudioReader2> r(CreateAudioReader(written[0].c_str(), &readerKind, 1));
    EXPECT_TRUE(r);
    EXPECT_EQ(readerKind, c.readerKind);
  }
}

}  // namespace
