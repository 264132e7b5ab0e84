// The object LISTs of virtual project files: the written bytes against the
// layouts, the round trip, the reading rules (short and long records,
// legacy words, missing and unknown sources, sources shorter than their
// objects, object curves) and the chunks kept for the MIDI and score
// services.
#include <cmath>

#include "AudioEffects/ChannelSettings.h"
#include "AudioEffects/ObjectEcho.h"
#include "arranger/model/ObjectPositions.h"
#include "platform/base/Log.h"
#include "project/ProjectFileStrip.h"
#include "arranger/model/TrackObjectCopy.h"
#include "project/ProjectFileMarkers.h"
#include "project/ProjectFileMidi.h"
#include "project/ProjectFileObjects.h"
#include "project/ProjectFileSetups.h"
#include "tests/project/ProjectFileFixture.h"

namespace {

const char kLongName[] = "Bass line take three, verse two and coda";  // 40 characters

Rec Svip(int32_t tracks, int32_t version = 10017) {
  Rec r(440);
  r.i64(0, 44100 * 300).i32(8, tracks).i32(16, 44100).i32(20, 0x0002010A).i32(72, 5);
  r.i32(384, version).i32(432, 5);
  return r;
}

Bytes Track(const Bytes& objects) {
  return List("trck", Cat({Chunk("trci", Rec(788).i32(316, 32767).i32(664, 10017)), objects}));
}

// An object record as a file of this version writes it, before the fields
// a case sets.
Rec Objc(int32_t source, int64_t start, int64_t end, int64_t sourceStart, int64_t sourceEnd) {
  Rec r(456);
  r.i32(0, source)
      .i32(8, static_cast<int32_t>(sourceStart))
      .i32(12, static_cast<int32_t>(sourceEnd));
  r.i64(16, start).i64(24, end).i32(88, 0xFFFF).f32(152, 1.0f).i32(164, -1);
  r.f32(192, 0.5f).f32(196, 0.5f).f32(336, 1.0f).i32(340, -1).i32(344, -1);
  r.i32(356, 0xFFFF).f32(364, 1.0f).i32(412, 10017).i64(432, sourceStart).i64(440, sourceEnd);
  r.i32(448, -1);
  return r;
}

Bytes Orul(int32_t fileKind, uint32_t flags = 1) {
  return Chunk("orul", Rec(92)
                           .i32(0, fileKind)
                           .i32(4, -1)
                           .i32(8, static_cast<int32_t>(flags))
                           .i32(12, -1)
                           .i32(16, -1)
                           .f32(84, -32767.0f)
                           .f32(88, 32767.0f));
}
Bytes Orup(int32_t fileKind, int64_t position, float value, int32_t intValue = 0) {
  return Chunk("orup", Rec(24).i64(0, position).i32(8, intValue).i32(16, fileKind).f32(20, value));
}

PlayListEntry* ObjectAt(SampleInfo* t, int index) {
  int i = 0;
  for (ListNode* n = ListFirst(&t->si_Objects); n; n = ListNext(n), ++i)
    if (i == index) return reinterpret_cast<PlayListEntry*>(n);
  return nullptr;
}

// The bytes of every LIST "objs" of a file, in file order.
std::vector<Bytes> ObjectLists(const Bytes& file) {
  std::vector<Bytes> out;
  const char type[] = "objs";
  for (auto it = file.begin(); (it = std::search(it, file.end(), type, type + 4)) != file.end();
       ++it) {
    const auto at = static_cast<size_t>(it - file.begin());
    if (at < 8 || std::memcmp(&file[at - 8], "LIST", 4) != 0) continue;
    const uint32_t size = GetLE32(&file[at - 4]);
    const size_t whole = 8 + size + (size & 1);
    out.emplace_back(file.begin() + static_cast<long>(at - 8),
                     file.begin() + static_cast<long>(at - 8 + whole));
  }
  return out;
}

RubberListEntry* AddPoint(RubberCurve* c, int64_t position, float value) {
  auto* e = CreateRubberListEntry(__FILE__, __LINE__);
  e->rle_Position = position;
  e->rle_Value = value;
  ListAddTail(&c->rc_Points, &e->rle_Node, &c->rc_PointCount, 0);
  return e;
}

}  // namespace

class ProjectFileObjects : public ProjectFileTest {
 protected:
  void TearDown() override {
    // Virtual projects first: their objects hold their sources, which close
    // with the last project using them.
    std::vector<ProjektInfo*> waves;
    for (ProjektInfo* p : projects) {
      if (p->pi_Kind == kProjektKindVip)
        DeleteProjekt(p);
      else
        waves.push_back(p);
    }
    projects.clear();
    for (ProjektInfo* w : waves) {
      for (ListNode* n = ListFirst(&SysBase->sb_Projekts); n; n = ListNext(n))
        if (reinterpret_cast<ProjektInfo*>(n) == w) projects.push_back(w);
    }
    ProjectFileTest::TearDown();
  }
  // A RAM wave project of `length` samples in the test folder.
  ProjektInfo* NewWave(const char* name, int64_t length) {
    NewProjektParams r;
    r.np_Length = length;
    r.np_Bits = 16;
    r.np_SampleFlags = kSiRam | kSiMono;
    r.np_Name = name;
    r.np_Folder = dir.path().c_str();
    ProjektInfo* w = GlobalNewProjekt(&r);
    if (w) projects.push_back(w);
    return w;
  }
  PlayListEntry* AddObject(SampleInfo* t, ProjektInfo* source, int64_t start, int64_t end) {
    auto* o = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, kEntryObject));
    o->ple_StartZeit = start;
    o->ple_EndZeit = end;
    o->ple_SourceEnd = end - start;
    if (source) {
      o->ple_Project = source;
      o->ple_Sample = TrackAt(source, 0);
      LockSample(o->ple_Sample);
    }
    InsertObjectSorted(t, o);
    return o;
  }
  // A file of one track holding `objects`, with LIST "phys" naming the wave
  // projects given.
  void WriteVip(const char* file, const Bytes& objects, std::vector<ProjektInfo*> sources = {},
                const Bytes& beforeTracks = {}, int32_t version = 10017) {
    Bytes phys;
    for (ProjektInfo* w : sources) {
      uint8_t e[520];
      PackFileEntry(w->pi_Path, w->pi_Name, 1, "", e);
      phys = Cat({phys, Chunk("file", Bytes(e, e + 520))});
    }
    WriteBytes(dir / file, Form(Cat({Chunk("SVIP", Svip(1, version)), List("phys", phys),
                                     beforeTracks, List("trks", Track(objects))})));
  }
};

TEST_F(ProjectFileObjects, ObjectsAreWrittenAsTheLayoutsSayAndReadBackEqual) {
  ProjektInfo* wave = NewWave("Used.rap", 100000);
  ASSERT_NE(wave, nullptr);
  ProjektInfo* p = NewVip(1);
  SampleInfo* t = TrackAt(p, 0);
  MissingSourceList().push_back({"/gone/Lost.hdp", 9});

  PlayListEntry* a = AddObject(t, wave, 1000, 1500);
  a->ple_SourceStart = 100;
  a->ple_SourceEnd = 600;
  a->ple_Offset = -5;
  a->ple_Flags = 0x1;
  a->ple_Colour = 0x10FF0000;
  a->ple_Colour2 = 0x123456;
  a->ple_Group = 7;
  a->ple_SavedGroup = 3;
  a->ple_FadeIn = 50;
  a->ple_FadeOut = 60;
  a->ple_SourceMin = 10;
  a->ple_SourceMax = 900;
  a->ple_SavedRanges[0] = 20;
  a->ple_SavedRanges[1] = 800;
  a->ple_Volume = 32767;
  a->ple_PanX = 0.25;
  a->ple_PanY = 0.75;
  a->ple_Flags2 = 0x40;
  a->ple_FadeInCurve = 40;
  a->ple_FadeOutCurve = -60;
  a->ple_Pan = -1200;
  a->ple_Pan2 = 0.25f;
  SetPlayListEntryName(a, kLongName);
  RubberCurve* volume = FindRubberCurve(&a->ple_Curves, &a->ple_CurveCount, 0, 1);
  volume->rc_Flags = 1;
  volume->rc_Colour = 0xFF;
  std::snprintf(volume->rc_Name, sizeof volume->rc_Name, "%s", "Vol");
  volume->rc_Minimum = 0.0f;
  volume->rc_Maximum = 2.0f;
  AddPoint(volume, 0, 1.0f);
  AddPoint(volume, 250, 0.5f)->rle_Kind = 2;
  RubberCurve* fade = FindRubberCurve(&a->ple_Curves, &a->ple_CurveCount, 17, 1);
  fade->rc_Flags = 0;
  fade->rc_Colour = 0xFFFFFFFF;
  fade->rc_Minimum = -1.0f;
  fade->rc_Maximum = 1.0f;
  AddPoint(fade, 5, 0.0f);  // the pair's points are not written

  PlayListEntry* b = AddObject(t, nullptr, 3000, 3100);
  b->ple_SourceIndex = 1;
  b->ple_SourceStart = int64_t{5} << 32;  // high word set: legacy words 0 and -1
  b->ple_SourceEnd = (int64_t{5} << 32) + 100;
  SetPlayListEntryName(b, "Lost");

  const auto path = dir / "Objects.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  const Bytes file = ReadBytes(path);
  const std::vector<Bytes> lists = ObjectLists(file);
  ASSERT_EQ(lists.size(), 2u);

  auto defaults = [](Bytes objc, const Bytes& curves) {
    Bytes bands;
    for (int band = 0; band < 4; ++band) bands = Cat({bands, Chunk("oequ", Rec(84).i32(0, band))});
    return List("objs", Cat({Chunk("objc", objc), bands, Chunk("ocmp", Rec(120)), curves}));
  };
  Rec ra = Objc(0, 1000, 1500, 100, 600);
  ra.i64(40, -5).i32(48, 1).i32(52, 0x00FF0000).i32(56, 0x123456).i32(60, 7).i32(64, 3);
  ra.i64(72, 50).i64(80, 60).i32(96, 10).i32(100, 900).f32(152, 32767.0f / 65535.0f);
  ra.i32(112, 40).i32(116, -60).i32(168, -1200).f32(172, 0.25f);
  ra.text(120, std::string(kLongName, 29).c_str()).text(204, kLongName);
  ra.f32(192, 0.25f).f32(196, 0.25f).i32(200, 0x40).i32(340, 20).i32(344, 800);
  ra.i32(368, p->pi_ProjectId).i32(372, p->pi_ProjectIdMark);
  const Bytes curves = Cat({
      Chunk("orul", Rec(92)
                        .i32(0, 17)
                        .i32(4, -1)
                        .i32(8, 1)
                        .i32(12, -1)
                        .i32(16, 0xFF)
                        .text(20, "Vol")
                        .f32(84, 0.0f)
                        .f32(88, 2.0f)),
      Chunk("orup", Rec(24).i64(0, 0).i32(8, 1).i32(16, 17).f32(20, 1.0f)),
      Chunk("orup", Rec(24).i64(0, 250).i32(8, 0).i32(12, 2).i32(16, 17).f32(20, 0.5f)),
      Chunk("orul",
            Rec(92).i32(0, 0).i32(4, -1).i32(12, -1).i32(16, -1).f32(84, -1.0f).f32(88, 1.0f)),
  });
  const Bytes expectA = defaults(ra.b, curves);
  EXPECT_EQ(FirstDifference(lists[0], expectA), -1);

  // The missing source gets the number after the one open source.
  Rec rb = Objc(1, 3000, 3100, 0, -1).i64(432, b->ple_SourceStart).i64(440, b->ple_SourceEnd);
  rb.f32(152, 1.0f).f32(196, 1.0f).f32(192, 0.0f).i32(200, 0).i32(340, 0).i32(344, 0);
  rb.text(120, "Lost").text(204, "Lost").i32(56, 0xFFFFFF);
  rb.i32(368, p->pi_ProjectId).i32(372, p->pi_ProjectIdMark);
  EXPECT_EQ(FirstDifference(lists[1], defaults(rb.b, {})), -1);
  // Objects are the last chunks of their track LIST.
  const char trck[] = "trck";
  const auto trackAt = std::search(file.begin(), file.end(), trck, trck + 4) - file.begin();
  const size_t trackEnd = static_cast<size_t>(trackAt) + GetLE32(&file[trackAt - 4]);
  EXPECT_EQ(std::search(file.begin(), file.end(), lists[1].begin(), lists[1].end()) - file.begin() +
                static_cast<long>(lists[1].size()),
            static_cast<long>(trackEnd));

  ui.queueRequesterAnswer(2);  // the lost source: "Überspringen"
  ProjektInfo* q = Read(path);
  ASSERT_NE(q, nullptr);
  SampleInfo* qt = TrackAt(q, 0);
  ASSERT_EQ(qt->si_ObjectCount, 2);
  const PlayListEntry* qa = ObjectAt(qt, 0);
  EXPECT_EQ(qa->ple_Project, wave);
  EXPECT_EQ(qa->ple_Sample, TrackAt(wave, 0));
  EXPECT_STREQ(qa->ple_Name, kLongName);
  EXPECT_EQ(qa->ple_StartZeit, 1000);
  EXPECT_EQ(qa->ple_EndZeit, 1500);
  EXPECT_EQ(qa->ple_SourceStart, 100);
  EXPECT_EQ(qa->ple_SourceEnd, 600);
  EXPECT_EQ(qa->ple_Offset, -5);
  EXPECT_EQ(qa->ple_Colour, 0x00FF0000u);
  EXPECT_EQ(qa->ple_Colour2, 0x123456u);
  EXPECT_EQ(qa->ple_Group, 7);
  EXPECT_EQ(qa->ple_SavedGroup, 3);
  EXPECT_EQ(qa->ple_FadeIn, 50);
  EXPECT_EQ(qa->ple_FadeOut, 60);
  EXPECT_EQ(qa->ple_SourceMin, 10);
  EXPECT_EQ(qa->ple_SourceMax, 900);
  EXPECT_EQ(qa->ple_SavedRanges[0], 20);
  EXPECT_EQ(qa->ple_SavedRanges[1], 800);
  EXPECT_EQ(qa->ple_Volume, 32767);
  EXPECT_DOUBLE_EQ(qa->ple_PanX, 0.25);
  EXPECT_DOUBLE_EQ(qa->ple_PanY, 0.75);
  EXPECT_EQ(qa->ple_Flags2, 0x40u);
  // The renderer's fade shapes and pan step.
  EXPECT_EQ(qa->ple_FadeInCurve, 40);
  EXPECT_EQ(qa->ple_FadeOutCurve, -60);
  EXPECT_EQ(qa->ple_Pan, -1200);
  EXPECT_FLOAT_EQ(qa->ple_Pan2, 0.25f);
  ASSERT_EQ(qa->ple_CurveCount, 2);
  auto* qv = reinterpret_cast<RubberCurve*>(ListFirst(const_cast<ListHead*>(&qa->ple_Curves)));
  EXPECT_EQ(qv->rc_Id, 0);
  EXPECT_STREQ(qv->rc_Name, "Vol");
  EXPECT_EQ(qv->rc_Colour, 0xFFu);
  EXPECT_FLOAT_EQ(qv->rc_Maximum, 2.0f);
  ASSERT_EQ(qv->rc_PointCount, 2);
  auto* last = reinterpret_cast<RubberListEntry*>(ListLast(&qv->rc_Points));
  EXPECT_EQ(last->rle_Position, 250);
  EXPECT_FLOAT_EQ(last->rle_Value, 0.5f);
  EXPECT_EQ(last->rle_Kind, 2);
  auto* qf = reinterpret_cast<RubberCurve*>(ListNext(&qv->rc_Node));
  EXPECT_EQ(qf->rc_Id, 17);
  EXPECT_EQ(qf->rc_PointCount, 0);

  const PlayListEntry* qb = ObjectAt(qt, 1);
  EXPECT_EQ(qb->ple_Project, nullptr);
  ASSERT_GT(qb->ple_SourceIndex, 0);
  EXPECT_EQ(MissingSourceList()[static_cast<size_t>(qb->ple_SourceIndex - 1)].path,
            "/gone/Lost.hdp");
  EXPECT_EQ(qb->ple_SourceStart, b->ple_SourceStart);

  // Written again, the read project gives the same object LISTs (the project
  // identifier is the only word that may differ).
  const auto again = dir / "Again.VIP";
  q->pi_ProjectId = p->pi_ProjectId;
  q->pi_ProjectIdMark = p->pi_ProjectIdMark;
  ASSERT_EQ(WriteProjectFile(q, again.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  const std::vector<Bytes> written = ObjectLists(ReadBytes(again));
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(FirstDifference(written[0], lists[0]), -1);
  EXPECT_EQ(FirstDifference(written[1], lists[1]), -1);
}

TEST_F(ProjectFileObjects, RecordsAreReadByTheirRules) {
  ProjektInfo* wave = NewWave("Src.rap", 100000);
  ASSERT_NE(wave, nullptr);
  const struct Case {
    const char* what;
    Bytes objects;
    void (*check)(const PlayListEntry* o, const ProjektInfo* wave);
  } cases[] = {
      {"short record keeps the defaults",
       List("objs", Chunk("objc", Rec(32).i32(0, 0).i64(16, 10).i64(24, 90))),
       [](const PlayListEntry* o, const ProjektInfo*) {
         EXPECT_EQ(o->ple_StartZeit, 10);
         EXPECT_EQ(o->ple_EndZeit, 90);
         EXPECT_EQ(o->ple_SourceWord, -1);
         EXPECT_EQ(o->ple_CurveWord, -1);
         EXPECT_EQ(o->ple_Flags2, 0x100000u);
         EXPECT_FLOAT_EQ(o->ple_RateFactor, 1.0f);
         EXPECT_DOUBLE_EQ(o->ple_PanX, 0.0);  // -1 clamped
         EXPECT_DOUBLE_EQ(o->ple_PanY, 1.0);
         EXPECT_EQ(o->ple_SavedRanges[0], o->ple_SourceMin);
       }},
      {"long record has its tail skipped",
       [] {
         Bytes record = Objc(0, 0, 100, 0, 100).b;
         record.resize(500, 0xEE);
         return List("objs", Cat({Chunk("objc", record), Orul(0)}));
       }(),
       [](const PlayListEntry* o, const ProjektInfo*) { EXPECT_EQ(o->ple_CurveCount, 1); }},
      {"legacy words stand in for empty positions",
       List("objs", Chunk("objc", Objc(0, 0, 100, 30, 130).i64(432, 0).i64(440, 0))),
       [](const PlayListEntry* o, const ProjektInfo*) {
         EXPECT_EQ(o->ple_SourceStart, 30);
         EXPECT_EQ(o->ple_SourceEnd, 130);
       }},
      {"unknown source number stays without source",
       List("objs", Chunk("objc", Objc(7, 0, 100, 0, 100))),
       [](const PlayListEntry* o, const ProjektInfo*) {
         EXPECT_EQ(o->ple_Project, nullptr);
         EXPECT_EQ(o->ple_Sample, nullptr);
         EXPECT_EQ(o->ple_SourceIndex, 0);
       }},
      {"negative and overlong fades become 0",
       List("objs", Chunk("objc", Objc(0, 0, 100, 0, 100).i64(72, -4).i64(80, 101))),
       [](const PlayListEntry* o, const ProjektInfo*) {
         EXPECT_EQ(o->ple_FadeIn, 0);
         EXPECT_EQ(o->ple_FadeOut, 0);
       }},
      {"the short name's bytes come first",
       List("objs", Chunk("objc", Objc(0, 0, 100, 0, 100)
                                      .text(120, "ABCDEFGHIJKLMNOPQRSTUVWXYZabc")
                                      .text(204, "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzTAIL"))),
       [](const PlayListEntry* o, const ProjektInfo*) {
         EXPECT_STREQ(o->ple_Name, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcTAIL");
       }},
      {"fade curvature and pan outside their ranges are clamped",
       List("objs", Chunk("objc", Objc(0, 0, 100, 0, 100)
                                      .i32(112, 500)
                                      .i32(116, -70000)
                                      .i32(168, 99999)
                                      .i32(172, 0x7FC00000))),  // NaN
       [](const PlayListEntry* o, const ProjektInfo*) {
         EXPECT_EQ(o->ple_FadeInCurve, 100);
         EXPECT_EQ(o->ple_FadeOutCurve, -100);
         EXPECT_EQ(o->ple_Pan, 32767);
         EXPECT_EQ(o->ple_Pan2, 0.0f);
       }},
      {"an equalizer band outside 0 to 3 is dropped",
       List("objs", Cat({Chunk("objc", Objc(0, 0, 100, 0, 100)), Chunk("oequ", Rec(84).i32(0, 4)),
                         Chunk("oequ", Rec(84).i32(0, 3))})),
       [](const PlayListEntry* o, const ProjektInfo*) {
         EXPECT_EQ(o->ple_FileChunkBytes, 456 + 8 + 84);
         EXPECT_EQ(GetI32(o->ple_FileChunks, 456 + 8), 3);
       }},
      {"the tempo factor scales the source positions",
       List("objs", Chunk("objc", Objc(0, 0, 100, 100, 200).f32(336, 2.0f))),
       [](const PlayListEntry* o, const ProjektInfo*) {
         EXPECT_EQ(o->ple_SourceStart, 200);
         EXPECT_EQ(o->ple_SourceEnd, 400);
       }},
      {"curve kinds are exchanged and late points inserted in order",
       List("objs", Cat({Chunk("objc", Objc(0, 0, 100, 0, 100)), Orul(0, 0x3001), Orup(0, 50, 1.0f),
                         Orup(0, 10, 2.0f), Orup(0, 30, 3.0f)})),
       [](const PlayListEntry* o, const ProjektInfo*) {
         auto* c = reinterpret_cast<RubberCurve*>(ListFirst(const_cast<ListHead*>(&o->ple_Curves)));
         ASSERT_NE(c, nullptr);
         EXPECT_EQ(c->rc_Id, 17);
         EXPECT_EQ(c->rc_Flags, 1u);
         std::vector<int64_t> at;
         for (ListNode* n = ListFirst(&c->rc_Points); n; n = ListNext(n))
           at.push_back(reinterpret_cast<RubberListEntry*>(n)->rle_Position);
         EXPECT_EQ(at, (std::vector<int64_t>{10, 30, 50}));
       }},
      {"a record of version 7299 has integer curve values",
       List("objs", Cat({Chunk("objc", Objc(0, 0, 100, 0, 100).i32(412, 7299)), Orul(17),
                         Orup(17, 0, 9.5f, 4)})),
       [](const PlayListEntry* o, const ProjektInfo*) {
         auto* c = reinterpret_cast<RubberCurve*>(ListFirst(const_cast<ListHead*>(&o->ple_Curves)));
         ASSERT_NE(c, nullptr);
         EXPECT_EQ(c->rc_Id, 0);
         EXPECT_EQ(c->rc_Colour, 0xFFFFFFFFu);
         auto* point = reinterpret_cast<RubberListEntry*>(ListFirst(&c->rc_Points));
         ASSERT_NE(point, nullptr);
         EXPECT_FLOAT_EQ(point->rle_Value, 4.0f);
       }},
      {"a damaged chunk ends the LIST and keeps the object",
       [] {
         Bytes l = List("objs", Cat({Chunk("objc", Objc(0, 0, 100, 0, 100)), Orul(0)}));
         PutLE32(l.data() + 12 + 8 + 456 + 4, 0x7FFFFFFF);  // "orul" claims too much
         return l;
       }(),
       [](const PlayListEntry* o, const ProjektInfo* w) {
         EXPECT_EQ(o->ple_Project, w);
         EXPECT_EQ(o->ple_CurveCount, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteVip("R.VIP", c.objects, {wave});
    ProjektInfo* p = Read(dir / "R.VIP");
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(TrackAt(p, 0)->si_ObjectCount, 1);
    c.check(ObjectAt(TrackAt(p, 0), 0), wave);
  }
}

TEST_F(ProjectFileObjects, ObjectsLongerThanTheirSourceAreCutAfterAsking) {
  ProjektInfo* wave = NewWave("Short.rap", 1000);
  ASSERT_NE(wave, nullptr);
  auto longer = [](int64_t by, uint32_t flags = 0) {
    return List(
        "objs",
        Chunk("objc", Objc(0, 5000, 6000 + by, 0, 1000 + by).i32(48, static_cast<int32_t>(flags))));
  };
  auto requesters = [&] {
    size_t n = 0;
    for (const auto& r : ui.records())
      n += r.kind == testkit::ScriptedUiHook::Record::Kind::Requester &&
           r.text.find("länger als das Wave-Projekt") != std::string::npos;
    return n;
  };
  // Ten samples too long: cut without asking.
  WriteVip("L.VIP", longer(10), {wave});
  ProjektInfo* p = Read(dir / "L.VIP");
  ASSERT_NE(p, nullptr);
  const PlayListEntry* o = ObjectAt(TrackAt(p, 0), 0);
  EXPECT_EQ(o->ple_SourceEnd, 1000);
  EXPECT_EQ(o->ple_EndZeit, 6000);
  EXPECT_EQ(requesters(), 0u);

  // The length check is off for the object.
  WriteVip("N.VIP", longer(10, kPleNoLengthCheck), {wave});
  p = Read(dir / "N.VIP");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ObjectAt(TrackAt(p, 0), 0)->ple_SourceEnd, 1010);

  // 32 samples or more ask; "Alle laden" asks no more for this read.
  WriteVip("A.VIP", Cat({longer(32), longer(500)}), {wave});
  ui.queueRequesterAnswer(2);
  p = Read(dir / "A.VIP");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(requesters(), 1u);
  EXPECT_EQ(TrackAt(p, 0)->si_ObjectCount, 2);
  EXPECT_EQ(ObjectAt(TrackAt(p, 0), 1)->ple_SourceEnd, 1000);

  // "&Abbruch" fails the read; the objects so far stay on the open project.
  WriteVip("B.VIP", Cat({List("objs", Chunk("objc", Objc(0, 0, 100, 0, 100))), longer(64)}),
           {wave});
  ui.queueRequesterAnswer(1);
  EXPECT_EQ(Read(dir / "B.VIP"), nullptr);
  ProjektInfo* left = LeftOpen();
  ASSERT_NE(left, nullptr);
  EXPECT_EQ(TrackAt(left, 0)->si_ObjectCount, 1);
  EXPECT_EQ(left->pi_HasFileName, 0);
}

TEST_F(ProjectFileObjects, NumbersOfAnEarlierFileNeverMatchAnotherFilesObjects) {
  ProjektInfo* wave = NewWave("Old.rap", 1000);
  ASSERT_NE(wave, nullptr);
  wave->pi_SourceNumber = 0;  // from an earlier write
  WriteVip("E.VIP", List("objs", Chunk("objc", Objc(0, 0, 100, 0, 100))));
  ProjektInfo* p = Read(dir / "E.VIP");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ObjectAt(TrackAt(p, 0), 0)->ple_Project, nullptr);
}

TEST_F(ProjectFileObjects, MidiAndScoreChunksAndObjectChunksAreWrittenBackAsRead) {
  const Bytes mpli = Chunk(
      "mpli",
      Chunk("mprj", Cat({Chunk("mphd", Rec(304).i32(0, 1).text(4, "Groove").i32(284, 1)),
                         Chunk("mevt", Rec(48).i32(8, 0x403C90).f64(16, 0.5).f64(24, -1.0))})));
  const Bytes scvh =
      Chunk("scvh", Cat({Chunk("scvd", Rec(8).i32(0, 3)), Chunk("scot", Bytes{'T', 0})}));
  const Bytes omid = Chunk("omid", Rec(124).f32(0, 120.0f).byte(89, 3));
  const Bytes odd = Chunk("synt", Bytes{1, 2, 3});  // odd size: a pad byte
  const Bytes objects = List("objs", Cat({Chunk("objc", Objc(-1, 0, 100, 0, 100).i32(408, 1)),
                                          Chunk("oequ", Rec(84).i32(0, 2).i32(4, 77)), omid, odd}));
  WriteBytes(dir / "M.VIP", Form(Cat({Chunk("SVIP", Svip(1)), List("phys", {}), List("mdrl", {}),
                                      scvh, mpli, List("trks", Track(objects))})));
  ProjektInfo* p = Read(dir / "M.VIP");
  ASSERT_NE(p, nullptr);
  const PlayListEntry* o = ObjectAt(TrackAt(p, 0), 0);
  ASSERT_NE(o, nullptr);
  // The object plays the MIDI source project that the MIDI object became.
  ASSERT_EQ(p->midiSourceCount, 1);
  EXPECT_EQ(o->ple_Project, p->midiSources[0]);
  EXPECT_EQ(o->ple_MidiObject, 1);

  const auto path = dir / "M2.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  const Bytes file = ReadBytes(path);
  const auto find = [&](const Bytes& part) {
    return std::search(file.begin(), file.end(), part.begin(), part.end()) - file.begin();
  };
  const char trks[] = "trks";
  const long tracksAt = std::search(file.begin(), file.end(), trks, trks + 4) - file.begin();
  ASSERT_LT(find(scvh), static_cast<long>(file.size()));
  EXPECT_LT(find(scvh), find(mpli));
  EXPECT_LT(find(mpli), tracksAt);
  const std::vector<Bytes> lists = ObjectLists(file);
  ASSERT_EQ(lists.size(), 1u);
  // The record as read (source -1, MIDI object 1), then the kept chunks in
  // file order, pad byte included; "omid" comes from the object's MIDI map,
  // whose unread half-word is -1.
  const Bytes omidWritten = Chunk("omid", Rec(124).f32(0, 120.0f).byte(89, 3).byte(86, 0xFF).byte(87, 0xFF));
  const Bytes tail = Cat({Chunk("oequ", Rec(84).i32(0, 2).i32(4, 77)), omidWritten, odd});
  ASSERT_EQ(lists[0].size(), 12 + 8 + 456 + tail.size());
  EXPECT_EQ(GetI32(lists[0].data(), 20), -1);
  EXPECT_EQ(GetI32(lists[0].data(), 20 + 408), 1);
  EXPECT_EQ(Bytes(lists[0].begin() + 12 + 8 + 456, lists[0].end()), tail);
}

TEST_F(ProjectFileObjects, MidiSettingsChunkIsReadIntoTheObjectsMidiMapAndWrittenFromIt) {
  Rec r(124);
  r.f32(0, 96.0f).byte(4, 0xF4).byte(20 + 3, 9).byte(36 + 2, 17).byte(52 + 2 * 5 + 1, 2);
  r.byte(84, 0x0F).byte(86, 0x34).byte(88, 8).byte(89, 0xF6).byte(90 + 1, 101).byte(90 + 2, 0);
  r.byte(106 + 4, 1);
  WriteVip("O.VIP", List("objs", Cat({Chunk("objc", Objc(-1, 0, 100, 0, 100)), Chunk("omid", r)})));
  ProjektInfo* p = Read(dir / "O.VIP");
  ASSERT_NE(p, nullptr);
  PlayListEntry* o = ObjectAt(TrackAt(p, 0), 0);
  ASSERT_NE(o, nullptr);
  const ObjectMidiMap* m = o->ple_MidiMap;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(o->ple_Tempo, 96.0f);
  EXPECT_EQ(m->transpose[0], -12);
  EXPECT_EQ(m->channelMap[3], 9);
  EXPECT_EQ(m->program[2], 17);
  EXPECT_EQ(m->bank[5][1], 2);
  EXPECT_EQ(m->channelMask, 0x0F);
  EXPECT_EQ(m->sourceTrack, 0xFFFF);  // not read
  EXPECT_EQ(m->quantizeDivisions, 8);
  EXPECT_EQ(m->mapFlags, 0x6);  // the low four bits only
  EXPECT_EQ(m->volume[1], 100);
  EXPECT_EQ(m->volume[2], 0xFF);  // stored 0: none
  EXPECT_EQ(m->editValue[4], 0);

  o->ple_MidiMap->volume[2] = 64;  // an edit is saved
  const auto path = dir / "O2.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  const std::vector<Bytes> lists = ObjectLists(ReadBytes(path));
  ASSERT_EQ(lists.size(), 1u);
  Rec want = r;
  want.byte(86, 0xFF).byte(87, 0xFF).byte(89, 0x6).byte(90 + 2, 65);
  EXPECT_EQ(Bytes(lists[0].begin() + 12 + 8 + 456, lists[0].end()), Chunk("omid", want));
}

TEST_F(ProjectFileObjects, TakeFilesWithMidiHoldTheShortObjectRecord) {
  ProjektInfo* wave = NewWave("Take.rap", 100000);
  ASSERT_NE(wave, nullptr);
  Rec take(296);
  take.i32(0, 0).i64(16, 40).i64(24, 140).i32(8, 5).i32(12, 105).f32(188, 1.0f).i32(192, 7);
  take.i32(196, 9);
  const Bytes objects = List("objs", Chunk("objc", take));
  WriteVip("Song.tak", objects, {wave}, Chunk("mpli", {}));
  ProjektInfo* p = Read(dir / "Song.tak");
  ASSERT_NE(p, nullptr);
  const PlayListEntry* o = ObjectAt(TrackAt(p, 0), 0);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->ple_Project, wave);
  EXPECT_EQ(o->ple_SourceStart, 5);
  EXPECT_EQ(o->ple_SourceEnd, 105);
  EXPECT_EQ(o->ple_SavedRanges[0], 7);
  EXPECT_EQ(o->ple_SavedRanges[1], 9);
  EXPECT_EQ(o->ple_CurveWord, -1);  // beyond the short record: the reader default
}

TEST_F(ProjectFileObjects, AnObjectWhoseChannelIsNotInItsSourceFailsTheWrite) {
  ProjektInfo* wave = NewWave("Chan.rap", 1000);
  ProjektInfo* other = NewWave("Other.rap", 1000);
  ASSERT_TRUE(wave && other);
  ProjektInfo* p = NewVip(1);
  PlayListEntry* o = AddObject(TrackAt(p, 0), wave, 0, 100);
  UnLockSample(o->ple_Sample);
  o->ple_Sample = TrackAt(other, 0);
  LockSample(o->ple_Sample);
  const auto path = dir / "Chan.VIP";
  EXPECT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 0);
  bool shown = false;
  for (const auto& r : ui.records())
    shown |= r.text.find("Trouble with PI and SI number in SaveObject !") != std::string::npos;
  EXPECT_TRUE(shown);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ProjectFileObjects, CopiedObjectsOwnTheirKeptChunks) {
  WriteVip("K.VIP", List("objs", Cat({Chunk("objc", Objc(-1, 0, 100, 0, 100)),
                                      Chunk("omid", Rec(124).f32(0, 90.0f))})));
  ProjektInfo* p = Read(dir / "K.VIP");
  ASSERT_NE(p, nullptr);
  PlayListEntry* o = ObjectAt(TrackAt(p, 0), 0);
  ASSERT_NE(o->ple_FileChunks, nullptr);
  PlayListEntry* copy = CopyObjectRecord(o, 0);
  ASSERT_NE(copy, nullptr);
  ASSERT_NE(copy->ple_FileChunks, o->ple_FileChunks);
  ASSERT_EQ(copy->ple_FileChunkBytes, o->ple_FileChunkBytes);
  EXPECT_EQ(std::memcmp(copy->ple_FileChunks, o->ple_FileChunks,
                        static_cast<size_t>(o->ple_FileChunkBytes)),
            0);
  FreePlayListEntry(copy, 0);  // the original's chunks stay
  EXPECT_EQ(GetLE32(o->ple_FileChunks + 456), Fcc("omid"));
}

TEST_F(ProjectFileObjects, AnObjectFileCarriesTheSelectedObjectsIntoAnotherProject) {
  ProjektInfo* wave = NewWave("Clip.rap", 10000);
  ASSERT_NE(wave, nullptr);
  ProjektInfo* p = NewVip(1);
  PlayListEntry* a = AddObject(TrackAt(p, 0), wave, 100, 600);
  a->ple_Flags = 0x1;
  AddObject(TrackAt(p, 0), wave, 1000, 1200);  // not selected: stays out
  const auto path = dir / "Sel.OBJ";
  ASSERT_EQ(WriteThroughTemporaryFile(path.c_str(), 0,
                                      [&](ProjectFileOut& out) {
                                        return WriteObjectFile(p, path.c_str(), out, nullptr);
                                      }),
            1);
  ProjektInfo* q = NewVip(1);
  q->pi_RangeInfo.ri_Left = q->pi_RangeInfo.ri_Right = 5000;
  uint32_t options = 0;
  ReadProjectFile(path.c_str(), nullptr, 0, q, 0, 0, 0, &options);
  ASSERT_EQ(TrackAt(q, 0)->si_ObjectCount, 1);
  const PlayListEntry* got = ObjectAt(TrackAt(q, 0), 0);
  EXPECT_EQ(got->ple_StartZeit, 5000);
  EXPECT_EQ(got->ple_EndZeit - got->ple_StartZeit, 500);
  EXPECT_EQ(got->ple_Project, wave);
}

TEST_F(ProjectFileObjects, ObjectFileObjectsGoToTheEditTrackOrTheCallersPlace) {
  ProjektInfo* wave = NewWave("Clip.rap", 10000);
  ASSERT_NE(wave, nullptr);
  ProjektInfo* p = NewVip(1);
  PlayListEntry* a = AddObject(TrackAt(p, 0), wave, 100, 600);
  a->ple_Flags = 0x3;
  a->ple_Group = 4;
  const auto path = dir / "One.OBJ";
  ASSERT_EQ(WriteThroughTemporaryFile(path.c_str(), 0,
                                      [&](ProjectFileOut& out) {
                                        return WriteObjectFile(p, path.c_str(), out, nullptr);
                                      }),
            1);
  const struct Case {
    const char* what;
    int startChannel, endChannel, current, start, position, positionHigh;
    uint32_t options;
    int track;
    int64_t at, length;
  } cases[] = {
      {"current track at the range start", 0, 0, 2, 0, 0, 0, 0, 2, 5000, 44100},
      {"the range's first track when it spans tracks", 1, 2, 2, 0, 0, 0, 0, 1, 5000, 44100},
      {"the caller's track and position", 1, 2, 2, 0, 70000, 1, 0, 0, 70000, 44100},
      {"an import grows the project by a second past the object", 0, 0, 0, 0, 70000, 1, kReadImport,
       0, 70000, 70500 + 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProjektInfo* q = NewVip(3);
    ASSERT_NE(q, nullptr);
    q->pi_Length = 44100;
    q->pi_SampleRate = 44100;
    q->pi_RangeInfo.ri_Left = q->pi_RangeInfo.ri_Right = 5000;
    q->pi_RangeInfo.ri_StartChannel = c.startChannel;
    q->pi_RangeInfo.ri_EndChannel = c.endChannel;
    q->pi_CurrentTrack = c.current;
    uint32_t options = c.options;
    ReadProjectFile(path.c_str(), nullptr, 0, q, c.start, c.position, c.positionHigh, &options);
    ASSERT_EQ(TrackAt(q, c.track)->si_ObjectCount, 1);
    const PlayListEntry* got = ObjectAt(TrackAt(q, c.track), 0);
    EXPECT_EQ(got->ple_StartZeit, c.at);
    EXPECT_EQ(got->ple_Flags & 0x3u, 0u);  // selection cleared
    EXPECT_EQ(got->ple_Group, 0);
    EXPECT_EQ(q->pi_Length, c.length);
  }
}

// An object's equalizer, dynamics and echo records go into its chunks and
// come back from them; an object without records gets none from its
// default chunks, and an unedited object is written back byte for byte.
TEST_F(ProjectFileObjects, ObjectEqualizerDynamicsAndEchoSurviveSaveAndReopen) {
  ProjektInfo* wave = NewWave("Fx.rap", 100000);
  ASSERT_NE(wave, nullptr);
  ProjektInfo* p = NewVip(1);
  SampleInfo* t = TrackAt(p, 0);
  PlayListEntry* a = AddObject(t, wave, 0, 1000);
  PlayListEntry* plain = AddObject(t, wave, 2000, 3000);
  ASSERT_TRUE(a && plain);
  ObjectFxState* fx = GetObjectFxState(a);
  ASSERT_NE(fx, nullptr);
  fx->bands[1] = EqBandParams{4.0f, 1500.0f, 0.7f, 3};
  fx->sections[1].words[2] = 0.125f;
  fx->outputGainDb = 3.0f;
  DynamicsSettings* dyn = GetObjectDynamics(a, 1, nullptr, p);
  ASSERT_NE(dyn, nullptr);
  dyn->w[kDynRatio].f = 2.0f;
  dyn->w[kDynFlags].u = kDynDynamicsOn;
  ObjectEchoBlock* echo = EnsureObjectEcho(p, a, nullptr, 0);
  ASSERT_NE(echo, nullptr);
  echo->settings.feedback = 20000;
  echo->settings.delayMs = 125.0f;
  echo->state.damping = 0.5f;
  const auto path = dir / "Fx.VIP";
  ASSERT_EQ(WriteProjectFile(p, path.c_str(), 0, 0, nullptr, 0, nullptr), 1);

  ProjektInfo* back = Read(path);
  ASSERT_NE(back, nullptr);
  PlayListEntry* ra = ObjectAt(TrackAt(back, 0), 0);
  PlayListEntry* rp = ObjectAt(TrackAt(back, 0), 1);
  ASSERT_TRUE(ra && rp);
  const auto* rfx = static_cast<const ObjectFxState*>(ra->ple_Equalizer);
  ASSERT_NE(rfx, nullptr);
  EXPECT_EQ(0, std::memcmp(rfx->bands, fx->bands, sizeof fx->bands));
  EXPECT_EQ(rfx->sections[1].words[2], 0.125f);
  EXPECT_EQ(rfx->outputGainDb, 3.0f);
  const auto* rdyn = static_cast<const DynamicsSettings*>(ra->ple_Dynamics);
  ASSERT_NE(rdyn, nullptr);
  EXPECT_EQ(rdyn->w[kDynRatio].f, 2.0f);
  EXPECT_EQ(rdyn->w[kDynFlags].u, kDynDynamicsOn);
  const ObjectEchoBlock* recho = GetObjectEcho(ra);
  ASSERT_NE(recho, nullptr);
  EXPECT_EQ(recho->settings.feedback, 20000);
  EXPECT_EQ(recho->settings.delayMs, 125.0f);
  EXPECT_EQ(recho->state.damping, 0.5f);
  EXPECT_EQ(rp->ple_Equalizer, nullptr);
  EXPECT_EQ(rp->ple_Dynamics, nullptr);
  EXPECT_EQ(GetObjectEcho(rp), nullptr);

  // Saved again unedited: the objects' chunks after their records as they
  // were (the records carry the saving project's identifier); then with an
  // echo made on the plain object, which the next read finds.
  const auto again = dir / "Fx2.VIP";
  ASSERT_EQ(WriteProjectFile(back, again.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  {
    const std::vector<Bytes> before = ObjectLists(ReadBytes(path)),
                             after = ObjectLists(ReadBytes(again));
    ASSERT_EQ(before.size(), after.size());
    for (size_t l = 0; l < before.size(); ++l) {
      ASSERT_EQ(before[l].size(), after[l].size()) << l;
      for (size_t i = 12 + 8 + kObjcBytes; i < before[l].size(); ++i)
        ASSERT_EQ(before[l][i], after[l][i]) << "list " << l << " byte " << i;
    }
  }
  ObjectEchoBlock* made = EnsureObjectEcho(back, rp, nullptr, 0);
  ASSERT_NE(made, nullptr);
  made->settings.feedback = 1234;
  const auto third = dir / "Fx3.VIP";
  ASSERT_EQ(WriteProjectFile(back, third.c_str(), 0, 0, nullptr, 0, nullptr), 1);
  ProjektInfo* last = Read(third);
  ASSERT_NE(last, nullptr);
  const ObjectEchoBlock* lastEcho = GetObjectEcho(ObjectAt(TrackAt(last, 0), 1));
  ASSERT_NE(lastEcho, nullptr);
  EXPECT_EQ(lastEcho->settings.feedback, 1234);
  EXPECT_EQ(
      static_cast<const ObjectFxState*>(ObjectAt(TrackAt(last, 0), 0)->ple_Equalizer)->outputGainDb,
      3.0f);
}

// Damaged object chunks make no record (or a band's defaults), with a log
// line naming the chunk.
TEST_F(ProjectFileObjects, DamagedObjectChunksMakeNoRecordAndALogLine) {
  std::string logged;
  plat::setLogSink([&](plat::LogLevel, std::string_view text) { logged += std::string(text); });
  ProjektInfo* p = NewVip(1);
  struct Case {
    const char* id;
    Bytes payload;
    bool equalizer, dynamics, echo;
    bool logs;
  };
  const Case cases[] = {
      {"oequ", Rec(84).i32(0, 5).f32(4, 3.0f).f32(8, 200.0f).f32(12, 1.0f).b, false, false, false,
       false},  // a band the record does not have
      {"oequ", Rec(84).i32(0, 1).f32(4, 3.0f).f32(8, -5.0f).f32(12, 1.0f).b, false, false, false,
       true},  // impossible: the default band, which makes no record
      {"oequ", Rec(84).i32(0, 1).f32(4, 3.0f).f32(8, 900.0f).f32(12, 1.0f).b, true, false, false,
       false},
      {"ocmp", Rec(120).f32(12, std::nanf("")).b, false, false, false, true},
      {"ocmp", Rec(120).b, false, false, false, false},  // no record was written
      {"ocmp", Rec(40).b, false, false, false, true},
      {"oeco", Rec(56).f32(28, 100.0f).i32(12, 9).b, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.payload.size()));
    PlayListEntry o{};
    o.ple_Kind = kEntryObject;
    logged.clear();
    const uint32_t id = GetLE32(reinterpret_cast<const uint8_t*>(c.id));
    EXPECT_TRUE(ReadObjectStripChunk(p, &o, id, c.payload.data(), c.payload.size()));
    EXPECT_EQ(o.ple_Equalizer != nullptr, c.equalizer);
    EXPECT_EQ(o.ple_Dynamics != nullptr, c.dynamics);
    EXPECT_EQ(o.ple_Echo != nullptr, c.echo);
    EXPECT_EQ(logged.find(c.id) != std::string::npos, c.logs) << logged;
    ReleaseObjectStripRecords(&o);
  }
  plat::setLogSink(nullptr);
}
