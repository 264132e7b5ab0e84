// The valve amplifier: the response's file name in buffer 17, opening it
// from the AmpSim folder, presets and models, latency, the amplifier filter
// set on the IIR layer, and blocks through the adapter.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/ValveAmplifier.h"
#include "core/ProjectRecords.h"
#include "formats/SampleLookup.h"
#include "tests/AudioEffects/EffectSampleFolder.h"
#include "tests/kit/TestKit.h"

namespace {

using V = CValveAmplifier;
namespace fs = std::filesystem;
using effectrunner::PresetFolder;

struct Made {
  Made()
      : effect(CreateAudioEffect(241, nullptr, 0, nullptr)),
        v(dynamic_cast<CValveAmplifier*>(effect)) {}
  ~Made() {
    if (effect) effect->Release(false);
  }
  std::string Stored() {
    char t[300] = {};
    v->CAudioEffect::GetInterfaceBufferText(t, V::kResponsePath, sizeof t);
    return t;
  }
  std::string ReadBack() {
    char t[300] = {};
    v->GetInterfaceBufferText(t, V::kResponsePath, sizeof t);
    return t;
  }
  float Val(int id) { return v->GetParameterValue(id); }
  IAudioEffect* effect;
  CValveAmplifier* v;
};

// A response recorded at 48 kHz (sox) for an amplifier running at 44.1
// kHz: the host opens it and converts it into "<name>#44kHz.wav", which the
// engine takes; the stored name stays the plain one and the file itself
// stays as it was. At 48 kHz the file is taken as it stands.
TEST(ValveAmplifier, AResponseAtAnotherRateIsConvertedAndUsed) {
  TESTKIT_REQUIRE_TOOL("sox");
  TESTKIT_REQUIRE_TOOL("soxi");
  PresetFolder folder;
  const fs::path ir = folder.root / "AmpSim" / "va_Closed 4x12.wav";
  // Decaying low-passed noise, as the placeholder responses are made.
  // clang-format off
  const std::vector<std::string> sox = {"sox", "-n", "-r", "48000", "-b", "16", "-c", "1",
      ir.string(), "synth", "0.25", "whitenoise", "gain", "-6", "lowpass", "3000",
      "fade", "0", "0.25", "0.2"};
  // clang-format on
  testkit::expectTool(sox);
  const std::string before = testkit::readFile(ir);
  Made m;
  ASSERT_NE(m.v, nullptr);
  ASSERT_EQ(m.v->GetSampleRate(), 44100);
  EXPECT_EQ(m.v->InitializeDsp(), 9);
  const std::string converted = folder.text() + "AmpSim/va_Closed 4x12#44kHz.wav";
  EXPECT_EQ(m.v->OpenedPath(), converted);
  ASSERT_NE(m.v->GetAdapter(), nullptr);
  EXPECT_EQ(m.v->GetAdapter()->Response(), converted);
  EXPECT_EQ(m.Stored(), "va_Closed 4x12.wav");
  ProjektInfo* p = FindSampleInfoByFile(nullptr, kSearchWaveProjects, 0, converted.c_str());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pi_SampleRate, 44100);
  EXPECT_EQ(p->pi_Length, 11025);
  EXPECT_EQ(testkit::expectTool({"soxi", "-r", converted}), "44100\n");
  Made at48;
  at48.v->SetProperty(1, 48000);
  EXPECT_EQ(at48.v->LoadExternalFile(false), 0);
  EXPECT_EQ(at48.v->OpenedPath(), ir.string());
  ProjektInfo* source = FindSampleInfoByFile(nullptr, kSearchWaveProjects, 0, ir.c_str());
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->pi_SampleRate, 48000);
  EXPECT_EQ(testkit::readFile(ir), before);
}

TEST(ValveAmplifier, ResponseNameIsStoredBareAndReadFromTheFolder) {
  PresetFolder folder;
  const std::string amp = folder.text() + "AmpSim/";
  struct Case {
    const char* given;
    const char* stored;
    std::string readBack;
  };
  const Case cases[] = {
      {"/home/user/irs/My Cab.wav", "My Cab.wav", amp + "My Cab.wav"},
      {"C:\\irs\\Other.wav", "Other.wav", amp + "Other.wav"},
      {"Cab#48kHz.wav", "Cab.wav", amp + "Cab.wav"},
      {"/x/Room#192kHz.wav", "Room.wav", amp + "Room.wav"},
      {"Cab#1234kHz.wav", "Cab#1234kHz.wav", amp + "Cab#1234kHz.wav"},  // not a marker
      {"NoExtension", "NoExtension", amp + "NoExtension.wav"},
  };
  for (const Case& c : cases) {
    Made m;
    m.v->SetInterfaceBufferText(c.given, V::kResponsePath, 0);
    EXPECT_EQ(m.Stored(), c.stored) << c.given;
    EXPECT_EQ(m.ReadBack(), c.readBack) << c.given;
  }
  Made m;
  EXPECT_EQ(m.Stored(), "va_Closed 4x12.wav");
  char small[64] = {};
  m.v->GetInterfaceBufferText(small, V::kResponsePath, sizeof small);
  EXPECT_STREQ(small, "va_Closed 4x12.wav");  // too small a destination: the name only
}

TEST(ValveAmplifier, LoadingTheResponse) {
  PresetFolder folder;
  Made m;
  ASSERT_NE(m.v, nullptr);
  // The default response is missing: reported, nothing loaded.
  EXPECT_EQ(m.v->LoadExternalFile(false), -2);
  EXPECT_EQ(m.v->OpenedPath(), "");
  folder.WriteWav("AmpSim", "va_Closed 4x12.wav");
  EXPECT_EQ(m.v->LoadExternalFile(false), 0);
  EXPECT_EQ(m.v->OpenedPath(), folder.text() + "AmpSim/va_Closed 4x12.wav");
  // A second name that is not there keeps the response opened before.
  m.v->SetInterfaceBufferText("gone.wav", V::kResponsePath, 0);
  EXPECT_EQ(m.v->LoadExternalFile(false), -2);
  EXPECT_EQ(m.v->OpenedPath(), folder.text() + "AmpSim/va_Closed 4x12.wav");
  // A file that is not a wave file does not open.
  std::ofstream(folder.root / "AmpSim" / "text.wav") << "not a wave file";
  m.v->SetInterfaceBufferText("text.wav", V::kResponsePath, 0);
  EXPECT_EQ(m.v->LoadExternalFile(false), -2);
  m.v->SetInterfaceBufferText("", V::kResponsePath, 0);
  EXPECT_EQ(m.v->LoadExternalFile(false), 0);
  // Start-up loads it into the engine.
  m.v->SetInterfaceBufferText("va_Closed 4x12.wav", V::kResponsePath, 0);
  EXPECT_EQ(m.v->InitializeDsp(), 9);
  EXPECT_EQ(m.v->GetAdapter()->Response(), folder.text() + "AmpSim/va_Closed 4x12.wav");
}

TEST(ValveAmplifier, PresetsAndModels) {
  Made m;
  EXPECT_EQ(m.v->GetType(0), 241);
  EXPECT_STREQ(m.v->GetName(), "AmpSimulation");
  EXPECT_EQ(m.v->GetPresetCount(0), 6);
  EXPECT_FLOAT_EQ(m.Val(1104), 82);  // the factory applied "None"
  m.v->ApplyPreset(3, 0, 0);
  EXPECT_STREQ(m.v->GetPresetName(3, 0), "American Lead");
  EXPECT_FLOAT_EQ(m.Val(V::kAmplifier), 2);
  EXPECT_FLOAT_EQ(m.Val(1104), 80);
  ASSERT_EQ(m.v->CreateDsp(), 0);
  ValveAmpDspAdapter* dsp = m.v->GetAdapter();
  ASSERT_EQ(dsp->DesignFilters(), 0);
  EXPECT_EQ(dsp->CurrentModel(), 2);
  // low 80 between -10 and 10, mid 40 between -6 and 0, high 90 between -20 and 25.
  EXPECT_FLOAT_EQ(dsp->ToneGain(0), 6);
  EXPECT_FLOAT_EQ(dsp->ToneGain(1), -3.6f);
  EXPECT_FLOAT_EQ(dsp->ToneGain(2), 20.5f);
  struct Case {
    float value;
    int model;
  };
  for (const Case& c : {Case{7, 4}, Case{10, 4}, Case{-1, 0}, Case{3, 3}}) {
    m.v->SetParameterValue(V::kAmplifier, c.value, false, true);
    dsp->DesignFilters();
    EXPECT_EQ(dsp->CurrentModel(), c.model) << c.value;
  }
  EXPECT_STREQ(GetValveAmpModel(1).name, "American Tweed");
  EXPECT_FLOAT_EQ(GetValveAmpModel(99).fields[16], 3000);
}

TEST(ValveAmplifier, Latency) {
  Made m;
  AudioLatencyResult info;
  EXPECT_EQ(m.v->GetLatencyHook(&info), 64);  // low-latency: the latency length
  m.v->SetParameterValue(1017, 0, false, true);
  EXPECT_EQ(m.v->GetLatencyHook(&info), 16384);
  info.flag = 1;
  EXPECT_EQ(m.v->GetLatencyHook(&info), 80);
  EXPECT_EQ(info.latency, 80);
  EXPECT_EQ(info.tail, 80);
  m.v->SetParameterValue(V::kConvBypass, 1, false, true);
  EXPECT_EQ(m.v->GetLatencyHook(&info), 80);  // the first word wins
  info = AudioLatencyResult{};
  info.tail = 7;
  EXPECT_EQ(m.v->GetLatencyHook(&info), 0);
  EXPECT_EQ(info.tail, 0);
}

TEST(ValveAmplifier, FilterSetRunsTheFixedFilters) {
  ValveAmpFilterSet set;
  ASSERT_EQ(set.Build(10, 250 / 22050.0f, 0.6f, 0, 0, 0, 0), 0);
  // Pre-emphasis: y[n] = 0.8217 x[n] - 0.1783 y[n-1].
  std::vector<float> impulse(4, 0.0f);
  impulse[0] = 1.0f;
  std::vector<float> out(4);
  IirProcess(&set.preEmphasis[1], impulse.data(), out.data(), 4);
  const float b0 = 0.8216737508773804f, a1 = 0.17832624912261963f;
  EXPECT_NEAR(out[0], b0, 1e-6);
  EXPECT_NEAR(out[1], -a1 * b0, 1e-6);
  EXPECT_NEAR(out[2], a1 * a1 * b0, 1e-6);
  // The eighth-order filter passes DC with the gain sum(b) / sum(a).
  double sb = 0, sa = 0;
  for (int i = 0; i < 9; ++i)
    sb += ValveAmpFilterSet::kFixed[i], sa += ValveAmpFilterSet::kFixed[9 + i];
  std::vector<float> dc(4000, 1.0f);
  IirProcessInPlace(&set.fixed[0], dc.data(), 4000);
  EXPECT_NEAR(dc.back(), sb / sa, 1e-3);
  EXPECT_EQ(set.modelSections, 1);
  EXPECT_EQ(set.toneSections, 3);
  EXPECT_EQ(set.toneStack[0].order, 3);
  // Flat tone stack and a 0 dB peak pass a signal unchanged.
  ASSERT_EQ(set.Build(0, 0.05f, 0.6f, 0, 0, 0, 1), 0);
  std::vector<float> s(64);
  for (size_t i = 0; i < s.size(); ++i) s[i] = std::sin(0.3f * static_cast<float>(i));
  std::vector<float> t = s;
  IirProcessInPlace(&set.toneStack[0], t.data(), 64);
  IirProcessInPlace(&set.modelPeak[0], t.data(), 64);
  for (size_t i = 0; i < s.size(); ++i) EXPECT_NEAR(t[i], s[i], 1e-4) << i;
  ASSERT_TRUE(set.AllocateBuffers(16384, 512));
  EXPECT_EQ(set.workBytes, (16384 / 2 + 1) * 4);
  EXPECT_EQ(set.blockFloats, 1024);
}

TEST(ValveAmplifier, BlocksPassTheAdapter) {
  Made m;
  std::vector<float> block(128, 0.25f);
  const std::vector<float> original = block;
  EXPECT_EQ(m.v->ProcessFloat(block.data(), 512, nullptr), 0);
  EXPECT_EQ(m.v->GetAdapter(), nullptr);
  m.v->SetPowerOn(true, 0, false);
  EXPECT_EQ(m.v->ProcessFloat(block.data(), 512, nullptr), -2);
  m.v->SetProperty(11, 7);
  EXPECT_EQ(m.v->ProcessFloat(block.data(), 512, nullptr), 0);
  EXPECT_EQ(block, original);
  EXPECT_EQ(m.v->ShowEditor(nullptr), 3);
  m.v->ClearDsp();
  EXPECT_FLOAT_EQ(m.v->GetAdapter()->levels[1], -100);
  EXPECT_EQ(m.v->ShutdownDsp(), 0);
  Made bare;
  EXPECT_EQ(bare.v->ResetDsp(), -4);
  EXPECT_EQ(bare.v->ApplyParameterChanges(0, 1, 1), -4);
}

}  // namespace

namespace {

// |H| of one biquad (b0 b1 b2 a0 a1 a2) at w radians per sample.
double Magnitude(const float* c, double w) {
  const std::complex<double> z = std::polar(1.0, -w);
  const std::complex<double> num = double(c[0]) + double(c[1]) * z + double(c[2]) * z * z;
  const std::complex<double> den = double(c[3]) + double(c[4]) * z + double(c[5]) * z * z;
  return std::abs(num / den);
}

TEST(ValveAmplifier, BiquadDesignsMeetTheirGain) {
  struct Case {
    int type;
    float gainDb, frequency;
    double w;  // where the gain is reached
  };
  const Case cases[] = {{3, 6, 0.1f, 0.1 * M_PI}, {3, -12, 0.02f, 0.02 * M_PI},
                        {1, 9, 0.01f, 0.0},       {1, -6, 0.05f, 0.0},
                        {2, 10, 0.3f, M_PI},      {2, -3, 0.2f, M_PI}};
  for (const Case& c : cases) {
    float coefficients[6];
    DesignBiquad(coefficients, c.gainDb, c.frequency, 0.7f, c.type);
    EXPECT_NEAR(20 * std::log10(Magnitude(coefficients, c.w)), c.gainDb, 0.01)
        << c.type << " " << c.gainDb;
    EXPECT_FLOAT_EQ(coefficients[3], 1.0f);
  }
  // The tone stack: the low shelf sets the bass, the high shelf the treble.
  float sections[18];
  EXPECT_EQ(DesignToneStack(sections, 6, 0, -4, 0), 1);
  EXPECT_NEAR(20 * std::log10(Magnitude(sections, 0.0)), 6, 0.01);
  EXPECT_NEAR(20 * std::log10(Magnitude(sections + 6, 0.1)), 0, 0.01);
  EXPECT_NEAR(20 * std::log10(Magnitude(sections + 12, M_PI)), -4, 0.01);
}

}  // namespace
