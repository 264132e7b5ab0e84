// The per-display view records of a project's tracks: the current display's
// mark and the reset of the visible spans.
#include <gtest/gtest.h>

#include "arranger/model/TrackDisplays.h"
#include "core/Lists.h"
#include "core/NewProjectRequest.h"
#include "core/ProjectLifecycle.h"
#include "core/SystemBase.h"
#include "tests/kit/TestKit.h"

namespace {

TEST(TrackDisplays, OnlyTheCurrentDisplayIsMarkedAndResetShowsTheWholeProject) {
  ASSERT_TRUE(StartupDefaults());
  testkit::TempDir dir;
  const std::string folder = dir.path().string();
  NewProjektParams r;
  r.np_Kind = kProjektKindVip;
  r.np_Tracks = 3;
  r.np_Length = 1000;
  r.np_Name = "Views.VIP";
  r.np_Folder = folder.c_str();
  ProjektInfo* p = GlobalNewProjekt(&r);
  ASSERT_NE(p, nullptr);
  for (int current : {0, 2, 1}) {
    p->pi_CurrentDisplay = current;
    MarkCurrentDisplayOnTracks(p);
    for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n)) {
      const auto* t = reinterpret_cast<SampleInfo*>(n);
      for (int d = 0; d < 3; ++d)
        EXPECT_EQ((t->si_Displays[d].flags & kTrackViewCurrentDisplay) != 0, d == current)
            << "current " << current << ", display " << d;
    }
  }
  auto* first = reinterpret_cast<SampleInfo*>(ListFirst(&p->pi_Samples));
  ASSERT_NE(first, nullptr);
  first->si_Displays[1].s0 = 200;
  first->si_Displays[1].s1 = 300;
  ResetProjectView(p, 1);
  EXPECT_EQ(first->si_Displays[1].s0, 200) << "zoom kept";
  ResetProjectView(p, 0);
  EXPECT_EQ(first->si_Displays[1].s0, 0);
  EXPECT_EQ(first->si_Displays[1].s1, p->pi_Length - 1);
  EXPECT_NE(first->si_Displays[1].flags & kTrackViewCurrentDisplay, 0u) << "the mark stays";
  MarkCurrentDisplayOnTracks(nullptr);
  ResetProjectView(nullptr, 0);
  DeleteProjekt(p);
  FreeSystemBase();
}

}  // namespace
