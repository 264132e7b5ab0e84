// Ogg Vorbis: our exports pass ogginfo and oggdec and carry their comments,
// the bit-rate choice, the mono mix, tags, oggenc files decode as oggdec
// decodes them (with seeks), missing encoder libraries, failed writes, and
// the marker and loop-attribute comments of oggenc -c fixtures.
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "arranger/model/MarkerEntries.h"
#include "core/Lists.h"
#include "core/WaveMetadata.h"
#include "formats/CdMarkerQueries.h"
#include "formats/FlacFile.h"
#include "formats/OggComments.h"
#include "formats/OggVorbis.h"
#include "tests/formats/FormatsFixture.h"

using namespace formatstest;

namespace {

struct MarkerSeen {
  int64_t position;
  std::string name;
  bool operator==(const MarkerSeen&) const = default;
};
std::vector<MarkerSeen> Markers(ProjektInfo* p, int list) {
  std::vector<MarkerSeen> out;
  for (ListNode* n = ListFirst(&p->pi_Markers[list]); n; n = ListNext(n)) {
    const auto* m = reinterpret_cast<const MarkerListEntry*>(n);
    const char* name = MarkerNameText(m);
    out.push_back({m->mle_Start, name ? name : ""});
  }
  return out;
}

std::vector<int16_t> Raw16(const std::string& path) {
  const std::string s = testkit::readFile(path);
  std::vector<int16_t> v(s.size() / 2);
  std::memcpy(v.data(), s.data(), v.size() * 2);
  return v;
}

// Exports `frames` frames of interleaved input through a fresh exporter.
HRESULT ExportOgg(COGGExport& e, const std::string& path, const WAVEFORMATEX& in, const void* pcm,
                  int frames) {
  e.SetInputFormat(&in, 0);
  if (e.Open(path.c_str(), 0, 0, 0, &in, 0) != S_OK) return E_FAIL;
  const int width = in.wBitsPerSample / 8 * in.nChannels;
  for (int done = 0; done < frames;) {
    const int n = std::min(frames - done, 3000);
    const HRESULT r = e.WriteAudio(4, done, static_cast<const uint8_t*>(pcm) + done * width, n,
                                   nullptr, nullptr);
    if (r != S_OK) {
      e.Close(nullptr);
      return r;
    }
    done += n;
  }
  return e.Close(nullptr);
}

class OggTest : public FormatsTest {
 protected:
  void SetUp() override {
    FormatsTest::SetUp();
    RegisterOggFormats();
    RegisterFlacFormats();
  }
  void TearDown() override {
    OggVariableBitrate() = true;
    OggBitrate() = 128000;
    SetOggLibraryPaths("", "", "");
    FormatsTest::TearDown();
  }
};

TEST_F(OggTest, QualityOfBitratesAndTheDialogList) {
  EXPECT_FLOAT_EQ(OggQualityOfBitrate(46), 0.0f);
  EXPECT_NEAR(OggQualityOfBitrate(128), 0.425f, 0.001f);
  EXPECT_FLOAT_EQ(OggQualityOfBitrate(500), 1.0f);
  EXPECT_FLOAT_EQ(OggQualityOfBitrate(20), 0.0f);
  OggBitrateDialogModel m;
  m.bitrate = 320000;
  OggBitrateDialogInit(&m);
  EXPECT_EQ(m.listKbit.front(), 46);
  EXPECT_EQ(m.listKbit.back(), 500);
  EXPECT_EQ(m.listText[m.selected], " 320  kBit/s");
  OggBitrateDialogChannels(&m, true);
  EXPECT_EQ(m.listKbit.back(), 240);
  EXPECT_EQ(m.selected, 0);  // 320 is no longer listed
  m.selected = 5;
  OggBitrateDialogChannels(&m, false);
  EXPECT_EQ(m.listKbit[m.selected], 56);
  OggBitrateDialogOk(&m);
  EXPECT_EQ(m.bitrate, 56000);
  EXPECT_EQ(m.channels, 2);
}

TEST_F(OggTest, ExportsPassOgginfoAndCarryTagsAndMarkers) {
  TESTKIT_REQUIRE_TOOL("ogginfo");
  TESTKIT_REQUIRE_TOOL("oggdec");
  TESTKIT_REQUIRE_TOOL("vorbiscomment");
  ProjektInfo* p = make("ogg", 1, 16, 44100, true, false);
  ASSERT_TRUE(p);
  CursorEntryRequest a;
  a.position = 0;
  a.name = "Intro part";
  a.mode = 1;
  ASSERT_TRUE(NewCursorEntry(p, a, 0));
  a.position = 30000;
  a.name = "Chorus";
  ASSERT_TRUE(NewCursorEntry(p, a, 0));

  std::unique_ptr<VideoExport2> made(CreateVideoExport(kExportOggVorbis));
  ASSERT_TRUE(made);
  auto& e = dynamic_cast<COGGExport&>(*made);
  e.SetTag("TITLE", "First");
  e.SetTag("title", "Second");
  AddMarkerComments(p, &e);
  ASSERT_EQ(e.TagKeys().front(), "TITLE");
  ASSERT_EQ(e.TagValues().front(), "Second");
  std::vector<int16_t> pcm(2 * 44100);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(8000 * std::sin(0.05 * i));
  const std::string path = (dir / "out.ogg").string();
  ASSERT_EQ(ExportOgg(e, path, WAVEFORMATEX{1, 2, 44100, 176400, 4, 16, 0}, pcm.data(), 44100), S_OK);
  testkit::expectTool({"ogginfo", path});
  const std::string wav = (dir / "dec.wav").string();
  testkit::expectTool({"oggdec", "-Q", "-o", wav, path});
  EXPECT_EQ(testkit::expectTool({"soxi", "-s", wav}), "44100\n");
  const std::string listed = testkit::expectTool({"vorbiscomment", "-l", path});
  EXPECT_NE(listed.find("TITLE=Second"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("First"), std::string::npos) << listed;
  EXPECT_NE(listed.find("_MarkerListVersion=2"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Marker0=0 Intro part"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Marker1=30000 Chorus"), std::string::npos) << listed;

  // Read back named, position 0 kept.
  ProjektInfo* q = make("back", 1, 16, 100, true, false);
  ASSERT_EQ(ReadOggMetadata(q, path.c_str()), 1);
  EXPECT_EQ(Markers(q, 1), (std::vector<MarkerSeen>{{0, "Intro part"}, {30000, "Chorus"}}));
  // The sample store's metadata reader hands Ogg files to it.
  ProjektInfo* r = make("store", 1, 16, 100, true, false);
  InstallOggMetadataHook();
  EXPECT_EQ(ReadWaveMetadata(r, nullptr, path.c_str()), 1);
  EXPECT_EQ(Markers(r, 1).size(), 2u);
}

TEST_F(OggTest, MonoChoiceMixesLeftAndRight) {
  TESTKIT_REQUIRE_TOOL("oggdec");
  // Left and right opposite: a mix is silent, either channel alone is not.
  std::vector<float> pcm(2 * 44100);
  for (size_t i = 0; i < pcm.size() / 2; ++i) {
    pcm[2 * i] = static_cast<float>(0.5 * std::sin(0.03 * i));
    pcm[2 * i + 1] = -pcm[2 * i];
  }
  COGGExport e;
  ASSERT_EQ(e.SetSettings(std::vector<uint8_t>{1, 1, 0, 0, 1, 0, 0, 0}.data(), 8), S_OK);
  EXPECT_EQ(e.OutputChannels(), 1);
  const std::string path = (dir / "mono.ogg").string(), raw = (dir / "mono.raw").string();
  ASSERT_EQ(ExportOgg(e, path, WAVEFORMATEX{3, 2, 44100, 352800, 8, 32, 0}, pcm.data(), 44100), S_OK);
  ExportFormatInfo info{};
  ASSERT_EQ(e.GetFormatInfo(&info, nullptr), S_OK);
  EXPECT_STREQ(info.description, "Ogg 128 kBit/s Mono");
  testkit::expectTool({"oggdec", "-Q", "-R", "-o", raw, path});
  const std::vector<int16_t> mono = Raw16(raw);
  ASSERT_EQ(mono.size(), 44100u);
  int peak = 0;
  for (int16_t v : mono) peak = std::max(peak, std::abs(static_cast<int>(v)));
  EXPECT_LT(peak, 200);
}

TEST_F(OggTest, OggencFilesDecodeAsOggdecWithSeeks) {
  TESTKIT_REQUIRE_TOOL("oggenc");
  TESTKIT_REQUIRE_TOOL("oggdec");
  testkit::WavSpec spec;
  spec.frames = 100000;
  const std::string wav = (dir / "in.wav").string(), ogg = (dir / "in.ogg").string(),
                    raw = (dir / "in.raw").string();
  testkit::writeWav(wav, spec);
  testkit::expectTool({"oggenc", "-Q", "-q", "3", "-o", ogg, wav});
  testkit::expectTool({"oggdec", "-Q", "-R", "-o", raw, ogg});
  const std::vector<int16_t> want = Raw16(raw);
  const std::string before = testkit::readFile(ogg);
  std::unique_ptr<AudioReader2> made(CreateAudioReader(ogg.c_str(), nullptr, 0));
  ASSERT_TRUE(made);
  auto& r = dynamic_cast<COGGReader&>(*made);
  ASSERT_EQ(r.Open(ogg.c_str(), nullptr, 0, nullptr), S_OK);
  ReaderInfo info{};
  ASSERT_EQ(r.GetInfo(&info, 0), S_OK);
  EXPECT_EQ(info.lengthFrames, 100000);
  EXPECT_EQ(info.formatCode, 5);
  EXPECT_EQ(info.validMask, 0xF3u);
  EXPECT_EQ(info.pcmFormat.nBlockAlign, 4);
  int rate = 0;
  EXPECT_EQ(GetOggFileLength(ogg.c_str(), &rate), 100000);
  EXPECT_EQ(rate, 44100);
  std::vector<int16_t> got;
  std::vector<int16_t> buf(2 * 4096);
  for (int64_t frame = 0;;) {
    int bytes = static_cast<int>(buf.size() * 2);
    ASSERT_EQ(r.Read(frame, buf.data(), &bytes, 0), S_OK);
    if (bytes <= 0) break;
    got.insert(got.end(), buf.begin(), buf.begin() + bytes / 2);
    frame += bytes / 4;
  }
  EXPECT_EQ(r.SeekCount(), 0);
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
  for (int64_t at : {50000ll, 12345ll, 99990ll, 0ll}) {
    SCOPED_TRACE(at);
    int bytes = 400;
    ASSERT_EQ(r.Read(at, buf.data(), &bytes, 0), S_OK);
    const int n = bytes / 2;
    ASSERT_GT(n, 0);
    for (int i = 0; i < n; ++i) ASSERT_EQ(buf[i], want[at * 2 + i]) << i;
  }
  r.Close();
  EXPECT_EQ(testkit::readFile(ogg), before);

  for (const std::string& bad : {std::string(""), before.substr(0, 100), std::string(4000, 'O')}) {
    testkit::writeFile((dir / "bad.ogg"), bad);
    COGGReader b;
    EXPECT_EQ(b.Open((dir / "bad.ogg").c_str(), nullptr, 0, nullptr), E_FAIL);
    int bytes = 400;
    EXPECT_EQ(b.Read(0, buf.data(), &bytes, 0), E_FAIL);
  }
  // Cut in the middle: opens, reads come short, nothing overruns.
  testkit::writeFile((dir / "cut.ogg"), before.substr(0, before.size() / 2));
  COGGReader c;
  if (c.Open((dir / "cut.ogg").c_str(), nullptr, 0, nullptr) == S_OK) {
    int bytes = static_cast<int>(buf.size() * 2);
    for (int64_t frame = 0; c.Read(frame, buf.data(), &bytes, 0) == S_OK && bytes > 0;
         bytes = static_cast<int>(buf.size() * 2))
      frame += bytes / 4;
  }
}

TEST_F(OggTest, MissingLibrariesLeaveNoOggExporter) {
  SetOggLibraryPaths((dir / "nothing/libogg.so.0").string(), "libvorbis.so.0", "libvorbisenc.so.2");
  EXPECT_EQ(CreateVideoExport(kExportOggVorbis), nullptr);
  std::unique_ptr<VideoExport2> flac(CreateVideoExport(kExportFlac));
  EXPECT_TRUE(flac);
  EXPECT_EQ(OggLibrariesLoaded(), 0);
  SetOggLibraryPaths("", "", "");
  std::unique_ptr<VideoExport2> ogg(CreateVideoExport(kExportOggVorbis));
  EXPECT_TRUE(ogg);
  EXPECT_EQ(OggLibrariesLoaded(), 1);
  ogg.reset();
  EXPECT_EQ(OggLibrariesLoaded(), 0);
}

TEST_F(OggTest, FailedPageWritesAreReported) {
  COGGExport e;
  const WAVEFORMATEX in{1, 2, 44100, 176400, 4, 16, 0};
  EXPECT_EQ(e.Open("/dev/full", 0, 0, 0, &in, 0), E_FAIL);
  // A file-size limit stops the writes part way.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit keep{};
  getrlimit(RLIMIT_FSIZE, &keep);
  rlimit small = keep;
  small.rlim_cur = 20000;
  setrlimit(RLIMIT_FSIZE, &small);
  std::vector<int16_t> pcm(2 * 44100 * 3);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>((i * 7919) & 0x7FFF);
  const HRESULT r = ExportOgg(e, (dir / "limited.ogg").string(), in, pcm.data(), 44100 * 3);
  setrlimit(RLIMIT_FSIZE, &keep);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(r, E_FAIL);
}

// Comment fixtures written by oggenc -c.
class OggCommentsTest : public FormatsTest {
 protected:
  std::string fixture(const std::vector<std::string>& comments) {
    const std::string wav = (dir / "c.wav").string();
    const std::string ogg = (dir / ("c" + std::to_string(counter_++) + ".ogg")).string();
    testkit::WavSpec spec;
    spec.frames = 4410;
    testkit::writeWav(wav, spec);
    std::vector<std::string> argv = {"oggenc", "-Q", "-o", ogg};
    for (const auto& c : comments) {
      argv.push_back("-c");
      argv.push_back(c);
    }
    argv.push_back(wav);
    testkit::expectTool(argv);
    return ogg;
  }
  int counter_ = 0;
};

TEST_F(OggCommentsTest, MarkerVersionsAndLoopAttributes) {
  TESTKIT_REQUIRE_TOOL("oggenc");
  {
    ProjektInfo* p = make("v2", 1, 16, 100, true, false);
    const std::string f = fixture({"_MarkerListVersion=2", "_MarkerCount=3", "Marker0=0 Two words",
                                   "Marker1=500", "Marker2=900 Last"});
    EXPECT_EQ(ReadOggMetadata(p, f.c_str()), 1);
    EXPECT_EQ(Markers(p, 1), (std::vector<MarkerSeen>{{0, "Two words"}, {900, "Last"}}));
    EXPECT_TRUE(Markers(p, 0).empty());
  }
  {
    ProjektInfo* p = make("v1", 1, 16, 100, true, false);
    const std::string f = fixture({"_MarkerListVersion=0", "Marker0=0 Start", "Marker1=100 beat",
                                   "Marker2=200 Verse", "Marker3=4294967295 Far"});
    EXPECT_EQ(ReadOggMetadata(p, f.c_str()), 1);
    EXPECT_EQ(Markers(p, 1), (std::vector<MarkerSeen>{{100, ""}}));
    EXPECT_EQ(Markers(p, 0), (std::vector<MarkerSeen>{{200, ""}}));
  }
  {
    // Loop attributes, a key without "=", a long harmony.
    ProjektInfo* p = make("loop", 1, 16, 100, true, false);
    const std::string harmony(40, 'h');
    const std::string f = fixture({"_QVMEDE_BPMInt=128", "_QVMEDE_BPMFrc=50000000", "NoEquals",
                                   "_QVMEDE_Harmony=" + harmony, "_QVMEDE_IconNumber=70000",
                                   "_qvmede_bg=5", "_QVMEDE_FG=notanumber"});
    const MedeInfo before = p->pi_MedeInfo;
    EXPECT_EQ(ReadOggMetadata(p, f.c_str()), 0);
    const MedeInfo& m = p->pi_MedeInfo;
    EXPECT_NE(std::memcmp(m.bytes, before.bytes, sizeof m.bytes), 0);
    uint32_t bpm = 0;
    std::memcpy(&bpm, m.bytes + 16, 4);
    EXPECT_EQ(bpm, 128u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.bytes + 34)), std::string(29, 'h'));
    EXPECT_EQ(m.bytes[32] | m.bytes[33] << 8, 70000 & 0xFFFF);
    uint32_t bg = 1;
    std::memcpy(&bg, m.bytes + 4, 4);
    EXPECT_EQ(bg, 0u);  // the key is compared with case
    EXPECT_NEAR(p->pi_Tempo, 128.5, 1e-6);
  }
  {
    ProjektInfo* p = make("only", 1, 16, 100, true, false);
    p->pi_MedeInfo.bytes[16] = 99;
    const MedeInfo before = p->pi_MedeInfo;
    const std::string f = fixture({"_MarkerListVersion=2", "Marker0=10 A"});
    EXPECT_EQ(ReadOggMetadata(p, f.c_str()), 1);
    EXPECT_EQ(std::memcmp(p->pi_MedeInfo.bytes, before.bytes, sizeof before.bytes), 0);
  }
  MedeInfo rec{};
  EXPECT_EQ(ParseLoopAttribute(&rec, "_QVMEDE_BPMInt", ""), 1);  // empty: read, unchanged
  EXPECT_EQ(ParseLoopAttribute(&rec, "Other", "1"), 0);
  EXPECT_EQ(ParseLoopAttribute(&rec, "_QVMEDE_TSAlgoInfo", "x"), 0);
  EXPECT_EQ(ReadOggMetadata(nullptr, "x.ogg"), 0);
  EXPECT_EQ(ReadOggMetadata(make("none", 1, 16, 10, true, false), (dir / "missing.ogg").c_str()), 0);
}

}  // namespace
