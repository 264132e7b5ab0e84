// Metadata chunks against outside tools, and the tempo guard.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/RiffFile.h"
#include "core/WaveMetadata.h"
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
