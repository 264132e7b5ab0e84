#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AudioEffects/EffectAutomation.h"
#include "AudioEffects/EffectBlockProcessing.h"
#include "AutomationCurveKit.h"

namespace {

TEST(Automation, CurveScaleEncodesAndDecodesTheRange) {
  struct Case {
    float value, min, max, internal;
  };
  const Case cases[] = {
      {0.0f, -64.0f, 64.0f, 0.0f},     {64.0f, -64.0f, 64.0f, 16384.0f},
      {12.0f, -64.0f, 64.0f, 3072.0f}, {0.5f, 0.0f, 1.0f, 0.0f},
      {1.0f, 0.0f, 1.0f, 16384.0f},    {0.0f, 0.0f, 1.0f, -16383.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " in " << c.min << ".." << c.max);
    EXPECT_EQ(EncodeCurveValue(c.value, c.min, c.max), c.internal);
  }
  EXPECT_FLOAT_EQ(DecodeCurveValue(0.0f, -64.0f, 64.0f), 0.0f);
  EXPECT_FLOAT_EQ(DecodeCurveValue(16384.0f, -64.0f, 64.0f), 64.0f);
  EXPECT_FLOAT_EQ(DecodeCurveValue(3072.0f, -64.0f, 64.0f), 12.0f);
}

TEST(Automation, BufferRequestFillsCurveValuesUpToTheEndThenDefaults) {
  ScriptedCurveServices services;
  // Internal 0 is the middle of 0..10: the curve holds 5 from 0 to 1000.
  TestCurve curve({{0, 0.0f}, {1000, 0.0f}});
  struct Case {
    int64_t position;
    int count, end, filled;
    bool outside;
  };
  const Case cases[] = {
      {100, 64, 120, 20, false},
      {200, 64, 120, 0, true},
      {0, 16, 500, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "position " << c.position << " end " << c.end);
    std::vector<float> values(static_cast<size_t>(c.count), -1.0f);
    AutomationRequest request;
    request.position = c.position;
    request.values = values.data();
    request.count = c.count;
    request.min = 0.0f;
    request.max = 10.0f;
    request.defaultValue = 2.0f;
    request.flags = 0x1;  // the caller's bit stays
    EXPECT_FLOAT_EQ(FillAutomationRequest(&curve.curve, &request, c.end), 2.0f);
    EXPECT_EQ(request.filled, c.filled);
    for (int i = 0; i < c.count; ++i)
      ASSERT_FLOAT_EQ(values[static_cast<size_t>(i)], i < c.filled ? 5.0f : 2.0f) << i;
    EXPECT_EQ((request.flags & 0x40) != 0, c.outside);
    EXPECT_TRUE(request.flags & 0x1);
    if (c.filled > 0) {
      EXPECT_FLOAT_EQ(request.value, 5.0f);
    }
  }
}

TEST(Automation, SingleValueRequestAnswersTheDefaultOutsideTheCurve) {
  ScriptedCurveServices services;
  TestCurve curve({{100, -16383.0f}, {200, 16384.0f}});
  AutomationRequest request;
  request.min = 0.0f;
  request.max = 1.0f;
  request.defaultValue = 0.25f;
  request.position = 100;
  EXPECT_NEAR(FillAutomationRequest(&curve.curve, &request, 1000), 0.0f, 1e-4);
  request.position = 50;
  EXPECT_FLOAT_EQ(FillAutomationRequest(&curve.curve, &request, 1000), 0.25f);
  EXPECT_TRUE(request.flags & 0x40);
  EXPECT_FLOAT_EQ(FillAutomationRequest(nullptr, &request, 1000), 0.25f);
  EXPECT_FLOAT_EQ(FillAutomationRequest(&curve.curve, nullptr, 1000), 0.0f);

  SetEffectCurveServices(nullptr);  // no lookup: the parameter keeps its value
  request.position = 150;
  request.flags = 0;
  EXPECT_FLOAT_EQ(FillAutomationRequest(&curve.curve, &request, 1000), 0.25f);
  EXPECT_TRUE(request.flags & 0x40);
}

// A fill context with one curve copy of the object curve's id.
struct CopyFixture {
  AudioFillContext context;
  RubberCurve copy{};
  CopyFixture() {
    InitFillContext(&context, false);
    ListInitRaw(&copy.rc_Points, &copy.rc_PointCount);
    copy.rc_Id = 7;
    ListAddTail(&context.curves, &copy.rc_Node, &context.curveCount, -2);
  }
  ~CopyFixture() {
    ListRemove(&copy.rc_Node, &context.curveCount, -2);
    ReleaseRubberList(&copy);
    ClearFillContext(&context);
  }
  std::vector<int64_t> Positions() {
    std::vector<int64_t> out;
    for (ListNode* n = ListFirst(&copy.rc_Points); n; n = ListNext(n))
      out.push_back(reinterpret_cast<RubberListEntry*>(n)->rle_Position);
    return out;
  }
};

TEST(Automation, BlockCopiesKeepTheNeighboursOfTheBlockAndNeverDuplicate) {
  ScriptedCurveServices services;
  TestCurve object({{0, 1.0f}, {1000, 2.0f}, {5000, 3.0f}}, 7);
  ScriptedCurveServices::objectCurve = &object.curve;
  PlayListEntry entry{};
  CopyFixture f;
  f.context.origin = 100.0;
  // No point inside [2000, 2500): the one before and the one after.
  EXPECT_EQ(CopyAutomationPoints(&f.context, &entry, 2000, 500), 2);
  EXPECT_EQ(f.Positions(), (std::vector<int64_t>{900, 4900}));
  // The next block lies between the two copied points: nothing new.
  CopyAutomationPoints(&f.context, &entry, 2500, 500);
  EXPECT_EQ(f.Positions(), (std::vector<int64_t>{900, 4900}));
  // A block holding a point copies the point before it first.
  CopyFixture g;
  EXPECT_EQ(CopyAutomationPoints(&g.context, &entry, 500, 1000), 3);
  EXPECT_EQ(g.Positions(), (std::vector<int64_t>{0, 1000, 5000}));

  SetEffectCurveServices(nullptr);
  CopyFixture none;
  EXPECT_EQ(CopyAutomationPoints(&none.context, &entry, 0, 1000), 0);
}

TEST(Automation, EventRequestCountsTheEntriesOfItsIdInsideTheRange) {
  ListHead list;
  int32_t count = 0;
  ListInitRaw(&list, &count);
  const std::pair<int64_t, int64_t> entries[] = {{50, 3},  {100, 3}, {150, 0}, {180, 3},
                                                 {199, 3}, {200, 3}, {300, 3}};
  for (const auto& [position, tag] : entries) {
    MarkerListEntry* m = CreateMarkerListEntry(__FILE__, __LINE__);
    m->mle_Start = position;
    m->mle_End = tag;
    ListAddTail(&list, &m->mle_Node, &count, -2);
  }
  int64_t positions[2] = {};
  AutomationRequest request;
  request.kind = 1;
  request.parameterId = 3;
  request.position = 100;
  request.length = 100;
  request.positions = positions;
  request.count = 2;
  EXPECT_EQ(CollectAutomationEvents(&list, count, &request), 3);
  EXPECT_EQ(request.filled, 2);
  EXPECT_EQ(positions[0], 100);
  EXPECT_EQ(positions[1], 180);
  while (ListNode* n = ListRemHeadRaw(&list, &count, -2))
    FreeMarkerListEntry(reinterpret_cast<MarkerListEntry*>(n));
}

TEST(Automation, OnlyMarkersNamedCNearTheBlockAreCollected) {
  ProjektInfo* project = AllocProjektRecord();
  project->pi_SampleRate = 48000;
  project->pi_Length = 10 * 48000;
  const std::pair<int64_t, const char*> markers[] = {{100000 - 24000, "C"}, {100000 - 28800, "C"},
                                                     {100500, "c"},         {100600, "C1"},
                                                     {101000, "C"},         {400000, "C"}};
  for (const auto& [position, name] : markers) {
    auto* m = static_cast<MarkerListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, 3));
    m->mle_Start = position;
    SetMarkerName(m, name);
    ListAddTail(&project->pi_Markers[0], &m->mle_Node, &project->pi_MarkerCount[0], -2);
  }
  AudioFillContext context;
  InitFillContext(&context, false);
  EXPECT_EQ(CollectCMarkers(&context, project, 100000, 4096), 0);  // markers not wanted
  context.markerId = 0;
  context.origin = 1000.0;
  EXPECT_EQ(CollectCMarkers(&context, project, 100000, 4096), 2);
  EXPECT_EQ(context.preWindow, 24000);
  EXPECT_EQ(context.markerCopyCount, 2);
  auto* first = reinterpret_cast<MarkerListEntry*>(ListFirst(&context.markerCopies));
  EXPECT_EQ(first->mle_Start, 100000 - 24000 - 1000);
  EXPECT_EQ(CollectCMarkers(&context, project, 100000, 4096), 0);  // already copied
  EXPECT_TRUE(SetFillContextTiming(&context, 0.0, 1.0, 0.0));
  EXPECT_EQ(context.markerCopyCount, 0);
  EXPECT_FALSE(SetFillContextTiming(nullptr, 0.0, 1.0, 0.0));
  ClearFillContext(&context);
  FreeProjektRecord(project);
}

TEST(Automation, RangeAndOriginOfTheFillContext) {
  AudioFillContext context;
  InitFillContext(&context, false);
  PlayListEntry object{};
  object.ple_StartZeit = 48000;
  object.ple_EndZeit = 96000;
  EXPECT_TRUE(SetFillContextRange(&context, &object, 1000, 512));
  EXPECT_DOUBLE_EQ(context.blockEnd, 1512.0);
  EXPECT_DOUBLE_EQ(context.objectEnd, 96000.0);
  EXPECT_TRUE(SetFillContextRange(&context, nullptr, 0, 512));
  EXPECT_DOUBLE_EQ(context.objectStart, -1.0);
  EXPECT_FALSE(SetFillContextRange(nullptr, nullptr, 0, 1));
  UpdateFillContextOrigin(&context, 5.0);
  EXPECT_DOUBLE_EQ(context.origin, 0.0);  // only while the timing is pending
  context.pending = 1;
  UpdateFillContextOrigin(&context, 5.0);
  EXPECT_DOUBLE_EQ(context.origin, 5.0);
  ClearFillContext(&context);
}

}  // namespace
