// A five-track arrangement (volumes, fades, offsets, a loop, an inverted
// channel, a mono source) rendered through the unit to the float mix and
// compared value for value with the stored render in
// tests/data/golden/five-track-render.f32 (little-endian float bits).
// Regenerate it on purpose, from a tree whose output is known right, with
//   CORVADYNE_WRITE_GOLDEN=1 engine_tests --gtest_filter='GoldenRender.*'
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/engine/ArrangementFixture.h"

using namespace arrtest;

namespace {

class GoldenRender : public ArrangementTest {};

const std::string kGoldenPath =
    std::string(CORVADYNE_TEST_DATA_DIR) + "/golden/five-track-render.f32";

TEST_F(GoldenRender, FiveTracksRenderAsStored) {
  auto& a = make(5, 6000);
  ProjektInfo* s0 = source(6000, 120, -70);
  ProjektInfo* s1 = source(6000, -33, 91);
  ProjektInfo* s2 = source(6000, 57, 57);
  std::vector<int16_t> monoValues;
  for (int i = 0; i < 6000; ++i)
    monoValues.push_back(static_cast<int16_t>((i * 7919) % 20011 - 10005));
  ProjektInfo* mono = enginetest::RamWaveProject(dir.path().c_str(), "mono.wav", monoValues, 1);
  sources.push_back(mono);

  PlayListEntry* o0 = a.add(0, 0, 5000, s0, enginetest::Channel(s0, 0));
  o0->ple_Volume = 50000;
  o0->ple_FadeIn = 300;
  o0->ple_FadeOut = 500;
  PlayListEntry* o1 = a.add(1, 700, 4100, s1, enginetest::Channel(s1, 0), 200);
  o1->ple_Volume = 30001;
  o1->ple_FadeIn = 1;
  PlayListEntry* o2a = a.add(2, 0, 1999, s2, enginetest::Channel(s2, 0));
  o2a->ple_Volume = 65535;
  PlayListEntry* o2b = a.add(2, 1999, 5500, s2, enginetest::Channel(s2, 0), 1000);
  o2b->ple_Volume = 12345;
  o2b->ple_FadeOut = 777;
  o2b->ple_Flags |= kPleFlagInvertFirst;
  PlayListEntry* o3 = a.add(3, 100, 5900, s0, enginetest::Channel(s0, 0), 50);
  o3->ple_Flags |= kPleFlagLoop;
  o3->ple_LoopStart = 50;
  o3->ple_LoopEnd = 1013;
  o3->ple_Volume = 40000;
  PlayListEntry* o4 = a.add(4, 33, 5800, mono, enginetest::Channel(mono, 0));
  o4->ple_Volume = 60000;
  o4->ple_FadeIn = 257;

  PlayUnit* u = prepare();
  const std::vector<float> out = render(u, 24);
  ASSERT_EQ(out.size(), 24u * 2 * 256);

  if (const char* write = std::getenv("CORVADYNE_WRITE_GOLDEN"); write && *write == '1') {
    std::ofstream file(kGoldenPath, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()),
               static_cast<std::streamsize>(out.size() * sizeof(float)));
    ASSERT_TRUE(file.good()) << kGoldenPath;
    GTEST_SKIP() << "wrote " << kGoldenPath;
  }
  std::ifstream file(kGoldenPath, std::ios::binary);
  ASSERT_TRUE(file.good()) << kGoldenPath;
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                                std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), out.size() * sizeof(float));
  int nonZero = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    uint32_t want, got;
    std::memcpy(&want, bytes.data() + 4 * i, 4);
    std::memcpy(&got, &out[i], 4);
    ASSERT_EQ(got, want) << "value " << i << " (frame " << i / 2 << ")";
    nonZero += got != 0;
  }
  // The render is not silence: every track sounds somewhere.
  EXPECT_GT(nonZero, static_cast<int>(out.size()) / 2);
}

}  // namespace
