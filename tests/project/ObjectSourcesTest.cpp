// Object sources: copies into the project folder without duplicates and
// without replacing other files, source names and the missing-source table.
#include <sys/stat.h>

#include "project/ObjectSources.h"
#include "tests/project/ProjectFileFixture.h"

namespace fs = std::filesystem;

class ObjectSourcesTest : public ProjectFileTest {};

TEST_F(ObjectSourcesTest, ImportedFilesAreCopiedOnceUnderFreeNumberedNames) {
  ProjektInfo* vip = NewVip(1, 0, "Song.VIP");
  std::snprintf(vip->pi_Path, sizeof vip->pi_Path, "%s/", (dir / "Project").c_str());
  fs::create_directories(dir / "Project" / "Sub");
  testkit::writeFile(dir / "Project" / "kick.wav", "the project's own kick");
  testkit::writeFile(dir / "Import" / "kick.wav", "another kick");
  testkit::writeFile(dir / "Import2" / "kick.wav", "a third kick!");

  char path[kPathBytes];
  std::snprintf(path, sizeof path, "%s", (dir / "Import" / "kick.wav").c_str());
  ASSERT_EQ(CopyFileIntoProjectFolder(vip, path), 1);
  EXPECT_EQ(fs::path(path), dir / "Project" / "kick_00.wav");
  EXPECT_EQ(testkit::readFile(path), "another kick");
  EXPECT_EQ(testkit::readFile(dir / "Project" / "kick.wav"), "the project's own kick");

  // The identical file again reuses the copy.
  std::snprintf(path, sizeof path, "%s", (dir / "Import" / "kick.wav").c_str());
  ASSERT_EQ(CopyFileIntoProjectFolder(vip, path), 1);
  EXPECT_EQ(fs::path(path), dir / "Project" / "kick_00.wav");
  // A different one of that name takes the next number.
  std::snprintf(path, sizeof path, "%s", (dir / "Import2" / "kick.wav").c_str());
  ASSERT_EQ(CopyFileIntoProjectFolder(vip, path), 1);
  EXPECT_EQ(fs::path(path), dir / "Project" / "kick_01.wav");
  // Files inside the project folder, or a sub-folder, stay where they are.
  std::snprintf(path, sizeof path, "%s", (dir / "Project" / "Sub" / "x.wav").c_str());
  EXPECT_EQ(CopyFileIntoProjectFolder(vip, path), 0);

  // Every numbered name taken by other files: nothing is overwritten.
  testkit::writeFile(dir / "Import3" / "snare.wav", "new snare");
  testkit::writeFile(dir / "Project" / "snare.wav", "old");
  for (int i = 0; i <= 999; ++i) {
    char n[32];
    std::snprintf(n, sizeof n, "snare_%02d.wav", i);
    testkit::writeFile(dir / "Project" / n, "taken " + std::to_string(i));
  }
  std::snprintf(path, sizeof path, "%s", (dir / "Import3" / "snare.wav").c_str());
  EXPECT_EQ(CopyFileIntoProjectFolder(vip, path), 0);
  EXPECT_EQ(fs::path(path), dir / "Import3" / "snare.wav");
  EXPECT_EQ(testkit::readFile(dir / "Project" / "snare_999.wav"), "taken 999");
}

TEST_F(ObjectSourcesTest, SourcePathsOfObjectsWithAndWithoutSource) {
  ProjektInfo* vip = NewVip(1);
  auto* e = static_cast<PlayListEntry*>(CreatePlayListEntry(__FILE__, __LINE__, 0));
  MissingSourceList().push_back({"C:\\gone\\a.wav", 0});
  e->ple_SourceIndex = 1;
  EXPECT_STREQ(GetObjectSourcePath(e), "C:\\gone\\a.wav");
  e->ple_SourceIndex = 0;
  EXPECT_STREQ(GetObjectSourcePath(e), "");
  e->ple_SourceIndex = 5;
  EXPECT_STREQ(GetObjectSourcePath(e), "");
  e->ple_SourceIndex = 1;
  ListAddTail(&TrackAt(vip, 0)->si_Objects, &e->ple_Node, &TrackAt(vip, 0)->si_ObjectCount, 0);
  EXPECT_EQ(MissingFileInUse(vip, 0), 1);
  EXPECT_EQ(MissingFileInUse(vip, 1), 0);
  EXPECT_EQ(IsSameFile("/nonexistent/a", "/nonexistent/b"), 0);
}
