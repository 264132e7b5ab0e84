#include "AudioEffects/ChannelSettings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "DSP/EchoSetup.h"
#include "core/Lists.h"
#include "core/ProjectRecords.h"

namespace {

// The track records of the test's tracks, as the mixer's records answer
// the lookup in the program.
std::map<const SampleInfo*, std::unique_ptr<ChannelSettings>> gRecords;
ChannelSettings* LookupRecord(SampleInfo* track, int create) {
  auto it = gRecords.find(track);
  if (it != gRecords.end()) return it->second.get();
  if (!create) return nullptr;
  auto rec = std::make_unique<ChannelSettings>();
  InitChannelSettings(rec.get());
  ChannelSettings* out = rec.get();
  gRecords.emplace(track, std::move(rec));
  return out;
}

class ChannelSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous = GetTrackChannelLookup();
    SetTrackChannelLookup(&LookupRecord);
    vip.pi_Kind = 2;
    vip.pi_SampleRate = 48000;
    wave.pi_Kind = 1;
  }
  void TearDown() override {
    for (auto& [t, rec] : gRecords) ReleaseChannelSettingsRecord(rec.get());
    gRecords.clear();
    FreeMasterSection(&vip);
    FreeMasterSection(&wave);
    SetTrackChannelLookup(previous);
  }
  TrackChannelLookup previous = nullptr;
  ProjektInfo vip{};
  ProjektInfo wave{};
  SampleInfo a{}, b{};
};

TEST_F(ChannelSettingsTest, DefaultRecordMatchesTheTables) {
  ChannelSettings cs;
  std::memset(static_cast<void*>(&cs), 0x5A, sizeof cs);
  InitChannelSettings(&cs);
  const uint8_t order[20] = {69, 4, 70, 72, 38, 39, 200, 2, 73, 75, 71, 74};
  EXPECT_EQ(0, std::memcmp(cs.moduleOrder, order, 20));
  EXPECT_EQ(cs.flags, 0x400000u);
  EXPECT_EQ(cs.volume, 32767);
  EXPECT_EQ(cs.gain, 32767);
  EXPECT_EQ(cs.rightVolume, -131072);
  EXPECT_EQ(cs.pan, 0);
  EXPECT_EQ(cs.auxSends, nullptr);
  EXPECT_EQ(cs.effectChain, nullptr);
  const float freq[4] = {100.0f, 1000.0f, 10000.0f, 5000.0f};
  const int type[4] = {1, 0, 2, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(cs.eq.bands[i].frequency, freq[i]) << i;
    EXPECT_EQ(cs.eq.bands[i].type, type[i]) << i;
    EXPECT_EQ(cs.eq.bands[i].gainDb, 0.0f);
    EXPECT_EQ(cs.eq.bands[i].width, 1.0f);
  }
  const float dyn[5] = {50.0f, 150.0f, -10.0f, 1.0f, -100.0f};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(cs.dynamics.w[i].f, dyn[i]);
  EXPECT_EQ(cs.dynamics.w[5].i, 0);
  EXPECT_EQ(cs.dynamics.w[6].i, -20);
  EXPECT_EQ(cs.dynamics.w[7].i, 1);
  EXPECT_EQ(cs.dynamics.w[29].u, 0u);
  EXPECT_EQ(cs.echo.delayMs, 250.0f);
  EXPECT_EQ(cs.echo.feedback, 9830);
  EXPECT_EQ(cs.echo.mode, 1);
  EXPECT_EQ(cs.echo.wet, 32767);
  EXPECT_EQ(cs.echo.dry, 32767);
  EXPECT_EQ(cs.echo.buffer, nullptr);
  EXPECT_EQ(cs.echoState.reverbTime, 20.0f);
  EXPECT_EQ(cs.echoState.reverbRange, 1500.0f);
  EXPECT_EQ(cs.echoState.damping, 0.75f);
  EXPECT_EQ(cs.echoState.lines, nullptr);
}

TEST_F(ChannelSettingsTest, TheSurroundPanningStartsAtItsDefaults) {
  ChannelSettings cs;
  std::memset(static_cast<void*>(&cs), 0x5A, sizeof cs);
  InitChannelSettings(&cs);
  const SurroundPanSettings& s = cs.surround;
  const int32_t x[5] = {500, 400, 600, 300, 700};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.XSourcePositionStatic[i], x[i]);
    EXPECT_EQ(s.XSourcePosition[i], x[i]);
    EXPECT_EQ(s.SourcePositionCopy[i], x[i]);
    EXPECT_EQ(s.YSourcePositionStatic[i], 220);
    EXPECT_EQ(s.YSourcePosition[i], 220);
    EXPECT_EQ(s.SourcePositionCopy[5 + i], 220);
  }
  EXPECT_EQ(s.WindowOpen, 0);
  EXPECT_EQ(s.FieldZoom, 2);
  EXPECT_EQ(s.FadeOffset, 1.0f);
  EXPECT_EQ(s.FadeCurvePara, 68.0f);
  EXPECT_EQ(s.FadeLenght, 40);
  EXPECT_EQ(s.SigmaConstLevel, 0.0f);
  EXPECT_EQ(s.LfeOn, 0);
  EXPECT_EQ(s.ShowFlags, 1u);
  EXPECT_EQ(s.ShowSpeakerNames, 1);
  EXPECT_EQ(s.ShowSoundField, 1);
  for (float v : s.TrackOffset) EXPECT_EQ(v, 1.0f);
  for (const auto& m : s.MatrixVol) EXPECT_EQ(m[0] + m[1], 0.0f);
  EXPECT_EQ(s.PannerWindow, nullptr);
  EXPECT_EQ(s.Runtime, nullptr);
  EXPECT_EQ(s.SourceMode, 5);
  EXPECT_EQ(s.PannerMode, 0);
  EXPECT_EQ(s.SurroundGroup, 0);
  EXPECT_EQ(s.ParallelVectorX, 200.0f);
  EXPECT_EQ(s.ParallelVectorY, 0.0f);
  EXPECT_EQ(s.CenterLevel, 1.0f);
  EXPECT_EQ(s.PanLawLevel, 3.0f);
  for (uint32_t f : s.ChannelFlags) EXPECT_EQ(f, 0u);
  InitSurroundPanSettings(nullptr);  // nothing for null
}

TEST_F(ChannelSettingsTest, BandsAfterTheFourthGetTheLastDefault) {
  EqBandParams bands[6];
  InitEqBands(bands, 6);
  EXPECT_EQ(bands[4].frequency, 5000.0f);
  EXPECT_EQ(bands[5].type, 0);
}

TEST_F(ChannelSettingsTest, MasterSectionLookupByIndexAndKind) {
  MasterSection* m = GetMasterSection(&vip, 0, 0);
  ASSERT_NE(m, nullptr);
  // A fresh record is all zeros until the mixer reset or the file fills it.
  const auto* bytes = reinterpret_cast<const uint8_t*>(m);
  for (size_t i = 0; i < sizeof(MasterSection); ++i) ASSERT_EQ(bytes[i], 0) << i;
  struct Case {
    ProjektInfo* project;
    int index;
    int anyKind;
    bool master;
  };
  const Case cases[] = {
      {&vip, 0xFFFF, 0, true}, {&vip, -1, 0, true},    {&vip, 1, 0, false},
      {&vip, 2, 1, false},     {&wave, 0, 0, false},   {&wave, 0, 1, true},
      {nullptr, 0, 1, false},
  };
  for (const Case& c : cases) {
    MasterSection* got = GetMasterSection(c.project, c.index, c.anyKind);
    EXPECT_EQ(got != nullptr, c.master) << c.index << " " << c.anyKind;
    if (c.project == &vip && c.master) EXPECT_EQ(got, m);
  }
  EXPECT_EQ(GetMasterSectionForOutput(&vip, 3), nullptr);
  m->output = 3;
  EXPECT_EQ(GetMasterSectionForOutput(&vip, 3), m);
}

TEST_F(ChannelSettingsTest, MixerResetFillsTheMasterAndKeepsItsMasterBit) {
  MasterSection* m = GetMasterSection(&vip, 0, 0);
  m->flags = kStripMasterTrack | 0x2;
  m->volume = 100;
  ResetProjectMixer(&vip, 0);
  EXPECT_EQ(m->flags, kStripMasterTrack | kStripEqOff);
  EXPECT_EQ(m->volume, 32767);
  EXPECT_EQ(m->rightVolume, 32767);  // the same as volume after a reset
}

TEST_F(ChannelSettingsTest, TrackResetKeepsMasterBitAndOutput) {
  for (bool master : {false, true}) {
    ChannelSettings* cs = GetTrackChannelSettings(&a, 1);
    cs->flags = (master ? kStripMasterTrack : 0) | 0x800;
    cs->output = 5;
    cs->volume = 12;
    ResetTrackChannelSettings(&vip, &a, cs, 0);
    EXPECT_EQ(cs->flags, master ? kStripMasterTrack : 0x400040u);
    EXPECT_EQ(cs->output, 5);
    EXPECT_EQ(cs->volume, 32767);
    // 250 ms at 48 kHz, interleaved stereo.
    EXPECT_EQ(cs->echo.delayLength, 24000);
  }
}

TEST_F(ChannelSettingsTest, CopyWithLevelsOnlyTakesVolumePanAndGain) {
  ChannelSettings* dst = GetTrackChannelSettings(&a, 1);
  ChannelSettings* src = GetTrackChannelSettings(&b, 1);
  src->volume = 1000;
  src->pan = -2000;
  src->gain = 3000;
  src->eq.bands[0].gainDb = 6.0f;
  src->dynamics.w[kDynRatio].f = 4.0f;
  src->flags = 0x800;
  CopyTrackChannelSettings(&vip, &a, &b, kCopyLevelsOnly);
  EXPECT_EQ(dst->volume, 1000);
  EXPECT_EQ(dst->pan, -2000);
  EXPECT_EQ(dst->gain, 3000);
  EXPECT_EQ(dst->eq.bands[0].gainDb, 0.0f);
  EXPECT_EQ(dst->dynamics.w[kDynRatio].f, 1.0f);
  EXPECT_EQ(dst->flags, 0x400000u);
}

TEST_F(ChannelSettingsTest, FullCopyOwnsNothingOfTheSource) {
  ChannelSettings* dst = GetTrackChannelSettings(&a, 1);
  ChannelSettings* src = GetTrackChannelSettings(&b, 1);
  src->eq.bands[2].gainDb = -3.0f;
  src->echo.flags |= kEchoActive;
  ASSERT_EQ(SetupEcho(&vip, &src->echo, &src->echoState, 0.3f, 0), 1);
  AddVstPlugin(&src->prePlugins, 64, kVstPluginOn);
  dst->output = 7;
  CopyTrackChannelSettings(&vip, &a, &b, kCopyReinit | kCopyPlugins);
  EXPECT_EQ(dst->eq.bands[2].gainDb, -3.0f);
  EXPECT_EQ(dst->output, 7);  // routing words only with 0x400000
  ASSERT_NE(dst->echo.buffer, nullptr);
  EXPECT_NE(dst->echo.buffer, src->echo.buffer);
  EXPECT_NE(dst->echoState.lines, src->echoState.lines);
  ASSERT_EQ(dst->prePlugins.count, 1);
  EXPECT_NE(dst->prePlugins.slots[0], src->prePlugins.slots[0]);
  CopyTrackChannelSettings(&vip, &a, &b, kCopyRouting | kCopyReinit);
  EXPECT_EQ(dst->output, src->output);
  EXPECT_EQ(dst->prePlugins.count, 0);  // plug-ins only with 0x20000
}

// The send list grows and shrinks keeping its first entries, new entries
// send nothing, and a copy takes the sends only with flag 0x80000 and then
// owns its own list.
TEST_F(ChannelSettingsTest, SendListKeepsItsEntriesAndIsCopiedOnlyOnRequest) {
  ChannelSettings* src = GetTrackChannelSettings(&b, 1);
  int count = -1;
  EXPECT_EQ(ChannelAuxSends(src, &count), nullptr);
  EXPECT_EQ(count, 0);
  ASSERT_TRUE(SetAuxSend(src, 2, AuxSendEntry{3, 0x2, 0.5f}));
  const AuxSendEntry* e = ChannelAuxSends(src, &count);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(e[0].gain, 0.0f);  // grown: no gain, no send
  EXPECT_EQ(e[2].target, 3);
  EXPECT_TRUE(SetAuxSendListFlags(src, 0x1));
  ASSERT_TRUE(ResizeAuxSendList(src, 5));
  e = ChannelAuxSends(src, &count);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(e[2].gain, 0.5f);
  EXPECT_EQ(ChannelAuxSendListFlags(src), 0x1u);
  for (int bad : {-1, kMaxAuxSendEntries + 1}) EXPECT_FALSE(ResizeAuxSendList(src, bad));
  EXPECT_EQ(src->auxSends->count, 5);

  ChannelSettings* dst = GetTrackChannelSettings(&a, 1);
  CopyTrackChannelSettings(&vip, &a, &b, kCopyReinit);
  EXPECT_EQ(dst->auxSends, nullptr);
  CopyTrackChannelSettings(&vip, &a, &b, kCopyReinit | kCopyAuxSends);
  ASSERT_NE(dst->auxSends, nullptr);
  EXPECT_NE(dst->auxSends, src->auxSends);
  EXPECT_EQ(
      0, std::memcmp(dst->auxSends, src->auxSends, sizeof(AuxSendList) + 4 * sizeof(AuxSendEntry)));
  ASSERT_TRUE(ResizeAuxSendList(src, 0));
  EXPECT_EQ(src->auxSends, nullptr);
  EXPECT_FALSE(SetAuxSendListFlags(src, 0x1));
}

TEST_F(ChannelSettingsTest, CopyLeavesMasterTracksAlone) {
  ChannelSettings* dst = GetTrackChannelSettings(&a, 1);
  ChannelSettings* src = GetTrackChannelSettings(&b, 1);
  src->volume = 5;
  dst->flags |= kStripMasterTrack;
  CopyTrackChannelSettings(&vip, &a, &b, kCopyLevelsOnly);
  EXPECT_EQ(dst->volume, 32767);
  dst->flags &= ~kStripMasterTrack;
  src->flags |= kStripMasterTrack;
  CopyTrackChannelSettings(&vip, &a, &b, kCopyLevelsOnly);
  EXPECT_EQ(dst->volume, 32767);
}

TEST_F(ChannelSettingsTest, ObjectEqualizerIsReleasedOnlyAtItsDefaults) {
  struct Case {
    const char* what;
    void (*edit)(PlayListEntry*, ObjectFxState*);
    bool released;
  };
  const Case cases[] = {
      {"back at defaults", [](PlayListEntry*, ObjectFxState* fx) { fx->bands[1].gainDb = 0.0f; },
       true},
      {"object keeps records", [](PlayListEntry* o, ObjectFxState*) { o->ple_Flags |= 0x400; },
       false},
      {"output gain", [](PlayListEntry*, ObjectFxState* fx) { fx->outputGainDb = 0.5f; }, false},
      {"moved band", [](PlayListEntry*, ObjectFxState* fx) { fx->bands[3].frequency = 4000; },
       false},
      {"biquad band", [](PlayListEntry*, ObjectFxState* fx) { fx->bands[0].type = 4; }, false},
  };
  for (const Case& c : cases) {
    PlayListEntry object{};
    ObjectFxState* fx = GetObjectFxState(&object);
    ASSERT_NE(fx, nullptr);
    fx->bands[1].gainDb = 3.0f;
    c.edit(&object, fx);
    ReleaseObjectFxStateIfDefault(&object);
    EXPECT_EQ(object.ple_Equalizer == nullptr, c.released) << c.what;
    FreeObjectFxState(&object);
  }
}

TEST_F(ChannelSettingsTest, DynamicsActivityAsTheStripTestsIt) {
  DynamicsSettings d;
  InitDynamicsDefaults(&d);
  EXPECT_FALSE(DynamicsActive(&d, 0));
  d.w[kDynRatio].f = 2.0f;
  EXPECT_TRUE(DynamicsActive(&d, 0));
  d.w[kDynRatio].f = 1.0f;
  d.w[kDynGateDb].f = -60.0f;
  EXPECT_TRUE(DynamicsActive(&d, 0));
  d.w[kDynGateDb].f = -100.0f;
  d.w[kDynMakeUpDb].f = 0.00005f;
  EXPECT_FALSE(DynamicsActive(&d, 0));
  d.w[kDynMakeUpDb].f = 0.5f;
  EXPECT_TRUE(DynamicsActive(&d, 0));
}

TEST_F(ChannelSettingsTest, ClearingSectionsZeroesOrFlushesPerChannel) {
  FilterSection s;
  for (float& w : s.words) w = 0.25f;
  s.words[7] = 1e-20f;  // tiny: flushed
  s.words[9] = 1e-20f;
  ClearFilterSections(&s, 1, 1);
  for (int w : {6, 7, 10, 11}) EXPECT_EQ(s.words[w], 0.0f) << w;
  EXPECT_EQ(s.words[8], 0.25f);
  EXPECT_EQ(s.words[9], 0.0f);  // flushed, not kept
  EXPECT_EQ(s.words[0], 0.25f);
  EXPECT_EQ(s.words[14], 0.25f);
}

}  // namespace

namespace {

ProjektInfo* gTemplate = nullptr;
ProjektInfo* TemplateProject() { return gTemplate; }

// A reset with the template takes the template project's first track on a
// virtual project, and leaves special projects and master tracks alone.
TEST_F(ChannelSettingsTest, ResetWithTheTemplateTakesItsFirstTrack) {
  ProjektInfo templ{};
  templ.pi_Kind = 2;
  ListInitRaw(&templ.pi_Samples, nullptr);
  SampleInfo first{};
  ListAddTail(&templ.pi_Samples, &first.si_Node, nullptr, 0);
  ChannelSettings* from = GetTrackChannelSettings(&first, 1);
  from->eq.bands[0].gainDb = 4.0f;
  from->volume = 111;
  gTemplate = &templ;
  SetTemplateProjectLookup(&TemplateProject);
  struct Case {
    uint32_t projectFlags;
    bool templated;
  };
  for (const Case& c : {Case{0, true}, Case{0x4000000, false}}) {
    vip.pi_Flags = c.projectFlags;
    ChannelSettings* cs = GetTrackChannelSettings(&a, 1);
    cs->volume = 5;
    ResetTrackChannelSettings(&vip, &a, cs, 1);
    EXPECT_EQ(cs->volume, c.templated ? 111 : 32767) << c.projectFlags;
    EXPECT_EQ(cs->eq.bands[0].gainDb, c.templated ? 4.0f : 0.0f);
    // Without useTemplate: the built-in template only.
    ResetTrackChannelSettings(&vip, &a, cs, 0);
    EXPECT_EQ(cs->volume, 32767);
  }
  vip.pi_Flags = 0;
  SetTemplateProjectLookup(nullptr);
  gTemplate = nullptr;
  ListRemove(&first.si_Node, nullptr, 0);
}

// The routing copy: bit 0 of the source's extra track flags keeps the
// destination's output unless the flags are copied along (0x1000 whole,
// 0x2000 without 0x3D70 and keeping the destination's link bit).
TEST_F(ChannelSettingsTest, RoutingCopyFollowsTheExtraTrackFlags) {
  struct Case {
    unsigned flags;
    int32_t srcKind, output, kind;
    bool linked;
  };
  const Case cases[] = {
      {kCopyRouting, 0x1, 7, 0x0, false},
      {kCopyRouting, 0x0, 3, 0x0, false},
      {kCopyRouting | kCopyTrackFlagsWhole, 0x3D71, 3, 0x3D71, false},
      {kCopyRouting | kCopyTrackFlagsMasked, 0x3D71, 3, 0x1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    ChannelSettings* dst = GetTrackChannelSettings(&a, 1);
    ChannelSettings* src = GetTrackChannelSettings(&b, 1);
    dst->output = 7;
    dst->flags |= kStripLinked;
    a.si_TrackKind = 0;
    src->output = 3;
    src->flags &= ~kStripLinked;
    b.si_TrackKind = c.srcKind;
    CopyTrackChannelSettings(&vip, &a, &b, c.flags);
    EXPECT_EQ(dst->output, c.output);
    EXPECT_EQ(a.si_TrackKind, c.kind);
    EXPECT_EQ((dst->flags & kStripLinked) != 0, c.linked);
  }
}

// The routing words beside the record go with a routing copy only, with
// the output when the output rule lets it go.
int gRoutingCalls = 0;
bool gRoutingOutput = false;
bool gTypeChanged = false;
bool RecordRoutingCopy(SampleInfo*, SampleInfo*, bool withOutput) {
  ++gRoutingCalls;
  gRoutingOutput = withOutput;
  return gTypeChanged;
}

TEST_F(ChannelSettingsTest, RoutingWordsAreCopiedOnlyWithTheRoutingCopy) {
  const TrackRoutingCopy saved = GetTrackRoutingCopy();
  SetTrackRoutingCopy(&RecordRoutingCopy);
  struct Case {
    unsigned flags;
    int32_t srcKind;
    int calls;
    bool output;
  };
  const Case cases[] = {
      {kCopyReinit, 0, 0, false},
      {kCopyLevelsOnly, 0, 0, false},
      {kCopyRouting, 0, 1, true},
      {kCopyRouting, 1, 1, false},
      {kCopyRouting | kCopyTrackFlagsMasked, 1, 1, true},
  };
  GetTrackChannelSettings(&a, 1);
  GetTrackChannelSettings(&b, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    gRoutingCalls = 0;
    gRoutingOutput = !c.output;
    b.si_TrackKind = c.srcKind;
    CopyTrackChannelSettings(&vip, &a, &b, c.flags);
    EXPECT_EQ(gRoutingCalls, c.calls);
    if (c.calls) EXPECT_EQ(gRoutingOutput, c.output);
  }
  SetTrackRoutingCopy(saved);
}

// The play word after a routing copy: with kCopyMuteSolo the source's mute
// and solo bits, else a changed type word disarms the destination; a copy
// of the extra track flags leaves the play word alone.
TEST_F(ChannelSettingsTest, RoutingCopyCarriesMuteAndSoloOrDisarmsANewKind) {
  const TrackRoutingCopy saved = GetTrackRoutingCopy();
  SetTrackRoutingCopy(&RecordRoutingCopy);
  struct Case {
    unsigned flags;
    bool typeChanged;
    uint32_t expected;
  };
  // The destination starts muted and armed (0x101), the source soloed with
  // an implicit mute (0x14).
  const Case cases[] = {
      {kCopyRouting, false, 0x101},
      {kCopyRouting, true, 0x001},
      {kCopyRouting | kCopyMuteSolo, true, 0x104},
      {kCopyRouting | kCopyTrackFlagsWhole, true, 0x101},
      {kCopyRouting | kCopyTrackFlagsMasked | kCopyMuteSolo, true, 0x101},
      {kCopyReinit, true, 0x101},
  };
  GetTrackChannelSettings(&a, 1);
  GetTrackChannelSettings(&b, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    a.si_TrackFlags = 0x101;
    b.si_TrackFlags = 0x14;
    gTypeChanged = c.typeChanged;
    CopyTrackChannelSettings(&vip, &a, &b, c.flags);
    EXPECT_EQ(a.si_TrackFlags, c.expected);
  }
  gTypeChanged = false;
  SetTrackRoutingCopy(saved);
}

}  // namespace

// With the extra track flags the routing copy takes the source's
// instrument and its routing table (the track's second send list): whole
// always, masked only while the plug-in host still finds the instrument;
// without them the destination keeps its own.
int gPresentInstrument = 0;
bool InstrumentPresent(ProjektInfo*, int instrument) { return instrument == gPresentInstrument; }

TEST_F(ChannelSettingsTest, RoutingCopyTakesTheInstrumentWithItsRoutingTable) {
  const InstrumentPresence saved = GetInstrumentPresenceProbe();
  struct Case {
    unsigned flags;
    bool probe;
    int present;
    bool copied;
  };
  const Case cases[] = {
      {kCopyRouting, true, 3, false},
      {kCopyRouting | kCopyTrackFlagsWhole, false, 0, true},
      {kCopyRouting | kCopyTrackFlagsMasked, true, 3, true},
      {kCopyRouting | kCopyTrackFlagsMasked, true, 9, false},   // gone from the project
      {kCopyRouting | kCopyTrackFlagsMasked, false, 0, false},  // no host: never found
      {kCopyReinit | kCopyTrackFlagsWhole, false, 0, false},    // no routing copy
  };
  GetTrackChannelSettings(&a, 1);
  GetTrackChannelSettings(&b, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    SetInstrumentPresenceProbe(c.probe ? &InstrumentPresent : nullptr);
    gPresentInstrument = c.present;
    a.si_Instrument = 1;
    a.si_InputRouteCount = 2;
    a.si_InputRoutes[0][2] = 0x11;
    a.si_InputRoutes[1][2] = 0x12;
    b.si_Instrument = 3;
    b.si_InputRouteCount = 1;
    b.si_InputRoutes[0][0] = 7;
    b.si_InputRoutes[0][2] = 0x03;
    CopyTrackChannelSettings(&vip, &a, &b, c.flags);
    EXPECT_EQ(a.si_Instrument, c.copied ? 3 : 1);
    EXPECT_EQ(a.si_InputRouteCount, c.copied ? 1 : 2);
    EXPECT_EQ(a.si_InputRoutes[0][2], c.copied ? 0x03 : 0x11);
    EXPECT_EQ(a.si_InputRoutes[1][2], c.copied ? 0 : 0x12);  // the rest of the table cleared
  }
  // A damaged count in the source copies at most the table.
  b.si_InputRouteCount = 1 << 20;
  CopyTrackChannelSettings(&vip, &a, &b, kCopyRouting | kCopyTrackFlagsWhole);
  EXPECT_EQ(a.si_InputRouteCount, kMaxTrackInputRoutes);
  SetInstrumentPresenceProbe(saved);
}
