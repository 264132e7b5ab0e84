// Stretch factor correction, stretch mode choice from option bits, the
// conversions between modes, option bits and batch settings, the pitch
// nudge of selected objects, the play-run bracket and the stretch engine's
// input request.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "AudioEffects/AudioFillBuffer.h"
#include "AudioEffects/EffectBlockProcessing.h"
#include "AudioEffects/EffectFactory.h"
#include "AudioEffects/ObjectStretch.h"
#include "core/ProjectRecords.h"

namespace {

// A stand-in for the object's tempo/pitch effect and the other neighbours.
struct FakeEffect {
  float pitch = 0.0f;
  float factor = 1.0f;
  int mode = -1;  // -1: never set
  std::vector<int> modeCalls;
  uint32_t flags = 0;  // tempo-pitch flags (4 marked, 16 high quality)
  float value = 0.0f;
  int optionByte = -1;
  int released = 0;
};

struct Fake {
  std::map<PlayListEntry*, FakeEffect> effects;
  bool running = false;
  int flushes = 0;
  std::vector<std::pair<int64_t, float>> ends;
  std::vector<SampleInfo*> flaggedTracks;
  int redraws = 0;
  std::vector<PlayListEntry*> tooltips;
};
Fake* gFake = nullptr;

ObjectStretchServices FakeServices() {
  ObjectStretchServices s;
  s.getObjectPitchShift = [](PlayListEntry* o, unsigned) { return gFake->effects[o].pitch; };
  s.setObjectPitchShift = [](PlayListEntry* o, float v, unsigned, int) {
    gFake->effects[o].pitch = v;
  };
  s.getObjectTempoFactor = [](PlayListEntry* o, unsigned, int) { return gFake->effects[o].factor; };
  s.setObjectTempoFactor = [](PlayListEntry* o, float f, unsigned flags) {
    EXPECT_EQ(flags, 0x4001u);
    gFake->effects[o].factor = f;
  };
  s.getObjectStretchMode = [](PlayListEntry* o, unsigned) { return gFake->effects[o].mode; };
  s.setObjectStretchMode = [](PlayListEntry* o, int m, unsigned) {
    gFake->effects[o].mode = m;
    gFake->effects[o].modeCalls.push_back(m);
  };
  s.testObjectTempoPitchFlag = [](PlayListEntry* o, unsigned flag, int) {
    return (gFake->effects[o].flags & flag) != 0;
  };
  s.setObjectTempoPitchOptions = [](PlayListEntry* o, int options, int byte, unsigned, void*) {
    EXPECT_EQ(options, 0x10);
    gFake->effects[o].optionByte = byte;
  };
  s.getObjectTempoPitchValue = [](PlayListEntry* o, int) { return gFake->effects[o].value; };
  s.releaseEmptyObjectEffects = [](PlayListEntry* o, int) { ++gFake->effects[o].released; };
  s.transportRunning = [] { return gFake->running; };
  s.flushStretchState = [](AudioFillContext*) { ++gFake->flushes; };
  s.setStretchEnd = [](AudioFillContext*, int64_t end, float rate) {
    gFake->ends.emplace_back(end, rate);
  };
  s.flagTrackRedraw = [](ProjektInfo*, SampleInfo* t) { gFake->flaggedTracks.push_back(t); };
  s.redrawFlaggedTracks = [](ProjektInfo*, int, int) { ++gFake->redraws; };
  s.showPitchTooltip = [](ProjektInfo*, SampleInfo*, PlayListEntry* o, int) {
    gFake->tooltips.push_back(o);
  };
  return s;
}

class ObjectStretch : public ::testing::Test {
 protected:
  void SetUp() override {
    gFake = &fake;
    services = FakeServices();
    SetObjectStretchServices(&services);
  }
  void TearDown() override {
    SetObjectStretchServices(nullptr);
    for (SampleInfo* t : tracks) {
      ListRemove(&t->si_Node, nullptr, -2);
      FreeSampleRecord(t);
    }
    for (PlayListEntry* o : loose) FreePlayListEntry(o, 0);
    if (vip) FreeProjektRecord(vip);
    gFake = nullptr;
  }
  PlayListEntry* NewObject(uint32_t options, float factor = 1.0f) {
    auto* o = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
    o->ple_Flags2 = options;
    o->ple_RateFactor = factor;
    return o;
  }
  PlayListEntry* Loose(uint32_t options, float factor = 1.0f) {
    loose.push_back(NewObject(options, factor));
    return loose.back();
  }
  SampleInfo* AddTrack() {
    if (!vip) {
      vip = AllocProjektRecord();
      vip->pi_Kind = kProjektKindVip;
    }
    tracks.push_back(AllocSampleRecord());
    ListAddTail(&vip->pi_Samples, &tracks.back()->si_Node, nullptr, -2);
    return tracks.back();
  }
  PlayListEntry* AddObject(SampleInfo* track, uint32_t flags, uint32_t options) {
    PlayListEntry* o = NewObject(options);
    o->ple_Flags = flags;
    ListAddTail(&track->si_Objects, &o->ple_Node, &track->si_ObjectCount, -2);
    return o;
  }

  Fake fake;
  ObjectStretchServices services;
  ProjektInfo* vip = nullptr;
  std::vector<SampleInfo*> tracks;
  std::vector<PlayListEntry*> loose;
};

TEST_F(ObjectStretch, FactorIsCorrectedAndWrittenBack) {
  const struct {
    float in;
    uint32_t options;
    float out;
  } rows[] = {
      {0.0f, 0, 1.0f},    {-2.0f, 0, 1.0f},  {-2.0f, 0x20, 1.0f}, {5.0f, 0, 4.0f},
      {5.0f, 0x20, 5.0f}, {0.05f, 0, 0.25f}, {0.05f, 0x20, 0.1f}, {20.0f, 0x20, 10.0f},
      {0.5f, 0x10, 0.5f}, {NAN, 0, 1.0f},    {INFINITY, 0, 4.0f},
  };
  for (const auto& r : rows) {
    PlayListEntry* o = Loose(r.options, r.in);
    ApplyObjectTimeStretch(o, nullptr, 0);
    EXPECT_FLOAT_EQ(o->ple_RateFactor, r.out) << "factor " << r.in << " options " << r.options;
    EXPECT_FLOAT_EQ(fake.effects[o].factor, r.out) << "factor " << r.in;
  }
}

TEST_F(ObjectStretch, ObjectLeftAloneOrMissingIsNotTouched) {
  PlayListEntry* o = Loose(0x20000, 7.0f);
  o->ple_Options |= kPleStretchLeftAlone;
  ApplyObjectTimeStretch(o, nullptr, 1);
  EXPECT_FLOAT_EQ(o->ple_RateFactor, 7.0f);
  EXPECT_EQ(fake.effects.count(o), 0u);
  ApplyObjectTimeStretch(nullptr, nullptr, 1);
}

TEST_F(ObjectStretch, ModeFollowsOptionBitsWhenSomethingChanged) {
  const struct {
    uint32_t options;
    float factor;
    float pitch;
    uint32_t flags;  // tempo-pitch flags
    int force;
    int mode;  // the last mode set; 0 only cleared
  } rows[] = {
      {0, 1.5f, 0, 0, 0, 0x8},
      {0x10, 1.5f, 0, 0, 0, 0x4},
      {0x20000, 1.5f, 0, 0, 0, 0x20},
      {0x200000, 1.0f, 0.5f, 0, 0, 0x200},  // pitch alone counts
      {0x1000000, 1.0f, 0, 4, 0, 0x400},    // marked alone counts
      {0x10000000, 1.0f, 0, 0, 1, 0x800},   // force alone counts
      {0x20000000, 1.5f, 0, 0, 0, 0x1000},
      {0x10 | 0x20000000, 1.5f, 0, 0, 0, 0x4},  // first bit of the order wins
      {0x10000 | 0x10, 1.5f, 0, 0, 0, 0x10},    // monophone before the others
      {0x20 | 0x10000, 1.5f, 0, 0, 0, 0x1},     // resample before monophone
      {0x20, 1.0f, 3.0f, 0, 0, 0},              // resample ignores the pitch
      {0x20 | 0x80, 1.5f, 0, 0, 0, 0x80},
      {0x20, 1.0f, 0, 4, 0, 0x80},
      {0x20000, 1.0f, 0, 0, 0, 0},
  };
  for (const auto& r : rows) {
    PlayListEntry* o = Loose(r.options, r.factor);
    fake.effects[o].pitch = r.pitch;
    fake.effects[o].flags = r.flags;
    ApplyObjectTimeStretch(o, nullptr, r.force);
    ASSERT_FALSE(fake.effects[o].modeCalls.empty());
    EXPECT_EQ(fake.effects[o].modeCalls.front(), 0) << "options " << std::hex << r.options;
    EXPECT_EQ(fake.effects[o].mode, r.mode) << "options " << std::hex << r.options;
  }
}

TEST_F(ObjectStretch, UnchangedObjectKeepsItsModeOnlyWhileTheTransportRuns) {
  for (bool running : {true, false}) {
    fake.running = running;
    PlayListEntry* still = Loose(0x20000, 1.0f);
    fake.effects[still].mode = 0x20;
    ApplyObjectTimeStretch(still, nullptr, 0);
    EXPECT_EQ(fake.effects[still].mode, running ? 0x20 : 0) << running;
    PlayListEntry* faster = Loose(0x20000, 1.5f);
    ApplyObjectTimeStretch(faster, nullptr, 0);
    EXPECT_EQ(fake.effects[faster].mode, 0x20) << running;
  }
}

TEST_F(ObjectStretch, MonophoneValueCountsAsAChange) {
  fake.running = true;
  for (float value : {0.002f, -0.002f, 0.0005f}) {
    PlayListEntry* o = Loose(0x10000, 1.0f);
    fake.effects[o].value = value;
    ApplyObjectTimeStretch(o, nullptr, 0);
    EXPECT_EQ(fake.effects[o].mode, value > 0.001f || value < -0.001f ? 0x10 : -1) << value;
  }
}

TEST_F(ObjectStretch, ResampleVariantSetsTheOptionByteOnlyWhenAlsoMarked) {
  for (uint32_t flags : {0u, 4u}) {
    PlayListEntry* o = Loose(0x20 | 0x80, 2.0f);
    fake.effects[o].flags = flags;
    ApplyObjectTimeStretch(o, nullptr, 0);
    EXPECT_EQ(fake.effects[o].mode, 0x80);
    EXPECT_EQ(fake.effects[o].optionByte, flags ? 1 : 0);
  }
  PlayListEntry* marked = Loose(0x20, 1.0f);
  fake.effects[marked].flags = 4;
  ApplyObjectTimeStretch(marked, nullptr, 0);
  EXPECT_EQ(fake.effects[marked].optionByte, 0);
}

TEST_F(ObjectStretch, ModesFromOptionBits) {
  const struct {
    uint32_t options;
    int mode;
  } rows[] = {
      {0, 0x8},           {0x8, 0x8},          {0x20, 0x1},          {0xA0, 0x80},
      {0x10, 0x4},        {0x10000, 0x10},     {0x20000, 0x20},      {0x200000, 0x200},
      {0x1000000, 0x400}, {0x10000000, 0x800}, {0x20000000, 0x1000}, {0x10 | 0x20000000, 0x1000},
      {0x80, 0x8},  // the variant bit alone selects nothing
  };
  for (const auto& r : rows) {
    PlayListEntry* o = Loose(r.options);
    EXPECT_EQ(StretchModeFromOptions(o), r.mode) << std::hex << r.options;
  }
  EXPECT_EQ(StretchModeFromOptions(nullptr), 0);
}

TEST_F(ObjectStretch, ModesConvertToAndFromBatchSettings) {
  for (const StretchModeRow& row : kStretchModes) {
    int flag = -1, index = -1, variant = -1;
    ASSERT_TRUE(StretchModeToSettings(row.mode, &flag, &index, &variant)) << row.mode;
    int back = -1;
    ASSERT_TRUE(StretchModeFromSettings(flag, index, variant, &back)) << row.mode;
    EXPECT_EQ(back, row.mode);
  }
  int flag = 7, index = 7, variant = 7;
  EXPECT_FALSE(StretchModeToSettings(0, &flag, &index, &variant));
  EXPECT_FALSE(StretchModeToSettings(0x100, &flag, &index, &variant));
  EXPECT_EQ(flag + index + variant, 21);

  const struct {
    int kind, index, variant;
    bool found;
    int mode;
  } rows[] = {
      {1, 99, 1, true, 0x80}, {1, 3, 0, true, 0x1}, {0, 7, 5, true, 0x800}, {0, 1, 0, true, 0x8},
      {2, 4, 0, true, 0x10},  {0, 9, 0, false, 42}, {1, 0, 2, false, 42},   {0, 0, 0, true, 0x1},
  };
  for (const auto& r : rows) {
    int mode = 42;
    EXPECT_EQ(StretchModeFromSettings(r.kind, r.index, r.variant, &mode), r.found)
        << r.kind << "," << r.index << "," << r.variant;
    EXPECT_EQ(mode, r.mode) << r.kind << "," << r.index << "," << r.variant;
  }
}

TEST_F(ObjectStretch, ModesToOptionBits) {
  const struct {
    int mode;
    unsigned bit;
  } rows[] = {{0x4, 0x10},
              {0x10, 0x10000},
              {0x20, 0x20000},
              {0x80, 0x20},
              {0x200, 0x200000},
              {0x400, 0x1000000},
              {0x800, 0x10000000},
              {0x1000, 0x20000000},
              {0x1, 0},
              {0x8, 0},
              {0, 0},
              {0x100, 0},
              {-1, 0}};
  for (const auto& r : rows) EXPECT_EQ(StretchModeToOptionBit(r.mode), r.bit) << r.mode;
  // Every non-resample mode's bit selects that mode again.
  for (const StretchModeRow& row : kStretchModes) {
    if (row.resampleFlag || row.mode == 0x8) continue;
    PlayListEntry* o = Loose(StretchModeToOptionBit(row.mode));
    EXPECT_EQ(StretchModeFromOptions(o), row.mode);
  }
}

TEST_F(ObjectStretch, OptionBitsFollowTheEffectsMode) {
  const uint32_t others = 0x40 | 0x100000 | 0x40000;  // not stretch bits
  const struct {
    int mode;
    uint32_t flags;  // tempo-pitch flags
    uint32_t before;
    uint32_t after;
  } rows[] = {
      {0, 0, 0x10 | 0x20000, 0x10 | 0x20000},  // no mode: unchanged
      {0x4, 0, 0x20000 | 0x80, 0x10 | 0x80},
      {0x1, 0, 0x10 | 0x80, 0x20},
      {0x100, 0, 0x200000, 0x20},
      {0x80, 0, 0x10, 0x20 | 0x80},
      {0x80, 4 | 16, 0, 0x20 | 0x80},
      {0x80, 4, 0x80, 0x20},
      {0x8, 0, 0x31230030, 0},
      {0x1000, 0, 0x10, 0x20000000},
  };
  for (const auto& r : rows) {
    PlayListEntry* o = Loose(r.before | others);
    fake.effects[o].mode = r.mode;
    fake.effects[o].flags = r.flags;
    EXPECT_TRUE(SyncObjectStretchOptions(o, 0));
    EXPECT_EQ(o->ple_Flags2, r.after | others) << "mode " << std::hex << r.mode;
  }
  EXPECT_FALSE(SyncObjectStretchOptions(nullptr, 0));
}

TEST_F(ObjectStretch, RateFactorActivity) {
  const struct {
    float factor;
    bool active;
  } rows[] = {{1.0f, false}, {1.0000005f, false}, {1.01f, true}, {0.5f, true},
              {0.0f, false}, {-1.5f, false},      {NAN, false}};
  for (const auto& r : rows) EXPECT_EQ(IsRateFactorActive(r.factor), r.active) << r.factor;
}

TEST_F(ObjectStretch, PitchNudgeChangesOnlySelectedObjectsWithoutResample) {
  SampleInfo* t0 = AddTrack();
  SampleInfo* t1 = AddTrack();
  SampleInfo* t2 = AddTrack();
  PlayListEntry* selected = AddObject(t0, 0x1, 0);
  PlayListEntry* lockedSelected = AddObject(t0, 0x1 | 0x4, 0x20000);
  PlayListEntry* unselected = AddObject(t1, 0, 0);
  PlayListEntry* resample = AddObject(t1, 0x1, 0x20);
  PlayListEntry* later = AddObject(t2, 0x1, 0);
  fake.effects[selected].pitch = 1.0f;
  vip->pi_CurrentDisplay = 0;

  ShiftSelectedObjectsPitch(vip, 0.01f);
  EXPECT_FLOAT_EQ(fake.effects[selected].pitch, 1.01f);
  EXPECT_FLOAT_EQ(fake.effects[lockedSelected].pitch, 0.01f);
  EXPECT_FLOAT_EQ(fake.effects[later].pitch, 0.01f);
  EXPECT_EQ(fake.effects[unselected].pitch, 0.0f);
  EXPECT_EQ(fake.effects[resample].pitch, 0.0f);
  // A changed pitch makes the stretch follow: mode by the option bits.
  EXPECT_EQ(fake.effects[selected].mode, 0x8);
  EXPECT_EQ(fake.effects[lockedSelected].mode, 0x20);
  EXPECT_EQ(fake.effects[unselected].modeCalls.size(), 0u);
  EXPECT_EQ(fake.tooltips, std::vector<PlayListEntry*>{selected});
  EXPECT_EQ(fake.flaggedTracks, (std::vector<SampleInfo*>{t0, t0, t2}));
  EXPECT_EQ(fake.redraws, 1);
}

TEST_F(ObjectStretch, PitchNudgeWithNothingToChangeRedrawsNothing) {
  SampleInfo* t0 = AddTrack();
  AddObject(t0, 0, 0);
  AddObject(t0, 0x1, 0x20 | 0x80);
  vip->pi_CurrentDisplay = -1;
  ShiftSelectedObjectsPitch(vip, -0.01f);
  EXPECT_EQ(fake.redraws, 0);
  EXPECT_TRUE(fake.flaggedTracks.empty());

  AddObject(t0, 0x1, 0);
  vip->pi_Kind = kProjektKindWave;
  ShiftSelectedObjectsPitch(vip, -0.01f);
  EXPECT_EQ(fake.redraws, 0);
  ShiftSelectedObjectsPitch(nullptr, -0.01f);
  vip->pi_Kind = kProjektKindVip;
  ShiftSelectedObjectsPitch(vip, -0.01f);
  EXPECT_EQ(fake.redraws, 1);
  EXPECT_TRUE(fake.tooltips.empty());  // no current display
}

TEST_F(ObjectStretch, RangeEndCommandsNudgeThePitchOnlyInPitchMode) {
  SampleInfo* t0 = AddTrack();
  PlayListEntry* o = AddObject(t0, 0, 0);
  EXPECT_FALSE(ShiftPitchByRangeEndCommand(vip, kCmdRangeEndLeft, kMouseModePitch));
  o->ple_Flags = 0x1;
  EXPECT_FALSE(ShiftPitchByRangeEndCommand(vip, kCmdRangeEndLeft, 0));
  EXPECT_FALSE(ShiftPitchByRangeEndCommand(vip, 33177, kMouseModePitch));
  EXPECT_TRUE(ShiftPitchByRangeEndCommand(vip, kCmdRangeEndLeft, kMouseModePitch));
  EXPECT_FLOAT_EQ(fake.effects[o].pitch, -0.01f);
  EXPECT_TRUE(ShiftPitchByRangeEndCommand(vip, kCmdRangeEndRight, kMouseModePitch | 1));
  EXPECT_TRUE(ShiftPitchByRangeEndCommand(vip, kCmdRangeEndRight, kMouseModePitch));
  EXPECT_FLOAT_EQ(fake.effects[o].pitch, 0.01f);
}

TEST_F(ObjectStretch, PlayRunPreparesSampleObjectsAndEndsTheGlobalContext) {
  SampleInfo* t0 = AddTrack();
  SampleInfo* ram = AllocSampleRecord();
  SampleInfo* synth = AllocSampleRecord();
  ram->si_Flags = kSiRam;
  synth->si_Flags = 0x8000;
  PlayListEntry* audio = AddObject(t0, 0, 0);
  PlayListEntry* other = AddObject(t0, 0, 0);
  PlayListEntry* none = AddObject(t0, 0, 0);
  audio->ple_Sample = ram;
  audio->ple_RateFactor = 9.0f;
  other->ple_Sample = synth;
  other->ple_RateFactor = 9.0f;

  AudioFillContext* global = GetGlobalFillContext();
  global->stretchMode = 0x8;
  global->flags |= kFillContextEnded;
  PrepareObjectStretchPlay(vip);
  EXPECT_FLOAT_EQ(audio->ple_RateFactor, 4.0f);
  EXPECT_FLOAT_EQ(other->ple_RateFactor, 9.0f);
  EXPECT_EQ(fake.effects.count(none), 0u);
  EXPECT_FALSE(global->flags & kFillContextEnded);
  EXPECT_EQ(fake.flushes, 1);

  vip->pi_OutputMode = 0x4000000;  // child project: nothing released
  EndObjectStretchPlay(vip);
  EXPECT_EQ(fake.effects[audio].released, 0);
  EXPECT_EQ(fake.flushes, 2);
  vip->pi_OutputMode = 0;
  global->stretchMode = 0x1;  // resample: nothing to flush
  EndObjectStretchPlay(vip);
  EXPECT_EQ(fake.effects[audio].released, 1);
  EXPECT_EQ(fake.effects[none].released, 1);
  EXPECT_EQ(fake.flushes, 2);
  PrepareObjectStretchPlay(nullptr);
  EndObjectStretchPlay(nullptr);
  EXPECT_EQ(fake.flushes, 2);

  audio->ple_Sample = other->ple_Sample = nullptr;
  FreeSampleRecord(ram);
  FreeSampleRecord(synth);
  global->stretchMode = 0;
}

TEST_F(ObjectStretch, FlushOnlyForRealStretchModes) {
  AudioFillContext context;
  for (int mode : {0, 1, 0x8, 0x80}) {
    context.stretchMode = mode;
    FlushFillContext(&context);
  }
  FlushFillContext(nullptr);
  EXPECT_EQ(fake.flushes, 2);
}

TEST_F(ObjectStretch, DataEndMarkerGivesTheStretchEnd) {
  AudioFillContext context;
  InitFillContext(&context, false);
  AddDspMarker(&context, 100, "DATA END", -1, -1);  // absolute 100
  EXPECT_EQ(FetchStretchInput(&context, 1000, 1.5f), 0);
  AddDspMarker(&context, 0, "Data end", -2, -1);          // first one found again
  EXPECT_EQ(FetchStretchInput(&context, 1000, 0.0f), 0);  // no rate: not passed
  EXPECT_EQ(FetchStretchInput(&context, -1, 1.5f), 0);    // priming only
  ClearFillContext(&context);
  AddDspMarker(&context, 50, "Beat", -1, -1);
  AddDspMarker(&context, 40, "Data end", -2, -1);  // relative: position + offset
  EXPECT_EQ(FetchStretchInput(&context, 1000, 1.0f), 0);
  ClearFillContext(&context);
  AddDspMarker(&context, 0, "Data end", -1, -1);  // offset 0 does not count
  EXPECT_EQ(FetchStretchInput(&context, 1000, 1.0f), 0);
  ClearFillContext(&context);
  EXPECT_EQ(FetchStretchInput(nullptr, 0, 1.0f), 0);
  EXPECT_EQ(fake.ends, (std::vector<std::pair<int64_t, float>>{{100, 1.5f}, {1040, 1.0f}}));
}

TEST_F(ObjectStretch, InputRequestBuffersTheReadingEffectsInput) {
  auto* reader = static_cast<CAudioEffect*>(CreateAudioEffect(148, nullptr, 0, nullptr));
  ASSERT_NE(dynamic_cast<CTempoPitchEff*>(static_cast<IAudioEffect*>(reader)), nullptr);
  ASSERT_EQ(reader->EnsureFillBuffer(1, 4096), 1);
  uint8_t input[16];
  for (int i = 0; i < 16; ++i) input[i] = static_cast<uint8_t>(i + 1);
  AudioFillBuffer* fill = reader->GetFillBuffer();
  uint8_t* write = fill->GetWritePointer(16, 16);
  ASSERT_NE(write, nullptr);
  std::memcpy(write, input, 16);
  ASSERT_GT(fill->CommitWrite(write, 16), 0);

  EffectSourceRecord record{nullptr, reader};
  AudioFillSource source{kFillSourceEffect, &record, sizeof(record), 0, nullptr};
  AudioFillContext context;
  InitFillContext(&context, false);
  context.source = &source;
  AddDspMarker(&context, 5, "Data end", -1, -1);  // freed before the read

  // With a target: its bytes are taken, the context keeps target and count.
  uint8_t target[6] = {};
  context.target = target;
  context.targetBytes = 6;
  EXPECT_EQ(FetchStretchInput(&context, 0, 1.0f), 0);
  EXPECT_EQ(context.markerCount, 0);
  EXPECT_TRUE(fake.ends.empty());
  EXPECT_EQ(context.target, target);
  EXPECT_EQ(context.targetBytes, 6);
  EXPECT_EQ(std::memcmp(target, input, 6), 0);

  // Without one: the block bytes are read and all given back.
  context.target = nullptr;
  context.targetBytes = 0;
  context.workBytes = 10;
  EXPECT_EQ(FetchStretchInput(&context, -1, 1.0f), 0);
  context.target = target;
  context.targetBytes = 6;
  EXPECT_EQ(FetchStretchInput(&context, -1, 1.0f), 0);
  EXPECT_EQ(std::memcmp(target, input + 6, 6), 0);

  context.source = nullptr;
  context.target = nullptr;
  context.targetBytes = 0;
  context.workBytes = 0;
  ClearFillContext(&context);
  reader->Release(false);
}

TEST(ObjectStretchWithoutServices, ObjectsHaveNoTempoPitchEffect) {
  SetObjectStretchServices(nullptr);
  auto* o = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
  o->ple_Flags2 = 0x10;
  o->ple_RateFactor = 0.0f;
  ApplyObjectTimeStretch(o, nullptr, 1);
  EXPECT_FLOAT_EQ(o->ple_RateFactor, 1.0f);
  EXPECT_TRUE(SyncObjectStretchOptions(o, 0));  // mode 0: unchanged
  EXPECT_EQ(o->ple_Flags2, 0x10u);
  FreePlayListEntry(o, 0);
}

}  // namespace
