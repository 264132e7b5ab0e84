// What a playing chain hands its members besides the samples: markers that
// travel with the block, the tempo factor of its tempo members, its channel
// buffer set and the automation copies of its fill context.
#include <gtest/gtest.h>

#include <vector>

#include "AudioEffects/AudioChannelBuffers.h"
#include "AudioEffects/AudioEffChain.h"
#include "AudioEffects/EffectAutomation.h"
#include "AudioEffects/EffectBlockProcessing.h"
#include "AutomationCurveKit.h"
#include "ChainTestSupport.h"
#include "core/ProjectRecords.h"

using namespace chaintest;

namespace {

// Asks for the markers of its input when told to.
class MarkerMember : public ScriptedEffect {
 public:
  explicit MarkerMember(int type) : ScriptedEffect(type) {}
  bool wantMarkers = false;
  void BeforeFill() override {
    if (wantMarkers && fillContext_) fillContext_->flags |= kFillContextPassMarkers;
  }
};

// The chain's input: a ramp with a bar marker at frame 3 of every block.
int FillRampWithBar(AudioFillContext* context, void* buffer, int bytes) {
  FillRamp(context, buffer, bytes);
  AddDspMarker(context, 3, "Bar", -1, -1);
  return 1;
}

std::vector<int64_t> MarkerPositions(IAudioEffect* effect) {
  std::vector<int64_t> out;
  AudioFillContext* context = effect->GetFillContext();
  if (context == nullptr) return out;
  for (ListNode* node = ListFirst(&context->markers); node; node = ListNext(node))
    out.push_back(reinterpret_cast<MarkerListEntry*>(node)->mle_Start);
  return out;
}

TEST(ChainProcessing, MarkersOfTheInputReachTheMemberThatAsksForThem) {
  auto* chain = new CAudioEffChain(0, 3);
  Held hold(chain);
  auto* first = new MarkerMember(81);
  auto* last = new MarkerMember(82);
  chain->ChainAdd(first);
  chain->ChainAdd(new ScriptedEffect(83));
  chain->ChainAdd(last);
  const EffectCreateInfo info = MixFormat();
  ASSERT_EQ(chain->GlobalPlayStart(&info), 0);
  chain->SetProperty(4, 7);
  chain->SetProperty(5, 7);
  AudioFillSource mix;
  ASSERT_EQ(chain->SetFillFunction(&mix, 0, &FillRampWithBar), 0);
  ASSERT_EQ(chain->LocalPlayStart(0), 0);
  float block[16] = {};

  // Nobody asks: the input's markers are dropped on the way.
  ASSERT_EQ(chain->ProcessBlock(block, sizeof block, nullptr, nullptr), 0);
  EXPECT_TRUE(MarkerPositions(last).empty());
  EXPECT_TRUE(MarkerPositions(first).empty());

  // The last member asks: the marker passes every member before it.
  last->wantMarkers = true;
  ASSERT_EQ(chain->ProcessBlock(block, sizeof block, nullptr, nullptr), 0);
  EXPECT_EQ(MarkerPositions(last), (std::vector<int64_t>{3}));
  EXPECT_FLOAT_EQ(block[7], 7.0f);
  // The next block brings its own marker, not the old one again.
  ASSERT_EQ(chain->ProcessBlock(block, sizeof block, nullptr, nullptr), 0);
  EXPECT_EQ(MarkerPositions(last), (std::vector<int64_t>{3}));
  EXPECT_EQ(chain->GlobalPlayStop(), 0);
}

TEST(ChainProcessing, ProcessReportsTheCombinedFactorOfItsTempoMembers) {
  auto tempo = [](float factor, float flag) {
    auto* e = new ScriptedEffect(148);
    e->AddParameter(0, "tempo", 0.25f, 4.0f, 1.0f, 0);
    e->AddParameter(17, "flag", 0.0f, 1.0f, 0.0f, 0);
    e->SetParameterValue(0, factor, false, false, 0, 0);
    e->SetParameterValue(17, flag, false, false, 0, 0);
    return e;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> members;  // factor, flag parameter
    bool secondOff;
    float ratio;
    int flag;
  } cases[] = {
      {"two that cancel", {{2.0f, 0}, {0.5f, 0}}, false, 1.0f, 0},
      {"one", {{2.0f, 0}}, false, 2.0f, 0},
      {"a switched-off member does not count", {{2.0f, 0}, {3.0f, 0}}, true, 2.0f, 0},
      {"the flag of one member", {{1.0f, 0}, {1.5f, 1.0f}}, false, 1.5f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* chain = new CAudioEffChain(0, 3);
    Held hold(chain);
    chain->ChainAdd(new ScriptedEffect(81));
    for (const auto& [factor, flag] : c.members) chain->ChainAdd(tempo(factor, flag));
    if (c.secondOff) chain->ChainGetAt(2)->SetPowerOn(false, 0, false);
    AudioFillSource mix;
    ASSERT_EQ(StartPlay(chain, 0x10, &mix), 0);
    float block[8] = {};
    AudioRatioRecord ratio{0.0f, 7};
    EXPECT_EQ(chain->Process(block, sizeof block, &ratio, nullptr), 0);
    EXPECT_FLOAT_EQ(ratio.ratio, c.ratio);
    EXPECT_EQ(ratio.flag, c.flag);
    EXPECT_EQ(chain->GlobalPlayStop(), 0);
  }
}

TEST(ChainProcessing, ChannelBufferSetGrowsToTheRequestedLength) {
  Held plain(new ScriptedEffect(81));
  EXPECT_EQ(plain->GetChannelBufferSet(2, 256), nullptr);
  Held chain(new CAudioEffChain(0, 3));
  AudioChannelBuffers* set = chain->GetChannelBufferSet(0, 0);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->GetChannelCount(), 0);
  EXPECT_EQ(chain->GetChannelBufferSet(2, 256), set);
  EXPECT_EQ(set->GetChannelCount(), 2);
  EXPECT_NE(set->GetChannel(1, 256), nullptr);
  // A longer block: every channel is given room for it.
  EXPECT_EQ(chain->GetChannelBufferSet(2, 1024), set);
  EXPECT_EQ(set->GetChannelCount(), 2);
  EXPECT_EQ(set->GetLength(), 1024);
  for (int i = 0; i < 2; ++i) {
    auto* samples = static_cast<float*>(set->GetChannel(i, 1024));
    ASSERT_NE(samples, nullptr) << i;
    samples[255] = 1.0f;  // the last sample of the longer block
  }
  EXPECT_EQ(set->GetChannel(2, 1024), nullptr);
}

TEST(ChainAutomation, CurveCopiesAreMadeOnceAndDroppedWhenEmpty) {
  Held plain(new ScriptedEffect(81));
  EXPECT_EQ(plain->QueryAutomation(5, 0, 1), -1);
  auto* chain = new CAudioEffChain(0, 3);
  Held hold(chain);
  EXPECT_EQ(chain->QueryAutomation(5, 0, 1), -1);  // no fill context yet
  AudioFillSource mix;
  ASSERT_EQ(chain->SetFillFunction(&mix, 0, &FillRamp), 0);
  AudioFillContext* context = chain->GetFillContext();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(chain->QueryAutomation(5, 2, 1), -1);
  EXPECT_EQ(chain->QueryAutomation(5, 0, 1), 5);
  EXPECT_EQ(context->pending, 1);
  EXPECT_EQ(chain->QueryAutomation(5, 0, 1), 5);
  EXPECT_EQ(context->curveCount, 1);
  EXPECT_EQ(context->blockStart, -1.0);
  EXPECT_EQ(chain->QueryAutomation(5, 0, 0), -1);
  EXPECT_EQ(context->curveCount, 0);

  // A copy with points stays when the request is turned off.
  ASSERT_EQ(chain->QueryAutomation(6, 0, 1), 6);
  auto* copy = reinterpret_cast<RubberCurve*>(ListFirst(&context->curves));
  ASSERT_NE(AddAutomationPointCopy(copy, 10, 0.0f, 0, 0, 0, 0), nullptr);
  EXPECT_EQ(chain->QueryAutomation(6, 0, 0), 6);
  EXPECT_EQ(context->curveCount, 1);

  // Markers: the request is turned on once and off again.
  EXPECT_EQ(chain->QueryAutomation(0, 1, 1), 0);
  EXPECT_EQ(chain->QueryAutomation(9, 1, 1), 0);
  EXPECT_EQ(chain->QueryAutomation(9, 1, 0), -1);
  // The copies left go with the fill context.
}

TEST(ChainAutomation, MembersReadTheirValuesFromTheChainsCopies) {
  ScriptedCurveServices services;
  auto* chain = new CAudioEffChain(0, 3);
  Held hold(chain);
  AudioFillSource mix;
  ASSERT_EQ(chain->SetFillFunction(&mix, 0, &FillRamp), 0);
  AudioFillContext* context = chain->GetFillContext();
  ASSERT_EQ(chain->QueryAutomation(5, 0, 1), 5);
  auto* copy = reinterpret_cast<RubberCurve*>(ListFirst(&context->curves));
  AddAutomationPointCopy(copy, 0, -16383.0f, 0, 0, 0, 0);
  AddAutomationPointCopy(copy, 100, 16384.0f, 0, 0, 0, 1);

  AutomationRequest request;
  request.parameterId = 5;
  request.min = 0.0f;
  request.max = 1.0f;
  request.defaultValue = 0.25f;
  request.position = 50;
  EXPECT_NEAR(chain->GetCurveValue(&request), 0.5f, 1e-3f);
  request.parameterId = 4;  // no copy for that id: the default
  EXPECT_FLOAT_EQ(chain->GetCurveValue(&request), 0.25f);
  request.parameterId = 5;
  request.kind = 1;
  EXPECT_FLOAT_EQ(chain->GetCurveValue(&request), 0.0f);
  EXPECT_FLOAT_EQ(chain->GetCurveValue(nullptr), 0.0f);

  // A tempo factor moves the points and the block range with the audio.
  context->blockStart = 0.0;
  context->blockEnd = 100.0;
  EXPECT_EQ(chain->OnAutomationEvent(1.0), 1);
  EXPECT_EQ(reinterpret_cast<RubberListEntry*>(ListLast(&copy->rc_Points))->rle_Position, 100);
  EXPECT_EQ(chain->OnAutomationEvent(2.0), 1);
  EXPECT_EQ(reinterpret_cast<RubberListEntry*>(ListLast(&copy->rc_Points))->rle_Position, 200);
  EXPECT_EQ(context->blockEnd, 200.0);
  request.kind = 0;
  request.position = 100;
  EXPECT_NEAR(chain->GetCurveValue(&request), 0.5f, 1e-3f);

  // Event requests are served from the marker copies of the marker request.
  ASSERT_EQ(chain->QueryAutomation(0, 1, 1), 0);
  for (int64_t at : {10, 40, 90}) {
    auto* marker = static_cast<MarkerListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, 3));
    ASSERT_NE(marker, nullptr);
    marker->mle_Start = at;
    marker->mle_End = 0;
    ListAddTail(&context->markerCopies, &marker->mle_Node, &context->markerCopyCount, -2);
  }
  int64_t positions[4] = {};
  AutomationRequest events;
  events.kind = 1;
  events.parameterId = 0;
  events.position = 20;
  events.length = 80;
  events.positions = positions;
  events.count = 4;
  EXPECT_FLOAT_EQ(chain->GetCurveValueB(&events), 2.0f);
  EXPECT_EQ(positions[0], 40);
  EXPECT_EQ(positions[1], 90);
  events.parameterId = 3;  // not the marker request's id
  EXPECT_FLOAT_EQ(chain->GetCurveValueB(&events), 0.0f);
}

}  // namespace
