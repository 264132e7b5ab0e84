#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AudioEffects/AudioChannelBuffers.h"
#include "AudioEffects/AudioEffect.h"
#include "AudioEffects/EffectBlockProcessing.h"
#include "core/ProjectRecords.h"

namespace {

// The fill callback: consecutive sample values, and a "Bar" marker at frame
// 10 of every request when asked.
int gNextSample = 0;
bool gAddMarker = false;

int Feed(AudioFillContext* context, void* buffer, int bytes) {
  auto* samples = static_cast<float*>(buffer);
  for (int i = 0; i < bytes / 4; ++i) samples[i] = static_cast<float>(gNextSample++);
  if (gAddMarker) AddDspMarker(context, 10, "Bar", -1, -1);
  return 1;
}

// Doubles its samples; counts DSP calls and effect locks.
class Doubler : public CAudioEffect {
 public:
  Doubler() : CAudioEffect(0, 0x3) {}
  int ProcessFloat(void* buffer, int bytes, AudioChannelBuffers*) override {
    ++calls;
    sawBypass = IsBypassed(0);
    auto* s = static_cast<float*>(buffer);
    for (int i = 0; i < bytes / 4; ++i) s[i] *= 2.0f;
    return 0;
  }
  int ResetDsp() override {
    ++starts;
    return 0;
  }
  bool CanProcessInPlace(int) override { return inPlace; }
  bool HasAudibleEffect() override { return audible; }
  int GetLatencyHook(AudioLatencyResult* result) override {
    if (result) result->tail = 0;
    return latency;
  }
  bool Lock(int id, int wait) override {
    ++locks;
    return CAudioEffect::Lock(id, wait);
  }
  int Process(void* buffer, unsigned bytes, AudioRatioRecord* ratio,
              AudioChannelBuffers* channels) override {
    if (readAhead == 0) return CAudioEffect::Process(buffer, bytes, ratio, channels);
    // Reads more input than the block needs and reports its ratio.
    const uint8_t* block = GetInputBlock(static_cast<int>(bytes) + readAhead, false, nullptr);
    if (block == nullptr) return -2;
    std::memcpy(buffer, block, bytes);
    ratio->ratio = reportedRatio;
    return 0;
  }
  int calls = 0, starts = 0, locks = 0, readAhead = 0, latency = 0;
  float reportedRatio = 1.0f;
  bool inPlace = true, sawBypass = false, audible = true;
};

struct Playing {
  Doubler* effect = new Doubler;
  AudioFillSource source;
  explicit Playing(uint32_t modeBits = 0x10, int64_t start = 1000, bool audible = true) {
    effect->audible = audible;
    gNextSample = 0;
    gAddMarker = false;
    EffectCreateInfo f;
    f.modeBits = modeBits;
    f.blockBytes = 4096;
    f.layoutCode = 0;
    f.channels = 2;
    f.channelMode = 7;
    effect->GlobalPlayStart(&f);
    effect->SetProperty(4, 7);
    effect->SetProperty(5, 7);
    effect->SetFillFunction(&source, start, &Feed);
    effect->LocalPlayStart(0);
  }
  ~Playing() { effect->Release(true); }
  Doubler* operator->() const { return effect; }
};

TEST(BlockProcessing, EmptyAndTooShortBlocks) {
  Playing e;
  float buffer[4] = {};
  EXPECT_EQ(e->ProcessBlock(buffer, 0, nullptr, nullptr), 1);
  EXPECT_EQ(e->ProcessBlock(buffer, 3, nullptr, nullptr), -3);
  EXPECT_EQ(e->ProcessBlock(nullptr, 16, nullptr, nullptr), -3);
  AudioChannelBuffers empty;
  EXPECT_EQ(e->ProcessBlock(buffer, 16, nullptr, &empty), 1);  // length of the set
  Doubler* idle = new Doubler;
  AudioFillSource source;
  EXPECT_EQ(idle->ProcessBlock(buffer, 16, &source, nullptr), -4);  // not playing
  EXPECT_EQ(idle->ProcessBlock(buffer, 16, nullptr, nullptr), -4);  // no fill source
  idle->Release(true);
}

TEST(BlockProcessing, PulledBlocksAreProcessedWithoutTakingTheEffectLock) {
  Playing e;
  ASSERT_TRUE(e->GetStateFlags() & EFFECT_LOCAL_PLAYING);
  std::vector<float> buffer(1024);
  const int locksBefore = e->locks;
  for (int block = 0; block < 2; ++block) {
    ASSERT_EQ(e->ProcessBlock(buffer.data(), 4096, nullptr, nullptr), 0);
    for (int i = 0; i < 1024; ++i)
      ASSERT_EQ(buffer[static_cast<size_t>(i)], 2.0f * (1024 * block + i));
  }
  EXPECT_EQ(e->locks, locksBefore);
  EXPECT_EQ(e->calls, 2);
  EXPECT_EQ(e->GetOutputBytes(), 8192);
  EXPECT_EQ(e->GetPlayPosition(), 2024);  // 8192 bytes of stereo float after frame 1000
  EXPECT_EQ(e->GetProcessingCount(), 0);
}

// Settings that change nothing leave the processing start to the first
// block that is processed.
TEST(BlockProcessing, InaudibleSettingsStartTheDspWithTheFirstBlock) {
  for (bool audible : {true, false}) {
    SCOPED_TRACE(audible ? "audible" : "inaudible");
    Playing e(0x10, 1000, audible);
    ASSERT_TRUE(e->GetStateFlags() & EFFECT_LOCAL_PLAYING);
    EXPECT_EQ((e->GetStateFlags() & EFFECT_DSP_STARTED) != 0, audible);
    EXPECT_EQ(e->starts, audible ? 1 : 0);
    std::vector<float> buffer(256);
    ASSERT_EQ(e->ProcessBlock(buffer.data(), 1024, nullptr, nullptr), 0);
    EXPECT_TRUE(e->GetStateFlags() & EFFECT_DSP_STARTED);
    EXPECT_EQ(e->starts, 1);
  }
}

TEST(BlockProcessing, BypassedEffectWithoutStartedDspPassesTheInputThrough) {
  Playing e;
  e->StopDsp();
  e->SetBypass(true, 0, false);
  const int starts = e->starts;
  std::vector<float> buffer(256);
  ASSERT_EQ(e->ProcessBlock(buffer.data(), 1024, nullptr, nullptr), 0);
  EXPECT_EQ(e->calls, 0);
  EXPECT_EQ(e->starts, starts);
  EXPECT_FALSE(e->GetStateFlags() & EFFECT_DSP_STARTED);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(buffer[static_cast<size_t>(i)], static_cast<float>(i));
  EXPECT_EQ(e->GetOutputBytes(), 1024);
}

TEST(BlockProcessing, EffectThatCannotProcessInPlaceRunsBypassedForTheBlockOnly) {
  Playing e;
  ASSERT_TRUE(e->GetStateFlags() & EFFECT_DSP_STARTED);
  e->inPlace = false;
  const int switches = e->GetSwitches();
  std::vector<float> buffer(256);
  ASSERT_EQ(e->ProcessBlock(buffer.data(), 1024, nullptr, nullptr), 0);
  EXPECT_EQ(e->calls, 1);
  EXPECT_TRUE(e->sawBypass);
  EXPECT_EQ(e->GetSwitches(), switches);
}

TEST(BlockProcessing, ARatioOtherThanOneDiscardsTheBufferedInput) {
  struct Case {
    float ratio;
    int heldAfter;
  };
  const Case cases[] = {{1.0f, 512}, {1.5f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ratio " << c.ratio);
    Playing e;
    e->readAhead = 512;
    e->reportedRatio = c.ratio;
    std::vector<float> buffer(256);
    ASSERT_EQ(e->ProcessBlock(buffer.data(), 1024, nullptr, nullptr), 0);
    ASSERT_NE(e->GetFillBuffer(), nullptr);
    EXPECT_EQ(e->GetFillBuffer()->GetHeldBytes(), c.heldAfter);
    EXPECT_EQ(buffer[255], 255.0f);
  }
}

TEST(BlockProcessing, FillFunctionNeedsASourceAndAStartFrame) {
  Doubler* e = new Doubler;
  AudioFillSource source;
  EXPECT_EQ(e->SetFillFunction(&source, -1, &Feed), -3);
  EXPECT_FALSE(e->GetStateFlags() & EFFECT_HAS_ASYNCH_FILL_FUNC);
  EXPECT_EQ(e->GetFillContext(), nullptr);
  EXPECT_EQ(e->SetFillFunction(nullptr, 0, &Feed), -3);
  source.kind = 9;
  EXPECT_EQ(e->SetFillFunction(&source, 0, &Feed), -16);
  source.kind = 0;
  ASSERT_EQ(e->SetFillFunction(&source, 0, &Feed), 0);
  EXPECT_TRUE(e->GetStateFlags() & EFFECT_HAS_ASYNCH_FILL_FUNC);
  ASSERT_NE(e->GetFillContext(), nullptr);
  EXPECT_STREQ(e->GetFillContext()->endTag, "<<END>>");
  EXPECT_EQ(e->GetStartPosition(), 0);
  EXPECT_EQ(e->ClearFillFunction(), 0);
  EXPECT_FALSE(e->GetStateFlags() & EFFECT_HAS_ASYNCH_FILL_FUNC);
  EXPECT_EQ(e->GetStartPosition(), -1);
  EXPECT_EQ(e->GetPlayPosition(), -1);
  e->Release(true);
}

TEST(BlockProcessing, MarkersTravelThroughTheFillBufferWithTheirAudio) {
  Playing e;
  e->readAhead = 64;
  gAddMarker = true;
  std::vector<float> buffer(256);
  ASSERT_EQ(e->ProcessBlock(buffer.data(), 1024, nullptr, nullptr), 0);
  AudioFillContext* context = e->GetFillContext();
  ASSERT_NE(context, nullptr);
  ASSERT_EQ(context->markerCount, 1);
  auto* marker = reinterpret_cast<MarkerListEntry*>(ListFirst(&context->markers));
  EXPECT_EQ(marker->mle_Start, 10);
  EXPECT_EQ(GetMarkerKind(marker), kTAEMarkerBar);

  AudioFillContext target;
  InitFillContext(&target, false);
  AddDspMarker(&target, 99, "old", -1, -1);
  EXPECT_EQ(e->CopyMarkersTo(AsMarkerOwner(&target)), 1);
  ASSERT_EQ(target.markerCount, 1);
  auto* copy = reinterpret_cast<MarkerListEntry*>(ListFirst(&target.markers));
  EXPECT_EQ(copy->mle_Start, 10);
  EXPECT_STREQ(copy->mle_Name, "Bar");
  ClearFillContext(&target);
}

TEST(BlockProcessing, PushedInputIsProcessedFromTheFillBuffer) {
  Playing e(0x40);
  std::vector<float> buffer(256);
  for (int i = 0; i < 256; ++i) buffer[static_cast<size_t>(i)] = static_cast<float>(i);
  EXPECT_EQ(e->ProcessFromFill(buffer.data(), 1024, 1024, nullptr, nullptr, nullptr), 1024);
  EXPECT_EQ(buffer[100], 200.0f);
  EXPECT_EQ(e->GetInputBytes(), 1024);
  EXPECT_EQ(e->ProcessFromFill(nullptr, 1024, 1024, nullptr, nullptr, nullptr), -3);
}

TEST(BlockProcessing, AsynchronousPushSilencesTheLatencyLeadIn) {
  Playing e(0x80);
  e->latency = 64;  // frames: 512 bytes of stereo float
  e->UpdateLatency(true);
  ASSERT_EQ(e->GetLatencyBytes(true, false), 512);
  std::vector<float> buffer(256);
  for (int block = 0; block < 2; ++block) {
    for (int i = 0; i < 256; ++i) buffer[static_cast<size_t>(i)] = static_cast<float>(i + 1);
    ASSERT_EQ(e->ProcessFromFill(buffer.data(), 1024, -1, nullptr, nullptr, nullptr), 1024);
    const int silent = block == 0 ? 128 : 0;
    for (int i = 0; i < 256; ++i)
      ASSERT_EQ(buffer[static_cast<size_t>(i)], i < silent ? 0.0f : 2.0f * (i + 1))
          << "block " << block << " sample " << i;
  }
  EXPECT_EQ(e->GetInputBytes(), 2048);
  EXPECT_EQ(e->GetOutputBytes(), 2048);
}

TEST(BlockProcessing, ProcessWithSourceStartsLocalPlayOnFirstUse) {
  Doubler* e = new Doubler;
  EffectCreateInfo f;
  f.modeBits = 0x10;
  f.blockBytes = 4096;
  f.layoutCode = 0;
  f.channelMode = 7;
  ASSERT_EQ(e->GlobalPlayStart(&f), 0);
  gNextSample = 0;
  AudioFillSource source;
  std::vector<float> buffer(64, 9.0f);
  EXPECT_EQ(e->ProcessWithSource(buffer.data(), 256, nullptr, 0, 7, 7, &Feed), -3);
  EXPECT_EQ(buffer[0], 0.0f);  // zeroed on failure
  EXPECT_EQ(e->ProcessWithSource(buffer.data(), 256, &source, 500, 7, 7, &Feed), 0);
  EXPECT_TRUE(e->GetStateFlags() & EFFECT_LOCAL_PLAYING);
  EXPECT_EQ(buffer[3], 6.0f);
  EXPECT_EQ(e->GetPlayPosition(), 532);
  e->Release(true);
}

}  // namespace

namespace {

// A chain-like effect that serves fills with a constant.
class Server : public CAudioEffect {
 public:
  Server() : CAudioEffect(0, 0x3) {}
  int GetKind() override { return 2; }
  int ServeFill(AudioFillContext* context) override {
    ++served;
    auto* s = static_cast<float*>(context->target);
    for (int i = 0; i < context->targetBytes / 4; ++i) s[i] = 0.25f;
    return 0;
  }
  int OnAutomationEvent(double factor) override {
    events += static_cast<int>(factor);
    return 0;
  }
  int served = 0, events = 0;
};

TEST(BlockProcessing, EffectFedByAnotherEffectAsksItToServeAndFindsItsOwner) {
  Server* server = new Server;
  AudioFillSource track;
  track.kind = 3;
  ASSERT_EQ(server->SetFillFunction(&track, 0, &Feed), 0);
  EXPECT_EQ(server->FindSourceOwner(3), server);
  EXPECT_EQ(server->FindSourceOwner(4), nullptr);

  Playing e;
  EXPECT_EQ(e->SetFillFromEffect(nullptr), -3);
  ASSERT_EQ(e->SetFillFromEffect(server), 0);
  EXPECT_EQ(e->FindSourceOwner(3), server);
  e->NotifySourceOwners(5.0);
  EXPECT_EQ(server->events, 5);
  std::vector<float> buffer(64);
  ASSERT_EQ(e->ProcessBlock(buffer.data(), 256, nullptr, nullptr), 0);
  EXPECT_EQ(server->served, 1);
  EXPECT_EQ(buffer[10], 0.5f);
  server->Release(true);
}

}  // namespace
