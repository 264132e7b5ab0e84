// File names by kind, project file names and the name helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/FileNames.h"
#include "core/FolderHelpers.h"
#include "core/ProjectFileNames.h"
#include "tests/kit/TestKit.h"

namespace {

std::string withExt(const char* path, void (*set)(char*, int), int force) {
  char buffer[kPathBytes];
  std::snprintf(buffer, sizeof buffer, "%s", path);
  set(buffer, force);
  return buffer;
}

TEST(FileNames, ExtensionsAreAddedOrReplacedByKind) {
  EXPECT_EQ(withExt("/a/take.aif", SetExtWAV, 0), "/a/take.aif");
  EXPECT_EQ(withExt("/a/take.aif", SetExtWAV, 1), "/a/take.wav");
  EXPECT_EQ(withExt("/a/take", SetExtWAV, 0), "/a/take.wav");
  EXPECT_EQ(withExt("/a.b/take", SetExtHDP, 0), "/a.b/take.HDP");
  EXPECT_EQ(withExt("/a/.hidden", SetExtMID, 0), "/a/.hidden.MID");

  struct Row {
    uint32_t flags;
    const char* project;
    const char* overview;
  } rows[] = {
      {kSrcMp3, ".HMP", ".HM2"},
      {kSrcMpeg | kSrcAiff, ".HAP", ".HA2"},  // the order of the tests decides
      {kSrcOgg, ".HGP", ".HG2"},
      {kSrcMpeg, ".HPP", ".HP2"},
      {kSrcFlac, ".HFP", ".HF2"},
      {kSrcRamWave, ".rap", ".H2"},
      {kSrcMidi, ".MID", ".H2"},
      {0, ".HDP", ".H2"},
  };
  for (const Row& r : rows) {
    char path[kPathBytes] = "/p/Song.wav";
    SetProjectExtByFlags(path, r.flags);
    EXPECT_EQ(std::string("/p/Song") + r.project, path) << std::hex << r.flags;
    SetOverviewExtByFlags(path, r.flags, nullptr);
    EXPECT_EQ(std::string("/p/Song") + r.overview, path) << std::hex << r.flags;
  }
  ProjektInfo* project = AllocProjektRecord();
  SampleInfo* first = AllocSampleRecord();
  ListAddTail(&project->pi_Samples, &first->si_Node, nullptr, -2);
  char path[kPathBytes] = "/p/Song.mp3";
  SetOverviewExtByKind(path, kFormatKindMp3, project);
  EXPECT_STREQ(path, "/p/Song.HM0");
  first->si_State |= kSiStateOverviewMinMax;
  SetOverviewExtByKind(path, kFormatKindFlac, project);
  EXPECT_STREQ(path, "/p/Song.HF2");
  ListRemove(&first->si_Node, nullptr, -2);
  FreeSampleRecord(first);
  FreeProjektRecord(project);
}

TEST(FileNames, FormatFlagsAndProjectNamesIgnoreCase) {
  EXPECT_EQ(GetFormatFlagsFromExt("/x/a.Flac"), kSrcFlac | kSrcCompressed);
  EXPECT_EQ(GetFormatFlagsFromExt("/x/a.vob"), kSrcMpeg | kSrcCompressed);
  EXPECT_EQ(GetFormatFlagsFromExt("/x/a.aiff"), kSrcAiff | kSrcCompressed);
  EXPECT_EQ(GetFormatFlagsFromExt("/x/a.wav"), 0u);
  EXPECT_EQ(GetFormatFlagsFromExt("/x.mp3/a"), 0u);
  EXPECT_EQ(IsHDPFileName("/x/a.hfp"), 1);
  EXPECT_EQ(IsHDPFileName("/x/a.wav"), 0);
}

TEST(FileNames, SplittingAndJoiningKeepOneSeparatorAndTheLimit) {
  char folder[kPathBytes], name[kPathBytes], out[kPathBytes];
  SplitPathDirName("/music/take.wav", folder, name);
  EXPECT_STREQ(folder, "/music/");
  EXPECT_STREQ(name, "take.wav");
  char drive[kPathBytes], ext[kPathBytes];
  SplitDirectoryPath("/music/takes", drive, folder, name, ext);
  EXPECT_STREQ(folder, "/music/takes/");
  EXPECT_STREQ(name, "");
  SplitPath("C:/a/b.c", drive, folder, name, ext);
  EXPECT_STREQ(drive, "C:");
  EXPECT_STREQ(ext, ".c");

  struct Row {
    const char* folder;
    const char* name;
    const char* join;
    const char* raw;
  } rows[] = {
      {"/a/", "/b.wav", "/a/b.wav", "/a//b.wav"},
      {"/a", "b.wav", "/a/b.wav", "/a/b.wav"},
      {"", "b.wav", "/b.wav", "/b.wav"},
  };
  for (const Row& r : rows) {
    JoinPath(r.folder, r.name, out);
    EXPECT_STREQ(out, r.join) << r.folder << " + " << r.name;
    JoinPathRaw(out, r.folder, r.name);
    EXPECT_STREQ(out, r.raw) << r.folder << " + " << r.name;
  }
  EXPECT_EQ(JoinPathString("/a/", "/b"), "/a/b");
  EXPECT_EQ(JoinPathString(nullptr, "b"), "");
  const std::string longFolder(200, 'f'), longName(60, 'n');
  std::strcpy(out, "old");
  JoinPath(longFolder.c_str(), longName.c_str(), out);
  EXPECT_STREQ(out, "");
  EXPECT_EQ(JoinPathString(longFolder.c_str(), longName.c_str()), "");
  EXPECT_STREQ(JoinPathToLastFile("/x", "y"), "/x/y");
  EXPECT_STREQ(LastFileBuffer(), "/x/y");

  char path[kPathBytes] = "/a";
  AppendPathAndExt(path, "/sub", "txt");
  EXPECT_STREQ(path, "/a/sub.txt");
  std::snprintf(path, sizeof path, "%s", longFolder.c_str());
  AppendPathAndExt(path, longName.c_str(), ".x");
  EXPECT_EQ(std::string(path), longFolder + "/");
  // A too long extension leaves the path as it was.
  std::snprintf(path, sizeof path, "%s", (longFolder + "/take").c_str());
  SetFileExtension(path, longName.c_str(), 1);
  EXPECT_EQ(std::string(path), longFolder + "/take");
}

TEST(ProjectFileNames, ChannelAndOverviewFilesOfAProject) {
  char out[kPathBytes];
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(BuildChannelFileName(out, "/A/", "Song.HDP", 0, 2, i, nullptr, nullptr), 1);
    EXPECT_EQ(std::string(out), "/A/Song.S" + std::to_string(i));
    ASSERT_EQ(BuildOverviewFileName(out, "/A", "Song.HDP", 0, i + 2), 1);
    EXPECT_EQ(std::string(out), "/A/Song.H" + std::to_string(i + 2));
  }
  BuildChannelFileName(out, "/A", "Song.HDP", kStoreWaveFiles, 4, 11, nullptr, nullptr);
  EXPECT_STREQ(out, "/A/Song.wab");
  BuildChannelFileName(out, "/A", "Song.HDP", kStoreWaveFiles, 1, 0, ".aif", nullptr);
  EXPECT_STREQ(out, "/A/Song.aif");
  BuildOverviewFileName(out, "/A", "Song.HMP", kSrcMp3, 0);
  EXPECT_STREQ(out, "/A/Song.HM0");
  // Stored names cannot lead out of the folder.
  BuildChannelFileName(out, "/A", "Song.HDP", kStoreWaveFiles, 1, 0, nullptr, "..\\..\\x.wav");
  EXPECT_STREQ(out, "/A/x.wav");
  BuildChannelFileName(out, "/A", "/etc/passwd", 0, 1, 0, nullptr, nullptr);
  EXPECT_STREQ(out, "/A/passwd.S0");

  char path[kPathBytes] = "/A/Song.HDP";
  BuildChannelFileNameFromPath(path, kStoreWaveFiles, 4, 3, 0);
  EXPECT_STREQ(path, "/A/Song.wa3");  // every channel keeps its own file
  BuildChannelFileNameFromPath(path, kStoreWaveFiles, 1, 0, kSrcFlac);
  EXPECT_STREQ(path, "/A/Song.flac");
  BuildOverviewFileNameFromPath(path, kSrcOgg, 1);
  EXPECT_STREQ(path, "/A/Song.HG1");
}

TEST(ProjectFileNames, TrailingSeparatorsAndCleaning) {
  char path[kPathBytes] = "";
  SetTrailingBackslash(path, 0);
  EXPECT_STREQ(path, "");
  std::strcpy(path, "/a");
  SetTrailingBackslash(path, 0);
  EXPECT_STREQ(path, "/a/");
  SetTrailingBackslash(path, 1);
  EXPECT_STREQ(path, "/a");

  char text[64] = "a\\b*c\"d/e?f:g<h>i|j.k";
  EXPECT_EQ(SanitizeFileName(text, 0), 0);
  EXPECT_STREQ(text, "a_b_c_d_e_f_g_h_i_jk");
  std::strcpy(text, "a:b.c");
  EXPECT_EQ(RemoveInvalidFileNameChars(text), 0);
  EXPECT_STREQ(text, "ab.c");
  std::strcpy(text, "clean");
  EXPECT_EQ(SanitizeFileName(text, 1), 1);
  std::strcpy(path, "/a.b/x.y.z.wav");
  EXPECT_EQ(RemoveDotsFromFileTitle(path), 0);
  EXPECT_STREQ(path, "/a.b/xyz.wav");
}

TEST(ProjectFileNames, NumberedNamesFailWhenEveryNumberIsTaken) {
  testkit::TempDir dir;
  const std::string folder = dir.path().string();
  char name[kPathBytes] = "Recording.wav";
  ASSERT_EQ(MakeUniqueNumberedFileName(nullptr, name, folder.c_str(), nullptr, 1), 1);
  EXPECT_STREQ(name, "Recording.wav");
  testkit::writeFile(dir / "Recording.wav", "x");
  testkit::writeFile(dir / "Recordin01.wav", "x");
  ASSERT_EQ(MakeUniqueNumberedFileName(nullptr, name, folder.c_str(), ".wav", 1), 1);
  EXPECT_STREQ(name, "Recordin02.wav");

  const std::string base = (dir / "Take").string();
  EXPECT_EQ(FindFreeNumberSuffix(base.c_str()), 1);
  for (int i = 1; i <= 999; ++i) {
    char file[32];
    std::snprintf(file, sizeof file, "Take%03d.wav", i);
    testkit::writeFile(dir / file, "");
    char two[32];
    if (i <= 999) {
      std::snprintf(two, sizeof two, "Recordin%02d.wav", i);
      testkit::writeFile(dir / two, "");
    }
  }
  EXPECT_EQ(FindFreeNumberSuffix(base.c_str()), 0);
  std::strcpy(name, "Recording.wav");
  EXPECT_EQ(MakeUniqueNumberedFileName(nullptr, name, folder.c_str(), ".wav", 1), 0);
  EXPECT_STREQ(name, "Recording.wav");
}

TEST(ProjectFileNames, ProjectPathsAndTemporaryNames) {
  ProjektInfo* project = AllocProjektRecord();
  project->pi_Kind = kProjektKindVip;
  std::strcpy(project->pi_Path, "/songs");
  std::strcpy(project->pi_Name, "Mix.VIP");
  EXPECT_STREQ(GetProjectFilePath(project, 0), "/songs/Mix.VIP");
  EXPECT_STREQ(GetProjectFileTitle(project, 0), "Mix.VIP");

  SampleInfo* channel = AllocSampleRecord();
  channel->si_Extension = AllocSampleExtension();
  std::strcpy(channel->si_Extension->se_Path, "/songs/Take.HDP");
  channel->si_Flags = kSiAsWav;
  ListAddTail(&project->pi_Samples, &channel->si_Node, nullptr, -2);
  project->pi_Kind = kProjektKindWave;
  EXPECT_STREQ(GetProjectFilePath(project, 1), "/songs/Take.wav");
  char small[8];
  EXPECT_EQ(GetProjectFilePathBuf(project, small, sizeof small, 0), 0);

  testkit::TempDir dir;
  setenv("TMPDIR", dir.path().c_str(), 1);
  const std::string folder = GetTempFilesFolder();
  EXPECT_EQ(folder.rfind(dir.path().string(), 0), 0u) << folder;
  EXPECT_NE(folder.find(" Temporary Files/"), std::string::npos);
  std::strcpy(project->pi_Name, "../../Take.HDP");
  char out[kPathBytes];
  ASSERT_EQ(MakeTempFileName(project, out), 1);
  EXPECT_EQ(std::string(out).rfind(folder + "Take_", 0), 0u) << out;
  EXPECT_EQ(std::filesystem::path(out).extension(), ".tmp");
  ASSERT_EQ(MakeTempFileName(nullptr, out), 1);
  EXPECT_TRUE(std::filesystem::exists(out));
  unsetenv("TMPDIR");

  ListRemove(&channel->si_Node, nullptr, -2);
  FreeSampleRecord(channel);
  FreeProjektRecord(project);
}

TEST(FolderHelpers, DriveRootsFoldersAndComparisons) {
  for (const char* yes : {"D:", "D:/", "D:\\", "/"}) EXPECT_NE(IsDriveRoot(yes), 0) << yes;
  for (const char* no : {"D:/x", "1:", "", "D"}) EXPECT_EQ(IsDriveRoot(no), 0) << no;
  testkit::TempDir dir;
  const std::string deep = (dir / "a/b/c").string();
  EXPECT_EQ(CreateDirectoryPath(deep.c_str()), 1);
  EXPECT_EQ(FolderExists((deep + "/").c_str()), 1);
  EXPECT_EQ(FolderExists((dir / "none").c_str()), 0);
  char a[] = "/Music/Takes/", b[] = "/music/takes";
  EXPECT_EQ(ComparePathsIgnoringTrailingBackslash(a, b), 0);
  const char* text = "Ein Take am Abend";
  EXPECT_EQ(FindTextNoCase(text, "TAKE"), text + 4);
  EXPECT_EQ(FindTextNoCase(text, "x"), nullptr);
  EXPECT_EQ(FindTextNoCase(nullptr, "x"), nullptr);
}

TEST(FolderHelpers, ClashingNamesInAnArrangementGetTheNextNumber) {
  ProjektInfo* vip = AllocProjektRecord();
  vip->pi_Kind = kProjektKindVip;
  SampleInfo* track = AllocSampleRecord();
  ListAddTail(&vip->pi_Samples, &track->si_Node, nullptr, -2);
  ProjektInfo* waves[3];
  const char* names[3] = {"Take07.wav", "Take08.wav", "Vocal.wav"};
  PlayListEntry* objects[3];
  for (int i = 0; i < 3; ++i) {
    waves[i] = AllocProjektRecord();
    waves[i]->pi_Kind = kProjektKindWave;
    std::strcpy(waves[i]->pi_Name, names[i]);
    objects[i] = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, 0));
    ASSERT_NE(objects[i], nullptr);
    objects[i]->ple_Project = waves[i];
    ListAddTail(&track->si_Objects, &objects[i]->ple_Node, nullptr, -2);
  }
  char path[kPathBytes] = "/s/take07.wav";
  EXPECT_EQ(MakeProjectFileNameUnique(vip, nullptr, path, 1), 0);
  EXPECT_STREQ(path, "/s/take07.wav");
  EXPECT_EQ(MakeProjectFileNameUnique(vip, waves[0], path, 0), 1);
  EXPECT_EQ(MakeProjectFileNameUnique(vip, nullptr, path, 0), 0);
  EXPECT_STREQ(path, "/s/take09.wav");
  std::strcpy(path, "/s/Vocal.wav");
  EXPECT_EQ(MakeProjectFileNameUnique(vip, nullptr, path, 0), 0);
  EXPECT_STREQ(path, "/s/Vocal01.wav");
  for (int i = 0; i < 3; ++i) {
    ListRemove(&objects[i]->ple_Node, nullptr, -2);
    objects[i]->ple_Project = nullptr;
    FreePlayListEntry(objects[i], 0);
    FreeProjektRecord(waves[i]);
  }
  ListRemove(&track->si_Node, nullptr, -2);
  FreeSampleRecord(track);
  FreeProjektRecord(vip);
}

}  // namespace
