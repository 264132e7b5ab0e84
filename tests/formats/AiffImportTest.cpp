// AIFF import and export commands: the kind test, sowt and twos copies,
// 24-bit into floats, data that end early, the source refused as
// destination, IMA ADPCM through the conversion, the in24 and fl32
// commands read by sox and soxi, the peak scaling over both tracks, 8-bit
// projects widened, and the refusals.
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/FileNames.h"
#include "formats/AiffFile.h"
#include "formats/AiffImport.h"
#include "formats/FileListImport.h"
#include "platform/media/AudioFileDecoder.h"
#include "tests/formats/FormatsFixture.h"

using namespace formatstest;

namespace {

std::vector<double> SoxDecode(const std::string& path, const testkit::TempDir& dir) {
  const std::string raw = (dir / "sox.f64").string();
  testkit::expectTool({"sox", path, "-t", "raw", "-e", "floating-point", "-b", "64", "-L", raw});
  const std::string s = testkit::readFile(raw);
  std::vector<double> v(s.size() / 8);
  std::memcpy(v.data(), s.data(), v.size() * 8);
  return v;
}

class AiffImportTest : public FormatsTest {
 protected:
  ProjektInfo* import(const std::string& source, const std::string& destination) {
    ui.queueFileAnswer({destination});
    ProjektInfo* p = ImportAiffThroughQuickTime(nullptr, source.c_str());
    if (p) projects_.push_back(p);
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

TEST_F(AiffImportTest, KindTest) {
  TESTKIT_REQUIRE_TOOL("sox");
  const std::string aiff = (dir / "a.aiff").string(), mp3 = (dir / "a.mp3").string();
  testkit::expectTool({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", aiff, "synth", "0.01", "sine", "440"});
  testkit::writeFile(mp3, testkit::readFile(aiff));
  testkit::writeFile(dir / "junk.aif", std::string(600, 'F'));
  EXPECT_EQ(IsQuickTimeAudioFile(aiff.c_str()), 1);
  EXPECT_EQ(IsQuickTimeAudioFile(mp3.c_str()), 0);
  EXPECT_EQ(IsQuickTimeAudioFile((dir / "junk.aif").c_str()), 0);
  EXPECT_EQ(IsQuickTimeAudioFile((dir / "none.aif").c_str()), 0);
}

TEST_F(AiffImportTest, ImportsCopyConvertAndCutShort) {
  TESTKIT_REQUIRE_TOOL("sox");
  TESTKIT_REQUIRE_TOOL("ffmpeg");
  testkit::WavSpec spec;
  spec.frames = 3000;
  spec.bits = 24;
  spec.signal = testkit::Signal::Noise;
  const std::string src = (dir / "src.wav").string();
  testkit::writeWav(src, spec);
  struct Case {
    const char* name;
    std::vector<std::string> make;
    int state;
    int bits;
  };
  const std::vector<Case> cases = {
      {"twos.aiff", {"sox", src, "-b", "16", "OUT"}, 3, 16},
      {"sowt.aifc", {"ffmpeg", "-v", "error", "-i", src, "-c:a", "pcm_s16le", "-f", "aiff", "OUT"}, 2, 16},
      {"s24.aiff", {"sox", src, "-b", "24", "OUT"}, 4, 32},
      {"f32.aifc", {"ffmpeg", "-v", "error", "-i", src, "-c:a", "pcm_f32be", "-f", "aiff", "OUT"}, 6, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / c.name).string();
    std::vector<std::string> argv = c.make;
    for (auto& a : argv)
      if (a == "OUT") a = path;
    testkit::expectTool(argv);
    const std::string before = testkit::readFile(path);
    ProjektInfo* p = import(path, (dir / (std::string(c.name) + ".wav")).string());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->pi_Length, 3000);
    SampleInfo* s = Track(p, 0);
    EXPECT_EQ(s->si_Bits, c.bits);
    const std::string stored = StoredBytes(s);
    const std::vector<double> want = SoxDecode(path, dir);
    ASSERT_GE(stored.size(), want.size() * (c.bits / 8));
    size_t bad = 0;
    for (size_t i = 0; i < want.size(); ++i) {
      double v;
      if (c.bits == 16) {
        int16_t x;
        std::memcpy(&x, stored.data() + 2 * i, 2);
        v = x / 32768.0;
      } else {
        float x;
        std::memcpy(&x, stored.data() + 4 * i, 4);
        v = x;
      }
      if (std::fabs(v - want[i]) > (c.state == 6 ? 1e-7 : 0)) ++bad;
    }
    EXPECT_EQ(bad, 0u);
    EXPECT_EQ(testkit::readFile(path), before);
  }
  {
    // The data end early: the frames that are there.
    const std::string path = (dir / "twos.aiff").string();
    const std::string whole = testkit::readFile(path);
    const std::string cut = (dir / "cut.aiff").string();
    testkit::writeFile(cut, whole.substr(0, whole.size() - 4 * 1000));
    ProjektInfo* p = import(cut, (dir / "cut.wav").string());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->pi_Length, 2000);
  }
}

TEST_F(AiffImportTest, SourceRefusedAsDestinationAndImaConverted) {
  TESTKIT_REQUIRE_TOOL("ffmpeg");
  testkit::WavSpec spec;
  spec.frames = 4096;
  const std::string src = (dir / "src.wav").string(), ima = (dir / "ima.aifc").string();
  testkit::writeWav(src, spec);
  testkit::expectTool({"ffmpeg", "-v", "error", "-i", src, "-c:a", "adpcm_ima_qt", "-f", "aiff", ima});
  static std::string opened;
  auto keep = fileImportHooks().openFileByType;
  fileImportHooks().openFileByType = [](const char* path, unsigned) -> ProjektInfo* {
    opened = path;
    return nullptr;
  };
  // An AIFF named ".wav" cannot be imported into its own name: message
  // 1564, and the requester asks again (here: cancelled).
  const std::string same = (dir / "same.wav").string();
  testkit::writeFile(same, testkit::readFile(ima));
  ui.queueFileAnswer({same});
  EXPECT_EQ(ImportAiffThroughQuickTime(nullptr, same.c_str()), nullptr);
  EXPECT_TRUE(messageShown("gleichen Namen"));
  EXPECT_TRUE(opened.empty());

  const std::string dest = (dir / "ima.wav").string();
  const std::string before = testkit::readFile(ima);
  import(ima, dest);
  fileImportHooks().openFileByType = keep;
  ASSERT_EQ(opened, dest);
  const std::string want = (dir / "want.raw").string();
  testkit::expectTool({"ffmpeg", "-v", "error", "-i", ima, "-f", "s16le", want});
  const std::string wav = testkit::readFile(dest);
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(44), testkit::readFile(want));
  EXPECT_EQ(testkit::readFile(ima), before);

  // A file without sound: no conversion, no file left, the message shown.
  const std::string junk = (dir / "junk.aifc").string(), none = (dir / "none.wav").string();
  testkit::writeFile(junk, std::string(3000, 'J'));
  std::string why;
  EXPECT_FALSE(plat::DecodeAudioFileToWave(junk, none, &why));
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(std::filesystem::exists(none));
  std::snprintf(LastFileBuffer(), kPathBytes, "%s", none.c_str());
  EXPECT_EQ(ConvertThroughQuickTimeToWave(junk.c_str()), nullptr);
  EXPECT_TRUE(messageShown("Unable to import this AIFF file"));
  EXPECT_FALSE(std::filesystem::exists(none));
}

// The folder a requester chose is remembered; a batch that chooses its
// destinations (bit 0x80) asks nothing and takes a free name there.
TEST_F(AiffImportTest, BatchImportAsksNothing) {
  TESTKIT_REQUIRE_TOOL("sox");
  const std::string src = (dir / "loop.aiff").string();
  testkit::expectTool({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", src, "synth", "0.05", "sine", "440"});
  std::filesystem::create_directories(dir / "batch");
  ASSERT_TRUE(import(src, (dir / "batch" / "first.wav").string()));
  ProjektInfo* target = make("vip", 1, 16, 10, false, false);
  ASSERT_TRUE(target);
  target->pi_Flags2 |= 0x80;
  testkit::writeFile(dir / "batch" / "loop.wav", "taken");
  const size_t asked = ui.records().size();
  ProjektInfo* p = ImportAiffThroughQuickTime(target, src.c_str());
  ASSERT_TRUE(p);
  projects_.push_back(p);
  const auto records = ui.records();
  for (size_t i = asked; i < records.size(); ++i)
    EXPECT_NE(records[i].kind, testkit::ScriptedUiHook::Record::Kind::FileRequester);
  EXPECT_EQ(testkit::readFile(dir / "batch" / "loop.wav"), "taken");
  EXPECT_EQ(p->pi_Length, 2205);
  size_t waves = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir / "batch"))
    waves += e.path().extension() == ".wav";
  EXPECT_EQ(waves, 3u);
}

class AiffExportCommandTest : public AiffImportTest {};

TEST_F(AiffExportCommandTest, In24AndFl32AndPeakOfBothTracks) {
  TESTKIT_REQUIRE_TOOL("sox");
  TESTKIT_REQUIRE_TOOL("soxi");
  // Two float tracks; the second holds the peak of 1.5.
  ProjektInfo* p = make("float", 2, 32, 1000, false, false);
  ASSERT_TRUE(p);
  std::vector<float> left(1000), right(1000);
  for (int i = 0; i < 1000; ++i) {
    left[i] = static_cast<float>(0.6 * std::sin(0.05 * i));
    right[i] = i == 500 ? 1.5f : 0.75f;
  }
  StoreBytes(Track(p, 0), std::string(reinterpret_cast<char*>(left.data()), 4000));
  StoreBytes(Track(p, 1), std::string(reinterpret_cast<char*>(right.data()), 4000));
  {
    const std::string out = (dir / "p24.aif").string();
    ui.queueFileAnswer({out});
    EXPECT_EQ(ExportAiffCommand(p, 24, nullptr), 1);
    EXPECT_EQ(testkit::expectTool({"soxi", "-b", out}), "24\n");
    EXPECT_EQ(testkit::expectTool({"soxi", "-s", out}), "1000\n");
    const std::vector<double> got = SoxDecode(out, dir);
    ASSERT_EQ(got.size(), 2000u);
    EXPECT_NEAR(got[2 * 500 + 1], 1.0, 1e-6);
    EXPECT_NEAR(got[2 * 10 + 1], 0.5, 1e-6);
    EXPECT_NEAR(got[2 * 10], left[10] / 1.5, 1e-6);
  }
  {
    const std::string out = (dir / "p32.aif").string();
    ui.queueFileAnswer({out});
    EXPECT_EQ(RunAiffExportCommand(p, kCommandExportAiffFloat, nullptr), 1);
    const std::string s = testkit::readFile(out);
    EXPECT_EQ(s.substr(8, 4), "AIFC");
    EXPECT_EQ(s.substr(50, 4), "fl32");
    EXPECT_EQ(testkit::expectTool({"soxi", "-s", out}), "1000\n");
  }
  {
    // Within full scale: unscaled.
    ProjektInfo* q = make("within", 1, 32, 100, false, false);
    std::vector<float> v(100, 0.25f);
    StoreBytes(Track(q, 0), std::string(reinterpret_cast<char*>(v.data()), 400));
    const std::string out = (dir / "w24.aif").string();
    ASSERT_EQ(WriteAiffFile(out.c_str(), q, 3), 1);
    const std::vector<double> got = SoxDecode(out, dir);
    ASSERT_EQ(got.size(), 100u);
    EXPECT_NEAR(got[50], 0.25, 1e-6);
  }
}

TEST_F(AiffExportCommandTest, EightBitWidenedAndRefusals) {
  TESTKIT_REQUIRE_TOOL("sox");
  ProjektInfo* p = make("eight", 1, 8, 200, false, false);
  ASSERT_TRUE(p);
  std::string bytes(200, '\0');
  for (int i = 0; i < 200; ++i) bytes[i] = static_cast<char>(i - 100);  // signed in RAM
  StoreBytes(Track(p, 0), bytes);
  const std::string out = (dir / "e24.aif").string();
  ASSERT_EQ(WriteAiffFile(out.c_str(), p, 3), 1);
  const std::vector<double> got = SoxDecode(out, dir);
  ASSERT_EQ(got.size(), 200u);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(got[i], (i - 100) / 128.0) << i;
  const std::string movie = (dir / "m.aif").string();
  ASSERT_EQ(ExportAiffThroughMovie(movie.c_str(), p), 1);
  EXPECT_EQ(testkit::expectTool({"soxi", "-b", movie}), "16\n");

  ProjektInfo* six = make("six", 6, 16, 100, false, false);
  ASSERT_TRUE(six);
  EXPECT_EQ(ExportAiffCommand(six, 24, nullptr), 0);
  EXPECT_TRUE(messageShown("Mono- oder Stereo"));
  EXPECT_EQ(WriteAiffFile(out.c_str(), p, 5), 0);
  EXPECT_EQ(ExportAiffCommand(nullptr, 24, nullptr), 0);
}

// A file the command cannot write to its end is reported and not left
// behind.
TEST_F(AiffExportCommandTest, AFileThatCannotBeWrittenIsReportedAndRemoved) {
  ProjektInfo* p = make("big", 1, 16, 44100, false, false);
  ASSERT_TRUE(p);
  const std::string out = (dir / "cut.aif").string();
  ui.queueFileAnswer({out});
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit keep{};
  getrlimit(RLIMIT_FSIZE, &keep);
  rlimit small = keep;
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  const int handled = ExportAiffCommand(p, 24, nullptr);
  setrlimit(RLIMIT_FSIZE, &keep);
  sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_EQ(handled, 1);
  EXPECT_FALSE(std::filesystem::exists(out));
  EXPECT_TRUE(messageShown("konnte nicht geschrieben"));
}

}  // namespace
