#include "engine/ObjectEffects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/EffectBlockProcessing.h"
#include "AudioEffects/EffectPlayStart.h"
#include "DSP/Dither.h"
#include "core/Settings.h"
#include "core/SettingsSwitches.h"
#include "core/SystemBase.h"
#include "engine/EngineServices.h"
#include "engine/ObjectRender.h"
#include "engine/OutputConversion.h"
#include "engine/StretchFeed.h"
#include "tests/AudioEffects/ChainTestSupport.h"
#include "tests/engine/ObjectRenderFixture.h"
#include "tests/engine/PlayUnitFixture.h"
#include "tests/kit/TestKit.h"

using namespace enginetest;
using chaintest::Held;
using chaintest::ScriptedEffect;
using objrendertest::TestArrangement;

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*,
                                                                            size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace {

std::atomic<bool> gCounting{false};
std::atomic<int> gAllocations{0};
[[maybe_unused]] void CountMalloc(const volatile void*, size_t) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1);
}
[[maybe_unused]] void IgnoreFree(const volatile void*) {}

class ObjectEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(StartupDefaults());
    MixFormat = kMixFormatFloat;
    savedSettings = MainSettings;
  }
  void TearDown() override {
    MainSettings = savedSettings;
    SetObjectRenderServices(nullptr);
    engineServices() = EngineServices{};
    FreeSystemBase();
  }

  // Renders track 0 over [0, total) in blocks at a play speed.
  static std::vector<float> render(TestArrangement& a, int64_t total, int block,
                                   double speed = 1.0) {
    ObjectRenderContext context;
    context.project = a.vip;
    context.playSpeed = speed;
    std::vector<float> out, scratch(2 * block), buffer(2 * block);
    for (int64_t at = 0; at < total; at += block) {
      const int n = static_cast<int>(std::min<int64_t>(block, total - at));
      std::fill(buffer.begin(), buffer.end(), 7.0f);
      int filled = 0;
      EXPECT_EQ(RenderTrackObjects(nullptr, &context, a.tracks[0], scratch.data(), buffer.data(),
                                   at, n, 0, kRenderAskTail, &filled),
                1)
          << "block at " << at;
      if (filled < n) ClearMixBuffer(buffer.data(), n - filled, filled, 0);
      out.insert(out.end(), buffer.begin(), buffer.begin() + 2 * n);
    }
    return out;
  }

  static ProjektInfo* ramp(const char* folder, int frames, int channels = 2) {
    std::vector<int16_t> v;
    for (int i = 0; i < frames * channels; ++i) v.push_back(static_cast<int16_t>(10 * (1 + i)));
    return RamWaveProject(folder, "ramp.wav", v, channels);
  }

  static void stop(IAudioEffect* e) {
    if (e->GetStateFlags() & EFFECT_LOCAL_PLAYING) e->LocalPlayStop();
    if (e->GetStateFlags() & EFFECT_GLOBAL_PLAYING) e->GlobalPlayStop();
  }

  ProgramSettings savedSettings;
  testkit::TempDir dir;
};

TEST_F(ObjectEffects, AnObjectIsReadThroughItsEffectChain) {
  ProjektInfo* p = ramp(dir.path().c_str(), 1000);
  ASSERT_NE(p, nullptr);
  TestArrangement a(1);
  PlayListEntry* o = a.add(0, 100, 600, p, Channel(p, 0), 200);
  const std::vector<float> dry = render(a, 700, 128);

  Held chain(new CAudioEffChain(0, 3));
  auto* half = new ScriptedEffect(81, 0.5f);
  chain->ChainAdd(half);
  IAudioEffect* effects[1] = {chain.effect};
  o->ple_EffectChain = effects;
  o->ple_EffectCount = 1;
  EXPECT_EQ(PrepareObjectEffects(a.vip, o), 1);  // the play start, on this thread
  const std::vector<float> wet = render(a, 700, 128);
  ASSERT_EQ(wet.size(), dry.size());
  for (size_t i = 0; i < dry.size(); ++i) ASSERT_NEAR(wet[i], 0.5f * dry[i], 1e-6) << "value " << i;
  EXPECT_GT(half->blocks.load(), 0);

  // Once the chain plays, a buffer allocates nothing.
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_install_malloc_and_free_hooks(&CountMalloc, &IgnoreFree);
  {
    ObjectRenderContext context;
    context.project = a.vip;
    std::vector<float> scratch(2 * 128), buffer(2 * 128);
    gAllocations = 0;
    for (int64_t at = 0; at < 640; at += 128) {
      int filled = 0;
      if (at == 256) gCounting = true;
      ASSERT_EQ(RenderTrackObjects(nullptr, &context, a.tracks[0], scratch.data(), buffer.data(),
                                   at, 128, 0, kRenderAskTail, &filled),
                1);
    }
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
  }
#endif

  // A chain without ringing members gives the object no tail.
  EXPECT_EQ(ObjectHasEffectTail(o, nullptr, 1), 0);
  stop(chain.effect);

  // An effect that cannot start: the object is silent, and counted.
  Held refusing(new ScriptedEffect(81));
  static_cast<ScriptedEffect*>(refusing.effect)->failGlobalStart = -2;
  effects[0] = refusing.effect;
  EXPECT_EQ(PrepareObjectEffects(a.vip, o), 0);
  const uint32_t before = objectRenderStatus().effectsNotRun.load();
  for (float v : render(a, 700, 128)) ASSERT_EQ(v, 0.0f);
  EXPECT_GT(objectRenderStatus().effectsNotRun.load(), before);
  o->ple_EffectChain = nullptr;
  o->ple_EffectCount = 0;
  DeleteProjekt(p);
}

TEST_F(ObjectEffects, EffectTailsRingOnForwardsOnlyAndEndTheEffectsPlay) {
  ProjektInfo* p = ramp(dir.path().c_str(), 1000);
  ASSERT_NE(p, nullptr);
  MainSettings.MilliSecondsAfterObject = 10;  // 441 frames at 44100
  struct Case {
    const char* name;
    double speed;
    int tailType;  // type of the ringing member; 81 rings only through the option
    unsigned firstOptions;
    bool tail;
  } cases[] = {
      {"a member of the tail family", 1.0, 22, 0, true},
      {"the first entry asks for a tail", 1.0, 81, 0x400, true},
      {"no tail effect", 1.0, 81, 0, false},
      {"backwards", -1.0, 22, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestArrangement a(1);
    PlayListEntry* o = a.add(0, 0, 500, p, Channel(p, 0));
    Held chain(new CAudioEffChain(0, 3));
    auto* ring = new ScriptedEffect(c.tailType, 1.0f, 0.25f);  // sounds on silence
    chain->ChainAdd(ring);
    if (c.firstOptions) chain->SetOptions(c.firstOptions);
    IAudioEffect* effects[1] = {chain.effect};
    o->ple_EffectChain = effects;
    o->ple_EffectCount = 1;
    ASSERT_EQ(PrepareObjectEffects(a.vip, o), 1);
    const std::vector<float> out = render(a, 1200, 128, c.speed);
    const int64_t tailEnd = c.tail ? 941 : 500;
    for (int64_t f = 500; f < 1200; ++f)
      ASSERT_NEAR(out[2 * f], f < tailEnd ? 0.25f : 0.0f, 1e-6) << "frame " << f;
    if (c.tail) {
      EXPECT_TRUE(o->ple_State & kPleStateEffectTail || c.firstOptions);
      EXPECT_FALSE(ring->GetStateFlags() & EFFECT_LOCAL_PLAYING) << "stopped after the tail";
    }
    stop(chain.effect);
    o->ple_EffectChain = nullptr;
    o->ple_EffectCount = 0;
  }
  DeleteProjekt(p);
}

TEST_F(ObjectEffects, PlugInObjectsAreCountedSilenceUnlessTheirEffectsAreBypassed) {
  ProjektInfo* p = ramp(dir.path().c_str(), 1000);
  ASSERT_NE(p, nullptr);
  TestArrangement a(1);
  PlayListEntry* o = a.add(0, 0, 300, p, Channel(p, 0));
  int pluginList = 0;
  o->ple_Plugins = &pluginList;
  MainSettings.MilliSecondsAfterObject = 0;
  const uint32_t before = objectRenderStatus().effectsNotRun.load();
  std::vector<float> out = render(a, 300, 100);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(objectRenderStatus().effectsNotRun.load() - before, 3u);
  o->ple_Options |= kPleOptionEffectsBypassed;
  out = render(a, 300, 100);
  EXPECT_NEAR(out[0], 10 / 32768.0, 1e-6);
  o->ple_Plugins = nullptr;
  DeleteProjekt(p);
}

const void* gInput = nullptr;
int gInputKind = 0;
const void* TrackInput(SampleInfo*, int* kind, int* frames) {
  *kind = gInputKind;
  *frames = 4096;
  return gInput;
}

TEST_F(ObjectEffects, ArmedTracksPlayTheirInputInPlaceOfTheirObjects) {
  ProjektInfo* p = ramp(dir.path().c_str(), 1000);
  ASSERT_NE(p, nullptr);
  TestArrangement a(1);
  a.add(0, 0, 500, p, Channel(p, 0));
  MainSettings.Flags |= 0x8;
  a.tracks[0]->si_Flags2 |= kSiFlags2MonitorInput;

  // No input unit delivers: silence, counted.
  const uint32_t before = objectRenderStatus().inputSilenced.load();
  std::vector<float> out = render(a, 256, 128);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(objectRenderStatus().inputSilenced.load() - before, 2u);

  static const ObjectRenderServices services{&TrackInput, nullptr};
  SetObjectRenderServices(&services);
  std::vector<int16_t> in16(8192, 16384);
  std::vector<int32_t> in32(8192, 0x40000000);
  std::vector<uint8_t> in24;
  for (int i = 0; i < 8192; ++i) in24.insert(in24.end(), {0x00, 0x00, 0xC0});  // -0.5
  const struct {
    int kind;
    const void* data;
    float value;
  } rows[] = {{0, in16.data(), 0.5f}, {4, in24.data(), -0.5f}, {5, in32.data(), 0.5f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.kind);
    gInput = r.data;
    gInputKind = r.kind;
    out = render(a, 256, 128);
    for (float v : out) ASSERT_EQ(v, r.value);
  }
  // Not armed: the objects play.
  a.tracks[0]->si_Flags2 &= ~kSiFlags2MonitorInput;
  out = render(a, 128, 128);
  EXPECT_NEAR(out[0], 10 / 32768.0, 1e-6);
  DeleteProjekt(p);
}

// The stretch feed on its own: a fill context as the time-stretch effect
// hands it over.
struct Feed {
  AudioFillContext context;
  ObjectStretchRequest request;
  AudioFillSource source;
  ObjectRenderContext render;
  std::vector<float> buffer;

  Feed(ProjektInfo* vip, PlayListEntry* o, int frames, int64_t position) : buffer(2 * frames) {
    InitFillContext(&context, false);
    render.project = vip;
    request.context = &render;
    request.object = o;
    source.kind = kFillSourceTrack;
    source.data = &request;
    context.source = &source;
    context.configuredMode = 7;
    context.startPosition = position;
  }
  ~Feed() { ClearFillContext(&context); }
  int call() {
    context.target = buffer.data();
    context.targetBytes = static_cast<int>(buffer.size() * sizeof(float));
    return StretchSourceCallback(&context, buffer.data(), context.targetBytes);
  }
  std::vector<std::pair<std::string, int64_t>> markers() {
    std::vector<std::pair<std::string, int64_t>> out;
    for (ListNode* n = ListFirst(&context.markers); n; n = ListNext(n)) {
      auto* m = reinterpret_cast<MarkerListEntry*>(n);
      out.emplace_back(m->mle_Name ? m->mle_Name : m->mle_ShortName, m->mle_Start);
    }
    return out;
  }
};

TEST_F(ObjectEffects, TheStretchFeedFollowsLoopsAndTheDataEndWithMarkers) {
  ProjektInfo* p = ramp(dir.path().c_str(), 1000);
  ASSERT_NE(p, nullptr);
  p->pi_Tempo = 120.0;
  TestArrangement a(1);
  PlayListEntry* o = a.add(0, 0, 400, p, Channel(p, 0), 100);
  auto sample = [](int64_t frame, int c) { return 10 * (1 + 2 * frame + c) / 32768.0f; };

  {
    SCOPED_TRACE("set-up and the data end");
    Feed feed(a.vip, o, 128, 450);
    ASSERT_EQ(feed.call(), 1);
    EXPECT_TRUE(feed.context.flags & 0x3);
    EXPECT_EQ(feed.context.rateInverse, 1.0);
    const auto m = feed.markers();
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[0], (std::pair<std::string, int64_t>{"BPM_W_120", 0}));
    EXPECT_EQ(m[1], (std::pair<std::string, int64_t>{"LEN_F_1000", 0}));
    EXPECT_EQ(m[2], (std::pair<std::string, int64_t>{"LEN_O_400", 0}));
    EXPECT_EQ(m[3], (std::pair<std::string, int64_t>{"Data end", 50}));
    EXPECT_EQ(m[4], (std::pair<std::string, int64_t>{"Beat", 50}));
    for (int f = 0; f < 128; ++f)
      ASSERT_EQ(feed.buffer[2 * f + 1], f < 50 ? sample(450 + f, 1) : 0.0f) << f;
    EXPECT_EQ(feed.context.startPosition, 500);
    // Beyond the data end: silence, and the position moves by the request.
    std::fill(feed.buffer.begin(), feed.buffer.end(), 1.0f);
    ASSERT_EQ(feed.call(), 1);
    for (float v : feed.buffer) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(feed.context.startPosition, 628);
    EXPECT_TRUE(feed.markers().empty()) << "set-up markers are sent once";
  }
  {
    SCOPED_TRACE("a loop shorter than the request");
    o->ple_Flags |= kPleFlagLoop;
    o->ple_LoopStart = 100;
    o->ple_LoopEnd = 150;
    Feed feed(a.vip, o, 128, 120);
    ASSERT_EQ(feed.call(), 1);
    std::vector<std::pair<std::string, int64_t>> m = feed.markers();
    m.erase(m.begin(), m.begin() + 3);
    EXPECT_EQ(m, (std::vector<std::pair<std::string, int64_t>>{
                     {"Loop end", 30}, {"Beat", 30}, {"Loop end", 80}, {"Beat", 80}}));
    for (int f = 0; f < 128; ++f)
      ASSERT_EQ(feed.buffer[2 * f], sample(100 + (20 + f) % 50, 0)) << f;
    o->ple_Flags &= ~kPleFlagLoop;
  }
  {
    SCOPED_TRACE("request kinds and a ratio near 0");
    Feed feed(a.vip, o, 16, 0);
    feed.context.configuredMode = 5;
    EXPECT_EQ(feed.call(), -1);
    feed.context.configuredMode = 7;
    feed.context.source = nullptr;
    EXPECT_EQ(feed.call(), 0);
    feed.context.source = &feed.source;
    o->ple_State |= kPleStateStretchByFactor;
    o->ple_RateFactor = 0.0f;
    ASSERT_EQ(feed.call(), 1);
    EXPECT_EQ(feed.context.rateInverse, 1.0);
    o->ple_State &= ~kPleStateStretchByFactor;
  }
  DeleteProjekt(p);
}

}  // namespace

namespace {
float gTempo = 1.0f, gPitch = 1.0f;
float TempoFactor(PlayListEntry*, unsigned kind) { return kind == 0x400 ? gPitch : gTempo; }
}  // namespace

TEST_F(ObjectEffects, ARealStretchIsCountedSilenceAndElasticAdaptionsFollowTheSetting) {
  ProjektInfo* p = ramp(dir.path().c_str(), 1000);
  ASSERT_NE(p, nullptr);
  TestArrangement a(1);
  PlayListEntry* o = a.add(0, 0, 300, p, Channel(p, 0));
  Held chain(new CAudioEffChain(0, 3));
  IAudioEffect* effects[1] = {chain.effect};
  o->ple_EffectChain = effects;
  o->ple_EffectCount = 1;
  ASSERT_EQ(PrepareObjectEffects(a.vip, o), 1);
  static const StretchFeedServices services{&TempoFactor};
  SetStretchFeedServices(&services);
  const struct {
    float tempo, pitch;
    bool silent;
  } rows[] = {{1.0f, 1.0f, false}, {2.0f, 1.0f, true}, {1.0f, 0.5f, true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.tempo + 10 * r.pitch);
    gTempo = r.tempo;
    gPitch = r.pitch;
    float pitch = 0;
    EXPECT_EQ(GetObjectStretchRatio(o, &pitch), r.tempo);
    EXPECT_EQ(pitch, r.pitch);
    const uint32_t before = objectRenderStatus().stretchSilenced.load();
    const std::vector<float> out = render(a, 300, 100);
    EXPECT_EQ(out[20] == 0.0f, r.silent);
    EXPECT_EQ(objectRenderStatus().stretchSilenced.load() - before, r.silent ? 3u : 0u);
  }
  // The object's own factor wins with ple_State 0x8000000.
  o->ple_State |= kPleStateStretchByFactor;
  o->ple_RateFactor = 1.5f;
  EXPECT_EQ(GetObjectStretchRatio(o, nullptr), 1.5f);
  SetStretchFeedServices(nullptr);

  EXPECT_EQ(IsElasticAdaptionActive(o, 0x1), 0);
  o->ple_Options |= kPleOptionElastic;
  EXPECT_EQ(IsElasticAdaptionActive(o, 0x1), 1);
  const auto ini = dir / "settings.ini";
  testkit::writeFile(ini, "[Setup]\r\nDisableElasticAudioAdaptions=1\r\n");
  LoadIniSwitches(ini.string().c_str());
  LoadIniTypedSettings(ini.string().c_str());
  EXPECT_EQ(IsElasticAdaptionActive(o, 0x1), 0);
  EXPECT_EQ(IsElasticAdaptionActive(o, 0x2), 1);
  ResetIniSwitches();
  stop(chain.effect);
  o->ple_EffectChain = nullptr;
  o->ple_EffectCount = 0;
  DeleteProjekt(p);
}

// While the main thread stops an object's effects (it holds the effect's
// processing lock) the render never runs the effect: the object is silent
// for those blocks, counted, and plays through the effect again after.
TEST_F(ObjectEffects, AnObjectEffectBeingStoppedIsNotRun) {
  ProjektInfo* p = ramp(dir.path().c_str(), 1000);
  ASSERT_NE(p, nullptr);
  TestArrangement a(1);
  PlayListEntry* o = a.add(0, 0, 600, p, Channel(p, 0), 0);
  Held chain(new CAudioEffChain(0, 3));
  auto* half = new ScriptedEffect(81, 0.5f);
  chain->ChainAdd(half);
  IAudioEffect* effects[1] = {chain.effect};
  o->ple_EffectChain = effects;
  o->ple_EffectCount = 1;
  ASSERT_EQ(PrepareObjectEffects(a.vip, o), 1);

  std::atomic<int> step{0};
  std::thread stopper([&] {
    chain->LockProcessing(1);
    step = 1;
    while (step.load() != 2) std::this_thread::yield();
    chain->UnlockProcessing();
    step = 3;
  });
  while (step.load() != 1) std::this_thread::yield();
  const uint32_t before = objectRenderStatus().effectsLocked.load();
  const int blocks = half->blocks.load();
  for (float v : render(a, 256, 128)) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(objectRenderStatus().effectsLocked.load() - before, 2u);
  EXPECT_EQ(half->blocks.load(), blocks);
  step = 2;
  stopper.join();
  bool heard = false;
  for (float v : render(a, 256, 128)) heard = heard || v != 0.0f;
  EXPECT_TRUE(heard);
  EXPECT_GT(half->blocks.load(), blocks);
  stop(chain.effect);
  o->ple_EffectChain = nullptr;
  o->ple_EffectCount = 0;
  DeleteProjekt(p);
}
