#include "DSP/BeatMarkers.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/ProjectRecords.h"

namespace {

TEST(BeatMarkers, OnlyMarkersNamedBeatCountInTheRange) {
  ProjektInfo p{};
  for (ListHead& l : p.pi_Markers) ListInitRaw(&l, nullptr);
  struct M {
    const char* name;
    int list;
    int64_t at;
  };
  const M marks[] = {{"Beat", 0, 100}, {"beat", 1, 500}, {"Beats", 0, 200}, {"Beat", 0, 900}};
  std::vector<MarkerListEntry> entries(4);
  for (size_t i = 0; i < 4; ++i) {
    entries[i] = MarkerListEntry{};
    entries[i].mle_Name = const_cast<char*>(marks[i].name);
    entries[i].mle_Start = marks[i].at;
    ListAddTail(&p.pi_Markers[marks[i].list], &entries[i].mle_Node, nullptr, 0);
  }
  EXPECT_EQ(CollectBeatMarkersInRange(&p, 2, 0, 0), 3);
  EXPECT_EQ(CollectBeatMarkersInRange(&p, 0, 0, 0), 2);
  EXPECT_EQ(CollectBeatMarkersInRange(&p, 2, 50, 600), 2);
  EXPECT_TRUE(HasBeatMarkersInRange(&p, 3, 2));
  EXPECT_FALSE(HasBeatMarkersInRange(&p, 4, 2));
  EXPECT_FALSE(HasBeatMarkersInRange(nullptr, 1, 2));
}

}  // namespace
