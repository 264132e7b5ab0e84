#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "AudioEffects/AudioEffect.h"

namespace {

// An effect whose DSP hooks answer as scripted and count their calls.
class ScriptedEffect : public CAudioEffect {
 public:
  ScriptedEffect() : CAudioEffect(0, 0x3) {}
  int AllocateDsp() override {
    ++opens;
    return allocateResult;
  }
  int FreeDsp() override {
    ++closes;
    return 0;
  }
  int ResetDsp() override {
    ++starts;
    return 0;
  }
  int PrepareProcessingHook() override {
    ++prepares;
    return 10;
  }
  int GetLatencyHook(AudioLatencyResult* result) override {
    if (result) result->tail = 0;
    return hookLatency;
  }
  int OnChangeApplied(int a, int b) override {
    appliedA |= a;
    appliedB |= b;
    return 10;
  }
  bool CanApplyChange(int, int) override { return applyAtOnce; }
  int OnApplyChange(int, int b, int*) override {
    appliedNow |= b;
    return kChangeQueued;
  }
  void EnterBlock() { processingCount_.fetch_add(1); }
  void LeaveBlock() { processingCount_.fetch_sub(1); }
  void SetLatencyFields(int bytes, int extra, int additional) {
    latencyBytes_ = bytes;
    extraLatency_ = extra;
    additionalBytes_ = additional;
  }
  int allocateResult = 0, hookLatency = 0;
  int opens = 0, closes = 0, starts = 0, prepares = 0;
  int appliedA = 0, appliedB = 0, appliedNow = 0;
  bool applyAtOnce = false;
};

struct Held {
  ScriptedEffect* effect = new ScriptedEffect;
  ~Held() { effect->Release(true); }
  ScriptedEffect* operator->() const { return effect; }
};

EffectCreateInfo Format(uint32_t modeBits, int channelMode = 7, bool fillBuffer = false) {
  EffectCreateInfo f;
  f.modeBits = modeBits;
  f.blockBytes = 4096;
  f.layoutCode = 0;
  f.channels = 2;
  f.channelMode = static_cast<uint8_t>(channelMode);
  f.fillBufferFlag = fillBuffer ? 1 : 0;
  return f;
}

TEST(Playback, GlobalStartChecksTheModeButKeepsTheFormat) {
  Held e;
  EffectCreateInfo f = Format(0x30);
  f.sampleRate = 96000;
  EXPECT_EQ(e->GlobalPlayStart(&f), -14);
  EXPECT_EQ(e->GetFormat()->modeBits, 0x30u);
  EXPECT_EQ(e->GetSampleRate(), 96000);
  EXPECT_FALSE(e->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
  EXPECT_EQ(e->GlobalPlayStart(nullptr), -14);

  f = Format(0x10);
  EXPECT_EQ(e->GlobalPlayStart(&f), 0);
  EXPECT_EQ(e->GlobalPlayStart(&f), 0);  // already playing: no second open
  EXPECT_EQ(e->opens, 1);
  EXPECT_TRUE(e->GetStateFlags() & EFFECT_DSP_OPEN);
  EXPECT_NE(e->GetFillBuffer(), nullptr);
  EXPECT_EQ(e->GlobalPlayStop(), 0);
  EXPECT_EQ(e->closes, 1);
  EXPECT_EQ(e->GetFillBuffer(), nullptr);
  EXPECT_FALSE(e->GetStateFlags() & (EFFECT_GLOBAL_PLAYING | EFFECT_DSP_OPEN));
}

TEST(Playback, FailedDspOpenIsReportedEvenWithAFillBufferFormat) {
  Held e;
  e->allocateResult = -2;
  const EffectCreateInfo f = Format(0x80, 7, true);
  EXPECT_EQ(e->GlobalPlayStart(&f), -2);
  EXPECT_FALSE(e->GetStateFlags() & (EFFECT_GLOBAL_PLAYING | EFFECT_DSP_OPEN | EFFECT_PREPARED));
  EXPECT_EQ(e->prepares, 0);

  e->allocateResult = 0;
  EXPECT_EQ(e->GlobalPlayStart(&f), kPrepared);
  EXPECT_TRUE(e->GetStateFlags() & EFFECT_PREPARED);
  EXPECT_TRUE(e->GetStateFlags() & EFFECT_GLOBAL_PLAYING);
}

TEST(Playback, LocalStartChecksChannelModesAndAlwaysResetsTheCounters) {
  struct Case {
    uint32_t modeBits;
    int configured, output;
    int result;
  };
  const Case cases[] = {
      {0x10, 7, 7, 0}, {0x10, 5, 4, -1}, {0x20, 6, 7, -1}, {0x10, 0, 7, -8}, {0x10, 4, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.configured << " -> " << c.output);
    Held e;
    const EffectCreateInfo f = Format(c.modeBits);
    ASSERT_EQ(e->GlobalPlayStart(&f), 0);
    e->SetProperty(4, c.configured);
    e->SetProperty(5, c.output);
    e->SetStateFlags(EFFECT_RESYNC | EFFECT_FLUSH_REQUEST);
    EXPECT_EQ(e->LocalPlayStart(0), c.result);
    EXPECT_EQ((e->GetStateFlags() & EFFECT_LOCAL_PLAYING) != 0, c.result == 0);
    EXPECT_EQ(e->GetStateFlags() & (EFFECT_RESYNC | EFFECT_FLUSH_REQUEST), 0u);
    if (c.result == 0) {
      EXPECT_TRUE(e->GetStateFlags() & EFFECT_DSP_STARTED);
      EXPECT_EQ(e->LocalPlayStop(), 0);
      EXPECT_FALSE(e->GetStateFlags() & (EFFECT_DSP_STARTED | EFFECT_PREPARED));
    }
  }
  Held idle;
  idle->SetStateFlags(EFFECT_RESYNC);
  EXPECT_EQ(idle->LocalPlayStart(0), -4);
  EXPECT_FALSE(idle->GetStateFlags() & EFFECT_RESYNC);
}

TEST(Playback, LatencyBytesAddExtraAndAdditionalBytes) {
  Held e;
  e->SetLatencyFields(1024, -4, 100);
  EXPECT_EQ(e->GetLatencyBytes(false, false), 1124);
  EXPECT_EQ(e->GetLatencyBytes(false, true), 1024);
  e->SetProperty(5, 7);
  e->SetLatencyFields(1024, 10, -4);  // 10 frames of stereo float
  EXPECT_EQ(e->GetLatencyBytes(false, false), 1104);
  EXPECT_EQ(e->GetLatencyBytes(true, false), 1024);
}

TEST(Playback, LatencyIsMeasuredWhilePlayingAndKeptThroughASoftReset) {
  Held e;
  e->hookLatency = 256;
  const EffectCreateInfo f = Format(0x10);
  ASSERT_EQ(e->GlobalPlayStart(&f), 0);
  e->SetProperty(4, 7);
  e->SetProperty(5, 7);
  ASSERT_EQ(e->LocalPlayStart(0), 0);
  EXPECT_EQ(e->GetLatency(false, true), 256);
  EXPECT_EQ(e->GetLatencyBytes(true, true), 256 * 8);
  EXPECT_EQ(e->GetReportedLatency(false), 256);
  EXPECT_EQ(e->ResetLatency(false), 256);
  EXPECT_EQ(e->GetLatency(false, true), 256);
  e->SetStateFlags(EFFECT_DROP_LATENCY);
  EXPECT_EQ(e->ResetLatency(false), -4);
  EXPECT_EQ(e->GetLatency(false, true), -4);
  EXPECT_EQ(e->GetLatency(false, false), 0);
  EXPECT_EQ(e->UpdateLatency(true), 256);
  // Without a usable block format the latency cannot be asked.
  Held plain;
  EXPECT_EQ(plain->QueryLatency(nullptr), -4);
  EXPECT_EQ(plain->UpdateTotalLatency(), -4);
}

TEST(Playback, ChangesAreQueuedWhilePlayingAndAppliedWhenAllowed) {
  Held e;
  EXPECT_EQ(e->RequestChange(0), -16);
  // Not playing: queued and applied at once.
  EXPECT_EQ(e->RequestChange(0x4), 10);
  EXPECT_EQ(e->appliedB, 0x4);
  const EffectCreateInfo f = Format(0x10);
  ASSERT_EQ(e->GlobalPlayStart(&f), 0);
  e->SetProperty(4, 7);
  e->SetProperty(5, 7);
  ASSERT_EQ(e->LocalPlayStart(0), 0);
  EXPECT_EQ(e->RequestChange(0x8), 0);  // from the main thread: queued
  int a = 0, b = 0;
  e->TakePendingChanges(&a, &b, false);
  EXPECT_EQ(b, 0x8);
  EXPECT_EQ(e->appliedB, 0x4);
  EXPECT_EQ(e->ApplyPendingChanges(), 10);
  EXPECT_EQ(e->appliedB, 0xC);
  EXPECT_EQ(e->ApplyPendingChanges(), 0);
  // An effect that allows it applies the change inside the exclusive section.
  e->applyAtOnce = true;
  EXPECT_EQ(e->RequestChange(0x10), kChangeQueued);
  EXPECT_EQ(e->appliedNow, 0x10);
  EXPECT_EQ(e->GetExclusiveCount(), 0);
  EXPECT_FALSE(e->GetStateFlags() & EFFECT_IN_TRANSITION);
}

TEST(Playback, ExclusiveSectionWaitsForTheBlockInProgress) {
  Held e;
  std::atomic<bool> left{false};
  e->EnterBlock();  // a block is being processed on another thread
  std::thread block([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    left.store(true);
    e->LeaveBlock();
  });
  int mode = 0;
  ASSERT_EQ(e->EnterExclusive(&mode), 0);
  EXPECT_TRUE(left.load());
  EXPECT_EQ(mode & 8, 8);
  EXPECT_TRUE(e->GetStateFlags() & EFFECT_IN_TRANSITION);
  EXPECT_EQ(e->GetProcessingCount(), 0);
  EXPECT_EQ(e->EnterExclusive(&mode), 12);  // nested
  e->LeaveExclusive(&mode);
  EXPECT_TRUE(e->GetStateFlags() & EFFECT_IN_TRANSITION);
  e->LeaveExclusive(&mode);
  EXPECT_FALSE(e->GetStateFlags() & EFFECT_IN_TRANSITION);
  EXPECT_EQ(mode & 8, 0);
  block.join();
  EXPECT_EQ(e->BeginLongOperation(), 0);
  EXPECT_TRUE(e->GetStateFlags() & EFFECT_LONG_OPERATION);
  EXPECT_EQ(e->EndLongOperation(), 0);
  EXPECT_FALSE(e->GetStateFlags() & (EFFECT_LONG_OPERATION | EFFECT_IN_TRANSITION));
}

TEST(Playback, FillBufferIsSizedForTheBlockAndTheLatency) {
  Held e;
  e->hookLatency = 512;
  const EffectCreateInfo f = Format(0x80, 7, true);
  ASSERT_EQ(e->GlobalPlayStart(&f), kPrepared);
  ASSERT_NE(e->GetFillBuffer(), nullptr);
  // Block bytes plus twice the total latency in bytes of the channel mode.
  EXPECT_GE(e->GetFillBuffer()->GetSize(), 4096 + 512 * 8);
  AudioBlockInfo info;
  EXPECT_EQ(e->GetBlockInfo(&info, nullptr), 0);
  EXPECT_EQ(info.blockFrames, 512);
  EXPECT_EQ(info.asyncMode, 1);
  EXPECT_TRUE(e->IsAsyncBuffered());
  EXPECT_EQ(e->GetPreferredBlockSize(), 512);
}

}  // namespace
