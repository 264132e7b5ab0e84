// Compressed wave export: the compressor list's block list, ranking and
// preselection, the capability texts, the value conversion, files written
// through IMA ADPCM and "<None>" checked with sox and ffprobe, the
// command's refusals, and writes that fail mid-way (no file left, a file
// that was there kept).
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/CompressedWaveExport.h"
#include "tests/formats/FormatsFixture.h"

using namespace formatstest;

namespace {

std::vector<std::string> names(const AudioCompressorList& list) {
  std::vector<std::string> v;
  for (const auto& e : list.entries) v.push_back(e.name);
  return v;
}

TEST(CompressorList, BlockedNamesAreLeftOutAndTheBestRankedIsPreselected) {
  AudioCompressorList list;
  FillCompressorListFromNames(&list, {{"MPEG Layer-3", 1, 0x55},
                                      {"Voxware MetaVoice (8 kHz)", 2, 0x70},
                                      {"PCM", 3, 1},
                                      {"QDesign MPEG Music", 4, 0x450},
                                      {"IMA ADPCM", 5, 0x11},
                                      {"IAC2", 6, 0x29}});
  EXPECT_EQ(names(list),
            (std::vector<std::string>{"<None>", "IMA ADPCM", "PCM", "QDesign MPEG Music"}));
  EXPECT_EQ(list.entries[static_cast<size_t>(list.selected)].name, "QDesign MPEG Music");

  FillCompressorListFromNames(&list, {{"IMA ADPCM", 5, 0x11}, {"GSM 6.10", 7, 0x31}});
  EXPECT_EQ(list.entries[static_cast<size_t>(list.selected)].name,
            "GSM 6.10");  // first after "<None>"
  FillCompressorListFromNames(&list, {{"MPEG Layer-3", 1, 0x55}});
  EXPECT_EQ(names(list), std::vector<std::string>{"<None>"});
  EXPECT_EQ(list.selected, 0);

  // The codec manager's encoders: MPEG Layer-3 never offered, PCM preselected.
  FillCompressorList(&list);
  const std::vector<std::string> ours = names(list);
  EXPECT_NE(std::find(ours.begin(), ours.end(), "IMA ADPCM"), ours.end());
  EXPECT_EQ(std::find(ours.begin(), ours.end(), "MPEG Layer-3"), ours.end());
  EXPECT_EQ(list.entries[static_cast<size_t>(list.selected)].name, "PCM");
}

TEST(CompressorList, CapabilityTextsLeaveTheFirstOut) {
  std::vector<plat::CodecFormat> caps(3);
  caps[1].rate = 22050;
  caps[1].channels = 1;
  caps[1].avgBytesPerSec = 11100;
  caps[2].rate = 44100;
  caps[2].channels = 2;
  caps[2].avgBytesPerSec = 44359;
  EXPECT_EQ(CompressionFormatTexts(caps),
            (std::vector<std::string>{"22050 Hz, 1 Channels, 11100 Bps",
                                      "44100 Hz, 2 Channels, 44359 Bps"}));
  EXPECT_TRUE(CompressionFormatTexts({}).empty());
}

TEST(CompressorList, ValuesBecomeSixteenBits) {
  const struct {
    double value;
    int bits;
    int16_t want;
  } cases[] = {{1.5, 32, 32767}, {-2.0, 32, -32768}, {0.99999, 32, 32766}, {-0.99999, 24, -32766},
               {100, 8, 25600},  {-128, 8, -32768},  {-32768, 16, -32768}, {1234, 16, 1234}};
  for (const auto& c : cases)
    EXPECT_EQ(ToPcm16(c.value, c.bits), c.want) << c.value << "@" << c.bits;
}

TEST(FilterLibrary, RegistersThroughItsEntryOnly) {
  EXPECT_EQ(RegisterFilterLibrary(CORVADYNE_FILTER_FIXTURE), 1);
  setenv("CORVADYNE_FILTER_REGISTER_ANSWER", "fail", 1);
  EXPECT_EQ(RegisterFilterLibrary(CORVADYNE_FILTER_FIXTURE), 0);
  unsetenv("CORVADYNE_FILTER_REGISTER_ANSWER");
  EXPECT_EQ(RegisterFilterLibrary("libm.so.6"), 0);  // no registration entry
  EXPECT_EQ(RegisterFilterLibrary("/nonexistent/WavDest.ax"), 0);
  EXPECT_EQ(RegisterFilterLibrary(nullptr), 0);
}

class CompressedWaveExportTest : public FormatsTest {
 protected:
  void TearDown() override {
    compressedWaveChoiceHooks() = {};
    FormatsTest::TearDown();
  }
  // Two 16-bit mono tracks: a tone on the first, silence on the second.
  ProjektInfo* twoTracks(int64_t frames) {
    ProjektInfo* p = make("two", 2, 16, frames, false, false);
    if (!p) return nullptr;
    std::string left(static_cast<size_t>(frames) * 2, '\0');
    for (int64_t i = 0; i < frames; ++i) {
      const int16_t v = static_cast<int16_t>(12000 * std::sin(0.05 * static_cast<double>(i)));
      std::memcpy(&left[static_cast<size_t>(i) * 2], &v, 2);
    }
    StoreBytes(Track(p, 0), left);
    StoreBytes(Track(p, 1), std::string(static_cast<size_t>(frames) * 2, '\0'));
    return p;
  }
  bool messageShown(const std::string& part) {
    for (const auto& r : ui.records())
      if (r.kind == testkit::ScriptedUiHook::Record::Kind::MessageBox &&
          r.text.find(part) != std::string::npos)
        return true;
    return false;
  }
};

TEST_F(CompressedWaveExportTest, AnImaAdpcmFileOfTwoTracksHasTheFirstOnTheLeft) {
  TESTKIT_REQUIRE_TOOL("sox");
  TESTKIT_REQUIRE_TOOL("ffprobe");
  ProjektInfo* p = twoTracks(44100);
  ASSERT_NE(p, nullptr);
  compressedWaveChoiceHooks().chooseCompressor = [](AudioCompressorList* list) {
    for (size_t i = 0; i < list->entries.size(); ++i)
      if (list->entries[i].name == "IMA ADPCM") list->selected = static_cast<int>(i);
    return true;
  };
  const std::string path = (dir / "ima.wav").string();
  ASSERT_EQ(WriteCompressedWave(path.c_str(), p), 1);
  EXPECT_EQ(
      testkit::expectTool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                           "stream=codec_name,channels,sample_rate", "-of", "csv=p=0", path}),
      "adpcm_ima_wav,44100,2\n");
  const std::string left = testkit::expectTool({"sox", path, "-n", "remix", "1", "stats"});
  const std::string right = testkit::expectTool({"sox", path, "-n", "remix", "2", "stats"});
  auto rms = [](const std::string& stats) {
    const size_t at = stats.find("RMS lev dB");
    return at == std::string::npos ? 0.0 : std::atof(stats.c_str() + at + 10);
  };
  EXPECT_GT(rms(left), -15.0);
  EXPECT_LT(rms(right), -60.0);
}

TEST_F(CompressedWaveExportTest, NoneWritesTheValuesAsSixteenBitPcmInBlocksOf500) {
  TESTKIT_REQUIRE_TOOL("soxi");
  ProjektInfo* p = make("mono", 1, 16, 1001, false, false);
  ASSERT_NE(p, nullptr);
  std::string values(2002, '\0');
  for (int i = 0; i < 1001; ++i) {
    const int16_t v = static_cast<int16_t>(i * 7 - 3000);
    std::memcpy(&values[static_cast<size_t>(i) * 2], &v, 2);
  }
  StoreBytes(Track(p, 0), values);
  compressedWaveChoiceHooks().chooseCompressor = [](AudioCompressorList* list) {
    list->selected = 0;  // "<None>"
    return true;
  };
  const std::string path = (dir / "plain.wav").string();
  ASSERT_EQ(WriteCompressedWave(path.c_str(), p), 1);
  EXPECT_EQ(testkit::expectTool({"soxi", "-s", path}), "1001\n");
  EXPECT_EQ(testkit::expectTool({"soxi", "-e", path}), "Signed Integer PCM\n");
  const std::string file = testkit::readFile(path);
  EXPECT_EQ(file.substr(file.size() - values.size()), values);
}

TEST_F(CompressedWaveExportTest, BlocksAreTimedByTheirFramesFromZero) {
  TESTKIT_REQUIRE_TOOL("soxi");
  compressedWaveChoiceHooks().chooseCompressor = [](AudioCompressorList* list) {
    list->selected = 0;
    return true;
  };
  WAVEFORMATEX mono{};
  mono.wFormatTag = 1;
  mono.nChannels = 1;
  mono.nSamplesPerSec = 44100;
  mono.wBitsPerSample = 16;
  mono.nBlockAlign = 2;
  mono.nAvgBytesPerSec = 88200;
  int16_t buffer[500] = {};
  DirectShowAudioWriter w;
  EXPECT_EQ(w.WriteBlock(1000), 1);  // no chain yet
  const std::string path = (dir / "timed.wav").string();
  ASSERT_EQ(w.Open(path.c_str(), &mono, buffer), 0);
  EXPECT_EQ(w.OutputFormat().tag, 1);
  const struct {
    unsigned bytes;
    int64_t start, end;
  } blocks[] = {{1000, 0, 113378}, {1000, 113378, 226756}, {2, 226756, 226982}};
  for (const auto& b : blocks) {
    ASSERT_EQ(w.WriteBlock(b.bytes), 0);
    EXPECT_EQ(w.BlockStart(), b.start);
    EXPECT_EQ(w.BlockEnd(), b.end);
  }
  EXPECT_EQ(w.WriteBlock(1), 1);  // less than a frame lasts nothing
  EXPECT_EQ(w.Finish(), 0);
  EXPECT_EQ(w.Finish(), 1);
  EXPECT_EQ(testkit::expectTool({"soxi", "-s", path}), "1001\n");
}

TEST_F(CompressedWaveExportTest, TheCommandRefusesWideOrManyTrackProjectsAndACancelWritesNothing) {
  ProjektInfo* wide = make("wide", 1, 24, 100, false, false);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(ExportCompressedWave(wide, nullptr), 0);
  EXPECT_TRUE(messageShown("Export nur mit 8- oder 16-Bit-Projekten"));
  ProjektInfo* three = make("three", 3, 16, 100, false, false);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(ExportCompressedWave(three, nullptr), 0);
  EXPECT_TRUE(messageShown("Export nur mit Mono- oder Stereoprojekten"));
  ProjektInfo* p = twoTracks(100);
  ui.queueFileAnswer({});  // the requester cancelled
  EXPECT_EQ(ExportCompressedWave(p, "song"), 1);
  int asked = 0;
  for (const auto& r : ui.records())
    if (r.kind == testkit::ScriptedUiHook::Record::Kind::FileRequester) ++asked;
  EXPECT_EQ(asked, 1);
}


// The disk fills up after `bytes` bytes of any file this process writes
// (writes beyond fail with EFBIG instead of raising SIGXFSZ).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldSignal_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldSignal_);
  }

 private:
  rlimit old_{};
  void (*oldSignal_)(int) = SIG_DFL;
};

std::vector<std::string> filesIn(const std::filesystem::path& folder) {
  std::vector<std::string> v;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    v.push_back(e.path().filename().string() + ":" + testkit::readFile(e.path()));
  std::sort(v.begin(), v.end());
  return v;
}

bool chooseNamed(AudioCompressorList* list, const char* name) {
  for (size_t i = 0; i < list->entries.size(); ++i)
    if (list->entries[i].name == name) list->selected = static_cast<int>(i);
  return true;
}

// A chain that fails mid-way, through "<None>" and through IMA ADPCM: 0, no
// file of the write is left, and a file that stood at the path keeps its
// bytes. The same write with room on the disk replaces that file.
TEST_F(CompressedWaveExportTest, AChainThatFailsMidWayLeavesNoFileAndKeepsTheOneThatWasThere) {
  TESTKIT_REQUIRE_TOOL("soxi");
  ProjektInfo* p = twoTracks(44100);
  ASSERT_NE(p, nullptr);
  const struct {
    const char* name;
    bool (*choose)(AudioCompressorList*);
    bool existing;
  } cases[] = {
      {"<None>", [](AudioCompressorList* l) { return chooseNamed(l, "<None>"); }, false},
      {"<None>", [](AudioCompressorList* l) { return chooseNamed(l, "<None>"); }, true},
      {"IMA ADPCM", [](AudioCompressorList* l) { return chooseNamed(l, "IMA ADPCM"); }, false},
      {"IMA ADPCM", [](AudioCompressorList* l) { return chooseNamed(l, "IMA ADPCM"); }, true},
  };
  const auto out = dir / "out";
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.existing ? " over a file" : ""));
    const auto folder = out / std::to_string(n++);
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "mix.wav").string();
    const std::string old = "RIFF the user's own mix, not to be lost";
    if (c.existing) testkit::writeFile(path, old);
    compressedWaveChoiceHooks().chooseCompressor = c.choose;
    const std::vector<std::string> before = filesIn(folder);
    {
      FileSizeLimit full(8192);  // the header fits, the data does not
      EXPECT_EQ(WriteCompressedWave(path.c_str(), p), 0);
    }
    EXPECT_EQ(filesIn(folder), before);
    if (c.existing) EXPECT_EQ(testkit::readFile(path), old);
    // With room the write succeeds and the file is the new one.
    ASSERT_EQ(WriteCompressedWave(path.c_str(), p), 1);
    EXPECT_EQ(testkit::expectTool({"soxi", "-c", path}), "2\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1)
        << "only the written file";
  }
}

// The command over a file the user confirmed to overwrite: a write that
// fails is reported and keeps the file and its ".HDP" file; a write that
// succeeds replaces the file and removes the ".HDP" file of the old data.
TEST_F(CompressedWaveExportTest, AFailedOverwriteKeepsTheFileAndItsProjectFile) {
  TESTKIT_REQUIRE_TOOL("soxi");
  ProjektInfo* p = twoTracks(44100);
  ASSERT_NE(p, nullptr);
  compressedWaveChoiceHooks().chooseCompressor = [](AudioCompressorList* l) {
    return chooseNamed(l, "<None>");
  };
  const auto folder = dir / "exports";
  std::filesystem::create_directories(folder);
  const auto wav = folder / "song.wav";
  const auto hdp = folder / "song.HDP";
  testkit::writeFile(wav, "the old song");
  testkit::writeFile(hdp, "the old song's project");
  ui.queueFileAnswer({wav.string()});
  ui.queueRequesterAnswer(0);  // "Überschreiben"
  {
    FileSizeLimit full(8192);
    EXPECT_EQ(ExportCompressedWave(p, "song"), 1);
  }
  EXPECT_TRUE(messageShown("Die Datei konnte nicht geschrieben werden."));
  EXPECT_EQ(testkit::readFile(wav), "the old song");
  EXPECT_EQ(testkit::readFile(hdp), "the old song's project");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                          std::filesystem::directory_iterator()),
            2);
  ui.queueFileAnswer({wav.string()});
  ui.queueRequesterAnswer(0);
  EXPECT_EQ(ExportCompressedWave(p, "song"), 1);
  EXPECT_EQ(testkit::expectTool({"soxi", "-s", wav.string()}), "44100\n");
  EXPECT_FALSE(std::filesystem::exists(hdp));
}

}  // namespace
