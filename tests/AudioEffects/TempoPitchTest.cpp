#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "AudioEffects/EffectBlockProcessing.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/EffectLists.h"
#include "AudioEffects/TempoPitch.h"
#include "core/Settings.h"

namespace {

template <typename T>
struct Made;

// A container with its tempo and pitch child and its resample child.
void AddChildren(IAudioEffect* container) {
  for (unsigned t : {148u, 149u}) container->ChainAdd(CreateAudioEffect(t, nullptr, 0, nullptr));
}

template <typename T>
struct Made {
  explicit Made(int type) {
    EffectCreateInfo info;
    info.modeBits = 0x20;  // in place
    e = dynamic_cast<T*>(CreateAudioEffect(static_cast<unsigned>(type), &info, 0, nullptr));
  }
  ~Made() {
    if (e) e->Release(true);
  }
  T* operator->() const { return e; }
  T* e = nullptr;
};

struct DspFlags {
  explicit DspFlags(int flags) : saved(MainSettings.FlagsDsp) { MainSettings.FlagsDsp = flags; }
  ~DspFlags() { MainSettings.FlagsDsp = saved; }
  int saved;
};

// Runs one stereo float block and answers the mode the engine ran with.
unsigned RunBlock(CTempoPitchEff* effect, int* result = nullptr) {
  std::vector<float> block(512, 0.25f);
  unsigned seen = 0;
  TimeStretchEngineRecord* record = effect->GetEngineRecord();
  const int before = record ? record->blocksRun : 0;
  const int r = effect->Process(block.data(), 2048, nullptr, nullptr);
  if (result) *result = r;
  if (record && record->blocksRun > before) seen = record->lastRunMode;
  return seen;
}

}  // namespace

TEST(TempoPitch, AudibleFromTheSmallestMeaningfulChange) {
  struct Case {
    float tempo, pitch;
    bool audible;
  };
  const Case cases[] = {{1.0000005f, 0, false},
                        {1.00001f, 0, true},
                        {1, 0.0000005f, false},
                        {1, 0.5f, true},
                        {1, 0, false}};
  Made<CTempoPitchEff> t(148);
  ASSERT_NE(t.e, nullptr);
  for (const Case& c : cases) {
    t->SetParameterValue(0, c.tempo, false, false);
    t->SetParameterValue(1, c.pitch, false, false);
    EXPECT_EQ(t->HasAudibleEffect(0), c.audible) << c.tempo << " " << c.pitch;
  }
  t->SetParameterValue(0, 1, false, false);
  t->SetParameterValue(1, 0, false, false);
  t->SetParameterValue(17, 1, false, false);  // automation
  EXPECT_TRUE(t->HasAudibleEffect(0));
}

TEST(TempoPitch, LargeRatiosRunTheLargeRatioMode) {
  DspFlags flags(0x800);
  struct Case {
    int algorithm;
    float pitch;
    int owner;
    unsigned mode;
  };
  const Case cases[] = {
      {1, 4, 4, 2048},                 // ratio 1.26
      {1, 3, 4, 8},                    // ratio 1.19
      {3, -4, 4, 2048},                // ratio 0.79
      {3, 0, 4, 32},    {1, 4, 0, 8},  // owner kind 0: no large-ratio decision
      {2, 12, 4, 4},                   // only algorithms 1 and 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.algorithm * 100 + c.pitch);
    EffectCreateInfo info;
    info.modeBits = 0x20;
    info.layoutCode = c.owner;
    auto* t = dynamic_cast<CTempoPitchEff*>(CreateAudioEffect(148, &info, 0, nullptr));
    ASSERT_NE(t, nullptr);
    t->SetProperty(4, 7);
    t->SetParameterValue(3, static_cast<float>(c.algorithm), false, false);
    t->SetParameterValue(1, c.pitch, false, false);
    EXPECT_EQ(RunBlock(t), c.mode);
    EXPECT_EQ(t->GetEngineRecord()->mode, c.algorithm == 1   ? 8u
                                          : c.algorithm == 3 ? 32u
                                                             : 4u)
        << "the record's mode word is restored after the block";
    t->Release(true);
  }
  DspFlags off(0);
  Made<CTempoPitchEff> t(148);
  t->GetFormat()->layoutCode = 4;
  t->SetProperty(4, 7);
  t->SetParameterValue(3, 1, false, false);
  t->SetParameterValue(1, 4, false, false);
  EXPECT_EQ(RunBlock(t.e), 8u);  // the switch is off
}

TEST(TempoPitch, SettingTheAlgorithmClearsAutomaticChoice) {
  Made<CTempoPitchEff> t(148);
  t->SetParameterValue(1013, 1, false, false);
  t->SetParameterValue(3, 5, false, false);
  EXPECT_EQ(t->GetParameterValue(1013), 0.0f);
  EXPECT_EQ(t->GetParameterValue(3), 5.0f);
  Made<CTempoPitchEff> standard(143);
  ASSERT_NE(standard.e, nullptr);
  EXPECT_EQ(standard->GetParameterValue(3), 1.0f);
  EXPECT_EQ(standard->GetType(0), 148);
}

TEST(TempoPitch, BlockRequestFillsTheEngineRecordAndRefusesMono) {
  Made<CTempoPitchEff> t(148);
  t->SetProperty(11, 5);  // the stream runs float mono
  int result = 0;
  RunBlock(t.e, &result);
  EXPECT_EQ(result, -2);
  EXPECT_EQ(t->GetEngineRecord()->blocksRun, 0);
  t->SetProperty(11, 7);
  t->SetParameterValue(0, 1.5f, false, false);
  t->SetParameterValue(1, -3, false, false);
  t->SetParameterValue(8, 2, false, false);
  t->SetParameterValue(9, 1, false, false);
  t->SetParameterValue(22, 1, false, false);
  std::vector<float> block(512);
  for (size_t i = 0; i < block.size(); ++i) block[i] = std::sin(i * 0.1f);
  const std::vector<float> original = block;
  AudioRatioRecord ratio;
  ASSERT_EQ(t->Process(block.data(), 2048, &ratio, nullptr), 0);
  EXPECT_EQ(block, original);  // the least engine leaves the samples
  const TimeStretchEngineRecord* r = t->GetEngineRecord();
  EXPECT_EQ(r->buffer, block.data());
  EXPECT_EQ(r->isFloat, 1);
  EXPECT_EQ(r->is16Bit, 0);
  EXPECT_EQ(r->length, 2048);
  EXPECT_DOUBLE_EQ(r->tempo, 1.5);
  EXPECT_DOUBLE_EQ(r->pitch, -3.0);
  EXPECT_DOUBLE_EQ(r->formant, 2.0);
  EXPECT_EQ(r->options, kStretchOptionFormant | kStretchOptionHqGrains);
  EXPECT_TRUE(r->flags & kStretchFlagDelivered);
  EXPECT_FLOAT_EQ(ratio.ratio, 1.5f);
  t->SetBypass(true, 0, false);
  ASSERT_EQ(t->Process(block.data(), 2048, &ratio, nullptr), 0);
  EXPECT_DOUBLE_EQ(r->tempo, 1.0);
  EXPECT_DOUBLE_EQ(r->pitch, 0.0);
  EXPECT_EQ(r->options, 0u);
  t->SetEngineRecord(nullptr);
  EXPECT_EQ(t->Process(block.data(), 2048, nullptr, nullptr), -2);
  EXPECT_EQ(t->ResetDsp(), -2);
  EXPECT_EQ(t->ShutdownDsp(), -2);
}

TEST(TempoPitch, AlgorithmModeTable) {
  const unsigned modes[10] = {2, 8, 4, 32, 16, 512, 1024, 128, 2048, 4096};
  Made<CTempoPitchEff> t(148);
  TimeStretchEngineRecord record;
  for (int a = 0; a < 10; ++a) {
    t->SetParameterValue(3, static_cast<float>(a), false, false);
    ASSERT_EQ(t->GetAlgorithmMode(&record), 0);
    EXPECT_EQ(record.mode, modes[a]) << a;
  }
  EXPECT_EQ(t->GetAlgorithmMode(nullptr), -2);
}

TEST(TempoPitch, LatencyMaximumIsRaisedFromSeveralThreads) {
  ResetTempoPitchLatencyMaximum();
  std::vector<std::unique_ptr<Made<CTempoPitchEff>>> effects;
  for (int i = 0; i < 4; ++i) {
    effects.push_back(std::make_unique<Made<CTempoPitchEff>>(148));
    (*effects.back())->SetProperty(4, 7);
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&, i] {
      CTempoPitchEff* t = effects[static_cast<size_t>(i)]->e;
      t->GetEngineRecord()->reportedLatency = 1000 * (i + 1);
      std::vector<float> block(512);
      for (int n = 0; n < 200; ++n) t->Process(block.data(), 2048, nullptr, nullptr);
    });
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(GetTempoPitchLatencyMaximum(), 4000);
  AudioLatencyResult info;
  EXPECT_EQ((*effects[0])->GetLatencyHook(&info), 4000);
  EXPECT_EQ((*effects[0])->InstanceLatencyMaximum(), 1000);
  // A latency above twice the sample rate is not taken.
  (*effects[1])->GetEngineRecord()->reportedLatency = 100000;
  std::vector<float> block(512);
  (*effects[1])->Process(block.data(), 2048, nullptr, nullptr);
  EXPECT_EQ(GetTempoPitchLatencyMaximum(), 4000);
  ResetTempoPitchLatencyMaximum();
}

TEST(TempoPitchContainer, SwitchingCarriesTheFactorToTheResampler) {
  Made<CTempoPitchResampleEffContainer> c(150);
  ASSERT_NE(c.e, nullptr);
  EXPECT_EQ(c->GetKind(), 2);
  AddChildren(c.e);
  IAudioEffect* tempo = c->ChainFindByType(148, 0x40);
  IAudioEffect* resample = c->ChainFindByType(149, 0x40);
  ASSERT_NE(tempo, nullptr);
  ASSERT_NE(resample, nullptr);
  EXPECT_EQ(c->GetParameterValue(5), 0.0f);
  tempo->SetParameterValue(0, 2.0f, false, false, 0, 0);
  c->SetParameterValue(5, 1.0f, true, false);
  EXPECT_FLOAT_EQ(resample->GetParameterValue(0, nullptr, 0, 0), 2.0f);
  EXPECT_NEAR(resample->GetParameterValue(1, nullptr, 0, 0), 12.0f, 1e-5);
  EXPECT_FALSE(tempo->IsPowerOn(0));
  EXPECT_TRUE(resample->IsPowerOn(0));
  EXPECT_TRUE(tempo->TestOptions(128));
  EXPECT_FALSE(resample->TestOptions(128));
  // And back: the tempo child takes the resampler's factor.
  resample->SetParameterValue(0, 0.5f, false, false, 0, 0);
  c->SetParameterValue(5, 0.0f, true, false);
  EXPECT_FLOAT_EQ(tempo->GetParameterValue(0, nullptr, 0, 0), 0.5f);
  EXPECT_TRUE(tempo->IsPowerOn(0));
  EXPECT_FALSE(resample->IsPowerOn(0));
}

TEST(TempoPitchContainer, ResolveSwitchesReportsAndCorrects) {
  Made<CTempoPitchResampleEffContainer> c(150);
  AddChildren(c.e);
  IAudioEffect* tempo = c->ChainFindByType(148, 0x40);
  IAudioEffect* resample = c->ChainFindByType(149, 0x40);
  tempo->SetPowerOn(true, 0, false);
  resample->SetPowerOn(true, 0, false);
  EXPECT_EQ(c->ResolveSwitches(1), 231);  // both on
  resample->SetPowerOn(false, 0, false);
  EXPECT_EQ(c->ResolveSwitches(0), 0);
  tempo->SetPowerOn(false, 0, false);
  tempo->SetParameterValue(0, 1.2f, false, false, 0, 0);
  EXPECT_EQ(c->ResolveSwitches(0), 231);  // selected child off while it would change the sound
  EXPECT_EQ(c->ResolveSwitches(1), 0);
  EXPECT_TRUE(tempo->IsPowerOn(0));
  c->SetParameterValue(5, 1.0f, false, false);
  tempo->SetPowerOn(true, 0, false);
  EXPECT_EQ(c->ResolveSwitches(0), 231);  // the unselected child is on
  EXPECT_EQ(c->ResolveSwitches(1), 0);
  EXPECT_FALSE(tempo->IsPowerOn(0));
  EXPECT_TRUE(resample->IsPowerOn(0));
}

TEST(AdvPitchShifter, VersionAndModeTable) {
  Made<CAdvPitchShifterEff> a(157);
  ASSERT_NE(a.e, nullptr);
  EXPECT_STREQ(a->GetName(), "advanced pitch shifter");
  EXPECT_EQ(a->GetParameterValue(134), 9900.0f);
  EXPECT_EQ(a->GetInterfaceBufferSize(27), 12000);
  a->PrepareLoad();
  EXPECT_EQ(a->GetParameterValue(134), 8000.0f);
  struct Case {
    float type;
    unsigned mode;
  };
  TimeStretchEngineRecord record;
  for (const Case& c :
       {Case{-1, 64}, Case{0, 128}, Case{1, 64}, Case{2, 8}, Case{3, 512}, Case{4, 64}}) {
    a->SetParameterValue(122, c.type, false, false);
    ASSERT_EQ(a->GetAlgorithmMode(&record), 0);
    EXPECT_EQ(record.mode, c.mode) << c.type;
  }
  a->SetProperty(4, 7);
  a->SetParameterValue(122, -1, false, false);
  EXPECT_EQ(RunBlock(a.e), 64u);
  a->SetParameterValue(122, 3, false, false);
  EXPECT_EQ(RunBlock(a.e), 512u);
  EXPECT_EQ(a->ShowEditor(nullptr), 3);  // no dialog installed
  EXPECT_EQ(OpenAdvancedPitchShifter(), nullptr);
}

// An effect written before its version value existed: the value is left out
// of the stored data.
template <typename T>
struct WrittenWithout : T {
  WrittenWithout(const EffectCreateInfo* info, int id) : T(info), left(id) {}
  bool TestParameterFlags(int index, int bits) override {
    if ((bits & 1) && this->GetParameterId(index) == left) return true;
    return T::TestParameterFlags(index, bits);
  }
  int left;
};

float StoredAndLoaded(IAudioEffect* saved, int id) {
  IAudioEffect* list[1] = {saved};
  std::vector<uint8_t> bytes;
  EXPECT_EQ(SaveEffectListBytes(list, 1, 0, &bytes), 1);
  IAudioEffect* back[1] = {nullptr};
  EffectCreateInfo record;
  EXPECT_EQ(LoadEffectListBytes(bytes.data(), bytes.size(), back, 1, &record), 1);
  if (back[0] == nullptr) return -12345.0f;
  EXPECT_EQ(back[0]->GetType(0), saved->GetType(0));
  const float value = back[0]->GetParameterValue(id, nullptr, 0, 0);
  back[0]->Release(true);
  return value;
}

// Stored data keeps its version; data written before the version existed
// loads with the older default instead of a fresh instance's.
TEST(TempoPitch, LoadingTakesTheOlderVersionWhenTheDataLacksIt) {
  EffectCreateInfo info;
  info.modeBits = 0x20;
  {
    SCOPED_TRACE("tempo and pitch, pda version");
    Made<CTempoPitchEff> fresh(148);
    EXPECT_EQ(fresh->GetParameterValue(1011), 2.0f);
    EXPECT_EQ(StoredAndLoaded(fresh.e, 1011), 2.0f);
    auto* old = new WrittenWithout<CTempoPitchEff>(&info, 1011);
    EXPECT_EQ(StoredAndLoaded(old, 1011), 0.0f);
    old->Release(true);
  }
  {
    SCOPED_TRACE("advanced pitch shifter, AdvPSVersion");
    Made<CAdvPitchShifterEff> fresh(157);
    EXPECT_EQ(StoredAndLoaded(fresh.e, 134), 9900.0f);
    auto* old = new WrittenWithout<CAdvPitchShifterEff>(&info, 134);
    EXPECT_EQ(StoredAndLoaded(old, 134), 8000.0f);
    old->Release(true);
  }
}
