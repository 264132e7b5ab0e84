#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/Lists.h"
#include "core/SampleCursor.h"
#include "core/SampleStore.h"
#include "core/SystemBase.h"
#include "core/TrackCurves.h"
#include "project/RubberCurves.h"

namespace {

using Points = std::vector<std::pair<int64_t, float>>;

Points pointsOf(const RubberCurve* c) {
  Points v;
  for (ListNode* n = ListFirst(const_cast<ListHead*>(&c->rc_Points)); n; n = ListNext(n)) {
    auto* p = reinterpret_cast<RubberListEntry*>(n);
    v.emplace_back(p->rle_Position, p->rle_Value);
  }
  return v;
}

class CurveGenerator : public ::testing::Test {
 protected:
  void SetUp() override {
    project = AllocProjektRecord();
    project->pi_SampleRate = 44100;
    project->pi_Tempo = 120.0;
    object = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, 0));
    object->ple_StartZeit = 1000;
    object->ple_EndZeit = 1000 + 2 * 88200;
    object->ple_CurveWord = 4;
  }
  void TearDown() override {
    rubberCurveHooks() = RubberCurveHooks{};
    FreePlayListEntry(object, 0);
    FreeProjektRecord(project);
  }
  Points generated(const CreateRubberFields& fields) {
    EXPECT_GE(GenerateObjectCurve(project, object, fields), 0);
    const RubberCurve* c = FindObjectCurve(object, 4, 0);
    return c ? pointsOf(c) : Points{};
  }
  ProjektInfo* project = nullptr;
  PlayListEntry* object = nullptr;
};

}  // namespace

TEST_F(CurveGenerator, BeatShapesFollowThePeriodOfTheNoteValue) {
  constexpr float lo = -32768, hi = 31767;  // 0 % and 100 %
  struct Case {
    const char* name;
    CreateRubberFields fields;
    Points expected;
  };
  CreateRubberFields sawDown;
  sawDown.noteValue = 3;  // "Ganze Note": 88200 samples at 120 BPM and 44100 Hz
  CreateRubberFields sawUp = sawDown;
  sawUp.shape = 1;
  sawUp.holdMaximum = 10;  // 8819 samples
  CreateRubberFields square = sawDown;
  square.shape = 2;
  CreateRubberFields triangle = sawDown;
  triangle.shape = 3;
  triangle.holdMinimum = 10;
  CreateRubberFields shifted = sawDown;
  shifted.shift = 50;
  shifted.minimum = 50;
  shifted.maximum = 50;
  CreateRubberFields eighths;
  eighths.noteValue = 0;
  eighths.shape = 2;
  const Case cases[] = {
      {"saw down", sawDown, {{0, hi}, {88199, lo}, {88200, hi}, {176399, lo}}},
      {"saw up with a hold at the maximum",
       sawUp,
       {{0, lo}, {79380, hi}, {88199, lo}, {88200, lo}, {167580, hi}, {176399, lo}}},
      {"square",
       square,
       {{0, lo},
        {44098, lo},
        {44099, hi},
        {88199, hi},
        {88200, lo},
        {132298, lo},
        {132299, hi},
        {176399, hi}}},
      {"triangle with a hold at the minimum",
       triangle,
       {{0, lo}, {8819, lo}, {48509, hi}, {88200, lo}, {97019, lo}, {136709, hi}}},
      {"shifted by half a period, one level",
       shifted,
       {{44100, -501}, {132299, -501}, {132300, -501}, {220499, -501}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(generated(k.fields), k.expected);
  }
  // Eighths: 11025 samples, 16 periods of four points in the object.
  const Points e = generated(eighths);
  ASSERT_EQ(e.size(), 64u);
  EXPECT_EQ(e[4].first, 11025);
  EXPECT_EQ(e.back().first, 16 * 11025 - 1);
  const RubberCurve* c = FindObjectCurve(object, 4, 0);
  EXPECT_EQ(c->rc_Flags & (kCurveActive | kCurveVisible), kCurveActive | kCurveVisible);
  EXPECT_TRUE(ObjectCurvesChanged(object));
}

TEST_F(CurveGenerator, PositionsFollowTheObjectTempoAndTheViewIsTold) {
  static int refreshed;
  refreshed = 0;
  rubberCurveHooks().objectTempoFactor = [](PlayListEntry*, unsigned) { return 0.5; };
  rubberCurveHooks().refreshObjectAfterCurveEdit = [](ProjektInfo*, PlayListEntry*) {
    ++refreshed;
  };
  CreateRubberFields f;
  f.noteValue = 3;
  EXPECT_EQ(generated(f), (Points{{0, 31767}, {44099, -32768}, {44100, 31767}, {88199, -32768}}));
  EXPECT_EQ(refreshed, 1);
}

TEST_F(CurveGenerator, ReplacesTheCurrentCurveAndDoesNothingWithoutOne) {
  RubberCurve* old = FindObjectCurve(object, 4, 1);
  InsertCurvePoint(old, 5, 5, 0, 0.0);
  CreateRubberFields f;
  f.noteValue = 3;
  EXPECT_EQ(generated(f).size(), 4u);

  object->ple_CurveWord = -1;
  object->ple_UndoTarget = nullptr;
  EXPECT_EQ(GenerateObjectCurve(project, object, f), -1);
  EXPECT_FALSE(ObjectCurvesChanged(object));
  EXPECT_EQ(GenerateObjectCurve(nullptr, object, f), -1);

  object->ple_CurveWord = 4;
  project->pi_Tempo = 0.0;  // no period: an empty curve, no endless loop
  EXPECT_EQ(generated(f), Points{});
}

TEST_F(CurveGenerator, EnvelopeScanPlacesFiftyPeaksASecond) {
  ASSERT_TRUE(StartupDefaults());
  SampleCreateParams r;
  r.np_Length = 44100;
  r.np_Bits = 16;
  r.np_SampleFlags = kStorageRam | kSiMono;
  SampleInfo* s = CreateSample(nullptr, &r, nullptr);
  ASSERT_NE(s, nullptr);
  VPointer* w = CreateShortPointer(s, 0, kVpWrite, __FILE__, __LINE__, 0);
  for (int i = 0; i < 44100; ++i) PutNextSample16(w, i < 22050 ? (i % 2 ? -9000 : 1000) : 16000);
  FreeVPointer(w, __FILE__, __LINE__);

  object->ple_Sample = s;
  object->ple_StartZeit = 0;
  object->ple_EndZeit = 44100;
  object->ple_SourceStart = 0;
  object->ple_SourceEnd = 44100;
  object->ple_SavedRanges[2] = 0;
  object->ple_SavedRanges[3] = 44100;
  EXPECT_NE(CreateRubberFormatBits(object) & 0x23, 0u);

  CreateRubberFields f;
  f.mode = 1;
  for (int normalise = 0; normalise < 2; ++normalise) {
    SCOPED_TRACE(normalise ? "normalised" : "as read");
    f.normalise = normalise;
    const Points p = generated(f);
    ASSERT_EQ(p.size(), 50u);
    EXPECT_EQ(p[0].first, 882);
    EXPECT_EQ(p[49].first, 50 * 882);
    // The peak is the largest signed value: the -9000 values do not count.
    EXPECT_EQ(p[24].second, normalise ? -28672.0f : -30768.0f);
    EXPECT_EQ(p[25].second, normalise ? 32768.0f : -768.0f);
  }

  // A looped object wraps at its loop end: only the first half is read.
  rubberCurveHooks().objectLoop = [](PlayListEntry*, int64_t* start, int64_t* end) {
    *start = 0;
    *end = 22050;
    return true;
  };
  f.normalise = 0;
  for (const auto& [pos, value] : generated(f)) EXPECT_EQ(value, -30768.0f) << pos;
  f.normalise = 1;  // the first pass stops at the loop end
  for (const auto& [pos, value] : generated(f)) EXPECT_EQ(value, 32768.0f) << pos;

  s->si_Flags &= ~0x23u;  // no audio to scan: the curve is only renewed
  EXPECT_EQ(generated(f), Points{});
  object->ple_Sample = nullptr;
  DeleteSample(nullptr, s, 0);
  FreeSystemBase();
}
