// Merging duplicate markers, and a sample file whose metadata is read twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Lists.h"
#include "core/RiffFile.h"
#include "core/WaveMetadata.h"
#include "project/MarkerLists.h"
#include "tests/kit/TestKit.h"

namespace {

struct Project {
  ProjektInfo* p = AllocProjektRecord();
  Project() {
    p->pi_Kind = kProjektKindWave;
    p->pi_Length = 48000;
  }
  ~Project() { FreeProjektRecord(p); }
  std::vector<std::string> markers() {
    std::vector<std::string> out;
    for (ListNode* n = ListFirst(&p->pi_Markers[0]); n; n = ListNext(n)) {
      auto* m = reinterpret_cast<MarkerListEntry*>(n);
      out.push_back(std::to_string(m->mle_Start) + ":" + (m->mle_Name ? m->mle_Name : ""));
    }
    return out;
  }
};

struct HookGuard {
  HookGuard() { InstallMarkerHooks(); }
  ~HookGuard() { SetMergeDuplicateMarkerHook(nullptr); }
};

TEST(MergeDuplicateMarker, KeepsOneOfEqualMarkersAndApartThoseWithOtherNames) {
  constexpr uint32_t kCue = kMarkerFromFile;
  const struct {
    const char* row;
    const char* oldName;
    uint32_t oldFlags;
    uint32_t oldKind;
    int64_t oldPosition;
    const char* newName;
    uint32_t newFlags;
    int merged;
    std::vector<std::string> left;
  } cases[] = {
      {"equal names", "Intro", kCue, 0, 10, "Intro", kCue, 1, {"10:Intro"}},
      {"empty neighbour takes the name", "", 0, 0, 10, "Intro", 0, 1, {"10:Intro"}},
      {"other names stay apart", "Intro", kCue, 0, 10, "Verse", kCue, 0, {"10:Intro", "10:Verse"}},
      {"two cue numbers", "3", kCue, 0, 10, "4", kCue, 1, {"10:3"}},
      {"numbers not both from the cue list", "3", 0, 0, 10, "4", kCue, 0, {"10:3", "10:4"}},
      {"a cue marker gives way to the user's", "Intro", kCue, 0, 10, "Intro", 0, 1, {"10:Intro"}},
      {"other position", "Intro", kCue, 0, 11, "Intro", kCue, 0, {"11:Intro", "10:Intro"}},
      {"other kind", "Intro", kCue, 0x400, 10, "Intro", kCue, 0, {"10:Intro", "10:Intro"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    Project project;
    MarkerListEntry* old = AddMarker(project.p, c.oldPosition, c.oldName);
    old->mle_Flags = c.oldFlags;
    old->mle_KindFlags = c.oldKind;
    MarkerListEntry* added = AddMarker(project.p, 10, c.newName);
    added->mle_Flags = c.newFlags;
    project.p->pi_CurrentEntry = added;
    EXPECT_EQ(MergeDuplicateMarker(project.p, added, 0), c.merged);
    EXPECT_EQ(project.markers(), c.left);
    EXPECT_EQ(project.p->pi_MarkerCount[0], static_cast<int32_t>(c.left.size()));
  }
  EXPECT_EQ(DeleteMarker(nullptr, nullptr, 0), 0);
}

TEST(MergeDuplicateMarker, ASampleFileReadTwiceGivesItsMarkersAndRangesOnce) {
  HookGuard hooks;
  testkit::TempDir dir;
  const auto path = dir / "m.wav";
  testkit::writeWav(path, {.sampleRate = 48000, .channels = 1, .bits = 16, .frames = 48000});
  {
    Project source;
    AddMarker(source.p, 1000, "Intro");
    AddMarker(source.p, 2000, "Chorus");
    AddRange(source.p, 5000, 9000, "Verse");
    plat::File f;
    ASSERT_TRUE(f.open(path, plat::FileAccess::ReadWrite, plat::FileDisposition::OpenExisting));
    ASSERT_EQ(f.seek(0, plat::SeekOrigin::End), f.size());
    ASSERT_EQ(WriteWaveMetadataToHandle(source.p, &f, path.c_str(), 1), 1);
    uint8_t riffSize[4];
    PutLE32(riffSize, static_cast<uint32_t>(f.size() - 8));
    ASSERT_EQ(f.writeAt(riffSize, 4, 4), 4);
  }
  Project project;
  for (int read = 0; read < 2; ++read) {
    SCOPED_TRACE(read);
    ASSERT_EQ(ReadWaveMetadata(project.p, nullptr, path.c_str()), 1);
    EXPECT_EQ(project.markers(), (std::vector<std::string>{"1000:Intro", "2000:Chorus"}));
    EXPECT_EQ(project.p->pi_RangeCount, 1);
  }
}

}  // namespace
