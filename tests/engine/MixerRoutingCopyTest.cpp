// A channel copy with the routing words takes the mixer record's type word,
// bus target and latency offset, and its output device only when the
// output goes along (the copy InstallMixerModelHooks installs).
#include <gtest/gtest.h>

#include "AudioEffects/ChannelSettings.h"
#include "NewStyleMixer/model/MixerChannel.h"
#include "core/ProjectRecords.h"

TEST(MixerRoutingCopy, TheRoutingWordsFollowTheChannelCopy) {
  InstallMixerModelHooks();
  ProjektInfo vip{};
  vip.pi_Kind = kProjektKindVip;
  struct Case {
    unsigned flags;
    int32_t srcKind;
    bool routing, device;
  };
  const Case cases[] = {
      {kCopyReinit, 0, false, false},
      {kCopyRouting, 0, true, true},
      {kCopyRouting, 1, true, false},  // bit 0 of the source's extra flags keeps the output
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    SampleInfo dst{}, src{};
    src.si_TrackKind = c.srcKind;
    MixerChannel* d = GetMixerChannel(&dst, 1);
    MixerChannel* s = GetMixerChannel(&src, 1);
    ASSERT_TRUE(d && s);
    s->typeWord = kChannelRoutedToBus;
    s->targetBus = 3;
    s->latencyOffset = -40;
    s->outputDevice = 2;
    dst.si_TrackFlags = 0x100;  // armed: a routing copy of another type word disarms it
    CopyTrackChannelSettings(&vip, &dst, &src, c.flags);
    EXPECT_EQ(dst.si_TrackFlags, c.routing ? 0u : 0x100u);
    EXPECT_EQ(d->typeWord, c.routing ? kChannelRoutedToBus : 0u);
    EXPECT_EQ(d->targetBus, c.routing ? 3 : kNoBusTarget);
    EXPECT_EQ(d->latencyOffset, c.routing ? -40 : 0);
    EXPECT_EQ(d->outputDevice, c.device ? 2 : 0);
    FreeMixerChannel(&dst);
    FreeMixerChannel(&src);
  }
}
