// An object's echo block: made on demand with the module's defaults or as a
// copy of another object's, its buffers made again at the play start and
// freed with it.
#include "AudioEffects/ObjectEcho.h"

#include <gtest/gtest.h>

#include "AudioEffects/ChannelRecords.h"
#include "AudioEffects/EffectPlayStart.h"
#include "core/ProjectRecords.h"

namespace {

TEST(ObjectEchoTest, ABlockIsMadeCopiedRestartedAndFreed) {
  ProjektInfo vip{};
  vip.pi_Kind = 2;
  vip.pi_SampleRate = 48000;
  PlayListEntry first{}, second{};
  EXPECT_EQ(GetObjectEcho(&first), nullptr);
  ObjectEchoBlock* a = EnsureObjectEcho(&vip, &first, nullptr, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(EnsureObjectEcho(&vip, &first, nullptr, 0), a);  // one block per object
  EXPECT_TRUE(a->settings.flags & kEchoActive);
  EXPECT_EQ(a->settings.wet, 32767);
  EXPECT_EQ(a->state.reverbTime, 20.0f);
  EXPECT_EQ(a->settings.buffer, nullptr);  // the engine does not run

  // The play start makes its buffers; every start makes them again.
  EXPECT_EQ(PrepareObjectEffects(&vip, &first), 0);  // no effect array
  ASSERT_NE(a->settings.buffer, nullptr);
  a->settings.delayMs = 100.0f;
  RestartObjectEcho(&vip, &first);
  EXPECT_EQ(a->settings.delayLength, 2 * (48000 / 10));

  // A copy has its own buffers.
  ObjectEchoBlock* b = EnsureObjectEcho(&vip, &second, &first, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->settings.delayMs, 100.0f);
  ASSERT_NE(b->settings.buffer, nullptr);
  EXPECT_NE(b->settings.buffer, a->settings.buffer);
  FreeObjectEcho(&first);
  FreeObjectEcho(&second);
  EXPECT_EQ(GetObjectEcho(&first), nullptr);
  EXPECT_EQ(GetObjectEcho(&second), nullptr);
}

}  // namespace
