// A source's own metadata survives an edit of it: opening reads the file's
// INFO texts, cue points and labels, sampler loop and the chunks behind its
// data, so closing after the user changed one text writes back every other
// one as it was. Edits that change the range, the loop and tempo blocks or
// the marker lists in place count as metadata changes; closing without one
// leaves the file byte for byte. Eight-channel 32-bit integer sources split
// by the multichannel import stay integers through an edit and a save.
#include <cmath>
#include <cstring>
#include <functional>

#include "arranger/model/MarkerCdMarks.h"
#include "arranger/model/MarkerEntries.h"
#include "arranger/model/RangeMarkerCopy.h"
#include "core/PageCache.h"
#include "core/SettingsSwitches.h"
#include "core/SampleFileIO.h"
#include "core/WaveMetadata.h"
#include "project/MultichannelImport.h"
#include "project/ObjectSources.h"
#include "tests/core/ScriptedFileRequester.h"
#include "tests/project/ProjectFileFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr int kInam = 0, kIcmt = 1, kIart = 8;

// A "cue " list with points at the positions, labels naming them, a
// sampler loop over [loopStart, loopEnd] and a private chunk, all behind
// the data, as an editor that keeps its own chunks leaves them.
void appendMarkerChunks(Bytes& b, int64_t loopStart, int64_t loopEnd) {
  const int32_t points[][2] = {{1, 100}, {2, 300}};
  Rec cue(4 + 24 * 2);
  cue.i32(0, 2);
  Bytes labels;
  const char* names[] = {"First", "Second"};
  for (int i = 0; i < 2; ++i) {
    const size_t at = 4 + 24 * static_cast<size_t>(i);
    cue.i32(at, points[i][0]).i32(at + 4, points[i][1]).text(at + 8, "data");
    cue.i32(at + 20, points[i][1]);
    Rec labl(4 + std::strlen(names[i]) + 1);
    labl.i32(0, points[i][0]).text(4, names[i]);
    const Bytes one = Chunk("labl", labl);
    labels.insert(labels.end(), one.begin(), one.end());
  }
  Rec smpl(60);
  smpl.i32(28, 1).i32(36 + 8, static_cast<int32_t>(loopStart));
  smpl.i32(36 + 12, static_cast<int32_t>(loopEnd));
  const Bytes tail = Cat({Chunk("cue ", cue), List("adtl", labels), Chunk("smpl", smpl),
                          Chunk("zzzz", Bytes{1, 2, 3})});
  b.insert(b.end(), tail.begin(), tail.end());
  PutI32(b.data(), 4, static_cast<int32_t>(b.size() - 8));
}

std::string dataOf(const fs::path& p) {
  WaveFileInfo w;
  if (!ReadWaveFileInfo(p.c_str(), &w)) return {};
  const std::string all = testkit::readFile(p);
  return all.substr(static_cast<size_t>(w.dataOffset), static_cast<size_t>(w.dataBytes));
}

// The tag lines ffprobe reports for the file ("TAG:title=...").
std::vector<std::string> ffprobeTags(const fs::path& p) {
  const std::string r = testkit::expectTool({"ffprobe", "-v", "error", "-show_entries",
                                             "format_tags", "-of", "default=nw=1", p.string()});
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < r.size()) {
    const size_t end = r.find('\n', at);
    lines.push_back(r.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

MarkerListEntry* markerAt(ProjektInfo* p, int index) {
  int i = 0;
  for (ListNode* n = ListFirst(&p->pi_Markers[0]); n; n = ListNext(n), ++i)
    if (i == index) return reinterpret_cast<MarkerListEntry*>(n);
  return nullptr;
}

class SourceMetadataTest : public ProjectFileTest {
 protected:
  void SetUp() override {
    ProjectFileTest::SetUp();
    InstallProjectSourceOpener();
  }
  void TearDown() override {
    CloseAll();
    ProjectFileTest::TearDown();
  }
  void CloseAll() {
    while (ListNode* n = ListFirst(&SysBase->sb_PLProjekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(n));
    while (ListNode* n = ListFirst(&SysBase->sb_Projekts))
      DeleteProjekt(reinterpret_cast<ProjektInfo*>(n));
    projects.clear();
  }
  // Closed from its window with the metadata option, as the user does.
  void Close(ProjektInfo* w) {
    w->pi_Flags2 |= kPiFlags2WriteMetadata;
    EXPECT_EQ(WriteAllPagesForProject(w), 1);
    CloseAll();
  }
  // sox's stereo 16-bit file (1323 frames) with the marker chunks behind.
  Bytes SoxWithMarkers() {
    const fs::path raw = dir / "base.wav";
    testkit::expectTool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", raw.string(), "synth",
                         "0.03", "sine", "300", "vol", "0.5"});
    Bytes b = ReadBytes(raw);
    appendMarkerChunks(b, 200, 799);
    return b;
  }
};

}  // namespace

TEST_F(SourceMetadataTest, AnEditOfOneTextKeepsTheFilesOtherTextsMarkersAndChunks) {
  for (const char* tool : {"ffmpeg", "ffprobe", "sndfile-info", "soxi"}) TESTKIT_REQUIRE_TOOL(tool);
  // ffmpeg puts its INFO list in front of the data; "date" is no text of
  // the nine the program edits.
  const fs::path file = dir / "tagged.wav";
  testkit::expectTool({"ffmpeg",     "-v",
                       "error",      "-y",
                       "-f",         "lavfi",
                       "-i",         "sine=frequency=500:duration=0.03:sample_rate=48000",
                       "-ac",        "2",
                       "-c:a",       "pcm_s16le",
                       "-metadata",  "title=T1",
                       "-metadata",  "artist=A1",
                       "-metadata",  "comment=C1",
                       "-metadata",  "date=2021",
                       file.string()});
  Bytes made = ReadBytes(file);
  appendMarkerChunks(made, 200, 799);
  WriteBytes(file, made);
  const std::string audio = dataOf(file);

  // Opening reads what the file holds, and that is no edit.
  ProjektInfo* w = OpenProjectSource(file.c_str(), 0, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->pi_InfoTexts[kInam], nullptr);
  EXPECT_STREQ(w->pi_InfoTexts[kInam], "T1");
  ASSERT_NE(w->pi_InfoTexts[kIart], nullptr);
  EXPECT_STREQ(w->pi_InfoTexts[kIart], "A1");
  ASSERT_EQ(w->pi_MarkerCount[0], 2);
  EXPECT_EQ(markerAt(w, 0)->mle_Start, 100);
  EXPECT_STREQ(markerAt(w, 0)->mle_Name, "First");
  EXPECT_STREQ(markerAt(w, 1)->mle_Name, "Second");
  EXPECT_EQ(w->pi_RangeInfo.ri_Left, 200);
  EXPECT_EQ(w->pi_RangeInfo.ri_Right, 800);
  EXPECT_FALSE(IsWaveMetadataChanged(w));
  Close(w);
  EXPECT_EQ(FirstDifference(ReadBytes(file), made), -1);

  // One text edited: every other one, the markers, the loop and the
  // private chunk are written back with it; the audio is as it was.
  w = OpenProjectSource(file.c_str(), 0, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  SetWaveInfoTag(w, kInam, "New title");
  Close(w);
  EXPECT_NE(FirstDifference(ReadBytes(file), made), -1);
  EXPECT_EQ(dataOf(file), audio);
  const std::vector<std::string> tags = ffprobeTags(file);
  for (const char* tag :
       {"TAG:title=New title", "TAG:artist=A1", "TAG:comment=C1", "TAG:date=2021"})
    EXPECT_TRUE(contains(tags, tag)) << tag;
  EXPECT_FALSE(contains(tags, "TAG:title=T1"));
  const std::string info = testkit::expectTool({"sndfile-info", file.string()});
  EXPECT_NE(info.find("Count : 2"), std::string::npos) << info;
  EXPECT_NE(info.find(": First"), std::string::npos) << info;
  EXPECT_NE(info.find(": Second"), std::string::npos) << info;
  EXPECT_NE(info.find("zzzz"), std::string::npos) << info;
  // The list in front of the data no longer speaks for the file.
  EXPECT_EQ(info.find("INAM : T1"), std::string::npos) << info;
  EXPECT_EQ(testkit::expectTool({"soxi", "-s", file.string()}), "1440\n");

  // Read back: the edit and everything else; nothing written on close.
  const Bytes saved = ReadBytes(file);
  w = OpenProjectSource(file.c_str(), 0, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->pi_InfoTexts[kInam], "New title");
  ASSERT_NE(w->pi_InfoTexts[kIcmt], nullptr);
  EXPECT_STREQ(w->pi_InfoTexts[kIcmt], "C1");
  ASSERT_EQ(w->pi_MarkerCount[0], 2);
  EXPECT_EQ(markerAt(w, 1)->mle_Start, 300);
  EXPECT_STREQ(markerAt(w, 1)->mle_Name, "Second");
  EXPECT_EQ(w->pi_RangeInfo.ri_Left, 200);
  EXPECT_EQ(w->pi_RangeInfo.ri_Right, 800);
  Close(w);
  EXPECT_EQ(FirstDifference(ReadBytes(file), saved), -1);
}

TEST_F(SourceMetadataTest, DirectEditsOfTheRangeBlocksAndListsAreWrittenOnClose) {
  TESTKIT_REQUIRE_TOOL("sox");
  const Bytes base = SoxWithMarkers();
  using Edit = std::function<void(ProjektInfo*)>;
  using Check = std::function<void(ProjektInfo*)>;
  const struct {
    const char* name;
    Edit edit;
    Check check;  // on the file opened again; null: the file is unchanged
  } rows[] = {
      {"nothing", [](ProjektInfo*) {}, nullptr},
      {"range set to what it was", [](ProjektInfo* w) { w->pi_RangeInfo.ri_Right = 800; }, nullptr},
      {"range moved",
       [](ProjektInfo* w) {
         w->pi_RangeInfo.ri_Left = 10;
         w->pi_RangeInfo.ri_Right = 500;
       },
       [](ProjektInfo* w) {
         EXPECT_EQ(w->pi_RangeInfo.ri_Left, 10);
         EXPECT_EQ(w->pi_RangeInfo.ri_Right, 500);
       }},
      {"range selected by a marker",
       [](ProjektInfo* w) {
         MarkerListEntry* m = markerAt(w, 1);
         m->mle_End = 600;
         SelectMarkerEntry(w, m);
       },
       [](ProjektInfo* w) {
         EXPECT_EQ(w->pi_RangeInfo.ri_Left, 300);
         EXPECT_EQ(w->pi_RangeInfo.ri_Right, 600);
       }},
      {"tempo block", [](ProjektInfo* w) { SetBlockTempo(&w->pi_MedeInfo, 99.0, false); },
       [](ProjektInfo* w) { EXPECT_DOUBLE_EQ(GetTimeValueByType(&w->pi_MedeInfo, 0), 99.0); }},
      {"chrp values", [](ProjektInfo* w) { w->pi_ChrpValues[1] = 7; },
       [](ProjektInfo* w) { EXPECT_EQ(w->pi_ChrpValues[1], 7); }},
      {"marker moved in place", [](ProjektInfo* w) { markerAt(w, 0)->mle_Start = 5; },
       [](ProjektInfo* w) { EXPECT_EQ(markerAt(w, 0)->mle_Start, 5); }},
      {"markers copied in",
       [](ProjektInfo* w) {
         ProjektInfo* other = AllocProjektRecord();
         ASSERT_NE(AddMarker(other, 1000, "copied"), nullptr);
         EXPECT_EQ(CopyCursorEntriesInRange(other, w, 0, 2000, 0, 0, 1.0f), 1);
         FreeProjektRecord(other);
       },
       [](ProjektInfo* w) {
         ASSERT_EQ(w->pi_MarkerCount[0], 3);
         EXPECT_STREQ(markerAt(w, 2)->mle_Name, "copied");
       }},
      {"markers sorted",
       [](ProjektInfo* w) {
         markerAt(w, 0)->mle_Start = 900;
         w->pi_MetadataChanged = 0;
         SortMarkersAndNumberCDTracks(w);
       },
       [](ProjektInfo* w) {
         ASSERT_EQ(w->pi_MarkerCount[0], 2);
         EXPECT_STREQ(markerAt(w, 0)->mle_Name, "Second");
         EXPECT_EQ(markerAt(w, 1)->mle_Start, 900);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path file = dir / "source.wav";
    WriteBytes(file, base);
    ProjektInfo* w = OpenProjectSource(file.c_str(), 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->pi_MarkerCount[0], 2);
    row.edit(w);
    Close(w);
    const Bytes after = ReadBytes(file);
    if (!row.check) {
      EXPECT_EQ(FirstDifference(after, base), -1);
      continue;
    }
    EXPECT_NE(FirstDifference(after, base), -1);
    w = OpenProjectSource(file.c_str(), 0, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    row.check(w);
    CloseAll();
    EXPECT_EQ(FirstDifference(ReadBytes(file), after), -1);
  }
}

TEST_F(SourceMetadataTest, MetadataThatWouldDestroyWhatTheFileHoldsIsNotWritten) {
  for (const char* tool : {"sox", "ffmpeg", "ffprobe"}) TESTKIT_REQUIRE_TOOL(tool);
  // Chunks behind the data too large to be kept: an edited title is not
  // written over them, and the file stays as it was.
  Bytes big = SoxWithMarkers();
  const Bytes large = Chunk("zzzz", Bytes(0x100000 + 10, 0x5A));
  big.insert(big.end(), large.begin(), large.end());
  PutI32(big.data(), 4, static_cast<int32_t>(big.size() - 8));
  const fs::path file = dir / "large.wav";
  WriteBytes(file, big);
  ProjektInfo* w = OpenProjectSource(file.c_str(), 0, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  SetWaveInfoTag(w, kInam, "Edited");
  Close(w);
  EXPECT_EQ(FirstDifference(ReadBytes(file), big), -1);

  // With no chunks to be written behind the data, the file's own list in
  // front of it keeps speaking for it.
  LoadIniSwitches((dir / "none.ini").c_str());  // the built-in values, loaded
  LoadIniTypedSettings((dir / "none.ini").c_str());
  SetIniValue(166, 1);  // "NoChunksAtWaveEnd"
  const fs::path tagged = dir / "tagged.wav";
  testkit::expectTool({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                       "sine=frequency=500:duration=0.03:sample_rate=48000", "-c:a", "pcm_s16le",
                       "-metadata", "title=T1", tagged.string()});
  w = OpenProjectSource(tagged.c_str(), 0, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  SetWaveInfoTag(w, kInam, "Edited");
  Close(w);
  ResetIniSwitches();
  EXPECT_TRUE(contains(ffprobeTags(tagged), "TAG:title=T1"))
      << testkit::expectTool({"sndfile-info", tagged.string()});
}

TEST_F(SourceMetadataTest, AWaveProjectFilesSoundFileKeepsItsForeignChunksThroughAMarkerEdit) {
  TESTKIT_REQUIRE_TOOL("sox");
  const fs::path wav = dir / "Take.wav";
  testkit::expectTool({"sox", "-n", "-r", "48000", "-b", "16", "-c", "1", wav.string(), "synth",
                       "0.1", "sine", "1000"});
  Bytes made = ReadBytes(wav);
  const Bytes foreign = Chunk("zzzz", Bytes{9, 8, 7, 6, 5});
  made.insert(made.end(), foreign.begin(), foreign.end());
  PutI32(made.data(), 4, static_cast<int32_t>(made.size() - 8));
  WriteBytes(wav, made);
  NewProjektParams r;
  r.np_Kind = kProjektKindWave;
  r.np_Tracks = 1;
  r.np_Length = 4800;
  r.np_Bits = 16;
  r.np_SampleRate = 48000;
  r.np_SampleFlags = kStorageExistingFile | kSiWaveFile | kSiMono;
  r.np_Name = "Take.wav";
  r.np_Folder = dir.path().c_str();
  std::snprintf(r.np_SourceName, sizeof r.np_SourceName, "%s", "Take.wav");
  ProjektInfo* p = GlobalNewProjekt(&r);
  ASSERT_NE(p, nullptr);
  const fs::path hdp = dir / "Take.HDP";
  ASSERT_EQ(WriteProjectFile(p, hdp.c_str(), 1, 0, nullptr, 0, nullptr), 1);
  CloseAll();
  ASSERT_EQ(FirstDifference(ReadBytes(wav), made), -1);

  ProjektInfo* back = Read(hdp);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(AddMarker(back, 10, "m"), nullptr);
  Close(back);
  const Bytes after = ReadBytes(wav);
  EXPECT_NE(FirstDifference(after, made), -1);
  const auto at = std::search(after.begin(), after.end(), foreign.begin(), foreign.end());
  EXPECT_NE(at, after.end());
  const char cue[] = "cue ";
  EXPECT_NE(std::search(after.begin(), after.end(), cue, cue + 4), after.end());
}

TEST_F(SourceMetadataTest, DirectListEditorsMarkTheMetadataChanged) {
  const struct {
    const char* name;
    std::function<void(ProjektInfo* p, ProjektInfo* other)> edit;
    bool marks;
  } rows[] = {
      {"markers copied in",
       [](ProjektInfo* p, ProjektInfo* other) {
         CopyCursorEntriesInRange(other, p, 0, 100, 0, 0, 1.0f);
       },
       true},
      {"nothing in the copied span",
       [](ProjektInfo* p, ProjektInfo* other) {
         CopyCursorEntriesInRange(other, p, 500, 600, 0, 0, 1.0f);
       },
       false},
      {"ranges copied in",
       [](ProjektInfo* p, ProjektInfo* other) { CopyRangeEntriesInRange(other, p, 0, 100); }, true},
      {"ranges clamped to the end",
       [](ProjektInfo* p, ProjektInfo*) {
         p->pi_Length = 1000;
         p->pi_RangeInfo.ri_Left = 0;
         p->pi_RangeInfo.ri_Right = 5000;
         p->pi_MetadataChanged = 0;
         ClampRangesToProjectEnd(p);
       },
       true},
      {"ranges already inside the end",
       [](ProjektInfo* p, ProjektInfo*) {
         p->pi_Length = 100000;
         ClampRangesToProjectEnd(p);
       },
       false},
      {"CD marks renumbered",
       [](ProjektInfo* p, ProjektInfo*) {
         MarkerListEntry* m = AddMarker(p, 50, "cd");
         m->mle_KindFlags = kMarkerCdTrack;
         p->pi_MetadataChanged = 0;
         SortMarkersAndNumberCDTracks(p);
       },
       true},
      {"CD marks already in order",
       [](ProjektInfo* p, ProjektInfo*) { SortMarkersAndNumberCDTracks(p); }, false},
      {"CD mark inserted",
       [](ProjektInfo* p, ProjektInfo*) { InsertCDMarker(p, 0, "t", 44100, nullptr); }, true},
      {"loop block applied",
       [](ProjektInfo* p, ProjektInfo*) {
         MedeInfo block{};
         SetBlockTempo(&block, 100.0, false);
         ApplyLoopInfoBlock(p, &block, nullptr);
       },
       true},
      {"loop block as it is",
       [](ProjektInfo* p, ProjektInfo*) {
         const MedeInfo same = p->pi_MedeInfo;
         ApplyLoopInfoBlock(p, &same, nullptr);
       },
       false},
      {"range selected by a marker",
       [](ProjektInfo* p, ProjektInfo*) {
         SelectMarkerEntry(p, reinterpret_cast<MarkerListEntry*>(ListFirst(&p->pi_Markers[0])));
       },
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ProjektInfo* p = NewVip(1);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(AddMarker(p, 10, "kept"), nullptr);
    p->pi_RangeInfo.ri_Left = p->pi_RangeInfo.ri_Right = 0;
    ProjektInfo* other = AllocProjektRecord();
    ASSERT_NE(AddMarker(other, 20, "from"), nullptr);
    ASSERT_NE(AddRange(other, 20, 40, "span"), nullptr);
    p->pi_MetadataChanged = 0;
    row.edit(p, other);
    EXPECT_EQ(p->pi_MetadataChanged != 0, row.marks);
    FreeProjektRecord(other);
  }
}

TEST_F(SourceMetadataTest, EightChannel32BitIntegerSourceStaysIntegerThroughAnEdit) {
  for (const char* tool : {"sox", "soxi"}) TESTKIT_REQUIRE_TOOL(tool);
  ResetFileRequesterState();
  ScriptedFileRequester req;
  setFileRequesterHook(&req);
  const fs::path src = dir / "eight.wav";
  // Full 32-bit values: most of them cannot be held by a float.
  testkit::expectTool(
      {"sox", "-n",   "-r",         "48000", "-b",   "32",   "-e",  "signed-integer",
       "-c",  "8",    src.string(), "synth", "0.05", "sine", "101", "sine",
       "202", "sine", "303",        "sine",  "404",  "sine", "505", "sine",
       "606", "sine", "707",        "sine",  "808",  "vol",  "0.9"});
  const fs::path out = dir / "split";
  fs::create_directories(out);
  req.queue(out / "eight.wav");
  std::vector<ProjektInfo*> made;
  ImportMultichannelWaveToTracks(nullptr, src.c_str(), &made);
  ASSERT_EQ(made.size(), 8u);
  std::vector<fs::path> files;
  for (int c = 0; c < 8; ++c) {
    char name[32];
    std::snprintf(name, sizeof name, "eight%02d.wav", c + 1);
    files.push_back(out / name);
    SCOPED_TRACE(name);
    EXPECT_EQ(testkit::expectTool({"soxi", "-e", files.back().string()}), "Signed Integer PCM\n");
    EXPECT_EQ(testkit::expectTool({"soxi", "-b", files.back().string()}), "32\n");
    const fs::path ref = dir / ("ref" + std::to_string(c) + ".wav");
    testkit::expectTool({"sox", src.string(), ref.string(), "remix", std::to_string(c + 1)});
    EXPECT_EQ(dataOf(files.back()), dataOf(ref));
  }
  const std::string refFour = dataOf(dir / "ref3.wav");

  // One value of channel 4 changed in a block written back as the page
  // cache writes its pages after an edit.
  SampleInfo* s = TrackAt(made[3], 0);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->si_Size, 2400);
  constexpr int64_t kAt = 1000;
  float block[256];
  ASSERT_EQ(ReadPosition(s, block, sizeof block, (kAt - 10) * 4), 1);
  // What the store shows is the file's integer scaled, never the integer
  // itself: the page holds floats.
  int32_t was;
  std::memcpy(&was, refFour.data() + kAt * 4, 4);
  EXPECT_FLOAT_EQ(block[10], static_cast<float>(was / 2147483648.0));
  block[10] = 0.25f;
  ASSERT_EQ(WritePosition(s, block, sizeof block, (kAt - 10) * 4), 1);
  EXPECT_EQ(WriteAllPagesForProject(made[3]), 1);
  CloseAll();

  // sox reads the file back as integers: the edited value, every other
  // value bit for bit.
  const fs::path file = files[3];
  EXPECT_EQ(testkit::expectTool({"soxi", "-e", file.string()}), "Signed Integer PCM\n");
  const fs::path raw = dir / "four.raw";
  testkit::expectTool(
      {"sox", file.string(), "-t", "raw", "-e", "signed-integer", "-b", "32", "-L", raw.string()});
  std::string expected = refFour;
  const int32_t quarter = 1 << 29;
  std::memcpy(expected.data() + kAt * 4, &quarter, 4);
  const std::string got = testkit::readFile(raw);
  ASSERT_EQ(got.size(), expected.size());
  long differing = 0, first = -1;
  for (size_t i = 0; i < got.size(); i += 4)
    if (std::memcmp(got.data() + i, expected.data() + i, 4) != 0 && differing++ == 0)
      first = static_cast<long>(i / 4);
  EXPECT_EQ(differing, 0) << "first at value " << first;
  setFileRequesterHook(nullptr);
  ResetFileRequesterState();
}
