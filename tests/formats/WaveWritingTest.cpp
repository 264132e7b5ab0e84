// Wave, integer wave and dump writing, read back by sox and soxi.
#include <cmath>
#include <cstring>

#include "core/PathTable.h"
#include "core/Progress.h"
#include "core/Settings.h"
#include "core/RiffFile.h"
#include "formats/FileKinds.h"
#include "formats/RawSampleData.h"
#include "formats/WaveWriting.h"
#include "project/ProjectOpenSave.h"
#include "tests/formats/FormatsFixture.h"

using namespace formatstest;

namespace {

std::string soxi(const char* flag, const std::filesystem::path& p) {
  std::string out = testkit::expectTool({"soxi", "-V1", flag, p.string()});
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// The samples sox decodes from a file, as little-endian signed 16-bit.
std::vector<int16_t> soxSamples16(const std::vector<std::string>& input) {
  std::vector<std::string> argv = {"sox", "-V1", "-D"};
  argv.insert(argv.end(), input.begin(), input.end());
  for (const char* a : {"-t", "raw", "-e", "signed", "-b", "16", "-L", "-"}) argv.push_back(a);
  const testkit::ToolResult r = testkit::runTool(argv);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  std::vector<int16_t> v(r.output.size() / 2);
  std::memcpy(v.data(), r.output.data(), v.size() * 2);
  return v;
}

std::string bytesOf(const std::vector<int16_t>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 2);
}
std::string bytesOf(const std::vector<float>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 4);
}

// The body of the first chunk `id` of a RIFF file.
std::string chunkOf(const std::string& file, const char* id) {
  size_t at = 12;
  while (at + 8 <= file.size()) {
    uint32_t size;
    std::memcpy(&size, file.data() + at + 4, 4);
    if (file.compare(at, 4, id) == 0) return file.substr(at + 8, size);
    at += 8 + size + (size & 1);
  }
  return {};
}

class WaveWriting : public FormatsTest {
 protected:
  void SetUp() override {
    FormatsTest::SetUp();
    processingCancelState().goOn = 1;
  }
  void TearDown() override {
    waveWritingHooks() = WaveWritingHooks{};
    FormatsTest::TearDown();
  }
};

TEST_F(WaveWriting, TracksAndLayoutsAreWrittenAsSoxReadsThem) {
  TESTKIT_REQUIRE_TOOL("sox");
  const int frames = 3000;
  std::vector<int16_t> left(frames), right(frames), inter;
  for (int i = 0; i < frames; ++i) {
    left[i] = static_cast<int16_t>(i * 7 - 9000);
    right[i] = static_cast<int16_t>(12000 - i * 5);
    inter.push_back(left[i]);
    inter.push_back(right[i]);
  }
  for (bool paged : {false, true}) {
    SCOPED_TRACE(paged ? "paged" : "RAM");
    ProjektInfo* two = make(paged ? "twop" : "twor", 2, 16, frames, false, paged, 48000);
    StoreBytes(Track(two, 0), bytesOf(left));
    StoreBytes(Track(two, 1), bytesOf(right));
    const auto a = dir / (paged ? "twop.wav" : "twor.wav");
    ASSERT_EQ(WriteWaveFileByPath(a.c_str(), two), 1);
    EXPECT_EQ(soxi("-c", a), "2");
    EXPECT_EQ(soxi("-r", a), "48000");
    EXPECT_EQ(soxi("-b", a), "16");
    EXPECT_TRUE(soxSamples16({a.string()}) == inter);

    ProjektInfo* one = make(paged ? "onep" : "oner", 1, 16, frames, true, paged, 48000);
    StoreBytes(Track(one, 0), bytesOf(inter));
    const auto b = dir / (paged ? "onep.wav" : "oner.wav");
    ASSERT_EQ(WriteWaveFileByPath(b.c_str(), one), 1);
    EXPECT_EQ(soxi("-c", b), "2");
    EXPECT_TRUE(soxSamples16({b.string()}) == inter);
  }
}

TEST_F(WaveWriting, EightBitIsUnsignedAndFloatGetsTagThree) {
  TESTKIT_REQUIRE_TOOL("sox");
  for (bool paged : {false, true}) {
    ProjektInfo* p8 = make(paged ? "e8p" : "e8r", 1, 8, 4, false, paged);
    // Storage: RAM signed, pages unsigned; both are -128, -1, 0, 127.
    StoreBytes(Track(p8, 0),
               paged ? std::string("\x00\x7F\x80\xFF", 4) : std::string("\x80\xFF\x00\x7F", 4));
    const auto w8 = dir / "e8.wav";
    ASSERT_EQ(WriteWaveFileByPath(w8.c_str(), p8), 1);
    EXPECT_EQ(soxi("-e", w8), "Unsigned Integer PCM");
    EXPECT_EQ(chunkOf(testkit::readFile(w8), "data"), std::string("\x00\x7F\x80\xFF", 4));
    EXPECT_EQ(soxSamples16({w8.string()}), (std::vector<int16_t>{-32768, -256, 0, 32512}));
  }
  ProjektInfo* pf = make("fl", 2, 32, 2, false, false);
  StoreBytes(Track(pf, 0), bytesOf(std::vector<float>{0.5f, -0.25f}));
  StoreBytes(Track(pf, 1), bytesOf(std::vector<float>{-1.0f, 0.0f}));
  const auto wf = dir / "fl.wav";
  ASSERT_EQ(WriteWaveFileByPath(wf.c_str(), pf), 1);
  const std::string fmt = chunkOf(testkit::readFile(wf), "fmt ");
  ASSERT_EQ(fmt.size(), 16u);
  EXPECT_EQ(GetLE16(reinterpret_cast<const uint8_t*>(fmt.data())), 3);
  EXPECT_EQ(GetLE16(reinterpret_cast<const uint8_t*>(fmt.data()) + 12), 8);
  EXPECT_EQ(soxi("-e", wf), "Floating Point PCM");
  EXPECT_EQ(soxSamples16({wf.string()}), (std::vector<int16_t>{16384, -32768, -8192, 0}));
  // What the plain path reads back is the same kind of file.
  HMMIO h = MyMmioOpen(wf.c_str(), MMIO_READ, 0);
  EXPECT_EQ(CheckFile(&h, wf.c_str(), 0, 0), 40);
  MyMmioClose(h);
}

TEST_F(WaveWriting, AFailedWriteLeavesTheOldFileAndNoPartialOne) {
  ProjektInfo* one = make("single", 1, 16, 100, false, false);
  const auto target = dir / "dump.raw";
  testkit::writeFile(target, "old contents");
  // Kind 10 interleaves two tracks; this project has one: the write fails.
  EXPECT_EQ(ExportRawFile(target.c_str(), one, 10), 0);
  EXPECT_EQ(testkit::readFile(target), "old contents");
  const auto fresh = dir / "fresh.raw";
  EXPECT_EQ(ExportRawFile(fresh.c_str(), one, 10), 0);
  EXPECT_FALSE(std::filesystem::exists(fresh));
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().string().find(".~wr"), std::string::npos) << e.path();
  // 24-bit tracks (held as floats) have no wave writer: refused, not faked.
  ProjektInfo* p24 = make("p24", 1, 24, 10, false, false);
  EXPECT_EQ(WriteWaveFileByPath((dir / "p24.wav").c_str(), p24), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "p24.wav"));
}

TEST_F(WaveWriting, TheDumpExportWritesTheChosenLayout) {
  TESTKIT_REQUIRE_TOOL("sox");
  std::vector<int16_t> v = {1, -2, 300, -32768, 32767, 0x1234};
  ProjektInfo* p = make("dump", 1, 16, static_cast<int64_t>(v.size()), false, false);
  StoreBytes(Track(p, 0), bytesOf(v));
  const auto path = dir / "dump.DMP";
  ui.queueRequesterAnswer(1);  // "Big Endian ( Amiga, Mac, Atari )"
  ASSERT_EQ(ExportRawCommand(p, path.c_str()), 1);
  EXPECT_TRUE(soxSamples16({"-t", "raw", "-r", "44100", "-c", "1", "-e", "signed", "-b", "16", "-B",
                            path.string()}) == v);
  // The block keeps its little-endian form.
  EXPECT_TRUE(StoredBytes(Track(p, 0)) == bytesOf(v));
  ui.queueRequesterAnswer(2);  // cancel
  EXPECT_EQ(ExportRawCommand(p, (dir / "none.DMP").c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "none.DMP"));
}

TEST_F(WaveWriting, FloatExportsAsIntegerScaledToFullScale) {
  TESTKIT_REQUIRE_TOOL("sox");
  const int frames = 2000;
  std::vector<float> loud(frames), quiet(frames);
  for (int i = 0; i < frames; ++i) {
    loud[i] = static_cast<float>(2.0 * std::sin(i * 0.05));  // peak twice full scale
    quiet[i] = loud[i] / 4;
  }
  struct Row {
    int bits;
    const std::vector<float>& data;
    double gain;
  } rows[] = {{16, loud, 0.5}, {24, loud, 0.5}, {20, loud, 0.5}, {16, quiet, 1.0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.bits) + " bits, gain " + std::to_string(r.gain));
    ProjektInfo* p = make("flt", 1, 32, frames, false, false);
    StoreBytes(Track(p, 0), bytesOf(r.data));
    const auto path = dir / ("int" + std::to_string(r.bits) + ".wav");
    ASSERT_EQ(WriteIntWaveFileByPath(path.c_str(), p, 1, r.bits), 1);
    const std::string file = testkit::readFile(path);
    const std::string afra = chunkOf(file, "Afra");
    const int bytes = r.bits == 16 ? 2 : 3;
    ASSERT_EQ(afra.size(), 12u);
    EXPECT_EQ(afra.substr(0, 4), std::string("\x05\x00\x06\x00", 4));
    EXPECT_EQ(GetLE32(reinterpret_cast<const uint8_t*>(afra.data()) + 4),
              static_cast<uint32_t>(frames * bytes));
    EXPECT_EQ(GetLE32(reinterpret_cast<const uint8_t*>(afra.data()) + 8), 0u);
    const std::string fmt = chunkOf(file, "fmt ");
    EXPECT_EQ(GetLE16(reinterpret_cast<const uint8_t*>(fmt.data()) + 14), r.bits);
    EXPECT_EQ(GetLE16(reinterpret_cast<const uint8_t*>(fmt.data()) + 12), bytes);
    std::vector<double> got;
    if (r.bits == 20) {
      // Read back by the program's own 20-bit path: the level must hold.
      HMMIO h = MyMmioOpen(path.c_str(), MMIO_READ, 0);
      ASSERT_EQ(CheckFile(&h, path.c_str(), 0, 0), 30);
      MyMmioClose(h);
      ProjektInfo* back = make("back", 1, 32, frames, false, false);
      h = MyMmioOpen(path.c_str(), MMIO_READ, 0);
      const size_t dataAt = file.find("data") + 8;
      MyMmioSeek(h, static_cast<int64_t>(dataAt), 1);
      ASSERT_EQ(ImportRawSampleData(back, h, 30, path.c_str()), 1);
      MyMmioClose(h);
      const std::string s = StoredBytes(Track(back, 0));
      for (size_t i = 0; i < s.size() / 4; ++i) {
        float f;
        std::memcpy(&f, s.data() + 4 * i, 4);
        got.push_back(f * 32768.0);
      }
    } else {
      EXPECT_EQ(soxi("-b", path), std::to_string(r.bits));
      for (int16_t x : soxSamples16({path.string()})) got.push_back(x);
    }
    ASSERT_EQ(got.size(), static_cast<size_t>(frames));
    double worst = 0;
    for (int i = 0; i < frames; ++i)
      worst = std::max(worst, std::fabs(got[i] - r.data[i] * r.gain * 32768.0));
    EXPECT_LT(worst, 3.0);
  }
}

TEST_F(WaveWriting, TheTwoGigabyteCapLimitsTheFloatExport) {
  ProjektInfo* p = make("long", 1, 32, 1000, true, false);
  EXPECT_EQ(FloatAsIntFrameLimit(24, 2), 357902848);
  EXPECT_EQ(FloatAsIntFrameLimit(16, 1), 1073708544);
  // The length seam: the project claims 400,000,000 frames.
  p->pi_Length = 400000000;
  bool capped = false;
  EXPECT_EQ(FloatAsIntExportFrames(p, 24, 2, &capped), 357902848);
  EXPECT_TRUE(capped);
  const auto path = dir / "long24.wav";
  ui.queueFileAnswer({path});
  ASSERT_EQ(ExportFloatAsIntCommand(p, 24, nullptr), 1);
  bool shown = false;
  for (const auto& rec : ui.records())
    if (rec.text.find("nicht größer als 2 GB") != std::string::npos) shown = true;
  EXPECT_TRUE(shown);
  const std::string afra = chunkOf(testkit::readFile(path), "Afra");
  ASSERT_EQ(afra.size(), 12u);
  EXPECT_EQ(GetLE32(reinterpret_cast<const uint8_t*>(afra.data()) + 4), 357902848u * 6);
  // Refusals: not float, more than one track.
  ProjektInfo* p16 = make("p16", 1, 16, 10, false, false);
  EXPECT_EQ(ExportFloatAsIntCommand(p16, 16, nullptr), 0);
  EXPECT_NE(ui.records().back().text.find("8- oder 16-Bit"), std::string::npos);
}

TEST_F(WaveWriting, ExportingOntoTheProjectsOwnWaveFileAsksAgain) {
  ProjektInfo* p = make("Take", 1, 16, 50, false, false);
  std::snprintf(p->pi_Path, sizeof p->pi_Path, "%s/", dir.path().c_str());
  std::snprintf(p->pi_Name, sizeof p->pi_Name, "Take.HDP");
  const auto own = dir / "Take.wav";
  const auto other = dir / "Other.wav";
  testkit::writeFile(own, "the user's file");
  ui.queueFileAnswer({own});
  ui.queueFileAnswer({other});
  ASSERT_EQ(ExportWaveCommand(p, 0, nullptr, nullptr), 1);
  bool shown = false;
  for (const auto& rec : ui.records())
    if (rec.text.find("HD-Wave-Projekt mit gleichem Dateinamen") != std::string::npos) shown = true;
  EXPECT_TRUE(shown);
  EXPECT_EQ(testkit::readFile(own), "the user's file");
  EXPECT_TRUE(std::filesystem::exists(other));
  // An existing file: "&Abbruch" ends the command with nothing changed.
  ui.queueFileAnswer({other});
  ui.queueRequesterAnswer(1);
  const std::string before = testkit::readFile(other);
  EXPECT_EQ(ExportWaveCommand(p, 0, nullptr, nullptr), 0);
  EXPECT_EQ(testkit::readFile(other), before);
}

TEST_F(WaveWriting, TheExportCommandsRememberTheirFolder) {
  const std::string saved = MainSettings.ImportDirectory;
  ProjektInfo* wave16 = make("w16", 1, 16, 20, false, false);
  ProjektInfo* float32 = make("f32", 1, 32, 20, true, false);
  struct Case {
    const char* name;
    int id;
    const char* sub;
    int (*run)(ProjektInfo*, ProjektInfo*, testkit::ScriptedUiHook&);
  };
  const Case cases[] = {
      {"wave", 3, "waves",
       [](ProjektInfo* w, ProjektInfo*, testkit::ScriptedUiHook&) {
         return ExportWaveCommand(w, 0, nullptr, nullptr);
       }},
      {"float as int", 5, "ints",
       [](ProjektInfo*, ProjektInfo* f, testkit::ScriptedUiHook&) {
         return ExportFloatAsIntCommand(f, 16, nullptr);
       }},
      {"dump", 6, "dumps",
       [](ProjektInfo* w, ProjektInfo*, testkit::ScriptedUiHook& u) {
         u.queueRequesterAnswer(0);  // "Little Endian ( PC )"
         return ExportRawCommand(w, nullptr);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto folder = dir / c.sub;
    std::filesystem::create_directories(folder);
    std::snprintf(MainSettings.ImportDirectory, kPathBytes, "%s", "/nowhere/");
    // A cancelled requester remembers nothing.
    ui.queueFileAnswer({});
    c.run(wave16, float32, ui);
    EXPECT_STREQ(MainSettings.ImportDirectory, "/nowhere/");
    ui.queueFileAnswer({folder / "out.x"});
    EXPECT_EQ(c.run(wave16, float32, ui), 1);
    EXPECT_TRUE(std::filesystem::exists(folder / "out.x"));
    EXPECT_EQ(std::string(MainSettings.ImportDirectory), folder.string() + "/");
    EXPECT_EQ(std::string(GetPathByIdStatic(c.id)), folder.string() + "/");
  }
  std::snprintf(MainSettings.ImportDirectory, kPathBytes, "%s", saved.c_str());
}

std::vector<std::string> g_announced;

TEST_F(WaveWriting, SavedHdProjectHeadersAreAnnounced) {
  g_announced.clear();
  waveWritingHooks().announceSavedProjectFile = [](char* path) { g_announced.push_back(path); };
  ProjektInfo* hd = make("hd.wav", 1, 16, 10, false, true);
  ProjektInfo* ram = make("ram.wav", 1, 16, 10, false, false);
  ASSERT_TRUE(hd && ram);
  EXPECT_EQ(SaveWaveProjectHeader(hd, 0), 1);
  EXPECT_EQ(g_announced, std::vector<std::string>{(dir / "hd.HDP").string()});
  EXPECT_TRUE(std::filesystem::exists(dir / "hd.HDP"));
  EXPECT_EQ(SaveWaveProjectHeader(ram, 0), 1);
  EXPECT_EQ(g_announced.size(), 1u);
  // A header that cannot be written is not announced.
  ProjektInfo* lost = make("lost.wav", 1, 16, 10, false, true);
  ASSERT_NE(lost, nullptr);
  testkit::writeFile(dir / "blocker", "a file, not a folder");
  std::snprintf(lost->pi_Path, kPathBytes, "%s", (dir / "blocker" / "").c_str());
  EXPECT_EQ(SaveWaveProjectHeader(lost, 0), 0);
  EXPECT_EQ(g_announced.size(), 1u);
}

TEST_F(WaveWriting, ProjectSaveWritesThePlainWaveFileThroughTheHook) {
  InstallWaveWritingHooks();
  ProjektInfo* p = make("plain", 1, 16, 10, false, false);
  std::vector<int16_t> v(10, 77);
  StoreBytes(Track(p, 0), bytesOf(v));
  const auto path = dir / "plain.wav";
  Track(p, 0)->si_Extension = AllocSampleExtension();
  std::snprintf(Track(p, 0)->si_Extension->se_Path, kPathBytes, "%s", path.c_str());
  p->pi_State |= kPiStatePlainFile;
  EXPECT_EQ(SaveProject(p, 0, 0, 1, 0), 1);
  EXPECT_EQ(chunkOf(testkit::readFile(path), "data"), bytesOf(v));
  projectOpenSaveHooks().saveSoundFileProject = nullptr;
  projectOpenSaveHooks().saveWaveProjectHeader = nullptr;
}

}  // namespace
