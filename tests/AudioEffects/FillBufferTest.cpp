#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AudioEffects/AudioFillBuffer.h"

namespace {

std::vector<uint8_t> Ramp(int bytes, int start = 0) {
  std::vector<uint8_t> data(static_cast<size_t>(bytes));
  for (int i = 0; i < bytes; ++i) data[static_cast<size_t>(i)] = static_cast<uint8_t>(start + i);
  return data;
}

// Fills the buffer with `held` bytes read and `readable` bytes unread.
void Prime(AudioFillBuffer& buffer, int held, int readable) {
  const std::vector<uint8_t> data = Ramp(held + readable);
  ASSERT_EQ(buffer.Push(data.data(), held + readable, 0), 0);
  if (held > 0) {
    ASSERT_NE(buffer.ReadBlock(held), nullptr);
  }
  ASSERT_EQ(buffer.GetHeldBytes(), held);
  ASSERT_EQ(buffer.GetReadableBytes(), readable);
}

TEST(FillBuffer, ConsumeFollowsTheSpeedFactorWithAFractionalCarry) {
  struct Case {
    int held, readable, request;
    float factor;
    int alignment;
    int released, heldAfter, readableAfter;
    double carry;
  };
  const Case cases[] = {
      {1000, 0, 600, 1.0f, 1, 600, 400, 0, 0.0},
      {1000, 1000, 1000, 1.5f, 4, 1500, 0, 500, 0.0},
      {16, 0, 10, 1.25f, 4, 12, 4, 0, 0.5},
      {100, 100, -1, 1.0f, 1, 100, 0, 100, 0.0},
      // An overshoot of at most one alignment is given back.
      {100, 50, 102, 1.0f, 4, 102, 0, 48, 0.0},
      {100, 50, 81, 1.25f, 4, 100, 0, 50, 1.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "held " << c.held << " request " << c.request << " factor " << c.factor);
    AudioFillBuffer buffer(4096);
    Prime(buffer, c.held, c.readable);
    AudioSpeedRecord speed{c.factor, 0};
    EXPECT_EQ(buffer.Consume(c.request, &speed, c.alignment), c.released);
    EXPECT_EQ(buffer.GetHeldBytes(), c.heldAfter);
    EXPECT_EQ(buffer.GetReadableBytes(), c.readableAfter);
    EXPECT_DOUBLE_EQ(buffer.GetFractionalCarry(), c.carry);
  }
}

TEST(FillBuffer, ReleasedOvershootMovesTheReadPointerOn) {
  AudioFillBuffer buffer(4096);
  Prime(buffer, 1000, 1000);
  AudioSpeedRecord speed{1.5f, 0};
  ASSERT_EQ(buffer.Consume(1000, &speed, 4), 1500);
  const uint8_t* next = buffer.ReadBlock(4);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next[0], static_cast<uint8_t>(1500));
}

TEST(FillBuffer, ReadingMoreThanIsReadableFailsAndChangesNothing) {
  AudioFillBuffer buffer(8192);
  const std::vector<uint8_t> data = Ramp(4000);
  ASSERT_EQ(buffer.Push(data.data(), 4000, 7), 0);
  EXPECT_EQ(buffer.GetLastPushedValue(), 7);
  EXPECT_EQ(buffer.ReadBlock(4096), nullptr);
  EXPECT_TRUE(buffer.GetStatus() & kFillStatusUnderrun);
  EXPECT_EQ(buffer.GetReadableBytes(), 4000);
  EXPECT_EQ(buffer.GetHeldBytes(), 0);
  const uint8_t* block = buffer.ReadBlock(4000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, data.data(), 4000), 0);
}

TEST(FillBuffer, HeldBytesCanBeRewoundAndPutBack) {
  AudioFillBuffer buffer(4096);
  const std::vector<uint8_t> data = Ramp(1000);
  ASSERT_EQ(buffer.Push(data.data(), 1000, 0), 0);
  uint8_t* block = buffer.ReadBlock(1000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(buffer.Consume(600, nullptr, 1), 600);
  EXPECT_EQ(buffer.GetHeldBytes(), 400);
  EXPECT_EQ(buffer.RewindHeld(), 400);
  EXPECT_TRUE(buffer.GetStatus() & kFillStatusRewound);
  EXPECT_EQ(buffer.GetReadableBytes(), 400);
  block = buffer.ReadBlock(400);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], static_cast<uint8_t>(600));

  EXPECT_EQ(buffer.PutBack(block + 100, 300), 0);
  EXPECT_EQ(buffer.GetReadableBytes(), 300);
  EXPECT_EQ(buffer.PutBack(block + 100, 300), -3);  // no longer in the last read block
  EXPECT_EQ(buffer.PutBack(nullptr, 1), -8);
}

TEST(FillBuffer, RefillLeavesSilenceInFrontOfTheNewestData) {
  struct Case {
    int readable, refill, zeros;
  };
  const Case cases[] = {{300, 1000, 700}, {1500, 1000, 0}, {0, 64, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.readable << " readable, refill " << c.refill);
    AudioFillBuffer buffer(4096);
    if (c.readable > 0) Prime(buffer, 0, c.readable);
    EXPECT_EQ(buffer.Refill(c.refill), c.zeros);
    EXPECT_EQ(buffer.GetReadableBytes(), c.refill);
    EXPECT_EQ(buffer.GetHeldBytes(), 0);
    const uint8_t* block = buffer.ReadBlock(c.refill);
    ASSERT_NE(block, nullptr);
    const std::vector<uint8_t> data = Ramp(c.readable);
    for (int i = 0; i < c.refill; ++i) {
      const int source = i - c.zeros + (c.readable - (c.refill - c.zeros));
      const uint8_t expected = i < c.zeros ? 0 : data[static_cast<size_t>(source)];
      ASSERT_EQ(block[i], expected) << "byte " << i;
    }
  }
  AudioFillBuffer empty;
  EXPECT_EQ(empty.Refill(0), 0);
  EXPECT_EQ(empty.Refill(10), -1);  // no storage
}

TEST(FillBuffer, EmptyBufferRestartsAtTheStorageStartAndBlocksStayContiguous) {
  AudioFillBuffer buffer(1024);
  Prime(buffer, 600, 0);
  buffer.Consume(-1, nullptr, 1);
  EXPECT_EQ(buffer.GetWritePointer(1024, 0), buffer.GetStorage());

  // Data near the back moves to the front when the back room runs short.
  Prime(buffer, 700, 200);
  buffer.Consume(-1, nullptr, 1);
  const std::vector<uint8_t> more = Ramp(500, 50);
  ASSERT_EQ(buffer.Push(more.data(), 500, 0), 0);
  EXPECT_EQ(buffer.GetSize(), 1024);
  const uint8_t* block = buffer.ReadBlock(700);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], static_cast<uint8_t>(700));
  EXPECT_EQ(block[200], static_cast<uint8_t>(50));

  // More than the storage holds: it grows by doubling, data kept in order.
  buffer.ReadBlock(buffer.GetReadableBytes());
  buffer.Consume(-1, nullptr, 1);
  const std::vector<uint8_t> big = Ramp(3000);
  ASSERT_EQ(buffer.Push(big.data(), 3000, 0), 0);
  EXPECT_EQ(buffer.GetSize(), 4096);
  block = buffer.ReadBlock(3000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, big.data(), 3000), 0);
}

TEST(FillBuffer, TrackingCountsTheBytesCommittedMeanwhile) {
  AudioFillBuffer buffer(1024);
  EXPECT_EQ(buffer.GetTrackedBytes(), -1);
  buffer.BeginTracking();
  const std::vector<uint8_t> data = Ramp(100);
  buffer.Push(data.data(), 100, 0);
  buffer.Push(data.data(), 28, 0);
  EXPECT_EQ(buffer.GetTrackedBytes(), 128);
  buffer.EndTracking();
  EXPECT_EQ(buffer.GetTrackedBytes(), -1);
  AudioFillBuffer none;
  EXPECT_EQ(none.GetTrackedBytes(), -1);
  EXPECT_EQ(none.Push(data.data(), 10, 0), -2);
  EXPECT_EQ(none.Push(nullptr, 10, 0), -3);
}

TAEMarker Marker(uint32_t kind, int64_t position, const char* name = "") {
  TAEMarker m;
  m.kind = kind;
  m.position = position;
  std::strncpy(m.name, name, sizeof m.name - 1);
  return m;
}

TEST(FillBuffer, MarkersOfOneStatePositionAreMergedAndDataEndClosesTheStream) {
  AudioFillBuffer buffer(4096);
  const std::vector<uint8_t> data = Ramp(100);
  auto write = [&](const TAEMarker* markers, int count) {
    uint8_t* block = buffer.GetWritePointer(100, 0);
    const int taken = buffer.AddMarkers(block, markers, count);
    buffer.CommitWrite(block, 100);
    return taken;
  };
  const TAEMarker first[] = {Marker(kTAEMarkerLoopEnd, 40), Marker(kTAEMarkerBar, 40)};
  EXPECT_EQ(write(first, 2), 2);
  // Same stream position (140 - 100 written before): a loop end is dropped,
  // a beat replaces the non-beat.
  uint8_t* block = buffer.GetWritePointer(100, 0);
  const TAEMarker same[] = {Marker(kTAEMarkerLoopEnd, -60), Marker(kTAEMarkerBar, -60),
                            Marker(kTAEMarkerNamed, -60, "Verse")};
  EXPECT_EQ(buffer.AddMarkers(block, same, 3), 1);  // only the named marker
  const TAEMarker beat[] = {Marker(kTAEMarkerBeat, -60)};
  EXPECT_EQ(buffer.AddMarkers(block, beat, 1), 1);
  EXPECT_EQ(buffer.AddMarkers(block + 1, beat, 1), 0);  // not the write pointer
  buffer.CommitWrite(block, 100);
  const TAEMarker end[] = {Marker(kTAEMarkerDataEnd, 10), Marker(kTAEMarkerBar, 20)};
  EXPECT_EQ(write(end, 2), 1);
  const TAEMarker late[] = {Marker(kTAEMarkerBar, 50), Marker(kTAEMarkerNamed, 60, "X")};
  EXPECT_EQ(write(late, 2), 0);
  EXPECT_EQ(buffer.GetMarkerCount(), 5);
  EXPECT_EQ(buffer.GetMarker(4)->position, 210);
}

TEST(FillBuffer, MarkersComeOutRelativeToTheirReadBlockAndGoWithTheRelease) {
  AudioFillBuffer buffer(4096);
  const std::vector<uint8_t> data = Ramp(200);
  uint8_t* block = buffer.GetWritePointer(200, 0);
  const TAEMarker in[] = {Marker(kTAEMarkerBeat, 30), Marker(kTAEMarkerNamed, 150, "C")};
  ASSERT_EQ(buffer.AddMarkers(block, in, 2), 2);
  buffer.CommitWrite(block, 200);

  const uint8_t* first = buffer.ReadBlock(100);
  TAEMarker out[4];
  EXPECT_EQ(buffer.GetMarkersForRead(first, out, 4), 1);
  EXPECT_EQ(out[0].kind, kTAEMarkerBeat);
  EXPECT_EQ(out[0].position, 30);
  buffer.Consume(100, nullptr, 1);
  const uint8_t* second = buffer.ReadBlock(100);
  EXPECT_EQ(buffer.GetMarkersForRead(second, out, 0), 1);  // counted without room
  EXPECT_EQ(buffer.GetMarkersForRead(second, out, 4), 1);
  EXPECT_STREQ(out[0].name, "C");
  EXPECT_EQ(out[0].position, 50);
  EXPECT_EQ(buffer.GetMarkersForRead(first, out, 4), 0);  // not the last read block
  // The next release drops the markers before the previous release's end.
  buffer.Consume(50, nullptr, 1);
  EXPECT_EQ(buffer.GetMarkerCount(), 1);
}

TEST(FillBuffer, MarkersOfFullyReleasedDataDoNotReappearInLaterBlocks) {
  AudioFillBuffer buffer(4096);
  uint8_t* block = buffer.GetWritePointer(200, 0);
  const TAEMarker in[] = {Marker(kTAEMarkerBar, 150)};
  ASSERT_EQ(buffer.AddMarkers(block, in, 1), 1);
  buffer.CommitWrite(block, 200);
  buffer.ReadBlock(200);
  buffer.Consume(-1, nullptr, 1);  // everything released: the stream restarts
  const std::vector<uint8_t> data = Ramp(200);
  ASSERT_EQ(buffer.Push(data.data(), 200, 0), 0);
  buffer.ReadBlock(100);
  buffer.Consume(-1, nullptr, 1);
  const uint8_t* second = buffer.ReadBlock(100);
  TAEMarker out[2];
  EXPECT_EQ(buffer.GetMarkersForRead(second, out, 2), 0);
  EXPECT_EQ(buffer.GetMarkerCount(), 0);
}

}  // namespace
