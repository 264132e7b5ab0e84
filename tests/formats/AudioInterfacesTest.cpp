// The reader and exporter interfaces: the factory tables, the wrappers and
// the format queries.
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ShellHooks.h"
#include "formats/AudioInterfaces.h"
#include "tests/formats/FormatsFixture.h"

using namespace formatstest;

namespace {

// A reader that records what it is asked and answers as scripted.
struct FakeReader : AudioReader2 {
  static inline std::vector<std::string> made;
  std::string cls;
  HRESULT probe = S_OK;
  int deliver = -1;  // bytes Read delivers (-1: all)
  bool throws = false;
  explicit FakeReader(std::string c) : cls(std::move(c)) { made.push_back(cls); }
  HRESULT Probe(const char*) override { return probe; }
  HRESULT Open(const char*, const ReaderOpenOptions*, int, WorkSimpleCallback*) override {
    if (throws) throw std::runtime_error("codec");
    return S_OK;
  }
  HRESULT Close() override { return S_OK; }
  HRESULT GetInfo(ReaderInfo* info, unsigned) override {
    if (!info) return E_POINTER;
    std::memset(info, 0, sizeof *info);
    info->flags = kReaderFlagPcmDirect;
    return S_OK;
  }
  HRESULT Read(int64_t, void* buffer, int* bytes, int) override {
    if (throws) throw std::runtime_error("read");
    const int n = deliver < 0 ? *bytes : deliver;
    std::memset(buffer, 0x5A, static_cast<size_t>(n));
    *bytes = n;
    return S_OK;
  }
};

HRESULT g_waveProbe = S_OK;
AudioReader2* makeWave(int, const uint32_t*) {
  auto* r = new FakeReader("wave");
  r->probe = g_waveProbe;
  return r;
}
AudioReader2* makeMp3(int, const uint32_t*) { return new FakeReader("mp3"); }
AudioReader2* makeAiff(int, const uint32_t*) { return new FakeReader("aiff"); }
AudioReader2* makeVideo(int, const uint32_t*) { return new FakeReader("video"); }
AudioReader2* makeThrowing(int, const uint32_t*) { throw std::runtime_error("no codec"); }

// An exporter that records its calls.
struct FakeExport : VideoExport2 {
  std::vector<std::string> calls;
  HRESULT Setup(const void*, int, unsigned) override { return S_OK; }
  HRESULT SetInputFormat(const WAVEFORMATEX*, unsigned) override { return S_OK; }
  HRESULT GetFormatInfo(ExportFormatInfo*, WAVEFORMATEX*) override { return S_OK; }
  HRESULT Open(const char* name, int, int, int, const WAVEFORMATEX*, unsigned flags) override {
    calls.push_back(std::string("open ") + name + " " + std::to_string(flags));
    return S_OK;
  }
  HRESULT Close(ProjektInfo*) override {
    calls.push_back("close");
    return S_OK;
  }
  HRESULT WriteAudio(int kind, int64_t frame, const void* pcm, int frames, int*, void*) override {
    calls.push_back("write " + std::to_string(kind) + " " + std::to_string(frame) + " " +
                    std::to_string(frames) + " " +
                    std::to_string(*static_cast<const int16_t*>(pcm)));
    return S_OK;
  }
  HRESULT SetSettings(const void* blob, unsigned) override { return blob ? S_OK : E_POINTER; }
  HRESULT GetSettings(void**, int*) override { return S_OK; }
};

class LogHook : public ShellHook {
 public:
  LogHook() { setShellHook(this); }
  ~LogHook() override { setShellHook(nullptr); }
  int WriteLogEntry(std::string_view text, bool, const char*, const char*) override {
    lines.emplace_back(text);
    return 1;
  }
  bool PostWindowMessage(WindowHandle, uint32_t, uintptr_t, intptr_t) override { return false; }
  WindowHandle MainFrame() override { return nullptr; }
  uint32_t MainThreadId() override { return 0; }
  std::vector<std::string> lines;
};

class ReaderFactory : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeReader::made.clear();
    g_waveProbe = S_OK;
  }
  void TearDown() override {
    for (ReaderClass c : {ReaderClass::Wave, ReaderClass::Mp3, ReaderClass::Aiff,
                          ReaderClass::VideoAudio, ReaderClass::OggVorbis, ReaderClass::Flac})
      RegisterAudioReaderFactory(c, nullptr);
    RegisterVideoExportFactory(1, nullptr);
  }
};

TEST_F(ReaderFactory, ChoosesByExtensionAsClassesLand) {
  int kind = -1;
  // Nothing registered yet: no reader, the kind still reported.
  EXPECT_EQ(CreateAudioReader("song.mp3", &kind, 0), nullptr);
  EXPECT_EQ(kind, 1);
  RegisterAudioReaderFactory(ReaderClass::Wave, makeWave);
  RegisterAudioReaderFactory(ReaderClass::Mp3, makeMp3);
  RegisterAudioReaderFactory(ReaderClass::Aiff, makeAiff);
  RegisterAudioReaderFactory(ReaderClass::VideoAudio, makeVideo);
  struct Row {
    const char* name;
    int infoOnly;
    const char* cls;  // null: no reader
    int kind;
  } rows[] = {
      {"song.WAV1", 0, "wave", 0}, {"song.wa0", 0, nullptr, 0}, {"take.BWF", 0, "wave", 0},
      {"x.aif", 0, nullptr, 0},    {"x.aif", 1, "aiff", 5},     {"x.AIFC", 1, "aiff", 5},
      {"m.mpg", 0, nullptr, 0},    {"v.qvv", 0, "video", 11},   {"s.MP3", 0, "mp3", 1},
      {"s.ogg", 0, nullptr, 7},    {"s.flac", 0, nullptr, 12},  {"noext", 0, nullptr, 0},
  };
  for (const Row& r : rows) {
    FakeReader::made.clear();
    AudioReader2* reader = CreateAudioReader(r.name, &kind, r.infoOnly);
    EXPECT_EQ(kind, r.kind) << r.name;
    if (r.cls) {
      ASSERT_NE(reader, nullptr) << r.name;
      EXPECT_EQ(static_cast<FakeReader*>(reader)->cls, r.cls) << r.name;
    } else {
      EXPECT_EQ(reader, nullptr) << r.name;
    }
    delete reader;
  }
  // A wave file whose probe fails gets no reader; the preview's factory
  // takes ".wa0" and does not probe.
  g_waveProbe = E_FAIL;
  EXPECT_EQ(CreateAudioReader("foreign.wav", &kind, 0), nullptr);
  AudioReader2* preview = CreateWaveReader("song.wa0", 1);
  ASSERT_NE(preview, nullptr);
  delete preview;
  EXPECT_EQ(CreateWaveReader("song.mp3", 1), nullptr);
  // A throwing maker gives null, no exception.
  RegisterAudioReaderFactory(ReaderClass::Mp3, makeThrowing);
  EXPECT_EQ(CreateAudioReader("s.mp3", &kind, 0), nullptr);
  EXPECT_EQ(kind, 1);
}

TEST_F(ReaderFactory, ExportersAndFormatTables) {
  EXPECT_EQ(CreateVideoExport(2), nullptr);
  EXPECT_EQ(CreateVideoExport(9), nullptr);
  RegisterVideoExportFactory(9, [] { return static_cast<VideoExport2*>(new FakeExport); });
  EXPECT_EQ(CreateVideoExport(9), nullptr);  // kind 9 has no exporter
  LogHook log;
  RegisterVideoExportFactory(1, []() -> VideoExport2* { throw std::bad_alloc(); });
  EXPECT_EQ(CreateVideoExport(1), nullptr);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "CreateVideoExport Exception");

  struct Rate {
    int kind, rate, ok;
  } rates[] = {{1, 11025, 0}, {1, 44100, 1}, {3, 8000, 1},   {9, 32000, 0},
               {5, 7, 1},     {2, 44100, 0}, {42, 44100, 0}, {12, 96000, 1}};
  for (const Rate& r : rates)
    EXPECT_EQ(IsSampleRateSupported(r.kind, r.rate), r.ok) << r.kind << " " << r.rate;
  EXPECT_STREQ(GetExportFormatName(7), "OGG Vorbis");
  EXPECT_STREQ(GetExportFormatName(99), "Wave");
  EXPECT_EQ(GetExportFilterTextId(12), 19417u);
  EXPECT_STREQ(GetExportFormatExtension(2), ".mpg");
  SetMpegAudioOnlyOption(true);
  EXPECT_STREQ(GetExportFormatExtension(2), ".mp2");
  SetMpegAudioOnlyOption(false);
  int editable = 0;
  for (int k = -1; k <= 13; ++k) editable |= IsEditableFormatKind(k) << (k + 1);
  EXPECT_EQ(editable, (1 << 1) | (1 << 2) | (1 << 8) | (1 << 13));
  EXPECT_EQ(IsDecodedSampleFlags(0x20000000), 0);
  EXPECT_EQ(IsDecodedSampleFlags(0x20200000), 1);
}

TEST_F(ReaderFactory, WrappersCatchAndCompleteShortReads) {
  FakeReader r("wave");
  std::vector<uint8_t> buf(400, 0xEE);
  r.deliver = 100;
  EXPECT_EQ(ReadReaderBlock(&r, buf.data(), 0, 400), 400);
  EXPECT_EQ(buf[99], 0x5A);
  EXPECT_EQ(std::count(buf.begin() + 100, buf.end(), 0), 300);
  EXPECT_EQ(ReadReaderBlock(&r, buf.data(), -1, 400), 0);
  EXPECT_EQ(ReadReaderBlock(nullptr, buf.data(), 0, 400), 0);
  r.throws = true;
  EXPECT_EQ(ReadReaderBlock(&r, buf.data(), 0, 400), 0);
  EXPECT_EQ(SafeReaderOpen(&r, "x.wav", nullptr, 0, nullptr), E_FAIL);
  EXPECT_EQ(ReaderReadsPcmDirect(&r), 1);
  EXPECT_EQ(ReaderNotWritable(&r), 1);
  EXPECT_EQ(ReaderReadsPcmDirect(nullptr), 0);
}

TEST_F(ReaderFactory, ExportBlocksFollowTheSplitTable) {
  FakeExport e;
  e.inputFormat = WAVEFORMATEX{1, 2, 44100, 176400, 4, 16, 0};
  ExportSplitEntry table[2] = {{0, "a.wav"}, {150, "b.wav"}};
  e.splitCount = 2;
  e.splitTable = table;
  SampleInfo out{};
  out.si_Channels = 2;
  std::vector<int16_t> pcm(400);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i);
  // Samples 200..599 are frames 100..299; the split at frame 150.
  ASSERT_EQ(WriteExportBlock(&e, 0, 0, &out, pcm.data(), 200, 400, nullptr), 1);
  ASSERT_EQ(e.calls.size(), 4u);
  EXPECT_EQ(e.calls[0], "write 4 100 50 0");
  EXPECT_EQ(e.calls[1], "close");
  EXPECT_EQ(e.calls[2], "open b.wav 0");
  EXPECT_EQ(e.calls[3], "write 4 150 150 100");
  // A split on a block boundary opens the new file before the block.
  e.calls.clear();
  table[1].framePosition = 300;
  ASSERT_EQ(WriteExportBlock(&e, 0, 0, &out, pcm.data(), 600, 200, nullptr), 1);
  ASSERT_EQ(e.calls.size(), 3u);
  EXPECT_EQ(e.calls[0], "close");
  EXPECT_EQ(e.calls[2], "write 4 300 100 0");
  EXPECT_EQ(OpenExportWithFormat(&e, "c.wav", &e.inputFormat, 0, 1), S_OK);
  EXPECT_EQ(e.calls.back(), "open c.wav 64");
}

class ProjectFormat : public FormatsTest {};

TEST_F(ProjectFormat, WaveFormatOfProjectsAndEmptyFiles) {
  ProjektInfo* p = make("fmt", 2, 16, 10, false, false, 48000);
  ASSERT_NE(p, nullptr);
  WAVEFORMATEX f{};
  GetProjectWaveFormat(p, &f, 0);
  EXPECT_EQ(f.nChannels, 2);
  EXPECT_EQ(f.nBlockAlign, 4);
  EXPECT_EQ(f.nSamplesPerSec, 48000u);
  GetProjectWaveFormat(p, &f, 1);
  EXPECT_EQ(f.nChannels, 1);
  EXPECT_EQ(f.nBlockAlign, 2);
  EXPECT_EQ(f.nAvgBytesPerSec, 96000u);
  GetProjectWaveFormat(nullptr, &f, 0);  // nothing happens
  EXPECT_EQ(f.nChannels, 1);

  const auto path = dir / "empty.wav";
  int large = -1;
  ASSERT_EQ(CreateEmptyWaveFile(path.c_str(), 2, 24, 96000, &large), 1);
  EXPECT_EQ(large, 1);
  if (testkit::toolAvailable("soxi")) {
    EXPECT_EQ(testkit::expectTool({"soxi", "-V1", "-r", path.string()}), "96000\n");
    EXPECT_EQ(testkit::expectTool({"soxi", "-V1", "-s", path.string()}), "0\n");
  }
  const std::string bytes = testkit::readFile(path);
  EXPECT_EQ(bytes.substr(12, 4), "JUNK");
  EXPECT_EQ(CreateEmptyWaveFile((dir / "no/such/dir.wav").c_str(), 2, 16, 44100, nullptr), 0);
}

}  // namespace
