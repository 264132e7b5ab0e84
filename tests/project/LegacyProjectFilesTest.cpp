// The flat legacy project files: fixtures built field by field from the
// layouts, the refusal of record sizes the fixed records cannot hold, and
// the 32-bit length helpers.
#include "project/LegacyProjectFiles.h"
#include "project/ObjectSources.h"
#include "project/ProjectOpenSave.h"
#include "tests/project/ProjectFileFixture.h"

namespace fs = std::filesystem;

namespace {

Bytes Raw(const char* s) { return Bytes(s, s + std::strlen(s)); }
Bytes I32(int32_t v) {
  Bytes b(4);
  PutI32(b.data(), 0, v);
  return b;
}

// Range list (one range), the skipped list, the marker list (one marker),
// the 9476-byte header with tempo 0.
Bytes Tail(int32_t rate) {
  Rec range(62);
  range.i32(0, 100).i32(4, 200).text(16, "Take 1");
  Rec marker(50);
  marker.i32(0, 4410).text(8, "Verse");
  Rec header(9476);
  header.i32(0, 1).i32(20, rate).f32(32, 0.0f).i32(36, 0);
  return Cat({I32(1), range.b, I32(0), I32(1), marker.b, header.b});
}

class LegacyTest : public ProjectFileTest {
 protected:
  void SetUp() override {
    ProjectFileTest::SetUp();
    InstallProjectSourceOpener();
    testkit::WavSpec spec;
    spec.channels = 1;
    spec.frames = 44100;
    testkit::writeWav(dir / "kick.wav", spec);
  }
  void TearDown() override {
    for (ListHead* list : {&SysBase->sb_PLProjekts, &SysBase->sb_Projekts})
      while (ListNode* n = ListFirst(list)) DeleteProjekt(reinterpret_cast<ProjektInfo*>(n));
    projects.clear();
    ProjectFileTest::TearDown();
  }
  Bytes VipFile(int32_t trackBytes, int32_t pointBytes, int32_t objectBytes, uint32_t objectFlags) {
    Rec head(36);
    head.i32(4, trackBytes).i32(8, pointBytes).i32(12, objectBytes).i32(20, 2).i32(24, 88200);
    head.i32(28, 1).i32(32, 48000);
    Rec source(260);
    source.text(0, "C:\\Old\\Audio").i16(128, 1).text(130, "kick.wav");
    Rec track(std::max(trackBytes, 50));
    track.i32(0, 1).i32(4, 2).i32(12, 0x100).text(16, "Lead");
    Rec object(std::max(objectBytes, 106));
    object.text(0, "Hit").i16(30, 0).i16(32, 0).i32(34, 0).i32(38, 90000);  // beyond the source
    object.i32(42, 1000).i32(46, 91000).i32(56, static_cast<int32_t>(objectFlags)).i32(80, 65535);
    Rec p1(pointBytes), p2(pointBytes);
    p1.i32(0, 0).i32(4, 100);
    p2.i32(0, 5000).i32(4, 200);
    Rec empty(std::max(trackBytes, 50));
    // Track 1: one object, two volume points, no pan points; track 2 empty.
    return Cat({Raw("KPRXVIP3"), Bytes(4), head.b, source.b, track.b, object.b, p1.b, p2.b, empty.b,
                Tail(48000)});
  }
};

}  // namespace

TEST_F(LegacyTest, PlayFileWithEightTracksTakesTheEightTrackLayout) {
  Rec object(344);
  object.i32(0, 0).i32(4, 22050).i32(8, 500).i32(12, 22550).byte(17, 0x80);
  object.i32(40, -5).i32(44, 30000).i32(48, 40000).i16(52, 0).text(54, "Kick");
  object.text(84, "C:\\Elsewhere").text(214, "kick.wav");
  Bytes body = Cat({Raw("KPRXPLAY"), I32(8), I32(44100), I32(1), object.b});
  for (int t = 1; t < 8; ++t) body = Cat({body, I32(0)});
  body = Cat({body, I32(44100), Tail(44100)});
  WriteBytes(dir / "Old.ARR", body);
  EXPECT_EQ(CheckFile((dir / "Old.ARR").c_str()), kFileKindPlay);
  ProjektInfo* p = OpenProjectFile((dir / "Old.ARR").c_str(), 0, 0, 0, kOpenQuiet | kOpenNoLock);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->pi_TemplateIndex, 3);
  int tracks = 0;
  for (ListNode* n = ListFirst(&p->pi_Samples); n; n = ListNext(n)) {
    auto* t = reinterpret_cast<SampleInfo*>(n);
    if (t->si_TrackKind & 0x10000) continue;
    ++tracks;
  }
  EXPECT_EQ(tracks, 8);
  EXPECT_EQ(p->pi_SampleRate, 44100);
  EXPECT_EQ(p->pi_Tempo, 120.0);  // tempo 0 in the header
  EXPECT_EQ(p->pi_TicksPerQuarter, 384);
  SampleInfo* first = TrackAt(p, 0);
  ASSERT_EQ(first->si_ObjectCount, 1);
  auto* e = reinterpret_cast<PlayListEntry*>(ListFirst(&first->si_Objects));
  EXPECT_EQ(e->ple_StartZeit, 500);
  EXPECT_EQ(e->ple_FadeIn, 0);   // negative
  EXPECT_EQ(e->ple_FadeOut, 0);  // longer than the object
  EXPECT_EQ(e->ple_Volume, 40000);
  ASSERT_NE(e->ple_Project, nullptr);
  EXPECT_EQ(p->pi_RangeCount, 1);
  EXPECT_NE(ListFirst(&p->pi_Markers[0]), nullptr);
}

TEST_F(LegacyTest, VipFileReadsTracksObjectsAndCurves) {
  WriteBytes(dir / "Old.VIP", VipFile(642, 12, 107, 0x40));
  ProjektInfo* p = OpenProjectFile((dir / "Old.VIP").c_str(), 0, 0, 0, kOpenQuiet | kOpenNoLock);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ui.unanswered(), 0u);  // the source end is not tested with bit 6
  SampleInfo* t = TrackAt(p, 0);
  EXPECT_STREQ(t->si_Label, "Lead");
  ASSERT_EQ(t->si_ObjectCount, 1);
  auto* e = reinterpret_cast<PlayListEntry*>(ListFirst(&t->si_Objects));
  EXPECT_EQ(e->ple_SourceEnd, 90000);
  RubberCurve* vol = GetTrackRubberCurve(t, 0, 0);
  ASSERT_NE(vol, nullptr);
  EXPECT_EQ(vol->rc_PointCount, 2);
  EXPECT_EQ(p->pi_SampleRate, 48000);
}

TEST_F(LegacyTest, RecordSizesBeyondTheFixedRecordsAreRefused) {
  struct Row {
    int32_t track, point, object;
  } rows[] = {{642, 12, 105}, {642, 12, 449}, {58, 12, 107},
              {700, 12, 107}, {642, 8, 107},  {642, 100000, 107}};
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.track << " " << r.point << " " << r.object);
    WriteBytes(dir / "Bad.VIP", VipFile(std::min(r.track, 642), 12, std::min(r.object, 448), 0x40));
    Bytes b = ReadBytes(dir / "Bad.VIP");
    PutI32(b.data(), 12 + 4, r.track);
    PutI32(b.data(), 12 + 8, r.point);
    PutI32(b.data(), 12 + 12, r.object);
    WriteBytes(dir / "Bad.VIP", b);
    const size_t before = ui.records().size();
    EXPECT_EQ(ReadLegacyVipFile((dir / "Bad.VIP").c_str(), 0), nullptr);
    EXPECT_GT(ui.records().size(), before);
  }
  // An object count beyond the file ends the read too.
  Bytes b = VipFile(642, 12, 107, 0x40);
  PutI32(b.data(), 12 + 36 + 260, 1 << 28);
  WriteBytes(dir / "Count.VIP", b);
  EXPECT_EQ(ReadLegacyVipFile((dir / "Count.VIP").c_str(), 0), nullptr);
}

TEST(LegacyLengths, ClampAndCombine) {
  int64_t pair = 0;
  EXPECT_EQ(ClampLength32(3000000000LL, &pair), 0x78000000);
  EXPECT_EQ(pair, 3000000000LL);
  EXPECT_EQ(ClampLength32(-1, nullptr), 0x78000000);
  EXPECT_EQ(ClampLength32(1000, nullptr), 1000);
  EXPECT_EQ(CombineLength64(0, 1000), 1000);
  EXPECT_EQ(CombineLength64(0, -2), -2);
  EXPECT_EQ(CombineLength64(5000000000LL, 1000), 5000000000LL);
}
