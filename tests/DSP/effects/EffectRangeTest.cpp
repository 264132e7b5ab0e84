// The effect range processor on wave projects made from sox fixtures: the
// crossfade windows at both ends (also of a project with two channel
// files), the locked channel of output written elsewhere, the progress box
// of long ranges, a framework effect against the headless effect runner,
// a cancel, and the engines this build does not have.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/AudioEffect.h"
#include "DSP/EffectCodes.h"
#include "DSP/EffectProcessingHooks.h"
#include "DSP/EffectRangeProcessor.h"
#include "DSP/NormalizeLevels.h"
#include "DSP/ProjectToolHooks.h"
#include "DSP/RangeCommandFrame.h"
#include "DSP/StretchRange.h"
#include "core/PageCache.h"
#include "core/Settings.h"
#include "app/EffectProcessingWiring.h"
#include "engine/ObjectEffectRender.h"
#include "tests/AudioEffects/EffectRunner.h"
#include "tests/DSP/RangeProjects.h"

namespace {

using namespace rangetest;

// Counts the progress boxes and cancels after a number of pumps.
class AbortShell : public coretest::TestShellHook {
 public:
  WindowHandle OpenAbortWindow(std::string_view, bool) override {
    ++opened;
    abortWindow = true;
    return this;
  }
  void CloseAbortWindow(WindowHandle) override {
    ++closed;
    abortWindow = false;
  }
  void PumpWaitMessages(unsigned kinds) override {
    TestShellHook::PumpWaitMessages(kinds);
    if (cancelAfter > 0 && ++seen == cancelAfter) KeepGoingFlag() = 0;
  }
  int opened = 0, closed = 0, cancelAfter = 0, seen = 0;
};

class EffectRange : public RangeCommandTest {
 protected:
  void SetUp() override {
    RangeCommandTest::SetUp();
    InstallEffectProcessingHooks();
    savedFade = EffectCrossfadeMask();
  }
  void TearDown() override {
    for (IAudioEffect* c : chains) c->Release(false);
    EffectCrossfadeMask() = savedFade;
    KeepGoingFlag() = 1;
    effectProcessingHooks() = EffectProcessingHooks{};
    RangeCommandTest::TearDown();
  }
  // A chain holding the graphic equalizer switched on with its "Phone"
  // preset, as the effect's editor leaves it.
  IAudioEffect* phoneEqualizer() {
    int type = 101;
    IAudioEffect* chain = effectProcessingHooks().createEffectChain(&type, 1, 44100);
    EXPECT_NE(chain, nullptr);
    if (!chain) return nullptr;
    chains.push_back(chain);
    auto* eq = dynamic_cast<CAudioEffect*>(ChainMembers(chain).front());
    EXPECT_NE(eq, nullptr);
    eq->SetPowerOn(true, 0, false);
    EXPECT_STREQ(eq->GetPresetName(6, 0), "Phone");
    eq->ApplyPreset(6, 0, 0);
    return chain;
  }
  int run(ProjektInfo* dst, ProjektInfo* src, int code, int type, int64_t start, int64_t end,
          int64_t at, int copyFirst, int crossfade, int channelFlags = 0,
          IAudioEffect* chain = nullptr) {
    double factor = 1.0;
    return ProcessEffectRange(dst, src, nullptr, nullptr, code, type, start, end, at, copyFirst,
                              crossfade, &factor, kModeInPlace, channelFlags, chain, 0);
  }
  // A stereo float sine project of `frames` frames.
  ProjektInfo* sine(int64_t frames, bool separate = false, const char* name = "Take") {
    std::string file = std::string(name) + ".wav";
    sox(file, {"-r", "44100", "-n", "-c", "2", "-e", "floating-point", "-b", "32", "@", "synth",
               std::to_string(frames) + "s", "sine", "220", "sine", "330", "vol", "0.5"});
    WavData w = readWav(dir / file);
    EXPECT_EQ(w.frames(), frames);
    return makeProject(w, separate, name);
  }
  std::vector<IAudioEffect*> chains;
  uint32_t savedFade = 0;
  // The fixture's own shell answers again once the counting one is gone.
  struct ShellBack {
    ShellHook* shell;
    ~ShellBack() { setShellHook(shell); }
  } shellBack{&shell};
  AbortShell abort;
};

TEST_F(EffectRange, CrossfadesRampIntoAndOutOfTheProcessedSignal) {
  // Range frames, expected window (200 ms at 44.1 kHz = 8820 frames, half
  // the range below twice that), two channel files.
  struct Row {
    int64_t frames;
    int64_t window;
    bool separate;
  } rows[] = {{30000, 8820, false},
              {17640, 8820, false},
              {17639, 8819, false},
              {10000, 5000, false},
              {20000, 8820, true}};
  EffectCrossfadeMask() = 1u;      // normalize's bit
  MeasuredPeakLevel = 4194304.0L;  // normalize about doubles the float samples
  for (const Row& row : rows) {
    SCOPED_TRACE(row.frames);
    ProjektInfo* src = sine(row.frames + 200, row.separate, "Src");
    ProjektInfo* plain = sine(row.frames + 200, row.separate, "Plain");
    ProjektInfo* faded = sine(row.frames + 200, row.separate, "Faded");
    ASSERT_TRUE(src && plain && faded);
    const WavData before = projectData(src);
    // Processed without and with the crossfade, from frame 100 on.
    ASSERT_EQ(run(plain, src, 28, 0, 100, 100 + row.frames, 100, 1, 0), 1);
    ASSERT_EQ(run(faded, src, 28, 0, 100, 100 + row.frames, 100, 1, 1), 1);
    const WavData u = projectData(src), p = projectData(plain), x = projectData(faded);
    EXPECT_EQ(u.v, before.v);  // the source is only read
    const int64_t n = row.window;
    auto at = [](const WavData& d, int64_t frame, int ch) {
      return d.v[static_cast<size_t>(frame * 2 + ch)];
    };
    for (int ch = 0; ch < 2; ++ch) {
      SCOPED_TRACE(ch);
      const int64_t a = 100, b = 100 + row.frames;
      EXPECT_EQ(at(x, a, ch), at(u, a, ch));          // starts unprocessed
      EXPECT_EQ(at(x, b - 1, ch), at(u, b - 1, ch));  // ends unprocessed
      EXPECT_NE(at(p, a + n, ch), at(u, a + n, ch));  // the effect changed it
      int bad = 0;
      for (int64_t f = 0; f < n; ++f) {
        const double g = static_cast<double>(f) / n;
        const double head = at(p, a + f, ch) * g + at(u, a + f, ch) * (1 - g);
        const double h = static_cast<double>(f + 1) / n;
        const double tail = at(p, b - n + f, ch) * (1 - h) + at(u, b - n + f, ch) * h;
        // Float samples: equal to float precision.
        const auto near = [](double got, double want) {
          return std::fabs(got - want) <= 1e-6 * std::max(1.0, std::fabs(want));
        };
        if (!near(at(x, a + f, ch), head) || !near(at(x, b - n + f, ch), tail)) ++bad;
      }
      EXPECT_EQ(bad, 0);
      // Between the windows the processed signal stands alone.
      for (int64_t f = a + n; f < b - n; ++f) ASSERT_EQ(at(x, f, ch), at(p, f, ch)) << f;
      // Outside the range nothing was written.
      EXPECT_EQ(at(x, a - 1, ch), at(u, a - 1, ch));
      EXPECT_EQ(at(x, b, ch), at(u, b, ch));
    }
    for (ProjektInfo* q : {src, plain, faded}) DeleteProjekt(q);
  }
}

TEST_F(EffectRange, ALockedChannelOfOutputElsewhereKeepsTheSourceSamples) {
  sox("src.wav", {"-r", "44100", "-n", "-c", "2", "-b", "16", "@", "synth", "0.5", "sine", "440",
                  "sine", "2000", "vol", "0.6"});
  const std::string fileBefore = testkit::readFile(dir / "src.wav");
  WavData w = readWav(dir / "src.wav");
  ProjektInfo* src = makeProject(w, false, "Src");
  WavData silent = valuesFloat(std::vector<double>(w.v.size() + 2000, 0.0), 2);
  ProjektInfo* dst = makeProject(silent, false, "Dst");
  ASSERT_TRUE(src && dst);
  const int64_t frames = w.frames();
  // Right locked: only the left channel is processed (selection 2).
  ASSERT_EQ(run(dst, src, 200, 101, 0, frames, 1000, 0, 1, 2, phoneEqualizer()), 1);
  const WavData out = projectData(dst);
  int64_t leftChanged = 0;
  for (int64_t f = 0; f < frames; ++f) {
    const double right = out.v[static_cast<size_t>((1000 + f) * 2 + 1)];
    ASSERT_EQ(right, static_cast<float>(w.v[static_cast<size_t>(f * 2 + 1)] / 32768.0)) << f;
    if (out.v[static_cast<size_t>((1000 + f) * 2)] !=
        static_cast<float>(w.v[static_cast<size_t>(f * 2)] / 32768.0))
      ++leftChanged;
  }
  EXPECT_GT(leftChanged, frames / 2);
  EXPECT_EQ(out.v[999 * 2], 0.0);  // before the destination position
  EXPECT_EQ(out.v[999 * 2 + 1], 0.0);
  EXPECT_EQ(ProjectChannel(src, 0)->si_Flags2 & (kSiKeepLeft | kSiKeepRight), 0u);
  EXPECT_EQ(projectData(src).v, w.v);
  EXPECT_EQ(testkit::readFile(dir / "src.wav"), fileBefore);
}

TEST_F(EffectRange, TheProgressBoxShowsFrom441001Frames) {
  for (int64_t frames : {int64_t{441000}, int64_t{441001}}) {
    SCOPED_TRACE(frames);
    ProjektInfo* src = makeProject(values16(std::vector<double>(frames, 7)), false, "Long");
    ProjektInfo* dst = makeProject(values16(std::vector<double>(frames, 0)), false, "Copy");
    abort.opened = abort.closed = 0;
    ASSERT_EQ(run(dst, src, 21, 0, 0, frames, 0, 1, 1), 1);
    EXPECT_EQ(abort.opened, frames == 441001 ? 1 : 0);
    EXPECT_EQ(abort.closed, abort.opened);
    EXPECT_EQ(channelValues(ProjectChannel(dst, 0)).back(), 7);
    DeleteProjekt(src);
    DeleteProjekt(dst);
  }
}

TEST_F(EffectRange, SwapAndDcRemovalWithCopyFirstWriteNothing) {
  WavData w = values16({100, -100, 200, -200, 300, -300, 400, -400}, 2);
  for (int code : {8, 9}) {
    SCOPED_TRACE(code);
    ProjektInfo* src = makeProject(w, false, "Src");
    ProjektInfo* dst = makeProject(values16(std::vector<double>(8, 5), 2), false, "Dst");
    EXPECT_EQ(run(dst, src, code, 0, 0, 4, 0, 1, 1, 1), 1);
    EXPECT_EQ(projectData(dst).v, std::vector<double>(8, 5));
    EXPECT_EQ(projectData(src).v, w.v);
    DeleteProjekt(src);
    DeleteProjekt(dst);
  }
  // Without the copy the swap runs on the source.
  ProjektInfo* p = makeProject(w, false, "Swap");
  EXPECT_EQ(run(p, p, 9, 0, 0, 4, 0, 0, 0), 1);
  EXPECT_EQ(projectData(p).v, (std::vector<double>{-100, 100, -200, 200, -300, 300, -400, 400}));
}

TEST_F(EffectRange, TheGraphicEqualizerWritesWhatTheHeadlessRunnerGives) {
  sox("in.wav", {"-r", "44100", "-n", "-c", "2", "-e", "floating-point", "-b", "32", "@", "synth",
                 "1", "sine", "150", "sine", "1200", "vol", "0.4"});
  ASSERT_EQ(effectrunner::RunFile(101, 6, (dir / "in.wav").string(), (dir / "runner.wav").string(),
                                  kObjectEffectRenderFrames),
            0);
  const WavData in = readWav(dir / "in.wav");
  ProjektInfo* src = makeProject(in, false, "In");
  ProjektInfo* dst =
      makeProject(valuesFloat(std::vector<double>(in.v.size() + 1000, 0.0), 2), false, "Out");
  ASSERT_TRUE(src && dst);
  ASSERT_EQ(run(dst, src, 200, 101, 0, in.frames(), 500, 0, 1, 0, phoneEqualizer()), 1);

  // The destination as a file, checked by sox.
  WavData out = projectData(dst);
  out.v.erase(out.v.begin(), out.v.begin() + 1000);
  effectrunner::WavData file;
  file.rate = out.rate;
  file.channels = 2;
  file.bits = 32;
  file.isFloat = true;
  file.samples.assign(out.v.begin(), out.v.end());
  ASSERT_TRUE(effectrunner::WriteWav((dir / "out.wav").string(), file));
  EXPECT_EQ(testkit::expectTool({"soxi", "-s", (dir / "out.wav").string()}),
            std::to_string(in.frames()) + "\n");
  const WavData runner = readWav(dir / "runner.wav");
  ASSERT_EQ(runner.v.size(), out.v.size());
  int64_t differ = 0;
  for (size_t i = 0; i < out.v.size(); ++i)
    if (static_cast<float>(out.v[i]) != static_cast<float>(runner.v[i])) ++differ;
  EXPECT_EQ(differ, 0);
  // The equalizer did change the signal (sox measures the levels).
  const std::string inStats =
      testkit::expectTool({"sox", (dir / "in.wav").string(), "-n", "stats"});
  const std::string outStats =
      testkit::expectTool({"sox", (dir / "out.wav").string(), "-n", "stats"});
  EXPECT_NE(inStats, outStats);
  EXPECT_EQ(projectData(src).v, in.v);
}

TEST_F(EffectRange, ACancelWhileTheEngineRunsIsNoSuccess) {
  const int64_t frames = 500000;
  ProjektInfo* src =
      makeProject(valuesFloat(std::vector<double>(frames * 2, 0.25), 2), false, "In");
  ProjektInfo* dst =
      makeProject(valuesFloat(std::vector<double>(frames * 2, 0.0), 2), false, "Out");
  abort.cancelAfter = 3;
  EXPECT_EQ(run(dst, src, 200, 101, 0, frames, 0, 0, 1, 0, phoneEqualizer()), 0);
  EXPECT_EQ(abort.opened, 1);
  EXPECT_EQ(abort.closed, 1);
  // What was written stays; the rest was never reached.
  const WavData out = projectData(dst);
  EXPECT_NE(out.v[0], 0.0);
  EXPECT_EQ(out.v.back(), 0.0);
}

TEST_F(EffectRange, TheStretchCodesResampleByTheSharedFactor) {
  sox("src.wav", {"-r", "44100", "-n", "-c", "2", "-b", "16", "@", "synth", "0.25", "sine", "440",
                  "sine", "660", "vol", "0.5"});
  const std::string fileBefore = testkit::readFile(dir / "src.wav");
  const WavData w = readWav(dir / "src.wav");
  const int64_t frames = w.frames();
  ASSERT_EQ(frames, 11025);
  // Code, stretch mode, dialog factor, engine factor; the factor used.
  struct Row {
    int code, mode;
    double factor, engineFactor, used;
  } rows[] = {{17, 2, 2.0, 1.0, 2.0}, {15, 0, 3.0, 0.5, 0.5}, {15, 2, 1.5, 0.5, 1.5}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    sharedStretchValues() = {row.factor, row.mode, row.engineFactor};
    const int64_t out = std::llround(frames * row.used);
    ProjektInfo* src = makeProject(w, false, "Src");
    ProjektInfo* dst =
        makeProject(values16(std::vector<double>((out + 500) * 2, 0.0), 2), false, "Dst");
    ASSERT_EQ(run(dst, src, row.code, 0, 0, frames, 500, 1, 1), 1);
    const WavData d = projectData(dst);
    EXPECT_EQ(d.v[0], 0.0);
    // Output frame j lies at source position j (frames - 1) / (out - 1).
    for (int64_t j = 0; j < out; j += 13) {
      const double at = static_cast<double>(j) * (frames - 1) / (out - 1);
      const auto a = static_cast<int64_t>(at);
      const int64_t b = std::min(a + 1, frames - 1);
      for (int e = 0; e < 2; ++e) {
        const double want = std::round(w.v[static_cast<size_t>(a * 2 + e)] * (1 - (at - a)) +
                                       w.v[static_cast<size_t>(b * 2 + e)] * (at - a));
        ASSERT_EQ(d.v[static_cast<size_t>((500 + j) * 2 + e)], want) << j;
      }
    }
    EXPECT_EQ(d.v[static_cast<size_t>((500 + out - 1) * 2)],
              w.v[static_cast<size_t>((frames - 1) * 2)]);
    // The output as a file: sox counts its frames and finds the level of
    // the source (a sine resampled keeps its RMS).
    WavData file = d;
    file.v.erase(file.v.begin(), file.v.begin() + 1000);
    writeWav(dir / "out.wav", file);
    EXPECT_EQ(testkit::expectTool({"soxi", "-s", (dir / "out.wav").string()}),
              std::to_string(out) + "\n");
    const auto rms = [&](const std::string& f) {
      const std::string stats = testkit::expectTool({"sox", (dir / f).string(), "-n", "stats"});
      const size_t at = stats.find("RMS lev dB");
      EXPECT_NE(at, std::string::npos);
      return std::stod(stats.substr(stats.find_first_of("-0123456789", at + 10)));
    };
    EXPECT_NEAR(rms("out.wav"), rms("src.wav"), 0.3);
    EXPECT_EQ(projectData(src).v, w.v);
    DeleteProjekt(src);
    DeleteProjekt(dst);
  }
  sharedStretchValues() = SharedStretchValues{};
  EXPECT_EQ(testkit::readFile(dir / "src.wav"), fileBefore);
}

TEST_F(EffectRange, TheEnginesOutputReachesTheFileBeforeTheLockedChannelIsRestored) {
  sox("src.wav", {"-r", "44100", "-n", "-c", "2", "-b", "16", "@", "synth", "0.5", "sine", "440",
                  "sine", "2000", "vol", "0.6"});
  const WavData w = readWav(dir / "src.wav");
  const int64_t frames = w.frames();
  ProjektInfo* src = makeProject(w, false, "Src");
  // A destination on disk, its silence written to its file first.
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Length = frames + 1000;
  r.np_Bits = 32;
  r.np_FileKind = 3;
  r.np_SampleFlags = kSiDisk | kSiWaveFile | kSiStereo;
  r.np_Tracks = 1;
  r.np_SampleRate = 44100;
  r.np_Name = "Dst";
  const std::string folder = dir.path().string() + "/";
  r.np_Folder = folder.c_str();
  ProjektInfo* dst = GlobalNewProjekt(&r);
  ASSERT_NE(dst, nullptr);
  setChannelValues(channel(dst, 0),
                   std::vector<double>(static_cast<size_t>((frames + 1000) * 2), 0.0));
  ASSERT_EQ(WriteAllPagesForProject(dst), 1);
  std::string path;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    if (e.path().filename().string().rfind("Dst", 0) == 0 && e.path().extension() == ".wav")
      path = e.path().string();
  ASSERT_FALSE(path.empty());
  ASSERT_EQ(readWav(path).v, std::vector<double>(static_cast<size_t>((frames + 1000) * 2), 0.0));

  ASSERT_EQ(run(dst, src, 200, 101, 0, frames, 1000, 0, 1, 2, phoneEqualizer()), 1);
  // In the file: the processed left channel; the restored right channel
  // is still only in the pages.
  const WavData file = readWav(path);
  ASSERT_EQ(file.v.size(), static_cast<size_t>((frames + 1000) * 2));
  int64_t left = 0;
  for (int64_t f = 0; f < frames; ++f)
    if (file.v[static_cast<size_t>((1000 + f) * 2)] != 0.0) ++left;
  EXPECT_GT(left, frames / 2);
  // What the project holds: the right channel restored.
  const WavData out = projectData(dst);
  for (int64_t f = 0; f < frames; f += 11)
    ASSERT_EQ(out.v[static_cast<size_t>((1000 + f) * 2 + 1)],
              static_cast<float>(w.v[static_cast<size_t>(f * 2 + 1)] / 32768.0))
        << f;
  DeleteProjekt(dst);
}

TEST_F(EffectRange, NormalizingObjectsSeparatelyMeasuresTheRangeItself) {
  // Peak 8000 inside the range [100, 200), 16000 outside it.
  std::vector<double> v(300, 1000.0);
  v[150] = 8000;
  v[250] = 16000;
  const float savedNorm = MainSettings.NormFaktor;
  MainSettings.NormFaktor = 50.0f;
  // Flag set, a stale peak; flag clear, the caller's peak (of the whole take).
  struct Row {
    uint32_t flags;
    long double peak;
    double expected;
  } rows[] = {{kProcNormalizeSeparately, 3.0L, 16384}, {0, 16000.0L, 8192}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.flags);
    ProjektInfo* p = makeProject(values16(v), false, "Norm");
    setRange(p, 100, 200);
    ProgramProcessingFlags = row.flags;
    MeasuredPeakLevel = row.peak;
    EXPECT_EQ(run(p, p, 28, 0, 100, 200, 100, 0, 0), 1);
    const std::vector<double> out = channelValues(channel(p, 0));
    EXPECT_NEAR(out[150], row.expected, 1.0);
    EXPECT_EQ(out[250], 16000);  // outside the range
    if (row.flags) EXPECT_EQ(MeasuredPeakLevel, 8000.0L);
    DeleteProjekt(p);
  }
  ProgramProcessingFlags = 0;
  MainSettings.NormFaktor = savedNorm;
}

TEST_F(EffectRange, AFrameworkStretchRendersThenStretchesByTheCallersFactor) {
  sox("in.wav", {"-r", "44100", "-n", "-c", "2", "-e", "floating-point", "-b", "32", "@", "synth",
                 "0.2", "sine", "300", "sine", "900", "vol", "0.4"});
  const WavData in = readWav(dir / "in.wav");
  const int64_t frames = in.frames();
  ProjektInfo* src = makeProject(in, false, "In");
  // The chain at factor 1.0 (any type but 25), and the same chain for the
  // stretch type with the caller's factor 2.0.
  ProjektInfo* plain =
      makeProject(valuesFloat(std::vector<double>(frames * 2, 0.0), 2), false, "Plain");
  ASSERT_EQ(run(plain, src, 200, 101, 0, frames, 0, 0, 0, 0, phoneEqualizer()), 1);
  const WavData rendered = projectData(plain);
  ProjektInfo* dst =
      makeProject(valuesFloat(std::vector<double>(frames * 4 + 200, 0.0), 2), false, "Out");
  double factor = 2.0;
  ASSERT_EQ(ProcessEffectRange(dst, src, nullptr, nullptr, 200, 25, 0, frames, 100, 0, 0, &factor,
                               kModeInPlace, 0, phoneEqualizer(), 0),
            1);
  const WavData out = projectData(dst);
  const int64_t n = 2 * frames;
  EXPECT_EQ(out.v[199], 0.0);
  for (int64_t j = 0; j < n; j += 9) {
    const double at = static_cast<double>(j) * (frames - 1) / (n - 1);
    const auto a = static_cast<int64_t>(at);
    const int64_t b = std::min(a + 1, frames - 1);
    for (int e = 0; e < 2; ++e) {
      const double want = rendered.v[static_cast<size_t>(a * 2 + e)] * (1 - (at - a)) +
                          rendered.v[static_cast<size_t>(b * 2 + e)] * (at - a);
      ASSERT_NEAR(out.v[static_cast<size_t>((100 + j) * 2 + e)], want, 1e-6) << j;
    }
  }
  // Nothing behind the stretched block.
  EXPECT_EQ(out.v[static_cast<size_t>((100 + n) * 2)], 0.0);
  effectrunner::WavData file;
  file.rate = out.rate;
  file.channels = 2;
  file.bits = 32;
  file.isFloat = true;
  file.samples.assign(out.v.begin() + 200, out.v.begin() + 200 + n * 2);
  ASSERT_TRUE(effectrunner::WriteWav((dir / "stretched.wav").string(), file));
  EXPECT_EQ(testkit::expectTool({"soxi", "-s", (dir / "stretched.wav").string()}),
            std::to_string(n) + "\n");
  EXPECT_EQ(projectData(src).v, in.v);
}

TEST_F(EffectRange, EnginesThisBuildHasNotWriteNothing) {
  WavData w = values16({1000, -1000, 2000, -2000, 3000, -3000, 4000, -4000}, 2);
  ProjektInfo* src = makeProject(w, false, "Src");
  ProjektInfo* dst = makeProject(values16(std::vector<double>(8, 5), 2), false, "Dst");
  EffectCrossfadeMask() = 0xFFFFFFFFu;
  EXPECT_TRUE(EffectEngineAvailable(15, 0));
  EXPECT_TRUE(EffectEngineAvailable(17, 0));
  for (int code : {2, 3, 4, 10, 16, 30, 31, 32, 34, 35, 38, 39, 69, 250, 200}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(EffectEngineAvailable(code, 0), code == 200);
    EXPECT_EQ(run(dst, src, code, 0, 0, 4, 0, 1, 1, 1), 0);
    EXPECT_EQ(projectData(dst).v, std::vector<double>(8, 5));
    EXPECT_EQ(projectData(src).v, w.v);
  }
  // A VIP is no source; a null source neither.
  ProjektInfo vip{};
  vip.pi_Kind = 2;
  EXPECT_EQ(run(dst, &vip, 21, 0, 0, 4, 0, 1, 1), 0);
  EXPECT_EQ(run(dst, nullptr, 21, 0, 0, 4, 0, 1, 1), 0);
}

}  // namespace

namespace {

std::vector<std::string>& usageEvents() {
  static std::vector<std::string> events;
  return events;
}
int beatMarkerReleases = 0;

TEST_F(EffectRange, TheUsageEventNamesTheEffectAndTheStretchReleasesItsBeatMarkers) {
  usageEvents().clear();
  beatMarkerReleases = 0;
  projectToolHooks().recordUsageEvent = [](const char* name) { usageEvents().push_back(name); };
  effectProcessingHooks().releaseBeatMarkers = [] { ++beatMarkerReleases; };
  ProjektInfo* p = makeProject(values16({1, 2, 3, 4}), false, "P");
  MeasuredPeakLevel = 4.0L;
  run(p, p, 28, 0, 0, 4, 0, 0, 0);
  run(p, p, 200, 76, 0, 4, 0, 0, 0, 0, phoneEqualizer());
  run(p, p, 200, 25, 0, 4, 0, 0, 0, 0, phoneEqualizer());
  run(p, p, 34, 0, 0, 4, 0, 0, 0);
  EXPECT_EQ(usageEvents(), (std::vector<std::string>{
                               "Destructive FX Normal.fct", "Destructive FX Dynamics.fct",
                               "Destructive FX TSPSRES.fct", "Destructive FX NoiseRed.fct"}));
  EXPECT_EQ(beatMarkerReleases, 1);
  projectToolHooks() = ProjectToolHooks{};
}

}  // namespace
