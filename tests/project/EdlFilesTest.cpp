// EDL files: the written text against the layout, the round trip, files of
// the older and the foreign header, bounded reading and failed writes.
#include <cstring>

#include "arranger/model/CurvePoints.h"
#include "arranger/model/MarkerEntries.h"
#include "arranger/model/ObjectPositions.h"
#include "core/ProgramState.h"
#include "core/SettingsSwitches.h"
#include "project/EdlFiles.h"
#include "project/ObjectSources.h"
#include "tests/project/ProjectFileFixture.h"

namespace fs = std::filesystem;

namespace {

class EdlTest : public ProjectFileTest {
 protected:
  void SetUp() override {
    ProjectFileTest::SetUp();
    LoadIniSwitches((dir / "none.ini").c_str());
    LoadIniTypedSettings((dir / "none.ini").c_str());
  }
  void TearDown() override {
    edlTestHooks() = EdlTestHooks{};
    // Arrangements go before the wave projects their objects lock.
    std::stable_partition(projects.begin(), projects.end(),
                          [](ProjektInfo* p) { return p->pi_Kind == kProjektKindVip; });
    for (ProjektInfo* p : projects)
      if (IsVIPProject(p) || IsWaveProject(p)) DeleteProjekt(p);
    projects.clear();
    ProjectFileTest::TearDown();
    ResetIniSwitches();
  }
  ProjektInfo* Wave(const std::string& name, uint64_t frames = 96000) {
    testkit::WavSpec spec;
    spec.channels = 1;
    spec.frames = frames;
    testkit::writeWav(dir / name, spec);
    ProjektInfo* w = LoadWaveFileAsProject((dir / name).c_str());
    if (w) projects.push_back(w);
    return w;
  }
  PlayListEntry* Object(SampleInfo* track, ProjektInfo* w, int64_t at, int64_t from, int64_t to) {
    auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, 0));
    e->ple_Project = w;
    e->ple_Sample = TrackAt(w, 0);
    e->ple_SourceStart = from;
    e->ple_SourceEnd = to;
    e->ple_StartZeit = at;
    e->ple_EndZeit = at + (to - from);
    LockSample(e->ple_Sample);
    InsertObjectSorted(track, e);
    return e;
  }
  std::string Read(const fs::path& p) { return testkit::readFile(p); }
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t e = text.find("\r\n", at);
    if (e == std::string::npos) break;
    out.push_back(text.substr(at, e - at));
    at = e + 2;
  }
  return out;
}

}  // namespace

TEST_F(EdlTest, WrittenTextFollowsTheLayout) {
  ProjektInfo* w = Wave("kick.wav");
  ProjektInfo* vip = NewVip(2, 0, "Song.VIP");
  ASSERT_TRUE(w && vip);
  std::snprintf(TrackAt(vip, 0)->si_Label, 128, "%s", "Drums");
  PlayListEntry* a = Object(TrackAt(vip, 0), w, 0, 0, 1000);
  a->ple_Volume = 65535;
  SetPlayListEntryName(a, "Kick");
  PlayListEntry* b = Object(TrackAt(vip, 0), w, 12345678901LL, 0, 10);
  b->ple_Volume = 0;
  RubberCurve* pan = GetTrackRubberCurve(TrackAt(vip, 1), 1, 1);
  InsertRubberPointSorted(pan, 3000000000LL, 0.0f, 0, 0.0);
  pan->rc_Flags |= 2;

  const auto lines = Lines(FormatEdl(vip, 0, 0));
  ASSERT_GT(lines.size(), 12u);
  EXPECT_EQ(lines[0], "Corvadyne EDL File Format Version 1.7 ");
  EXPECT_EQ(lines[1], "Software Tonehall ");
  EXPECT_EQ(lines[2], "Softversion 10017  ");
  EXPECT_EQ(lines[3], "Title: \"Song.VIP\" ");
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7], "Source Table Entries: 1 ");
  EXPECT_EQ(lines[8], "   1 \"" + (dir / "kick.wav").string() + "\" AUDIO");
  EXPECT_EQ(lines[10], "Track 1: \"Drums\" Solo: 0 Mute: 0 ");
  const std::string& first = lines[13];
  EXPECT_EQ(first.substr(0, 61), "      1     1           0        1000           0        1000");
  EXPECT_EQ(first.substr(61, 9), "     0.00");
  EXPECT_NE(first.find("\"*default\"                         "), std::string::npos);
  EXPECT_EQ(first.substr(first.size() - 6), "\"Kick\"");
  const std::string& second = lines[14];
  EXPECT_EQ(second.substr(13, 12), " 12345678901");  // 11 digits touch no other field
  EXPECT_EQ(second.substr(61, 9), "  -100.00");
  const std::string text = FormatEdl(vip, 0, 0);
  EXPECT_NE(text.find("  3000000000   1.00000\r\n"), std::string::npos);  // the whole position

  for (auto [setting, header, software] :
       {std::tuple{150, "1.5 ", false}, {160, "1.6 ", true}, {200, "1.7 ", true}}) {
    SetIniValue(123, setting);
    const auto l = Lines(FormatEdl(vip, 0, 0));
    EXPECT_EQ(l[0], std::string(kEdlHeader) + " " + header) << setting;
    EXPECT_EQ(l[1] == "Software Tonehall ", software) << setting;
  }
}

TEST_F(EdlTest, RoundTripGivesTheSameArrangement) {
  ProjektInfo* w1 = Wave("kick.wav");
  ProjektInfo* w2 = Wave("snare.wav");
  ProjektInfo* vip = NewVip(2, 0, "Song.VIP");
  ASSERT_TRUE(w1 && w2 && vip);
  vip->pi_SampleRate = 48000;
  PlayListEntry* a = Object(TrackAt(vip, 0), w1, 100, 10, 40010);
  a->ple_Volume = 32768;
  a->ple_FadeIn = 1000;
  a->ple_FadeOut = 2000;
  a->ple_Flags |= 0x200080 | 4;
  SetPlayListEntryName(a, "Kick one");
  PlayListEntry* b = Object(TrackAt(vip, 1), w2, 50000, 0, 20000);
  b->ple_Flags |= 0x4000000;
  SetPlayListEntryName(b, "Snare");
  RubberCurve* vol = GetTrackRubberCurve(TrackAt(vip, 1), 0, 1);
  InsertRubberPointSorted(vol, 0, 32767.0f, 0, 0.0);
  InsertRubberPointSorted(vol, 30000, 0.0f, 0, 0.0);
  vol->rc_Flags |= 2;
  CursorEntryRequest m;
  m.position = 44100;
  m.name = "Chorus";
  m.mode = 1;
  NewCursorEntry(vip, m, 0)->mle_Flags |= 0x200;

  const fs::path edl = dir / "Out" / "Song.EDL";
  fs::create_directories(edl.parent_path());
  ASSERT_EQ(WriteEdlFile(vip, edl.c_str(), 0, 0, 0), 1);
  ProjektInfo* back = ReadEdlFile(edl.c_str());
  ASSERT_NE(back, nullptr);
  projects.push_back(back);
  EXPECT_EQ(back->pi_SampleRate, 48000);
  EXPECT_STREQ(back->pi_Name, "Song.VIP");
  for (int t = 0; t < 2; ++t) {
    SampleInfo* orig = TrackAt(vip, t);
    SampleInfo* read = TrackAt(back, t);
    ASSERT_EQ(read->si_ObjectCount, orig->si_ObjectCount) << t;
    auto* x = reinterpret_cast<PlayListEntry*>(ListFirst(&orig->si_Objects));
    auto* y = reinterpret_cast<PlayListEntry*>(ListFirst(&read->si_Objects));
    EXPECT_EQ(y->ple_Project, x->ple_Project);
    EXPECT_EQ(y->ple_StartZeit, x->ple_StartZeit);
    EXPECT_EQ(y->ple_EndZeit, x->ple_EndZeit);
    EXPECT_EQ(y->ple_SourceStart, x->ple_SourceStart);
    EXPECT_EQ(y->ple_SourceEnd, x->ple_SourceEnd);
    EXPECT_NEAR(y->ple_Volume, x->ple_Volume, 2);
    EXPECT_EQ(y->ple_FadeIn, x->ple_FadeIn);
    EXPECT_EQ(y->ple_FadeOut, x->ple_FadeOut);
    EXPECT_EQ(y->ple_Flags & 0x62000084u, x->ple_Flags & 0x62000084u);
    EXPECT_STREQ(y->ple_Name ? y->ple_Name : y->ple_ShortName,
                 x->ple_Name ? x->ple_Name : x->ple_ShortName);
  }
  RubberCurve* readVol = GetTrackRubberCurve(TrackAt(back, 1), 0, 0);
  ASSERT_NE(readVol, nullptr);
  EXPECT_GE(readVol->rc_PointCount, 2);
  auto* mk = MarkerFromNode(ListFirst(&back->pi_Markers[0]));
  ASSERT_NE(mk, nullptr);
  EXPECT_EQ(mk->mle_Start, 44100);
  EXPECT_TRUE(mk->mle_Flags & 0x200);
  EXPECT_EQ(back->pi_Length, 70000);
}

TEST_F(EdlTest, OlderAndForeignHeadersAreRead) {
  ProjektInfo* w = Wave("take.wav");
  ASSERT_NE(w, nullptr);
  for (const char* header : {kEdlHeaderOld, kEdlHeaderForeign}) {
    SCOPED_TRACE(header);
    const std::string text =
        std::string(header) +
        " 1.2\n"
        "Title: \"x\"\nSample Rate: 44100\n\nSource Table Entries: 1\n"
        "   1 \"C:\\elsewhere\\take.wav\"\n\n"
        "Track 1: \"Vox\"\n#Source ...\n"
        "      1     1        1000       41000           0       40000     0.00  0  0        30000 "
        "    0 \"*default\" 30000 0 \"*default\" \"Take\"\n"
        "      1     9           0         100           0         100\n"  // beyond the tracks
        "garbage line that parses as nothing\n";
    testkit::writeFile(dir / "in.edl", text);
    ProjektInfo* p = ReadEdlFile((dir / "in.edl").c_str());
    ASSERT_NE(p, nullptr);
    projects.push_back(p);
    SampleInfo* t = TrackAt(p, 0);
    EXPECT_STREQ(t->si_Label, "Vox");
    ASSERT_EQ(t->si_ObjectCount, 1);
    auto* e = reinterpret_cast<PlayListEntry*>(ListFirst(&t->si_Objects));
    EXPECT_EQ(e->ple_Project, w);  // found beside the EDL
    EXPECT_EQ(e->ple_StartZeit, 1000);
    EXPECT_EQ(e->ple_FadeIn, 20000);
    EXPECT_EQ(e->ple_FadeOut, 20000);
  }
  // Unknown versions and formats end the import with a message.
  testkit::writeFile(dir / "bad.edl", std::string(kEdlHeader) + " 0.5\r\n");
  EXPECT_EQ(ReadEdlFile((dir / "bad.edl").c_str()), nullptr);
  EXPECT_EQ(ui.records().back().text, "Unknown EDL-Version");
  testkit::writeFile(dir / "bad.edl", "Title: \"x\"\r\n");
  EXPECT_EQ(ReadEdlFile((dir / "bad.edl").c_str()), nullptr);
  EXPECT_EQ(ui.records().back().text, "Unknown EDL-Format");
  // Overlong quoted fields and names are cut, never overrun.
  std::string longName(300, 'n');
  testkit::writeFile(dir / "long.edl", std::string(kEdlHeader) +
                                           " 1.2\nSample Rate: 44100\n"
                                           "Track 1: \"" +
                                           longName.substr(0, 200) + "\"\n");
  ProjektInfo* l = ReadEdlFile((dir / "long.edl").c_str());
  ASSERT_NE(l, nullptr);
  projects.push_back(l);
  EXPECT_EQ(std::strlen(TrackAt(l, 0)->si_Label), 127u);
  EXPECT_EQ(ParseLeadingNumber("   12 \"a 3\""), 12);
  EXPECT_EQ(ParseLeadingNumber("\"7\""), -1);
  EXPECT_TRUE(IsEdlFileName("a.edl"));
  EXPECT_FALSE(IsEdlFileName("a.vip"));
}

TEST_F(EdlTest, AShortWriteLeavesNoFile) {
  ProjektInfo* vip = NewVip(1, 0, "Song.VIP");
  edlTestHooks().failAfterBytes = 50;
  EXPECT_EQ(WriteEdlFile(vip, (dir / "x.edl").c_str(), 0, 0, 0), 0);
  EXPECT_FALSE(fs::exists(dir / "x.edl"));
}

// In quiet mode every question answers yes and the file requester gives no
// file: a version 1.6 EDL whose source is nowhere is read without asking (it
// asked for ever).
TEST_F(EdlTest, AMissingSourceInQuietModeIsNotAskedFor) {
  const std::string text = std::string(kEdlHeader) +
                           " 1.7\r\nSample Rate: 44100\r\n\r\nSource Table Entries: 1\r\n"
                           "   1 \"/nowhere/lost.wav\"\r\n\r\nTrack 1: \"Vox\"\r\n";
  testkit::writeFile(dir / "quiet.edl", text);
  SetProgramStateBits(kStateQuiet);
  ProjektInfo* p = ReadEdlFile((dir / "quiet.edl").c_str());
  ClearProgramStateBits(kStateQuiet);
  ASSERT_NE(p, nullptr);
  projects.push_back(p);
  EXPECT_EQ(TrackAt(p, 0)->si_ObjectCount, 0);
}
