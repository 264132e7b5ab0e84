// The scalar and buffer parameter records: block sizes, copies at offsets,
// defaults, staging, the load rule and the range checks of a scalar.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <vector>

#include "AudioEffects/AudioParameter.h"
#include "core/Memory.h"

namespace {

constexpr MemType kParameterMemType = 27;

std::vector<uint8_t> Bytes(const CAudioParameterBuffer& b) {
  std::vector<uint8_t> out(static_cast<size_t>(b.GetSize()));
  const auto* data = static_cast<const uint8_t*>(const_cast<CAudioParameterBuffer&>(b).GetData(0));
  if (data) std::memcpy(out.data(), data, out.size());
  return out;
}

std::vector<uint8_t> Ramp(int n, uint8_t first) {
  std::vector<uint8_t> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), first);
  return v;
}

// A 40-byte buffer holding 0, 1, ..., 39.
CAudioParameterByteBuffer Forty() {
  const std::vector<uint8_t> init = Ramp(40, 0);
  return CAudioParameterByteBuffer(5, 1, "forty", 40, init.data(), 40);
}

struct RecordCase {
  const char* what;
  std::function<void()> check;
};

void* FailingHeap(size_t) { return nullptr; }

}  // namespace

TEST(ParameterRecords, EdgeCases) {
  const int64_t typeBytesBefore = MemTypeBytes(kParameterMemType);
  const std::vector<RecordCase> cases = {
      {"count 0 gives no block and reads nothing",
       [] {
         CAudioParameterFloatBuffer b(5, 1, "empty", 0, nullptr, 0);
         EXPECT_EQ(b.GetCount(), 0);
         EXPECT_EQ(b.GetSize(), 0);
         EXPECT_EQ(b.GetData(0, 0), nullptr);
         float dst[4] = {};
         EXPECT_EQ(b.ReadData(dst, sizeof dst), 0);
       }},
      {"count x size above 2,147,483,647 allocates nothing",
       [] {
         CAudioParameterFloatBuffer b(5, 1, "huge", 600000000, nullptr, 0);
         EXPECT_EQ(b.GetSize(), 0);
         EXPECT_EQ(b.GetData(0), nullptr);
         CAudioParameterByteBuffer fits(5, 2, "fits", 1000, nullptr, 0);
         EXPECT_EQ(fits.GetSize(), 1000);
       }},
      {"a short init is zero-padded and restored exactly",
       [] {
         const float init[3] = {1.5f, -2.0f, 3.25f};
         CAudioParameterFloatBuffer b(5, 1, "curve", 8, init, 3);
         ASSERT_EQ(b.GetCount(), 8);
         auto* data = static_cast<float*>(b.GetData(0));
         const std::vector<float> expected = {1.5f, -2.0f, 3.25f, 0, 0, 0, 0, 0};
         EXPECT_EQ(std::vector<float>(data, data + 8), expected);
         for (int i = 0; i < 8; ++i) data[i] = 9.0f;
         b.ResetToDefaults();
         EXPECT_EQ(std::vector<float>(data, data + 8), expected);
       }},
      {"10 bytes at index 3, unit 4 land at 12 to 21",
       [] {
         auto b = Forty();
         const std::vector<uint8_t> src(10, 0xAA);
         EXPECT_EQ(b.SetData(src.data(), 10, 3, 4, false), 10);
         std::vector<uint8_t> expected = Ramp(40, 0);
         std::fill(expected.begin() + 12, expected.begin() + 22, 0xAA);
         EXPECT_EQ(Bytes(b), expected);
       }},
      {"with resize the block becomes the 10 bytes, written at 0",
       [] {
         auto b = Forty();
         const std::vector<uint8_t> src = Ramp(10, 100);
         EXPECT_EQ(b.SetData(src.data(), 10, 3, 4, true), 10);
         EXPECT_EQ(Bytes(b), src);
       }},
      {"50 bytes into 40 replace the block even without resize",
       [] {
         auto b = Forty();
         const std::vector<uint8_t> src = Ramp(50, 7);
         EXPECT_EQ(b.SetData(src.data(), 50, 2, 4, false), 50);
         EXPECT_EQ(Bytes(b), src);
       }},
      {"40 bytes into 40 with resize and index 3 keep the block and write at 0",
       [] {
         auto b = Forty();
         const std::vector<uint8_t> src = Ramp(40, 60);
         EXPECT_EQ(b.SetData(src.data(), 40, 3, 1, true), 40);
         EXPECT_EQ(Bytes(b), src);
       }},
      {"a write past the end is cut to what is left, a null source writes nothing",
       [] {
         auto b = Forty();
         const std::vector<uint8_t> src(10, 0xEE);
         EXPECT_EQ(b.SetData(src.data(), 10, 36, 1, false), 4);
         EXPECT_EQ(b.SetData(nullptr, 10, 0, 1, false), 0);
         std::vector<uint8_t> expected = Ramp(40, 0);
         std::fill(expected.begin() + 36, expected.end(), 0xEE);
         EXPECT_EQ(Bytes(b), expected);
       }},
      {"Resize (-40) changes nothing, (-8) keeps the first 32 bytes, (+4) adds zeros",
       [] {
         auto b = Forty();
         EXPECT_EQ(b.Resize(-40), 40);
         EXPECT_EQ(Bytes(b), Ramp(40, 0));
         EXPECT_EQ(b.Resize(-8), 32);
         EXPECT_EQ(Bytes(b), Ramp(32, 0));
         EXPECT_EQ(b.Resize(4), 36);
         std::vector<uint8_t> expected = Ramp(32, 0);
         expected.resize(36, 0);
         EXPECT_EQ(Bytes(b), expected);
       }},
      {"GetData grows the current block to the count asked for",
       [] {
         const float init[2] = {4.0f, 5.0f};
         CAudioParameterFloatBuffer b(5, 1, "grow", 2, init, 2);
         auto* data = static_cast<float*>(b.GetData(6));
         ASSERT_NE(data, nullptr);
         EXPECT_EQ(b.GetCount(), 6);
         EXPECT_EQ(data[0], 4.0f);
         EXPECT_EQ(data[5], 0.0f);
         EXPECT_EQ(b.GetData(3), data);  // large enough: unchanged
         EXPECT_EQ(b.GetCount(), 6);
       }},
      {"ReadData past the end gives 0, a long destination gets what is left",
       [] {
         auto b = Forty();
         uint8_t dst[16] = {};
         EXPECT_EQ(b.ReadData(dst, 16, 41, 1), 0);
         EXPECT_EQ(b.ReadData(dst, 16, 9, 4), 4);
         EXPECT_EQ(std::vector<uint8_t>(dst, dst + 4), Ramp(4, 36));
         EXPECT_EQ(b.ReadData(dst, 16, -1, 4), 0);
       }},
      {"a staged write fills a second block until it is freed",
       [] {
         auto b = Forty();
         EXPECT_FALSE(b.HasStaging());
         const std::vector<uint8_t> src(6, 0x55);
         EXPECT_EQ(b.SetData(src.data(), 6, 0, 1, false, nullptr, 0, 0x101), 6);
         EXPECT_TRUE(b.HasStaging());
         EXPECT_EQ(b.GetSize(1), 6);
         EXPECT_EQ(std::memcmp(b.GetData(0, 1), src.data(), 6), 0);
         EXPECT_EQ(b.GetSize(0x100), 40);  // low byte 0 picks the current block
         EXPECT_EQ(Bytes(b), Ramp(40, 0));
         b.FreeStaging();
         EXPECT_FALSE(b.HasStaging());
         EXPECT_EQ(b.GetSize(1), 0);
       }},
      {"SetDefaults replaces the default block and leaves the current one",
       [] {
         auto b = Forty();
         const std::vector<uint8_t> src(8, 0x33);
         EXPECT_EQ(b.SetDefaults(src.data(), 8), 8);
         EXPECT_EQ(Bytes(b), Ramp(40, 0));
         b.ResetToDefaults();
         std::vector<uint8_t> expected(40, 0);
         std::fill(expected.begin(), expected.begin() + 8, 0x33);
         EXPECT_EQ(Bytes(b), expected);
       }},
      {"type codes and element sizes",
       [] {
         CAudioParameterFloatBuffer f(5, 1, "f", 3, nullptr, 0, CAudioParameter::kNotStored);
         CAudioParameterByteBuffer c(5, 2, "c", 3, nullptr, 0, CAudioParameter::kPlainText);
         EXPECT_EQ(f.GetType(), 2);
         EXPECT_EQ(c.GetType(), 8);
         EXPECT_EQ(f.GetSize(), 12);
         EXPECT_EQ(c.GetSize(), 3);
         EXPECT_EQ(f.GetFlags(), 1u);
         EXPECT_EQ(c.GetFlags(), 8u);
         EXPECT_EQ(f.GetOwnerType(), 5);
       }},
      {"a failed allocation leaves an empty, usable record",
       [] {
         SetHeapAllocForTesting(&FailingHeap);
         CAudioParameterFloatBuffer b(5, 1, "none", 10, nullptr, 0);
         SetHeapAllocForTesting(nullptr);
         EXPECT_EQ(b.GetSize(), 0);
         EXPECT_EQ(b.GetElementSize(), 0);
         EXPECT_EQ(b.GetCount(), 0);
         EXPECT_EQ(b.GetData(4), nullptr);
       }},
      {"Unlock at 0 stays 0",
       [] {
         CAudioParameterByteBuffer b(5, 1, "lock", 1, nullptr, 0);
         EXPECT_EQ(b.Unlock(), 0);
         EXPECT_EQ(b.Lock(), 1);
         EXPECT_EQ(b.Unlock(), 0);
         EXPECT_EQ(b.Unlock(), 0);
         EXPECT_EQ(b.GetUseCount(), 0);
       }},
      {"SetRange (1, 1, 1) is refused, SetValue (NaN, clamp) stores max",
       [] {
         CAudioParameterFloat p(5, 3, "gain", -10.0f, 10.0f, 2.0f, 0);
         EXPECT_FALSE(p.SetRange(1.0f, 1.0f, 1.0f));
         EXPECT_FALSE(p.SetRange(0.0f, 1.0f, 2.0f));
         float min = 0, max = 0, def = 0;
         EXPECT_TRUE(p.GetRange(&min, &max, &def));
         EXPECT_EQ(min, -10.0f);
         EXPECT_EQ(max, 10.0f);
         EXPECT_EQ(def, 2.0f);
         EXPECT_FALSE(p.GetRange(nullptr, nullptr, nullptr));
         EXPECT_TRUE(p.SetValue(std::numeric_limits<float>::quiet_NaN(), true));
         EXPECT_EQ(p.GetValue(), 10.0f);
         p.SetValue(-50.0f, true);
         EXPECT_EQ(p.GetValue(), -10.0f);
         p.SetValue(50.0f, false);
         EXPECT_EQ(p.GetValue(), 50.0f);
         p.ResetValue();
         EXPECT_EQ(p.GetValue(), 2.0f);
         EXPECT_EQ(p.GetLink(), -1);
         p.SetLink(4);
         EXPECT_EQ(p.GetLink(), 4);
       }},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.what);
    c.check();
  }
  // Every block went back to the allocator under its own memory type.
  EXPECT_EQ(MemTypeBytes(kParameterMemType), typeBytesBefore);
}

TEST(ParameterRecords, LoadResizesOnlyForLongerOrMuchShorterBlocks) {
  struct LoadCase {
    int64_t stored, current;
    bool resize;
  } const cases[] = {
      {40, 40, false}, {41, 40, true}, {38, 40, false}, {37, 40, true},
      {57, 60, false}, {56, 60, true}, {10, 0, true},
  };
  for (const LoadCase& c : cases)
    EXPECT_EQ(CAudioParameterBuffer::ResizeOnLoad(c.stored, c.current), c.resize)
        << c.stored << " into " << c.current;
}
