// Metadata chunks against outside tools, and the tempo guard.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Memory.h"
#include "core/RiffFile.h"
#include "core/WaveMetadata.h"
#include "tests/core/SndfileWave.h"
#include "tests/kit/TestKit.h"

namespace {

struct Project {
  ProjektInfo* p = AllocProjektRecord();
  Project() {
    p->pi_Kind = kProjektKindWave;
    p->pi_Length = 48000;
  }
  ~Project() { FreeProjektRecord(p); }
};

// Puts the metadata chunks behind the data of a written file and fixes the
// RIFF size, as the sample writers do.
void appendMetadata(const std::filesystem::path& path, ProjektInfo* project) {
  plat::File f;
  ASSERT_TRUE(f.open(path, plat::FileAccess::ReadWrite, plat::FileDisposition::OpenExisting));
  ASSERT_EQ(f.seek(0, plat::SeekOrigin::End), f.size());
  ASSERT_EQ(WriteWaveMetadataToHandle(project, &f, path.c_str(), 1), 1);
  uint8_t riffSize[4];
  PutLE32(riffSize, static_cast<uint32_t>(f.size() - 8));
  ASSERT_EQ(f.writeAt(riffSize, 4, 4), 4);
}

std::vector<MarkerListEntry*> entries(ListHead* list) {
  std::vector<MarkerListEntry*> out;
  for (ListNode* n = ListFirst(list); n; n = ListNext(n))
    out.push_back(reinterpret_cast<MarkerListEntry*>(n));
  return out;
}

TEST(WaveMetadata, ReadsInfoTagsThatFfmpegWritesIncludingRF64) {
  TESTKIT_REQUIRE_TOOL("ffmpeg");
  testkit::TempDir dir;
  const auto source = dir / "s.wav";
  testkit::writeWav(source, {});
  for (const char* rf64 : {"never", "always"}) {
    SCOPED_TRACE(rf64);
    const auto out = dir / (std::string(rf64) + ".wav");
    testkit::expectTool({"ffmpeg", "-v", "error", "-y", "-i", source.string(), "-metadata",
                         "title=Song", "-metadata", "artist=Band", "-rf64", rf64, out.string()});
    Project project;
    ASSERT_EQ(ReadWaveMetadata(project.p, nullptr, out.c_str()), 1);
    ASSERT_NE(project.p->pi_InfoTexts[0], nullptr);
    EXPECT_STREQ(project.p->pi_InfoTexts[0], "Song");
    ASSERT_NE(project.p->pi_InfoTexts[8], nullptr);
    EXPECT_STREQ(project.p->pi_InfoTexts[8], "Band");
  }
}

TEST(WaveMetadata, ReadsFilesThatSoxAndLibsndfileWrite) {
  TESTKIT_REQUIRE_TOOL("sox");
  TESTKIT_REQUIRE_TOOL("sndfile-metadata-set");
  testkit::TempDir dir;
  // sox's WAVE writer keeps no comment: the file reads without texts.
  const auto sox = dir / "sox.wav";
  testkit::expectTool({"sox", "-n", "-r", "8000", "-c", "1", "-b", "16", "--comment", "Hello",
                       sox.string(), "synth", "0.1", "sine", "440"});
  {
    Project project;
    EXPECT_EQ(ReadWaveMetadata(project.p, nullptr, sox.c_str()), 1);
    EXPECT_EQ(project.p->pi_InfoTexts[0], nullptr);
  }
  // libsndfile appends an INFO list behind the data.
  const auto tagged = dir / "tagged.wav";
  std::filesystem::copy_file(sox, tagged);
  testkit::expectTool(
      {"sndfile-metadata-set", "--str-title", "Ein Titel", "--str-artist", "Wir", tagged.string()});
  Project project;
  ASSERT_EQ(ReadWaveMetadata(project.p, nullptr, tagged.c_str()), 1);
  ASSERT_NE(project.p->pi_InfoTexts[0], nullptr);
  EXPECT_STREQ(project.p->pi_InfoTexts[0], "Ein Titel");
  ASSERT_NE(project.p->pi_InfoTexts[8], nullptr);
  EXPECT_STREQ(project.p->pi_InfoTexts[8], "Wir");
}

// libsndfile writes the cue points and the sampler loops ahead of the data;
// it writes no labels, so the markers carry their identifiers as names.
TEST(WaveMetadata, ReadsCuePointsLoopsAndTextsThatLibsndfileWrites) {
  testkit::TempDir dir;
  const auto path = dir / "sf.wav";
  sndfilewave::Contents in;
  in.title = "Ein Titel";
  in.artist = "Wir";
  in.comment = "Ein Kommentar";
  in.copyright = "(c) Wir";
  in.software = "Werkzeug";
  in.cues = {{1, 1000}, {7, 3000}, {2, 60}};
  in.loops = {{sndfilewave::LoopMode::Forward, 100, 400, 0},
              {sndfilewave::LoopMode::Alternating, 500, 700, 3}};
  ASSERT_TRUE(sndfilewave::write(path, in, 8000, 2, 8000));

  Project project;
  project.p->pi_Length = 8000;
  ASSERT_EQ(ReadWaveMetadata(project.p, nullptr, path.c_str()), 1);
  // libsndfile adds its own name behind the software text.
  const std::pair<int, const char*> texts[] = {
      {0, "Ein Titel"}, {1, "Ein Kommentar"}, {4, "Werkzeug"}, {7, "(c) Wir"}, {8, "Wir"}};
  for (const auto& [index, text] : texts) {
    SCOPED_TRACE(index);
    ASSERT_NE(project.p->pi_InfoTexts[index], nullptr);
    const std::string got = project.p->pi_InfoTexts[index];
    if (index == 4) {
      EXPECT_EQ(got.substr(0, 9), "Werkzeug ") << got;
    } else {
      EXPECT_EQ(got, text);
    }
  }
  const auto markers = entries(&project.p->pi_Markers[0]);
  ASSERT_EQ(markers.size(), in.cues.size());
  for (size_t i = 0; i < markers.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(markers[i]->mle_Start, in.cues[i].position);
    EXPECT_EQ(markers[i]->mle_CueId, in.cues[i].id);
    EXPECT_EQ(std::string(markers[i]->mle_Name), std::to_string(in.cues[i].id));
    EXPECT_TRUE(markers[i]->mle_Flags & kMarkerFromFile);
  }
  // The first loop is the project's range; every loop is kept as stored.
  EXPECT_EQ(project.p->pi_RangeInfo.ri_Left, 100);
  EXPECT_EQ(project.p->pi_RangeInfo.ri_Right, 400);
  const uint8_t* smpl = project.p->pi_SamplerChunk;
  ASSERT_NE(smpl, nullptr);
  ASSERT_EQ(GetLE32(smpl + 28), 2u);
  const uint8_t* second = smpl + 36 + 24;
  EXPECT_EQ(GetLE32(second + 4), 1u);  // alternating
  EXPECT_EQ(GetLE32(second + 8), 500u);
  EXPECT_EQ(GetLE32(second + 12), 699u);  // inclusive in the file
  EXPECT_EQ(GetLE32(second + 20), 3u);
}

// A sampler chunk that declares more loops and bytes than the file holds
// keeps the loops that are there, and nothing is allocated for the rest.
TEST(WaveMetadata, ASamplerChunkLongerThanTheFileKeepsTheLoopsThatAreThere) {
  testkit::TempDir dir;
  const auto path = dir / "sf.wav";
  sndfilewave::Contents in;
  in.loops = {{sndfilewave::LoopMode::Forward, 100, 400, 0},
              {sndfilewave::LoopMode::Forward, 500, 700, 0}};
  ASSERT_TRUE(sndfilewave::write(path, in, 8000, 2, 8000));
  plat::File f;
  ASSERT_TRUE(f.open(path, plat::FileAccess::ReadWrite, plat::FileDisposition::OpenExisting));
  std::vector<uint8_t> bytes(static_cast<size_t>(f.size()));
  ASSERT_EQ(f.readAt(bytes.data(), bytes.size(), 0), static_cast<int64_t>(bytes.size()));
  size_t at = 12;
  while (at + 8 <= bytes.size() && std::memcmp(bytes.data() + at, "smpl", 4) != 0)
    at += 8 + ((GetLE32(bytes.data() + at + 4) + 1) & ~1u);
  ASSERT_LE(at + 8 + 36 + 48, bytes.size()) << "no sampler chunk with two loops";
  // The chunk says a gigabyte and 44739259 loops; the file ends after the two.
  uint8_t word[4];
  PutLE32(word, 0x40000000u);
  ASSERT_EQ(f.writeAt(word, 4, static_cast<int64_t>(at + 4)), 4);
  PutLE32(word, 44739259u);
  ASSERT_EQ(f.writeAt(word, 4, static_cast<int64_t>(at + 8 + 28)), 4);
  ASSERT_TRUE(f.resize(static_cast<int64_t>(at + 8 + 36 + 48)));
  f.close();

  Project project;
  project.p->pi_Length = 8000;
  ReadWaveMetadata(project.p, nullptr, path.c_str());
  const uint8_t* smpl = project.p->pi_SamplerChunk;
  ASSERT_NE(smpl, nullptr);
  EXPECT_EQ(GetLE32(smpl + 28), 2u);
  EXPECT_EQ(project.p->pi_RangeInfo.ri_Left, 100);
  EXPECT_EQ(project.p->pi_RangeInfo.ri_Right, 400);
}

TEST(WaveMetadata, WhatWeWriteLibsndfileReadsWithTheSameValues) {
  testkit::TempDir dir;
  const auto path = dir / "ours.wav";
  testkit::writeWav(path, {.sampleRate = 48000, .channels = 2, .bits = 16, .frames = 48000});
  Project project;
  SetWaveInfoTag(project.p, 0, "Titel");
  SetWaveInfoTag(project.p, 1, "Kommentar");
  SetWaveInfoTag(project.p, 7, "Rechte");
  SetWaveInfoTag(project.p, 8, "Wir");
  AddMarker(project.p, 1000, "Intro");
  MarkerListEntry* tempo = AddMarker(project.p, 2500, "Chorus");
  tempo->mle_CueId = 3;  // a tempo marker's beats per bar
  MarkerListEntry* range = AddRange(project.p, 5000, 9000, "Verse");
  range->mle_CueId = -200;  // the range's vertical extent
  range->mle_Number2 = 300;
  project.p->pi_RangeInfo.ri_Left = 100;
  project.p->pi_RangeInfo.ri_Right = 400;
  // A stored sampler block with a second, backward loop: it travels verbatim.
  constexpr size_t kBytes = 36 + 2 * 24;
  auto* smpl = static_cast<uint8_t*>(MyGlobalAllocMemPtr(kBytes, 7));
  ASSERT_NE(smpl, nullptr);
  std::memset(smpl, 0, kBytes);
  PutLE32(smpl + 28, 2);
  PutLE32(smpl + 36 + 24 + 4, 2);  // backward
  PutLE32(smpl + 36 + 24 + 8, 600);
  PutLE32(smpl + 36 + 24 + 12, 799);
  PutLE32(smpl + 36 + 24 + 20, 4);
  project.p->pi_SamplerChunk = smpl;
  appendMetadata(path, project.p);

  const auto out = sndfilewave::read(path);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->frames, 48000);
  EXPECT_EQ(out->title, "Titel");
  EXPECT_EQ(out->comment, "Kommentar");
  EXPECT_EQ(out->copyright, "Rechte");
  EXPECT_EQ(out->artist, "Wir");
  // Markers in list order get the identifiers 0, 1, ...; ranges follow them.
  const std::vector<std::pair<int32_t, uint32_t>> cues = {{0, 1000}, {1, 2500}, {2, 5000}};
  ASSERT_EQ(out->cues.size(), cues.size());
  for (size_t i = 0; i < cues.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(out->cues[i].id, cues[i].first);
    EXPECT_EQ(out->cues[i].position, cues[i].second);
  }
  // The identifiers are the file's: the number words keep their meaning.
  EXPECT_EQ(tempo->mle_CueId, 3);
  EXPECT_EQ(range->mle_CueId, -200);
  EXPECT_EQ(range->mle_Number2, 300);
  ASSERT_EQ(out->loops.size(), 2u);
  EXPECT_EQ(out->loops[0].mode, sndfilewave::LoopMode::Forward);
  EXPECT_EQ(out->loops[0].start, 100u);
  EXPECT_EQ(out->loops[0].end, 400u);  // exclusive, as ri_Right
  EXPECT_EQ(out->loops[1].mode, sndfilewave::LoopMode::Backward);
  EXPECT_EQ(out->loops[1].start, 600u);
  EXPECT_EQ(out->loops[1].end, 800u);
  EXPECT_EQ(out->loops[1].count, 4u);
}

TEST(WaveMetadata, WhatWeWriteIsReadBackByTheToolsAndByUs) {
  TESTKIT_REQUIRE_TOOL("sndfile-info");
  TESTKIT_REQUIRE_TOOL("ffprobe");
  testkit::TempDir dir;
  const auto path = dir / "m.wav";
  testkit::writeWav(path, {.sampleRate = 48000, .channels = 2, .bits = 16, .frames = 48000});
  Project project;
  SetWaveInfoTag(project.p, 0, "Title");
  SetWaveInfoTag(project.p, 8, "Artist");
  AddMarker(project.p, 1000, "Intro");
  AddRange(project.p, 2000, 3000, "Take 1");  // not written, but counted in the ids
  AddRange(project.p, 5000, 9000, "Verse");
  project.p->pi_RangeInfo.ri_Left = 100;
  project.p->pi_RangeInfo.ri_Right = 400;
  SetBlockTempo(&project.p->pi_MedeInfo, 120.5, false);
  plat::File f;
  ASSERT_TRUE(f.open(path, plat::FileAccess::ReadWrite, plat::FileDisposition::OpenExisting));
  ASSERT_EQ(f.seek(0, plat::SeekOrigin::End), f.size());
  ASSERT_EQ(WriteWaveMetadataToHandle(project.p, &f, path.c_str(), 1), 1);
  const int64_t size = f.size();
  uint8_t riffSize[4];
  PutLE32(riffSize, static_cast<uint32_t>(size - 8));
  f.writeAt(riffSize, 4, 4);
  f.close();

  const std::string info = testkit::expectTool({"sndfile-info", path.string()});
  EXPECT_NE(info.find("smpl"), std::string::npos) << info;
  EXPECT_NE(info.find("Cue ID :  0"), std::string::npos) << info;
  EXPECT_NE(info.find("Cue ID :  2"), std::string::npos) << info;  // the "Take" range keeps id 1
  EXPECT_NE(info.find("Title"), std::string::npos) << info;
  const std::string probe =
      testkit::expectTool({"ffprobe", "-v", "error", "-show_entries", "format_tags", "-of",
                           "default=nw=1", path.string()});
  EXPECT_NE(probe.find("title=Title"), std::string::npos) << probe;
  EXPECT_NE(probe.find("artist=Artist"), std::string::npos) << probe;

  Project back;
  ASSERT_EQ(ReadWaveMetadata(back.p, nullptr, path.c_str()), 1);
  EXPECT_STREQ(back.p->pi_InfoTexts[0], "Title");
  ASSERT_EQ(back.p->pi_MarkerCount[0], 1);
  auto* marker = reinterpret_cast<MarkerListEntry*>(ListFirst(&back.p->pi_Markers[0]));
  EXPECT_EQ(marker->mle_Start, 1000);
  EXPECT_STREQ(marker->mle_Name, "Intro");
  ASSERT_EQ(back.p->pi_RangeCount, 1);
  auto* range = reinterpret_cast<MarkerListEntry*>(ListFirst(&back.p->pi_Ranges));
  EXPECT_EQ(range->mle_Start, 5000);
  EXPECT_EQ(range->mle_End, 9000);
  EXPECT_EQ(back.p->pi_RangeInfo.ri_Left, 100);
  EXPECT_EQ(back.p->pi_RangeInfo.ri_Right, 400);
  EXPECT_DOUBLE_EQ(back.p->pi_Tempo, 120.5);
}

TEST(WaveMetadata, TempoHelpers) {
  MedeInfo block{};
  EXPECT_TRUE(SetBlockTempo(&block, 120.5, false));
  EXPECT_EQ(GetLE32(block.bytes + 16), 120u);
  EXPECT_EQ(GetLE32(block.bytes + 20), 50000000u);
  EXPECT_TRUE(IsBlockTempoValid(&block, 0));
  EXPECT_FALSE(IsValidBPM(0.0));
  EXPECT_TRUE(IsValidBPM(2.0));
  EXPECT_TRUE(IsValidBPM(240.0));
  // A block without tempo leaves the project's tempo alone: nothing divides by 0.
  Project project;
  project.p->pi_Tempo = 120.0;
  MedeInfo empty{};
  ApplyLoopInfoBlock(project.p, &empty, nullptr);
  EXPECT_DOUBLE_EQ(project.p->pi_Tempo, 120.0);
}

}  // namespace
