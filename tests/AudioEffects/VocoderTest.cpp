// The vocoder: the carrier's path (standard sample, stored paths that are
// gone or not plain), its commands, side-chain binding, display options,
// settings files and blocks through the adapter.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AudioEffects/EffectChainSetup.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/EffectLibrary.h"
#include "AudioEffects/ValveAmplifier.h"
#include "AudioEffects/Vocoder.h"
#include "DSP/DspServices.h"
#include "DSP/FftFilterHooks.h"
#include "core/ProjectLifecycle.h"
#include "core/ProjectRecords.h"
#include "formats/SampleLookup.h"
#include "tests/AudioEffects/EffectRunner.h"
#include "tests/AudioEffects/EffectSampleFolder.h"
#include "tests/kit/TestKit.h"

namespace {

using effectrunner::PresetFolder;
namespace fs = std::filesystem;

struct Made {
  Made()
      : effect(CreateAudioEffect(242, nullptr, 0, nullptr)), v(dynamic_cast<CVocoder*>(effect)) {}
  ~Made() {
    if (effect) effect->Release(false);
  }
  void Store(const std::string& path) {
    v->SetInterfaceBufferText(path.c_str(), CVocoder::kCarrierPath, 0);
  }
  IAudioEffect* effect;
  CVocoder* v;
};

// A carrier recorded at 22.05 kHz (sox: saw plus noise) for a vocoder at
// 48 kHz: the carrier the engine takes is the converted project
// "Standard-Sample#48kHz.wav"; the stored path stays the plain one and the
// carrier file stays as it was.
TEST(Vocoder, ACarrierAtAnotherRateIsConvertedAndUsed) {
  TESTKIT_REQUIRE_TOOL("sox");
  PresetFolder folder;
  const std::string vocoder = folder.text() + "Vocoder/";
  const std::string file = vocoder + "Standard-Sample.wav";
  testkit::expectTool({"sox", "-n", "-r", "22050", "-b", "16", "-c", "1", file, "synth", "0.5",
                       "sawtooth", "110", "whitenoise", "mix", "gain", "-8"});
  const std::string before = testkit::readFile(file);
  Made m;
  ASSERT_NE(m.v, nullptr);
  m.v->SetProperty(1, 48000);
  ASSERT_EQ(m.v->GetSampleRate(), 48000);
  EXPECT_EQ(m.v->InitializeDsp(), 9);
  const std::string converted = vocoder + "Standard-Sample#48kHz.wav";
  EXPECT_EQ(m.v->OpenedPath(), converted);
  EXPECT_EQ(m.v->CarrierPath(), file);
  ASSERT_NE(m.v->GetAdapter(), nullptr);
  EXPECT_EQ(m.v->GetAdapter()->carrier, converted);
  ProjektInfo* p = FindSampleInfoByFile(nullptr, kSearchWaveProjects, 0, converted.c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pi_SampleRate, 48000);
  EXPECT_EQ(p->pi_Length, 24000);
  // A second vocoder at that rate finds the open copy.
  Made second;
  second.v->SetProperty(1, 48000);
  EXPECT_EQ(second.v->LoadExternalFile(false), 0);
  EXPECT_EQ(second.v->OpenedPath(), converted);
  EXPECT_EQ(FindSampleInfoByFile(nullptr, kSearchWaveProjects, 0, converted.c_str()), p);
  EXPECT_EQ(testkit::readFile(file), before);
}

TEST(Vocoder, CarrierPathResolution) {
  PresetFolder folder;
  folder.WriteWav("Vocoder", "Standard-Sample.wav");
  folder.WriteWav("Vocoder", "Voice.wav");
  folder.WriteWav("elsewhere", "Kept.wav");
  const std::string vocoder = folder.text() + "Vocoder/";
  const std::string kept = (folder.root / "elsewhere" / "Kept.wav").string();
  struct Case {
    std::string stored, expected;
  };
  const Case cases[] = {
      {"", vocoder + "Standard-Sample.wav"},              // the standard sample
      {kept, kept},                                       // a plain path that exists
      {"/gone/away/Voice.wav", vocoder + "Voice.wav"},    // gone: found by its name
      {"C:\\Samples\\Voice.wav", vocoder + "Voice.wav"},  // a foreign path
      {folder.text() + "elsewhere/../Vocoder/Voice.wav", vocoder + "Voice.wav"},  // not plain
      {"/gone/Nowhere.wav", "/gone/Nowhere.wav"},  // not found: kept as stored
      {"/gone/..", "/gone/.."},
  };
  for (const Case& c : cases) {
    Made m;
    ASSERT_NE(m.v, nullptr);
    m.Store(c.stored);
    EXPECT_EQ(m.v->LoadExternalFile(false), 0) << c.stored;
    EXPECT_EQ(m.v->CarrierPath(), c.expected) << c.stored;
  }
  // The mixer project's folder is searched too.
  ProjektInfo vip{};
  vip.pi_Kind = 2;
  std::snprintf(vip.pi_Path, sizeof vip.pi_Path, "%s",
                (folder.root / "elsewhere" / "song.vip").string().c_str());
  ProjektInfo* before = SetMixerProject(&vip);
  Made m;
  m.Store("/old/machine/Kept.wav");
  m.v->LoadExternalFile(false);
  EXPECT_EQ(m.v->CarrierPath(), kept);
  SetMixerProject(before);
}

TEST(Vocoder, Commands) {
  PresetFolder folder;
  folder.WriteWav("Vocoder", "Voice.wav");
  Made m;
  VocoderDspAdapter* handle = nullptr;
  EXPECT_EQ(m.v->ExecuteCommand(1, &handle), -2);
  EXPECT_NE(handle, nullptr);
  EXPECT_EQ(handle, m.v->GetAdapter());
  int value = 0;
  EXPECT_EQ(m.v->ExecuteCommand(8, &value), -1);
  EXPECT_EQ(m.v->ExecuteCommand(0, &value), -1);
  EXPECT_EQ(m.v->ExecuteCommand(10, &value), -1);
  EXPECT_EQ(m.v->ExecuteCommand(3, nullptr), -3);
  EXPECT_EQ(m.v->ExecuteCommand(9, &value), -1);
  EXPECT_EQ(value, 2048);
  value = 1;
  EXPECT_EQ(m.v->ExecuteCommand(7, &value), 0);
  EXPECT_TRUE(handle->hold);
  // Command 4: a carrier the user chose.
  const std::string voice = folder.text() + "Vocoder/Voice.wav";
  m.v->ClearStateFlags(EFFECT_CHANGED);
  EXPECT_EQ(m.v->ExecuteCommand(4, const_cast<char*>(voice.c_str())), 0);
  EXPECT_EQ(m.v->CarrierPath(), voice);
  EXPECT_TRUE(m.v->GetStateFlags() & EFFECT_CHANGED);
  // Command 5 plays the carrier when it is loaded.
  static ProjektInfo loaded{};
  static int toggles = 0;
  DspServices saved = dspServices();
  dspServices().findSampleInfoByFile = [](const char*, int, unsigned, const char* path) {
    return path && std::strstr(path, "Voice.wav") ? &loaded : nullptr;
  };
  dspServices().togglePlayback = [](ProjektInfo* p, int, int) { toggles += p == &loaded; };
  EXPECT_EQ(m.v->ExecuteCommand(5, &value), 0);
  EXPECT_EQ(toggles, 1);
  Made unloaded;
  unloaded.Store("/elsewhere/Other.wav");
  EXPECT_EQ(unloaded.v->ExecuteCommand(5, &value), -2);
  EXPECT_EQ(toggles, 1);
  dspServices() = saved;
  char missing[] = "/no/such/file.wav";
  EXPECT_EQ(m.v->ExecuteCommand(4, missing), -2);
  EXPECT_EQ(m.v->OpenedPath(), voice);
  // Commands 2 and 3: the settings file.
  const std::string ini = (folder.root / "vocoder.ini").string();
  m.v->SetParameterValue(1205, 7, false, true);
  EXPECT_EQ(m.v->ExecuteCommand(3, const_cast<char*>(ini.c_str())), 0);
  Made other;
  EXPECT_EQ(other.v->ExecuteCommand(2, const_cast<char*>(ini.c_str())), 0);
  EXPECT_FLOAT_EQ(other.v->GetParameterValue(1205), 7);
  char none[] = "/no/such/settings.ini";
  EXPECT_EQ(other.v->ExecuteCommand(2, none), -2);
}

// A change of the level ("vol2") or of parameter 1 asks the FFT filter part
// to recompute, with 0; other parameters do not, nor does a vocoder
// without its engine; without an installed FFT filter nothing is called.
TEST(Vocoder, ALevelChangeRecomputesTheFftFilterPart) {
  static std::vector<int> calls;
  calls.clear();
  const FftFilterHooks saved = fftFilterHooks();
  fftFilterHooks().recomputeFftFilterCurve = [](int part) { calls.push_back(part); };
  Made m;
  m.v->SetPowerOn(true, 0, false);
  m.v->SetParameterValue(CVocoder::kVol2, -6, true, true);
  EXPECT_TRUE(calls.empty());  // no engine yet
  ASSERT_EQ(m.v->CreateDsp(), 0);
  m.v->SetParameterValue(CVocoder::kVol2, -3, true, true);
  EXPECT_EQ(calls, std::vector<int>{0});
  m.v->SetParameterValue(1205, 4, true, true);               // "Formant"
  m.v->SetParameterValue(CVocoder::kVol2, -3, false, true);  // not notified
  EXPECT_EQ(calls, std::vector<int>{0});
  struct Case {
    int id;
    bool recomputes;
  };
  for (const Case& c :
       {Case{7, true}, Case{1, true}, Case{9, false}, Case{15, false}, Case{1214, false}}) {
    calls.clear();
    EXPECT_EQ(m.v->ParametersChanged(c.id), 1) << c.id;
    EXPECT_EQ(calls, c.recomputes ? std::vector<int>{0} : std::vector<int>{}) << c.id;
  }
  fftFilterHooks().recomputeFftFilterCurve = nullptr;
  EXPECT_FALSE(RecomputeFftFilterCurve(0));
  EXPECT_EQ(m.v->ParametersChanged(CVocoder::kVol2), 1);
  fftFilterHooks() = saved;
}

TEST(Vocoder, SideChainBinding) {
  ProjektInfo* before = SetMixerProject(nullptr);
  Made m;
  int track = 3;
  EXPECT_EQ(m.v->ExecuteCommand(6, &track), -2);  // no mixer project
  EXPECT_FLOAT_EQ(m.v->GetParameterValue(CVocoder::kSideChainId), -1);
  ProjektInfo vip{};
  vip.pi_Kind = 2;
  SetMixerProject(&vip);
  SideChainRegistry* registry = GetMixerSideChains();
  ASSERT_NE(registry, nullptr);
  for (int t = 10; t < 14; ++t) registry->Register(t);  // ids 1 to 4 are taken
  EXPECT_EQ(m.v->ExecuteCommand(6, &track), 0);
  EXPECT_FLOAT_EQ(m.v->GetParameterValue(CVocoder::kSideChainId), 5);
  EXPECT_EQ(registry->TrackOf(5), 3);
  EXPECT_EQ(m.v->ExecuteCommand(6, &track), 0);  // already bound: unchanged
  EXPECT_FLOAT_EQ(m.v->GetParameterValue(CVocoder::kSideChainId), 5);
  int another = 12;
  m.v->ExecuteCommand(6, &another);
  EXPECT_FLOAT_EQ(m.v->GetParameterValue(CVocoder::kSideChainId), 3);
  ReleaseProjectAudioFX(&vip);
  SetMixerProject(before);
}

TEST(Vocoder, DisplayOptionsAndRange) {
  Made m;
  EXPECT_EQ(m.v->DisplayOption(2), 0);
  EXPECT_EQ(m.v->SetProcessingRange(10, 20), -4);
  ASSERT_EQ(m.v->CreateDsp(), 0);
  m.v->DisplayOption(2);
  EXPECT_EQ(m.v->DisplayOption(0), 1);
  m.v->DisplayOption(3);
  EXPECT_EQ(m.v->DisplayOption(0), 0);
  m.v->DisplayOption(6);
  EXPECT_EQ(m.v->DisplayOption(4), 1);
  m.v->ClearOptions(0x1000000);
  m.v->DisplayOption(7);  // clearing 0x4000 needs the capability
  EXPECT_EQ(m.v->DisplayOption(4), 1);
  m.v->DisplayOption(2);
  EXPECT_EQ(m.v->DisplayOption(0), 0);
  EXPECT_EQ(m.v->SetProcessingRange(10, 20), 0);
  EXPECT_EQ(m.v->GetAdapter()->rangeLength, 20);
  m.v->SetProcessingRange(10, -1);
  EXPECT_EQ(m.v->GetAdapter()->rangeStart, 0);
  EXPECT_EQ(m.v->GetAdapter()->rangeLength, 0);
}

TEST(Vocoder, BlocksAndLatency) {
  Made m;
  EXPECT_EQ(m.v->GetType(0), 242);
  EXPECT_STREQ(m.v->GetName(), "Vocoder");
  EXPECT_EQ(m.v->GetLatencyHook(nullptr), 2048);
  EXPECT_EQ(m.v->GetInterfaceBufferSize(10), 2050 * 4);
  int size = 0;
  auto* curve = static_cast<float*>(m.v->GetInterfaceBufferData(10, &size, 0, nullptr, nullptr, 0));
  ASSERT_NE(curve, nullptr);
  EXPECT_FLOAT_EQ(curve[2049], 1.0f);
  m.v->ReleaseInterfaceBuffer(10);
  std::vector<float> block(64, 0.5f);
  const std::vector<float> original = block;
  EXPECT_EQ(m.v->ProcessFloat(block.data(), 256, nullptr), -2);  // no format bits
  for (int mode : {5, 7}) {
    m.v->SetProperty(11, mode);
    EXPECT_EQ(m.v->ProcessFloat(block.data(), 256, nullptr), 0);
    EXPECT_EQ(m.v->GetAdapter()->lastSplit, mode == 5);
    EXPECT_EQ(m.v->GetAdapter()->lastOffset, -999);
  }
  EXPECT_EQ(block, original);
  EXPECT_EQ(m.v->ShowEditor(nullptr), 3);
  EXPECT_EQ(m.v->InitializeDsp(), 9);
  EXPECT_TRUE(m.v->GetAdapter()->defaultsSet);
}

}  // namespace

namespace {

double Rms(const std::vector<float>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

// The placeholder samples the script synthesises: checked with soxi, read
// back, and opened by the two effects that use them.
TEST(EffectSamples, ScriptMakesTheResponsesAndTheCarrier) {
  PresetFolder folder;
  const std::string script =
      std::string(CORVADYNE_TEST_DATA_DIR) + "/../../scripts/make-effect-samples.sh";
  const std::string log =
      effectrunner::Capture("sh '" + script + "' '" + folder.root.string() + "'");
  ASSERT_EQ(log, "");
  const std::string amp = folder.text() + "AmpSim/";
  for (const char* name :
       {"va_Closed 1x12.wav", "va_Open 4x12.wav", "va_Small Amp.wav", "Standard-Speaker.wav"}) {
    const std::string file = "'" + amp + name + "'";
    EXPECT_EQ(effectrunner::Capture("soxi -r " + file + "; soxi -c " + file + "; soxi -b " + file),
              "44100\n1\n16\n")
        << name;
    effectrunner::WavData wav;
    ASSERT_TRUE(effectrunner::ReadWav(amp + name, &wav)) << name;
    const size_t n = wav.samples.size();
    ASSERT_GT(n, 1000u);
    EXPECT_GT(Rms(wav.samples, 0, n / 4), 4 * Rms(wav.samples, 3 * n / 4, n)) << name;  // decays
  }
  effectrunner::WavData carrier;
  ASSERT_TRUE(effectrunner::ReadWav(folder.text() + "Vocoder/Standard-Sample.wav", &carrier));
  EXPECT_EQ(carrier.samples.size(), 4u * 44100u);

  Made vocoder;
  EXPECT_EQ(vocoder.v->InitializeDsp(), 9);
  EXPECT_EQ(vocoder.v->CarrierPath(), folder.text() + "Vocoder/Standard-Sample.wav");
  EXPECT_EQ(vocoder.v->GetAdapter()->carrier, vocoder.v->CarrierPath());
}

// Until the user's preset folder has the subfolder, the samples come from
// the program folder, where the build puts the synthesised ones.
TEST(EffectSamples, ProgramFolderServesUntilTheUserFolderHasThem) {
  namespace fs = std::filesystem;
  const fs::path root =
      fs::temp_directory_path() / ("corvadyne_fxprog_" + std::to_string(::getpid()));
  fs::create_directories(root / "user");
  fs::create_directories(root / "program" / "Vocoder");
  static std::string user;
  user = (root / "user").string() + "/";
  const auto saved = projectToolHooks().fxPresetFolder;
  projectToolHooks().fxPresetFolder = [] { return user.c_str(); };
  const char* env = std::getenv("CORVADYNE_RESOURCES");
  const std::string savedEnv = env ? env : "";
  ::setenv("CORVADYNE_RESOURCES", (root / "program").c_str(), 1);
  EXPECT_EQ(EffectSampleFolder("Vocoder"), (root / "program").string() + "/Vocoder/");
  // Neither has it: the user's folder, where a sample would be looked for.
  EXPECT_EQ(EffectSampleFolder("AmpSim"), user + "AmpSim/");
  fs::create_directories(root / "user" / "Vocoder");
  EXPECT_EQ(EffectSampleFolder("Vocoder"), user + "Vocoder/");
  if (env) {
    ::setenv("CORVADYNE_RESOURCES", savedEnv.c_str(), 1);
  } else {
    ::unsetenv("CORVADYNE_RESOURCES");
  }
  projectToolHooks().fxPresetFolder = saved;
  fs::remove_all(root);
}

}  // namespace
