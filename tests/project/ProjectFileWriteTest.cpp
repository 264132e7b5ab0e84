// Writing virtual project files: the bytes against the layouts, the round
// trip, the header's master rules and a failing write.
#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/EffectChainRelease.h"
#include <filesystem>

#include "arranger/model/MarkerEntries.h"
#include "core/Memory.h"
#include "core/WaveMetadata.h"
#include "project/ProjectFileMarkers.h"
#include "project/ProjectFileMidi.h"
#include "project/ProjectFileTracks.h"
#include "project/RubberCurves.h"
#include "tests/project/ProjectFileFixture.h"

namespace {

void Label(SampleInfo* t, const char* label) {
  std::snprintf(t->si_Label, sizeof t->si_Label, "%s", label);
}

void Normalise(SampleInfo* t) {
  t->si_Flags2 = 0;
  t->si_MidiInDevice = 998;
  t->si_MidiOutDevice = 0;
  if (t->si_Extension) t->si_Extension->se_Path[0] = 0;
  for (TrackView& v : t->si_Displays) v.h = 40;
}

RubberCurve* Curve(SampleInfo* t, int id, std::initializer_list<std::pair<int64_t, float>> points) {
  RubberCurve* c = FindRubberCurve(&t->si_Curves, &t->si_CurveCount, id, 1);
  for (auto [pos, value] : points) {
    auto* e = CreateRubberListEntry(__FILE__, __LINE__);
    e->rle_Position = pos;
    e->rle_Value = value;
    ListAddTail(&c->rc_Points, &e->rle_Node, &c->rc_PointCount, 0);
  }
  return c;
}

// "trci" of the layout for a track of the fixture.
Bytes Trci(ProjektInfo* p, SampleInfo* t, bool master) {
  Rec r(788);
  r.i32(0, master ? 0x20000 : 0);
  const float k[8] = {1.0f, 90.0f, 1.0f, 0, 0, 0, -100.0f, -100.0f};
  for (int i = 0; i < 8; ++i) r.f32(4 + 4 * i, k[i]);
  r.i32(40, static_cast<int32_t>(t->si_Flags2 & ~0x200u)).text(44, t->si_Label);
  r.i32(36, 32767);  // the volume at 0 dB
  r.i32(92, 4).i32(96, t->si_MidiInDevice).i32(100, t->si_MidiOutDevice);
  for (int i = 0; i < 4; ++i) r.byte(116 + i, 255);
  r.f32(120, 1500.0f).f32(124, 20.0f).f32(128, 0.75f);  // the echo set-up's parameters
  r.text(136, t->si_Label);
  for (int d = 0; d < 3; ++d) r.i32(264 + 4 * d, t->si_Displays[d].h);
  r.i32(316, 32767)
      .i32(320, static_cast<int32_t>(static_cast<uint32_t>(t->si_TrackKind) & ~0x3D71u));
  r.i32(628, p->pi_ProjectId).i32(632, p->pi_ProjectIdMark).i32(664, 10017);
  r.i32(680, static_cast<int32_t>(t->si_Identity))
      .i32(684, t->si_TrackId)
      .i32(696, -1)
      .i32(700, -1);
  for (int i = 0; i < 4; ++i) r.i32(716 + 4 * i, 1);
  r.i32(784, t->si_CurrentCurve);
  return Chunk("trci", r);
}

// A fresh channel record's surround panning.
Bytes Tsur() {
  Rec r(636);
  const int first[5] = {500, 400, 600, 300, 700};
  for (int i = 0; i < 5; ++i) r.i32(4 * i, first[i]);
  for (int w = 5; w <= 9; ++w) r.i32(4 * w, 220);
  r.f32(40, 1.0f).f32(44, 68.0f).i32(48, 40);
  for (int w : {20, 21, 22}) r.i32(4 * w, 1);  // the display switches
  for (int w = 24; w <= 55; ++w) r.f32(4 * w, 1.0f);
  r.i32(224, 2).i32(228, 5).f32(236, 200.0f).f32(244, 1.0f).f32(376, 3.0f);
  return Chunk("tsur", r);
}

Bytes MixerChunks() {
  Bytes out;
  for (const char* id : {"teq1", "teq2", "teq3", "teq4"}) out = Cat({out, Chunk(id, Bytes(16))});
  for (const char* id : {"tpq1", "tpq3", "tpq5", "tpq7"}) out = Cat({out, Chunk(id, Bytes(60))});
  return Cat({out, Chunk("tcmp", Bytes(120)), Chunk("teco", Bytes(56))});
}

// The master section of a project that never had one read.
Bytes MasterSectionDefaults() {
  Bytes out;
  for (const char* id : {"teq1", "teq2", "teq3", "teq4"}) out = Cat({out, Chunk(id, Bytes(16))});
  for (const char* id : {"tpq1", "tpq2", "tpq3", "tpq4"}) out = Cat({out, Chunk(id, Bytes(60))});
  return Cat({out, Chunk("comp", Bytes(120))});
}

Bytes Cntr(int number, const RubberCurve* c) {
  Rec r(104);
  r.i32(0, number).i32(4, -1).i32(8, static_cast<int32_t>(c->rc_Flags)).i32(12, -1);
  r.i32(16, static_cast<int32_t>(c->rc_Colour)).i32(96, c->rc_PlaybackWords[0]).i32(100, c->rc_Id);
  return Chunk("cntr", r);
}

Bytes Rubb(int number, int64_t pos, float value) {
  Rec r(24);
  r.i64(0, pos).i32(8, static_cast<int32_t>(value)).i32(16, number).f32(20, value);
  return Chunk("rubb", r);
}

}  // namespace

TEST_F(ProjectFileTest, WrittenVirtualProjectMatchesTheLayoutsByteForByte) {
  ProjektInfo* p = NewVip(1);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->pi_Mode, 2);
  SetProjectMarkedWord(p, 0x1234567);
  p->pi_Length = 44100 * 200;
  p->pi_RangeInfo.ri_Left = 100;
  p->pi_RangeInfo.ri_Right = 0x80000000ll;  // beyond the legacy limit
  SampleInfo* t = TrackAt(p, 0);
  SampleInfo* m = TrackAt(p, 1);
  Normalise(t);
  Normalise(m);
  Label(t, "Bass");
  Label(m, "Master");
  t->si_Identity = 777;
  RubberCurve* vol = Curve(t, 0, {{0, 1.0f}, {1000, 0.5f}});
  RubberCurve* other = Curve(t, 21, {{5, -3.0f}});
  SetWaveInfoTag(p, 0, "Song");  // odd item: padded
  MarkerListEntry* range = AddRange(p, 300, 900, "Verse");
  range->mle_CueId = -500;
  range->mle_Number2 = 600;
  MidiObject midi;
  midi.number = 4;  // written as 1, the first in the list
  midi.name = "Drums";
  midi.tempo = 100.0;
  midi.ticksPerQuarter = 96;
  midi.length = 44100;
  MidiEvent note{};
  note.message = 0x7F2499;
  note.time = 0.25;
  note.quarterPos = 0.5;
  midi.events.push_back(note);
  ASSERT_TRUE(SetProjectMidiObjects(p, {midi}));
  const auto path = dir / "Song.VIP";
  const uint32_t state = p->pi_State;  // before the written mark
  ReleaseMasterAudioFX(p);  // the effect lists have their own tests (ProjectFileEffectsTest)
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  const Bytes actual = ReadBytes(path);

  Rec svip(440);
  svip.i64(0, p->pi_Length)
      .i32(8, 1)
      .i32(12, p->pi_TemplateIndex)
      .i32(16, 44100)
      .i32(20, 0x0002010A);
  for (int d = 0; d < 3; ++d) svip.i32(40 + 4 * d, p->pi_VisibleStartChannels[d]);
  for (int d = 0; d < 3; ++d) svip.i32(52 + 4 * d, p->pi_VisibleEndChannels[d]);
  svip.i32(64, 100).i32(68, 0x78000000).i32(72, 5).text(76, path.c_str());
  svip.i32(384, 10017).i32(388, 2).i32(392, 0).i64(400, 100).i64(408, 0x80000000ll).i32(432, 5);
  Rec proi(1560);
  proi.i32(0, 1).i32(4, 0).i32(20, 44100).i32(24, 4).i32(28, 4).f32(32, 120.0f).i32(36, 384);
  proi.i32(40, static_cast<int32_t>(p->pi_SamplesPerBeat))
      .i16(50, static_cast<int16_t>(p->pi_TimeFormat));
  proi.i32(188, static_cast<int32_t>(state))
      .f32(472, 1.0f)
      .i32(480, static_cast<int32_t>(p->pi_CreatedTime));
  proi.i32(492, 1).f32(512, 90.0f).f32(516, 90.0f).f32(528, -100.0f).f32(532, -100.0f).i32(536, 1);
  proi.i32(1080, 1).i32(1084, 10017).i32(1088, -1).f64(1096, p->pi_SamplesPerBeat);
  proi.i32(1148, 0x1234567).i32(1152, ProjectIdMark(0x1234567)).f32(1224, 440.0f).f64(1528, 120.0);
  // The master's main values from its record: here a zero-filled one (no
  // mixer reset runs in these tests), level word 0 written as 32768 / 65535.
  const MasterSection* master = ExistingMasterSection(p);
  ASSERT_NE(master, nullptr);
  ASSERT_EQ(master->volume, 0);
  proi.i32(500, static_cast<int32_t>(master->flags & ~0x20020000u));
  proi.f32(504, 32768.0f / 65535.0f).f32(508, 32768.0f / 65535.0f);
  Bytes slots;
  for (int d = 0; d < 3; ++d)
    for (int j = 0; j < 4; ++j)
      slots = Cat({slots, Chunk("stve", Rec(104).i32(0, d).i32(4, j)),
                   Chunk("stvz", Rec(104).i32(0, d).i32(4, j))});
  Bytes expected =
      Form(Cat({
          Chunk("SVIP", svip),
          List("phys", {}),
          List("mdrl", {}),
          Chunk("mpli",
                Chunk("mprj",
                      Cat({Chunk("mphd", Rec(304)
                                             .i32(0, 1)
                                             .text(4, "Drums")
                                             .i32(264, 4)
                                             .i32(268, 4)
                                             .f64(272, 100.0)
                                             .i32(280, 96)
                                             .i32(284, 1)
                                             .i32(288, 44100)),
                           Chunk("mevt", Rec(48).i32(8, 0x7F2499).f64(16, 0.25).f64(24, 0.5))}))),
          List("trks", Cat({List("trck", Cat({Trci(p, t, false), Tsur(), MixerChunks(),
                                              Cntr(0, vol), Rubb(0, 0, 1.0f), Rubb(0, 1000, 0.5f),
                                              Cntr(2, other), Rubb(2, 5, -3.0f)})),
                            List("trcm", Cat({Trci(p, m, true), Tsur(), MixerChunks()}))})),
          List("rngs", Chunk("rnge", Rec(368)
                                         .i64(0, 300)
                                         .i64(8, 900)
                                         .i32(16, 600)
                                         .i32(20, -500)
                                         .text(40, "Verse")
                                         .i32(76, -1)
                                         .i32(92, 0x10))),
          List("crss", {}),
          List("crsd", {}),
          List("stvl", slots),
          Chunk("PROI", proi),
          MasterSectionDefaults(),
          List("INFO", Chunk("INAM", Bytes{'S', 'o', 'n', 'g', 0})),
      }));
  // The time of the save is the clock's.
  const auto proiAt =
      std::search(actual.begin(), actual.end(), "PROI", "PROI" + 4) - actual.begin();
  ASSERT_LT(static_cast<size_t>(proiAt) + 8 + 488, actual.size());
  std::copy_n(actual.begin() + proiAt + 8 + 484, 4, expected.begin() + proiAt + 8 + 484);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i)
    ASSERT_EQ(actual[i], expected[i]) << "first difference at byte " << i;
}

TEST_F(ProjectFileTest, HeaderCountsTracksWithoutTheMasterAndStoresItsPosition) {
  struct Case {
    int tracks, masterPosition;
    int32_t count, flags, stored;
  } cases[] = {{4, 3, 3, 2, 3}, {4, 0, 4, 2, 0}, {2, 1, 1, 2, 1}};
  for (const Case& c : cases) {
    ProjektInfo* p = NewVip(c.tracks, c.masterPosition);
    ASSERT_NE(p, nullptr);
    const auto path = dir / "Master.VIP";
    ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
    const Bytes b = ReadBytes(path);
    ASSERT_GT(b.size(), 20u + 440u);
    const uint8_t* h = b.data() + 20;
    EXPECT_EQ(GetI32(h, 8), c.count) << c.tracks << "/" << c.masterPosition;
    EXPECT_EQ(GetI32(h, 388), c.flags);
    EXPECT_EQ(GetI32(h, 392), c.stored);
    ProjektInfo* back = Read(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->pi_Mode, p->pi_Mode);
    const int masterIndex = c.masterPosition ? c.masterPosition - 1 : p->pi_Mode - 1;
    EXPECT_EQ(back->pi_MasterSettings, TrackAt(back, masterIndex));
  }
}

TEST_F(ProjectFileTest, VirtualProjectReadsBackEqual) {
  ProjektInfo* p = NewVip(4, 2);
  ASSERT_NE(p, nullptr);
  p->pi_Length = 44100 * 600;
  p->pi_Tempo = 97.25;
  p->pi_BeatsPerBar = 3;
  p->pi_RangeInfo.ri_Left = -5;
  p->pi_RangeInfo.ri_Right = 0x123456789ll;
  p->pi_SecondRange[0] = 7;
  p->pi_SecondRange[1] = 0x100000000ll;
  p->pi_ViewSlots[0][1][2][0] = 3;
  p->pi_ViewSlots[0][1][2][2] = 5;
  p->pi_ViewSlots[0][1][2][3] = 1;  // high word: a full 64-bit position
  p->pi_ViewSlots[0][1][2][6] = 1;
  p->pi_ViewSlots[0][1][2][13] = 99;
  p->pi_ViewSlots[1][2][3][4] = 123;
  p->pi_ViewSlots[1][2][3][10] = -4;
  SetWaveInfoTag(p, 1, "Kommentar äöü");
  SampleInfo* t = TrackAt(p, 0);
  Label(t, "Gitarre Ä");
  t->si_Flags2 = 0x10005;
  t->si_Identity = 42;
  t->si_TrackId = 9;
  t->si_CurrentCurve = 21;
  AllocTrackBuffer(t, 6);
  std::memcpy(t->si_Buffer, "Notiz", 6);
  Curve(t, 0, {{0, 1.0f}, {44100, 20000.5f}, {88200, -32768.0f}});
  RubberCurve* named = Curve(t, 21, {{10, 5.0f}});
  std::snprintf(named->rc_Name, sizeof named->rc_Name, "Filter");
  named->rc_Flags = 3;
  named->rc_Colour = 0xFF00FF;
  Curve(t, 22, {{20, -7.0f}, {30, 8.0f}});
  Curve(t, MakePluginCurveId(2, 5), {{40, 0.25f}});
  Curve(TrackAt(p, 2), 1, {{0, 0.0f}});
  CursorEntryRequest request;
  request.position = 1000;
  request.name = "Strophe";
  request.mode = 1;
  MarkerListEntry* tempo = NewCursorEntry(p, request, 0);
  tempo->mle_KindFlags = 0x100;
  tempo->mle_Tempo = 140.5;
  request.position = 5000;
  request.name = "Track 2";
  MarkerListEntry* cd = NewCursorEntry(p, request, 0);
  cd->mle_KindFlags = 0x200;
  cd->mle_CdText = static_cast<uint8_t*>(MyGlobalAllocMemPtr(1544, 1));
  std::memset(cd->mle_CdText, 0, 1544);
  cd->mle_CdText[0] = 'X';
  cd->mle_CdText[1543] = 'Y';
  request.position = 70;
  request.name = "Zweite";
  NewCursorEntry(p, request, 1);
  MarkerListEntry* range = AddRange(p, 10, 0x200000000ll, "Take 3");
  range->mle_KindFlags = 0x200;
  range->mle_CueId = 1;
  range->mle_Number2 = 2;

  const auto path = dir / "Full.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  ProjektInfo* q = Read(path);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->pi_HasFileName, 1);
  EXPECT_EQ(q->pi_Changes, 0);
  EXPECT_EQ(q->pi_Length, p->pi_Length);
  EXPECT_DOUBLE_EQ(q->pi_Tempo, 97.25);
  EXPECT_EQ(q->pi_BeatsPerBar, 3);
  EXPECT_EQ(q->pi_RangeInfo.ri_Left, -5);
  EXPECT_EQ(q->pi_RangeInfo.ri_Right, 0x123456789ll);
  EXPECT_EQ(q->pi_SecondRange[1], 0x100000000ll);
  EXPECT_EQ(q->pi_CreatedTime, p->pi_CreatedTime);
  EXPECT_STREQ(q->pi_SavedPath, path.c_str());
  for (int g = 0; g < 2; ++g)
    for (int d = 0; d < 3; ++d)
      for (int j = 0; j < 4; ++j)
        for (int w = 0; w < 14; ++w)
          if (w != 7) {
            EXPECT_EQ(q->pi_ViewSlots[g][d][j][w], p->pi_ViewSlots[g][d][j][w]) << g << d << j << w;
          }
  ASSERT_NE(q->pi_InfoTexts[1], nullptr);
  EXPECT_STREQ(q->pi_InfoTexts[1], "Kommentar äöü");
  ASSERT_EQ(q->pi_Mode, p->pi_Mode);
  EXPECT_EQ(q->pi_MasterSettings, TrackAt(q, 1));
  SampleInfo* u = TrackAt(q, 0);
  EXPECT_STREQ(u->si_Label, "Gitarre Ä");
  EXPECT_EQ(u->si_Flags2 & 0x10005u, 0x10005u);
  EXPECT_EQ(u->si_Identity, 42u);
  EXPECT_EQ(u->si_TrackId, 9);
  EXPECT_EQ(u->si_CurrentCurve, 21);
  ASSERT_EQ(u->si_BufferBytes, 6);
  EXPECT_STREQ(reinterpret_cast<char*>(u->si_Buffer), "Notiz");
  // Curves: same ids, points, flags, names and colours, in list order.
  for (int i = 0; i < p->pi_Mode; ++i) {
    ListNode* a = ListFirst(&TrackAt(p, i)->si_Curves);
    ListNode* b = ListFirst(&TrackAt(q, i)->si_Curves);
    for (; a && b; a = ListNext(a), b = ListNext(b)) {
      auto* ca = reinterpret_cast<RubberCurve*>(a);
      auto* cb = reinterpret_cast<RubberCurve*>(b);
      EXPECT_EQ(cb->rc_Id, ca->rc_Id);
      EXPECT_EQ(cb->rc_Flags, ca->rc_Flags);
      EXPECT_EQ(cb->rc_Colour, ca->rc_Colour);
      EXPECT_STREQ(cb->rc_Name, ca->rc_Name);
      ASSERT_EQ(cb->rc_PointCount, ca->rc_PointCount);
      ListNode* pa = ListFirst(&ca->rc_Points);
      ListNode* pb = ListFirst(&cb->rc_Points);
      for (; pa && pb; pa = ListNext(pa), pb = ListNext(pb)) {
        EXPECT_EQ(reinterpret_cast<RubberListEntry*>(pb)->rle_Position,
                  reinterpret_cast<RubberListEntry*>(pa)->rle_Position);
        EXPECT_EQ(reinterpret_cast<RubberListEntry*>(pb)->rle_Value,
                  reinterpret_cast<RubberListEntry*>(pa)->rle_Value);
      }
    }
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
  }
  ASSERT_EQ(q->pi_MarkerCount[0], 2);
  ASSERT_EQ(q->pi_MarkerCount[1], 1);
  auto* m0 = reinterpret_cast<MarkerListEntry*>(ListFirst(&q->pi_Markers[0]));
  auto* m1 = reinterpret_cast<MarkerListEntry*>(ListNext(&m0->mle_Node));
  EXPECT_EQ(m0->mle_Start, 1000);
  EXPECT_STREQ(m0->mle_Name ? m0->mle_Name : m0->mle_ShortName, "Strophe");
  EXPECT_DOUBLE_EQ(m0->mle_Tempo, 140.5);
  EXPECT_EQ(m1->mle_KindFlags, 0x200u);
  ASSERT_NE(m1->mle_CdText, nullptr);
  EXPECT_EQ(m1->mle_CdText[0], 'X');
  EXPECT_EQ(m1->mle_CdText[1543], 'Y');
  ASSERT_EQ(q->pi_RangeCount, 1);
  auto* r = reinterpret_cast<MarkerListEntry*>(ListFirst(&q->pi_Ranges));
  EXPECT_EQ(r->mle_Start, 10);
  EXPECT_EQ(r->mle_End, 0x200000000ll);
  EXPECT_EQ(r->mle_KindFlags, 0x200u);
  EXPECT_EQ(r->mle_CueId, 1);
  EXPECT_EQ(r->mle_Number2, 2);
}

TEST_F(ProjectFileTest, CurvesAreNumberedByKindWithNineteenSkipped) {
  int counter = 2;
  const int kinds[] = {21, 0, 5, 1, 19, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 22, 23};
  std::vector<int> numbers;
  for (int k : kinds) numbers.push_back(CurveFileNumber(k, &counter));
  const std::vector<int> expected = {2, 0,  3,  1,  19, 4,  5,  6,  7,  8,
                                     9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(CurveFileNumber(24, &counter), 20);  // 18 is followed by 20
}

TEST_F(ProjectFileTest, LegacyPositionWordsFollowTheLimit) {
  const struct {
    int64_t value;
    int32_t legacy;
  } cases[] = {
      {0, 0},   {0x78000000, 0x78000000}, {0x78000001, 0x78000000}, {0x300000000ll, 0x78000000},
      {-1, -1}, {-0x100000005ll, -5}};
  for (const auto& c : cases) EXPECT_EQ(LegacyPosition(c.value), c.legacy) << c.value;
}

TEST_F(ProjectFileTest, UsageEventsCountTracksAndRoundTheMinutes) {
  EXPECT_EQ(UsageEventMinutes(125 * 60000), 120);
  EXPECT_EQ(UsageEventMinutes(20000), 1);
  EXPECT_EQ(UsageEventMinutes(37 * 60000 + 5), 30);
  EXPECT_EQ(UsageEventMinutes(10 * 60000), 10);
  static std::vector<std::string> events;
  events.clear();
  projectFileWriteServiceHooks().recordUsageEvent = [](const char* t) { events.push_back(t); };
  ProjektInfo* p = NewVip(8);
  for (int i : {0, 3, 5}) {
    auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
    e->ple_EndZeit = int64_t{44100} * 60 * 125;
    SampleInfo* t = TrackAt(p, i);
    ListAddTail(&t->si_Objects, &e->ple_Node, &t->si_ObjectCount, -2);
  }
  ASSERT_EQ(WriteProjectFile(p, (dir / "U.VIP").c_str(), 0, 0, nullptr, 0, nullptr), 1);
  EXPECT_EQ(events, (std::vector<std::string>{"VIP with 3 used Tracks saved.fct",
                                              "VIP with around 120 min saved.fct"}));
  events.clear();
  ASSERT_EQ(
      WriteProjectFile(p, (dir / "U.VIP").c_str(), 0, 0, nullptr, kWriteNoUsageEvents, nullptr), 1);
  EXPECT_TRUE(events.empty());
  for (int i : {0, 3, 5})
    FreePlayList(&TrackAt(p, i)->si_Objects, &TrackAt(p, i)->si_ObjectCount, 0);
}

TEST_F(ProjectFileTest, FailedWriteLeavesThePreviousFileIntact) {
  ProjektInfo* p = NewVip(3);
  Curve(TrackAt(p, 0), 0, {{0, 1.0f}, {10, 2.0f}});
  const auto path = dir / "Keep.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  const Bytes good = ReadBytes(path);
  Curve(TrackAt(p, 1), 1, {{5, 3.0f}});  // the new state differs
  const auto size = static_cast<int64_t>(good.size());
  for (int64_t n : {int64_t{0}, int64_t{1}, int64_t{8}, int64_t{12}, int64_t{20}, int64_t{459},
                    int64_t{460}, int64_t{2000}, size - 1, size + 20}) {
    projectFileWriteHooks().failAfterBytes = n;
    EXPECT_EQ(WriteProjectFile(p, path.c_str(), 0, 1, nullptr, 0, nullptr), 0) << n;
    EXPECT_EQ(ReadBytes(path), good) << n;
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      files += e.is_regular_file();
    EXPECT_EQ(files, 1u) << "temporary file left behind after " << n;
  }
  projectFileWriteHooks().failAfterBytes = -1;
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  EXPECT_NE(ReadBytes(path), good);
  // The failed writes said so.
  size_t shown = 0;
  for (const auto& r : ui.records())
    shown +=
        r.text.find("Beim Schreiben der Daten ist ein Fehler aufgetreten!") != std::string::npos;
  EXPECT_EQ(shown, 10u);
}

TEST_F(ProjectFileTest, WithoutSourcesOptionLeavesOutThePhysList) {
  // A project with an object on a source, so that both lists have content.
  NewProjektParams r;
  r.np_Length = 1000;
  r.np_Bits = 16;
  r.np_SampleFlags = kSiRam | kSiMono;
  r.np_Name = "Source.rap";
  r.np_Folder = dir.path().c_str();
  ProjektInfo* wave = GlobalNewProjekt(&r);
  ASSERT_NE(wave, nullptr);
  projects.push_back(wave);
  ProjektInfo* p = NewVip(2);
  auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
  e->ple_Project = wave;
  e->ple_Sample = TrackAt(wave, 0);
  SampleInfo* t = TrackAt(p, 0);
  ListAddTail(&t->si_Objects, &e->ple_Node, &t->si_ObjectCount, -2);
  const auto full = dir / "Full.VIP";
  const auto path = dir / "NoPhys.VIP";
  ASSERT_EQ(WriteProjectFile(p, full.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, kWriteNoSources, nullptr), 1);
  ListRemove(&e->ple_Node, &t->si_ObjectCount, -2);
  e->ple_Project = nullptr;
  e->ple_Sample = nullptr;
  FreePlayListEntry(e, 0);
  const char phys[] = "phys";
  const char objs[] = "objs";
  const Bytes with = ReadBytes(full);
  ASSERT_NE(std::search(with.begin(), with.end(), phys, phys + 4), with.end());
  ASSERT_NE(std::search(with.begin(), with.end(), objs, objs + 4), with.end());
  const Bytes b = ReadBytes(path);
  EXPECT_EQ(std::search(b.begin(), b.end(), phys, phys + 4), b.end());
  EXPECT_EQ(std::search(b.begin(), b.end(), objs, objs + 4), b.end()) << "no objects either";
  EXPECT_NE(Read(path), nullptr);
}
